#include "platform/gtk/backend.h"
#include "support/test_env.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace {

struct QuietHost final : fw::PlatformHost {
    fw::AssetResponse on_asset_request(std::string_view, std::string_view) override { return {}; }
    void on_ipc(fw::IpcMessage, std::function<void(fw::IpcAnswer)>) override { }
    void on_window_event(fw::WindowEvent const&) override { }
    void on_tray_event(fw::TrayEvent const&) override { }
    void on_menu_event(std::string const&) override { }
};

// Sets a variable for the test's scope and puts back what it was, whatever way the test ends.
class ScopedEnv {
public:
    ScopedEnv(char const* name, char const* value)
        : m_name(name)
    {
        if (auto const* before = std::getenv(name))
            m_before = before;
        ::setenv(name, value, 1);
    }
    ~ScopedEnv()
    {
        if (m_before)
            ::setenv(m_name, m_before->c_str(), 1);
        else
            ::unsetenv(m_name);
    }

private:
    char const* m_name;
    std::optional<std::string> m_before;
};

WebKitHardwareAccelerationPolicy policy_of(gtk::Backend const& backend, std::string const& label)
{
    return webkit_settings_get_hardware_acceleration_policy(webkit_web_view_get_settings(backend.find(label)->view));
}

TEST(WindowDrawing, WithoutAGpuOnlyTransparentWindowsAreComposited)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "needs a display";
    // The backend writes its page extension to the runtime folder: a home of the test's own.
    testing_support::TempHome home;
    // The machine may have a GPU: the GL library's own switch makes it draw on the CPU here too.
    ScopedEnv software("LIBGL_ALWAYS_SOFTWARE", "1");
    // The host outlives the backend, which tells it of the windows it ends.
    QuietHost host;
    gtk::Backend backend;
    backend.set_host(&host);
    fw::WebviewSetup setup;
    setup.data_directory = home.path() / "data";
    setup.cache_directory = home.path() / "cache";
    fw::WindowOptions opaque;
    opaque.label = "main";
    opaque.visible = false;
    fw::WindowOptions clear = opaque;
    clear.label = "panel";
    clear.transparent = true;
    ASSERT_TRUE(backend.create_window(opaque, setup));
    ASSERT_TRUE(backend.create_window(clear, setup));

    EXPECT_EQ(policy_of(backend, "main"), WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    EXPECT_NE(policy_of(backend, "panel"), WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);

    EXPECT_TRUE(backend.destroy_window("panel"));
    EXPECT_TRUE(backend.destroy_window("main"));
    backend.set_host(nullptr);
}

}
