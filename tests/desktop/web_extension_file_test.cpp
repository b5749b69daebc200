/*
 * Tests place_web_extension, which puts the given bytes as page-ipc.so inside a content-named
 * folder under a parent, and check_safe_folder, which judges every folder on an absolute path
 * through a LookAt callback. Each fixture test gets a fresh temporary root holding one parent
 * folder, and TearDown removes it. The tests cover reuse of an intact file, rewriting of changed
 * or exposed files, refusal of folders other users could change, and the exact error text each
 * refusal gives. Tests that chown need root and skip without it, while the test that relies on a
 * read-only folder skips under root, whom permissions do not bind.
 */
#include "platform/gtk/web_extension_file.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <string>

namespace gtk {
namespace {

namespace fs = std::filesystem;

// Suffix of the error when the content-named folder exists but is a link, a file, or open to
// others; the tests prepend the folder's full path.
std::string const REFUSED = " is not a private folder of this user";

class WebExtensionFile : public testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "web-extension-XXXXXX").string();
        // mkdtemp rewrites the six X characters inside the buffer, so pattern must be writable. A
        // null result means no folder was made, and ASSERT ends SetUp before the paths are set.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_root = pattern;
        m_parent = m_root / "parent";
        fs::create_directory(m_parent);
    }
    void TearDown() override
    {
        std::error_code ec;
        // Owner permissions come back first because one test leaves m_parent read-only, and
        // remove_all needs write access there to delete entries. The error_code overloads keep
        // cleanup from throwing.
        fs::permissions(m_parent, fs::perms::owner_all, ec);
        fs::remove_all(m_root, ec);
    }

    fs::path m_root;
    fs::path m_parent;
};

std::string read_all(fs::path const& path)
{
    std::ifstream in(path, std::ios::binary);
    // Reads every byte, NULs included. A missing file gives an empty string because the stream
    // simply fails.
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

void write_all(fs::path const& path, std::string const& bytes)
{
    // Truncation matters when a shorter payload overwrites a longer file, so no old tail is left
    // behind.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Lists names only, so an exact set comparison catches any leftover temporary file or extra entry.
std::set<std::string> entries(fs::path const& folder)
{
    std::set<std::string> names;
    for (auto const& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

struct stat lstat_of(fs::path const& path)
{
    struct stat info { };
    // lstat describes a link itself rather than its target. A failed call records a failure and
    // returns the zeroed struct.
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info;
}

// A folder with exactly this mode, whatever the umask.
void make_folder(fs::path const& path, mode_t mode)
{
    // mkdir's mode is reduced by the umask, but chmod's is not, so the second call sets the exact
    // mode.
    ASSERT_EQ(::mkdir(path.c_str(), 0700), 0) << path;
    ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
}

// An extension-sized payload with NUL bytes throughout.
std::string binary(size_t size, unsigned seed)
{
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i)
        bytes[i] = char((i * 31 + seed) % 251);
    return bytes;
}

TEST_F(WebExtensionFile, PlacesTheBytesInAPrivateFolderNamedByTheirContent)
{
    // An empty folder field means only the name's shape is checked, because that name is not
    // written out.
    struct Case {
        std::string bytes;
        std::string folder;
    } const cases[] = {
        { "abc", "lumivane-web-extension-ba7816bf8f01cfea" },
        { "", "lumivane-web-extension-e3b0c44298fc1c14" },
        { binary(300 * 1024, 1), "" },
    };
    for (auto const& c : cases) {
        auto placed = place_web_extension(m_parent, c.bytes);
        ASSERT_TRUE(placed) << placed.error();
        EXPECT_EQ(placed->parent_path(), m_parent);
        auto name = placed->filename().string();
        EXPECT_EQ(name.rfind("lumivane-web-extension-", 0), 0u) << name;
        // The name is the fixed prefix followed by exactly 16 characters, whatever the size of the
        // content.
        EXPECT_EQ(name.size(), std::string("lumivane-web-extension-").size() + 16) << name;
        if (!c.folder.empty()) {
            EXPECT_EQ(name, c.folder);
        }

        auto folder = lstat_of(*placed);
        EXPECT_TRUE(S_ISDIR(folder.st_mode));
        // The folder must be exactly 0700, while the file is only required to grant nothing to
        // group or others.
        EXPECT_EQ(folder.st_mode & 0777, 0700u) << name;
        auto file = lstat_of(*placed / "page-ipc.so");
        EXPECT_TRUE(S_ISREG(file.st_mode));
        EXPECT_EQ(file.st_mode & 077, 0u) << name;
        EXPECT_EQ(read_all(*placed / "page-ipc.so"), c.bytes) << name;
        // Only page-ipc.so may remain, so a temporary file used while writing must be gone.
        EXPECT_EQ(entries(*placed), std::set<std::string> { "page-ipc.so" }) << name;
    }
}

TEST_F(WebExtensionFile, KeepsTheSameFileOnASecondStart)
{
    auto bytes = binary(40 * 1024, 2);
    auto first = place_web_extension(m_parent, bytes);
    ASSERT_TRUE(first) << first.error();
    auto file = *first / "page-ipc.so";
    // An old time, so that any rewrite would show.
    timespec const old[2] = { { 1000000000, 0 }, { 1000000000, 0 } };
    // AT_SYMLINK_NOFOLLOW stamps the file itself. Both the access time and the modification time
    // are set to the old value.
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), old, AT_SYMLINK_NOFOLLOW), 0);
    auto before = lstat_of(file);

    auto second = place_web_extension(m_parent, bytes);
    ASSERT_TRUE(second) << second.error();
    EXPECT_EQ(*second, *first);
    auto after = lstat_of(file);
    // Same inode and untouched mtime together show the file was neither replaced nor rewritten in
    // place.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mtim.tv_sec, 1000000000);
    EXPECT_EQ(entries(*second), std::set<std::string> { "page-ipc.so" });
}

TEST_F(WebExtensionFile, PutsOtherBytesInAnotherFolder)
{
    auto first = place_web_extension(m_parent, "first build");
    auto second = place_web_extension(m_parent, "second build");
    ASSERT_TRUE(first) << first.error();
    ASSERT_TRUE(second) << second.error();
    // Different content gives a different folder, and both folders keep their own bytes.
    EXPECT_NE(*first, *second);
    EXPECT_EQ(read_all(*first / "page-ipc.so"), "first build");
    EXPECT_EQ(read_all(*second / "page-ipc.so"), "second build");
}

TEST_F(WebExtensionFile, ReplacesWhatIsInPlaceUnlessItIsTheSameFile)
{
    auto bytes = binary(20 * 1024, 3);
    auto elsewhere = m_root / "elsewhere.so";
    struct Case {
        char const* name;
        std::function<void(fs::path const& file)> put;
    } const cases[] = {
        { "wrong bytes of the same size", [&](auto const& file) { write_all(file, binary(bytes.size(), 4)); } },
        { "one byte short", [&](auto const& file) { write_all(file, bytes.substr(0, bytes.size() - 1)); } },
        { "one byte more", [&](auto const& file) { write_all(file, bytes + "x"); } },
        { "empty", [&](auto const& file) { write_all(file, ""); } },
        { "link to a file elsewhere",
            [&](auto const& file) {
                // The target holds the right bytes, so only the link itself makes this entry
                // wrong.
                write_all(elsewhere, bytes);
                fs::create_symlink(elsewhere, file);
            } },
        { "dangling link", [&](auto const& file) { fs::create_symlink(m_root / "missing.so", file); } },
        { "pipe", [&](auto const& file) { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); } },
    };
    for (auto const& c : cases) {
        auto placed = place_web_extension(m_parent, bytes);
        ASSERT_TRUE(placed) << placed.error();
        auto file = *placed / "page-ipc.so";
        // Each case puts something of its own in place of the file just written.
        fs::remove(file);
        c.put(file);
        // Someone's own file in the folder stays.
        write_all(*placed / "notes.txt", "mine");

        auto again = place_web_extension(m_parent, bytes);
        ASSERT_TRUE(again) << c.name << ": " << again.error();
        EXPECT_EQ(*again, *placed) << c.name;
        // lstat must show a regular file: a link must be replaced, not followed.
        EXPECT_TRUE(S_ISREG(lstat_of(file).st_mode)) << c.name;
        EXPECT_EQ(read_all(file), bytes) << c.name;
        EXPECT_EQ(read_all(*placed / "notes.txt"), "mine") << c.name;
        EXPECT_EQ(entries(*placed), (std::set<std::string> { "notes.txt", "page-ipc.so" })) << c.name;
        // Removing the folder makes the next case start from a fresh placement.
        fs::remove_all(*placed);
    }
    // The link's target is not written through.
    EXPECT_EQ(read_all(elsewhere), bytes);
    // Besides elsewhere.so and the parent, nothing appears in the root, so the dangling link's
    // target was never created.
    EXPECT_EQ(entries(m_root), (std::set<std::string> { "elsewhere.so", "parent" }));
}

TEST_F(WebExtensionFile, RefusesAFolderThatIsNotPrivate)
{
    std::string bytes = "extension";
    auto other = m_root / "other";
    struct Case {
        char const* name;
        std::function<void(fs::path const& folder)> put;
    } const cases[] = {
        { "link to a folder",
            [&](auto const& folder) {
                fs::create_directory(other);
                // The target is private and owned by the user, so only the link makes it
                // unacceptable.
                fs::permissions(other, fs::perms::owner_all);
                fs::create_directory_symlink(other, folder);
            } },
        { "dangling link", [&](auto const& folder) { fs::create_directory_symlink(m_root / "missing", folder); } },
        { "readable by all", [&](auto const& folder) { make_folder(folder, 0755); } },
        { "open to the group", [&](auto const& folder) { make_folder(folder, 0750); } },
        { "passable by others", [&](auto const& folder) { make_folder(folder, 0701); } },
        { "regular file", [&](auto const& folder) { write_all(folder, "a file"); } },
    };
    // The name place_web_extension gives to the bytes "extension". Each case puts an object at
    // exactly that path.
    auto folder = m_parent / "lumivane-web-extension-26f1de33979d065b";
    for (auto const& c : cases) {
        c.put(folder);
        auto placed = place_web_extension(m_parent, bytes);
        ASSERT_FALSE(placed) << c.name;
        EXPECT_EQ(placed.error(), folder.string() + REFUSED) << c.name;
        // The link target must stay empty, showing that nothing was written through the link.
        if (fs::is_directory(other)) {
            EXPECT_TRUE(fs::is_empty(other)) << c.name;
        }
        std::error_code ec;
        // The error_code overload keeps a dangling link or a plain file from throwing. Any real
        // folder must be left empty.
        if (fs::is_directory(folder, ec)) {
            EXPECT_TRUE(fs::is_empty(folder)) << c.name;
        }
        // On a link, remove_all deletes only the link, so other is removed separately.
        fs::remove_all(folder);
        fs::remove_all(other);
    }
}

TEST_F(WebExtensionFile, FailsWithoutAParentToWriteIn)
{
    auto missing = m_root / "missing";
    auto placed = place_web_extension(missing, "extension");
    ASSERT_FALSE(placed);
    EXPECT_NE(placed.error().find(missing.string()), std::string::npos) << placed.error();
    // A missing parent is reported by its path and is not created.
    EXPECT_FALSE(fs::exists(missing));

    if (::geteuid() == 0)
        GTEST_SKIP() << "permissions do not hold for root";
    // Without write permission on the parent, no folder can be created in it.
    fs::permissions(m_parent, fs::perms::owner_read | fs::perms::owner_exec);
    placed = place_web_extension(m_parent, "extension");
    ASSERT_FALSE(placed);
    EXPECT_NE(placed.error().find(m_parent.string()), std::string::npos) << placed.error();
    // The failure leaves nothing half-made in the parent.
    EXPECT_TRUE(fs::is_empty(m_parent));
}

TEST_F(WebExtensionFile, LeavesNoTemporaryFileWhenTheFileCannotBePutInPlace)
{
    std::string bytes = "extension";
    auto placed = place_web_extension(m_parent, bytes);
    ASSERT_TRUE(placed) << placed.error();
    // A folder in the file's place cannot be renamed over.
    auto file = *placed / "page-ipc.so";
    fs::remove(file);
    fs::create_directory(file);
    // A file inside makes this a non-empty folder.
    write_all(file / "inside", "x");

    auto again = place_web_extension(m_parent, bytes);
    ASSERT_FALSE(again);
    EXPECT_NE(again.error().find(file.string()), std::string::npos) << again.error();
    // The placement fails, yet no temporary file remains beside the folder in the way.
    EXPECT_EQ(entries(*placed), std::set<std::string> { "page-ipc.so" });
}

TEST_F(WebExtensionFile, TrustsNothingOfAnotherUser)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can give a file to another user";
    // Any uid other than the running user's, which is root here, serves as the other user.
    uid_t const other = 65534;
    std::string bytes = "extension";
    auto placed = place_web_extension(m_parent, bytes);
    ASSERT_TRUE(placed) << placed.error();
    auto file = *placed / "page-ipc.so";

    // The same bytes in a file of another user are written anew, as ours.
    ASSERT_EQ(::chown(file.c_str(), other, other), 0);
    // The inode is recorded so the test can tell a new file from a reused one.
    auto inode = lstat_of(file).st_ino;
    auto again = place_web_extension(m_parent, bytes);
    ASSERT_TRUE(again) << again.error();
    EXPECT_EQ(lstat_of(file).st_uid, ::geteuid());
    // Same bytes but a foreign owner: the file is replaced by a new one, owned by the caller.
    EXPECT_NE(lstat_of(file).st_ino, inode);
    EXPECT_EQ(read_all(file), bytes);

    // Once the folder itself belongs to another user, it is refused outright rather than reused.
    ASSERT_EQ(::chown(placed->c_str(), other, other), 0);
    again = place_web_extension(m_parent, bytes);
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error(), placed->string() + REFUSED);
}

// A made-up tree for check_safe_folder: each path with its owner and mode.
struct Entry {
    uid_t owner;
    mode_t mode;
};

// Builds a LookAt over a fixed map. A path not in the map returns ENOENT, and a known path fills a
// zeroed stat with only owner and mode, returning 0.
LookAt tree_of(std::map<std::string, Entry> entries)
{
    return [entries = std::move(entries)](fs::path const& path, struct stat& info) {
        auto found = entries.find(path.string());
        if (found == entries.end())
            return ENOENT;
        info = {};
        info.st_uid = found->second.owner;
        info.st_mode = found->second.mode;
        return 0;
    };
}

TEST(CheckSafeFolder, TrustsAFolderOnlyWhenNoOtherUserCanChangeAnyFolderOnItsWay)
{
    uid_t const me = 1000;
    uid_t const other = 1001;
    mode_t const dir = S_IFDIR;
    struct Case {
        char const* name;
        std::map<std::string, Entry> tree;
        std::string refusal; // empty when trusted
    } const cases[] = {
        { "the user's own folder under root's",
            { { "/", { 0, dir | 0755 } }, { "/run", { 0, dir | 0755 } }, { "/run/me", { me, dir | 0700 } } }, "" },
        { "root's sticky folder open to all, as /tmp",
            { { "/", { 0, dir | 0755 } }, { "/run", { 0, dir | 01777 } }, { "/run/me", { me, dir | 0700 } } }, "" },
        { "the user's own sticky folder open to all",
            { { "/", { 0, dir | 0755 } }, { "/run", { me, dir | 01777 } }, { "/run/me", { me, dir | 0700 } } }, "" },
        { "a parent owned by another user",
            { { "/", { 0, dir | 0755 } }, { "/run", { other, dir | 0755 } }, { "/run/me", { me, dir | 0700 } } },
            "/run belongs to another user" },
        { "the folder itself owned by another user",
            { { "/", { 0, dir | 0755 } }, { "/run", { 0, dir | 0755 } }, { "/run/me", { other, dir | 0700 } } },
            "/run/me belongs to another user" },
        { "a parent writable by its group",
            { { "/", { 0, dir | 0755 } }, { "/run", { 0, dir | 0775 } }, { "/run/me", { me, dir | 0700 } } },
            "/run is writable by its group" },
        { "a parent writable by everyone, not sticky",
            { { "/", { 0, dir | 0755 } }, { "/run", { 0, dir | 0777 } }, { "/run/me", { me, dir | 0700 } } },
            "/run is writable by everyone" },
        { "a sticky parent open to all that belongs to another user",
            { { "/", { 0, dir | 0755 } }, { "/run", { other, dir | 01777 } }, { "/run/me", { me, dir | 0700 } } },
            "/run belongs to another user" },
        { "the root folder writable by everyone",
            { { "/", { 0, dir | 0777 } }, { "/run", { 0, dir | 0755 } }, { "/run/me", { me, dir | 0700 } } },
            "/ is writable by everyone" },
        { "a link on the way",
            { { "/", { 0, dir | 0755 } }, { "/run", { 0, S_IFLNK | 0777 } }, { "/run/me", { me, dir | 0700 } } },
            "/run is a link" },
        { "a file on the way",
            { { "/", { 0, dir | 0755 } }, { "/run", { 0, S_IFREG | 0644 } }, { "/run/me", { me, dir | 0700 } } },
            "/run is not a folder" },
    };
    for (auto const& c : cases) {
        // Every case asks about /run/me for uid me, so only the modes and owners of /, /run and
        // /run/me vary.
        auto safe = check_safe_folder("/run/me", me, tree_of(c.tree));
        if (c.refusal.empty()) {
            EXPECT_TRUE(safe) << c.name << ": " << safe.error();
        } else {
            ASSERT_FALSE(safe) << c.name;
            // Each refusal repeats the folder asked about, then names the folder at fault and the
            // reason.
            EXPECT_EQ(safe.error(), "/run/me is not safe from other users: " + c.refusal) << c.name;
        }
    }

    // Here / and /run are both absent from the map, and the error names /run.
    auto missing = check_safe_folder("/run/me", me, tree_of({ { "/run/me", { me, dir | 0700 } } }));
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "cannot read the folder /run: " + std::string(g_strerror(ENOENT)));
    // A relative path is refused with an empty map, so the refusal comes without any lookup in the
    // map.
    auto relative = check_safe_folder("run/me", me, tree_of({}));
    ASSERT_FALSE(relative);
    EXPECT_EQ(relative.error(), "run/me is not an absolute path");
}

TEST_F(WebExtensionFile, UsesAParentOnlyWhenNoOtherUserCanChangeItsWay)
{
    std::string bytes = "extension";
    struct Case {
        char const* name;
        mode_t mode;
        std::string refusal;
    } const cases[] = {
        { "private", 0700, "" },
        { "sticky, open to all", 01777, "" },
        { "open to all, not sticky", 0777, " is writable by everyone" },
        { "open to its group", 0770, " is writable by its group" },
    };
    for (auto const& c : cases) {
        // Only the parent's mode varies, and the checks run on the real file system.
        ASSERT_EQ(::chmod(m_parent.c_str(), c.mode), 0);
        auto placed = place_web_extension(m_parent, bytes);
        if (c.refusal.empty()) {
            EXPECT_TRUE(placed) << c.name << ": " << placed.error();
        } else {
            ASSERT_FALSE(placed) << c.name;
            // The path appears twice in the error: once as the folder asked for, once as the
            // folder at fault.
            EXPECT_EQ(
                placed.error(), m_parent.string() + " is not safe from other users: " + m_parent.string() + c.refusal)
                << c.name;
            // A refused parent receives no content folder.
            EXPECT_TRUE(fs::is_empty(m_parent)) << c.name;
        }
        fs::remove_all(m_parent);
        // The new parent is a plain directory again before the next case.
        fs::create_directory(m_parent);
    }
}

TEST_F(WebExtensionFile, FollowsALinkAboveOnceAndChecksWhereItLeads)
{
    // A link on the way is resolved once: the engine gets a path with no link, checked folder by folder.
    auto link = m_root / "link";
    // The link sits in the temporary root, which itself lies under the system's temporary folder.
    fs::create_directory_symlink(m_parent, link);
    auto placed = place_web_extension(link, "extension");
    ASSERT_TRUE(placed) << placed.error();
    // The result lies under the resolved parent, not under the link.
    EXPECT_EQ(placed->parent_path(), fs::canonical(m_parent));

    // Where it leads is checked like any other folder.
    auto open = m_root / "open";
    // 0777 without the sticky bit is the mode refused earlier as writable by everyone.
    make_folder(open, 0777);
    fs::remove(link);
    fs::create_directory_symlink(open, link);
    placed = place_web_extension(link, "extension");
    ASSERT_FALSE(placed);
    auto real = fs::canonical(open).string();
    // Both paths in the error are the resolved folder, never the link's own name.
    EXPECT_EQ(placed.error(), real + " is not safe from other users: " + real + " is writable by everyone");
    EXPECT_TRUE(fs::is_empty(open));
}

TEST_F(WebExtensionFile, RefusesAParentOfAnotherUser)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can give a folder to another user";
    // The parent's own parent is given away, so the refusal names m_root, not m_parent.
    ASSERT_EQ(::chown(m_root.c_str(), 65534, 65534), 0);
    auto placed = place_web_extension(m_parent, "extension");
    ASSERT_FALSE(placed);
    EXPECT_EQ(placed.error(),
        m_parent.string() + " is not safe from other users: " + m_root.string() + " belongs to another user");
    EXPECT_TRUE(fs::is_empty(m_parent));
}

TEST_F(WebExtensionFile, WritesAnewAFileOthersCouldChangeOrReachByAnotherName)
{
    auto bytes = binary(10 * 1024, 5);
    struct Case {
        char const* name;
        std::function<void(fs::path const& file)> put;
    } const cases[] = {
        { "writable by everyone", [](auto const& file) { ASSERT_EQ(::chmod(file.c_str(), 0666), 0); } },
        { "writable by its group", [](auto const& file) { ASSERT_EQ(::chmod(file.c_str(), 0620), 0); } },
        { "a second name elsewhere",
            [&](auto const& file) { ASSERT_EQ(::link(file.c_str(), (m_root / "second-name").c_str()), 0); } },
    };
    for (auto const& c : cases) {
        auto placed = place_web_extension(m_parent, bytes);
        ASSERT_TRUE(placed) << placed.error();
        auto file = *placed / "page-ipc.so";
        c.put(file);
        auto inode = lstat_of(file).st_ino;

        auto again = place_web_extension(m_parent, bytes);
        ASSERT_TRUE(again) << c.name << ": " << again.error();
        auto now = lstat_of(file);
        // A new inode means the file was written anew rather than kept.
        EXPECT_NE(now.st_ino, inode) << c.name;
        EXPECT_EQ(now.st_mode & 022, 0u) << c.name;
        // The new file grants no group or other write and has one link only.
        EXPECT_EQ(now.st_nlink, 1u) << c.name;
        EXPECT_EQ(read_all(file), bytes) << c.name;
        fs::remove_all(*placed);
        // Removing a name that does not exist just returns false, so cases without a second name
        // are unaffected.
        fs::remove(m_root / "second-name");
    }
}
}
}
