#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

namespace fw {

// Fills bytes from the system random generator (getrandom); fatal when it cannot.
void system_random(std::span<uint8_t> bytes);
uint64_t random_u64();

// ZeroMQ's base-85: every four bytes, taken as a big-endian number, give five characters.
// The input length must be a multiple of four.
std::string z85_encode(std::span<uint8_t const> bytes);

// 16 random bytes, Z85-encoded: 20 printable characters. Made fresh at every start.
std::string make_invoke_key();

std::filesystem::path executable_path();

// Hands the heap's free pages back to the system, after work that allocated much and freed it
// (start-up, a download): the allocator keeps them otherwise. Safe from any thread.
void release_free_memory();

}
