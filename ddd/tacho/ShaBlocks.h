#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// The block functions behind sha1() and sha256(): a portable one for every CPU and one on the
// x86 SHA extensions, picked once per process by what the CPU reports. Both are reachable by
// name so that tests can hold them against each other.
namespace ddd::sha {

enum class ShaPath { portable, shaExtensions };

// True when the CPU has the SHA extensions and SSE4.1 (and this build carries that code).
bool shaExtensionsAvailable();
// The path sha1() and sha256() take on this machine.
ShaPath fastestShaPath();

// Digests on the given path; shaExtensions falls back to portable where it is not available.
std::vector<std::uint8_t> sha1On(ShaPath path, std::span<const std::uint8_t> data);
std::vector<std::uint8_t> sha256On(ShaPath path, std::span<const std::uint8_t> data);

// The SHA-256 round constants, shared by both block functions.
extern const std::uint32_t kSha256Round[64];

// Compress `blocks` consecutive 64-byte blocks into the state (5 or 8 words, native order).
// The extension variants need shaExtensionsAvailable().
void sha1BlocksPortable(std::uint32_t* state, const std::uint8_t* data, std::size_t blocks);
void sha256BlocksPortable(std::uint32_t* state, const std::uint8_t* data, std::size_t blocks);
void sha1BlocksShaNi(std::uint32_t* state, const std::uint8_t* data, std::size_t blocks);
void sha256BlocksShaNi(std::uint32_t* state, const std::uint8_t* data, std::size_t blocks);

}  // namespace ddd::sha
