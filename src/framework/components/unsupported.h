#pragma once

// A core component whose commands pages may be granted but that this host does not offer to pages.

#include "framework/component.h"

#include <string>

namespace fw {

// Every call is answered with "<component> <command> is not supported by this host".
class UnsupportedCommands final : public Component {
public:
    explicit UnsupportedCommands(std::string name)
        : m_name(std::move(name))
    {
    }
    std::string_view name() const override { return m_name; }
    bool handle(App& app, std::string_view command, Invocation& invocation) override;

private:
    std::string m_name;
};

}
