#include "lib/commands.h"

namespace lumivane {

std::atomic<bool> PAGE_READY { false };

bool dispatch_command(fw::App&, fw::Invocation& invocation)
{
    if (invocation.command == "page_ready") {
        PAGE_READY.store(true, std::memory_order_seq_cst);
        std::atomic_thread_fence(std::memory_order_seq_cst);
        invocation.reply.resolve(nullptr);
        return true;
    }
    return false;
}

}
