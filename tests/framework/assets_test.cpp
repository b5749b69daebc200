/*
 * Tests the asset table that serves embedded web files. Requests go through serve_asset, which
 * turns a request path into a table key by its fallbacks and returns the body, content type and,
 * for HTML, a content-security policy; unresolved requests come back as an error that names the
 * path. Files are stored Brotli-packed, are decoded on first use, and the decoded bytes are shared
 * by copies of the table. page_and_named_files lists a page with the embedded files its markup
 * loads, and percent_decode is checked on its own.
 */
#include "framework/assets.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Packs text as the table stores most files: Brotli at default quality and window, into a buffer
// sized by the encoder's worst-case bound plus 16 spare bytes.
std::vector<uint8_t> pack(std::string const& text)
{
    std::vector<uint8_t> out(BrotliEncoderMaxCompressedSize(text.size()) + 16);
    // Goes in as the buffer's capacity; the encoder writes back the packed length.
    size_t size = out.size();
    BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, text.size(),
        reinterpret_cast<uint8_t const*>(text.data()), &size, out.data());
    // Trims to the bytes actually written, so the table never sees trailing zeros.
    out.resize(size);
    return out;
}

// A small table: sorted keys, one damaged entry.
struct Fixture {
    std::vector<std::pair<std::string, std::vector<uint8_t>>> data;
    std::vector<fw::AssetFile> files;
    // Table-wide script hashes; the policy test expects both of them appended to script-src after
    // 'self'.
    std::vector<std::string_view> hashes { "'sha256-AAAA'", "'sha256-BBBB'" };
    // The per-page list for /index.html is left empty, yet the served page still carries both
    // table-wide hashes.
    std::vector<std::string_view> index_hashes {};
    std::vector<fw::PageHashes> pages;

    // Without the index, unknown paths have no page to fall back to, which the error test needs.
    explicit Fixture(bool with_index = true)
    {
        if (with_index)
            data.emplace_back("/index.html", pack("<html>main</html>"));
        data.emplace_back("/app-icons/cobalt-64.png", pack("PNG"));
        data.emplace_back("/assets/main-ABCDEFGH.js", pack("console.log(1)"));
        // Five bytes that are not a Brotli stream: decoding fails, so the key counts as absent and
        // requests for it fall back to /index.html.
        data.emplace_back("/broken.js", std::vector<uint8_t> { 1, 2, 3, 4, 5 });
        data.emplace_back("/docs/index.html", pack("<html>docs</html>"));
        data.emplace_back("/menubar.html", pack("<html>panel</html>"));
        // Placeholders that serve_asset swaps for fresh nonces, in the page and in the policy
        // alike.
        data.emplace_back("/nonce.html",
            pack("<script nonce=\"{{__LUMIVANE_SCRIPT_NONCE__}}\"></script>"
                 "<style nonce=\"{{__LUMIVANE_STYLE_NONCE__}}\"></style>"));
        data.emplace_back("/\xC3\xA9t\xC3\xA9.txt", pack("summer"));
        // A key holding a byte that is not UTF-8; requests for it never reach it, because the
        // request reads that byte as U+FFFD.
        data.emplace_back("/stray\xFF.txt", pack("stray"));
        // Pairs compare by key first and every key is distinct, so this gives the sorted keys the
        // fixture's comment promises.
        std::sort(data.begin(), data.end());
        for (auto const& [key, bytes] : data)
            files.push_back(fw::AssetFile { key, bytes });
        pages.push_back(fw::PageHashes { "/index.html", index_hashes });
    }
    // Builds a fresh table over the fixture's vectors on each call, so each case starts from
    // undecoded files.
    fw::WebAssets assets() const { return fw::WebAssets { files, hashes, pages }; }
};

// Base policy without script-src; serving a page appends a script-src built from 'self' and the
// hashes.
std::string const POLICY = "default-src 'self'; style-src 'self' 'unsafe-inline'; object-src 'none'";

// Shared by every test for the whole run, so its values depend on test order; the nonce test that
// checks exact values passes a counter of its own.
uint64_t counter_nonce()
{
    static uint64_t next = 1000;
    return next++;
}

std::string body_of(fw::ServedAsset const& served)
{
    return std::string(served.body.begin(), served.body.end());
}

// Worked examples: "/menubar" gains ".html", "/docs" gains "/index.html", a query and a trailing
// slash are dropped, escapes are decoded before lookup, and a missing leading slash is added.
TEST(Assets, RequestsResolveThroughTheFallbacks)
{
    Fixture f;
    struct Case {
        char const* request;
        char const* key;
    } const cases[] = {
        { "/", "/index.html" },
        { "", "/index.html" },
        { "/index.html", "/index.html" },
        { "/menubar", "/menubar.html" },
        { "/menubar/", "/menubar.html" },
        { "/docs", "/docs/index.html" },
        { "/tasks/today", "/index.html" },
        { "/assets/main-ABCDEFGH.js", "/assets/main-ABCDEFGH.js" },
        { "/assets/main%2DABCDEFGH.js", "/assets/main-ABCDEFGH.js" },
        { "/%C3%A9t%C3%A9.txt", "/\xC3\xA9t\xC3\xA9.txt" },
        { "/\xC3\xA9t\xC3\xA9.txt", "/\xC3\xA9t\xC3\xA9.txt" },
        { "/menubar.html/", "/menubar.html" },
        { "assets/main-ABCDEFGH.js", "/assets/main-ABCDEFGH.js" },
        // A byte that is not UTF-8 reads as U+FFFD, even where a key holds the byte itself.
        { "/stray\xFF.txt", "/index.html" },
        { "/app-icons/cobalt-64.png?v=2", "/app-icons/cobalt-64.png" },
        // Never leaves the table: these are just unknown keys.
        { "/assets/../index.html", "/index.html" },
        { "//etc/passwd", "/index.html" },
        { "/%2E%2E/%2E%2E/etc/passwd", "/index.html" },
        { "/%FF%FE", "/index.html" },
        // A damaged file counts as absent.
        { "/broken.js", "/index.html" },
    };
    for (auto const& c : cases) {
        // A fresh table per request, so each lookup decodes from scratch.
        auto served = fw::serve_asset(f.assets(), POLICY, c.request, counter_nonce);
        ASSERT_TRUE(served) << c.request;
        EXPECT_EQ(served->key, c.key) << c.request;
    }
}

TEST(Assets, NothingToServeNamesThePath)
{
    // Built without /index.html, so nothing falls back and the error surfaces.
    Fixture f(false);
    struct Case {
        char const* request;
        char const* error;
    } const cases[] = {
        { "/missing", "asset not found: missing" },
        { "/", "asset not found: index.html" },
        { "/a%20b/", "asset not found: a b" },
        { "/%FF", "asset not found: \xEF\xBF\xBD" },
    };
    for (auto const& c : cases) {
        auto served = fw::serve_asset(f.assets(), POLICY, c.request, counter_nonce);
        ASSERT_FALSE(served) << c.request;
        // The error names the decoded path without its leading slash; "/" names index.html, and
        // %FF is reported as U+FFFD.
        EXPECT_EQ(served.error(), c.error);
    }
}

TEST(Assets, PagesCarryThePolicyWithTheScriptHashes)
{
    Fixture f;
    // "/" resolves to /index.html, the one page entry in the fixture.
    auto page = fw::serve_asset(f.assets(), POLICY, "/", counter_nonce);
    ASSERT_TRUE(page);
    ASSERT_TRUE(page->policy);
    EXPECT_EQ(*page->policy,
        "default-src 'self'; style-src 'self' 'unsafe-inline'; object-src 'none'; "
        "script-src 'self' 'sha256-AAAA' 'sha256-BBBB'");
    EXPECT_EQ(page->content_type, "text/html; charset=utf-8");

    // Scripts and images are served without any policy; only HTML carries one.
    for (auto const* request : { "/assets/main-ABCDEFGH.js", "/app-icons/cobalt-64.png" }) {
        auto served = fw::serve_asset(f.assets(), POLICY, request, counter_nonce);
        ASSERT_TRUE(served);
        EXPECT_FALSE(served->policy) << request;
    }
    EXPECT_EQ(fw::serve_asset(f.assets(), POLICY, "/assets/main-ABCDEFGH.js", counter_nonce)->content_type,
        "text/javascript");
    EXPECT_EQ(
        fw::serve_asset(f.assets(), POLICY, "/app-icons/cobalt-64.png", counter_nonce)->content_type, "image/png");
}

// A file is decoded at most once per run and shared by every copy of the table and every answer;
// a stored file is handed out as it is, and a damaged one stays absent however often it is asked for.
TEST(Assets, FilesAreDecodedOnceAndStoredFilesHandedOutAsTheyAre)
{
    auto script = pack("console.log(2)");
    // Stored unpacked (the third field is true), so get must hand back these very bytes.
    std::vector<uint8_t> const raw { 0x89, 'P', 'N', 'G', 0, 1, 2 };
    std::vector<uint8_t> const damaged { 1, 2, 3 };
    std::vector<fw::AssetFile> const files {
        { "/a.js", script },
        { "/broken.js", damaged },
        { "/raw.png", raw, true },
    };
    // No hashes and no page entries: only decoding and sharing are under test here.
    fw::WebAssets assets { files, {}, {} };
    auto first = assets.get("/a.js");
    ASSERT_TRUE(first);
    EXPECT_EQ(std::string(first->begin(), first->end()), "console.log(2)");
    auto copy = assets;
    auto again = copy.get("/a.js");
    ASSERT_TRUE(again);
    // Same address through a copy of the table, so the decoded buffer is shared rather than
    // decoded again.
    EXPECT_EQ(again->data(), first->data());
    auto served = fw::serve_asset(copy, POLICY, "/a.js", counter_nonce);
    ASSERT_TRUE(served);
    // serve_asset's body points into that same decoded buffer.
    EXPECT_EQ(served->body.data(), first->data());

    auto png = assets.get("/raw.png");
    ASSERT_TRUE(png);
    // The stored bytes come back by address, with no decoding or copy.
    EXPECT_EQ(png->data(), raw.data());
    EXPECT_EQ(png->size(), raw.size());
    EXPECT_EQ(fw::serve_asset(assets, POLICY, "/raw.png", counter_nonce)->content_type, "image/png");

    // Asked twice, so a failed decode is not remembered as a success.
    for (int i = 0; i < 2; ++i)
        EXPECT_FALSE(assets.get("/broken.js"));
    EXPECT_EQ(fw::serve_asset(assets, POLICY, "/broken.js", counter_nonce).error(), "asset not found: broken.js");
}

TEST(Assets, PagesNameTheEmbeddedFilesTheyLoad)
{
    // Named files come from src and href only: the query and fragment are dropped, escapes are
    // decoded, and repeats are listed once. Outside URLs, data-src, text inside a paragraph and
    // keys not in the table are skipped.
    auto page = pack("<html><head>\n"
                     "<script type=\"module\" crossorigin src=\"/assets/main.js?v=2\"></script>\n"
                     "<link rel=\"modulepreload\"\thref=\"/assets/chunk%2Da.js\">\n"
                     "<link rel=\"stylesheet\" href=\"/assets/main.js#again\">\n"
                     "<link rel=\"icon\" href=\"/icon.png\">\n"
                     "<link rel=\"manifest\" href=\"/missing.webmanifest\">\n"
                     "<script src=\"https://cdn.example/x.js\"></script><script src=\"//cdn.example/y.js\"></script>\n"
                     "<img data-src=\"/assets/other.js\"><a href=\"/menubar.html\">panel</a>\n"
                     "<p>src=\"/assets/other.js\" as text</p>");
    auto script = pack("console.log(3)");
    auto panel = pack("<html><script src=\"/assets/other.js\"></script></html>");
    std::vector<uint8_t> const damaged { 1, 2, 3 };
    std::vector<uint8_t> const png { 0x89, 'P', 'N', 'G' };
    std::vector<fw::AssetFile> const files {
        { "/assets/chunk-a.js", script },
        { "/assets/main.js", script },
        { "/assets/other.js", script },
        { "/broken.html", damaged },
        { "/icon.png", png, true },
        { "/index.html", page },
        { "/menubar.html", panel },
    };
    fw::WebAssets assets { files, {}, {} };
    using Keys = std::vector<std::string>;
    // The page comes first, then the files in the order they first appear; main.js appears twice
    // but is listed once.
    Keys const index { "/index.html", "/assets/main.js", "/assets/chunk-a.js", "/icon.png", "/menubar.html" };
    struct Case {
        char const* request;
        Keys keys;
    } const cases[] = {
        { "index.html", index },
        { "/", index },
        { "/nowhere", index },
        { "menubar", { "/menubar.html", "/assets/other.js" } },
        { "/assets/main.js", { "/assets/main.js" } },
        { "/broken.html", { "/broken.html" } },
    };
    for (auto const& c : cases)
        EXPECT_EQ(fw::page_and_named_files(assets, c.request), c.keys) << c.request;

    // The first four keys hold no /index.html, so an unknown request names no page and the list is
    // empty.
    fw::WebAssets without_index { std::span(files).first(4), {}, {} };
    EXPECT_EQ(fw::page_and_named_files(without_index, "/nowhere"), Keys {});

    // The page was decoded while it was read: its request finds it decoded.
    auto decoded = assets.get("/index.html");
    ASSERT_TRUE(decoded);
    // Reading the page's links decoded it, and a later get returns that same buffer.
    EXPECT_EQ(assets.get("/index.html")->data(), decoded->data());
}

TEST(Assets, NoncePlaceholdersGetFreshNoncesInPageAndPolicy)
{
    Fixture f;
    // Starts at 7, so the script placeholder gets 7 and the style placeholder 8, in document
    // order.
    uint64_t next = 7;
    auto nonce = [&] { return next++; };
    auto served
        = fw::serve_asset(f.assets(), "default-src 'self'; script-src 'self' https://x.test", "/nonce.html", nonce);
    ASSERT_TRUE(served);
    EXPECT_EQ(body_of(*served), "<script nonce=\"7\"></script><style nonce=\"8\"></style>");
    EXPECT_EQ(*served->policy,
        "default-src 'self'; script-src 'self' https://x.test 'nonce-7' 'sha256-AAAA' 'sha256-BBBB'; "
        "style-src 'self' 'nonce-8'");
}

TEST(Assets, PolicyWithoutHashesOrNoncesIsUnchanged)
{
    std::string html = "<p>plain</p>";
    // With no hashes and no placeholders in the HTML, the policy passes through untouched.
    EXPECT_EQ(fw::page_policy("default-src 'self'; img-src data:", html, {}, counter_nonce),
        "default-src 'self'; img-src data:");
}

TEST(Assets, PercentDecoding)
{
    struct Case {
        char const* in;
        char const* out;
    } const cases[] = {
        { "a%20b", "a b" },
        { "%41%42", "AB" },
        { "100%", "100%" },
        { "%zz", "%zz" },
        { "%4", "%4" },
        { "%C3%A9", "\xC3\xA9" },
        { "%C3", "\xEF\xBF\xBD" },
        { "%ED%A0%80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD" },
    };
    for (auto const& c : cases)
        EXPECT_EQ(fw::percent_decode(c.in), c.out) << c.in;
}

}
