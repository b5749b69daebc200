#include "platform/gtk/conversions.h"

#include <gtest/gtest.h>

namespace gtk {
namespace {

TEST(Conversions, MonitorsScaleGeometryAndWorkArea)
{
    // A monitor left of the primary at scale 2: GDK gives logical pixels.
    auto monitor = to_monitor({ -960, 0, 960, 540 }, { -960, 0, 960, 516 }, 2);
    EXPECT_EQ(monitor.bounds, (fw::PhysicalRect { { -1920, 0 }, { 1920, 1080 } }));
    EXPECT_EQ(monitor.work_area, (fw::PhysicalRect { { -1920, 0 }, { 1920, 1032 } }));
    EXPECT_EQ(monitor.scale_factor, 2.0);
}

TEST(Conversions, PhysicalPointsToGdkCoordinates)
{
    struct Case {
        fw::PhysicalPosition physical;
        int scale;
        LogicalPoint expected;
    } const cases[] = {
        { { 1542, 506 }, 1, { 1542, 506 } },
        { { 1401, 243 }, 2, { 700, 121 } },
        { { -346, 458 }, 2, { -173, 229 } },
        { { -347, -1 }, 2, { -174, -1 } },
        { { 100, 100 }, 0, { 100, 100 } },
        { { 100, 100 }, -3, { 100, 100 } },
        { { INT32_MAX, INT32_MIN }, 1, { INT32_MAX, INT32_MIN } },
        { { INT32_MAX, INT32_MIN }, 3, { INT32_MAX / 3, -715827883 } },
    };
    for (auto const& c : cases)
        EXPECT_EQ(to_logical(c.physical, c.scale), c.expected)
            << c.physical.x << "," << c.physical.y << " @" << c.scale;
}

TEST(Conversions, IconRectangleAtClick)
{
    struct Case {
        char const* name;
        std::optional<LogicalRect> geometry;
        double x_root, y_root;
        int scale;
        fw::PhysicalRect expected;
    };
    Case const cases[] = {
        { "embedded icon", LogicalRect { 1700, 1040, 24, 24 }, 1710, 1050, 1, { { 1700, 1040 }, { 24, 24 } } },
        { "embedded icon at scale 2", LogicalRect { 850, 520, 12, 12 }, 855, 525, 2, { { 1700, 1040 }, { 24, 24 } } },
        { "not embedded yet (1 x 1)", LogicalRect { 0, 0, 1, 1 }, 1710.4, 1050.6, 1, { { 1710, 1051 }, { 0, 0 } } },
        { "no geometry", std::nullopt, 100, 200, 2, { { 200, 400 }, { 0, 0 } } },
        { "negative root coordinates", std::nullopt, -10.5, 5, 1, { { -11, 5 }, { 0, 0 } } },
    };
    for (auto const& c : cases)
        EXPECT_EQ(icon_rect_at_click(c.geometry, c.x_root, c.y_root, c.scale), c.expected) << c.name;
}

TEST(Conversions, CentreInWorkArea)
{
    EXPECT_EQ(centre_in({ 0, 0, 1920, 1080 }, 1280, 800), (fw::LogicalPosition { 320, 140 }));
    EXPECT_EQ(centre_in({ -1920, 24, 1920, 1056 }, 1280, 800), (fw::LogicalPosition { -1600, 152 }));
    // Bigger than the work area: the window's corner goes above and left of it.
    EXPECT_EQ(centre_in({ 0, 0, 1000, 700 }, 1280, 800), (fw::LogicalPosition { -140, -50 }));
}

TEST(Conversions, OriginOfUri)
{
    struct Case {
        char const* uri;
        char const* origin;
    };
    Case const cases[] = {
        { "lumivane-app://localhost/", "lumivane-app://localhost" },
        { "lumivane-app://localhost/index.html?x=1#top", "lumivane-app://localhost" },
        { "LUMIVANE-APP://LocalHost/menubar.html", "lumivane-app://localhost" },
        { "http://127.0.0.1:8787/a", "http://127.0.0.1:8787" },
        { "https://user:secret@example.com/", "https://example.com" },
        { "https://example.com", "https://example.com" },
        { "about:blank", "null" },
        { "data:text/html,hi", "null" },
        { "file:///etc/passwd", "null" },
        { "", "null" },
    };
    for (auto const& c : cases)
        EXPECT_EQ(origin_of(c.uri), c.origin) << c.uri;
}

TEST(Conversions, IpcCaller)
{
    struct Case {
        char const* name;
        char const* page;
        std::optional<std::string> header;
        char const* origin;
        bool top_frame;
    };
    Case const cases[] = {
        { "the page itself", "lumivane-app://localhost/index.html", "lumivane-app://localhost",
            "lumivane-app://localhost", true },
        { "no Origin header", "lumivane-app://localhost/index.html", std::nullopt, "lumivane-app://localhost", true },
        { "a sandboxed frame", "lumivane-app://localhost/index.html", "null", "null", false },
        { "a frame of a web site", "lumivane-app://localhost/", "https://evil.example", "https://evil.example", false },
        { "a foreign page", "https://evil.example/x", "https://evil.example", "https://evil.example", true },
        { "a foreign page claiming ours", "https://evil.example/x", "lumivane-app://localhost",
            "lumivane-app://localhost", false },
    };
    for (auto const& c : cases) {
        auto caller = ipc_caller(c.page, c.header);
        EXPECT_EQ(caller.origin, c.origin) << c.name;
        EXPECT_EQ(caller.top_frame, c.top_frame) << c.name;
    }
}

TEST(Conversions, IpcCommandFromPath)
{
    EXPECT_EQ(ipc_command("/page_ready"), "page_ready");
    EXPECT_EQ(ipc_command("/plugin%3Afs%7Cwrite_file"), "plugin:fs|write_file");
    EXPECT_EQ(ipc_command("/plugin%3afs%7cwrite_file"), "plugin:fs|write_file");
    EXPECT_EQ(ipc_command("/a%20b"), "a b");
    for (char const* bad : { "", "/", "page_ready", "/a/b", "/%", "/%4", "/%zz", "/a%00b" })
        EXPECT_EQ(ipc_command(bad), std::nullopt) << bad;
}

TEST(Conversions, NavigationStaysInTheProgram)
{
    for (char const* allowed :
        { "lumivane-app://localhost/", "lumivane-app://localhost/menubar.html?x#y", "about:blank", "about:srcdoc" })
        EXPECT_TRUE(navigation_allowed(allowed)) << allowed;
    for (char const* refused : { "https://example.com/", "http://localhost:5173/", "lumivane://auth?code=1",
             "lumivane-app://other/", "file:///etc/passwd", "data:text/html,x", "javascript:alert(1)", "" })
        EXPECT_FALSE(navigation_allowed(refused)) << refused;
}

TEST(Conversions, OnlyTheThreeMainButtonsAreTrayClicks)
{
    struct Case {
        unsigned button;
        std::optional<fw::MouseButton> expected;
    } const cases[] = {
        { 1, fw::MouseButton::Left },
        { 2, fw::MouseButton::Middle },
        { 3, fw::MouseButton::Right },
        // The wheel (4 to 7) and the side buttons (8 back, 9 forward) are no click on the icon.
        { 4, std::nullopt },
        { 7, std::nullopt },
        { 8, std::nullopt },
        { 9, std::nullopt },
        { 0, std::nullopt },
        { 255, std::nullopt },
    };
    for (auto const& c : cases)
        EXPECT_EQ(tray_button(c.button), c.expected) << c.button;
}

TEST(Conversions, MenuLabelsShowUnderscoresAsWritten)
{
    struct Case {
        char const* text;
        char const* label;
    } const cases[] = {
        { "Open Lumivane", "Open Lumivane" },
        { "_Quit", "__Quit" },
        { "a__b_", "a____b__" },
        { "", "" },
        { "Öffnen <b>&amp;</b>", "Öffnen <b>&amp;</b>" },
    };
    for (auto const& c : cases)
        EXPECT_EQ(dbusmenu_label(c.text), c.label) << c.text;
}

TEST(Conversions, IconPixelsAsArgb)
{
    fw::Image image { 2, 1, { 1, 2, 3, 4, 10, 20, 30, 40 } };
    EXPECT_EQ(to_argb32(image), (std::vector<uint8_t> { 4, 1, 2, 3, 40, 10, 20, 30 }));
    fw::Image broken { 2, 2, { 1, 2, 3, 4 } };
    EXPECT_TRUE(to_argb32(broken).empty());
}

}

TEST(Conversions, WindowIconSizesStayWithinTheX11Limit)
{
    struct Case {
        int width, height;
        std::vector<gtk::IconSize> sizes;
    };
    std::vector<Case> const cases {
        { 512, 512, { { 256, 256 }, { 128, 128 }, { 64, 64 }, { 48, 48 }, { 32, 32 }, { 16, 16 } } },
        { 256, 256, { { 256, 256 }, { 128, 128 }, { 64, 64 }, { 48, 48 }, { 32, 32 }, { 16, 16 } } },
        { 100, 100, { { 100, 100 }, { 64, 64 }, { 48, 48 }, { 32, 32 }, { 16, 16 } } },
        { 16, 16, { { 16, 16 } } },
        { 4096, 2048, { { 256, 128 }, { 128, 64 }, { 64, 32 }, { 48, 24 }, { 32, 16 }, { 16, 8 } } },
        { 600, 3, { { 256, 1 }, { 128, 1 }, { 64, 1 }, { 48, 1 }, { 32, 1 }, { 16, 1 } } },
        { 0, 10, {} },
    };
    for (auto const& c : cases) {
        auto sizes = gtk::window_icon_sizes(c.width, c.height);
        EXPECT_EQ(sizes, c.sizes) << c.width << "x" << c.height;
        size_t values = 0;
        for (auto const& size : sizes)
            values += 2 + size_t(size.width) * size.height;
        EXPECT_LE(values, 262144u);
    }
}
}
