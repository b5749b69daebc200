#pragma once

#include "framework/component.h"
#include "framework/desktop.h"

#include <functional>

namespace fw {

// Message, file and folder dialogs. What the user chooses in a file or folder dialog is admitted
// into the fs component's scope for the rest of the run.
class Dialog final : public Component {
public:
    std::string_view name() const override { return "dialog"; }
    std::vector<std::string> page_scripts() const override;
    CommandTable commands() const override;

    // Shows a message dialog on the main thread and waits for the answer: true for the
    // confirming button. Call it from a thread of its own, never from the main thread.
    static bool ask(App& app, MessageDialogOptions const& options);
    // Shows a message dialog; done is called on the main thread, once, with true for the
    // confirming button. Main thread only.
    static void show_message(App& app, MessageDialogOptions const& options, std::function<void(bool)> done);
};

}
