#pragma once

#include "framework/app_context.h"
#include "framework/component.h"

#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace fw {

// The event that carries new links to the pages: a list of link texts.
inline constexpr char const* DEEP_LINK_EVENT = "deep-link://new-url";

// Links of the program's URL schemes: the links the program was started with or handed by a
// second launch, the event that announces new ones, and the schemes' registration with the
// desktop.
class DeepLink final : public Component {
public:
    using ArgsSource = std::function<std::vector<std::string>()>;
    // args: the process's command line, the program first.
    explicit DeepLink(ArgsSource args = {});

    std::string_view name() const override { return "deep-link"; }
    Result<void> setup(App& app) override;
    CommandTable commands() const override;

    // A second launch's command line: when it names exactly one link of a configured scheme, the
    // link becomes the current one and the pages hear of it. Main thread.
    void handle_args(App& app, std::vector<std::string> const& args);
    // The current links, or nothing before any link came.
    std::optional<std::vector<std::string>> current() const;
    std::vector<std::string> const& schemes() const { return m_schemes; }

    // Makes the running program the current user's handler of scheme's links.
    [[nodiscard]] static Result<void> register_scheme(App& app, std::string const& scheme);

private:
    Result<Json> get_current(App& app, Invocation& invocation) const;

    ArgsSource m_args;
    std::vector<std::string> m_schemes;
    mutable std::mutex m_lock;
    std::optional<std::vector<std::string>> m_current;
};

// The plain rules behind the component.

// The configured schemes, in the configuration's order.
std::vector<std::string> configured_schemes(Config const& config);

// The normalised link when args (the program first) hold exactly one argument after the program
// and it is an absolute URL of one of schemes.
std::optional<std::string> link_from_args(
    std::vector<std::string> const& args, std::vector<std::string> const& schemes);

// The Exec line that starts program with the clicked link as its one argument, quoted as the
// desktop entry format asks; an error for paths it cannot carry.
Result<std::string> desktop_exec_line(std::filesystem::path const& program);

// The desktop entry that hands scheme's links to the Exec line.
std::string scheme_desktop_entry(std::string const& app_name, std::string const& exec_line, std::string const& scheme);

// mimeapps.list with desktop_id made the default application of mime_type; other lines stay.
std::string merge_mimeapps(std::string_view existing, std::string const& mime_type, std::string const& desktop_id);

// The desktop entry's file name for one scheme.
std::string scheme_desktop_id(std::string const& identifier, std::string const& scheme);

}
