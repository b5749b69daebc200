#pragma once

#include "framework/desktop.h"
#include "framework/result.h"
#include "framework/shared_bytes.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace fw {

struct AssetFile {
    std::string_view key; // "/index.html"
    std::span<uint8_t const> bytes; // Brotli-compressed unless stored
    // Kept as it is: formats that are compressed already (PNG) gain nothing from Brotli.
    bool stored { false };
};

// The files decoded so far: each is decoded at most once per run, and the table's copies share them.
class DecodedAssets {
public:
    // The file's bytes; nothing when they do not decode.
    std::optional<SharedBytes> get(AssetFile const& file);

private:
    std::mutex m_lock;
    std::vector<std::pair<AssetFile const*, std::shared_ptr<Bytes const>>> m_decoded; // null: damaged
};

struct PageHashes {
    std::string_view page;
    std::span<std::string_view const> hashes;
};

// The embedded web application: the files keyed by path, sorted by key.
struct WebAssets {
    std::span<AssetFile const> files;
    std::span<std::string_view const> script_hashes;
    std::span<PageHashes const> page_hashes;
    std::shared_ptr<DecodedAssets> decoded { std::make_shared<DecodedAssets>() };

    // The file's bytes, or nothing when the key is absent or the file does not decompress.
    std::optional<SharedBytes> get(std::string_view key) const;
    bool contains(std::string_view key) const;
    // The entry of the key, or null.
    AssetFile const* file(std::string_view key) const;
    // The global script hashes followed by the page's own.
    std::vector<std::string> csp_hashes(std::string_view page) const;
};

// The table generated from web/dist at build time.
WebAssets embedded_web_assets();

// The key of the page a request path is answered from, followed by the keys of the embedded files
// the page names in its src and href attributes, each once. Reading them ahead of the page's
// requests decodes them while the web view starts.
std::vector<std::string> page_and_named_files(WebAssets const& assets, std::string_view request_path);

std::string percent_decode(std::string_view text);
// The Content-Type of a key, from its extension (static text).
std::string_view content_type_for(std::string_view key);

// Source of the 64-bit nonces for page policies.
using NonceSource = std::function<uint64_t()>;

// The configured policy with the page's nonces and hash sources added; the page's nonce
// placeholders are replaced in html.
std::string page_policy(std::string const& configured_policy, std::string& html, std::vector<std::string> const& hashes,
    NonceSource const& nonce);

struct ServedAsset {
    std::string_view key; // the table's own key: lives as long as the table's files
    std::string_view content_type; // static text
    SharedBytes body;
    std::optional<std::string> policy; // the Content-Security-Policy header of HTML pages
};

// Answers a request path of the program's own origin: "asset not found: <path>" when nothing
// serves it, even after the fallbacks.
Result<ServedAsset> serve_asset(WebAssets const& assets, std::string const& configured_policy,
    std::string_view request_path, NonceSource const& nonce);

}
