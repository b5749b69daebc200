/*
 * Reads the word size, byte order and processor from the first bytes of an ELF program and
 * compares them with the running program's, so only a file that can run in its place is accepted.
 * build_elf_identity takes the same three values from the compiler's macros, for naming the
 * build's platform. running_elf_identity opens the running program's file, reads its first bytes
 * with read_elf_header_at and parses them with read_elf_identity. check_runs_here combines that
 * parse and comparison for a candidate file's bytes.
 */
#include "framework/elf_header.h"

#include "framework/unique_fd.h"

#include <cerrno>
#include <cstring>
#include <elf.h>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

namespace fw {

namespace {

// Any value other than ELFCLASS32 is named 64-bit.
char const* word_size(uint8_t word_class)
{
    return word_class == ELFCLASS32 ? "32-bit" : "64-bit";
}

char const* byte_order_name(uint8_t byte_order)
{
    return byte_order == ELFDATA2LSB ? "little-endian" : "big-endian";
}

}

Result<ElfIdentity> read_elf_identity(std::string_view bytes)
{
    // The magic is checked first, so a short or non-ELF file gets its own message rather than "cut
    // short".
    if (bytes.size() < SELFMAG || bytes.compare(0, SELFMAG, ELFMAG, SELFMAG) != 0)
        return error("it is not an ELF program");
    // Twenty bytes: 16 of identification, 2 of e_type and 2 of e_machine.
    if (bytes.size() < ELF_IDENTITY_BYTES)
        return error("its ELF header is cut short");
    ElfIdentity identity;
    identity.word_class = uint8_t(bytes[EI_CLASS]);
    identity.byte_order = uint8_t(bytes[EI_DATA]);
    if (identity.word_class != ELFCLASS32 && identity.word_class != ELFCLASS64)
        return error("its ELF header names no word size");
    if (identity.byte_order != ELFDATA2LSB && identity.byte_order != ELFDATA2MSB)
        return error("its ELF header names no byte order");
    // e_machine follows the 16 identification bytes and the 2 of e_type, in the file's byte order.
    auto low = uint8_t(bytes[18]), high = uint8_t(bytes[19]);
    if (identity.byte_order == ELFDATA2MSB)
        std::swap(low, high);
    // Little-endian bytes 0x3E 0x00 give 0x003E; in a big-endian file the same value is stored as
    // 0x00 0x3E, and the swap reads it the same way.
    identity.machine = uint16_t(low | (high << 8));
    return identity;
}

ElfIdentity build_elf_identity()
{
    ElfIdentity identity;
    // The word size follows the pointer size: 8 bytes means ELFCLASS64.
    identity.word_class = sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32;
    identity.byte_order = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? ELFDATA2LSB : ELFDATA2MSB;
#if defined(__x86_64__)
    identity.machine = EM_X86_64;
#elif defined(__aarch64__)
    identity.machine = EM_AARCH64;
#elif defined(__i386__)
    identity.machine = EM_386;
#elif defined(__arm__)
    identity.machine = EM_ARM;
#elif defined(__riscv)
    identity.machine = EM_RISCV;
#elif defined(__powerpc64__)
    identity.machine = EM_PPC64;
#elif defined(__powerpc__)
    identity.machine = EM_PPC;
#elif defined(__s390x__)
    identity.machine = EM_S390;
#elif defined(__loongarch__)
    identity.machine = MACHINE_LOONGARCH;
#else
    identity.machine = EM_NONE;
#endif
    return identity;
}

Result<std::string> read_elf_header_at(int fd)
{
    char header[ELF_IDENTITY_BYTES];
    ssize_t got;
    // A single read at offset 0, retried only when interrupted; a shorter result is returned as it
    // is, and read_elf_identity then refuses it as cut short.
    while ((got = ::pread(fd, header, sizeof header, 0)) < 0 && errno == EINTR) { }
    if (got < 0)
        return error(std::strerror(errno));
    return std::string(header, size_t(got));
}

Result<ElfIdentity> running_elf_identity()
{
    UniqueFd fd(::open("/proc/self/exe", O_RDONLY | O_CLOEXEC));
    // When open fails, errno still holds open's error.
    auto header = fd.get() < 0 ? error(std::strerror(errno)) : read_elf_header_at(fd.get());
    if (!header)
        return error("the running program's file cannot be read: " + header.error());
    auto identity = read_elf_identity(*header);
    if (!identity)
        return error("the running program's file is not what it should be: " + identity.error());
    return identity;
}

std::string machine_name(uint16_t machine)
{
    switch (machine) {
    case EM_X86_64:
        return "x86_64";
    case EM_AARCH64:
        return "aarch64";
    case EM_386:
        return "i386";
    case EM_ARM:
        return "arm";
    case EM_RISCV:
        return "riscv";
    case EM_PPC64:
        return "ppc64";
    case EM_PPC:
        return "ppc";
    case EM_S390:
        return "s390";
    case MACHINE_LOONGARCH:
        return "loongarch";
    default:
        // A number with no case here, such as 9999, gives "machine 9999".
        return "machine " + std::to_string(machine);
    }
}

Result<void> check_same_machine(ElfIdentity const& program, ElfIdentity const& running)
{
    // Word size, then byte order, then processor are compared, and only the first difference is
    // reported.
    if (program.word_class != running.word_class)
        return error(std::string("it is a ") + word_size(program.word_class) + " program and this one is "
            + word_size(running.word_class));
    if (program.byte_order != running.byte_order)
        return error(std::string("it is a ") + byte_order_name(program.byte_order) + " program and this one is "
            + byte_order_name(running.byte_order));
    if (program.machine != running.machine)
        return error("it is a program for " + machine_name(program.machine) + " and this one is for "
            + machine_name(running.machine));
    return {};
}

Result<void> check_runs_here(std::string_view header, std::string const& what)
{
    auto identity = read_elf_identity(header);
    if (!identity)
        return error(what + " is not a program for this system: " + identity.error());
    // The running identity is read from the running program's file on each call rather than taken
    // from the build's macros.
    auto running = running_elf_identity();
    if (!running)
        return error(running.error());
    auto same = check_same_machine(*identity, *running);
    if (!same)
        return error(what + " is not a program for this system: " + same.error());
    return {};
}

}
