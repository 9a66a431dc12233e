#include "ddd/tacho/Montgomery.h"

namespace ddd::sign {
namespace {

__extension__ typedef unsigned __int128 U128;

// a >= b over n limbs (a may have an extra carry limb above).
bool geq(const MontNum& a, std::uint64_t aTop, const MontNum& b, std::size_t n) {
    if (aTop != 0) return true;
    for (std::size_t i = n; i-- > 0;) {
        if (a[i] != b[i]) return a[i] > b[i];
    }
    return true;
}

void subN(MontNum& a, const MontNum& b, std::size_t n) {
    std::uint64_t borrow = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const U128 d = U128{a[i]} - b[i] - borrow;
        a[i] = static_cast<std::uint64_t>(d);
        borrow = static_cast<std::uint64_t>(d >> 64) & 1u;
    }
}

// x = 2x mod m for x < m.
void doubleMod(const MontContext& ctx, MontNum& x) {
    std::uint64_t carry = 0;
    for (std::size_t i = 0; i < ctx.n; ++i) {
        const std::uint64_t out = x[i] >> 63;
        x[i] = (x[i] << 1) | carry;
        carry = out;
    }
    if (geq(x, carry, ctx.m, ctx.n)) subN(x, ctx.m, ctx.n);
}

}  // namespace

MontNum montFromBig(const BigInt& x) {
    MontNum out{};
    for (std::size_t i = 0; i < x.limbs.size() && i / 2 < kMontMaxLimbs; ++i) {
        out[i / 2] |= std::uint64_t{x.limbs[i]} << (32 * (i % 2));
    }
    return out;
}

BigInt montToBig(const MontNum& x) {
    BigInt out;
    out.limbs.resize(2 * kMontMaxLimbs);
    for (std::size_t i = 0; i < kMontMaxLimbs; ++i) {
        out.limbs[2 * i] = static_cast<std::uint32_t>(x[i]);
        out.limbs[2 * i + 1] = static_cast<std::uint32_t>(x[i] >> 32);
    }
    bigTrim(out);
    return out;
}

bool makeMontContext(const BigInt& m, MontContext& ctx) {
    if (m.limbs.empty() || (m.limbs[0] & 1u) == 0 || bigBitLength(m) > 64 * kMontMaxLimbs) {
        return false;
    }
    ctx = MontContext{};
    ctx.n = (m.limbs.size() + 1) / 2;
    ctx.m = montFromBig(m);
    // Newton iteration for m^-1 mod 2^64, then negate.
    std::uint64_t inv = 1;
    for (int i = 0; i < 7; ++i) inv *= 2 - ctx.m[0] * inv;
    ctx.m0inv = ~inv + 1;
    // R mod m and R^2 mod m by doubling 1 up, which needs no division.
    MontNum x{};
    x[0] = 1;
    if (ctx.n == 1 && ctx.m[0] == 1) x[0] = 0;
    for (std::size_t i = 0; i < 64 * ctx.n; ++i) doubleMod(ctx, x);
    ctx.one = x;
    for (std::size_t i = 0; i < 64 * ctx.n; ++i) doubleMod(ctx, x);
    ctx.rr = x;
    return true;
}

// Coarsely integrated operand scanning (CIOS), fully unrolled for each limb count so that the
// running sum stays in registers.
template <std::size_t N>
void montMulN(const MontContext& ctx, MontNum& out, const MontNum& a, const MontNum& b) {
    std::uint64_t t[N + 2] = {};
#pragma GCC unroll 16
    for (std::size_t i = 0; i < N; ++i) {
        std::uint64_t carry = 0;
        const std::uint64_t bi = b[i];
#pragma GCC unroll 16
        for (std::size_t j = 0; j < N; ++j) {
            const U128 s = U128{a[j]} * bi + t[j] + carry;
            t[j] = static_cast<std::uint64_t>(s);
            carry = static_cast<std::uint64_t>(s >> 64);
        }
        U128 s = U128{t[N]} + carry;
        t[N] = static_cast<std::uint64_t>(s);
        t[N + 1] = static_cast<std::uint64_t>(s >> 64);
        const std::uint64_t q = t[0] * ctx.m0inv;
        s = U128{q} * ctx.m[0] + t[0];
        carry = static_cast<std::uint64_t>(s >> 64);
#pragma GCC unroll 16
        for (std::size_t j = 1; j < N; ++j) {
            s = U128{q} * ctx.m[j] + t[j] + carry;
            t[j - 1] = static_cast<std::uint64_t>(s);
            carry = static_cast<std::uint64_t>(s >> 64);
        }
        s = U128{t[N]} + carry;
        t[N - 1] = static_cast<std::uint64_t>(s);
        t[N] = t[N + 1] + static_cast<std::uint64_t>(s >> 64);
    }
    // The result is below 2m: subtract m once when it is not below m.
    std::uint64_t d[N];
    std::uint64_t borrow = 0;
#pragma GCC unroll 16
    for (std::size_t i = 0; i < N; ++i) {
        const U128 x = U128{t[i]} - ctx.m[i] - borrow;
        d[i] = static_cast<std::uint64_t>(x);
        borrow = static_cast<std::uint64_t>(x >> 64) & 1u;
    }
    const bool useDifference = t[N] != 0 || borrow == 0;
#pragma GCC unroll 16
    for (std::size_t i = 0; i < N; ++i) out[i] = useDifference ? d[i] : t[i];
}

void montMulAny(const MontContext& ctx, MontNum& out, const MontNum& a, const MontNum& b) {
    const std::size_t n = ctx.n;
    std::uint64_t t[kMontMaxLimbs + 2] = {};
    for (std::size_t i = 0; i < n; ++i) {
        std::uint64_t carry = 0;
        const std::uint64_t bi = b[i];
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
        for (std::size_t j = 1; j < n; ++j) {
            s = U128{q} * ctx.m[j] + t[j] + carry;
            t[j - 1] = static_cast<std::uint64_t>(s);
            carry = static_cast<std::uint64_t>(s >> 64);
        }
        s = U128{t[n]} + carry;
        t[n - 1] = static_cast<std::uint64_t>(s);
        t[n] = t[n + 1] + static_cast<std::uint64_t>(s >> 64);
    }
    MontNum r{};
    for (std::size_t i = 0; i < n; ++i) r[i] = t[i];
    if (geq(r, t[n], ctx.m, n)) subN(r, ctx.m, n);
    out = r;
}

void montMul(const MontContext& ctx, MontNum& out, const MontNum& a, const MontNum& b) {
    switch (ctx.n) {
        case 4:
            return montMulN<4>(ctx, out, a, b);
        case 6:
            return montMulN<6>(ctx, out, a, b);
        case 8:
            return montMulN<8>(ctx, out, a, b);
        case 16:
            return montMulN<16>(ctx, out, a, b);
        default:
            return montMulAny(ctx, out, a, b);
    }
}

namespace {

// Sum and difference over N limbs (N = 0: the context's limb count, not unrolled).
template <std::size_t N>
void montAddN(const MontContext& ctx, MontNum& out, const MontNum& a, const MontNum& b) {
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
void montSubN(const MontContext& ctx, MontNum& out, const MontNum& a, const MontNum& b) {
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

}  // namespace

void montAdd(const MontContext& ctx, MontNum& out, const MontNum& a, const MontNum& b) {
    switch (ctx.n) {
        case 4:
            return montAddN<4>(ctx, out, a, b);
        case 6:
            return montAddN<6>(ctx, out, a, b);
        case 8:
            return montAddN<8>(ctx, out, a, b);
        default:
            return montAddN<0>(ctx, out, a, b);
    }
}

void montSub(const MontContext& ctx, MontNum& out, const MontNum& a, const MontNum& b) {
    switch (ctx.n) {
        case 4:
            return montSubN<4>(ctx, out, a, b);
        case 6:
            return montSubN<6>(ctx, out, a, b);
        case 8:
            return montSubN<8>(ctx, out, a, b);
        default:
            return montSubN<0>(ctx, out, a, b);
    }
}

MontNum montEnter(const MontContext& ctx, const MontNum& plain) {
    MontNum out{};
    montMul(ctx, out, plain, ctx.rr);
    return out;
}

MontNum montLeave(const MontContext& ctx, const MontNum& mont) {
    MontNum one{};
    one[0] = 1;
    MontNum out{};
    montMul(ctx, out, mont, one);
    return out;
}

MontNum montPow(const MontContext& ctx, const MontNum& base, const BigInt& e) {
    const std::uint64_t bits = bigBitLength(e);
    MontNum acc = ctx.one;
    if (bits <= 64) {
        // Short public exponents: plain square-and-multiply is cheaper than a table.
        for (std::uint64_t i = bits; i-- > 0;) {
            montMul(ctx, acc, acc, acc);
            if (bigTestBit(e, i)) montMul(ctx, acc, acc, base);
        }
        return acc;
    }
    std::array<MontNum, 16> table;
    table[0] = ctx.one;
    for (std::size_t i = 1; i < 16; ++i) montMul(ctx, table[i], table[i - 1], base);
    const std::uint64_t windows = (bits + 3) / 4;
    for (std::uint64_t w = windows; w-- > 0;) {
        for (int s = 0; s < 4; ++s) montMul(ctx, acc, acc, acc);
        unsigned digit = 0;
        for (int s = 3; s >= 0; --s) digit = (digit << 1) | bigTestBit(e, 4 * w + s);
        if (digit != 0) montMul(ctx, acc, acc, table[digit]);
    }
    return acc;
}

bool montIsZero(const MontContext& ctx, const MontNum& a) {
    for (std::size_t i = 0; i < ctx.n; ++i) {
        if (a[i] != 0) return false;
    }
    return true;
}

bool montEqual(const MontContext& ctx, const MontNum& a, const MontNum& b) {
    for (std::size_t i = 0; i < ctx.n; ++i) {
        if (a[i] != b[i]) return false;
    }
    return true;
}

}  // namespace ddd::sign
