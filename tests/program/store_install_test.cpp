/*
 * Tests the pure helpers that classify where the executable sits. They cover whether a Windows
 * path lies in a WindowsApps folder, how an app id is built from the folder that holds the
 * executable, how invalid UTF-8 becomes replacement characters, and which Linux locations count as
 * package-manager installs. Each table test feeds its cases through one function and prints the
 * input when a case fails.
 */
#include "program/store_install.h"

#include <gtest/gtest.h>

namespace {

TEST(StoreInstall, PathsBelowTheWindowsAppsFolder)
{
    struct Case {
        char const* path;
        bool packaged;
    };
    // A match needs a whole backslash-delimited component equal to WindowsApps in ASCII letters of
    // any case, followed by something more. The folder alone does not match, and neither does a
    // longer name or a path written with forward slashes. A replacement character earlier in the
    // path does not stop a later match.
    for (auto const& c : std::vector<Case> {
             { R"(C:\Program Files\WindowsApps\Lumivane_1.5.3.0_arm64__8wekyb3d8bbwe\Lumivane.exe)", true },
             { R"(C:\Program Files\windowsapps\Pkg\Lumivane.exe)", true },
             { R"(C:\Program Files\WINDOWSAPPS\Pkg\Lumivane.exe)", true },
             { R"(D:\WiNdOwSaPpS\x.exe)", true },
             { R"(C:\Program Files\WindowsAppsData\Pkg\Lumivane.exe)", false },
             { R"(C:\Program Files\MyWindowsApps\Pkg\Lumivane.exe)", false },
             { R"(C:\WindowsApps)", false },
             { "C:/Program Files/WindowsApps/Pkg/Lumivane.exe", false },
             { R"(C:\Users\me\AppData\Local\Lumivane\Lumivane.exe)", false },
             // Only A-Z are lowered: a dotless capital I (U+0130) is not "i".
             { "C:\\Program Files\\W\xC4\xB0NDOWSAPPS\\x.exe", false },
             { "C:\\\xEF\xBF\xBD\\WindowsApps\\x.exe", true },
             { "/usr/bin/lumivane", false },
             { "", false },
         })
        EXPECT_EQ(lumivane::is_store_install_path(c.path), c.packaged) << c.path;
}

TEST(StoreInstall, AppIdFromTheInstallFolder)
{
    struct Case {
        char const* path;
        std::optional<std::string> id;
    };
    // Only the executable's immediate parent folder is used. A name of five underscore-separated
    // fields gives the first and fifth joined by "_" plus "!Lumivane": Pkg_1_x64_res_pub gives
    // Pkg_pub, and ____ gives "_". A name with only three underscores gives no id. The suffix
    // stays the same whatever the executable is called, and forward slashes work as well.
    for (auto const& c : std::vector<Case> {
             { R"(C:\Program Files\WindowsApps\Lumivane_1.5.3.0_arm64__8wekyb3d8bbwe\Lumivane.exe)",
                 "Lumivane_8wekyb3d8bbwe!Lumivane" },
             { R"(C:\Program Files\WindowsApps\Pkg_1_x64_res_pub\sub\Lumivane.exe)", std::nullopt },
             { R"(C:\x\Pkg_1_x64_res_pub\Lumivane.exe)", "Pkg_pub!Lumivane" },
             // Four underscores in a folder that is no package folder still give an id.
             { R"(C:\a_b_c_d_e\Lumivane.exe)", "a_e!Lumivane" },
             { R"(C:\a_b_c_d\Lumivane.exe)", std::nullopt },
             { R"(C:\____\Lumivane.exe)", "_!Lumivane" },
             { R"(C:\___\Lumivane.exe)", std::nullopt },
             { R"(C:\Lumivane.exe)", std::nullopt },
             { "Lumivane.exe", std::nullopt },
             { "", std::nullopt },
             { "/opt/a_b_c_d_e/lumivane", "a_e!Lumivane" },
             { "/usr/bin/lumivane", std::nullopt },
         })
        EXPECT_EQ(lumivane::store_app_id(c.path), c.id) << c.path;
}

TEST(StoreInstall, InvalidSequencesBecomeReplacementCharacters)
{
    struct Case {
        std::string bytes;
        std::string text;
    };
    // These are the three UTF-8 bytes of U+FFFD, the replacement character.
    std::string const fffd = "\xEF\xBF\xBD";
    // A truncated sequence becomes one replacement, and the byte after it is kept. The surrogate,
    // overlong and out-of-range inputs get one replacement per byte. Literals are split where a
    // following letter is a hex digit, so that "b" is not read into the \xFF escape.
    for (auto const& c : std::vector<Case> {
             { "plain/path", "plain/path" },
             { "caf\xC3\xA9", "caf\xC3\xA9" },
             { "a\xFF"
               "b",
                 "a" + fffd + "b" },
             { "\xC3", fffd },
             { "\xE2\x82", fffd },
             { "\xE2\x82"
               "x",
                 fffd + "x" },
             { "\xED\xA0\x80", fffd + fffd + fffd }, // a surrogate half
             { "\xC0\xAF", fffd + fffd }, // an overlong slash
             { "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80" },
             { "\xF4\x90\x80\x80", fffd + fffd + fffd + fffd },
         })
        EXPECT_EQ(lumivane::lossy_utf8(c.bytes), c.text);
}

// /usr/bin and /usr/lib paths count and a path in the temporary directory does not. A path whose
// folder does not exist also answers true.
TEST(StoreInstall, PackageManagerInstalls)
{
    EXPECT_TRUE(lumivane::installed_by_package_manager("/usr/bin/lumivane"));
    EXPECT_TRUE(lumivane::installed_by_package_manager("/usr/lib/lumivane/lumivane"));
    EXPECT_FALSE(lumivane::installed_by_package_manager(std::filesystem::temp_directory_path() / "lumivane"));
    EXPECT_TRUE(lumivane::installed_by_package_manager("/no/such/folder/lumivane"));
}

}
