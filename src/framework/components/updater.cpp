/*
 * Serves the updater's page commands. Setup reads the settings once, from the options or from the
 * configuration. check looks for a newer release in a spawned task and records it under a fresh
 * resource id. download_and_install takes the recorded manifest and downloads and installs it in
 * another spawned task, forwarding progress to an optional page channel. A mutex guards the id map
 * and counter, an atomic flag lets only one installation run at a time, and the shared stop flag
 * set by on_exit reaches every fetch through fetch_options.
 */
#include "framework/components/updater.h"

#include "framework/app.h"
#include "framework/args.h"
#include "framework/bridge_script.h"
#include "framework/invocation.h"
#include "framework/platform.h"

#include <cstdlib>
#include <memory>

namespace fw {

namespace {

// Test builds may point the updater at a local server with its own key and certificate; the
// program users run reads no environment variables of its own.
void apply_test_settings([[maybe_unused]] UpdaterOptions& options, [[maybe_unused]] Json& settings)
{
#ifdef LUMIVANE_UPDATER_TEST_SETTINGS
    // Each variable overrides only its own setting; unset variables leave the configured value in
    // place.
    if (char const* endpoint = std::getenv("LUMIVANE_TEST_UPDATER_ENDPOINT"))
        settings["endpoints"] = Json::array({ endpoint });
    if (char const* pubkey = std::getenv("LUMIVANE_TEST_UPDATER_PUBKEY"))
        settings["pubkey"] = pubkey;
    if (char const* ca_file = std::getenv("LUMIVANE_TEST_UPDATER_CA_FILE"))
        options.ca_file = ca_file;
    // A short stall time lets a test see a trickling transfer end without waiting the real one.
    if (char const* stall = std::getenv("LUMIVANE_TEST_UPDATER_STALL_SECONDS")) {
        // strtol reports where parsing stopped: "15" gives 15, while "15s" (trailing text), ""
        // (nothing read) and "0" or "-3" (not positive) leave the default stall time.
        char* end = nullptr;
        long seconds = std::strtol(stall, &end, 10);
        if (end != stall && *end == '\0' && seconds > 0)
            options.stall_seconds = seconds;
    }
#endif
}

// Sends one progress event to the page's channel callback.
void send_event(App& app, std::string const& label, uint64_t channel, Json const& event)
{
    // Builds a call such as window.<internals>.runCallback(7, {"event":"Finished"}); with the
    // replace handler, invalid UTF-8 in the event becomes replacement characters instead of making
    // dump fail.
    auto script = std::string("window.") + INTERNALS_GLOBAL + ".runCallback(" + std::to_string(channel) + ", "
        + event.dump(-1, ' ', false, Json::error_handler_t::replace) + ");";
    // The label and script are copied into the posted task because it runs after this function
    // returns; the evaluation's result is discarded.
    app.post([&app, label, script] { (void)platform_of(app).eval(label, script); });
}

// Downloading and installing are one step here.
Result<Json> install_in_one_step(std::string_view command)
{
    // Pages that call download or install separately get an error naming the combined command.
    return error("updater " + std::string(command) + " is not supported by this host: use download_and_install");
}

}

// The executable path is fixed here, before any installation can replace the file.
Updater::Updater(UpdaterOptions options)
    : m_options(std::move(options))
{
    // Taken now: once the file is replaced, /proc/self/exe names the old, deleted one.
    m_executable = m_options.executable ? Result<std::filesystem::path>(*m_options.executable) : running_executable();
}

Result<void> Updater::setup(App& app)
{
    // Settings given in the options bypass both the configuration and the test variables.
    if (m_options.settings) {
        m_settings = *m_options.settings;
        return {};
    }
    Json const* configured = app.config().plugin_settings("updater");
    // A missing updater section reads as an empty object, so read_updater_settings decides what is
    // missing.
    Json settings = configured ? *configured : Json::object();
    apply_test_settings(m_options, settings);
    // A faulty setting shows in the answers to the commands; the rest of the program runs.
    m_settings = read_updater_settings(&settings);
    return {};
}

// Each check or download gets its own copy, but stop shares m_ending's flag, so on_exit reaches
// fetches already running.
FetchOptions Updater::fetch_options(App const& app) const
{
    FetchOptions options;
    options.ca_file = m_options.ca_file;
    options.stall_seconds = m_options.stall_seconds;
    // For example, product "Viewer" at version "2.1.0" sends the user agent "Viewer/2.1.0".
    options.user_agent = app.config().product_name + "/" + app.config().version;
    options.stop = m_ending;
    return options;
}

void Updater::on_exit(App&)
{
    *m_ending = true;
}

CommandTable Updater::commands() const
{
    // The table is static and built once, so it holds no per-instance state; the member commands
    // reach this instance through replied.
    static constexpr Command COMMANDS[] = {
        replied<&Updater::check>("check"),
        replied<&Updater::download_and_install>("download_and_install"),
        answered("download", [](App&, Invocation&) { return install_in_one_step("download"); }),
        answered("install", [](App&, Invocation&) { return install_in_one_step("install"); }),
    };
    return COMMANDS;
}

void Updater::check(App& app, Invocation& invocation)
{
    if (!m_settings)
        return invocation.reply.reject(m_settings.error());
    // The reply moves into a shared pointer so the spawned task can answer after this invocation
    // is gone; settings, running version and fetch options are copied for the same reason.
    auto reply = std::make_shared<Reply>(std::move(invocation.reply));
    auto settings = *m_settings;
    auto running = app.context().package_info.version;
    auto fetch = fetch_options(app);
    app.spawn([this, reply, settings, running, fetch] {
        auto found = find_update(settings, running, fetch);
        // find_update yields an error, no update (answered as null), or the manifest of a newer
        // release.
        if (!found)
            return reply->reject(found.error());
        if (!*found)
            return reply->resolve(nullptr);
        auto const& manifest = **found;
        uint64_t rid;
        {
            // The counter and map change together under the lock, so two checks finishing at once
            // get distinct ids: after a first check got rid 1, a second gets rid 2 and rid 1 is
            // gone.
            std::lock_guard guard(m_lock);
            rid = m_next_rid++;
            // Only the newest offer can be installed: a page holds the handle of its last check.
            m_updates.clear();
            m_updates[rid] = manifest;
        }
        reply->resolve(Json {
            { "rid", rid },
            { "currentVersion", running.to_string() },
            { "version", manifest.version_text },
            { "date", manifest.pub_date },
            { "body", manifest.notes },
            { "rawJson", Json::object() },
        });
    });
}

void Updater::download_and_install(App& app, Invocation& invocation)
{
    // The order of the checks decides which error the page sees: arguments first, then settings,
    // then the executable path, then the id lookup.
    Args args("download_and_install", invocation);
    auto rid = args.optional("rid");
    if (!rid)
        return invocation.reply.reject(rid.error());
    // A missing rid and an rid that is not an unsigned number get different messages, both
    // reported for the key rid.
    if (!*rid || !(*rid)->is_number_unsigned())
        return invocation.reply.reject(args.fail(
            "rid", *rid ? invalid_type(**rid, "u32") : "command download_and_install missing required key rid"));
    auto channel = args.optional("onEvent");
    if (!channel)
        return invocation.reply.reject(channel.error());
    std::optional<uint64_t> channel_id;
    if (*channel) {
        if (!(*channel)->is_number_unsigned())
            return invocation.reply.reject(args.fail("onEvent", invalid_type(**channel, "a channel id")));
        channel_id = (*channel)->get<uint64_t>();
    }
    if (!m_settings)
        return invocation.reply.reject(m_settings.error());
    if (!m_executable)
        return invocation.reply.reject(m_executable.error());
    UpdateManifest manifest;
    {
        std::lock_guard guard(m_lock);
        // The manifest is copied under the lock, so a check that clears m_updates meanwhile cannot
        // change the copy being installed.
        auto found = m_updates.find((*rid)->get<uint64_t>());
        if (found == m_updates.end())
            return invocation.reply.reject("no update with this id: check for updates again");
        manifest = found->second;
    }
    // exchange sets the flag and returns its old value in one step, so only one of two concurrent
    // calls proceeds; the other is rejected before anything is spawned.
    if (m_installing.exchange(true))
        return invocation.reply.reject("an update is already being installed");

    auto reply = std::make_shared<Reply>(std::move(invocation.reply));
    auto settings = *m_settings;
    auto running = app.context().package_info.version;
    auto executable = *m_executable;
    auto fetch = fetch_options(app);
    auto label = invocation.caller.window_label;
    if (channel_id) {
        // The callbacks are set only when the page gave a channel; Started carries contentLength
        // only when the download's length is known.
        fetch.on_start = [&app, label, channel_id](std::optional<uint64_t> length) {
            Json data = Json::object();
            if (length)
                data["contentLength"] = *length;
            send_event(app, label, *channel_id, { { "event", "Started" }, { "data", data } });
        };
        fetch.on_chunk = [&app, label, channel_id](size_t size) {
            send_event(app, label, *channel_id, { { "event", "Progress" }, { "data", { { "chunkLength", size } } } });
        };
    }
    // The flag is cleared whether installation failed or succeeded, so a later call may try again;
    // Finished is sent only on success, before the reply resolves.
    app.spawn([this, &app, reply, settings, manifest, running, executable, fetch, label, channel_id] {
        auto installed = download_and_install_update(settings, manifest, running, executable, fetch);
        m_installing = false;
        if (!installed)
            return reply->reject(installed.error());
        if (channel_id)
            send_event(app, label, *channel_id, { { "event", "Finished" } });
        reply->resolve(nullptr);
    });
}

}
