/*
 * Checks how the host starts up on the headless platform: the order in which host components are
 * registered, the main window's options and the page it serves, the per-run bridge key that guards
 * page invokes, the exit code when no context can be built, and the thread the context is built
 * on. It also checks the strict HTTP URL reader and the values the embedded configuration yields.
 * The window tests run their checks from a script that the headless platform runs inside
 * run_host's loop. That script ends the run by calling exit, which makes run_host return.
 */
#include "program/build_context.h"
#include "program/commands.h"
#include "program/run.h"
#include "platform/headless/headless.h"
#include "support/test_env.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <pthread.h>

namespace {

using testing::HasSubstr;

// Context factory for the tests that need a real configuration. It forwards to the program's own
// context-thread entry point, so the run sees the context a normal launch would build.
std::optional<fw::AppContext> real_context(fw::WebAssets assets)
{
    return lumivane::context_thread_main(assets);
}

// Compares header names exactly, so the lookup is case-sensitive. It returns an empty string when
// no header matches, so a missing header makes the later substring checks fail instead of
// throwing.
std::string header(fw::AssetResponse const& response, std::string const& name)
{
    for (auto const& [key, value] : response.headers)
        if (key == name)
            return value;
    return {};
}

// The single instance comes first: a second launch hands over and ends before any other
// component (the link scheme's registration above all) has done anything.
TEST(Startup, HostComponentsAreRegisteredInTheirOrder)
{
    // No temporary home is set up here, because only the component order is read back.
    auto builder = lumivane::assemble_host(std::make_unique<headless::Platform>());
    EXPECT_EQ(builder.component_names(),
        (std::vector<std::string_view> { "single-instance", "deep-link", "opener", "updater", "process", "notification",
            "dialog", "fs", "window-state" }));
}

TEST(Startup, MainWindowComesUpFromTheConfigurationAndServesTheMainPage)
{
    testing_support::TempHome home;
    auto platform = std::make_unique<headless::Platform>();
    // A raw pointer is kept because the unique_ptr's ownership moves into run_host below, while
    // the script has to be installed first.
    auto* p = platform.get();
    // Set only as the script's last step. A failed ASSERT inside the lambda returns from the
    // script, not from the test, so this flag lets the test report a script that stopped early.
    bool checked = false;
    p->set_script([&](headless::Platform& hp) {
        auto* w = hp.window("main");
        // Without this assertion, a missing window would be dereferenced on the next line.
        ASSERT_NE(w, nullptr);
        auto const& o = w->options;
        EXPECT_EQ(o.title, "Lumivane");
        EXPECT_EQ(o.url, "index.html");
        EXPECT_EQ(o.width, 1280);
        EXPECT_EQ(o.height, 800);
        EXPECT_EQ(o.min_width, 720);
        EXPECT_EQ(o.min_height, 480);
        EXPECT_FALSE(o.max_width);
        EXPECT_FALSE(o.max_height);
        EXPECT_TRUE(o.center);
        EXPECT_EQ(o.background_throttling, fw::BackgroundThrottling::Disabled);
        EXPECT_TRUE(
            o.visible && o.focus && o.resizable && o.maximizable && o.minimizable && o.closable && o.decorations);
        EXPECT_FALSE(o.fullscreen || o.maximized || o.transparent || o.always_on_top || o.skip_taskbar || o.incognito);
        ASSERT_TRUE(w->icon);
        EXPECT_EQ(w->icon->width, 32u);
        // 4096 bytes of RGBA at 4 bytes per pixel is 1024 pixels, which matches the 32-pixel width
        // of a square icon: 32 × 32 × 4 = 4096.
        EXPECT_EQ(w->icon->rgba.size(), 4096u);
        // Centred on the work area.
        EXPECT_EQ(w->position, (fw::PhysicalPosition { 320, 120 }));

        auto* page = hp.page("main");
        EXPECT_EQ(page->document().status, 200);
        EXPECT_EQ(page->document().content_type, "text/html; charset=utf-8");
        auto policy = header(page->document(), "Content-Security-Policy");
        EXPECT_THAT(policy, HasSubstr("default-src 'self'; img-src 'self' data: blob:"));
        // The served page carries a script hash in script-src, which the configured policy checked
        // in HoldsTheConfiguredValues has no directive for.
        EXPECT_THAT(policy, HasSubstr("script-src 'self' 'sha256-"));
        // The forged key below uses this same length of 20, so only its content differs from the
        // real one.
        EXPECT_EQ(page->bridge_key().size(), 20u);

        // Only the run's key is accepted.
        auto forged = page->invoke("page_ready", {}, headless::CallOptions { .key = std::string(20, 'x') });
        auto missing = page->invoke("page_ready", {}, headless::CallOptions { .key = std::string() });
        auto foreign
            = page->invoke("page_ready", {}, headless::CallOptions { .origin = std::string("https://evil.test") });
        auto subframe = page->invoke("page_ready", {}, headless::CallOptions { .top_frame = false });
        // The loop right after requires all four calls to be done after this single pump, with no
        // further waiting.
        hp.pump();
        for (auto const& call : { forged, missing, foreign, subframe }) {
            ASSERT_TRUE(call->done());
            EXPECT_FALSE(call->ok());
        }
        EXPECT_EQ(forged->value(), "invalid invoke key");
        EXPECT_FALSE(lumivane::PAGE_READY.load());

        // With default call options, the invoke carries the run's own key from the top frame, so
        // it reaches the command and sets the global flag.
        auto ready = page->invoke("page_ready");
        hp.pump_until([&] { return ready->done(); });
        EXPECT_TRUE(ready->ok());
        EXPECT_TRUE(lumivane::PAGE_READY.load());

        // Command names are matched case-sensitively. A different capitalisation is reported as
        // not found, and the name is echoed back as it was sent.
        auto unknown = page->invoke("Page_Ready");
        hp.pump_until([&] { return unknown->done(); });
        EXPECT_EQ(unknown->value(), "Command Page_Ready not found");
        checked = true;
        hp.exit(0);
    });
    // run_host takes the platform, builds the context through the factory, and runs the loop in
    // which the script executes. The exit code passed to hp.exit comes back here as its result.
    int code = lumivane::run_host(std::move(platform), fw::embedded_web_assets(), real_context);
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(checked);
}

TEST(Startup, TwoRunsMakeDifferentKeys)
{
    testing_support::TempHome home;
    std::vector<std::string> keys;
    // Each round uses a fresh platform and a whole run, so the two keys come from separate
    // startups.
    for (int i = 0; i < 2; ++i) {
        auto platform = std::make_unique<headless::Platform>();
        platform->set_script([&](headless::Platform& hp) {
            keys.push_back(hp.page("main")->bridge_key());
            hp.exit(0);
        });
        lumivane::run_host(std::move(platform), fw::embedded_web_assets(), real_context);
    }
    // This assertion guards the indexing below in case a script never ran.
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_NE(keys[0], keys[1]);
}

TEST(Startup, NoContextEndsWith101BeforeAnyWindow)
{
    testing_support::TempHome home;
    auto platform = std::make_unique<headless::Platform>();
    bool ran = false;
    // The flag must stay false, because startup is expected to stop before any window exists for
    // the script to act on.
    platform->set_script([&](headless::Platform&) { ran = true; });
    // stderr is captured so the test can check that the failure message mentions the
    // configuration.
    testing::internal::CaptureStderr();
    int code = lumivane::run_host(std::move(platform), fw::embedded_web_assets(),
        [](fw::WebAssets) -> std::optional<fw::AppContext> { return std::nullopt; });
    auto err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, 101);
    EXPECT_FALSE(ran);
    EXPECT_THAT(err, HasSubstr("configuration"));
}

TEST(Startup, ContextIsBuiltOnAThreadWithAnEightMegabyteStack)
{
    size_t stack = 0;
    std::string name;
    // The stack size and the thread name are read back from inside the new thread through the
    // glibc extensions pthread_getattr_np and pthread_getname_np.
    lumivane::run_on_thread_with_stack(lumivane::CONTEXT_THREAD_STACK, "config", [&] {
        pthread_attr_t attr;
        pthread_getattr_np(pthread_self(), &attr);
        pthread_attr_getstacksize(&attr, &stack);
        pthread_attr_destroy(&attr);
        // The buffer is zero-filled, so the name stays terminated. Linux limits thread names to 16
        // bytes including the terminator, and "config" fits.
        char buffer[32] {};
        pthread_getname_np(pthread_self(), buffer, sizeof buffer);
        name = buffer;
    });
    // 8388608 = 8 × 1024 × 1024, that is 8 MiB, the figure the death test's message names.
    EXPECT_EQ(lumivane::CONTEXT_THREAD_STACK, 8388608u);
    // The system may round the requested size up, so any size from 8 MiB up to, but not including,
    // twice that is accepted.
    EXPECT_GE(stack, 8388608u);
    EXPECT_LT(stack, 2 * 8388608u);
    EXPECT_EQ(name, "config");
}

TEST(StartupDeathTest, ThreadThatCannotBeMadeIsFatal)
{
    // A request of 2^62 bytes cannot be met, so creating the thread fails. The expected text still
    // names 8MiB, whatever size was asked for.
    EXPECT_DEATH(lumivane::run_on_thread_with_stack(size_t(1) << 62, "config", [] {}),
        "unable to create thread with 8MiB stack: ");
}

TEST(Context, HttpUrlsAreReadStrictly)
{
    struct Case {
        char const* text;
        std::optional<fw::HttpUrl> url;
    };
    // Accepted inputs show that the scheme must be http or https, the host is lowercased, a
    // missing port takes the scheme default (80 or 443), and an empty path becomes "/" with any
    // query kept after it. Rejected inputs are empty text, text without a scheme, other schemes,
    // an empty host, an empty or zero port, a port above 65535, a port with a non-digit, userinfo,
    // a bracketed host, a space and a trailing newline.
    for (auto const& c : std::vector<Case> {
             { "http://localhost:5173/", fw::HttpUrl { "http", "localhost", 5173, "/" } },
             { "http://localhost:5173", fw::HttpUrl { "http", "localhost", 5173, "/" } },
             { "https://Releases.Lumivane.app/latest.json",
                 fw::HttpUrl { "https", "releases.lumivane.app", 443, "/latest.json" } },
             { "http://127.0.0.1?x", fw::HttpUrl { "http", "127.0.0.1", 80, "/?x" } },
             { "http://localhost:65535/", fw::HttpUrl { "http", "localhost", 65535, "/" } },
             { "", std::nullopt },
             { "localhost:5173", std::nullopt },
             { "ftp://localhost/", std::nullopt },
             { "http://", std::nullopt },
             { "http://:5173/", std::nullopt },
             { "http://localhost:/", std::nullopt },
             { "http://localhost:0/", std::nullopt },
             { "http://localhost:65536/", std::nullopt },
             { "http://localhost:51x73/", std::nullopt },
             { "http://user@localhost/", std::nullopt },
             { "http://[::1]:5173/", std::nullopt },
             { "http://local host/", std::nullopt },
             { "http://localhost/\n", std::nullopt },
         }) {
        auto url = fw::parse_http_url(c.text);
        // Rebuilding the result as std::optional lets a failed parse compare equal to an expected
        // nullopt, and the input text is printed when a case fails.
        EXPECT_EQ(url ? std::optional(*url) : std::nullopt, c.url) << c.text;
    }
}

TEST(ContextDeathTest, ADevelopmentUrlThatDoesNotParseStopsTheBuild)
{
    // The threadsafe style re-runs the test binary for the child process instead of forking the
    // current state, which is gtest's choice when threads may already exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto config = lumivane::build_app_context(fw::embedded_web_assets()).config;
    // The colon after the scheme is missing, so the text cannot parse.
    config.dev_url_text = "http//localhost:5173/";
    // complete_config parses dev_url_text into dev_url, and a parse failure ends the process with
    // this message.
    EXPECT_DEATH(lumivane::complete_config(config), "the configured development URL does not parse");
}

TEST(Context, HoldsTheConfiguredValues)
{
    auto context = lumivane::build_app_context(fw::embedded_web_assets());
    auto const& c = context.config;
    EXPECT_EQ(c.product_name, "Lumivane");
    EXPECT_EQ(c.version, "1.5.3");
    EXPECT_EQ(c.identifier, "app.lumivane.desktop");
    ASSERT_EQ(c.windows.size(), 1u);
    EXPECT_EQ(c.windows[0].label, "main");
    EXPECT_EQ(context.package_info.version, *fw::Version::parse("1.5.3"));
    EXPECT_EQ(context.package_info.name, "Lumivane");
    EXPECT_EQ(context.package_info.description, "Lumivane \xE2\x80\x94 everything you need to get things done");
    // std::string::size counts bytes, so the escaped multibyte sequence adds three to the count
    // rather than one.
    EXPECT_EQ(context.package_info.description.size(), 51u);
    EXPECT_EQ(context.package_info.crate_name, "lumivane-desktop");
    EXPECT_EQ(context.default_window_icon.rgba.size(), 4096u);
    EXPECT_EQ(c.icons,
        (std::vector<std::string> {
            "icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns", "icons/icon.ico" }));

    // Six directives, in order, each with its sources in order; no script-src of its own.
    std::vector<std::vector<std::string>> directives;
    // Splits the policy on "; " into directives, then splits each directive on single spaces.
    // Because of <=, an empty policy still yields one directive with no words. The break on npos
    // stops before start would be set past the end.
    for (size_t start = 0; start <= c.content_security_policy.size();) {
        auto end = c.content_security_policy.find("; ", start);
        // When end is npos, it is passed as the length and substr takes the rest of the string.
        // Otherwise the length is end − start.
        std::string directive(c.content_security_policy.substr(start, end == std::string::npos ? end : end - start));
        std::vector<std::string> words;
        for (size_t at = 0; at < directive.size();) {
            auto space = directive.find(' ', at);
            words.push_back(directive.substr(at, space == std::string::npos ? space : space - at));
            // Once no space remains, at jumps to the end to close the loop. A doubled space would
            // yield an empty word, which the expected lists do not contain.
            at = space == std::string::npos ? directive.size() : space + 1;
        }
        directives.push_back(words);
        if (end == std::string::npos)
            break;
        start = end + 2;
    }
    EXPECT_EQ(directives,
        (std::vector<std::vector<std::string>> {
            { "default-src", "'self'" },
            { "img-src", "'self'", "data:", "blob:", "https://api.lumivane.app", "http://localhost:8787",
                "https://avatars.accounts-cdn.net", "https://*.usercontent-accounts.net" },
            { "style-src", "'self'", "'unsafe-inline'" },
            { "connect-src", "'self'", "https://api.lumivane.app", "https://releases.lumivane.app",
                "http://localhost:8787", "ipc:", "http://ipc.localhost", "https://login.microsoftonline.com",
                "https://graph.microsoft.com" },
            { "object-src", "'none'" },
            { "base-uri", "'none'" },
        }));
    // The release manifest's origin in connect-src is the updater's endpoint.
    ASSERT_NE(c.plugin_settings("updater"), nullptr);
    EXPECT_TRUE(c.plugin_settings("updater")
                    ->at("endpoints")
                    .at(0)
                    .get<std::string>()
                    .starts_with("https://releases.lumivane.app/"));

    // The development endpoint, parsed: plain HTTP on port 5173, path "/".
    EXPECT_EQ(c.dev_url.scheme, "http");
    EXPECT_EQ(c.dev_url.host, "localhost");
    EXPECT_EQ(c.dev_url.port, 5173);
    EXPECT_EQ(c.dev_url.path, "/");
    // The path is compared as written in the configuration, relative and unresolved.
    EXPECT_EQ(c.frontend_dist, "../../web/dist");

    // Plugins are an ordered list of name and settings pairs, so this checks both the count and
    // the order.
    ASSERT_EQ(c.plugins.size(), 2u);
    EXPECT_EQ(c.plugins[0].first, "deep-link");
    EXPECT_EQ(c.plugins[1].first, "updater");
    EXPECT_EQ((*c.plugin_settings("deep-link"))["desktop"]["schemes"], fw::Json::array({ "lumivane" }));
    auto const& updater = *c.plugin_settings("updater");
    ASSERT_EQ(updater["endpoints"].size(), 1u);
    EXPECT_THAT(updater["endpoints"][0].get<std::string>(), testing::StartsWith("https://"));
    EXPECT_THAT(updater["endpoints"][0].get<std::string>(), testing::EndsWith("/latest.json"));
    EXPECT_EQ(updater["pubkey"].get<std::string>().size(), 152u);
    EXPECT_EQ(updater["windows"]["installMode"], "passive");
}

}
