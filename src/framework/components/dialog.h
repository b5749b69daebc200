#pragma once

#include "framework/component.h"
#include "framework/platform.h"

namespace fw {

// Message, file and folder dialogs.
class Dialog final : public Component {
public:
    std::string_view name() const override { return "dialog"; }

    // Shows a message dialog on the main thread and waits for the answer: true for the
    // confirming button. Call it from a thread of its own, never from the main thread.
    static bool ask(App& app, MessageDialogOptions const& options);
};

}
