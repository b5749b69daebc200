/*
 * Gets random bytes from the system and builds on them a 64-bit number and a printable key. It
 * also encodes bytes as base-85 text, reads the running binary's path and hands free heap pages
 * back.
 */
#include "framework/system.h"

#include "framework/fatal.h"

#include <array>
#include <cerrno>
#include <cstring>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <sys/random.h>
#include <unistd.h>

namespace fw {

void system_random(std::span<uint8_t> bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        // getrandom may return fewer bytes than asked; the loop asks again for the rest, starting
        // where the last call stopped.
        auto n = getrandom(bytes.data() + done, bytes.size() - done, 0);
        if (n < 0) {
            // An interrupting signal is retried; any other error ends the program.
            if (errno == EINTR)
                continue;
            fatal(std::string("the system random generator failed: ") + std::strerror(errno));
        }
        done += size_t(n);
    }
}

uint64_t random_u64()
{
    std::array<uint8_t, 8> bytes {};
    system_random(bytes);
    uint64_t value = 0;
    for (auto b : bytes)
        value = (value << 8) | b;
    return value;
}

std::string z85_encode(std::span<uint8_t const> bytes)
{
    static constexpr char ALPHABET[]
        = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";
    std::string out;
    out.reserve(bytes.size() / 4 * 5);
    for (size_t i = 0; i + 4 <= bytes.size(); i += 4) {
        uint32_t value = (uint32_t(bytes[i]) << 24) | (uint32_t(bytes[i + 1]) << 16) | (uint32_t(bytes[i + 2]) << 8)
            | uint32_t(bytes[i + 3]);
        char chunk[5];
        // Digits fill from the last position back, most significant first: bytes 00 00 00 01 give
        // value 1 and "00001". Five digits suffice because 85 to the fifth power exceeds 2 to the
        // 32nd.
        for (int j = 4; j >= 0; --j) {
            chunk[j] = ALPHABET[value % 85];
            value /= 85;
        }
        out.append(chunk, 5);
    }
    return out;
}

std::string make_invoke_key()
{
    std::array<uint8_t, 16> bytes {};
    system_random(bytes);
    return z85_encode(bytes);
}

std::filesystem::path executable_path()
{
    std::error_code ec;
    auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
    // An empty path when the link cannot be read.
    return ec ? std::filesystem::path {} : path;
}

void release_free_memory()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

}
