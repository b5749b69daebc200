#pragma once

#include "framework/component.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace fw {

// The hand-over of a second launch: working directory and arguments joined by "|".
struct HandOver {
    std::string cwd;
    std::vector<std::string> args; // the program first
    bool operator==(HandOver const&) const = default;
};

// The text a second launch sends. The separator is not escaped: an argument holding "|" arrives
// as two.
std::string hand_over_text(std::string const& cwd, std::vector<std::string> const& args);
// Splits a received text; bytes that are not UTF-8 become replacement characters.
HandOver split_hand_over(std::string_view text);

// The wire: a four-byte little-endian data id, the text, one NUL byte. The running instance
// answers one byte once the message was handled (or ignored).
inline constexpr uint32_t HAND_OVER_ID = 1542;
inline constexpr size_t MAX_HAND_OVER = 1024 * 1024;

// How long a second launch waits for the running instance to take and handle its message.
inline constexpr std::chrono::milliseconds HAND_OVER_LIMIT { 10000 };

enum class Received {
    Message, // text holds the message
    Ignored, // an unknown data id or a text past the size bound: answered as handled, not acted on
    Refused, // cut off before its end: dropped without an answer
};

// Decodes what a peer sent; complete when the peer closed its side. The text ends at the first
// NUL; without one, the whole rest is the text when the peer has sent all it had.
Received decode_hand_over(std::string_view bytes, bool complete, std::string& text);

// One running instance per user: a second launch hands its arguments over and ends.
class SingleInstance final : public Component {
public:
    using Callback = void (*)(App&, std::vector<std::string> const& args, std::string const& cwd);

    // What a launch knows about itself; tests replace the parts.
    struct Launch {
        std::function<std::vector<std::string>()> args; // default: the process's command line
        std::function<std::string()> cwd; // default: the working directory
        // Ends a second launch after its hand-over; default: flush and exit. Should it return,
        // the build fails instead.
        std::function<void(int)> exit;
        // How long the hand-over may take, answer included; past it this launch runs on its own.
        // Default (zero): HAND_OVER_LIMIT.
        std::chrono::milliseconds hand_over_limit;
    };

    explicit SingleInstance(Callback callback, Launch launch = {});
    ~SingleInstance() override;

    std::string_view name() const override { return "single-instance"; }
    Callback callback() const { return m_callback; }

    // Claims the running instance's place, or hands over to the running instance and ends.
    Result<void> setup(App& app) override;
    // Releases the claim so that the next launch becomes the running instance.
    void on_exit(App& app) override;

    // Whether this process serves hand-overs.
    bool serving() const;

    // The folder of the claim and the socket: a private folder named from the identifier under
    // the runtime folder, else under the cache folder.
    static std::optional<std::filesystem::path> folder(App& app);

    struct Listener;

private:
    void stop();

    Callback m_callback;
    Launch m_launch;
    int m_lock_fd { -1 };
    std::filesystem::path m_socket_path;
    std::shared_ptr<Listener> m_listener;
};

}
