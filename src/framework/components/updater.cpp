#include "framework/components/updater.h"

#include "framework/invocation.h"

namespace fw {

bool Updater::handle(App&, std::string_view command, Invocation& invocation)
{
    if (command == "check" || command == "download" || command == "install" || command == "download_and_install") {
        invocation.reply.reject("updater " + std::string(command) + " is not supported by this host yet");
        return true;
    }
    return false;
}

}
