/*
 * Keeps the main window's position and size across runs as a small JSON text in the app's config
 * folder. Saving turns the window's physical outer position and inner size into logical units,
 * formats them with write_place as an object of x, y, width and height, and hands the text to
 * fw::replace_file. Restoring reads the file up to MAX_WINDOW_PLACE_FILE bytes and parses it with
 * PlaceReader, which accepts only that object or a four-number array. The place is applied only
 * when monitor_holding finds a monitor under its test point, size before position.
 */
#include "lib/window_place.h"

#include "framework/atomic_file.h"
#include "framework/utf8.h"

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <locale.h>

namespace lumivane {

namespace {

// How deep skipped values may nest before the file is taken as invalid.
constexpr int MAX_DEPTH = 128;

// Gives the shortest decimal that reads back to the same double; with no format argument to_chars
// picks fixed or scientific, whichever is shorter, so 1920.5 stays "1920.5" while 1e21 comes out
// as "1e+21".
std::string number_text(double value)
{
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text(buffer, result.ptr);
    // to_chars writes "1e+21" and "1e-07"; the exponent needs neither the plus nor the zeros.
    auto e = text.find('e');
    if (e == std::string::npos)
        return text;
    std::string mantissa = text.substr(0, e);
    std::string exponent = text.substr(e + 1);
    bool negative = !exponent.empty() && exponent[0] == '-';
    if (!exponent.empty() && (exponent[0] == '+' || exponent[0] == '-'))
        exponent.erase(0, 1);
    // Drops leading zeros but keeps at least one digit: "-07" becomes sign "-" and "7", giving
    // "1e-7".
    exponent.erase(0, std::min(exponent.find_first_not_of('0'), exponent.size() - 1));
    return mantissa + "e" + (negative ? "-" : "") + exponent;
}

// Reads decimal numbers the same way whatever locale the toolkit has set.
double parse_double(std::string const& text, bool& overflow)
{
    // Made once per process; with the C locale strtod_l always takes '.' as the decimal point, so
    // "1.5" is not cut short under a comma locale.
    static locale_t const c_locale = newlocale(LC_ALL_MASK, "C", locale_t(0));
    double value = strtod_l(text.c_str(), nullptr, c_locale);
    // Only an overflow to infinity, e.g. "1e400", is refused; an underflow such as "1e-400" yields
    // a value at or near zero and is accepted.
    overflow = std::isinf(value);
    return value;
}

// A strict reader for exactly the placement file's grammar (RFC 8259 JSON values).
class PlaceReader {
public:
    // Keeps only a view and a position: the text must outlive the reader, as it does for the
    // temporary in read_place.
    explicit PlaceReader(std::string_view text)
        : m_text(text)
    {
    }

    // The whole text must be one object or one array with only whitespace around it: a bare
    // number, or "[1,2,3,4] x", is refused.
    std::optional<Place> read()
    {
        skip_white();
        std::optional<Place> place;
        if (peek('{'))
            place = object();
        else if (peek('['))
            place = array();
        if (!place)
            return std::nullopt;
        skip_white();
        if (m_pos != m_text.size())
            return std::nullopt;
        return place;
    }

private:
    bool at_end() const { return m_pos >= m_text.size(); }
    bool peek(char c) const { return !at_end() && m_text[m_pos] == c; }
    bool take(char c)
    {
        if (!peek(c))
            return false;
        ++m_pos;
        return true;
    }
    void skip_white()
    {
        while (!at_end()) {
            char c = m_text[m_pos];
            if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
                return;
            ++m_pos;
        }
    }
    bool digit() const { return !at_end() && m_text[m_pos] >= '0' && m_text[m_pos] <= '9'; }

    std::optional<Place> object()
    {
        take('{');
        double values[4] {};
        bool seen[4] {};
        static constexpr std::string_view KEYS[4] = { "x", "y", "width", "height" };
        skip_white();
        if (!take('}')) {
            while (true) {
                skip_white();
                auto key = string();
                if (!key)
                    return std::nullopt;
                skip_white();
                if (!take(':'))
                    return std::nullopt;
                skip_white();
                int index = -1;
                for (int k = 0; k < 4; ++k)
                    if (*key == KEYS[k])
                        index = k;
                if (index >= 0) {
                    // A known key given twice refuses the file, while repeated unknown keys are
                    // only skipped; a known key must hold a number, so "x": null fails.
                    if (seen[index])
                        return std::nullopt;
                    auto value = number();
                    if (!value)
                        return std::nullopt;
                    values[index] = *value;
                    seen[index] = true;
                } else if (!skip_value(2)) {
                    return std::nullopt;
                }
                skip_white();
                if (take('}'))
                    break;
                if (!take(','))
                    return std::nullopt;
            }
        }
        // All four keys are required, so {} and {"x":0,"y":0,"width":800} both yield nothing.
        for (bool s : seen)
            if (!s)
                return std::nullopt;
        return Place { values[0], values[1], values[2], values[3] };
    }

    // Exactly four numbers in the order x, y, width, height: "[]", "[1,2,3]", "[1 2 3 4]" and a
    // fifth element all fail.
    std::optional<Place> array()
    {
        take('[');
        double values[4] {};
        for (int k = 0; k < 4; ++k) {
            skip_white();
            if (k > 0 && !take(','))
                return std::nullopt;
            skip_white();
            auto value = number();
            if (!value)
                return std::nullopt;
            values[k] = *value;
        }
        skip_white();
        if (!take(']'))
            return std::nullopt;
        return Place { values[0], values[1], values[2], values[3] };
    }

    // Checks the number grammar; the text of the number is [start, m_pos).
    bool scan_number()
    {
        take('-');
        // A leading zero ends the integer part: in "01" the scan stops after 0 and the following 1
        // makes the caller fail.
        if (take('0')) {
        } else if (digit()) {
            while (digit())
                ++m_pos;
        } else {
            return false;
        }
        // A dot and an exponent marker each need at least one digit after them, so "1." and "2e+"
        // fail.
        if (take('.')) {
            if (!digit())
                return false;
            while (digit())
                ++m_pos;
        }
        if (take('e') || take('E')) {
            if (!take('+'))
                take('-');
            if (!digit())
                return false;
            while (digit())
                ++m_pos;
        }
        return true;
    }

    std::optional<double> number()
    {
        size_t start = m_pos;
        if (!scan_number())
            return std::nullopt;
        bool overflow = false;
        // The slice is copied because strtod_l needs a terminated string; the grammar check above
        // means it reads the whole slice.
        double value = parse_double(std::string(m_text.substr(start, m_pos - start)), overflow);
        if (overflow)
            return std::nullopt;
        return value;
    }

    std::optional<unsigned> hex4()
    {
        if (m_pos + 4 > m_text.size())
            return std::nullopt;
        unsigned value = 0;
        for (int k = 0; k < 4; ++k) {
            char c = m_text[m_pos++];
            value <<= 4;
            if (c >= '0' && c <= '9')
                value |= unsigned(c - '0');
            else if (c >= 'a' && c <= 'f')
                value |= unsigned(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                value |= unsigned(c - 'A' + 10);
            else
                return std::nullopt;
        }
        return value;
    }

    // One to four bytes per code point, e.g. U+00E9 gives 0xC3 0xA9; the largest input, from a
    // surrogate pair, is 0x10FFFF.
    static void append_utf8(std::string& out, unsigned cp)
    {
        if (cp < 0x80) {
            out += char(cp);
        } else if (cp < 0x800) {
            out += char(0xC0 | (cp >> 6));
            out += char(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += char(0xE0 | (cp >> 12));
            out += char(0x80 | ((cp >> 6) & 0x3F));
            out += char(0x80 | (cp & 0x3F));
        } else {
            out += char(0xF0 | (cp >> 18));
            out += char(0x80 | ((cp >> 12) & 0x3F));
            out += char(0x80 | ((cp >> 6) & 0x3F));
            out += char(0x80 | (cp & 0x3F));
        }
    }

    // A JSON string with its escapes decoded. The text is known to be valid UTF-8.
    std::optional<std::string> string()
    {
        if (!take('"'))
            return std::nullopt;
        std::string out;
        while (true) {
            if (at_end())
                return std::nullopt;
            char c = m_text[m_pos++];
            if (c == '"')
                return out;
            // Raw control characters must be escaped; other bytes are copied unchanged, relying on
            // read_place's UTF-8 check.
            if (static_cast<unsigned char>(c) < 0x20)
                return std::nullopt;
            if (c != '\\') {
                out += c;
                continue;
            }
            if (at_end())
                return std::nullopt;
            char e = m_text[m_pos++];
            switch (e) {
            case '"':
            case '\\':
            case '/':
                out += e;
                break;
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'u': {
                auto unit = hex4();
                if (!unit)
                    return std::nullopt;
                unsigned cp = *unit;
                // A low surrogate with no high surrogate before it is refused.
                if (cp >= 0xDC00 && cp <= 0xDFFF)
                    return std::nullopt;
                if (cp >= 0xD800 && cp <= 0xDBFF) {
                    if (!take('\\') || !take('u'))
                        return std::nullopt;
                    auto low = hex4();
                    if (!low || *low < 0xDC00 || *low > 0xDFFF)
                        return std::nullopt;
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (*low - 0xDC00);
                }
                append_utf8(out, cp);
                break;
            }
            default:
                return std::nullopt;
            }
        }
    }

    bool skip_literal(std::string_view word)
    {
        if (m_text.substr(m_pos, word.size()) != word)
            return false;
        m_pos += word.size();
        return true;
    }

    // Any well-formed JSON value; depth counts the containers around it.
    bool skip_value(int depth)
    {
        if (at_end())
            return false;
        switch (m_text[m_pos]) {
        case '{': {
            // Checked before the bracket is consumed, as for arrays, so nesting past MAX_DEPTH
            // refuses the file instead of recursing further.
            if (depth > MAX_DEPTH)
                return false;
            ++m_pos;
            skip_white();
            if (take('}'))
                return true;
            while (true) {
                skip_white();
                if (!string())
                    return false;
                skip_white();
                if (!take(':'))
                    return false;
                skip_white();
                if (!skip_value(depth + 1))
                    return false;
                skip_white();
                if (take('}'))
                    return true;
                if (!take(','))
                    return false;
            }
        }
        case '[': {
            if (depth > MAX_DEPTH)
                return false;
            ++m_pos;
            skip_white();
            if (take(']'))
                return true;
            while (true) {
                skip_white();
                if (!skip_value(depth + 1))
                    return false;
                skip_white();
                if (take(']'))
                    return true;
                if (!take(','))
                    return false;
            }
        }
        case '"':
            return string().has_value();
        case 't':
            return skip_literal("true");
        case 'f':
            return skip_literal("false");
        case 'n':
            return skip_literal("null");
        default:
            // Skipped numbers are only checked against the grammar, never converted, so "1e999"
            // passes here though number() would refuse it; any other first character fails the
            // scan.
            return scan_number();
        }
    }

    std::string_view m_text;
    size_t m_pos { 0 };
};

}

// Keys in a fixed order, e.g. {"x":100,"y":50.5,"width":800,"height":600}, which read_place reads
// back.
std::string write_place(Place const& place)
{
    return "{\"x\":" + number_text(place.x) + ",\"y\":" + number_text(place.y)
        + ",\"width\":" + number_text(place.width) + ",\"height\":" + number_text(place.height) + "}";
}

std::optional<Place> read_place(std::string_view text)
{
    if (!fw::is_valid_utf8(text))
        return std::nullopt;
    return PlaceReader(text).read();
}

// Physical units divided by the scale give logical ones: scale 2, position (200, 100) and size
// (1600, 1200) give (100, 50, 800, 600); a scale of 0 makes infinity or NaN, which the finiteness
// check refuses.
std::optional<Place> place_from_physical(double scale, fw::PhysicalPosition position, fw::PhysicalSize size)
{
    Place place { position.x / scale, position.y / scale, size.width / scale, size.height / scale };
    if (!std::isfinite(place.x) || !std::isfinite(place.y) || !std::isfinite(place.width)
        || !std::isfinite(place.height))
        return std::nullopt;
    if (place.width < 1 || place.height < 1)
        return std::nullopt;
    return place;
}

// Tests the point half the width across and 14 below the top against each monitor's bounds divided
// by its own scale, half-open; e.g. (100, 50, 800, 600) tests (500, 64), inside a 3840x2160
// monitor at scale 2. The first match wins.
std::optional<size_t> monitor_holding(Place const& place, std::vector<fw::Monitor> const& monitors)
{
    double tx = place.x + place.width * 0.5;
    double ty = place.y + 14;
    for (size_t i = 0; i < monitors.size(); ++i) {
        auto const& bounds = monitors[i].bounds;
        double m = monitors[i].scale_factor;
        double left = bounds.position.x / m;
        double right = bounds.position.x / m + bounds.size.width / m;
        double top = bounds.position.y / m;
        double bottom = bounds.position.y / m + bounds.size.height / m;
        if (left <= tx && tx < right && top <= ty && ty < bottom)
            return i;
    }
    return std::nullopt;
}

std::optional<std::filesystem::path> window_place_path(fw::App& app)
{
    auto folder = app.app_config_dir();
    if (!folder)
        return std::nullopt;
    return *folder / WINDOW_PLACE_FILE;
}

// Maximized, minimized and fullscreen windows are not saved, so the file keeps the last normal
// geometry; any failed step after that returns without writing.
void save_window_place(fw::App& app, fw::Window const& window)
{
    // A failed query counts as a no.
    if (window.is_maximized().value_or(false) || window.is_minimized().value_or(false)
        || window.is_fullscreen().value_or(false))
        return;
    auto scale = window.scale_factor();
    if (!scale)
        return;
    auto position = window.outer_position();
    if (!position)
        return;
    auto size = window.inner_size();
    if (!size)
        return;
    auto place = place_from_physical(*scale, *position, *size);
    if (!place)
        return;
    auto path = window_place_path(app);
    if (!path)
        return;
    // A folder that cannot be made is ignored, and replace_file's result is discarded as well, so
    // saving never reports an error.
    std::error_code ignored;
    std::filesystem::create_directories(path->parent_path(), ignored);
    (void)fw::replace_file(*path, write_place(*place), 0644);
}

void restore_window_place(fw::App& app)
{
    auto window = app.get_window("main");
    if (!window)
        return;
    if (window->is_maximized().value_or(false))
        return;
    auto path = window_place_path(app);
    if (!path)
        return;
    std::ifstream file(*path, std::ios::binary);
    if (!file)
        return;
    std::string text;
    char buffer[4096];
    // The last short read fails the stream but gcount is still positive, so its bytes are kept;
    // the loop ends when a read yields nothing.
    while (file.read(buffer, sizeof buffer) || file.gcount() > 0) {
        text.append(buffer, size_t(file.gcount()));
        // Checked after each chunk, so a file over MAX_WINDOW_PLACE_FILE is dropped without being
        // parsed.
        if (text.size() > MAX_WINDOW_PLACE_FILE)
            return;
    }
    // Reaching the end sets eof and fail, which are expected; only bad, a read error, abandons the
    // restore.
    if (file.bad())
        return;
    auto place = read_place(text);
    if (!place)
        return;
    auto monitors = app.monitors();
    // With no monitors, or a test point on none of them, such as a place saved on a monitor no
    // longer attached, the window stays where the platform put it.
    if (monitors.empty() || !monitor_holding(*place, monitors))
        return;
    // The size first: the position is set even when the size could not be.
    (void)window->set_size(fw::LogicalSize { place->width, place->height });
    (void)window->set_position(fw::LogicalPosition { place->x, place->y });
}

}
