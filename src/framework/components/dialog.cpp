#include "framework/components/dialog.h"

#include "framework/app.h"

#include <future>

namespace fw {

bool Dialog::ask(App& app, MessageDialogOptions const& options)
{
    auto answer = std::make_shared<std::promise<bool>>();
    auto future = answer->get_future();
    app.post([&app, options, answer] {
        app.platform().message_dialog(options, [answer](bool ok) { answer->set_value(ok); });
    });
    return future.get();
}

}
