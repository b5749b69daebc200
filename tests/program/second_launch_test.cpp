/*
 * Tests what happens when the program is launched while an instance already runs. The first tests
 * cover pure helpers: the bar-joined hand-over text, its framed wire form with a four-byte data id
 * and NUL end, choosing the one link among the arguments, and link normalisation. The rest start a
 * running instance through testing_support::Program. They then simulate a second launch with
 * launch_again on a worker thread via while_running, so the instance's loop keeps pumping, or talk
 * to its Unix socket directly through send_raw, connect_to and trickle. Heard records each
 * deep-link event together with whether the main window was visible when it arrived.
 */
#include "program/second_launch.h"

#include "framework/components/deep_link.h"
#include "framework/components/single_instance.h"
#include "framework/link_url.h"
#include "support/program.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <future>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using fw::HandOver;

// hand_over_text joins the working directory and the arguments with '|'; split_hand_over cuts at
// every bar, so the first field is the directory and each later field an argument, even an empty
// one.
TEST(HandOverText, JoinsAndSplitsAtEveryBar)
{
    EXPECT_EQ(fw::hand_over_text("/home/u", { "/usr/bin/lumivane", "lumivane://auth?code=x" }),
        "/home/u|/usr/bin/lumivane|lumivane://auth?code=x");
    // An empty directory with no arguments joins to empty text, and splitting empty text gives
    // back no arguments rather than one empty argument.
    EXPECT_EQ(fw::hand_over_text("", {}), "");

    struct Case {
        std::string text;
        HandOver expected;
    };
    // Splitting also replaces bytes that are not valid UTF-8, in the directory and in arguments
    // alike.
    std::vector<Case> cases = {
        { "/home/u|/usr/bin/lumivane|lumivane://auth?code=x",
            { "/home/u", { "/usr/bin/lumivane", "lumivane://auth?code=x" } } },
        { "/home/u|/usr/bin/lumivane", { "/home/u", { "/usr/bin/lumivane" } } },
        { "", { "", {} } },
        { "|prog", { "", { "prog" } } },
        { "/w|prog|", { "/w", { "prog", "" } } },
        // The separator is not escaped: a link holding "|" arrives as two arguments.
        { "/w|prog|lumivane://a?x=1|2", { "/w", { "prog", "lumivane://a?x=1", "2" } } },
        { "/w\xFF|prog|lumivane://a\xC3", { "/w\xEF\xBF\xBD", { "prog", "lumivane://a\xEF\xBF\xBD" } } },
    };
    for (auto const& c : cases)
        EXPECT_EQ(fw::split_hand_over(c.text), c.expected) << c.text;
}

// Prefixes body with id as four bytes, least significant first; for example 1542 gives the bytes
// 0x06, 0x06, 0x00, 0x00, whose first two alone form the too-short case below.
std::string frame(uint32_t id, std::string const& body)
{
    std::string bytes(4, '\0');
    for (int k = 0; k < 4; ++k)
        bytes[size_t(k)] = char((id >> (8 * k)) & 0xFF);
    return bytes + body;
}

// decode_hand_over reads the id and then the text up to the first NUL; without a NUL the text is
// taken only when complete says the peer finished. A frame too short for an id, or cut off without
// a NUL, is Refused; an unknown id or a body past MAX_HAND_OVER is Ignored.
TEST(HandOverText, DecodesTheWireForm)
{
    struct Case {
        char const* name;
        std::string bytes;
        bool complete;
        fw::Received expected;
        std::string text;
    };
    // The bound counts the text before the NUL: MAX_HAND_OVER bytes followed by a NUL still
    // decode, while one byte more with no NUL is ignored.
    std::vector<Case> cases = {
        { "ends at the NUL", frame(1542, std::string("/w|p\0rest", 9)), false, fw::Received::Message, "/w|p" },
        { "empty text", frame(1542, std::string("\0", 1)), false, fw::Received::Message, "" },
        { "no NUL, peer done", frame(1542, "/w|p"), true, fw::Received::Message, "/w|p" },
        { "no NUL, cut off", frame(1542, "/w|p"), false, fw::Received::Refused, "" },
        { "unknown data id", frame(1543, std::string("/w|p\0", 5)), true, fw::Received::Ignored, "" },
        { "too short for an id", std::string("\x06\x06", 2), true, fw::Received::Refused, "" },
        { "past the size bound", frame(1542, std::string(fw::MAX_HAND_OVER + 1, 'a')), true, fw::Received::Ignored,
            "" },
        { "at the size bound", frame(1542, std::string(fw::MAX_HAND_OVER, 'a') + '\0'), false, fw::Received::Message,
            std::string(fw::MAX_HAND_OVER, 'a') },
    };
    for (auto const& c : cases) {
        std::string text;
        EXPECT_EQ(fw::decode_hand_over(c.bytes, c.complete, text), c.expected) << c.name;
        EXPECT_EQ(text, c.text) << c.name;
    }
}

// A link comes back only when exactly one argument parses as an absolute URL of a configured
// scheme, compared without regard to case; surrounding whitespace is trimmed and the scheme is
// returned lowercased. Hosts with spaces, ports out of range and bracketed hosts do not count as
// links.
TEST(LinkDecision, ExactlyOneAbsoluteLinkOfAConfiguredScheme)
{
    std::vector<std::string> const schemes = { "lumivane" };
    struct Case {
        std::vector<std::string> args;
        std::optional<std::string> expected;
    };
    std::vector<Case> cases = {
        { { "/usr/bin/lumivane", "lumivane://auth?code=x" }, "lumivane://auth?code=x" },
        { { "prog", "LumiVane://auth?code=x" }, "lumivane://auth?code=x" },
        { { "prog", " lumivane://import/microsoft/?code=a&state=d.1\n" },
            "lumivane://import/microsoft/?code=a&state=d.1" },
        { { "prog" }, std::nullopt },
        { {}, std::nullopt },
        { { "prog", "lumivane://auth?code=x", "lumivane://auth?code=y" }, std::nullopt },
        { { "prog", "https://lumivane.app/auth?code=x" }, std::nullopt },
        { { "prog", "mailto:someone@example.com" }, std::nullopt },
        { { "prog", "not a url" }, std::nullopt },
        { { "prog", "lumivane" }, std::nullopt },
        { { "prog", "/tmp/lumivane://auth" }, std::nullopt },
        { { "prog", "1umivane://auth" }, std::nullopt },
        { { "prog", "lumivane://bad host/" }, std::nullopt },
        { { "prog", "lumivane://auth:99999/" }, std::nullopt },
        { { "prog", "lumivane://[::1]/" }, std::nullopt },
    };
    // joined only labels a failing case in the test output.
    for (auto const& c : cases) {
        std::string joined;
        for (auto const& a : c.args)
            joined += a + " ";
        EXPECT_EQ(fw::link_from_args(c.args, schemes), c.expected) << joined;
    }
    EXPECT_EQ(fw::link_from_args({ "p", "other://x" }, { "lumivane", "Other" }), "other://x");
    // With no configured schemes nothing is ever a link.
    EXPECT_EQ(fw::link_from_args({ "p", "lumivane://x" }, {}), std::nullopt);
}

// Dot segments are removed, spaces and some punctuation are percent-encoded per component, leading
// zeros leave the port, empty credentials are dropped, tabs and newlines vanish and outer control
// characters and spaces are trimmed, while the host keeps its case. Without // after the scheme
// the rest is an opaque path, where only spaces directly before ? or # are encoded.
TEST(LinkDecision, NormalisesTheWayTheWebPlatformDoes)
{
    struct Case {
        std::string text;
        std::string href;
    };
    std::vector<Case> cases = {
        { "lumivane://auth", "lumivane://auth" },
        { "lumivane://auth/", "lumivane://auth/" },
        { "lumivane://Auth/a/./b/../c?x y#f g", "lumivane://Auth/a/c?x%20y#f%20g" },
        { "lumivane://auth/..", "lumivane://auth/" },
        { "lumivane://auth/a/%2E%2e/b", "lumivane://auth/b" },
        { "lumivane://h/p\"<>`{}?q\"<>'`#f\"<>`", "lumivane://h/p%22%3C%3E%60%7B%7D?q%22%3C%3E'`#f%22%3C%3E%60" },
        { "lumivane://h/ünï?é#ü", "lumivane://h/%C3%BCn%C3%AF?%C3%A9#%C3%BC" },
        { "lumivane://user:pass@h:0080/p", "lumivane://user:pass@h:80/p" },
        { "lumivane://@h:/p", "lumivane://h/p" },
        { "lumivane://ÿ/", "lumivane://%C3%BF/" },
        { "lumivane:auth?code=1", "lumivane:auth?code=1" },
        { "lumivane:/a//b", "lumivane:/a//b" },
        { "lumivane:/.//b", "lumivane:/.//b" },
        { "lumivane:", "lumivane:" },
        { "lumivane://h/a^b/^?^#^", "lumivane://h/a%5Eb/%5E?^#^" },
        { "lumivane:a ?q", "lumivane:a%20?q" },
        { "lumivane:a #f", "lumivane:a%20#f" },
        { "lumivane:a  ?q #f ", "lumivane:a %20?q%20#f" },
        { "lumivane:a b", "lumivane:a b" },
        { "lumivane:///p", "lumivane:///p" },
        { "lumi\tvane://au\nth?co\rde=1", "lumivane://auth?code=1" },
        { "\x01 lumivane://a/ \x7F", "lumivane://a/%20%7F" },
    };
    for (auto const& c : cases) {
        auto url = fw::parse_link_url(c.text);
        ASSERT_TRUE(url) << c.text;
        EXPECT_EQ(url->href, c.href) << c.text;
    }
    // Rejected: empty text, a missing scheme, a bad or empty port, an empty host after credentials
    // or a port, the forbidden host characters | and ^, and the http and file URLs shown.
    for (auto const* text : { "", ":", "//auth", "lumivane://a:b/", "lumivane://u@/p", "lumivane://:1/",
             "lumivane://@/", "lumivane://@", "lumivane://:/", "lumivane://@:/", "lumivane://u:p@/", "lumivane://:@/",
             "lumivane://a|b/", "lumivane://a^b", "http://example.com/", "FILE:///etc/passwd" })
        EXPECT_FALSE(fw::parse_link_url(text)) << text;
}

// The path the running instance listens on under the temporary home; the same folder holds
// instance.lock.
std::filesystem::path socket_path(testing_support::TempHome const& home)
{
    return home.path() / "run/app.lumivane.desktop/instance.sock";
}

// exit_code is set only if the launch calls its exit callback; build_error holds the build's error
// text and stays empty when the build succeeds.
struct SecondLaunch {
    std::optional<int> exit_code;
    std::string build_error;
};

// A second launch, as a process of its own would make it: it only gets as far as its build.
SecondLaunch launch_again(std::vector<std::string> args, std::string cwd = "/home/someone",
    std::chrono::milliseconds limit = fw::HAND_OVER_LIMIT)
{
    SecondLaunch result;
    fw::Builder builder(std::make_unique<headless::Platform>());
    // The Launch hands the component the fixed arguments and working directory, records the exit
    // code instead of exiting the test process, and bounds the wait for the running instance by
    // limit.
    fw::SingleInstance::Launch launch { [args] { return args; }, [cwd] { return cwd; },
        [&](int code) { result.exit_code = code; }, limit };
    // on_second_instance is the program's own handler; when the hand-over succeeds the build fails
    // with the message the tests check, so the second launch never runs as an app.
    builder.component(std::make_unique<fw::SingleInstance>(lumivane::on_second_instance, launch));
    builder.component(std::make_unique<fw::DeepLink>([args] { return args; }));
    auto app = builder.build(lumivane::build_app_context(fw::embedded_web_assets()));
    if (!app)
        result.build_error = app.error();
    return result;
}

// Runs work on a thread of its own while the running instance's loop goes on.
template <typename T> T while_running(headless::Platform& hp, std::function<T()> const& work)
{
    std::atomic<bool> done { false };
    T result {};
    std::thread thread([&] {
        result = work();
        done = true;
    });
    // If the 20000 limit passes, the expectation fails but join still waits for the work to end.
    EXPECT_TRUE(hp.pump_until([&] { return done.load(); }, 20000));
    thread.join();
    hp.pump();
    return result;
}

// The listener captures this, so a Heard must stay in place for as long as the app can emit the
// event.
struct Heard {
    Heard(fw::App& app, headless::Platform& hp, std::string const& event)
    {
        app.listen(event, [this, &hp](fw::Json const& payload) {
            payloads.push_back(payload);
            main_visible_then.push_back(hp.window("main")->visible);
        });
    }
    std::vector<fw::Json> payloads;
    std::vector<bool> main_visible_then;
};

TEST(SecondLaunch, ALinkIsAnnouncedBeforeTheMainWindowComesForward)
{
    testing_support::TempHome home;
    testing_support::Program program;
    program.run([&](fw::App& app, headless::Platform& hp) {
        auto* single = app.component<fw::SingleInstance>();
        ASSERT_NE(single, nullptr);
        EXPECT_TRUE(single->serving());
        EXPECT_EQ(app.component<fw::DeepLink>()->current(), std::nullopt);
        auto* page = hp.page("main");
        auto listening = page->listen(fw::DEEP_LINK_EVENT);
        // Before any link arrives, get_current answers null.
        auto before = page->invoke("plugin:deep-link|get_current");
        hp.pump_until([&] { return listening->done() && before->done(); });
        ASSERT_TRUE(listening->ok()) << listening->value();
        EXPECT_EQ(before->value(), fw::Json());
        // Main is hidden and minimised so the test can see the hand-over bring it forward.
        ASSERT_TRUE(app.get_window("main")->hide());
        hp.window("main")->minimized = true;
        Heard heard(app, hp, fw::DEEP_LINK_EVENT);

        auto second = while_running<SecondLaunch>(hp, [] {
            return launch_again({ "/usr/bin/lumivane", "lumivane://auth?code=x" });
        });
        // Exit code 0 with the hand-over build error shows the second launch delivered its link
        // and stopped.
        EXPECT_EQ(second.exit_code, 0);
        EXPECT_EQ(second.build_error, "single-instance: handed over to the running instance");

        ASSERT_EQ(heard.payloads.size(), 1u);
        EXPECT_EQ(heard.payloads[0], fw::Json::array({ "lumivane://auth?code=x" }));
        // The one event fired while main was still hidden: the link is announced before the window
        // is shown.
        EXPECT_EQ(heard.main_visible_then, std::vector<bool> { false });
        auto* main = hp.window("main");
        EXPECT_TRUE(main->visible);
        EXPECT_FALSE(main->minimized);
        EXPECT_TRUE(main->focused);
        // The component's current link list now holds the new link.
        EXPECT_EQ(app.component<fw::DeepLink>()->current(), std::vector<std::string> { "lumivane://auth?code=x" });
        // The page hears it, and finds it as the current link.
        ASSERT_EQ(page->events().size(), 1u);
        EXPECT_EQ(page->events()[0].event, "deep-link://new-url");
        EXPECT_EQ(page->events()[0].payload, fw::Json::array({ "lumivane://auth?code=x" }));
        auto after = page->invoke("plugin:deep-link|get_current");
        hp.pump_until([&] { return after->done(); });
        EXPECT_EQ(after->value(), fw::Json::array({ "lumivane://auth?code=x" }));

        // A later link replaces the current one.
        while_running<SecondLaunch>(hp, [] { return launch_again({ "lumivane", "lumivane://import/microsoft" }); });
        EXPECT_EQ(heard.payloads.size(), 2u);
        EXPECT_EQ(app.component<fw::DeepLink>()->current(), std::vector<std::string> { "lumivane://import/microsoft" });
    });
}

// A launch without exactly one valid link only hides the panel and shows and focuses main, and no
// deep-link event fires.
TEST(SecondLaunch, WithoutALinkItHidesThePanelAndBringsTheMainWindowForward)
{
    testing_support::TempHome home;
    testing_support::Program program;
    program.run([&](fw::App& app, headless::Platform& hp) {
        fw::WindowOptions panel;
        panel.label = "panel";
        panel.url = "menubar.html";
        ASSERT_TRUE(app.create_window(panel));
        ASSERT_TRUE(app.get_window("main")->hide());
        Heard heard(app, hp, fw::DEEP_LINK_EVENT);

        // The link with a bar splits into a link plus a second argument, so, like --again, it is
        // not taken as a link.
        std::vector<std::vector<std::string>> launches = {
            { "/usr/bin/lumivane" },
            { "/usr/bin/lumivane", "https://lumivane.app/?code=x" },
            { "/usr/bin/lumivane", "lumivane://auth?code=x", "--again" },
            { "/usr/bin/lumivane", "not a link" },
            // A link holding "|" arrives as two arguments.
            { "/usr/bin/lumivane", "lumivane://auth?code=a|b" },
        };
        for (auto const& args : launches) {
            // Both windows are reset before each launch so every launch has to change them again.
            hp.window("main")->visible = false;
            hp.window("panel")->visible = true;
            auto second = while_running<SecondLaunch>(hp, [&] { return launch_again(args); });
            EXPECT_EQ(second.exit_code, 0);
            EXPECT_FALSE(hp.window("panel")->visible);
            EXPECT_TRUE(hp.window("main")->visible);
            EXPECT_TRUE(hp.window("main")->focused);
        }
        EXPECT_TRUE(heard.payloads.empty());
        EXPECT_EQ(app.component<fw::DeepLink>()->current(), std::nullopt);
    });
}

// Talks to the running instance's socket directly; the answer byte, or nothing.
std::optional<char> send_raw(std::filesystem::path const& path, std::string const& bytes, bool close_after = true)
{
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    // Copying one byte short of the buffer keeps the final zero, so sun_path stays terminated and
    // longer paths are cut off.
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return std::nullopt;
    }
    size_t sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL turns a write to a connection the instance closed into an error instead of
        // SIGPIPE.
        ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            break;
        sent += size_t(n);
    }
    // Keeping the write side open stops the instance from telling that a message without a NUL has
    // ended.
    if (close_after)
        ::shutdown(fd, SHUT_WR);
    std::optional<char> answer;
    pollfd wait { fd, POLLIN, 0 };
    char byte;
    if (::poll(&wait, 1, 10000) == 1 && ::recv(fd, &byte, 1, 0) == 1)
        answer = byte;
    ::close(fd);
    return answer;
}

TEST(SecondLaunch, MalformedHandOversNeverHurtTheRunningInstance)
{
    testing_support::TempHome home;
    testing_support::Program program;
    program.run([&](fw::App& app, headless::Platform& hp) {
        Heard heard(app, hp, fw::DEEP_LINK_EVENT);
        auto path = socket_path(home);
        auto raw = [&](std::string bytes, bool close_after = true) {
            return while_running<std::optional<char>>(hp, [&] { return send_raw(path, bytes, close_after); });
        };

        // An unknown data id is answered and otherwise ignored.
        hp.window("main")->visible = false;
        // Data id 7 is unknown: the answer is still 1, but main stays hidden and no event fires.
        EXPECT_EQ(raw(frame(7, std::string("/w|p|lumivane://x\0", 18))), std::optional<char>(1));
        EXPECT_FALSE(hp.window("main")->visible);

        // Bytes that are not UTF-8 become replacement characters.
        EXPECT_EQ(raw(frame(1542, std::string("/w|p|lumivane://a\xFF\0", 19))), std::optional<char>(1));
        // The replaced byte reaches the event percent-encoded, as the link normaliser encodes
        // non-ASCII.
        ASSERT_EQ(heard.payloads.size(), 1u);
        EXPECT_EQ(heard.payloads[0], fw::Json::array({ "lumivane://a%EF%BF%BD" }));
        EXPECT_TRUE(hp.window("main")->visible);

        // No NUL, but the peer said all it had.
        EXPECT_EQ(raw(frame(1542, "/w|p|lumivane://b")), std::optional<char>(1));
        // With no NUL, the whole body is taken because shutdown told the instance the peer was
        // done.
        ASSERT_EQ(heard.payloads.size(), 2u);
        EXPECT_EQ(heard.payloads[1], fw::Json::array({ "lumivane://b" }));

        // Too big: dropped; too short or empty: dropped without an answer.
        hp.window("main")->visible = false;
        // A body of 3 MiB is treated as too big here; its answer is not checked.
        raw(frame(1542, std::string(3 * 1024 * 1024, 'a') + '\0'));
        // Two bytes cannot hold the four-byte id, and an empty message holds nothing; neither gets
        // an answer.
        EXPECT_EQ(raw(std::string("\x06\x06", 2)), std::nullopt);
        EXPECT_EQ(raw(""), std::nullopt);
        EXPECT_EQ(heard.payloads.size(), 2u);
        EXPECT_FALSE(hp.window("main")->visible);

        // Still serving.
        auto second = while_running<SecondLaunch>(hp, [] { return launch_again({ "p", "lumivane://c" }); });
        // A normal hand-over still works after all of the above.
        EXPECT_EQ(second.exit_code, 0);
        EXPECT_EQ(heard.payloads.size(), 3u);
        EXPECT_TRUE(hp.window("main")->visible);
    });
}

// Returns the connected descriptor, which the caller must close, or -1 when connect fails.
int connect_to(std::filesystem::path const& path)
{
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Sends one more byte of a message that never ends; false once the instance has dropped the
// connection. Paces the peer: it waits up to wait_ms for the instance to hang up.
bool trickle(int fd, int wait_ms)
{
    char byte = 'a';
    if (::send(fd, &byte, 1, MSG_NOSIGNAL) != 1)
        return false;
    pollfd p { fd, POLLIN, 0 };
    if (::poll(&p, 1, wait_ms) == 1) {
        char answer;
        return ::recv(fd, &answer, 1, MSG_DONTWAIT) > 0;
    }
    return true;
}

// A peer that sends a byte now and then keeps every read alive; the whole message is bounded.
TEST(SecondLaunch, APeerThatTricklesIsDroppedAndHoldsUpNoOther)
{
    testing_support::TempHome home;
    testing_support::Program program;
    program.run([&](fw::App& app, headless::Platform& hp) {
        Heard heard(app, hp, fw::DEEP_LINK_EVENT);
        auto path = socket_path(home);
        std::atomic<bool> launched { false };
        std::atomic<bool> trickling { true };
        // Holds one connection open with a partial message and sends up to 200 more bytes at about
        // 100 ms apart, stopping early once the normal launch has finished or the instance hangs
        // up.
        std::thread slow([&] {
            int fd = connect_to(path);
            ASSERT_GE(fd, 0);
            // Nine bytes: the four-byte id followed by the five characters of /w|p|.
            ASSERT_EQ(::send(fd, frame(1542, "/w|p|").data(), 9, MSG_NOSIGNAL), 9);
            for (int i = 0; i < 200 && !launched && trickle(fd, 100); ++i) { }
            trickling = false;
            ::close(fd);
        });
        auto second = while_running<SecondLaunch>(hp, [] { return launch_again({ "p", "lumivane://c" }); });
        // Read before the slow peer is told to stop: if it is still trickling when the launch
        // returns, the launch was served without waiting for it.
        bool was_trickling = trickling.load();
        launched = true;
        slow.join();
        EXPECT_EQ(second.exit_code, 0);
        EXPECT_TRUE(was_trickling) << "the correct launch waited for the slow peer";
        ASSERT_EQ(heard.payloads.size(), 1u);
        EXPECT_EQ(heard.payloads[0], fw::Json::array({ "lumivane://c" }));

        // Trickling on, one byte each half second: the instance hangs up long before it is done.
        auto dropped = while_running<bool>(hp, [&] {
            int fd = connect_to(path);
            if (fd < 0)
                return false;
            (void)::send(fd, frame(1542, "/w|p|").data(), 9, MSG_NOSIGNAL);
            bool hung_up = false;
            for (int i = 0; i < 40 && !hung_up; ++i)
                hung_up = !trickle(fd, 500);
            ::close(fd);
            return hung_up;
        });
        EXPECT_TRUE(dropped);
        // The partial message is never delivered as a link.
        EXPECT_EQ(heard.payloads.size(), 1u);
    });
}

// An instance that holds the claim and takes the message but never answers: the second launch
// gives up at its deadline and runs on its own.
TEST(SecondLaunch, ASilentInstanceIsWaitedForOnlyUntilTheDeadline)
{
    testing_support::TempHome home;
    auto path = socket_path(home);
    // Stands in for a running instance: a private folder, the lock held by this test and a socket
    // bound at the usual path, but no app.
    std::filesystem::create_directories(path.parent_path());
    std::filesystem::permissions(path.parent_path(), std::filesystem::perms::owner_all);
    int lock = ::open((path.parent_path() / "instance.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(::flock(lock, LOCK_EX | LOCK_NB), 0);
    int server = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(server, 8), 0);
    std::atomic<bool> received { false };
    std::promise<void> given_up;
    // Reads until the launch closes its write side, then keeps the connection open without
    // answering.
    std::thread silent([&, done = given_up.get_future()] {
        int peer = ::accept(server, nullptr, nullptr);
        char buffer[256];
        while (::recv(peer, buffer, sizeof buffer, 0) > 0) { }
        received = true;
        // Holds the connection open and answers nothing until the launch has given up.
        done.wait();
        ::close(peer);
    });
    // Run on this thread, since no instance loop needs pumping; the 300 ms limit alone ends the
    // wait.
    auto second = launch_again({ "p", "lumivane://c" }, "/w", std::chrono::milliseconds(300));
    // Released only after the launch has returned, so the silent peer holds the connection through
    // the whole deadline.
    given_up.set_value();
    silent.join();
    EXPECT_TRUE(received.load());
    // No exit code and no build error: the launch gave up and built as an app of its own.
    EXPECT_FALSE(second.exit_code);
    EXPECT_EQ(second.build_error, "");
    ::close(server);
    ::close(lock);
}

TEST(SecondLaunch, AnotherUserCannotHandOver)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs to switch users";
    testing_support::TempHome home;
    testing_support::Program program;
    program.run([&](fw::App& app, headless::Platform& hp) {
        Heard heard(app, hp, fw::DEEP_LINK_EVENT);
        auto path = socket_path(home);
        // Open the way to the socket, as a careless set-up might; the peer check must hold.
        ::chmod(home.path().c_str(), 0755);
        ::chmod(path.parent_path().parent_path().c_str(), 0755);
        ::chmod(path.parent_path().c_str(), 0755);
        ::chmod(path.c_str(), 0777);
        hp.window("main")->visible = false;
        auto message = frame(1542, std::string("/w|p|lumivane://auth?code=stolen\0", 34));
        pid_t child = ::fork();
        if (child == 0) {
            // The group is changed before the user, because once the user ids are dropped the
            // process can no longer change its group. Exit codes: 3 if dropping fails, 2 if the
            // socket cannot be reached, 1 if the instance answered, 0 if it connected but got no
            // answer.
            if (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0)
                ::_exit(3);
            int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_un address {};
            address.sun_family = AF_UNIX;
            std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
            if (::connect(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
                ::_exit(2);
            ::close(probe);
            auto answer = send_raw(path, message);
            ::_exit(answer ? 1 : 0);
        }
        int status = -1;
        // waitpid is polled without blocking while pumping, so the instance can handle the child's
        // connection in the meantime.
        EXPECT_TRUE(hp.pump_until([&] { return ::waitpid(child, &status, WNOHANG) == child; }, 20000));
        EXPECT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
        EXPECT_TRUE(heard.payloads.empty());
        // No event and main still hidden: the other user's message had no effect.
        EXPECT_FALSE(hp.window("main")->visible);
    });
}

TEST(SecondLaunch, AStaleSocketIsReplacedAndAnUnreachableInstanceIsNotWaitedFor)
{
    testing_support::TempHome home;
    auto path = socket_path(home);
    std::filesystem::create_directories(path.parent_path());
    std::filesystem::permissions(path.parent_path(), std::filesystem::perms::owner_all);
    {
        // Left behind by an instance that died.
        int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        // Binding leaves the socket file behind after close, with nothing listening on it.
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ::close(fd);
    }
    // The first run must replace the stale file; the second shows that the file removed at exit
    // does not block a fresh start.
    for (int run = 0; run < 2; ++run) {
        testing_support::Program program;
        program.run([&](fw::App& app, headless::Platform& hp) {
            EXPECT_TRUE(app.component<fw::SingleInstance>()->serving()) << run;
            auto second = while_running<SecondLaunch>(hp, [] { return launch_again({ "p" }); });
            EXPECT_EQ(second.exit_code, 0) << run;
        });
        // The claim is released at exit.
        EXPECT_FALSE(std::filesystem::exists(path));
    }

    // Someone holds the claim but answers nothing: this launch runs on its own.
    int lock = ::open((path.parent_path() / "instance.lock").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(::flock(lock, LOCK_EX | LOCK_NB), 0);
    testing_support::Program alone;
    bool ran = false;
    // Holding the lock with no one serving, the program starts alone without serving and with its
    // main window, and run returns 0.
    EXPECT_EQ(alone.run([&](fw::App& app, headless::Platform& hp) {
        ran = true;
        EXPECT_FALSE(app.component<fw::SingleInstance>()->serving());
        EXPECT_NE(hp.window("main"), nullptr);
    }),
        0);
    EXPECT_TRUE(ran);
    ::close(lock);
}

TEST(SecondLaunch, AFolderThatIsNotPrivateIsNotUsed)
{
    testing_support::TempHome home;
    auto folder = socket_path(home).parent_path();
    std::filesystem::create_directories(folder.parent_path());
    // The folder is a symlink to the home, so the instance must refuse it and must not create a
    // socket in the link's target.
    std::filesystem::create_symlink(home.path(), folder);
    testing_support::Program program;
    program.run(
        [&](fw::App& app, headless::Platform&) { EXPECT_FALSE(app.component<fw::SingleInstance>()->serving()); });
    EXPECT_FALSE(std::filesystem::exists(home.path() / "instance.sock"));
}

TEST(SecondLaunch, TheFolderIsMadePrivate)
{
    testing_support::TempHome home;
    auto folder = socket_path(home).parent_path();
    std::filesystem::create_directories(folder);
    // The folder starts open to everyone; serving must narrow it to the owner's 0700.
    std::filesystem::permissions(folder, std::filesystem::perms::all);
    testing_support::Program program;
    program.run([&](fw::App& app, headless::Platform&) {
        EXPECT_TRUE(app.component<fw::SingleInstance>()->serving());
        struct stat info { };
        ASSERT_EQ(::stat(folder.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0700u);
    });
}

TEST(ShowMainWindow, HidesThePanelEvenWithoutAMainWindowAndWorksFromAnyThread)
{
    testing_support::TempHome home;
    testing_support::Program program;
    program.run([&](fw::App& app, headless::Platform& hp) {
        fw::WindowOptions panel;
        panel.label = "panel";
        panel.url = "menubar.html";
        ASSERT_TRUE(app.create_window(panel));

        hp.window("main")->minimized = true;
        hp.window("main")->visible = false;
        // show_main_window is called from a worker thread; the pump afterwards applies whatever it
        // queued.
        while_running<bool>(hp, [&] {
            lumivane::show_main_window(app);
            return true;
        });
        hp.pump();
        EXPECT_FALSE(hp.window("panel")->visible);
        EXPECT_TRUE(hp.window("main")->visible);
        EXPECT_FALSE(hp.window("main")->minimized);
        EXPECT_TRUE(hp.window("main")->focused);

        ASSERT_TRUE(app.get_window("panel")->show());
        // With main closed, showing it still hides the panel and does not create a new main
        // window.
        ASSERT_TRUE(app.get_window("main")->close());
        lumivane::show_main_window(app);
        EXPECT_FALSE(hp.window("panel")->visible);
        EXPECT_EQ(hp.window("main"), nullptr);
    });
}

TEST(DeepLinkComponent, AnswersTheCurrentLinks)
{
    testing_support::TempHome home;
    testing_support::Program program;
    program.run([&](fw::App& app, headless::Platform&) {
        // answer starts as a marker value, so a handler that never replies shows up as a mismatch.
        auto ask = [&](fw::DeepLink& component) {
            fw::Json answer = "unanswered";
            fw::Invocation invocation;
            invocation.reply = fw::Reply([&](bool ok, fw::Json value) {
                EXPECT_TRUE(ok);
                answer = std::move(value);
            });
            EXPECT_TRUE(component.handle(app, "get_current", invocation));
            return answer;
        };
        EXPECT_EQ(ask(*app.component<fw::DeepLink>()), fw::Json());

        // Started by a link: that link is current from the start.
        fw::DeepLink started([] { return std::vector<std::string> { "/usr/bin/lumivane", "lumivane://auth?code=1" }; });
        ASSERT_TRUE(started.setup(app));
        EXPECT_EQ(ask(started), fw::Json::array({ "lumivane://auth?code=1" }));

        fw::Invocation other;
        // Commands other than get_current are not handled and return false.
        EXPECT_FALSE(started.handle(app, "register", other));
    });
}

}
