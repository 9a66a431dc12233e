#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

// Unsigned big integers for signature verification. Every operand is public, so nothing here
// needs to run in constant time. Numbers are kept trimmed: the top limb is never zero and zero
// has no limbs, so comparison can look at the limb count first.
namespace ddd::sign {

struct BigInt {
    std::vector<std::uint32_t> limbs;  // least significant first, base 2^32

    friend bool operator==(const BigInt&, const BigInt&) = default;
};

// Precomputed data for reduction modulo one fixed modulus m (Barrett's method).
struct BarrettContext {
    BigInt m;
    BigInt mu;            // floor(b^(2k) / m)
    std::uint64_t k = 0;  // limb count of m
};

struct DivModResult {
    BigInt quotient;
    BigInt remainder;
};

BigInt bigFromBytes(std::span<const std::uint8_t> bytes);
BigInt bigFromHex(std::string_view hex);
BigInt bigFromU64(std::uint64_t value);
// Exactly n big-endian bytes; a number that needs more keeps only its n low bytes.
std::vector<std::uint8_t> bigToBytes(const BigInt& x, std::size_t n);

int bigCompare(const BigInt& a, const BigInt& b);
std::uint64_t bigBitLength(const BigInt& x);
int bigTestBit(const BigInt& x, std::uint64_t bit);
void bigTrim(BigInt& x);

BigInt bigAdd(const BigInt& a, const BigInt& b);
BigInt bigSub(const BigInt& a, const BigInt& b);  // needs a >= b
BigInt bigMul(const BigInt& a, const BigInt& b);
DivModResult bigDivMod(const BigInt& a, const BigInt& b);  // needs b != 0
BigInt bigMod(const BigInt& a, const BigInt& b);
BigInt bigLowLimbs(const BigInt& x, std::uint64_t n);
BigInt bigDropLowLimbs(const BigInt& x, std::uint64_t n);
BigInt bigPowerOfBase(std::uint64_t n);

BarrettContext makeBarrettContext(BigInt m);
BigInt barrettReduce(const BarrettContext& ctx, const BigInt& x);
BigInt modAdd(const BarrettContext& ctx, const BigInt& a, const BigInt& b);
BigInt modSub(const BarrettContext& ctx, const BigInt& a, const BigInt& b);
BigInt modMul(const BarrettContext& ctx, const BigInt& a, const BigInt& b);
BigInt modPow(const BarrettContext& ctx, const BigInt& base, const BigInt& exponent);
BigInt modInverse(const BarrettContext& ctx, const BigInt& a);  // m must be prime

}  // namespace ddd::sign
