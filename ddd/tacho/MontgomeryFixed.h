#pragma once

#include <cstddef>
#include <cstdint>

#include "ddd/tacho/Montgomery.h"

// The Montgomery operations for a limb count known at compile time, inline so that the point
// arithmetic of each curve size gets them unrolled and without a call. Montgomery.h dispatches
// to these by the context's limb count; callers with a fixed size may use them directly.
namespace ddd::sign::mont {

__extension__ typedef unsigned __int128 U128;

// The P-256 prime 2^256 - 2^224 + 2^192 + 2^96 - 1, least significant limb first.
inline constexpr std::uint64_t kP256[4] = {0xFFFFFFFFFFFFFFFF, 0x00000000FFFFFFFF, 0,
                                           0xFFFFFFFF00000001};

// Montgomery product for the P-256 prime: -p^-1 = 1 mod 2^64, so each reduction step adds q p
// with q the lowest word, and p0 = 2^64 - 1, p1 = 2^32 - 1, p2 = 0 turn that into shifts and
// one multiplication (by p3) instead of four.
inline void montMulP256(MontNum& out, const MontNum& a, const MontNum& b) {
    std::uint64_t t[6] = {};
#pragma GCC unroll 4
    for (std::size_t i = 0; i < 4; ++i) {
        std::uint64_t carry = 0;
#pragma GCC unroll 4
        for (std::size_t j = 0; j < 4; ++j) {
            const U128 s = U128{a[j]} * b[i] + t[j] + carry;
            t[j] = static_cast<std::uint64_t>(s);
            carry = static_cast<std::uint64_t>(s >> 64);
        }
        U128 s = U128{t[4]} + carry;
        t[4] = static_cast<std::uint64_t>(s);
        t[5] = static_cast<std::uint64_t>(s >> 64);
        // (t + q p) / 2^64 with q = t[0]: the lowest word cancels into a carry of q, which
        // the -q of p1 takes back, leaving q 2^32 at word 1 and q p3 at word 3.
        const std::uint64_t q = t[0];
        const U128 qp3 = U128{q} * kP256[3];
        s = U128{t[1]} + (q << 32);
        t[0] = static_cast<std::uint64_t>(s);
        s = U128{t[2]} + (q >> 32) + static_cast<std::uint64_t>(s >> 64);
        t[1] = static_cast<std::uint64_t>(s);
        s = U128{t[3]} + static_cast<std::uint64_t>(qp3) + static_cast<std::uint64_t>(s >> 64);
        t[2] = static_cast<std::uint64_t>(s);
        s = U128{t[4]} + static_cast<std::uint64_t>(qp3 >> 64) +
            static_cast<std::uint64_t>(s >> 64);
        t[3] = static_cast<std::uint64_t>(s);
        t[4] = t[5] + static_cast<std::uint64_t>(s >> 64);
    }
    // t is below 2p: subtract p once when it is not below p.
    std::uint64_t d[4];
    std::uint64_t borrow = 0;
#pragma GCC unroll 4
    for (std::size_t i = 0; i < 4; ++i) {
        const U128 x = U128{t[i]} - kP256[i] - borrow;
        d[i] = static_cast<std::uint64_t>(x);
        borrow = static_cast<std::uint64_t>(x >> 64) & 1u;
    }
    const bool useDifference = t[4] != 0 || borrow == 0;
#pragma GCC unroll 4
    for (std::size_t i = 0; i < 4; ++i) out[i] = useDifference ? d[i] : t[i];
}

// Coarsely integrated operand scanning (CIOS), fully unrolled for each limb count so that the
// running sum stays in registers (N = 0: the context's limb count, not unrolled).
template <std::size_t N>
inline void montMulN(const MontContext& ctx, MontNum& out, const MontNum& a, const MontNum& b) {
    const std::size_t n = N == 0 ? ctx.n : N;
    std::uint64_t t[(N == 0 ? kMontMaxLimbs : N) + 2] = {};
#pragma GCC unroll 16
    for (std::size_t i = 0; i < n; ++i) {
        std::uint64_t carry = 0;
        const std::uint64_t bi = b[i];
#pragma GCC unroll 16
        for (std::size_t j = 0; j < n; ++j) {
            const U128 s = U128{a[j]} * bi + t[j] + carry;
            t[j] = static_cast<std::uint64_t>(s);
            carry = static_cast<std::uint64_t>(s >> 64);
        }
        U128 s = U128{t[n]} + carry;
        t[n] = static_cast<std::uint64_t>(s);
        t[n + 1] = static_cast<std::uint64_t>(s >> 64);
        const std::uint64_t q = t[0] * ctx.m0inv;
        s = U128{q} * ctx.m[0] + t[0];
        carry = static_cast<std::uint64_t>(s >> 64);
#pragma GCC unroll 16
        for (std::size_t j = 1; j < n; ++j) {
            s = U128{q} * ctx.m[j] + t[j] + carry;
            t[j - 1] = static_cast<std::uint64_t>(s);
            carry = static_cast<std::uint64_t>(s >> 64);
        }
        s = U128{t[n]} + carry;
        t[n - 1] = static_cast<std::uint64_t>(s);
        t[n] = t[n + 1] + static_cast<std::uint64_t>(s >> 64);
    }
    // The result is below 2m: subtract m once when it is not below m.
    std::uint64_t d[N == 0 ? kMontMaxLimbs : N] = {};
    std::uint64_t borrow = 0;
#pragma GCC unroll 16
    for (std::size_t i = 0; i < n; ++i) {
        const U128 x = U128{t[i]} - ctx.m[i] - borrow;
        d[i] = static_cast<std::uint64_t>(x);
        borrow = static_cast<std::uint64_t>(x >> 64) & 1u;
    }
    const bool useDifference = t[n] != 0 || borrow == 0;
#pragma GCC unroll 16
    for (std::size_t i = 0; i < n; ++i) out[i] = useDifference ? d[i] : t[i];
}

// Sum and difference over N limbs (N = 0: the context's limb count, not unrolled).
template <std::size_t N>
inline void montAddN(const MontContext& ctx, MontNum& out, const MontNum& a, const MontNum& b) {
    const std::size_t n = N == 0 ? ctx.n : N;
    std::uint64_t s[N == 0 ? kMontMaxLimbs : N] = {}, d[N == 0 ? kMontMaxLimbs : N] = {};
    std::uint64_t carry = 0, borrow = 0;
#pragma GCC unroll 16
    for (std::size_t i = 0; i < n; ++i) {
        const U128 x = U128{a[i]} + b[i] + carry;
        s[i] = static_cast<std::uint64_t>(x);
        carry = static_cast<std::uint64_t>(x >> 64);
    }
#pragma GCC unroll 16
    for (std::size_t i = 0; i < n; ++i) {
        const U128 x = U128{s[i]} - ctx.m[i] - borrow;
        d[i] = static_cast<std::uint64_t>(x);
        borrow = static_cast<std::uint64_t>(x >> 64) & 1u;
    }
    const bool useDifference = carry != 0 || borrow == 0;
#pragma GCC unroll 16
    for (std::size_t i = 0; i < n; ++i) out[i] = useDifference ? d[i] : s[i];
}

template <std::size_t N>
inline void montSubN(const MontContext& ctx, MontNum& out, const MontNum& a, const MontNum& b) {
    const std::size_t n = N == 0 ? ctx.n : N;
    std::uint64_t d[N == 0 ? kMontMaxLimbs : N] = {};
    std::uint64_t borrow = 0;
#pragma GCC unroll 16
    for (std::size_t i = 0; i < n; ++i) {
        const U128 x = U128{a[i]} - b[i] - borrow;
        d[i] = static_cast<std::uint64_t>(x);
        borrow = static_cast<std::uint64_t>(x >> 64) & 1u;
    }
    const std::uint64_t mask = ~std::uint64_t{0} * borrow;  // add m back after a borrow
    std::uint64_t carry = 0;
#pragma GCC unroll 16
    for (std::size_t i = 0; i < n; ++i) {
        const U128 x = U128{d[i]} + (ctx.m[i] & mask) + carry;
        out[i] = static_cast<std::uint64_t>(x);
        carry = static_cast<std::uint64_t>(x >> 64);
    }
}

}  // namespace ddd::sign::mont
