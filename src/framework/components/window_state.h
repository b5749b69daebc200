#pragma once

#include "framework/component.h"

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

// Restores and saves window flags across runs.
class WindowState final : public Component {
public:
    explicit WindowState(WindowStateSettings settings)
        : m_settings(std::move(settings))
    {
    }
    std::string_view name() const override { return "window-state"; }
    WindowStateSettings const& settings() const { return m_settings; }

private:
    WindowStateSettings m_settings;
};

}
