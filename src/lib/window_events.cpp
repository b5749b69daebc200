/*
 * Both hooks do nothing: events are ignored and setup always succeeds.
 */
#include "lib/window_events.h"

namespace lumivane {

void handle_window_event(fw::App&, fw::WindowEvent const&)
{
}

fw::Result<void> setup_app(fw::App&)
{
    return {};
}

}
