/*
 * Every command of the named component is rejected, and the call still counts as handled.
 */
#include "framework/components/unsupported.h"

namespace fw {

// Returning true marks the command as handled, so the caller does not look for another handler;
// the page receives the rejection text instead.
bool UnsupportedCommands::handle(App&, std::string_view command, Invocation& invocation)
{
    invocation.reply.reject(m_name + " " + std::string(command) + " is not supported by this host");
    return true;
}

}
