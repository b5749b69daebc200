/*
 * Starts a pthread with a chosen stack size and name, carrying the closure and the name in a heap
 * ThreadBody. For a joined thread the starter keeps that body and frees it after the join; a
 * detached thread takes it over and frees it itself.
 */
#include "framework/thread.h"

#include <cstring>
#include <memory>
#include <pthread.h>
#include <string>

namespace fw {

namespace {

struct ThreadBody {
    std::function<void()> body;
    std::string name;
};

void* thread_start(void* arg)
{
    auto* body = static_cast<ThreadBody*>(arg);
    if (!body->name.empty())
        pthread_setname_np(pthread_self(), body->name.c_str());
    body->body();
    return nullptr;
}

// A detached thread owns its body and frees it when the body has ended.
void* detached_start(void* arg)
{
    std::unique_ptr<ThreadBody> body(static_cast<ThreadBody*>(arg));
    return thread_start(body.get());
}

}

Result<void> run_thread(size_t stack_bytes, char const* name, ThreadEnd end, std::function<void()> body)
{
    auto owned = std::make_unique<ThreadBody>(ThreadBody { std::move(body), name ? name : "" });
    pthread_attr_t attr;
    int rc = pthread_attr_init(&attr);
    if (rc != 0)
        return error(std::strerror(rc));
    rc = pthread_attr_setstacksize(&attr, stack_bytes);
    if (rc == 0 && end == ThreadEnd::Detached)
        rc = pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    pthread_t thread;
    // Until creation succeeds the body stays owned by the starter, so a failed create, or a
    // refused stack size, still frees it on return.
    if (rc == 0)
        rc = pthread_create(&thread, &attr, end == ThreadEnd::Detached ? detached_start : thread_start, owned.get());
    pthread_attr_destroy(&attr);
    if (rc != 0)
        return error(std::strerror(rc));
    if (end == ThreadEnd::Detached) {
        // From here detached_start owns the body and frees it when the body returns.
        owned.release();
        return {};
    }
    // The body stays alive in owned until the join returns.
    pthread_join(thread, nullptr);
    return {};
}

}
