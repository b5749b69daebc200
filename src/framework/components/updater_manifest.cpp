/*
 * Reads and checks a release manifest and a package's signed comment for one platform.
 * update_target_for names the platform from an ELF identity's machine, word class and byte order.
 * read_update_manifest parses the JSON manifest, validates its version, date, notes and the
 * platform entry's URL and base64 signature, and returns them with the signature decoded.
 * check_release_comment confirms that the signature's trusted comment names the same target and
 * version text and that this version is newer than the running one. Each failure returns an error
 * naming the field at fault.
 */
#include "framework/components/updater_manifest.h"

#include "framework/json_body.h"
#include "framework/utf8.h"

#include <algorithm>
#include <cctype>
#include <elf.h>
#include <optional>
#include <sodium.h>
#include <vector>

namespace fw {

namespace {

constexpr size_t MAX_URL = 4096;
constexpr size_t MAX_SIGNATURE = 8192;

// Callers use this as the bounds check for number: when it returns true, every index from at to at
// + count - 1 exists and holds an ASCII digit.
bool digits(std::string_view text, size_t at, size_t count)
{
    if (at + count > text.size())
        return false;
    return std::all_of(
        text.begin() + long(at), text.begin() + long(at + count), [](char c) { return c >= '0' && c <= '9'; });
}

// Assumes digits has accepted the same range; "09" at 0 with count 2 gives 0 * 10 + 0 = 0, then 0
// * 10 + 9 = 9.
int number(std::string_view text, size_t at, size_t count)
{
    int value = 0;
    for (size_t i = at; i < at + count; ++i)
        value = value * 10 + (text[i] - '0');
    return value;
}

// "2026-12-01T09:30:00Z", with optional fractions of a second and a numeric offset instead of "Z".
bool is_rfc3339(std::string_view text)
{
    // Once text.size() < 20 fails, the direct indexes 4 to 16 are in range, because || stops at
    // the first failing test.
    if (!digits(text, 0, 4) || text.size() < 20 || text[4] != '-' || !digits(text, 5, 2) || text[7] != '-'
        || !digits(text, 8, 2) || (text[10] != 'T' && text[10] != 't') || !digits(text, 11, 2) || text[13] != ':'
        || !digits(text, 14, 2) || text[16] != ':' || !digits(text, 17, 2))
        return false;
    int month = number(text, 5, 2), day = number(text, 8, 2);
    // A seconds value of 60 passes, so a leap second is accepted; days are checked only against 1
    // to 31.
    if (month < 1 || month > 12 || day < 1 || day > 31 || number(text, 11, 2) > 23 || number(text, 14, 2) > 59
        || number(text, 17, 2) > 60)
        return false;
    size_t at = 19;
    // A dot must be followed by at least one digit: "…:00.5Z" passes, "…:00.Z" fails.
    if (at < text.size() && text[at] == '.') {
        size_t start = ++at;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9')
            ++at;
        if (at == start)
            return false;
    }
    // Whatever follows the seconds or fraction must be exactly "Z", "z" or an offset like
    // "+02:00"; "2026-12-01T09:30:00+0200" fails because its zone is 5 characters long.
    auto zone = text.substr(at);
    if (zone == "Z" || zone == "z")
        return true;
    return zone.size() == 6 && (zone[0] == '+' || zone[0] == '-') && digits(zone, 1, 2) && zone[3] == ':'
        && digits(zone, 4, 2) && number(zone, 1, 2) <= 23 && number(zone, 4, 2) <= 59;
}

bool is_https_url(std::string_view url)
{
    if (url.size() > MAX_URL || url.size() < 9)
        return false;
    // Spaces, control characters and DEL are rejected anywhere in the address.
    for (char c : url)
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f)
            return false;
    std::string scheme(url.substr(0, 8));
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    if (scheme != "https://")
        return false;
    char first = url[8];
    return first != '/' && first != '?' && first != '#' && first != ':' && first != '@';
}

// where prefixes the key in messages, so a missing url in an entry reads as
// "platforms.linux-x86_64.url".
Result<std::string> field_text(Json const& object, char const* key, std::string const& where)
{
    auto it = object.find(key);
    if (it == object.end())
        return error("the release manifest has no \"" + where + key + "\"");
    if (!it->is_string())
        return error("the release manifest's \"" + where + key + "\" is not a text");
    return it->get<std::string>();
}

}

std::string update_target_for(ElfIdentity const& identity)
{
    // For example, an x86-64 machine with a 32-bit word class names "linux-x32", and a
    // little-endian ARM names "linux-armv7".
    bool wide = identity.word_class == ELFCLASS64;
    bool little = identity.byte_order == ELFDATA2LSB;
    char const* name = nullptr;
    switch (identity.machine) {
    case EM_X86_64:
        name = wide ? "x86_64" : "x32";
        break;
    case EM_AARCH64:
        name = little ? "aarch64" : "aarch64_be";
        break;
    case EM_386:
        name = "i686";
        break;
    case EM_ARM:
        name = little ? "armv7" : "armv7eb";
        break;
    case EM_RISCV:
        name = wide ? "riscv64" : "riscv32";
        break;
    case EM_PPC64:
        name = little ? "ppc64le" : "ppc64";
        break;
    case EM_S390:
        name = wide ? "s390x" : "s390";
        break;
    case MACHINE_LOONGARCH:
        name = wide ? "loongarch64" : "loongarch32";
        break;
    default:
        break;
    }
    if (name)
        return std::string("linux-") + name;
    // A processor without a release: a name no manifest uses for another.
    return "linux-machine" + std::to_string(identity.machine) + (wide ? "-64" : "-32") + (little ? "le" : "be");
}

Result<UpdateManifest> read_update_manifest(std::string_view bytes, std::string_view target)
{
    // The size limit is checked before the bytes are copied and parsed.
    if (bytes.size() > MAX_MANIFEST_BYTES)
        return error("the release manifest is larger than " + std::to_string(MAX_MANIFEST_BYTES) + " bytes");
    auto body = parse_json_body(std::vector<uint8_t>(bytes.begin(), bytes.end()));
    if (!body)
        return error("the release manifest is not JSON: " + body.error());
    // A key given twice is refused rather than letting one value silently win; the first such key
    // is named.
    if (!body->duplicate_keys.empty())
        return error("the release manifest gives \"" + excerpt(body->duplicate_keys.front()) + "\" twice");
    Json const& root = body->value;
    if (!root.is_object())
        return error("the release manifest is not a JSON object");

    UpdateManifest manifest;
    auto version = field_text(root, "version", "");
    if (!version)
        return error(version.error());
    // version_text keeps the text exactly as written, because check_release_comment compares the
    // signed version against this text rather than the parsed value.
    auto parsed = Version::parse(*version);
    if (!parsed)
        return error("the release manifest's version \"" + excerpt(*version) + "\" is not a semantic version");
    manifest.version = *parsed;
    manifest.version_text = *version;

    auto date = field_text(root, "pub_date", "");
    if (!date)
        return error(date.error());
    if (!is_rfc3339(*date))
        return error("the release manifest's pub_date \"" + excerpt(*date) + "\" is not an RFC 3339 date and time");
    manifest.pub_date = *date;

    auto notes = field_text(root, "notes", "");
    if (!notes)
        return error(notes.error());
    manifest.notes = *notes;

    auto platforms = root.find("platforms");
    if (platforms == root.end())
        return error("the release manifest has no \"platforms\"");
    if (!platforms->is_object())
        return error("the release manifest's \"platforms\" is not an object");
    // Only the entry for this target is read; entries for other platforms are not validated.
    auto entry = platforms->find(std::string(target));
    if (entry == platforms->end())
        return error("the release manifest offers no package for " + std::string(target));
    if (!entry->is_object())
        return error("the release manifest's entry for " + std::string(target) + " is not an object");
    std::string where = "platforms." + std::string(target) + ".";

    auto url = field_text(*entry, "url", where);
    if (!url)
        return error(url.error());
    if (!is_https_url(*url))
        return error("the release manifest's package address is not an HTTPS URL");
    manifest.url = *url;

    auto signature = field_text(*entry, "signature", where);
    if (!signature)
        return error(signature.error());
    // A buffer as long as the base64 text is always enough, since decoding yields fewer bytes than
    // it reads.
    if (signature->empty() || signature->size() > MAX_SIGNATURE)
        return error("the release manifest's signature is empty or too long");
    std::string decoded(signature->size(), '\0');
    size_t length = 0;
    char const* end = nullptr;
    // With no ignored characters, decoding stops at the first character outside the alphabet, and
    // the end check turns any unread trailing text into an error; "AAAA" decodes to 3 bytes and
    // the buffer shrinks to length.
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(decoded.data()), decoded.size(), signature->data(),
            signature->size(), nullptr, &length, &end, sodium_base64_VARIANT_ORIGINAL)
            != 0
        || end != signature->data() + signature->size())
        return error("the release manifest's signature is not base64");
    decoded.resize(length);
    manifest.signature = std::move(decoded);
    return manifest;
}

Result<void> check_release_comment(
    std::string_view trusted_comment, UpdateManifest const& manifest, std::string_view target, Version const& running)
{
    std::optional<std::string_view> version, signed_target;
    size_t at = 0;
    // The comment splits on spaces and tabs into name:value fields; fields without a colon and
    // unknown names are skipped, and the value is everything after the first colon, so
    // "target:a:b" gives "a:b".
    while (at < trusted_comment.size()) {
        while (at < trusted_comment.size() && (trusted_comment[at] == ' ' || trusted_comment[at] == '\t'))
            ++at;
        size_t end = at;
        while (end < trusted_comment.size() && trusted_comment[end] != ' ' && trusted_comment[end] != '\t')
            ++end;
        auto field = trusted_comment.substr(at, end - at);
        at = end;
        size_t colon = field.find(':');
        if (colon == std::string_view::npos)
            continue;
        auto name = field.substr(0, colon);
        auto value = field.substr(colon + 1);
        // Naming version or target twice is an error, so one signed field cannot be followed by a
        // different one.
        if (name == "version") {
            if (version)
                return error("the package's signature names its version twice");
            version = value;
        } else if (name == "target") {
            if (signed_target)
                return error("the package's signature names its platform twice");
            signed_target = value;
        }
    }
    if (!version || !signed_target)
        return error("the package's signature does not name its version and platform");
    if (*signed_target != target)
        return error("the package was signed for " + excerpt(*signed_target) + ", not " + std::string(target));
    // Version texts must match exactly: "1.2.0" and "01.2.0" differ even if they parse alike.
    if (*version != manifest.version_text)
        return error(
            "the package was signed as version " + excerpt(*version) + ", not " + excerpt(manifest.version_text));
    // The newer-than test uses the parsed versions, so an equal release is refused as well as an
    // older one.
    if (!(manifest.version > running))
        return error(
            "the package's version " + excerpt(manifest.version_text) + " is not newer than " + running.to_string());
    return {};
}

}
