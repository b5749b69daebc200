#include "program/window_place.h"

#include "framework/atomic_file.h"
#include "framework/strict_json.h"
#include "framework/utf8.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <sys/stat.h>

namespace lumivane {

namespace {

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
    exponent.erase(0, std::min(exponent.find_first_not_of('0'), exponent.size() - 1));
    return mantissa + "e" + (negative ? "-" : "") + exponent;
}

// The placement's four numbers, by key in the object form and by position in the array form.
constexpr char const* PLACE_KEYS[] = { "x", "y", "width", "height" };

// The JSON library reads "-0" as the integer 0; the file keeps the sign of a negative zero, so such
// a number is read as "-0.0". Only numbers outside strings are touched.
std::string keep_negative_zero(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    bool in_string = false;
    bool escaped = false;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        out += c;
        if (in_string) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                in_string = false;
            continue;
        }
        if (c == '"') {
            in_string = true;
        } else if (c == '-' && i + 1 < text.size() && text[i + 1] == '0') {
            char next = i + 2 < text.size() ? text[i + 2] : ' ';
            if (next != '.' && next != 'e' && next != 'E' && !(next >= '0' && next <= '9')) {
                out += "0.0";
                ++i;
            }
        }
    }
    return out;
}

std::optional<double> finite_number(fw::Json const& value)
{
    if (!value.is_number())
        return std::nullopt;
    double number = value.get<double>();
    if (!std::isfinite(number))
        return std::nullopt;
    return number;
}

// What this run last wrote, and the file as it stood right after. One change of the window's
// geometry reports a move and a resize that read the same placement; the second write is left out
// when the file still is the one written.
struct LastWrite {
    std::filesystem::path path;
    std::string text;
    struct stat file { };
};

bool same_file(struct stat const& a, struct stat const& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size
        && a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

// Window events come on the main thread only.
std::optional<LastWrite>& last_write()
{
    static std::optional<LastWrite> last;
    return last;
}

void write_place_file(std::filesystem::path const& path, std::string const& text)
{
    auto& last = last_write();
    struct stat now { };
    if (last && last->path == path && last->text == text && ::stat(path.c_str(), &now) == 0
        && same_file(now, last->file))
        return;
    last.reset();
    if (!fw::replace_file(path, text, 0644))
        return;
    if (::stat(path.c_str(), &now) == 0)
        last = LastWrite { path, text, now };
}

}

std::string write_place(Place const& place)
{
    return "{\"x\":" + number_text(place.x) + ",\"y\":" + number_text(place.y)
        + ",\"width\":" + number_text(place.width) + ",\"height\":" + number_text(place.height) + "}";
}

std::optional<Place> read_place(std::string_view text)
{
    // The file is written without a byte-order mark.
    if (!fw::is_valid_utf8(text) || text.starts_with("\xEF\xBB\xBF"))
        return std::nullopt;
    auto read = fw::read_strict_json(keep_negative_zero(text));
    if (!read.json)
        return std::nullopt;
    auto const& value = read.json->value;
    double numbers[4];
    if (value.is_array()) {
        if (value.size() != 4)
            return std::nullopt;
        for (size_t i = 0; i < 4; ++i) {
            auto number = finite_number(value[i]);
            if (!number)
                return std::nullopt;
            numbers[i] = *number;
        }
    } else if (value.is_object()) {
        auto const& twice = read.json->duplicate_keys;
        for (size_t i = 0; i < 4; ++i) {
            auto key = PLACE_KEYS[i];
            if (std::find(twice.begin(), twice.end(), std::string("/") + key) != twice.end())
                return std::nullopt;
            auto it = value.find(key);
            if (it == value.end())
                return std::nullopt;
            auto number = finite_number(*it);
            if (!number)
                return std::nullopt;
            numbers[i] = *number;
        }
    } else {
        return std::nullopt;
    }
    return Place { numbers[0], numbers[1], numbers[2], numbers[3] };
}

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
    std::error_code ignored;
    std::filesystem::create_directories(path->parent_path(), ignored);
    write_place_file(*path, write_place(*place));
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
    struct stat before { };
    bool found = ::stat(path->c_str(), &before) == 0;
    auto text = fw::read_json_file_text(*path);
    if (!text)
        return;
    // The window put back reports its place, which most often is the one read: that report then
    // leaves the file alone instead of writing it again while the first page loads.
    struct stat after { };
    if (found && ::stat(path->c_str(), &after) == 0 && same_file(before, after))
        last_write() = LastWrite { *path, *text, after };
    auto place = read_place(*text);
    if (!place)
        return;
    auto monitors = app.monitors();
    if (monitors.empty() || !monitor_holding(*place, monitors))
        return;
    // The size first: the position is set even when the size could not be.
    (void)window->set_size(fw::LogicalSize { place->width, place->height });
    (void)window->set_position(fw::LogicalPosition { place->x, place->y });
}

}
