/*
 * Keeps each tracked window's maximized flag across runs in a JSON file in the program's config
 * folder. A window is tracked only when the Maximized flag is set in the settings and its label is
 * not on the denylist. A new window is maximized if the file says so. A close request that no
 * handler prevented records the window's state in m_closed. On exit, the file's entries, then
 * m_closed, then the windows still open are merged, later ones winning, and written back.
 */
#include "framework/components/window_state.h"

#include "framework/app.h"
#include "framework/atomic_file.h"
#include "framework/platform.h"
#include "framework/strict_json.h"

#include <algorithm>
#include <fstream>
#include <iterator>

namespace fw {

std::map<std::string, SavedWindowState> read_window_states(std::string_view text)
{
    std::map<std::string, SavedWindowState> states;
    // A file that fails to parse or is not an object gives an empty map, so every window then
    // opens unmaximized.
    auto read = read_strict_json(text);
    if (!read.json || !read.json->value.is_object())
        return states;
    auto const& json = read.json->value;
    for (auto const& [label, entry] : json.items()) {
        if (!entry.is_object())
            continue;
        auto maximized = entry.find("maximized");
        if (maximized == entry.end() || !maximized->is_boolean())
            continue;
        states[label] = SavedWindowState { maximized->get<bool>() };
    }
    return states;
}

std::string write_window_states(std::map<std::string, SavedWindowState> const& states)
{
    Json json = Json::object();
    for (auto const& [label, state] : states)
        json[label] = { { "maximized", state.maximized } };
    // Compact output; the replace handler writes labels with invalid UTF-8 with substitutes
    // instead of throwing.
    return json.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::optional<std::filesystem::path> WindowState::file(App& app) const
{
    auto folder = app.app_config_dir();
    if (!folder)
        return std::nullopt;
    return *folder / m_settings.filename;
}

bool WindowState::tracked(std::string const& label) const
{
    // Without the Maximized flag no window is tracked, so nothing is restored or saved.
    return (m_settings.flags & WindowStateSettings::Maximized)
        && std::find(m_settings.denylist.begin(), m_settings.denylist.end(), label) == m_settings.denylist.end();
}

std::map<std::string, SavedWindowState> WindowState::load(App& app) const
{
    auto path = file(app);
    if (!path)
        return {};
    auto text = read_json_file_text(*path);
    if (!text)
        return {};
    return read_window_states(*text);
}

void WindowState::on_window_created(App& app, std::string const& label)
{
    if (!tracked(label))
        return;
    // The file is read again for each window created.
    auto states = load(app);
    auto it = states.find(label);
    if (it != states.end() && it->second.maximized) {
        if (auto window = app.get_window(label))
            (void)window->set_maximized(true);
    }
}

void WindowState::on_window_event(App& app, WindowEvent const& event)
{
    // A window that closes before the program ends is recorded as it was when it closed.
    if (event.kind != WindowEventKind::CloseRequested || event.close_prevented() || !tracked(event.label))
        return;
    // A window that cannot be found or reports no state is not recorded, so its entry from the
    // file stands.
    if (auto window = app.get_window(event.label))
        if (auto maximized = window->is_maximized())
            m_closed[event.label] = SavedWindowState { *maximized };
}

void WindowState::on_exit(App& app)
{
    auto path = file(app);
    if (!path)
        return;
    auto states = load(app);
    // Windows not seen this run keep their saved entries; an open window with the same label as a
    // closed one overwrites it below.
    for (auto const& [label, state] : m_closed)
        states[label] = state;
    for (auto const& label : platform_of(app).window_labels()) {
        if (!tracked(label))
            continue;
        if (auto maximized = platform_of(app).is_maximized(label))
            states[label] = SavedWindowState { *maximized };
    }
    std::error_code ignored;
    // Failures to create the folder or to write the file are ignored, and the save is then lost
    // without notice.
    std::filesystem::create_directories(path->parent_path(), ignored);
    (void)replace_file(*path, write_window_states(states), 0644);
}

}
