/*
 * Tests the startup watchdog, which shows a localized warning dialog when the page has not
 * reported ready. The dialog offers to keep waiting or to open a download page. The watchdog runs
 * on its own thread and reaches the application only through a shared WatchLink, which stop()
 * closes, and it does its waiting through an injectable Sleeper. Gate releases those waits one at
 * a time while the test pumps the headless loop, so sleeps, dialogs, answers and page_ready calls
 * happen in an exact order. The shown stages are 20 s, then 60 s after a first "keep waiting". A
 * second "keep waiting" or a "get" ends the watch.
 */
#include "program/watchdog.h"

#include "program/commands.h"
#include "support/program.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

using namespace std::chrono_literals;
using lumivane::DESKTOP_STARTUP_TEXTS;

TEST(WatchdogLanguage, FirstMatchingPrimaryNameDecides)
{
    struct Case {
        std::vector<std::string> languages;
        char const* code;
    };
    // Each entry's primary subtag, the text before "-" or "_", is compared whole with a row code
    // after only ASCII capitals are folded. The first entry that has a row wins, and English is
    // the fallback. For example, nl-NL has no row, so de-DE gives "de".
    std::vector<Case> cases = {
        { { "fr-CA", "en-US" }, "fr" },
        { { "nl-NL", "de-DE" }, "de" },
        { { "nl-NL" }, "en" },
        { { "zh-Hans-CN" }, "en" },
        { { "pt-PT" }, "pt" },
        { { "pt-BR" }, "pt" },
        { { "JA" }, "ja" },
        { { "en_GB" }, "en" },
        { { "vi_VN", "de" }, "vi" },
        { { "it" }, "it" },
        { { "ES-419" }, "es" },
        { {}, "en" },
        // Whole-text equality only; nothing but ASCII capitals is folded.
        { { "eng-US", "german", "de-" }, "de" },
        { { "", "-de", "_fr" }, "en" },
        { { "\xC4\xB0T" }, "en" },
    };
    for (auto const& c : cases) {
        std::string joined;
        // The joined list exists only for the failure message.
        for (auto const& l : c.languages)
            joined += l + ",";
        EXPECT_STREQ(lumivane::startup_texts_for(c.languages).code, c.code) << joined;
    }
}

TEST(WatchdogLanguage, EightRowsInOrderWithTwoParagraphs)
{
    std::vector<std::string> codes;
    // Each message must have one blank-line gap with no line break after it, and no carriage
    // return anywhere.
    for (auto const& row : DESKTOP_STARTUP_TEXTS) {
        codes.push_back(row.code);
        std::string message = row.message;
        auto gap = message.find("\n\n");
        ASSERT_NE(gap, std::string::npos) << row.code;
        EXPECT_EQ(message.find('\n', gap + 2), std::string::npos) << row.code;
        EXPECT_EQ(message.find('\r'), std::string::npos) << row.code;
    }
    // The row order matters, because other tests pick rows by index: 1 for German and 3 for
    // French.
    EXPECT_EQ(codes, (std::vector<std::string> { "en", "de", "es", "fr", "it", "ja", "pt", "vi" }));
    // The literal is split so that the "a" after the escape is not read as another hex digit of
    // it.
    EXPECT_STREQ(DESKTOP_STARTUP_TEXTS[3].secondary,
        "Continuer d\xE2\x80\x99"
        "attendre");
}

// A sleeper the test opens stage by stage.
class Gate {
public:
    // Each call records the requested time and blocks until open() has been called at least as
    // many times as there have been requests, or until close() has been called. Opens can be given
    // ahead: after two opens, the first two sleeps return at once. The call returns true on a
    // normal release and false once the gate is closed.
    lumivane::Sleeper sleeper()
    {
        return [this](std::chrono::seconds time) {
            std::unique_lock guard(m_lock);
            m_asked.push_back(time);
            // The predicate compares counts, so a spurious wake-up does not release a sleep early.
            m_wake.wait(guard, [&] { return m_opened >= m_asked.size() || m_closed; });
            return !m_closed;
        };
    }
    void open()
    {
        {
            std::lock_guard guard(m_lock);
            ++m_opened;
        }
        m_wake.notify_all();
    }
    void close()
    {
        {
            std::lock_guard guard(m_lock);
            m_closed = true;
        }
        m_wake.notify_all();
    }
    // Returns a copy taken under the lock, because the watchdog thread may be appending at the
    // same time.
    std::vector<std::chrono::seconds> asked()
    {
        std::lock_guard guard(m_lock);
        return m_asked;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_wake;
    std::vector<std::chrono::seconds> m_asked;
    size_t m_opened { 0 };
    bool m_closed { false };
};

// Runs the watchdog on a thread of the test's own inside the program's loop.
class WatchdogRun {
public:
    // The test body runs inside the loop, so the helpers below pump the loop until a condition
    // holds instead of blocking it. Their results come from pump_until and are used as pass or
    // fail.
    WatchdogRun(fw::App& app, headless::Platform& hp)
        : m_hp(hp)
        , m_link(std::make_shared<lumivane::WatchLink>(app))
    {
        m_thread = std::thread([this] {
            lumivane::WebView2Watchdog(m_link, m_gate.sleeper())();
            m_finished = true;
        });
    }
    // Closing the gate makes a blocked sleep return false. The loop is then pumped until the
    // thread reports it has finished, before the link is stopped and the thread joined.
    ~WatchdogRun()
    {
        m_gate.close();
        m_hp.pump_until([&] { return m_finished.load(); });
        m_link->stop();
        m_thread.join();
    }
    Gate& gate() { return m_gate; }
    // Stops the link without touching the gate, so a sleep still pending stays blocked until the
    // gate releases it.
    void end() { m_link->stop(); }
    bool finish()
    {
        return m_hp.pump_until([&] { return m_finished.load(); });
    }
    bool dialogs(size_t n)
    {
        // n counts every dialog shown so far, not only the new ones.
        return m_hp.pump_until([&] { return m_hp.message_dialogs().size() >= n; });
    }
    bool asked(size_t n)
    {
        return m_hp.pump_until([&] { return m_gate.asked().size() >= n; });
    }

private:
    headless::Platform& m_hp;
    Gate m_gate;
    std::shared_ptr<lumivane::WatchLink> m_link;
    // Atomic because the watchdog thread writes it and the loop's thread reads it.
    std::atomic<bool> m_finished { false };
    std::thread m_thread;
};

class Watchdog : public testing::Test {
protected:
    // PAGE_READY is a global flag shared by every test. It is cleared before and after each test
    // so that a page_ready in one test cannot end another test's watch early.
    void SetUp() override { lumivane::PAGE_READY.store(false); }
    void TearDown() override { lumivane::PAGE_READY.store(false); }
    testing_support::TempHome m_home;
};

// The primary label is expected on the OK button and the secondary label on cancel, with no parent
// window.
void expect_dialog(fw::MessageDialogOptions const& dialog, lumivane::StartupTexts const& texts)
{
    EXPECT_EQ(dialog.title, texts.title);
    EXPECT_EQ(dialog.message, texts.message);
    EXPECT_EQ(dialog.level, fw::MessageLevel::Warning);
    EXPECT_EQ(dialog.ok_label, texts.primary);
    EXPECT_EQ(dialog.cancel_label, std::optional<std::string>(texts.secondary));
    EXPECT_FALSE(dialog.parent_label);
}

TEST_F(Watchdog, PageReadyWithinTheFirstStageShowsNothing)
{
    testing_support::Program program;
    program.run([&](fw::App& app, headless::Platform& hp) {
        WatchdogRun run(app, hp);
        // Waiting for the first sleep makes sure page_ready arrives during stage one. Once the
        // gate opens, the watchdog sees the page is ready and ends after that single sleep.
        ASSERT_TRUE(run.asked(1));
        auto ready = hp.page("main")->invoke("page_ready");
        hp.pump_until([&] { return ready->done(); });
        run.gate().open();
        ASSERT_TRUE(run.finish());
        EXPECT_EQ(run.gate().asked(), (std::vector { 20s }));
        EXPECT_TRUE(hp.message_dialogs().empty());
    });
}

TEST_F(Watchdog, KeepWaitingThenGetOpensTheDownloadPageInTheLanguageOfTheMoment)
{
    testing_support::Program program;
    program.platform().set_languages({ "nl-NL", "de-DE" });
    // The dialog's language is read each time a dialog is shown. The first dialog uses German,
    // since nl has no row. After the switch, the second dialog is French.
    program.run([&](fw::App& app, headless::Platform& hp) {
        WatchdogRun run(app, hp);
        run.gate().open();
        ASSERT_TRUE(run.dialogs(1));
        expect_dialog(hp.message_dialogs()[0], DESKTOP_STARTUP_TEXTS[1]);
        EXPECT_EQ(run.gate().asked(), (std::vector { 20s }));

        hp.set_languages({ "fr-CA", "en-US" });
        // A false answer means "keep waiting", so a second sleep of 60 s is requested before the
        // next dialog.
        hp.answer_message_dialog(false);
        ASSERT_TRUE(run.asked(2));
        EXPECT_EQ(run.gate().asked(), (std::vector { 20s, 60s }));
        EXPECT_EQ(hp.message_dialogs().size(), 1u);
        run.gate().open();
        ASSERT_TRUE(run.dialogs(2));
        expect_dialog(hp.message_dialogs()[1], DESKTOP_STARTUP_TEXTS[3]);
        hp.answer_message_dialog(true);
        ASSERT_TRUE(run.finish());
        EXPECT_EQ(hp.opened(), (std::vector<std::string> { lumivane::WEBVIEW2_DOWNLOAD_PAGE }));
        EXPECT_EQ(hp.message_dialogs().size(), 2u);
    });
}

TEST_F(Watchdog, GetInTheFirstDialogEndsTheWatch)
{
    testing_support::Program program;
    program.platform().set_languages({});
    // Answers can be queued before the dialog appears. With no languages at all, the English row 0
    // is used.
    program.platform().answer_message_dialog(true);
    program.run([&](fw::App& app, headless::Platform& hp) {
        WatchdogRun run(app, hp);
        run.gate().open();
        ASSERT_TRUE(run.finish());
        ASSERT_EQ(hp.message_dialogs().size(), 1u);
        expect_dialog(hp.message_dialogs()[0], DESKTOP_STARTUP_TEXTS[0]);
        EXPECT_EQ(hp.opened(), (std::vector<std::string> { lumivane::WEBVIEW2_DOWNLOAD_PAGE }));
        EXPECT_EQ(run.gate().asked(), (std::vector { 20s }));
    });
}

TEST_F(Watchdog, KeepWaitingTwiceEndsTheWatchForGood)
{
    testing_support::Program program;
    program.platform().answer_message_dialog(false);
    program.platform().answer_message_dialog(false);
    program.run([&](fw::App& app, headless::Platform& hp) {
        WatchdogRun run(app, hp);
        // Both stages are released ahead of time, and both queued answers say "keep waiting".
        run.gate().open();
        run.gate().open();
        ASSERT_TRUE(run.finish());
        EXPECT_EQ(hp.message_dialogs().size(), 2u);
        EXPECT_TRUE(hp.opened().empty());
        EXPECT_EQ(run.gate().asked(), (std::vector { 20s, 60s }));
    });
}

TEST_F(Watchdog, APageReadyWhileTheDialogIsOpenWinsOverGet)
{
    testing_support::Program program;
    program.run([&](fw::App& app, headless::Platform& hp) {
        WatchdogRun run(app, hp);
        run.gate().open();
        ASSERT_TRUE(run.dialogs(1));
        auto ready = hp.page("main")->invoke("page_ready");
        hp.pump_until([&] { return ready->done(); });
        // The dialog was shown before page_ready arrived. Even so, the "get" answer opens nothing,
        // because readiness is checked after the answer.
        hp.answer_message_dialog(true);
        ASSERT_TRUE(run.finish());
        EXPECT_TRUE(hp.opened().empty());
        EXPECT_EQ(run.gate().asked(), (std::vector { 20s }));
    });
}

TEST_F(Watchdog, AFailingOpenStillEndsTheWatch)
{
    testing_support::Program program;
    program.platform().set_open_external_error("no browser");
    program.platform().answer_message_dialog(true);
    program.run([&](fw::App& app, headless::Platform& hp) {
        WatchdogRun run(app, hp);
        run.gate().open();
        // Only the ending of the watch is checked here. The failed open adds no dialog and no
        // further sleep.
        ASSERT_TRUE(run.finish());
        EXPECT_EQ(hp.message_dialogs().size(), 1u);
        EXPECT_EQ(run.gate().asked(), (std::vector { 20s }));
    });
}

TEST_F(Watchdog, AnEndingProgramStopsItBeforeItAsks)
{
    testing_support::Program program;
    program.run([&](fw::App& app, headless::Platform& hp) {
        WatchdogRun run(app, hp);
        ASSERT_TRUE(run.asked(1));
        // Stopping after the first sleep has begun means that, once the gate returns true, the
        // watch ends without a dialog.
        run.end();
        run.gate().open();
        ASSERT_TRUE(run.finish());
        EXPECT_TRUE(hp.message_dialogs().empty());
    });
}

TEST_F(Watchdog, TheSetupStepStartsItAndItsRealSleepEndsWithTheLoop)
{
    testing_support::Program program;
    program.platform().answer_message_dialog(true);
    std::atomic<int> sleeps { 0 };
    // This sleeper returns at once and is used by the watchdog that the program's setup step
    // starts. Resetting it to nullptr afterwards gives later runs the real sleep, and the count of
    // 1 shows that only the first stage slept before "get" was answered.
    lumivane::set_watchdog_sleeper([&](std::chrono::seconds time) {
        EXPECT_EQ(time, 20s);
        ++sleeps;
        return true;
    });
    program.run([&](fw::App&, headless::Platform& hp) {
        EXPECT_TRUE(hp.pump_until([&] { return !hp.opened().empty(); }));
        EXPECT_EQ(hp.message_dialogs().size(), 1u);
    });
    lumivane::set_watchdog_sleeper(nullptr);
    EXPECT_EQ(sleeps.load(), 1);

    // With the real sleep, the program ends long before the first stage would: the watchdog is
    // woken and ends without a dialog.
    testing_support::Program again;
    again.run([&](fw::App&, headless::Platform&) {});
    EXPECT_TRUE(again.platform().message_dialogs().empty());
}

// The watchdog thread is detached: once stop() has returned it must never reach for the
// application again, whatever it was doing.
TEST_F(Watchdog, AUseInProgressHoldsStopBackAndNoneStartsAfterIt)
{
    testing_support::Program program;
    program.run([&](fw::App& app, headless::Platform&) {
        // A second thread holds with_app open while another thread calls stop().
        auto link = std::make_shared<lumivane::WatchLink>(app);
        std::mutex lock;
        std::condition_variable wake;
        bool inside = false;
        bool release = false;
        std::thread user([&] {
            EXPECT_TRUE(link->with_app([&](fw::App& used) {
                EXPECT_EQ(&used, &app);
                std::unique_lock guard(lock);
                inside = true;
                wake.notify_all();
                wake.wait(guard, [&] { return release; });
            }));
        });
        {
            std::unique_lock guard(lock);
            wake.wait(guard, [&] { return inside; });
        }
        std::atomic<bool> stopped { false };
        std::thread stopper([&] {
            link->stop();
            stopped = true;
        });
        // This is checked while the user thread is still held inside with_app, where stop() cannot
        // yet have returned.
        EXPECT_FALSE(stopped.load());
        {
            std::lock_guard guard(lock);
            release = true;
        }
        wake.notify_all();
        user.join();
        stopper.join();
        // After stop(), with_app runs nothing and returns false, sleep fails at once even for an
        // hour, and an answer given now is not delivered, so wait_for_answer returns nullopt.
        EXPECT_TRUE(link->stopped());
        bool used = false;
        EXPECT_FALSE(link->with_app([&](fw::App&) { used = true; }));
        EXPECT_FALSE(used);
        EXPECT_FALSE(link->sleep(std::chrono::hours(1)));
        link->answer(true);
        EXPECT_EQ(link->wait_for_answer(), std::nullopt);
    });
}

TEST_F(Watchdog, TheProgramEndingWhileItsDialogIsOpenEndsItWithoutTheApplication)
{
    std::shared_ptr<lumivane::WatchLink> link;
    std::thread watchdog;
    std::atomic<bool> finished { false };
    {
        testing_support::Program program;
        program.run([&](fw::App& app, headless::Platform& hp) {
            link = std::make_shared<lumivane::WatchLink>(app);
            // The thread captures link and finished by reference. Both outlive the program's scope
            // and are joined at the end of the test.
            watchdog = std::thread([&] {
                // A sleeper that returns at once brings the dialog up straight away. The script
                // then returns while that dialog is still open.
                lumivane::WebView2Watchdog(link, [](std::chrono::seconds) { return true; })();
                finished = true;
            });
            ASSERT_TRUE(hp.pump_until([&] { return hp.message_dialogs().size() == 1; }));
        });
        // The link is stopped while the program still exists, and nothing has been opened at that
        // point.
        link->stop();
        EXPECT_TRUE(program.platform().opened().empty());
    }
    // The application is gone; the answer that comes late changes nothing.
    link->answer(true);
    watchdog.join();
    EXPECT_TRUE(finished.load());
}

}
