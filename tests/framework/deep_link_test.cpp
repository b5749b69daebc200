/*
 * Tests the helpers that register the program as the handler of a URL scheme on desktops that
 * follow the freedesktop .desktop and mimeapps.list formats. It covers quoting the program's path
 * into an Exec line, writing the entry and its file id, merging the handler as the default into a
 * mimeapps list, reading the configured schemes, checking and repairing UTF-8, and replacing files
 * in place, including through symbolic links. Each helper is called directly with no app running.
 * The file tests work inside a TempHome folder, so they write nothing outside it.
 */
#include "framework/components/deep_link.h"

#include "framework/atomic_file.h"
#include "framework/utf8.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

namespace {

// The line is built only for an absolute path that is valid UTF-8 and has no newline or tab; the
// relative, empty, control-character and invalid-byte cases all expect nothing. A % is doubled
// because the format reserves it for field codes such as the trailing %u: "/opt/100%/x" gives
// "/opt/100%%/x".
TEST(DesktopExecLine, QuotesTheProgramAsTheFormatAsks)
{
    struct Case {
        std::string path;
        std::optional<std::string> line;
    };
    std::vector<Case> cases = {
        { "/usr/bin/lumivane", R"("/usr/bin/lumivane" %u)" },
        { "/opt/My Apps/lumivane", R"("/opt/My Apps/lumivane" %u)" },
        // ", `, $ take a backslash that the string format then doubles; a backslash becomes four.
        { "/opt/a\"b`c$d/x", R"("/opt/a\\"b\\`c\\$d/x" %u)" },
        { "/opt/back\\slash", R"("/opt/back\\\\slash" %u)" },
        { "/opt/100%/x", R"("/opt/100%%/x" %u)" },
        { "/opt/ünï/x", R"("/opt/ünï/x" %u)" },
        { "/opt/new\nline", std::nullopt },
        { "/opt/tab\there", std::nullopt },
        { "relative/lumivane", std::nullopt },
        { "", std::nullopt },
        { "/opt/\xFF", std::nullopt },
    };
    for (auto const& c : cases) {
        // The result is rewrapped into std::optional<std::string> so that both the missing lines
        // and the built ones compare directly with the cases' expectations.
        auto line = fw::desktop_exec_line(c.path);
        EXPECT_EQ(line ? std::optional<std::string>(*line) : std::nullopt, c.line) << c.path;
    }
}

TEST(DesktopExecLine, TheEntryNamesTheSchemeAndTheLine)
{
    // The newline in the display name is dropped, so "Lumi\nvane" becomes "Lumivane" and cannot
    // add a line of its own to the entry; the Exec line is taken as given, and MimeType names the
    // scheme's handler type.
    EXPECT_EQ(fw::scheme_desktop_entry("Lumi\nvane", R"("/p" %u)", "lumivane"),
        "[Desktop Entry]\nType=Application\nName=Lumivane\nExec=\"/p\" %u\nMimeType=x-scheme-handler/lumivane;\n"
        "NoDisplay=true\nTerminal=false\n");
    // The file id is the app identifier, a dash, the scheme and "-handler.desktop", so each scheme
    // gets its own entry.
    EXPECT_EQ(
        fw::scheme_desktop_id("app.lumivane.desktop", "lumivane"), "app.lumivane.desktop-lumivane-handler.desktop");
}

TEST(MimeAppsList, MakesTheHandlerTheDefaultAndKeepsEverythingElse)
{
    std::string const mime = "x-scheme-handler/lumivane";
    std::string const id = "me.desktop";
    struct Case {
        char const* name;
        std::string existing;
        std::string expected;
    };
    // Every line for the type inside [Default Applications] is replaced by one entry at the place
    // of the first, even with spaces around "=" or with no final newline. With no such section, a
    // new one is added at the end, after a blank line when the file already has contents. The same
    // type in another section is left alone.
    std::vector<Case> cases = {
        { "no file", "", "[Default Applications]\nx-scheme-handler/lumivane=me.desktop;\n" },
        { "other sections only", "[Added Associations]\ntext/plain=ed.desktop;\n",
            "[Added Associations]\ntext/plain=ed.desktop;\n\n[Default Applications]\n"
            "x-scheme-handler/lumivane=me.desktop;\n" },
        { "section without the type", "[Default Applications]\ntext/html=b.desktop\n\n[Removed Associations]\nx=y\n",
            "[Default Applications]\ntext/html=b.desktop\nx-scheme-handler/lumivane=me.desktop;\n\n"
            "[Removed Associations]\nx=y\n" },
        { "type already there, twice, spaced",
            "[Default Applications]\nx-scheme-handler/lumivane = old.desktop\n"
            "a=b\nx-scheme-handler/lumivane=older.desktop",
            "[Default Applications]\nx-scheme-handler/lumivane=me.desktop;\na=b\n" },
        { "same type in another section stays",
            "[Added Associations]\nx-scheme-handler/lumivane=old.desktop;\n"
            "[Default Applications]\n",
            "[Added Associations]\nx-scheme-handler/lumivane=old.desktop;\n[Default Applications]\n"
            "x-scheme-handler/lumivane=me.desktop;\n" },
        { "comments stay", "# mine\n[Default Applications]\n# keep\n",
            "# mine\n[Default Applications]\n# keep\nx-scheme-handler/lumivane=me.desktop;\n" },
    };
    for (auto const& c : cases)
        EXPECT_EQ(fw::merge_mimeapps(c.existing, mime, id), c.expected) << c.name;
}

// Schemes are read from the deep-link plugin's "desktop" value, which may be one object or an
// array of objects, whose lists are concatenated. Entries that are not strings, such as 3, are
// skipped, and the order of the configuration is kept; a configuration with only "mobile" yields
// no schemes.
TEST(ConfiguredSchemes, InTheConfigurationsOrder)
{
    fw::Config config;
    EXPECT_TRUE(fw::configured_schemes(config).empty());
    config.plugins = { { "deep-link", { { "desktop", { { "schemes", { "b", "a", 3 } } } } } } };
    EXPECT_EQ(fw::configured_schemes(config), (std::vector<std::string> { "b", "a" }));
    config.plugins = { { "deep-link",
        { { "desktop", fw::Json::array({ { { "schemes", { "x" } } }, { { "schemes", { "y" } } } }) } } } };
    EXPECT_EQ(fw::configured_schemes(config), (std::vector<std::string> { "x", "y" }));
    config.plugins = { { "deep-link", { { "mobile", fw::Json::array() } } } };
    EXPECT_TRUE(fw::configured_schemes(config).empty());
}

TEST(Utf8, ValidatesAndReplacesLikeTheWebPlatform)
{
    // Each of these inputs must pass whole.
    for (auto const* good : { "", "plain", "\xC3\xA9", "\xE2\x80\x99", "\xF0\x9F\x98\x80", "\xF4\x8F\xBF\xBF" })
        EXPECT_TRUE(fw::is_valid_utf8(good)) << good;
    // Each of these inputs must be rejected.
    for (auto const* bad : { "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xE2\x80", "\x80", "\xFF" })
        EXPECT_FALSE(fw::is_valid_utf8(bad)) << bad;
    // The replacement text that utf8_lossy puts in place of invalid bytes.
    std::string const r = "\xEF\xBF\xBD";
    // Valid bytes around the invalid part are kept as they are; the number of replacements
    // expected for each input is fixed by these cases.
    EXPECT_EQ(fw::utf8_lossy("a\xE2\x80"
                             "b"),
        "a" + r + "b");
    EXPECT_EQ(fw::utf8_lossy("\xC0\xAF"), r + r);
    EXPECT_EQ(fw::utf8_lossy("\xF0\x9F\x98"), r);
    EXPECT_EQ(fw::utf8_lossy("\xED\xA0\x80"), r + r + r);
}

TEST(ReplaceFile, ReplacesWholeAndLeavesNothingBeside)
{
    testing_support::TempHome home;
    auto path = home.path() / "f.json";
    std::ofstream(path) << "old contents that are longer";
    ASSERT_TRUE(fw::replace_file(path, "new"));
    std::ifstream in(path);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), "new");
    // Fails when the parent folder is missing and when the path is a folder, and neither failure
    // may leave a file behind.
    EXPECT_FALSE(fw::replace_file(home.path() / "missing/f.json", "x"));
    std::filesystem::create_directory(home.path() / "dir.json");
    EXPECT_FALSE(fw::replace_file(home.path() / "dir.json", "x"));
    // Counting every entry of the home catches any temporary file left beside the target by the
    // three calls above.
    size_t files = 0;
    for ([[maybe_unused]] auto const& entry : std::filesystem::directory_iterator(home.path()))
        ++files;
    // f.json, dir.json and the XDG folders the home was made with.
    size_t expected = 2;
    // Only the XDG folders that the home actually holds are counted, so the check does not depend
    // on how TempHome sets it up.
    for (auto const* made : { ".config", ".cache", ".local", "run" })
        expected += std::filesystem::exists(home.path() / made);
    EXPECT_EQ(files, expected);
}

// Dotfiles set-ups link ~/.config/mimeapps.list into a repository: the link must survive.
TEST(ReplaceFile, ThroughALinkReplacesItsTargetAndKeepsTheLink)
{
    namespace sfs = std::filesystem;
    testing_support::TempHome home;
    auto dotfiles = home.path() / "dotfiles";
    sfs::create_directories(dotfiles / "sub");
    auto contents = [](sfs::path const& path) {
        std::ifstream in(path);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    struct Case {
        char const* name;
        std::function<void(sfs::path const&)> make; // builds what lies at the path
        sfs::path written; // the file that must hold "new"; empty: fails
    };
    std::vector<Case> const cases {
        { "plain file", [](sfs::path const& p) { std::ofstream(p) << "old"; }, "" },
        { "link",
            [&](sfs::path const& p) {
                std::ofstream(dotfiles / "a") << "old";
                // The target gets owner read and write only, so the check at the end shows its
                // mode is kept rather than replaced by the 0644 passed below.
                sfs::permissions(dotfiles / "a", sfs::perms::owner_read | sfs::perms::owner_write);
                sfs::create_symlink(dotfiles / "a", p);
            },
            dotfiles / "a" },
        { "relative link to a link",
            [&](sfs::path const& p) {
                std::ofstream(dotfiles / "sub/b") << "old";
                // Both links are relative, each resolved from its own folder: from the config
                // folder "../dotfiles/b" reaches dotfiles/b, which in turn points to sub/b.
                sfs::create_symlink("sub/b", dotfiles / "b");
                sfs::create_symlink("../dotfiles/b", p);
            },
            dotfiles / "sub/b" },
        { "dangling link", [&](sfs::path const& p) { sfs::create_symlink(dotfiles / "missing", p); }, {} },
        { "link to a folder", [&](sfs::path const& p) { sfs::create_directory_symlink(dotfiles / "sub", p); }, {} },
    };
    auto folder = home.path() / "config";
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // The folder is rebuilt for each case, so that the links of earlier cases are gone and the
        // folder ends up holding exactly one entry.
        sfs::remove_all(folder);
        sfs::create_directories(folder);
        auto path = folder / "mimeapps.list";
        c.make(path);
        bool was_link = sfs::is_symlink(path);
        auto target = was_link ? sfs::read_symlink(path) : sfs::path();
        // The mode is read before the call so that it can be compared afterwards; cases with no
        // written file do not need it.
        auto mode = c.written.empty() ? sfs::perms::none : sfs::status(c.written).permissions();
        auto result = fw::replace_file_through_link(path, "new", 0644);
        // The plain file has no written path and still succeeds; only a link whose target cannot
        // be replaced, either dangling or a folder, must fail.
        bool fails = c.written.empty() && was_link;
        EXPECT_EQ(bool(result), !fails);
        // The link itself must survive, unchanged in kind and in the text it points to.
        EXPECT_EQ(sfs::is_symlink(path), was_link);
        if (was_link) {
            EXPECT_EQ(sfs::read_symlink(path), target);
        }
        if (!fails) {
            EXPECT_EQ(contents(path), "new");
        }
        if (!c.written.empty()) {
            EXPECT_EQ(contents(c.written), "new");
            EXPECT_EQ(sfs::status(c.written).permissions(), mode);
        }
        // No temporary file is left beside the link or its target.
        EXPECT_EQ(std::distance(sfs::directory_iterator(folder), sfs::directory_iterator()), 1);
    }
    // A failed write through a dangling link must not create the missing target.
    EXPECT_FALSE(sfs::exists(dotfiles / "missing"));
}

}
