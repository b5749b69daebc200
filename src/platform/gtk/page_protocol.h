#pragma once

// What the page extension and the host say to each other. A page's message is a user message of
// this name whose parameter is the bytes of the bridge's text; the host answers with a message of
// the same name carrying the answers' text as bytes, or a string when it refuses the whole message.
namespace gtk {

inline constexpr char const* PAGE_IPC_MESSAGE = "lumivane-ipc";

}
