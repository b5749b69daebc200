#pragma once

#include "framework/component.h"
#include "framework/json.h"

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace fw {

struct WindowStateSettings {
    enum Flag : unsigned {
        Size = 1,
        Position = 2,
        Maximized = 4,
        Visible = 8,
        Decorations = 16,
        Fullscreen = 32,
    };
    unsigned flags { Maximized };
    std::vector<std::string> denylist;
    std::string filename { ".window-state.json" };
};

// What is kept of one window.
struct SavedWindowState {
    bool maximized { false };
    bool operator==(SavedWindowState const&) const = default;
};

// Restores and saves window flags across runs, in a file in the program's config folder:
// {"<label>":{"maximized":true},…}. Only the maximized flag is kept.
class WindowState final : public Component {
public:
    explicit WindowState(WindowStateSettings settings)
        : m_settings(std::move(settings))
    {
    }
    std::string_view name() const override { return "window-state"; }
    WindowStateSettings const& settings() const { return m_settings; }

    void on_window_created(App& app, std::string const& label) override;
    void on_window_event(App& app, WindowEvent const& event) override;
    void on_exit(App& app) override;

    std::optional<std::filesystem::path> file(App& app) const;

private:
    bool tracked(std::string const& label) const;
    std::map<std::string, SavedWindowState> load(App& app) const;

    WindowStateSettings m_settings;
    // Windows closed during the run, as they were when they closed.
    std::map<std::string, SavedWindowState> m_closed;
};

// The saved windows in the file's text; entries of another form are skipped.
std::map<std::string, SavedWindowState> read_window_states(std::string_view text);
std::string write_window_states(std::map<std::string, SavedWindowState> const& states);

}
