#pragma once

#include "framework/component.h"

#include <memory>
#include <string>
#include <vector>

namespace fw {

// The version of this framework, answered by the app component.
inline constexpr char const* FRAMEWORK_VERSION = "1.0.0";

// The application's identity: name, version, identifier.
class AppCommands final : public Component {
public:
    std::string_view name() const override { return "app"; }
    CommandTable commands() const override;
    bool handle(App& app, std::string_view command, Invocation& invocation) override;
};

// Path arithmetic and the base folders.
class PathCommands final : public Component {
public:
    std::string_view name() const override { return "path"; }
    bool handle(App& app, std::string_view command, Invocation& invocation) override;
};

// A core component whose commands pages may be granted but that this host does not offer to
// pages: every call is answered with a "not supported" text.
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

// The core components every application has, after the registered ones.
std::vector<std::unique_ptr<Component>> core_components();

}
