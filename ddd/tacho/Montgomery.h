#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "ddd/tacho/BigInt.h"

// Fast modular arithmetic for the verification hot paths (RSA public operation, ECDSA): numbers
// live in fixed-size arrays of 64-bit limbs in Montgomery form, so a multiplication neither
// allocates nor divides. Every operand is public; nothing here is constant-time.
namespace ddd::sign {

inline constexpr std::size_t kMontMaxLimbs = 16;  // 1024 bits
using MontNum = std::array<std::uint64_t, kMontMaxLimbs>;

struct MontContext {
    std::size_t n = 0;        // limbs in use
    MontNum m{};              // odd modulus
    std::uint64_t m0inv = 0;  // -m^-1 mod 2^64
    MontNum rr{};             // R^2 mod m, R = 2^(64n)
    MontNum one{};            // R mod m (1 in Montgomery form)
    bool p256 = false;        // m is the P-256 prime: a reduction by shifts and adds
};

// False when m is even, zero, or wider than 1024 bits.
bool makeMontContext(const BigInt& m, MontContext& ctx);

MontNum montFromBig(const BigInt& x);  // plain limbs, x must fit
BigInt montToBig(const MontNum& x);

void montMul(const MontContext& ctx, MontNum& out, const MontNum& a, const MontNum& b);
void montAdd(const MontContext& ctx, MontNum& out, const MontNum& a, const MontNum& b);
void montSub(const MontContext& ctx, MontNum& out, const MontNum& a, const MontNum& b);
MontNum montEnter(const MontContext& ctx, const MontNum& plain);  // plain < m
MontNum montLeave(const MontContext& ctx, const MontNum& mont);
// base^e for a Montgomery-form base; fixed 4-bit windows for long exponents.
MontNum montPow(const MontContext& ctx, const MontNum& base, const BigInt& e);
bool montIsZero(const MontContext& ctx, const MontNum& a);
bool montEqual(const MontContext& ctx, const MontNum& a, const MontNum& b);

}  // namespace ddd::sign
