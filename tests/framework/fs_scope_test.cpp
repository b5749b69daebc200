/*
 * Exercises the host's permission checks for file, URL and path commands, first by calling the
 * scope functions directly and then by sending plugin commands through a HostSession inside its
 * run loop. Each filesystem test builds a TempHome, arranges folders, symlinks or a user-dirs
 * file, and then checks both the text the command answers and what ended up on disk. Dialog
 * answers are queued on the session's platform before the dialog command is called, and a chosen
 * path widens what later writes may touch. The helpers read files back, percent-encode path
 * headers and send write_file bodies as raw bytes.
 */
#include "framework/scope.h"
#include "support/host_session.h"
#include "support/test_env.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <set>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

namespace sfs = std::filesystem;
using fw::Json;
using testing_support::Answer;
using testing_support::HostSession;

// Reads the whole file as raw bytes; a path that cannot be opened yields an empty string, because
// the stream fails and the iterator starts at its end.
std::string read_file(sfs::path const& path)
{
    // Binary mode keeps the bytes exactly as written, so the comparisons against written content
    // are byte for byte.
    std::ifstream file(path, std::ios::binary);
    // The extra parentheses around the first iterator stop the line from being parsed as a
    // function declaration.
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// Percent-encodes every byte outside the unreserved set, as encodeURIComponent does.
std::string encode(std::string const& text)
{
    // Upper-case digits, so a slash always encodes as "%2F", the form the tests also write by
    // hand.
    static char const* hex = "0123456789ABCDEF";
    std::string out;
    // Iterating as unsigned char keeps isalnum's argument in range and makes c >> 4 a value from 0
    // to 15 even for bytes above 127; a space (0x20) becomes "%20" and an embedded NUL becomes
    // "%00".
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~' || c == '!' || c == '*' || c == '\''
            || c == '(' || c == ')')
            out += char(c);
        else
            out += { '%', hex[c >> 4], hex[c & 15] };
    }
    return out;
}

// Sends a write_file call whose body is the file's raw bytes, so the path and options travel as
// headers; the label picks which webview calls ("main" or "panel").
Answer write(HostSession& host, std::string const& label, std::string const& encoded_path, std::string const& bytes,
    Json options = Json::object())
{
    // The path must already be encoded by the caller, and the options object is sent as its JSON
    // text.
    headless::CallOptions call;
    call.headers = { { "path", encoded_path }, { "options", options.dump() } };
    return host.call_bytes(label, "plugin:fs|write_file", fw::Bytes(bytes.begin(), bytes.end()), call);
}

// Path rules compare whole path components, so a folder whose name merely starts with the same
// letters never matches.
TEST(Scope, PathRulesMatchWholeComponents)
{
    testing_support::TempHome home;
    auto docs = home.path() / "Documents";
    sfs::create_directories(docs);
    // Only the DOCUMENT variable resolves; any other name returns nothing, which makes a rule that
    // uses it fail to build.
    fw::FolderLookup folders = [&](std::string_view name) -> std::optional<sfs::path> {
        if (name == "DOCUMENT")
            return docs;
        return std::nullopt;
    };
    // "**" admits the folder itself and any depth below it.
    auto rule = fw::path_rule("$DOCUMENT/**", folders);
    ASSERT_TRUE(rule);
    auto txt = fw::path_rule("$DOCUMENT/notes/*.txt", folders);
    ASSERT_TRUE(txt);
    // A rule with an unknown variable and a rule that is not absolute both give no rule rather
    // than one that matches nothing.
    EXPECT_FALSE(fw::path_rule("$NOWHERE/**", folders));
    EXPECT_FALSE(fw::path_rule("relative/**", folders));
    struct Case {
        fw::PathRule const* rule;
        sfs::path path;
        bool match;
    };
    // "Documents2" and "Doc" share a text prefix with the folder but differ as components, so both
    // are refused; in the "*.txt" rule the star stays inside one component, may be empty (".txt")
    // and does not reach into "sub/".
    for (auto const& c : std::vector<Case> {
             { &*rule, docs / "a", true },
             { &*rule, docs / "a/b/c", true },
             { &*rule, docs, true },
             { &*rule, home.path() / "Documents2/a", false },
             { &*rule, home.path() / "Doc", false },
             { &*rule, home.path(), false },
             { &*txt, docs / "notes/a.txt", true },
             { &*txt, docs / "notes/.txt", true },
             { &*txt, docs / "notes/a.md", false },
             { &*txt, docs / "notes/sub/a.txt", false },
         })
        EXPECT_EQ(fw::path_rule_matches(*c.rule, c.path), c.match) << c.path;
}

// URL patterns must cover the whole URL, compare case-sensitively and let "*" match any run of
// characters, including an empty one and one containing slashes or dots.
TEST(Scope, UrlPatternsMatchTheWholeText)
{
    struct Case {
        char const* pattern;
        char const* url;
        bool match;
    };
    // "localhost.evil.test" fails because the pattern needs a colon straight after "localhost";
    // "a*c*e" fails on "abcdef" because the trailing "f" is left over after the last literal.
    for (auto const& c : std::vector<Case> {
             { "https://*", "https://a.b/c?d#e", true },
             { "https://*", "https://", true },
             { "https://*", "http://a.b", false },
             { "https://*", " https://a.b", false },
             { "mailto:*", "mailto:a@b.c", true },
             { "mailto:*", "MAILTO:a@b.c", false },
             { "http://localhost:*", "http://localhost:5173/x", true },
             { "http://localhost:*", "http://localhost.evil.test/", false },
             { "a*c*e", "abcde", true },
             { "a*c*e", "abcdef", false },
         })
        EXPECT_EQ(fw::url_pattern_matches(c.pattern, c.url), c.match) << c.pattern << " " << c.url;
}

// read_scope takes the entries and a folder lookup; with the last argument false an entry in url
// form is refused with a deserializing error, with it true the same entry is read, and a bare
// string is refused in both modes.
TEST(Scope, ReadingEntriesOfTheWrongForm)
{
    // No folder variable resolves here, so only the entry shapes decide the outcome.
    fw::FolderLookup none = [](std::string_view) { return std::nullopt; };
    auto bad = fw::read_scope(fw::ScopeSet { { Json { { "url", "https://*" } } }, {} }, none, false);
    ASSERT_FALSE(bad);
    EXPECT_THAT(bad.error(), testing::StartsWith("error deserializing scope: "));
    EXPECT_FALSE(fw::read_scope(fw::ScopeSet { { Json("x") }, {} }, none, true));
    EXPECT_TRUE(fw::read_scope(fw::ScopeSet { { Json { { "url", "https://*" } } }, {} }, none, true));
}

// Every way of leaving Documents is refused by write, exists and mkdir alike, and a path the user
// picks in a dialog is admitted afterwards.
TEST(FsScope, EscapesAreForbiddenAndTheDialogsChoiceIsAdmitted)
{
    testing_support::TempHome home;
    auto const docs = home.path() / "Documents";
    auto const outside = home.path() / ".ssh";
    sfs::create_directories(docs);
    sfs::create_directories(outside);
    // These links sit inside Documents but point outside it: to .ssh, to home itself, and to a
    // file that does not exist yet.
    sfs::create_directory_symlink(outside, docs / "keys");
    sfs::create_directory_symlink(home.path(), docs / "up");
    sfs::create_symlink(home.path() / "planted", docs / "dangling");

    HostSession host;
    host.run([&] {
        // Written as the page sends it: percent-encoded path header.
        struct Case {
            char const* name;
            std::string path; // before encoding
            std::string full; // as the refusal names it
        };
        std::string d = docs.string();
        // The refusal always names the path as it was sent, never its resolved form, which is why
        // the second and third fields are the same text.
        std::vector<Case> const cases {
            { "traversal", d + "/../.ssh/id", d + "/../.ssh/id" },
            { "deep traversal", d + "/a/b/../../../.ssh/id", d + "/a/b/../../../.ssh/id" },
            { "symlinked folder", d + "/keys/id", d + "/keys/id" },
            { "symlink to home", d + "/up/.bashrc", d + "/up/.bashrc" },
            { "case", (home.path() / "documents/x").string(), (home.path() / "documents/x").string() },
            { "upper case", (home.path() / "DOCUMENTS/x").string(), (home.path() / "DOCUMENTS/x").string() },
            { "trailing slash", d + "/../", d + "/../" },
            { "prefix", d + "-copy/x", d + "-copy/x" },
            { "relative", "Documents/x", "Documents/x" },
            { "root of home", (home.path() / "notes.txt").string(), (home.path() / "notes.txt").string() },
            { "nul", d + std::string("/x\0/../../y", 11), d + std::string("/x\0/../../y", 11) },
        };
        for (auto const& c : cases) {
            // Only write_file takes the encoded header; exists and mkdir receive the plain path as
            // a JSON argument.
            auto answer = write(host, "main", encode(c.path), "secret");
            EXPECT_FALSE(answer.ok) << c.name;
            EXPECT_EQ(answer.value, "forbidden path: " + c.full) << c.name;
            auto exists = host.call("main", "plugin:fs|exists", { { "path", c.path } });
            EXPECT_EQ(exists.value, "forbidden path: " + c.full) << c.name;
            auto made = host.call("main", "plugin:fs|mkdir", { { "path", c.path } });
            EXPECT_EQ(made.value, "forbidden path: " + c.full) << c.name;
        }
        // Escapes encoded in the header are decoded once, then refused like the plain ones.
        auto encoded = write(host, "main", encode(d) + "/%2E%2E/.ssh/id", "x");
        EXPECT_EQ(encoded.value, "forbidden path: " + d + "/../.ssh/id");
        // A malformed escape is refused before anything is looked at.
        EXPECT_FALSE(write(host, "main", encode(d) + "/%2", "x").ok);
        // Below the cache folder, the base folder counts in the refusal.
        auto cache = *host.app().app_cache_dir();
        // A relative path with a base-folder option is joined to that folder first, and the
        // refusal shows the joined text without collapsing the "..".
        auto climbed = write(host, "main", "..%2F..%2Fescape", "x", { { "baseDir", 16 } });
        EXPECT_EQ(climbed.value, "forbidden path: " + (cache / "../../escape").string());
        // A dangling link in the folder is inside the scope but never followed.
        auto dangling = write(host, "main", encode(d + "/dangling"), "x");
        EXPECT_FALSE(dangling.ok);
        EXPECT_FALSE(sfs::exists(home.path() / "planted"));
        EXPECT_TRUE(sfs::is_empty(outside));

        // The user picks the file in the root of home in the save dialog: it may now be written.
        auto chosen = home.path() / "notes.txt";
        // The queued answer is what the next dialog call returns; the save call both hands it to
        // the page and admits that one file.
        host.platform().answer_file_dialog(std::vector<sfs::path> { chosen });
        auto saved = host.call("main", "plugin:dialog|save", { { "options", { { "defaultPath", "notes.txt" } } } });
        EXPECT_EQ(saved.value, chosen.string());
        auto written = write(host, "main", encode(chosen.string()), "hello");
        EXPECT_TRUE(written.ok) << written.value;
        EXPECT_EQ(read_file(chosen), "hello");
        // Only that file.
        EXPECT_FALSE(write(host, "main", encode((home.path() / "other.txt").string()), "x").ok);

        // A folder chosen recursively admits everything below it; otherwise only its entries.
        auto tree = home.path() / "exports";
        auto flat = home.path() / "flat";
        sfs::create_directories(tree);
        sfs::create_directories(flat);
        host.platform().answer_file_dialog(std::vector<sfs::path> { tree });
        auto folder = host.call("main", "plugin:dialog|open",
            { { "options", { { "directory", true }, { "multiple", false }, { "recursive", true } } } });
        EXPECT_EQ(folder.value, tree.string());
        // The space in the name is sent as "%20" by encode for write_file but as plain text to
        // exists and mkdir, so both forms of the path have to land in the same place.
        auto list = (tree / "Work" / "Task_ one").string();
        // Before mkdir the folder is absent, and exists answers false rather than a refusal
        // because the path is inside the chosen tree.
        EXPECT_EQ(host.call("main", "plugin:fs|exists", { { "path", list } }).value, false);
        EXPECT_TRUE(
            host.call("main", "plugin:fs|mkdir", { { "path", list }, { "options", { { "recursive", true } } } }).ok);
        EXPECT_TRUE(write(host, "main", encode(list + "/a.txt"), "A").ok);
        EXPECT_EQ(read_file(list + "/a.txt"), "A");
        // ".." from the chosen tree leads back into home, which is not admitted.
        EXPECT_FALSE(write(host, "main", encode((tree / "../escape.txt").string()), "x").ok);

        host.platform().answer_file_dialog(std::vector<sfs::path> { flat });
        // Without recursive, direct entries of the folder are admitted and anything one level
        // deeper is refused.
        host.call("main", "plugin:dialog|open", { { "options", { { "directory", true } } } });
        EXPECT_TRUE(write(host, "main", encode((flat / "a.txt").string()), "A").ok);
        auto deeper = write(host, "main", encode((flat / "sub/a.txt").string()), "A");
        EXPECT_EQ(deeper.value, "forbidden path: " + (flat / "sub/a.txt").string());

        // A cancelled dialog answers null and admits nothing.
        host.platform().answer_file_dialog(std::nullopt);
        // With no queued path the dialog answers JSON null, and no later write gains access from
        // it.
        EXPECT_EQ(host.call("main", "plugin:dialog|save").value, nullptr);
    });
}

// xdg-user-dirs points a removed special folder at "$HOME/"; such a folder must not turn its
// A link whose target is missing is followed the way the kernel follows it when it creates the
// file: the scope decides on the target, not on the link's name.
TEST(FsScope, LinksToMissingTargetsAreJudgedByTheirTargets)
{
    // Links whose final target is missing are resolved the way creating the file would follow
    // them, and the scope judges that target.
    testing_support::TempHome home;
    auto const docs = home.path() / "Documents";
    sfs::create_directories(docs / "sub");
    sfs::create_symlink(home.path() / "planted", docs / "dangling");
    // "chain" is a relative link to another link, so normalizing takes two hops to reach
    // home/planted.
    sfs::create_symlink("dangling", docs / "chain");
    sfs::create_symlink(home.path() / "gone", docs / "folder");
    // The relative targets resolve against the link's own folder: "inside" reaches
    // Documents/sub/new.txt and "sub/up" climbs two levels to home/.bashrc.
    sfs::create_symlink("sub/new.txt", docs / "inside");
    // A link to itself never reaches a target, so normalize_for_scope gives no path.
    sfs::create_symlink("loop", docs / "loop");
    sfs::create_symlink("../../.bashrc", docs / "sub/up");

    struct Case {
        char const* name;
        sfs::path path;
        std::optional<sfs::path> normal; // nothing: cannot be resolved
        bool allowed;
    };
    std::vector<Case> const cases {
        { "dangling", docs / "dangling", home.path() / "planted", false },
        { "link to a dangling link", docs / "chain", home.path() / "planted", false },
        { "below a dangling folder link", docs / "folder/x.txt", home.path() / "gone/x.txt", false },
        { "relative, relative to its folder", docs / "sub/up", home.path() / ".bashrc", false },
        { "dangling inside the folder", docs / "inside", docs / "sub/new.txt", true },
        { "loop", docs / "loop", std::nullopt, false },
        { "plain missing file", docs / "sub/plain.txt", docs / "sub/plain.txt", true },
    };
    // Each case is checked first by the pure normalizer and then through real commands, so the two
    // must agree.
    for (auto const& c : cases)
        EXPECT_EQ(fw::normalize_for_scope(c.path), c.normal) << c.name;

    HostSession host;
    host.run([&] {
        for (auto const& c : cases) {
            // Only the two cases whose target lands inside Documents are written; the others
            // answer a refusal that names the link path, not its target.
            auto written = write(host, "main", encode(c.path.string()), "x");
            EXPECT_EQ(written.ok, c.allowed) << c.name << ": " << written.value;
            auto exists = host.call("main", "plugin:fs|exists", { { "path", c.path.string() } });
            if (!c.allowed) {
                EXPECT_EQ(written.value, "forbidden path: " + c.path.string()) << c.name;
                EXPECT_EQ(exists.value, "forbidden path: " + c.path.string()) << c.name;
            }
        }
    });
    // No refused case created its target outside Documents, while the allowed link "inside"
    // created its missing target.
    EXPECT_FALSE(sfs::exists(home.path() / "planted"));
    EXPECT_FALSE(sfs::exists(home.path() / "gone"));
    EXPECT_FALSE(sfs::exists(home.path() / ".bashrc"));
    EXPECT_EQ(read_file(docs / "sub/new.txt"), "x");
}

// scope into all of home.
TEST(FsScope, SpecialFoldersThatAreHomeOrAboveItAdmitNothing)
{
    struct Case {
        char const* name;
        std::string user_dirs; // $XDG_CONFIG_HOME/user-dirs.dirs
        bool home_symlink; // $HOME/Desktop links to home
    };
    std::vector<Case> const cases {
        { "home with slash", "XDG_DESKTOP_DIR=\"$HOME/\"\n", false },
        { "home", "XDG_DOCUMENTS_DIR=\"$HOME\"\n", false },
        { "home with dot", "XDG_DOWNLOAD_DIR=\"$HOME/./\"\n", false },
        { "above home", "XDG_DESKTOP_DIR=\"$HOME/..\"\n", false },
        { "root", "XDG_DOCUMENTS_DIR=\"/\"\n", false },
        { "all three", "XDG_DESKTOP_DIR=\"$HOME/\"\nXDG_DOCUMENTS_DIR=\"$HOME/\"\nXDG_DOWNLOAD_DIR=\"$HOME/\"\n",
            false },
        { "symlink to home", "", true },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::TempHome home;
        sfs::create_directories(home.path() / ".config");
        // The file is written even when empty, so the symlink case runs with no folder overrides
        // at all.
        std::ofstream(home.path() / ".config/user-dirs.dirs") << c.user_dirs;
        if (c.home_symlink)
            sfs::create_directory_symlink(home.path(), home.path() / "Desktop");
        HostSession host;
        host.run([&] {
            // One target sits directly in home and one is several levels down, so neither direct
            // entries nor deeper paths of home are admitted.
            for (auto const& target : { home.path() / ".bashrc", home.path() / ".config/autostart/x.desktop" }) {
                auto refusal = "forbidden path: " + target.string();
                EXPECT_EQ(write(host, "main", encode(target.string()), "evil").value, refusal);
                EXPECT_EQ(host.call("main", "plugin:fs|exists", { { "path", target.string() } }).value, refusal);
                EXPECT_EQ(host.call("main", "plugin:fs|mkdir", { { "path", target.string() } }).value, refusal);
            }
            EXPECT_FALSE(sfs::exists(home.path() / ".bashrc"));
            // mkdir was refused too, so no folder was made on the way to the second target.
            EXPECT_FALSE(sfs::exists(home.path() / ".config/autostart"));
        });
    }

    // A special folder elsewhere, even outside home, keeps its scope.
    testing_support::TempHome home;
    auto papers = home.path() / "elsewhere/Papers";
    sfs::create_directories(papers);
    sfs::create_directories(home.path() / ".config");
    std::ofstream(home.path() / ".config/user-dirs.dirs")
        << "# written by xdg-user-dirs-update\nXDG_DOCUMENTS_DIR=\"" << papers.string() << "/\"\n";
    HostSession host;
    host.run([&] {
        EXPECT_TRUE(write(host, "main", encode((papers / "a.txt").string()), "A").ok);
        EXPECT_EQ(read_file(papers / "a.txt"), "A");
        // The resolved folder equals the one the user-dirs file named, without its trailing slash.
        auto dir = host.call("main", "plugin:path|resolve_directory", { { "directory", 6 }, { "path", nullptr } });
        EXPECT_EQ(dir.value, papers.string());
    });
}

// A folder chosen through a symlink admits the folder the link pointed to when it was chosen, and
// links met later cannot lead out of it.
TEST(FsScope, AChosenFolderKeepsWritesInsideItThroughLinks)
{
    testing_support::TempHome home;
    auto const real = home.path() / "real-exports";
    auto const link = home.path() / "exports-link";
    auto const secret = home.path() / "secret.txt";
    sfs::create_directories(real / "Work");
    sfs::create_directory_symlink(real, link);
    {
        // The inner block closes the stream, so "keep" is on disk before the session starts.
        std::ofstream(secret) << "keep";
    }

    HostSession host;
    host.run([&] {
        // The user picks a folder that is a symlink: what is admitted is the folder it points to.
        host.platform().answer_file_dialog(std::vector<sfs::path> { link });
        auto chosen = host.call("main", "plugin:dialog|open",
            { { "options", { { "directory", true }, { "multiple", false }, { "recursive", true } } } });
        EXPECT_EQ(chosen.value, link.string());
        // Writing through the link path lands in the real folder, because the admitted folder is
        // the link's target.
        auto through = write(host, "main", encode((link / "Work/a.txt").string()), "A");
        EXPECT_TRUE(through.ok) << through.value;
        EXPECT_EQ(read_file(real / "Work/a.txt"), "A");

        // A file that turns into a symlink to the outside before the write is never followed.
        sfs::create_symlink(secret, real / "Work/b.txt");
        auto planted = write(host, "main", encode((link / "Work/b.txt").string()), "stolen");
        EXPECT_EQ(planted.value, "forbidden path: " + (link / "Work/b.txt").string());
        // A symlinked folder planted inside leads out of the folder too, and is refused.
        sfs::create_directory_symlink(home.path(), real / "Work/up");
        auto climbed = write(host, "main", encode((link / "Work/up/secret.txt").string()), "stolen");
        EXPECT_EQ(climbed.value, "forbidden path: " + (link / "Work/up/secret.txt").string());
        // mkdir with recursive must not create "new" through the planted link, which would put it
        // directly in home.
        auto made = host.call("main", "plugin:fs|mkdir",
            { { "path", (link / "Work/up/new").string() }, { "options", { { "recursive", true } } } });
        EXPECT_EQ(made.value, "forbidden path: " + (link / "Work/up/new").string());
        EXPECT_EQ(read_file(secret), "keep");
        EXPECT_FALSE(sfs::exists(home.path() / "new"));

        // Pointed elsewhere later, the link no longer leads into what was admitted.
        sfs::remove(link);
        sfs::create_directory_symlink(home.path(), link);
        auto moved = write(host, "main", encode((link / "secret.txt").string()), "stolen");
        EXPECT_EQ(moved.value, "forbidden path: " + (link / "secret.txt").string());
        EXPECT_EQ(read_file(secret), "keep");

        // A folder admitted without recursive gives its entries only, also to exists and mkdir.
        auto flat = home.path() / "flat";
        sfs::create_directories(flat);
        host.platform().answer_file_dialog(std::vector<sfs::path> { flat });
        host.call("main", "plugin:dialog|open", { { "options", { { "directory", true } } } });
        auto sub = (flat / "sub").string();
        // "sub" is a direct entry of "flat" and may be made; anything inside it is one level too
        // deep.
        EXPECT_TRUE(host.call("main", "plugin:fs|mkdir", { { "path", sub } }).ok);
        EXPECT_EQ(
            host.call("main", "plugin:fs|exists", { { "path", sub + "/x" } }).value, "forbidden path: " + sub + "/x");
        EXPECT_EQ(host.call("main", "plugin:fs|mkdir", { { "path", sub + "/deeper" } }).value,
            "forbidden path: " + sub + "/deeper");
        EXPECT_EQ(write(host, "main", encode(sub + "/x"), "x").value, "forbidden path: " + sub + "/x");
    });
}

// The panel webview is held to its ACL, some commands are denied to the main webview too, and the
// main page can work in its cache and special folders.
TEST(FsScope, MainWritesBelowItsFoldersAndThePanelIsRefused)
{
    testing_support::TempHome home;
    HostSession host;
    host.run([&] {
        // The panel has to be open before calls with the "panel" label can reach it.
        host.open_panel();
        auto cache = *host.app().app_cache_dir();
        Json app_cache = { { "baseDir", 16 } };

        // The ACL refusal comes before any path check, so the panel is refused even for a path the
        // main page may write.
        auto refused = write(host, "panel", "opened%2Fx.pdf", "x", app_cache);
        EXPECT_EQ(refused.value, "Command plugin:fs|write_file not allowed by ACL");
        for (auto const* command : { "plugin:opener|open_url", "plugin:dialog|save", "plugin:notification|notify" })
            EXPECT_EQ(host.call("panel", command).value, "Command " + std::string(command) + " not allowed by ACL");
        // These commands are refused for the main webview, so its ACL does not grant every command
        // of a plugin it uses.
        for (auto const* command : { "plugin:fs|remove", "plugin:fs|read_file", "plugin:window|close",
                 "plugin:window-state|save_window_state" })
            EXPECT_EQ(host.call("main", command).value, "Command " + std::string(command) + " not allowed by ACL");
        // A remote page may call nothing, own commands included.
        headless::CallOptions remote { .origin = std::string("https://evil.test") };
        EXPECT_EQ(
            host.call("main", "page_ready", Json::object(), remote).value, "Command page_ready not allowed by ACL");
        EXPECT_EQ(host.call("main", "plugin:app|version", Json::object(), remote).value,
            "Command plugin:app|version not allowed by ACL");
        // Own commands from the panel's own page are answered.
        EXPECT_TRUE(host.call("panel", "menu_bar_hide").ok);
        // The panel may still call its own commands and the app version command from its own page.
        EXPECT_EQ(host.call("panel", "plugin:app|version").value, "1.5.3");

        // The steps of opening a PDF outside: folder, write, resolve, join.
        EXPECT_EQ(
            host.call("main", "plugin:fs|exists", { { "path", "opened" }, { "options", app_cache } }).value, false);
        auto made = host.call("main", "plugin:fs|mkdir",
            { { "path", "opened" }, { "options", { { "baseDir", 16 }, { "recursive", true } } } });
        EXPECT_TRUE(made.ok) << made.value;
        // Only the path header is percent-decoded; the "%" in the body is written as it is.
        auto written = write(host, "main", "opened%2Fabc.pdf", "%PDF-1.7", app_cache);
        EXPECT_TRUE(written.ok) << written.value;
        EXPECT_EQ(read_file(cache / "opened/abc.pdf"), "%PDF-1.7");
        // A later write replaces the file.
        EXPECT_TRUE(write(host, "main", "opened%2Fabc.pdf", "%PDF-2", app_cache).ok);
        EXPECT_EQ(read_file(cache / "opened/abc.pdf"), "%PDF-2");

        // Resolving the same directory number with a null path gives the cache folder itself,
        // which the page then joins with the file's name parts.
        auto dir = host.call("main", "plugin:path|resolve_directory", { { "directory", 16 }, { "path", nullptr } });
        EXPECT_EQ(dir.value, cache.string());
        auto joined = host.call("main", "plugin:path|join", { { "paths", { dir.value, "opened", "abc.pdf" } } });
        EXPECT_EQ(joined.value, (cache / "opened/abc.pdf").string());
        EXPECT_TRUE(host.call("main", "plugin:opener|open_path", { { "path", joined.value } }).ok);
        // The platform records each opened path, and the last one is the PDF just written.
        EXPECT_EQ(host.platform().opened().back(), (cache / "opened/abc.pdf").string());

        // Documents, downloads and the desktop are in scope.
        for (auto const* folder : { "Documents", "Downloads", "Desktop" }) {
            // mkdir with recursive first creates "sub", so the write that follows only has to
            // create the file.
            auto target = home.path() / folder / "sub" / "f.txt";
            EXPECT_TRUE(host.call("main", "plugin:fs|mkdir",
                                { { "path", target.parent_path().string() }, { "options", { { "recursive", true } } } })
                            .ok);
            EXPECT_TRUE(write(host, "main", encode(target.string()), folder).ok) << folder;
            EXPECT_EQ(read_file(target), folder);
        }
        // A JSON body is not the bytes of a file.
        EXPECT_FALSE(host.call("main", "plugin:fs|write_file", { { "path", "x" } }).ok);
    });
}

// Returns only the permission bits of the path, following links; the mask strips the file-type
// bits so it compares directly with perms values.
sfs::perms mode_of(sfs::path const& path)
{
    return sfs::status(path).permissions() & sfs::perms::mask;
}

// A write goes to a file beside the target that is then renamed over it: what is there is
// replaced whole or not at all, a hard link is replaced rather than written through, and what is not
// a regular file is refused before anything could block on it.
TEST(FsWrite, ReplacesRegularFilesOnlyAndKeepsTheirMode)
{
    testing_support::TempHome home;
    auto const folder = home.path() / "Documents";
    sfs::create_directories(folder);
    auto const secret = home.path() / "secret.txt";
    std::ofstream(secret) << "keep";
    // umask can only be read by setting it, so it is set once and the old value put back; "fresh"
    // is the mode a new file gets, for example 0644 under a umask of 022.
    auto const mask = ::umask(022);
    ::umask(mask);
    auto const fresh = sfs::perms(0644 & ~mask);
    // Builds a setup step that leaves a file holding "old" with the given mode, so each case
    // controls the mode the write must keep.
    auto old_file = [](sfs::perms mode) {
        return [mode](sfs::path const& path) {
            std::ofstream(path) << "old";
            sfs::permissions(path, mode);
        };
    };
    // File descriptors of FIFO readers opened during setup, kept so the test can read from them
    // and close them afterwards.
    std::vector<int> readers;
    struct Case {
        std::string name;
        std::function<void(sfs::path const&)> make;
        Json options;
        // "{}" in the refusal is replaced with the target path when the answer is compared.
        char const* refusal; // the text after "failed to ": nullptr when the write succeeds
        char const* content; // what a regular file holds afterwards
        sfs::perms mode;
    };
    // A case leaves a file when it sets content or a setup step; "absent.txt" does neither and
    // stays missing.
    Case const cases[] = {
        { "new.txt", nullptr, Json::object(), nullptr, "new", fresh },
        { "private.txt", old_file(sfs::perms(0600)), Json::object(), nullptr, "new", sfs::perms(0600) },
        { "shared.txt", old_file(sfs::perms(0640)), Json::object(), nullptr, "new", sfs::perms(0640) },
        // A name as long as a name may be still leaves room for the temporary file's.
        { std::string(252, 'n') + ".md", old_file(sfs::perms(0644)), Json::object(), nullptr, "new", sfs::perms(0644) },
        { "linked.txt", [&](sfs::path const& path) { sfs::create_hard_link(secret, path); }, Json::object(), nullptr,
            "new", sfs::perms(0644) },
        { "more.txt", old_file(sfs::perms(0600)), { { "append", true } }, nullptr, "oldnew", sfs::perms(0600) },
        { "only-new.txt", nullptr, { { "createNew", true } }, nullptr, "new", fresh },
        { "taken.txt", old_file(sfs::perms(0644)), { { "createNew", true } },
            "open file at path: {} with error: File exists (os error 17)", "old", sfs::perms(0644) },
        { "absent.txt", nullptr, { { "create", false } },
            "open file at path: {} with error: No such file or directory (os error 2)", nullptr, {} },
        { "folder", [](sfs::path const& path) { sfs::create_directory(path); }, Json::object(),
            "write file at path: {} with error: not a regular file", nullptr, {} },
        // Opened for writing, a FIFO without a reader would block the main thread for good.
        { "pipe", [](sfs::path const& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0); }, Json::object(),
            "write file at path: {} with error: not a regular file", nullptr, {} },
        { "read-pipe",
            [&](sfs::path const& path) {
                ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
                // The reader is opened non-blocking so that setup does not wait for a writer; with
                // a reader present an open for writing would succeed, yet the write is still
                // refused.
                readers.push_back(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
            },
            { { "append", true } }, "write file at path: {} with error: not a regular file", nullptr, {} },
        { "socket",
            [](sfs::path const& path) {
                // Binding a Unix socket to the path creates a socket file there, and that file
                // stays after the descriptor is closed.
                int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
                sockaddr_un address {};
                address.sun_family = AF_UNIX;
                // sun_path holds a fixed number of bytes including the terminating NUL, so a
                // longer path would not fit.
                ASSERT_LT(path.string().size(), sizeof address.sun_path);
                std::strcpy(address.sun_path, path.c_str());
                ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
                ::close(fd);
            },
            Json::object(), "write file at path: {} with error: not a regular file", nullptr, {} },
    };

    HostSession host;
    host.run([&] {
        for (auto const& c : cases) {
            auto const target = folder / c.name;
            if (c.make)
                c.make(target);
            auto answer = write(host, "main", encode(target.string()), "new", c.options);
            if (c.refusal) {
                std::string expected = std::string("failed to ") + c.refusal;
                // Substitutes the actual target path for the placeholder, for example "failed to
                // open file at path: <target> with error: File exists (os error 17)".
                expected.replace(expected.find("{}"), 2, target.string());
                EXPECT_EQ(answer.value, expected) << c.name;
            } else {
                EXPECT_TRUE(answer.ok) << c.name << ": " << answer.value;
            }
            // Content and mode are checked only for cases that leave a regular file; refused
            // special files are not read, which would block on a FIFO.
            if (c.content) {
                EXPECT_EQ(read_file(target), c.content) << c.name;
                EXPECT_EQ(mode_of(target), c.mode) << c.name;
            }
        }
        // The file the hard link shared is untouched, and no longer shared.
        EXPECT_EQ(read_file(secret), "keep");
        EXPECT_EQ(sfs::hard_link_count(secret), 1u);
        // The FIFO's reader finds nothing in it and no writer: it was never opened for writing.
        char byte = 0;
        EXPECT_EQ(::read(readers.at(0), &byte, 1), 0);
        ::close(readers.at(0));

        // A write that fails part-way, here at the process's file size limit, leaves the old file whole.
        auto const report = folder / "report.txt";
        std::ofstream(report) << "old";
        // The file size limit is lowered to 1024 bytes and SIGXFSZ ignored, so a 64 KiB write
        // fails with "File too large" instead of ending the process; both are restored straight
        // after the call.
        rlimit before {};
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
        rlimit const small { 1024, before.rlim_max };
        auto const handler = std::signal(SIGXFSZ, SIG_IGN);
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
        auto failed = write(host, "main", encode(report.string()), std::string(64 * 1024, 'n'));
        ::setrlimit(RLIMIT_FSIZE, &before);
        std::signal(SIGXFSZ, handler);
        EXPECT_EQ(failed.value, "failed to write file at path: " + report.string() + ": write: File too large");
        EXPECT_EQ(read_file(report), "old");

        // No temporary file is left behind.
        std::set<std::string> names;
        for (auto const& entry : sfs::directory_iterator(folder))
            names.insert(entry.path().filename().string());
        std::set<std::string> expected { "report.txt" };
        for (auto const& c : cases)
            if (c.content || c.make)
                expected.insert(c.name);
        EXPECT_EQ(names, expected);
    });
}

// The opener admits web, mail and telephone links but not other schemes or upper-case scheme text,
// and for paths it admits only the cache file opened without a chosen program.
TEST(OpenerScope, WebMailAndTelephoneLinksAndCacheFiles)
{
    testing_support::TempHome home;
    HostSession host;
    host.run([&] {
        auto cache = *host.app().app_cache_dir();
        sfs::create_directories(cache / "exports");
        struct Case {
            char const* command;
            Json args;
            char const* error; // nullptr: opened
        };
        std::string docs = (home.path() / "Documents/a.pdf").string();
        std::string exported = (cache / "exports/a.html").string();
        std::vector<Case> const cases {
            { "open_url", { { "url", "https://lumivane.app" } }, nullptr },
            { "open_url", { { "url", "http://example.com/x" } }, nullptr },
            { "open_url", { { "url", "mailto:a@b.c" } }, nullptr },
            { "open_url", { { "url", "tel:+123" } }, nullptr },
            { "open_url", { { "url", "ftp://example.com" } }, "Not allowed to open url ftp://example.com" },
            { "open_url", { { "url", "file:///etc/passwd" } }, "Not allowed to open url file:///etc/passwd" },
            { "open_url", { { "url", "HTTPS://example.com" } }, "Not allowed to open url HTTPS://example.com" },
            { "open_url", { { "url", "https://example.com" }, { "with", "firefox" } },
                "Not allowed to open url https://example.com with firefox" },
            { "open_path", { { "path", exported } }, nullptr },
            { "open_path", { { "path", docs } }, nullptr },
            { "open_path", { { "path", exported }, { "with", "gedit" } }, nullptr },
            { "open_path", { { "path", "https://example.com" } }, "Not allowed to open path https://example.com" },
        };
        // Refusals that depend on runtime paths are kept by index: index 9 refuses the Documents
        // file and index 10 refuses the cache file opened with a named program; an empty entry
        // means the call must succeed.
        std::vector<std::string> refusals { "", "", "", "", "", "", "", "", "", "Not allowed to open path " + docs,
            "Not allowed to open path " + exported + " with gedit", "" };
        for (size_t i = 0; i < cases.size(); ++i) {
            auto const& c = cases[i];
            auto answer = host.call("main", std::string("plugin:opener|") + c.command, c.args);
            // A fixed error in the case takes precedence over the indexed refusal.
            std::string expected = c.error ? c.error : refusals[i];
            if (expected.empty()) {
                EXPECT_TRUE(answer.ok) << c.args.dump() << " " << answer.value;
            } else {
                EXPECT_EQ(answer.value, expected) << c.args.dump();
            }
        }
        // Only successful opens are recorded, in call order, and the path is recorded in its
        // weakly canonical form.
        EXPECT_EQ(host.platform().opened(),
            (std::vector<std::string> { "https://lumivane.app", "http://example.com/x", "mailto:a@b.c", "tel:+123",
                sfs::weakly_canonical(exported).string() }));
    });
}

// Notification, app, updater and window commands give fixed answers or say they are not supported,
// and message dialogs pass the queued answer back to the page.
TEST(Components, NotificationsAndTheAppsVersion)
{
    testing_support::TempHome home;
    HostSession host;
    host.run([&] {
        EXPECT_EQ(host.call("main", "plugin:notification|is_permission_granted").value, true);
        EXPECT_EQ(host.call("main", "plugin:notification|request_permission").value, "granted");
        auto sent = host.call("main", "plugin:notification|notify",
            { { "options", { { "title", "Due" }, { "body", "Pay rent" }, { "sound", "Default" } } } });
        EXPECT_TRUE(sent.ok) << sent.value;
        // The platform records each notification, so exactly one means the untitled call below
        // recorded nothing.
        ASSERT_EQ(host.platform().notifications().size(), 1u);
        EXPECT_EQ(host.platform().notifications()[0].title, "Due");
        EXPECT_EQ(host.platform().notifications()[0].body, "Pay rent");
        EXPECT_EQ(host.platform().notifications()[0].sound, "Default");
        auto untitled = host.call("main", "plugin:notification|notify", { { "options", { { "body", "x" } } } });
        // The missing title fails argument parsing, and the error names the argument and the
        // field.
        EXPECT_EQ(untitled.value, "invalid args `options` for command `notify`: missing field `title`");
        EXPECT_THAT(host.call("main", "plugin:notification|batch").value.get<std::string>(),
            testing::HasSubstr("not supported"));

        EXPECT_EQ(host.call("main", "plugin:app|version").value, "1.5.3");
        EXPECT_EQ(host.call("main", "plugin:app|name").value, "Lumivane");
        EXPECT_THAT(
            host.call("main", "plugin:updater|install").value.get<std::string>(), testing::HasSubstr("not supported"));
        EXPECT_THAT(
            host.call("main", "plugin:window|title").value.get<std::string>(), testing::HasSubstr("not supported"));

        // alert goes to a message box; the answer of the two-button box comes back to the page.
        host.platform().answer_message_dialog(false);
        auto confirm = host.call("main", "plugin:dialog|message",
            { { "message", "Delete?" }, { "okLabel", "OK" }, { "cancelLabel", "Cancel" } });
        EXPECT_EQ(confirm.value, false);
        ASSERT_EQ(host.platform().message_dialogs().size(), 1u);
        EXPECT_EQ(host.platform().message_dialogs()[0].message, "Delete?");
        EXPECT_EQ(host.platform().message_dialogs()[0].cancel_label, "Cancel");
        // The dialog records the label of the webview that asked, here "main".
        EXPECT_EQ(host.platform().message_dialogs()[0].parent_label, "main");
    });
}

// Calling restart from inside the loop ends it with status 0 and runs the relaunch action.
TEST(Components, RestartEndsTheLoopAndStartsAgain)
{
    testing_support::TempHome home;
    HostSession host;
    bool relaunched = false;
    // The relaunch action is replaced with one that only sets a flag, so no new process is
    // started.
    host.app().component<fw::Process>()->set_relaunch([&] { relaunched = true; });
    // The script runs while the app's loop is running, which is where restart must be called from.
    host.platform().set_script([&](headless::Platform&) {
        auto answer = host.call("main", "plugin:process|restart");
        EXPECT_TRUE(answer.ok);
    });
    // run returns once restart has ended the loop, and its result is the exit status.
    EXPECT_EQ(host.app().run(), 0);
    EXPECT_TRUE(relaunched);
}

}
