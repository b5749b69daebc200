#include "framework/assets.h"
#include "framework/png.h"
#include "program/build_context.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sodium.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

namespace fs = std::filesystem;

std::string hash_source(std::string const& bytes)
{
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<unsigned char const*>(bytes.data()), bytes.size());
    char b64[sodium_base64_ENCODED_LEN(crypto_hash_sha256_BYTES, sodium_base64_VARIANT_ORIGINAL)];
    sodium_bin2base64(b64, sizeof b64, digest, sizeof digest, sodium_base64_VARIANT_ORIGINAL);
    return "'sha256-" + std::string(b64) + "'";
}

std::string read(fs::path const& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::pair<std::string, fs::path>> dist_files()
{
    std::vector<std::pair<std::string, fs::path>> files;
    for (auto const& entry : fs::recursive_directory_iterator(LUMIVANE_WEB_DIST))
        if (entry.is_regular_file())
            files.emplace_back("/" + fs::relative(entry.path(), LUMIVANE_WEB_DIST).generic_string(), entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

// The embedded table holds exactly the built web application, byte for byte.
TEST(EmbeddedAssets, MatchTheBuiltWebApplication)
{
    auto assets = fw::embedded_web_assets();
    auto files = dist_files();
    ASSERT_FALSE(files.empty());
    EXPECT_EQ(assets.files.size(), files.size());
    for (auto const& [key, path] : files) {
        auto bytes = assets.get(key);
        ASSERT_TRUE(bytes) << key;
        EXPECT_EQ(std::string(bytes->begin(), bytes->end()), read(path)) << key;
    }
}

// index.html's script-src is 'self' followed by the hash source of every script, recomputed here.
TEST(EmbeddedAssets, PagePolicyListsEveryScriptHash)
{
    ASSERT_EQ(sodium_init() < 0, false);
    auto context = lumivane::build_app_context(fw::embedded_web_assets());
    std::vector<std::string> expected { "'self'" };
    for (auto const& [key, path] : dist_files())
        if (key.ends_with(".js") || key.ends_with(".mjs"))
            expected.push_back(hash_source(read(path)));

    for (auto const* page : { "/", "/index.html", "/menubar.html" }) {
        auto served = fw::serve_asset(context.assets, context.config.content_security_policy, page, [] { return 1u; });
        ASSERT_TRUE(served) << page;
        ASSERT_TRUE(served->policy) << page;
        auto policy = *served->policy;
        auto at = policy.find("script-src ");
        ASSERT_NE(at, std::string::npos);
        auto end = policy.find(';', at);
        auto directive = policy.substr(at + 11, end == std::string::npos ? std::string::npos : end - at - 11);
        std::vector<std::string> sources;
        for (size_t i = 0; i <= directive.size();) {
            auto space = directive.find(' ', i);
            sources.push_back(directive.substr(i, space == std::string::npos ? std::string::npos : space - i));
            if (space == std::string::npos)
                break;
            i = space + 1;
        }
        EXPECT_EQ(sources, expected) << page;
        // Everything before the added directive is the configured policy, untouched.
        EXPECT_EQ(policy.substr(0, at), context.config.content_security_policy + "; ");
    }
}

}

// Every app icon comes in three 8-bit RGBA images; the one the host is sent keeps its square in the
// central 414 pixels, with nothing at all drawn in the 49-pixel margin.
TEST(EmbeddedAssets, AppIconsAndTheirTransparentMargins)
{
    auto assets = fw::embedded_web_assets();
    char const* const ids[] = { "cobalt", "founder", "violet", "forest", "rose", "plum", "ember", "slate", "midnight",
        "bronze", "silver", "platinum", "sapphire", "emerald", "ruby", "amethyst", "diamond", "trophy" };
    constexpr uint32_t MARGIN = 49;
    for (auto const* id : ids) {
        for (auto [suffix, side] : { std::pair { "-64.png", 64u }, { "-512.png", 512u }, { "-dock-512.png", 512u } }) {
            auto key = std::string("/app-icons/") + id + suffix;
            SCOPED_TRACE(key);
            auto bytes = assets.get(key);
            ASSERT_TRUE(bytes);
            // IHDR: bit depth 8, colour type 6 (RGBA).
            ASSERT_GT(bytes->size(), 26u);
            EXPECT_EQ((*bytes)[24], 8);
            EXPECT_EQ((*bytes)[25], 6);
            auto image = fw::decode_png(*bytes);
            ASSERT_TRUE(image) << image.error();
            EXPECT_EQ(image->width, side);
            EXPECT_EQ(image->height, side);
            auto alpha = [&](uint32_t x, uint32_t y) { return image->rgba[(size_t(y) * side + x) * 4 + 3]; };
            EXPECT_EQ(alpha(side / 2, side / 2), 255);
            if (std::string(suffix) != "-dock-512.png")
                continue;
            int drawn_in_margin = 0;
            for (uint32_t y = 0; y < side; ++y)
                for (uint32_t x = 0; x < side; ++x)
                    if ((x < MARGIN || y < MARGIN || x >= side - MARGIN || y >= side - MARGIN) && alpha(x, y) != 0)
                        ++drawn_in_margin;
            EXPECT_EQ(drawn_in_margin, 0);
            // The square reaches the edges of the central area, along the middle of each side.
            for (auto [x, y] : { std::pair { MARGIN, side / 2 }, { side - MARGIN - 1, side / 2 }, { side / 2, MARGIN },
                     { side / 2, side - MARGIN - 1 } })
                EXPECT_EQ(alpha(x, y), 255) << x << "," << y;
        }
    }
    // The website's large icon is the cobalt picture.
    auto site = assets.get("/icon-512.png");
    auto cobalt = assets.get("/app-icons/cobalt-512.png");
    ASSERT_TRUE(site && cobalt);
    EXPECT_EQ(*fw::decode_png(*site), *fw::decode_png(*cobalt));
}

// The attribute values of every tag of the given kind that holds marker, in page order.
std::vector<std::string> tag_values(std::string const& page, std::string const& marker, std::string const& attribute)
{
    std::vector<std::string> values;
    for (size_t at = page.find('<'); at != std::string::npos; at = page.find('<', at + 1)) {
        auto end = page.find('>', at);
        auto tag = page.substr(at, end - at);
        if (tag.find(marker) == std::string::npos)
            continue;
        auto start = tag.find(attribute + "=\"");
        if (start == std::string::npos)
            continue;
        start += attribute.size() + 2;
        values.push_back(tag.substr(start, tag.find('"', start) - start));
    }
    return values;
}

// Both pages preload the interface library and the host bridge beside their main script, so that
// the bridge's functions are there before anything else runs. Only the build writes these tags:
// they are checked in what is embedded.
TEST(EmbeddedAssets, PagesPreloadTheInterfaceLibraryAndTheHostBridge)
{
    auto assets = fw::embedded_web_assets();
    for (auto const* page_name : { "/index.html", "/menubar.html" }) {
        SCOPED_TRACE(page_name);
        auto bytes = assets.get(page_name);
        ASSERT_TRUE(bytes);
        std::string page(bytes->begin(), bytes->end());
        auto scripts = tag_values(page, "type=\"module\"", "src");
        ASSERT_EQ(scripts.size(), 1u);
        auto preloads = tag_values(page, "rel=\"modulepreload\"", "href");
        bool library = false;
        bool bridge = false;
        for (auto const& preload : preloads) {
            auto chunk = assets.get(preload);
            ASSERT_TRUE(chunk) << preload;
            std::string code(chunk->begin(), chunk->end());
            library = library || preload.starts_with("/assets/preact-");
            // The bridge is the module that reports the rendered page to the host.
            bridge = bridge || code.find("\"page_ready\"") != std::string::npos;
        }
        EXPECT_TRUE(library) << page;
        EXPECT_TRUE(bridge) << page;
        // The preloads follow the main script and come before the style sheets.
        EXPECT_LT(page.find(scripts[0]), page.find("modulepreload"));
        EXPECT_LT(page.rfind("modulepreload"), page.find("rel=\"stylesheet\""));
    }
}
