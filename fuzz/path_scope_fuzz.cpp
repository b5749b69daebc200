// Path normalisation and scope matching over a folder with links in and out of it. Property: a
// path the scope admits lies inside the scope's root once the kernel has resolved it.
#include "framework/scope.h"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

namespace sfs = std::filesystem;

// The temporary folder made once per process and removed at exit.
sfs::path g_base;
sfs::path g_root;
// The root with every link resolved, the form kernel_place results are compared against.
sfs::path g_real_root;
std::optional<fw::PathRule> g_rule;

void make_fixture()
{
    // mkdtemp replaces the XXXXXX in place, so the string's buffer must be writable; failure
    // aborts the run.
    std::string pattern = (sfs::temp_directory_path() / "lumivane-fuzz-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        std::abort();
    auto base = sfs::path(pattern);
    g_base = base;
    std::atexit([] {
        std::error_code ec;
        sfs::remove_all(g_base, ec);
    });
    g_root = base / "Documents";
    sfs::create_directories(g_root / "a/b");
    sfs::create_directories(base / "outside");
    // "out" leaves the root, "in" stays inside it, "dangling" names a missing file outside,
    // "inside" a missing file within, "up" climbs from a/b to base, and "loop" names itself.
    sfs::create_directory_symlink(base / "outside", g_root / "out");
    sfs::create_directory_symlink("a/b", g_root / "in");
    sfs::create_symlink(base / "planted", g_root / "dangling");
    sfs::create_symlink("a/new.txt", g_root / "inside");
    sfs::create_symlink("../../..", g_root / "a/b/up");
    sfs::create_symlink("loop", g_root / "loop");
    g_real_root = sfs::canonical(g_root);
    // Admits anything below the root; $DOCUMENT resolves to g_root, and any other name resolves to
    // nothing.
    g_rule = fw::path_rule("$DOCUMENT/**", [](std::string_view name) -> std::optional<sfs::path> {
        if (name == "DOCUMENT")
            return g_root;
        return std::nullopt;
    });
    if (!g_rule)
        std::abort();
}

// Where the kernel puts a path: its deepest existing ancestor resolved, the rest as written.
sfs::path kernel_place(sfs::path const& path)
{
    // Walks up until an ancestor exists and returns only that ancestor resolved, e.g.
    // g_root/a/new.txt yields the canonical g_root/a.
    auto existing = path;
    while (!existing.empty() && existing != existing.root_path() && !sfs::exists(existing))
        existing = existing.parent_path();
    return sfs::canonical(existing);
}

bool inside(sfs::path const& path, sfs::path const& root)
{
    // Compares whole components, so root /t/Documents contains /t/Documents/a but not
    // /t/DocumentsX, nor the shorter /t.
    auto [r, p] = std::mismatch(root.begin(), root.end(), path.begin(), path.end());
    return r == root.end();
}

}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    make_fixture();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    std::string text(reinterpret_cast<char const*>(data), size);
    // Paths cannot hold NUL, and the size limit keeps g_root joined with the text under PATH_MAX.
    if (text.find('\0') != std::string::npos || size > PATH_MAX / 2)
        return 0;
    // Each input is tried once below the root and once as written, absolute or relative to the
    // working directory.
    for (auto const& path : { g_root / text, sfs::path(text) }) {
        auto normal = fw::normalize_for_scope(path);
        if (!normal || !fw::path_rule_matches(*g_rule, *normal))
            continue;
        if (!inside(kernel_place(*normal), g_real_root))
            std::abort();
    }
    return 0;
}
