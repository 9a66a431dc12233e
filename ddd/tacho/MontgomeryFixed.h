#pragma once

#include <cstddef>
#include <cstdint>

#include "ddd/tacho/Montgomery.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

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
// Add with carry in and out; the x86-64 intrinsic keeps the carry in the flags.
inline unsigned char addCarry(unsigned char carry, std::uint64_t a, std::uint64_t b,
                              std::uint64_t& out) {
#if defined(__x86_64__)
    unsigned long long sum = 0;
    carry = _addcarry_u64(carry, a, b, &sum);
    out = sum;
    return carry;
#else
    const U128 sum = U128{a} + b + carry;
    out = static_cast<std::uint64_t>(sum);
    return static_cast<unsigned char>(sum >> 64);
#endif
}

inline unsigned char subBorrow(unsigned char borrow, std::uint64_t a, std::uint64_t b,
                               std::uint64_t& out) {
#if defined(__x86_64__)
    unsigned long long difference = 0;
    borrow = _subborrow_u64(borrow, a, b, &difference);
    out = difference;
    return borrow;
#else
    const U128 difference = U128{a} - b - borrow;
    out = static_cast<std::uint64_t>(difference);
    return static_cast<unsigned char>((difference >> 64) & 1u);
#endif
}

inline void montMulP256(MontNum& out, const MontNum& a, const MontNum& b) {
    std::uint64_t t0 = 0, t1 = 0, t2 = 0, t3 = 0, t4 = 0;
#pragma GCC unroll 4
    for (std::size_t i = 0; i < 4; ++i) {
        // t += a b[i]: the low words of the four products, then their high words one up.
        std::uint64_t lo[4], hi[4];
#pragma GCC unroll 4
        for (std::size_t j = 0; j < 4; ++j) {
            const U128 product = U128{a[j]} * b[i];
            lo[j] = static_cast<std::uint64_t>(product);
            hi[j] = static_cast<std::uint64_t>(product >> 64);
        }
        unsigned char c = addCarry(0, t0, lo[0], t0);
        c = addCarry(c, t1, lo[1], t1);
        c = addCarry(c, t2, lo[2], t2);
        c = addCarry(c, t3, lo[3], t3);
        c = addCarry(c, t4, 0, t4);
        std::uint64_t t5 = c;
        c = addCarry(0, t1, hi[0], t1);
        c = addCarry(c, t2, hi[1], t2);
        c = addCarry(c, t3, hi[2], t3);
        c = addCarry(c, t4, hi[3], t4);
        t5 += c;
        // (t + q p) / 2^64 with q = t0: the lowest word cancels into a carry of q, which the
        // -q of p1 takes back, leaving q 2^32 at word 1 and q p3 at word 3.
        const std::uint64_t q = t0;
        const U128 qp3 = U128{q} * kP256[3];
        c = addCarry(0, t1, q << 32, t0);
        c = addCarry(c, t2, q >> 32, t1);
        c = addCarry(c, t3, static_cast<std::uint64_t>(qp3), t2);
        c = addCarry(c, t4, static_cast<std::uint64_t>(qp3 >> 64), t3);
        t4 = t5 + c;
    }
    // t is below 2p: subtract p once when it is not below p.
    std::uint64_t d0, d1, d2, d3;
    unsigned char borrow = subBorrow(0, t0, kP256[0], d0);
    borrow = subBorrow(borrow, t1, kP256[1], d1);
    borrow = subBorrow(borrow, t2, kP256[2], d2);
    borrow = subBorrow(borrow, t3, kP256[3], d3);
    const bool useDifference = t4 != 0 || borrow == 0;
    out[0] = useDifference ? d0 : t0;
    out[1] = useDifference ? d1 : t1;
    out[2] = useDifference ? d2 : t2;
    out[3] = useDifference ? d3 : t3;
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
