/*
 * Handles links of the program's configured URL schemes on the desktop. The schemes come from the
 * "deep-link" plugin settings. setup reads them and takes a matching link from the start-up
 * command line. handle_args does the same for a second launch's command line and also emits
 * DEEP_LINK_EVENT. The current link list is shared between these calls and get_current, and m_lock
 * guards it. register_scheme writes a desktop entry for one scheme and makes that entry the
 * scheme's default handler in the user's mimeapps.list.
 */
#include "framework/components/deep_link.h"

#include "framework/app.h"
#include "framework/atomic_file.h"
#include "framework/link_url.h"
#include "framework/platform.h"
#include "framework/process_args.h"
#include "framework/system.h"
#include "framework/utf8.h"

#include <fstream>
#include <iterator>

namespace fw {

std::vector<std::string> configured_schemes(Config const& config)
{
    std::vector<std::string> schemes;
    // "desktop" may be one object or an array of objects, and each object may carry a "schemes"
    // array. Non-string schemes are skipped, and duplicates are kept. For example, desktop
    // [{"schemes":["a","b"]},{"schemes":["a"]}] gives a, b, a.
    Json const* settings = config.plugin_settings("deep-link");
    if (!settings || !settings->is_object())
        return schemes;
    auto desktop = settings->find("desktop");
    if (desktop == settings->end())
        return schemes;
    auto collect = [&](Json const& entry) {
        auto list = entry.find("schemes");
        if (!entry.is_object() || list == entry.end() || !list->is_array())
            return;
        for (auto const& scheme : *list)
            if (scheme.is_string())
                schemes.push_back(scheme.get<std::string>());
    };
    if (desktop->is_array()) {
        // Array members that are not objects are skipped without an error.
        for (auto const& entry : *desktop)
            if (entry.is_object())
                collect(entry);
    } else if (desktop->is_object()) {
        collect(*desktop);
    }
    return schemes;
}

std::optional<std::string> link_from_args(std::vector<std::string> const& args, std::vector<std::string> const& schemes)
{
    if (args.size() != 2)
        return std::nullopt;
    auto url = parse_link_url(args[1]);
    if (!url)
        return std::nullopt;
    for (auto const& scheme : schemes) {
        // Only ASCII letters of the configured scheme are lower-cased, and the parsed URL's scheme
        // is compared as it stands. A configured "MyApp" therefore matches a URL whose parsed
        // scheme is "myapp". The first matching scheme wins, and the normalised href is returned.
        std::string wanted = scheme;
        for (auto& c : wanted)
            if (c >= 'A' && c <= 'Z')
                c = char(c - 'A' + 'a');
        if (url->scheme == wanted)
            return url->href;
    }
    return std::nullopt;
}

DeepLink::DeepLink(ArgsSource args)
    : m_args(args ? std::move(args) : ArgsSource(process_arguments))
{
}

Result<void> DeepLink::setup(App& app)
{
    // handle_args matches against m_schemes, so links that arrive before setup match no scheme.
    m_schemes = configured_schemes(app.config());
    // The start-up link is only stored, with no event. Pages pick it up through get_current.
    if (auto link = link_from_args(m_args(), m_schemes)) {
        std::lock_guard guard(m_lock);
        // The list is replaced, not extended, so it holds just the latest link.
        m_current = std::vector<std::string> { *link };
    }
    return {};
}

CommandTable DeepLink::commands() const
{
    static constexpr Command COMMANDS[] = {
        answered<&DeepLink::get_current>("get_current"),
    };
    return COMMANDS;
}

Result<Json> DeepLink::get_current(App&, Invocation&) const
{
    auto links = current();
    // With no link yet, the reply is JSON null instead of an empty array.
    return links ? Json(*links) : Json();
}

void DeepLink::handle_args(App& app, std::vector<std::string> const& args)
{
    auto link = link_from_args(args, m_schemes);
    if (!link)
        return;
    {
        // The link is stored before the event goes out, so a page that reacts by calling
        // get_current already sees it. m_lock is not held across emit.
        std::lock_guard guard(m_lock);
        m_current = std::vector<std::string> { *link };
    }
    app.emit(DEEP_LINK_EVENT, Json::array({ *link }));
}

std::optional<std::vector<std::string>> DeepLink::current() const
{
    std::lock_guard guard(m_lock);
    // Returns a copy taken under the lock, so callers never touch m_current unguarded.
    return m_current;
}

Result<std::string> desktop_exec_line(std::filesystem::path const& program)
{
    std::string path = program.string();
    // The path must start with '/' and be valid UTF-8 before any quoting is done.
    if (path.empty() || path[0] != '/')
        return error("the program's path is not absolute: " + path);
    if (!is_valid_utf8(path))
        return error("the program's path is not valid UTF-8");
    // Inside a quoted argument, ", `, $ and \ take a backslash; the value as a whole is a string
    // of the format, whose own escape doubles every backslash again. A "%" would start a field
    // code and is written twice. Control characters cannot be carried at all.
    std::string quoted = "\"";
    for (char c : path) {
        auto byte = static_cast<unsigned char>(c);
        // Bytes 0x00 to 0x1F and 0x7F are refused. Bytes from 0x80 up pass through, since the
        // UTF-8 check already accepted them.
        if (byte < 0x20 || byte == 0x7F)
            return error("the program's path holds a control character");
        switch (c) {
        // These produce two backslash characters and then the character itself. For example,
        // /opt/a$b becomes "/opt/a\\$b" in the entry's text.
        case '"':
        case '`':
        case '$':
            quoted += "\\\\";
            quoted += c;
            break;
        // A single backslash in the path becomes four backslashes: two for the argument quoting,
        // doubled again by the format's string escape.
        case '\\':
            quoted += "\\\\\\\\";
            break;
        case '%':
            quoted += "%%";
            break;
        default:
            quoted += c;
        }
    }
    // %u is the field code that the desktop replaces with the clicked link, passed as one
    // argument.
    quoted += "\" %u";
    return quoted;
}

std::string scheme_desktop_entry(std::string const& app_name, std::string const& exec_line, std::string const& scheme)
{
    // CR and LF are removed so the application name cannot spill past its own Name= line.
    std::string name;
    for (char c : app_name)
        if (c != '\n' && c != '\r')
            name += c;
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name="
        + name
        + "\n"
          "Exec="
        + exec_line
        + "\n"
          "MimeType=x-scheme-handler/"
        + scheme
        + ";\n"
          "NoDisplay=true\n"
          "Terminal=false\n";
}

std::string merge_mimeapps(std::string_view existing, std::string const& mime_type, std::string const& desktop_id)
{
    std::vector<std::string> lines;
    // The text is split at '\n'. A final newline adds no empty line, so "a\nb\n" gives ["a","b"],
    // while "a\n\nb" gives ["a","","b"].
    for (size_t start = 0; start < existing.size();) {
        size_t end = existing.find('\n', start);
        if (end == std::string_view::npos)
            end = existing.size();
        lines.emplace_back(existing.substr(start, end - start));
        start = end + 1;
    }
    // The whole value is replaced, so other handlers listed for the same MIME type are dropped.
    // For example, x-scheme-handler/foo=other.desktop; becomes x-scheme-handler/foo=<desktop_id>;.
    std::string const entry = mime_type + "=" + desktop_id + ";";
    auto trim = [](std::string const& s) {
        size_t b = s.find_first_not_of(" \t\r");
        size_t e = s.find_last_not_of(" \t\r");
        return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
    };
    bool in_section = false;
    bool section_found = false;
    bool written = false;
    std::vector<std::string> out;
    // Keeps the entry next to the section's other lines, before any blank lines that end it.
    auto append_to_section = [&] {
        size_t at = out.size();
        while (at > 0 && trim(out[at - 1]).empty())
            --at;
        out.insert(out.begin() + long(at), entry);
        written = true;
    };
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string line = trim(lines[i]);
        // On leaving a [Default Applications] section that never held the key, the entry is added
        // at that section's end.
        if (line.starts_with("[")) {
            if (in_section && !written)
                append_to_section();
            // If the section header appears more than once, the entry is written only once.
            // Matching keys in later copies are dropped.
            in_section = line == "[Default Applications]";
            section_found = section_found || in_section;
            out.push_back(lines[i]);
            continue;
        }
        if (in_section) {
            auto equals = line.find('=');
            // Keys are compared after trimming. The first match is replaced in place, and any
            // later matches are removed.
            if (equals != std::string::npos && trim(line.substr(0, equals)) == mime_type) {
                if (!written)
                    out.push_back(entry);
                written = true;
                continue;
            }
        }
        out.push_back(lines[i]);
    }
    if (in_section && !written)
        append_to_section();
    // When no section exists, one is appended at the end. It is preceded by a blank line unless
    // the file is empty or already ends in one.
    if (!section_found) {
        if (!out.empty() && !trim(out.back()).empty())
            out.emplace_back();
        out.emplace_back("[Default Applications]");
        out.push_back(entry);
    }
    std::string text;
    // Every line gets a '\n', so a file that lacked a final newline differs from the merge and
    // gets rewritten once.
    for (auto const& line : out)
        text += line + "\n";
    return text;
}

std::string scheme_desktop_id(std::string const& identifier, std::string const& scheme)
{
    // For example, identifier "a.b.c" and scheme "myapp" give "a.b.c-myapp-handler.desktop".
    return identifier + "-" + scheme + "-handler.desktop";
}

namespace {

// A regular file's whole text; nothing when it is missing, unreadable or not a small regular file.
std::optional<std::string> read_small_file(std::filesystem::path const& path)
{
    std::error_code ec;
    // The error code is tested after both calls. A missing file, an unreadable file or one over 64
    // KiB all give nothing, and the caller then rewrites the entry.
    if (!std::filesystem::is_regular_file(path, ec) || std::filesystem::file_size(path, ec) > 64 * 1024 || ec)
        return std::nullopt;
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return std::nullopt;
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // Reaching end of file sets failbit and eofbit, which is expected, so only badbit counts as a
    // read failure.
    if (file.bad())
        return std::nullopt;
    return text;
}

}

Result<void> DeepLink::register_scheme(App& app, std::string const& scheme)
{
    auto data = platform_of(app).user_dir(UserDir::Data);
    auto config = platform_of(app).user_dir(UserDir::Config);
    // Both folders are required before anything is written, so a failure here leaves no half-done
    // registration.
    if (!data || !config)
        return error("the user's data or configuration folder is unknown");
    // The entry starts the running program's own executable. Paths that cannot be quoted stop the
    // registration.
    auto exec = desktop_exec_line(executable_path());
    if (!exec)
        return error(exec.error());
    std::string id = scheme_desktop_id(app.config().identifier, scheme);
    auto applications = *data / "applications";
    std::error_code ec;
    std::filesystem::create_directories(applications, ec);
    if (ec)
        return error(applications.string() + ": " + ec.message());
    auto entry = scheme_desktop_entry(app.config().product_name, *exec, scheme);
    // Desktops watch both files and reload on every change: what is already in place stays.
    auto current_entry = read_small_file(applications / id);
    if (!current_entry || *current_entry != entry)
        if (auto written = replace_file_through_link(applications / id, entry, 0644); !written)
            return written;

    std::filesystem::create_directories(*config, ec);
    if (ec)
        return error(config->string() + ": " + ec.message());
    auto list = *config / "mimeapps.list";
    std::string existing;
    // A missing mimeapps.list counts as empty, and the merge then yields a file holding only the
    // new section.
    if (std::filesystem::exists(list, ec)) {
        std::ifstream file(list, std::ios::binary);
        if (!file)
            return error(list.string() + ": cannot be read");
        existing.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
        if (file.bad())
            return error(list.string() + ": cannot be read");
    }
    auto merged = merge_mimeapps(existing, "x-scheme-handler/" + scheme, id);
    // An unchanged list is not rewritten, so desktops that watch it see no change.
    if (merged == existing)
        return {};
    // The list is written with PowerLoss durability, while the desktop entry above uses the call's
    // default.
    return replace_file_through_link(list, merged, 0644, Durability::PowerLoss);
}

}
