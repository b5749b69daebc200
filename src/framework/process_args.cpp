/*
 * Reads the process's command line from the NUL-separated text the kernel exposes, and the working
 * directory through getcwd with a buffer that grows as needed.
 */
#include "framework/process_args.h"

#include "framework/utf8.h"

#include <cerrno>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace fw {

std::vector<std::string> process_arguments()
{
    std::ifstream file("/proc/self/cmdline", std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::vector<std::string> args;
    size_t start = 0;
    while (start < all.size()) {
        size_t end = all.find('\0', start);
        if (end == std::string::npos)
            end = all.size();
        args.push_back(all.substr(start, end - start));
        start = end + 1;
    }
    return args;
}

std::string current_directory_text()
{
    std::string buffer(4096, '\0');
    // getcwd fails with ERANGE while the buffer is too short, so the buffer doubles from 4096
    // bytes; once a try above 1 MiB fails, or any other error occurs, the result is empty text.
    while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE || buffer.size() > (1u << 20))
            return {};
        buffer.resize(buffer.size() * 2);
    }
    buffer.resize(std::char_traits<char>::length(buffer.c_str()));
    if (!is_valid_utf8(buffer))
        return {};
    return buffer;
}

}
