#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// One-shot message digests after FIPS 180-4. Each copies its input once into a padded buffer and
// returns the digest bytes big-endian; an empty range is the empty message. No state, no locks.
namespace ddd {

std::vector<std::uint8_t> sha1(std::span<const std::uint8_t> data);
std::vector<std::uint8_t> sha256(std::span<const std::uint8_t> data);
std::vector<std::uint8_t> sha384(std::span<const std::uint8_t> data);
std::vector<std::uint8_t> sha512(std::span<const std::uint8_t> data);

}  // namespace ddd

namespace ddd::sign {

// The digest that goes with a key of the given size: 256 -> SHA-256, 384 -> SHA-384,
// 512 or 521 -> SHA-512; any other size gives an empty vector.
std::vector<std::uint8_t> hashForBits(std::uint32_t bits, std::span<const std::uint8_t> data);

// Digest length in bytes for a key size (32, 48, 64), 0 for any size without a hash.
std::uint64_t digestSizeForBits(std::uint32_t bits);

}  // namespace ddd::sign
