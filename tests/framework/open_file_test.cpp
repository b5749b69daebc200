/*
 * Checks that fw::open_without_links refuses, with ELOOP, a path in which any component is a
 * symbolic link, whether a folder on the way or the final file. It also checks that a refused open
 * neither truncated the file outside nor created one there. The links point from a scratch
 * "inside" folder to an "outside" folder in a temporary home.
 */
#include "framework/open_file.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <fstream>
#include <unistd.h>

namespace {

namespace sfs = std::filesystem;

TEST(OpenWithoutLinks, RefusesALinkInAnyComponent)
{
    testing_support::TempHome home;
    auto const inside = home.path() / "inside";
    auto const outside = home.path() / "outside";
    sfs::create_directories(inside);
    sfs::create_directories(outside);
    std::ofstream(outside / "secret") << "keep";
    // A folder swapped for a link after the check, and a file that became a link.
    sfs::create_directory_symlink(outside, inside / "swapped");
    sfs::create_symlink(outside / "secret", inside / "linked");

    struct Case {
        char const* name;
        sfs::path path;
        bool opens;
    };
    std::vector<Case> const cases {
        { "a new file in a plain folder", inside / "new.txt", true },
        { "through a linked folder", inside / "swapped/secret", false },
        { "a new file through a linked folder", inside / "swapped/planted", false },
        { "a file that is a link", inside / "linked", false },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared so that an errno left from earlier calls cannot satisfy the ELOOP check below.
        errno = 0;
        int fd = fw::open_without_links(c.path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
        EXPECT_EQ(fd >= 0, c.opens);
        if (fd >= 0)
            ::close(fd);
        else
            EXPECT_EQ(errno, ELOOP);
    }
    // Had an open gone through a link, O_TRUNC would have emptied "secret" and O_CREAT would have
    // made "planted" outside.
    std::ifstream secret(outside / "secret");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(secret), {}), "keep");
    EXPECT_FALSE(sfs::exists(outside / "planted"));
}

}
