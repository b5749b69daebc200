#include "framework/assets.h"
#include "lib/app_context.h"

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
