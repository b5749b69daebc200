/*
 * Serves the embedded web application's files from a table sorted by key. A request path is turned
 * into candidate keys, and each key is found by binary search. A file's Brotli bytes are decoded
 * once and cached in the shared DecodedAssets. HTML pages are copied so that their nonce
 * placeholders can be filled, and a Content-Security-Policy is built from the configured policy
 * plus those nonces and the hashes. serve_asset tries the path as a key unchanged before the
 * general route, whose fallbacks end at "/index.html". page_and_named_files uses the same lookup
 * to list a page and the files it links.
 */
#include "framework/assets.h"

#include "framework/percent.h"
#include "framework/utf8.h"

#include <algorithm>
#include <array>
#include <brotli/decode.h>

namespace fw {

namespace {

// lower_bound needs files sorted by key in ascending order. The first key not less than the wanted
// one must equal it: with keys "/a.js" and "/index.html", looking up "/b" lands on "/index.html"
// and gives null.
AssetFile const* find(std::span<AssetFile const> files, std::string_view key)
{
    auto it = std::lower_bound(
        files.begin(), files.end(), key, [](AssetFile const& f, std::string_view k) { return f.key < k; });
    if (it == files.end() || it->key != key)
        return nullptr;
    return &*it;
}

// Streams the whole input through a 64 KiB buffer and appends what each call wrote. The loop
// repeats only while the decoder asks for more output room. Any other result ends it, and only
// SUCCESS counts, since all the input was given at once.
std::optional<Bytes> decompress(std::span<uint8_t const> input)
{
    auto* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
    if (!state)
        return std::nullopt;
    Bytes output;
    size_t available_in = input.size();
    uint8_t const* next_in = input.data();
    uint8_t buffer[64 * 1024];
    BrotliDecoderResult result;
    do {
        size_t available_out = sizeof buffer;
        uint8_t* next_out = buffer;
        result = BrotliDecoderDecompressStream(state, &available_in, &next_in, &available_out, &next_out, nullptr);
        output.insert(output.end(), buffer, next_out);
    } while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT);
    // Freed before the result is checked, so neither outcome leaks the decoder.
    BrotliDecoderDestroyInstance(state);
    // Trailing bytes after the stream count as damage too.
    if (result != BROTLI_DECODER_RESULT_SUCCESS || available_in != 0)
        return std::nullopt;
    return output;
}

// Strips only spaces and tabs.
std::string_view trim(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// One policy directive: its name, then its source tokens in order.
struct Directive {
    std::string name;
    std::vector<std::string> sources;
};

// Splits on ';' and then on single spaces, skipping the empty tokens that repeated spaces leave
// and the empty parts. "default-src 'self';  img-src  data:;" gives default-src ['self'] and
// img-src [data:]. A trailing ';' makes start equal size(), which yields one empty part and then
// stops. An empty policy gives no directives.
std::vector<Directive> parse_policy(std::string const& policy)
{
    std::vector<Directive> directives;
    size_t start = 0;
    while (start <= policy.size()) {
        auto end = policy.find(';', start);
        auto part
            = trim(std::string_view(policy).substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (!part.empty()) {
            Directive d;
            size_t i = 0;
            while (i < part.size()) {
                auto space = part.find(' ', i);
                auto token = part.substr(i, space == std::string_view::npos ? std::string_view::npos : space - i);
                if (!token.empty()) {
                    if (d.name.empty())
                        d.name = std::string(token);
                    else
                        d.sources.emplace_back(token);
                }
                if (space == std::string_view::npos)
                    break;
                i = space + 1;
            }
            directives.push_back(std::move(d));
        }
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return directives;
}

// Joins directives with "; " and sources with single spaces, so the output is normalized whatever
// spacing the input had.
std::string write_policy(std::vector<Directive> const& directives)
{
    std::string out;
    for (auto const& d : directives) {
        if (!out.empty())
            out += "; ";
        out += d.name;
        for (auto const& s : d.sources)
            out += " " + s;
    }
    return out;
}

// Replaces each placeholder occurrence by a fresh nonce; returns the nonces used.
std::vector<uint64_t> fill_nonces(std::string& html, std::string_view placeholder, NonceSource const& nonce)
{
    std::vector<uint64_t> used;
    size_t at = 0;
    while ((at = html.find(placeholder, at)) != std::string::npos) {
        auto value = nonce();
        auto text = std::to_string(value);
        html.replace(at, placeholder.size(), text);
        // Skips past the inserted number so the search resumes after it. Each occurrence takes its
        // own nonce() call.
        at += text.size();
        used.push_back(value);
    }
    return used;
}

void extend(std::vector<Directive>& directives, std::string const& name, std::vector<uint64_t> const& nonces,
    std::vector<std::string> const& hashes)
{
    // With nothing to add, the policy is left as configured and no directive is created.
    if (nonces.empty() && hashes.empty())
        return;
    // The first directive with that name is extended; when none exists, a new one is appended at
    // the end.
    auto it = std::find_if(directives.begin(), directives.end(), [&](Directive const& d) { return d.name == name; });
    if (it == directives.end()) {
        directives.push_back(Directive { name, {} });
        it = directives.end() - 1;
    }
    // 'self' is added once, so a directive that now lists nonces or hashes still allows files from
    // the page's own origin.
    if (std::find(it->sources.begin(), it->sources.end(), "'self'") == it->sources.end())
        it->sources.push_back("'self'");
    for (auto n : nonces)
        it->sources.push_back("'nonce-" + std::to_string(n) + "'");
    for (auto const& h : hashes)
        it->sources.push_back(h);
}

}

// Stored files are served straight from the table's bytes, without the lock. Other files are
// cached under their AssetFile address. The cache is kept sorted with std::less<>, which orders
// unrelated pointers. A failed decode is cached as null, so it is not retried and gives nothing
// each time. The lock is held across decompression.
std::optional<SharedBytes> DecodedAssets::get(AssetFile const& file)
{
    if (file.stored)
        return SharedBytes::static_bytes(file.bytes);
    std::lock_guard guard(m_lock);
    auto it = std::lower_bound(m_decoded.begin(), m_decoded.end(), &file,
        [](auto const& entry, AssetFile const* wanted) { return std::less<>()(entry.first, wanted); });
    if (it == m_decoded.end() || it->first != &file) {
        std::shared_ptr<Bytes const> bytes;
        if (auto decoded = decompress(file.bytes))
            bytes = std::make_shared<Bytes const>(std::move(*decoded));
        it = m_decoded.emplace(it, &file, std::move(bytes));
    }
    if (!it->second)
        return std::nullopt;
    // The returned bytes share ownership of the cached vector.
    return SharedBytes(it->second, std::span<uint8_t const>(*it->second));
}

std::optional<SharedBytes> WebAssets::get(std::string_view key) const
{
    auto const* file = find(files, key);
    if (!file || !decoded)
        return std::nullopt;
    return decoded->get(*file);
}

AssetFile const* WebAssets::file(std::string_view key) const
{
    return find(files, key);
}

bool WebAssets::contains(std::string_view key) const
{
    return find(files, key) != nullptr;
}

// The global hashes come first. Every page_hashes entry whose page matches is appended in table
// order.
std::vector<std::string> WebAssets::csp_hashes(std::string_view page) const
{
    std::vector<std::string> hashes(script_hashes.begin(), script_hashes.end());
    for (auto const& entry : page_hashes)
        if (entry.page == page)
            hashes.insert(hashes.end(), entry.hashes.begin(), entry.hashes.end());
    return hashes;
}

// A '%' followed by two hex digits becomes that byte, so "a%2Fb" gives "a/b". "%zz" and a '%' near
// the end are kept as they are. The bytes pass through utf8_lossy before being returned.
std::string percent_decode(std::string_view text)
{
    std::string bytes;
    bytes.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            int hi = hex_digit(text[i + 1]);
            int lo = hex_digit(text[i + 2]);
            if (hi >= 0 && lo >= 0) {
                bytes += char(hi * 16 + lo);
                i += 2;
                continue;
            }
        }
        bytes += text[i];
    }
    return utf8_lossy(bytes);
}

// The extension runs from the last dot of the last path segment and must match exactly, case
// included. "/a.min.JS" yields ".JS", which matches nothing, so it is served as octet-stream. A
// name without a dot is checked against the one special file name.
std::string_view content_type_for(std::string_view key)
{
    static constexpr std::pair<std::string_view, std::string_view> TYPES[] = {
        { ".html", "text/html" },
        { ".js", "text/javascript" },
        { ".mjs", "text/javascript" },
        { ".css", "text/css" },
        { ".png", "image/png" },
        { ".svg", "image/svg+xml" },
        { ".ico", "image/x-icon" },
        { ".jpg", "image/jpeg" },
        { ".jpeg", "image/jpeg" },
        { ".gif", "image/gif" },
        { ".webp", "image/webp" },
        { ".json", "application/json" },
        { ".webmanifest", "application/manifest+json" },
        { ".woff2", "font/woff2" },
        { ".woff", "font/woff" },
        { ".txt", "text/plain" },
        { ".wasm", "application/wasm" },
        { ".mp3", "audio/mpeg" },
        { ".wav", "audio/wav" },
    };
    auto slash = key.rfind('/');
    auto name = slash == std::string_view::npos ? key : key.substr(slash + 1);
    auto dot = name.rfind('.');
    if (dot != std::string_view::npos) {
        auto ext = name.substr(dot);
        for (auto const& [e, type] : TYPES)
            if (ext == e)
                return type;
    }
    if (name == "apple-app-site-association")
        return "application/json";
    return "application/octet-stream";
}

// Script placeholders are filled before style ones, and each occurrence gets a distinct nonce.
// Hashes go only to script-src.
std::string page_policy(std::string const& configured_policy, std::string& html, std::vector<std::string> const& hashes,
    NonceSource const& nonce)
{
    auto script_nonces = fill_nonces(html, "{{__LUMIVANE_SCRIPT_NONCE__}}", nonce);
    auto style_nonces = fill_nonces(html, "{{__LUMIVANE_STYLE_NONCE__}}", nonce);
    auto directives = parse_policy(configured_policy);
    extend(directives, "script-src", script_nonces, hashes);
    extend(directives, "style-src", style_nonces, {});
    return write_policy(directives);
}

namespace {

// The path a request names, without query, fragment, leading and trailing slash; "index.html" for
// the root.
std::string request_file(std::string_view request_path)
{
    // The path alone: a query or fragment never names a file.
    auto end = request_path.find_first_of("?#");
    // Only one trailing slash is removed, so "/docs/" becomes "docs", and "/" becomes empty and
    // then "index.html".
    std::string_view raw = request_path.substr(0, end);
    if (raw.ends_with('/'))
        raw.remove_suffix(1);
    auto path = percent_decode(raw);
    if (path.starts_with('/'))
        path.erase(0, 1);
    if (path.empty())
        path = "index.html";
    return path;
}

// The keys a request may be answered from, in the order they are tried.
std::array<std::string, 4> candidate_keys(std::string const& path)
{
    // For "docs" the candidates are "/docs", "/docs.html", "/docs/index.html" and "/index.html".
    // The last makes any unmatched path fall back to the main page.
    auto const base = "/" + path;
    return { base, base + ".html", base + "/index.html", "/index.html" };
}

// The characters treated as whitespace before an attribute name.
bool is_space(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

}

// Only the first candidate present is kept. Only pages ending in ".html" are scanned for links.
std::vector<std::string> page_and_named_files(WebAssets const& assets, std::string_view request_path)
{
    std::vector<std::string> keys;
    for (auto const& key : candidate_keys(request_file(request_path)))
        if (assets.contains(key)) {
            keys.push_back(key);
            break;
        }
    if (keys.empty() || !keys.front().ends_with(".html"))
        return keys;
    auto page = assets.get(keys.front());
    if (!page)
        return keys;
    std::string_view html(reinterpret_cast<char const*>(page->data()), page->size());
    for (std::string_view attribute : { "src=\"", "href=\"" }) {
        for (auto at = html.find(attribute); at != std::string_view::npos; at = html.find(attribute, at + 1)) {
            // The attribute must follow whitespace, so "data-src=\"" is not taken for src.
            if (at == 0 || !is_space(html[at - 1]))
                continue;
            auto start = at + attribute.size();
            auto end = html.find('"', start);
            // An unclosed quote ends the scan for this attribute.
            if (end == std::string_view::npos)
                break;
            auto value = html.substr(start, end - start);
            // Only paths on the page's own origin name embedded files.
            if (!value.starts_with('/') || value.starts_with("//"))
                continue;
            // The query or fragment is dropped and the rest percent-decoded. The value is then
            // kept only if it is a table key not already listed.
            auto key = percent_decode(value.substr(0, value.find_first_of("?#")));
            if (assets.contains(key) && std::find(keys.begin(), keys.end(), key) == keys.end())
                keys.push_back(std::move(key));
        }
    }
    return keys;
}

namespace {

// The request path when it names its key as it stands, as most requests do: a leading slash, and
// nothing that the general path would change (no query, fragment, escape or trailing slash, and
// well-formed UTF-8).
std::optional<std::string_view> plain_key(std::string_view request_path)
{
    // "/" is excluded because it must become "/index.html". A trailing slash is excluded because
    // the general route strips it.
    if (request_path.size() < 2 || request_path.front() != '/' || request_path.back() == '/')
        return std::nullopt;
    if (request_path.find_first_of("?#%") != std::string_view::npos || !is_valid_utf8(request_path))
        return std::nullopt;
    return request_path;
}

std::optional<ServedAsset> serve_file(
    WebAssets const& assets, std::string const& configured_policy, std::string_view key, NonceSource const& nonce)
{
    auto const* file = assets.file(key);
    if (!file || !assets.decoded)
        return std::nullopt;
    auto bytes = assets.decoded->get(*file);
    if (!bytes)
        return std::nullopt;
    ServedAsset served;
    served.key = file->key;
    if (file->key.ends_with(".html")) {
        // HTML is copied because placeholders are replaced on every request, so each response
        // carries its own nonces. The body keeps that copy alive, while other files share the
        // cached bytes.
        auto html = std::make_shared<std::string>(bytes->begin(), bytes->end());
        served.policy = page_policy(configured_policy, *html, assets.csp_hashes(file->key), nonce);
        std::span<uint8_t const> view(reinterpret_cast<uint8_t const*>(html->data()), html->size());
        served.body = SharedBytes(std::move(html), view);
        served.content_type = "text/html; charset=utf-8";
    } else {
        served.body = std::move(*bytes);
        served.content_type = content_type_for(file->key);
    }
    return served;
}

}

Result<ServedAsset> serve_asset(WebAssets const& assets, std::string const& configured_policy,
    std::string_view request_path, NonceSource const& nonce)
{
    // When the plain key misses, the general route still runs, and its fallbacks can serve the
    // request.
    if (auto key = plain_key(request_path))
        if (auto served = serve_file(assets, configured_policy, *key, nonce))
            return std::move(*served);
    auto const path = request_file(request_path);
    for (auto const& key : candidate_keys(path))
        if (auto served = serve_file(assets, configured_policy, key, nonce))
            return std::move(*served);
    // The path is reported after decoding. This is reached only when even "/index.html" is absent
    // or fails to decode.
    return error("asset not found: " + path);
}

}
