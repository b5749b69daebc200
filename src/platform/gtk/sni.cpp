#include "platform/gtk/tray.h"

namespace gtk {

std::unique_ptr<TrayIcon> make_notifier_item(fw::TrayOptions const&, TrayCallbacks)
{
    return nullptr;
}

}
