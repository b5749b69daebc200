#include "platform/gtk/drawing.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace gtk {
namespace {

namespace fs = std::filesystem;

class SoftwareGl : public testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "dri-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_root = pattern;
    }
    void TearDown() override
    {
        std::error_code ec;
        fs::permissions(m_root, fs::perms::owner_all, ec);
        fs::remove_all(m_root, ec);
    }

    // A stand-in for /dev/dri holding entries of these names (plain files: only names count).
    fs::path devices(std::vector<std::string> const& names)
    {
        auto dir = m_root / "dri";
        fs::create_directory(dir);
        for (auto const& name : names)
            std::ofstream(dir / name).put('\0');
        return dir;
    }

    fs::path m_root;
};

fw::EnvLookup env_of(std::map<std::string, std::string> values)
{
    return [values](char const* name) -> std::optional<std::string> {
        auto it = values.find(name);
        return it == values.end() ? std::nullopt : std::optional(it->second);
    };
}

TEST_F(SoftwareGl, RenderNodesAndTheForcingVariable)
{
    struct Case {
        char const* what;
        std::vector<std::string> nodes;
        std::optional<std::string> forced;
        bool software;
    };
    std::vector<Case> const cases {
        { "a GPU's render node", { "card0", "renderD128" }, std::nullopt, false },
        { "two GPUs", { "card0", "card1", "renderD128", "renderD129" }, std::nullopt, false },
        { "a display controller without a render node", { "card0" }, std::nullopt, true },
        { "an empty folder", {}, std::nullopt, true },
        { "a name that only contains the word", { "by-path", "xrenderD128" }, std::nullopt, true },
        { "forced", { "renderD128" }, "1", true },
        { "forced, in words", { "renderD128" }, "Yes", true },
        { "forced, one letter", { "renderD128" }, "y", true },
        { "forced, spelled out", { "renderD128" }, "TRUE", true },
        { "turned off", { "renderD128" }, "0", false },
        { "turned off, in words", { "renderD128" }, "false", false },
        { "an unknown value", { "renderD128" }, "sometimes", false },
        { "empty", { "renderD128" }, "", false },
        { "turned off, but no GPU to draw with", {}, "0", true },
    };
    for (auto const& c : cases) {
        fs::remove_all(m_root / "dri");
        std::map<std::string, std::string> env;
        if (c.forced)
            env["LIBGL_ALWAYS_SOFTWARE"] = *c.forced;
        EXPECT_EQ(gl_is_software_only(env_of(env), devices(c.nodes)), c.software) << c.what;
    }
}

TEST_F(SoftwareGl, NoDevicesFolderOrAnUnreadableOneMeansNoGpu)
{
    EXPECT_TRUE(gl_is_software_only(env_of({}), m_root / "missing"));
    EXPECT_TRUE(gl_is_software_only(env_of({}), devices({ "renderD128" }) / "renderD128"));
    if (::geteuid() != 0) {
        auto dir = devices({ "renderD128" });
        fs::permissions(dir, fs::perms::none);
        EXPECT_TRUE(gl_is_software_only(env_of({}), dir));
    }
}

}
}
