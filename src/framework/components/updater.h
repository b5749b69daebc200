#pragma once

#include "framework/component.h"
#include "framework/components/updater_release.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace fw {

struct UpdaterOptions {
    // The program to replace; the running executable when unset.
    std::optional<std::filesystem::path> executable;
    // Certificates to trust instead of the system's store (tests only).
    std::optional<std::string> ca_file;
    // A package or manifest moving less than 1 KiB a second for this long has stalled.
    long stall_seconds { 30 };
    // Settings to use instead of the configuration's (tests only).
    std::optional<UpdaterSettings> settings;
};

// Update checks and installation from the release manifest (docs/updates.md).
class Updater final : public Component {
public:
    explicit Updater(UpdaterOptions options = {});
    std::string_view name() const override { return "updater"; }
    Result<void> setup(App& app) override;
    CommandTable commands() const override;
    void on_exit(App& app) override;

private:
    void check(App& app, Invocation& invocation);
    void download_and_install(App& app, Invocation& invocation);
    FetchOptions fetch_options(App const& app) const;

    UpdaterOptions m_options;
    Result<UpdaterSettings> m_settings { error("the updater is not configured") };
    Result<std::filesystem::path> m_executable { error("the running program's path is not known") };
    std::mutex m_lock;
    // The update the last successful check found, by the resource id handed to the page.
    std::map<uint64_t, UpdateManifest> m_updates;
    uint64_t m_next_rid { 1 };
    std::atomic<bool> m_installing { false };
    // Set as the program ends: a check or download still running stops instead of holding the exit.
    std::shared_ptr<std::atomic<bool>> m_ending { std::make_shared<std::atomic<bool>>(false) };
};

}
