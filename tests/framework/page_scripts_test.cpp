#include "framework/components/dialog.h"
#include "framework/components/notification.h"
#include "framework/components/opener.h"
#include "framework/json.h"
#include "support/node_harness.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace {

using fw::Json;

// Runs the component's page scripts in node against a stand-in page; the harness prints JSON.
Json run_scripts(fw::Component const& component, char const* scenario)
{
    // The scripts are joined in the component's order, one per line. The harness file is found
    // next to this source file through __FILE__.
    std::string scripts;
    for (auto const& script : component.page_scripts())
        scripts += script + "\n";
    return testing_support::run_node_harness(
        std::filesystem::path(__FILE__).parent_path() / "page_scripts_harness.mjs", scripts, scenario);
}

// followed is whether the click was left to the page; opened lists the targets the scripts sent to
// the opener.
Json outcome(bool followed, std::vector<std::string> opened = {})
{
    return { { "followed", followed }, { "opened", opened } };
}

// Only links leaving the page go to the opener: a new-window https link, or a link clicked with
// ctrl or shift. Meta, alt, middle clicks, events already handled, relative links and file links
// stay with the page. The nearest enclosing link supplies the target.
TEST(PageScripts, LinkClicksThatLeaveThePageGoToTheOpener)
{
    fw::Opener opener;
    auto out = run_scripts(opener, "clicks");
    EXPECT_EQ(out["blankHttps"], outcome(false, { "https://lumivane.app/help" }));
    EXPECT_EQ(out["blankFile"], outcome(true));
    EXPECT_EQ(out["sameWindow"], outcome(true));
    EXPECT_EQ(out["ctrl"], outcome(false, { "mailto:a@b.c" }));
    EXPECT_EQ(out["shift"], outcome(false, { "tel:+123" }));
    EXPECT_EQ(out["meta"], outcome(true));
    EXPECT_EQ(out["alt"], outcome(true));
    EXPECT_EQ(out["middle"], outcome(true));
    EXPECT_EQ(out["handled"], outcome(true));
    EXPECT_EQ(out["nearest"], outcome(false, { "https://inner.test/" }));
    EXPECT_EQ(out["relative"], outcome(true));
    EXPECT_EQ(out["noLink"], outcome(true));
}

TEST(PageScripts, NotificationStandInIsDeniedUntilThePageAsks)
{
    fw::NotificationComponent notification;
    auto out = run_scripts(notification, "notification");
    EXPECT_EQ(out["before"], "denied");
    EXPECT_EQ(out["callsAtLoad"], 0);
    EXPECT_EQ(out["asked"], "granted");
    EXPECT_EQ(out["after"], "granted");
    EXPECT_EQ(out["sent"],
        Json::parse(R"([{"cmd":"plugin:notification|notify","args":{"options":{"title":"Due","body":"Pay rent"}}}])"));
}

TEST(PageScripts, AlertAndConfirmBecomeMessageBoxes)
{
    fw::Dialog dialog;
    auto out = run_scripts(dialog, "dialog");
    // In the harness confirm resolves to false. It still sends a message carrying OK and Cancel
    // labels, while alert sends only the message.
    EXPECT_EQ(out["confirm"], false);
    EXPECT_EQ(out["calls"], Json::parse(R"([
        {"cmd":"plugin:dialog|message","args":{"message":"Saved"}},
        {"cmd":"plugin:dialog|message","args":{"message":"Delete?","okLabel":"OK","cancelLabel":"Cancel"}}])"));
}

}
