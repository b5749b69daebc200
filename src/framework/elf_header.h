#pragma once

#include "framework/result.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace fw {

// What decides whether a program can run in place of another: its word size, byte order and
// processor, as its ELF header names them.
struct ElfIdentity {
    // ELFCLASS32 or ELFCLASS64.
    uint8_t word_class { 0 };
    // ELFDATA2LSB or ELFDATA2MSB.
    uint8_t byte_order { 0 };
    // EM_X86_64, EM_AARCH64 …
    uint16_t machine { 0 };

    bool operator==(ElfIdentity const&) const = default;
};

// The bytes at the start of an ELF file that hold its identity.
inline constexpr size_t ELF_IDENTITY_BYTES = 20;

// EM_LOONGARCH, which older <elf.h> lack.
inline constexpr uint16_t MACHINE_LOONGARCH = 258;

// Reads the identity from the start of a file; anything that is not an ELF header is refused.
[[nodiscard]] Result<ElfIdentity> read_elf_identity(std::string_view bytes);

// The identity of the program being built, from the compiler's own macros.
ElfIdentity build_elf_identity();

// The identity the running program's file gives.
[[nodiscard]] Result<ElfIdentity> running_elf_identity();

// The first ELF_IDENTITY_BYTES of an open file (fewer when it is shorter); the refusal is the
// system's text.
[[nodiscard]] Result<std::string> read_elf_header_at(int fd);

// The processor's usual name ("x86_64", "aarch64" …), or "machine N" for one this does not know.
std::string machine_name(uint16_t machine);

// Refuses a program that differs from the running one in word size, byte order or processor,
// saying how.
[[nodiscard]] Result<void> check_same_machine(ElfIdentity const& program, ElfIdentity const& running);

// Refuses a file whose header is not that of a program for the running one's processor, word size
// and byte order; `what` names the file in the refusal.
[[nodiscard]] Result<void> check_runs_here(std::string_view header, std::string const& what);

}
