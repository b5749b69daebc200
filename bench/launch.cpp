// Starts a program in a session of its own and reports when its first top-level window is mapped:
// "pid <pid>", "exec <ns>" and "map <ns>" (CLOCK_MONOTONIC), one a line; then leaves it running.
#include <X11/Xlib.h>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <sys/select.h>
#include <unistd.h>

namespace {

long long now_ns()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (long long)now.tv_sec * 1000000000LL + now.tv_nsec;
}

}

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <program> [arguments...]\n", argv[0]);
        return 2;
    }
    auto* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "no display\n");
        return 1;
    }
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    XSync(display, False);
    long long exec_at = now_ns();
    pid_t child = fork();
    if (child == 0) {
        setsid();
        // The caller reads this program's output to its end: the child must not hold it open.
        int quiet = open("/dev/null", O_WRONLY);
        dup2(quiet, STDOUT_FILENO);
        dup2(quiet, STDERR_FILENO);
        execvp(argv[1], argv + 1);
        _exit(127);
    }
    std::printf("pid %d\nexec %lld\n", int(child), exec_at);
    std::fflush(stdout);
    int fd = ConnectionNumber(display);
    long long deadline = exec_at + 60'000'000'000LL;
    while (now_ns() < deadline) {
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == MapNotify && !event.xmap.override_redirect) {
                std::printf("map %lld\n", now_ns());
                return 0;
            }
        }
        fd_set read_set;
        FD_ZERO(&read_set);
        FD_SET(fd, &read_set);
        timeval wait { 0, 100'000 };
        select(fd + 1, &read_set, nullptr, nullptr, &wait);
    }
    return 1;
}
