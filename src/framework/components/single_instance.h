#pragma once

#include "framework/component.h"

#include <functional>
#include <string>
#include <vector>

namespace fw {

// One running instance per user: a second launch hands its arguments over and ends.
class SingleInstance final : public Component {
public:
    using Callback = void (*)(App&, std::vector<std::string> const& args, std::string const& cwd);
    explicit SingleInstance(Callback callback)
        : m_callback(callback)
    {
    }
    std::string_view name() const override { return "single-instance"; }
    Callback callback() const { return m_callback; }

private:
    Callback m_callback;
};

}
