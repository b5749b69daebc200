/*
 * Drives the program's IPC commands through a HostSession over a headless platform, each test in a
 * fresh TempHome, with its calls made inside host.run. A call answers with ok and a value, and on
 * failure that value is the exact error text, which these tests compare word for word. The tests
 * cover argument decoding and its fixed wording, exact command names, the set_app_icon
 * decode-then-apply order when several calls overlap, and the opener's per-window permissions.
 * They also cover the store and package answers and the menu-bar commands, which create and remove
 * the tray icon and the hidden panel window. Process-wide state such as PAGE_READY is restored
 * before each test ends.
 */
#include "program/commands.h"
#include "program/store_install.h"
#include "support/host_session.h"
#include "support/png_bytes.h"
#include "support/test_env.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

namespace {

using fw::Json;
using testing::HasSubstr;
using testing_support::HostSession;

// Turns bytes into a JSON array of numbers, the only form the png argument accepts; a string of
// the same data is refused with "expected a sequence".
Json byte_array(std::vector<uint8_t> const& bytes)
{
    Json out = Json::array();
    for (auto b : bytes)
        out.push_back(b);
    return out;
}

// A command, the arguments sent to it, and the exact refusal text expected back.
struct ArgCase {
    char const* command;
    Json args;
    char const* error;
};

// Rejections of argument reading, word for word; none of them runs the command's body.
TEST(Commands, ArgumentsAreReadInOrderAndRejectedInFixedWords)
{
    testing_support::TempHome home;
    HostSession host;
    Json png = byte_array(testing_support::make_png(2, 2));
    Json labels = { { "open", "Open" }, { "quit", "Quit" }, { "tooltip", "Tip" } };
    // Keys are read in a fixed order, so the first missing or bad key is the one reported. With
    // neither png nor isDefault, the refusal names png. A JSON array in place of an object also
    // reports png as missing, and a key unknown to the command, such as enabled, does not stand in
    // for on.
    std::vector<ArgCase> const cases {
        { "set_app_icon", Json::object(),
            "invalid args `png` for command `set_app_icon`: command set_app_icon missing required key png" },
        { "set_app_icon", { { "isDefault", true } },
            "invalid args `png` for command `set_app_icon`: command set_app_icon missing required key png" },
        { "set_app_icon", { { "png", png } },
            "invalid args `isDefault` for command `set_app_icon`: command set_app_icon missing required key "
            "isDefault" },
        { "set_app_icon", { { "png", "AAAA" }, { "isDefault", true } },
            "invalid args `png` for command `set_app_icon`: invalid type: string \"AAAA\", expected a sequence" },
        { "set_app_icon", { { "png", { 1, 300 } }, { "isDefault", true } },
            "invalid args `png` for command `set_app_icon`: invalid value: integer `300`, expected u8" },
        { "set_app_icon", { { "png", { -1 } }, { "isDefault", true } },
            "invalid args `png` for command `set_app_icon`: invalid value: integer `-1`, expected u8" },
        { "set_app_icon", { { "png", { 1.5 } }, { "isDefault", true } },
            "invalid args `png` for command `set_app_icon`: invalid type: floating point `1.5`, expected u8" },
        { "set_app_icon", { { "png", png }, { "isDefault", nullptr } },
            "invalid args `isDefault` for command `set_app_icon`: invalid type: null, expected a boolean" },
        { "set_app_icon", { { "png", png }, { "isDefault", "yes" } },
            "invalid args `isDefault` for command `set_app_icon`: invalid type: string \"yes\", expected a "
            "boolean" },
        { "set_app_icon", Json::array({ 1, 2 }),
            "invalid args `png` for command `set_app_icon`: command set_app_icon missing required key png" },
        { "store_notify", { { "title", "T" } },
            "invalid args `body` for command `store_notify`: command store_notify missing required key body" },
        { "store_notify", { { "title", 5 }, { "body", "B" } },
            "invalid args `title` for command `store_notify`: invalid type: integer `5`, expected a string" },
        { "open_outside", Json::object(),
            "invalid args `target` for command `open_outside`: command open_outside missing required key target" },
        { "open_outside", { { "target", nullptr } },
            "invalid args `target` for command `open_outside`: invalid type: null, expected a string" },
        { "export_pdf", { { "path", "/tmp/x.pdf" } },
            "invalid args `html` for command `export_pdf`: command export_pdf missing required key html" },
        { "export_pdf", { { "html", "<p>" } },
            "invalid args `path` for command `export_pdf`: command export_pdf missing required key path" },
        { "menu_bar_count", { { "count", 3 } },
            "invalid args `tooltip` for command `menu_bar_count`: command menu_bar_count missing required key "
            "tooltip" },
        { "set_menu_bar", { { "labels", labels } },
            "invalid args `on` for command `set_menu_bar`: command set_menu_bar missing required key on" },
        { "set_menu_bar", { { "enabled", true }, { "labels", labels } },
            "invalid args `on` for command `set_menu_bar`: command set_menu_bar missing required key on" },
        { "set_menu_bar", { { "on", true } },
            "invalid args `labels` for command `set_menu_bar`: command set_menu_bar missing required key labels" },
        { "set_menu_bar", { { "on", true }, { "labels", { { "open", "O" }, { "tooltip", "T" } } } },
            "invalid args `labels` for command `set_menu_bar`: missing field `quit`" },
        { "set_menu_bar", { { "on", true }, { "labels", { { "open", 1 }, { "quit", "Q" }, { "tooltip", "T" } } } },
            "invalid args `labels` for command `set_menu_bar`: invalid type: integer `1`, expected a string" },
        { "set_menu_bar", { { "on", true }, { "labels", "Open" } },
            "invalid args `labels` for command `set_menu_bar`: invalid type: string \"Open\", expected struct "
            "Labels" },
    };
    host.run([&] {
        for (auto const& c : cases) {
            // Each failure prints the command and its arguments, since several rows share a
            // command.
            auto answer = host.call("main", c.command, c.args);
            EXPECT_FALSE(answer.ok) << c.command << " " << c.args.dump();
            EXPECT_EQ(answer.value, c.error) << c.command << " " << c.args.dump();
        }
        // Argument errors leave the menu-bar state and the icon untouched.
        EXPECT_FALSE(host.app().state<lumivane::MenuBar>().enabled());
        // A width of 2 would mean one of the 2 x 2 PNG rows got past argument reading and was
        // applied.
        EXPECT_FALSE(host.platform().window("main")->icon->width == 2);

        // A raw byte body where named arguments are wanted.
        auto bytes = host.call_bytes("main", "set_app_icon", testing_support::make_png(2, 2));
        EXPECT_EQ(bytes.value,
            "invalid args `png` for command `set_app_icon`: command set_app_icon expected a value for key png but "
            "the IPC call used a bytes payload");
        auto task_bytes = host.call_bytes("main", "export_pdf", { 1, 2, 3 });
        EXPECT_EQ(task_bytes.value,
            "invalid args `html` for command `export_pdf`: command export_pdf expected a value for key html but the "
            "IPC call used a bytes payload");
        // Commands without arguments accept any body.
        EXPECT_TRUE(host.call_bytes("main", "reminder_sound", { 1, 2 }).ok);
        EXPECT_TRUE(host.call("main", "managed_install", Json::array()).ok);
    });
}

TEST(Commands, DuplicateLabelIsRefusedBeforeTheStateChanges)
{
    testing_support::TempHome home;
    HostSession host;
    host.run([&] {
        // Builds the IPC message by hand, so the raw body text, repeated key included, reaches the
        // host as written. Its caller and invoke key are those of the main page.
        auto send = [&](std::string const& text) {
            fw::IpcMessage message;
            message.caller = fw::Caller::of_page("main", fw::APP_ORIGIN);
            message.invoke_key = host.platform().page("main")->bridge_key();
            message.command = "set_menu_bar";
            message.content_type = "application/json";
            message.body = fw::Bytes(text.begin(), text.end());
            auto pending = std::make_shared<headless::PendingCall>();
            // The host answers through a callback that stores the answer in the shared pending
            // call; host.wait then returns it.
            host.platform().host()->on_ipc(message, [pending](fw::IpcAnswer answer) { pending->answer = answer; });
            return host.wait(pending);
        };
        // Inside the labels record a repeated field is refused, and the menu bar stays off.
        auto twice = send(R"({"on":true,"labels":{"open":"O","quit":"Q","open":"P","tooltip":"T"}})");
        EXPECT_EQ(twice.value, "invalid args `labels` for command `set_menu_bar`: duplicate field `open`");
        EXPECT_FALSE(host.app().state<lumivane::MenuBar>().enabled());
        // A key given twice outside the record keeps its last value, as JSON objects do.
        auto outer = send(R"({"on":true,"on":false,"labels":{"open":"O","quit":"Q","tooltip":"T"}})");
        EXPECT_TRUE(outer.ok) << outer.value;
    });
}

TEST(Commands, NamesMatchExactly)
{
    testing_support::TempHome home;
    HostSession host;
    host.run([&] {
        // Near-misses by case, trailing space, camel case, a dropped or added character, a prefix
        // and the empty name must all fail, and the empty name is quoted as is in the error.
        for (auto const* name : { "Page_Ready", "page_ready ", "pageReady", "PAGE_READY", "page_read", "",
                 "menu_bar_open_mai", "set_menu_bar2", "plugin_page_ready" }) {
            auto answer = host.call("main", name);
            EXPECT_FALSE(answer.ok);
            EXPECT_EQ(answer.value, "Command " + std::string(name) + " not found");
        }
    });
}

TEST(Commands, PageReadySetsTheFlagOnce)
{
    testing_support::TempHome home;
    HostSession host;
    host.run([&] {
        // PAGE_READY is a process-wide atomic, so it is cleared first, and the test proves that
        // this call is what sets it.
        lumivane::PAGE_READY.store(false);
        auto first = host.call("main", "page_ready");
        EXPECT_TRUE(first.ok);
        EXPECT_EQ(first.value, nullptr);
        EXPECT_TRUE(lumivane::PAGE_READY.load(std::memory_order_acquire));
        // A second call, with arguments it does not read, is still accepted and leaves the flag
        // set.
        auto second = host.call("main", "page_ready", { { "anything", 1 } });
        EXPECT_TRUE(second.ok);
        EXPECT_EQ(second.value, nullptr);
        EXPECT_TRUE(lumivane::PAGE_READY.load(std::memory_order_acquire));
        // The flag is process-wide: leave it as other tests expect to find it.
        lumivane::PAGE_READY.store(false);
    });
}

TEST(Commands, SetAppIconDecodesFirstThenNeedsTheMainWindow)
{
    testing_support::TempHome home;
    HostSession host;
    host.run([&] {
        // Bytes that are not a PNG are refused by the decoder before any window is looked up.
        auto garbage = host.call("main", "set_app_icon", { { "png", { 1, 2, 3, 4 } }, { "isDefault", false } });
        EXPECT_FALSE(garbage.ok);
        EXPECT_EQ(garbage.value, "invalid PNG signature");

        // make_png fills the image with the given RGBA value, so the window icon's first four
        // bytes must be those same bytes in that order.
        auto png = byte_array(testing_support::make_png(3, 2, 0x11223344));
        auto set = host.call("panel", "set_app_icon", { { "png", png }, { "isDefault", true } });
        EXPECT_FALSE(set.ok); // no panel page yet
        set = host.call("main", "set_app_icon", { { "png", png }, { "isDefault", true } });
        ASSERT_TRUE(set.ok) << set.value;
        auto const& icon = *host.platform().window("main")->icon;
        EXPECT_EQ(icon.width, 3u);
        EXPECT_EQ(icon.height, 2u);
        EXPECT_EQ(std::vector<uint8_t>(icon.rgba.begin(), icon.rgba.begin() + 4),
            (std::vector<uint8_t> { 0x11, 0x22, 0x33, 0x44 }));

        // From the panel, with the main window gone: the decoder speaks first, then "no main window".
        host.open_panel();
        // With the panel open and the main window closed, a call from the panel reaches
        // set_app_icon's body.
        ASSERT_TRUE(host.app().get_window("main")->close());
        // Only three bytes of signature: the decoder's refusal comes before the missing window is
        // noticed.
        auto bad = host.call("panel", "set_app_icon", { { "png", { 0x89, 'P', 'N' } }, { "isDefault", false } });
        EXPECT_EQ(bad.value, "invalid PNG signature");
        auto none = host.call("panel", "set_app_icon", { { "png", png }, { "isDefault", false } });
        EXPECT_FALSE(none.ok);
        EXPECT_EQ(none.value, "no main window");
    });
}

// A window icon needs no more than a few hundred pixels a side; a large one is scaled, not kept.
TEST(Commands, SetAppIconKeepsWhatAWindowIconNeeds)
{
    testing_support::TempHome home;
    HostSession host;
    host.run([&] {
        // A 1024 x 512 image is scaled to APP_ICON_MAX_SIDE wide and keeps its 2:1 shape, so the
        // height is half that side; the colour survives the scaling.
        auto large = byte_array(testing_support::make_png(1024, 512, 0x11223344));
        auto set = host.call("main", "set_app_icon", { { "png", large }, { "isDefault", false } });
        ASSERT_TRUE(set.ok) << set.value;
        auto const& icon = *host.platform().window("main")->icon;
        EXPECT_EQ(icon.width, lumivane::APP_ICON_MAX_SIDE);
        EXPECT_EQ(icon.height, lumivane::APP_ICON_MAX_SIDE / 2);
        EXPECT_EQ(std::vector<uint8_t>(icon.rgba.begin(), icon.rgba.begin() + 4),
            (std::vector<uint8_t> { 0x11, 0x22, 0x33, 0x44 }));
        // Two calls at once both answer, and the last one asked for is the icon that stays.
        auto first = host.platform().page("main")->invoke(
            "set_app_icon", { { "png", byte_array(testing_support::make_png(2, 2)) }, { "isDefault", false } });
        auto hostile = host.platform().page("main")->invoke("set_app_icon",
            { { "png", fw::Json::array({ 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' }) }, { "isDefault", false } });
        // pump_until runs the platform until both calls have answered; a false result means the
        // wait gave up.
        ASSERT_TRUE(host.platform().pump_until([&] { return first->done() && hostile->done(); }));
        EXPECT_TRUE(first->ok());
        EXPECT_FALSE(hostile->ok());
        EXPECT_EQ(host.platform().window("main")->icon->width, 2u);
    });
}

// Decodes run side by side, so a large image asked for first finishes after a small one asked for
// next: the icon is still that of the last call that succeeded, as when the calls run in order.
TEST(Commands, SetAppIconTheLastCallWins)
{
    testing_support::TempHome home;
    HostSession host;
    host.run([&] {
        // A 4096-pixel image decodes far slower than a 2 x 2 one, which makes the calls finish in
        // an order other than the one they were made in.
        auto const large = byte_array(testing_support::make_png(4096, 4096, 0x11223344));
        auto const small = byte_array(testing_support::make_png(2, 2));
        auto const broken = Json::array({ 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' });
        struct Case {
            std::vector<Json const*> images;
            uint32_t shown;
        };
        // Each case lists images in the order the calls are made and gives the icon width expected
        // once all have answered. A large image applied alone shows APP_ICON_MAX_SIDE wide, and a
        // small one shows 2.
        Case const cases[] = {
            { { &large, &small }, 2 },
            { { &small, &large }, lumivane::APP_ICON_MAX_SIDE },
            { { &large, &small, &broken }, 2 },
            // A later call that fails does not undo the one before it.
            { { &large, &broken }, lumivane::APP_ICON_MAX_SIDE },
        };
        for (auto const& [images, shown] : cases) {
            std::vector<std::shared_ptr<headless::PendingCall>> calls;
            for (auto const* image : images)
                calls.push_back(host.platform().page("main")->invoke(
                    "set_app_icon", { { "png", *image }, { "isDefault", false } }));
            // The wait is given a larger limit than elsewhere in this file, to allow for the
            // 4096-pixel decode.
            ASSERT_TRUE(host.platform().pump_until(
                [&] { return std::ranges::all_of(calls, [](auto const& call) { return call->done(); }); }, 30000));
            for (size_t i = 0; i < calls.size(); ++i)
                EXPECT_EQ(calls[i]->ok(), images[i] != &broken) << i;
            EXPECT_EQ(host.platform().window("main")->icon->width, shown) << images.size();
        }
    });
}

TEST(Commands, SystemLanguagesAreThePlatformsInOrder)
{
    testing_support::TempHome home;
    HostSession host;
    host.run([&] {
        // The command returns the platform's languages unchanged and in order; an empty list is
        // still a success and answers an empty array.
        host.platform().set_languages({ "de-DE", "en-US", "fr" });
        EXPECT_EQ(host.call("main", "system_languages").value, Json::array({ "de-DE", "en-US", "fr" }));
        host.platform().set_languages({});
        auto none = host.call("main", "system_languages");
        EXPECT_TRUE(none.ok);
        EXPECT_EQ(none.value, Json::array());
    });
}

TEST(Commands, ReminderSoundPlaysTheMessageSound)
{
    testing_support::TempHome home;
    HostSession host;
    host.run([&] {
        auto answer = host.call("main", "reminder_sound");
        EXPECT_TRUE(answer.ok);
        EXPECT_EQ(answer.value, nullptr);
        // Exactly one sound is played, and it is named "message-new-instant".
        EXPECT_EQ(host.platform().sounds(), std::vector<std::string> { "message-new-instant" });
    });
}

TEST(Commands, PackagedInstallAnswers)
{
    testing_support::TempHome home;
    HostSession host;
    host.run([&] {
        // The test program does not run from a store package.
        EXPECT_EQ(host.call("main", "microsoft_store").value, false);
        // managed_install gives the same answer as calling is_managed_install directly, and asking
        // twice gives the same answer both times.
        EXPECT_EQ(host.call("main", "managed_install").value, lumivane::is_managed_install());
        EXPECT_EQ(host.call("main", "managed_install").value, host.call("main", "managed_install").value);
        auto toast = host.call("main", "store_notify", { { "title", "T" }, { "body", "B" } });
        EXPECT_FALSE(toast.ok);
        EXPECT_EQ(toast.value, "not running from a package");
        EXPECT_TRUE(host.platform().notifications().empty());
    });
}

TEST(Commands, StoreToastGoesToTheNotificationServer)
{
    testing_support::TempHome home;
    HostSession host;
    host.run([&] {
        // Calling show_store_toast directly skips the package check that store_notify applies.
        lumivane::show_store_toast(host.app(), "Title", "Body", "Pkg_pub!Lumivane");
        // The notification arrives asynchronously, so the platform is pumped until one is seen;
        // the size check then rules out duplicates.
        host.platform().pump_until([&] { return !host.platform().notifications().empty(); });
        ASSERT_EQ(host.platform().notifications().size(), 1u);
        auto const& n = host.platform().notifications()[0];
        EXPECT_EQ(n.title, "Title");
        EXPECT_EQ(n.body, "Body");
        EXPECT_EQ(n.sound, "Default");
    });
}

TEST(Commands, OpenOutsideFollowsTheCallersOpenerRules)
{
    testing_support::TempHome home;
    HostSession host;
    host.run([&] {
        // The app cache folder is the only place open_outside will open a path; exports is created
        // so that the allowed path exists.
        auto cache = *host.app().app_cache_dir();
        std::filesystem::create_directories(cache / "exports");
        auto inside = (cache / "exports" / "list.html").string();
        host.open_panel();
        using Kind = fw::OpenTarget::Kind;
        struct Case {
            std::string target;
            Kind kind;
            // An empty refusal marks a target the main window is expected to open.
            std::string refusal; // of the main window; empty: opened
        };
        auto documents = (home.path() / "Documents/x.pdf").string();
        // This path starts inside the cache but resolves outside it once ".." is taken into
        // account.
        auto climbing = cache.string() + "/../secret";
        std::vector<Case> const cases {
            { "https://lumivane.app/help", Kind::Url, "" },
            { "mailto:someone@example.com", Kind::Url, "" },
            { "tel:+4930123", Kind::Url, "" },
            { inside, Kind::Path, "" },
            { "ftp://example.com/x", Kind::Url, "Not allowed to open url ftp://example.com/x" },
            { "file:///etc/passwd", Kind::Url, "Not allowed to open url file:///etc/passwd" },
            { "javascript:alert(1)", Kind::Url, "Not allowed to open url javascript:alert(1)" },
            // Only the cache folder is open to paths, and only once ".." is resolved.
            { documents, Kind::Path, "Not allowed to open path " + documents },
            { climbing, Kind::Path, "Not allowed to open path " + climbing },
            { "relative.pdf", Kind::Path, "Not allowed to open path relative.pdf" },
        };
        // The main window holds the opener's grants; the panel holds none, so it opens nothing.
        for (auto const* label : { "main", "panel" }) {
            // Only the main window is granted the opener; the panel's refusals name the ACL check
            // instead of the target.
            bool granted = std::string(label) == "main";
            size_t before = host.platform().opened_targets().size();
            std::vector<fw::OpenTarget> expected;
            for (auto const& c : cases) {
                auto answer = host.call(label, "open_outside", { { "target", c.target } });
                std::string refusal = c.refusal;
                if (!granted)
                    refusal = std::string("Command plugin:opener|") + (c.kind == Kind::Url ? "open_url" : "open_path")
                        + " not allowed by ACL";
                if (refusal.empty()) {
                    EXPECT_TRUE(answer.ok) << label << " " << c.target << " " << answer.value;
                    // Opened paths are recorded in their resolved form from weakly_canonical,
                    // while URLs are recorded as given.
                    auto text = c.kind == Kind::Path ? std::filesystem::weakly_canonical(c.target).string() : c.target;
                    expected.push_back(fw::OpenTarget { c.kind, text });
                } else {
                    EXPECT_EQ(answer.value, refusal) << label << " " << c.target;
                }
            }
            auto const& opened = host.platform().opened_targets();
            // Only the targets opened during this window's pass are compared, counting from the
            // size taken before it.
            EXPECT_EQ(std::vector<fw::OpenTarget>(opened.begin() + long(before), opened.end()), expected) << label;
        }
        // A failure of the desktop's handler reaches the page.
        host.platform().set_open_external_error("no handler");
        // The error text from the desktop's handler is passed back to the page as is.
        EXPECT_EQ(host.call("main", "open_outside", { { "target", "https://x.test" } }).value, "no handler");
    });
}

TEST(Commands, ExportPdfIsUnsupportedAfterReadingItsArguments)
{
    testing_support::TempHome home;
    HostSession host;
    host.run([&] {
        // Both arguments are read and accepted, yet the command answers "unsupported" and writes
        // no file.
        auto answer = host.call("main", "export_pdf", { { "html", "<p>x</p>" }, { "path", "/tmp/none.pdf" } });
        EXPECT_FALSE(answer.ok);
        EXPECT_EQ(answer.value, "unsupported");
        EXPECT_FALSE(std::filesystem::exists("/tmp/none.pdf"));
    });
}

TEST(Commands, MenuBarCommands)
{
    testing_support::TempHome home;
    HostSession host;
    host.run([&] {
        auto& menu_bar = host.app().state<lumivane::MenuBar>();
        // The extra "today" label is not one the command reads, and it does not stop the call from
        // succeeding.
        Json labels = { { "open", "Open" }, { "quit", "Quit" }, { "tooltip", "3 left" }, { "today", "x" } };

        // On builds the icon and the hidden panel.
        auto on = host.call("main", "set_menu_bar", { { "on", true }, { "labels", labels } });
        EXPECT_TRUE(on.ok) << on.value;
        EXPECT_EQ(on.value, nullptr);
        EXPECT_TRUE(menu_bar.enabled());
        // The tray icon has the id "lumivane", and the panel window exists from the start but
        // stays hidden.
        ASSERT_TRUE(host.platform().trays().contains("lumivane"));
        ASSERT_TRUE(host.platform().window("panel"));
        EXPECT_FALSE(host.platform().window("panel")->visible);

        // With the icon in place the menu and tooltip are replaced.
        ASSERT_TRUE(host.platform().set_tray_tooltip("lumivane", "old"));
        on = host.call("main", "set_menu_bar", { { "on", true }, { "labels", labels } });
        EXPECT_TRUE(on.ok) << on.value;
        auto const& tray = host.platform().trays().at("lumivane").options;
        EXPECT_EQ(tray.tooltip, "3 left");
        ASSERT_EQ(tray.menu.size(), 3u);
        // The menu is Open, a separator, then Quit, with item ids taken from the label keys.
        EXPECT_EQ(tray.menu[0], (fw::MenuItem { "open", "Open", false, true }));
        EXPECT_TRUE(tray.menu[1].separator);
        EXPECT_EQ(tray.menu[2], (fw::MenuItem { "quit", "Quit", false, true }));

        // menu_bar_count changes only the tooltip of the icon that already exists.
        EXPECT_TRUE(host.call("main", "menu_bar_count", { { "tooltip", "2 left" } }).ok);
        EXPECT_EQ(host.platform().trays().at("lumivane").options.tooltip, "2 left");

        ASSERT_TRUE(host.app().get_window("panel")->show());
        EXPECT_TRUE(host.call("panel", "menu_bar_hide").ok);
        EXPECT_FALSE(host.platform().window("panel")->visible);
        // Hiding a panel that is already hidden still succeeds.
        EXPECT_TRUE(host.call("panel", "menu_bar_hide").ok);

        ASSERT_TRUE(host.app().get_window("main")->hide());
        // Opening the main window from the panel both shows it and gives it focus.
        EXPECT_TRUE(host.call("panel", "menu_bar_open_main").ok);
        EXPECT_TRUE(host.platform().window("main")->visible);
        EXPECT_TRUE(host.platform().window("main")->focused);

        // Off removes the icon and the panel and shows the main window.
        ASSERT_TRUE(host.app().get_window("main")->hide());
        auto off = host.call("main", "set_menu_bar", { { "on", false }, { "labels", labels } });
        EXPECT_TRUE(off.ok);
        EXPECT_EQ(off.value, nullptr);
        // Turning the menu bar off removes every tray, closes the panel window and brings the
        // hidden main window back.
        EXPECT_FALSE(menu_bar.enabled());
        EXPECT_TRUE(host.platform().trays().empty());
        EXPECT_FALSE(host.app().get_window("panel"));
        EXPECT_TRUE(host.platform().window("main")->visible);

        // Off again, and a count without an icon, change nothing and answer null.
        EXPECT_TRUE(host.call("main", "set_menu_bar", { { "on", false }, { "labels", labels } }).ok);
        auto count = host.call("main", "menu_bar_count", { { "tooltip", "1 left" } });
        EXPECT_TRUE(count.ok);
        EXPECT_EQ(count.value, nullptr);
        EXPECT_TRUE(host.call("main", "menu_bar_hide").ok);
    });
}

}
