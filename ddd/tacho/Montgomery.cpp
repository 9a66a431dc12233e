/*
 * Builds the per-modulus constants of Montgomery arithmetic on 64-bit limbs and computes products,
 * sums, differences and powers with them. makeMontContext has to succeed first; after that the
 * context is only read. A value travels from BigInt through montFromBig and montEnter into
 * Montgomery form, is worked on there, and returns through montLeave and montToBig. Products, sums
 * and differences go to a template unrolled for the limb count, or to a run-time loop for other
 * sizes.
 */
#include "ddd/tacho/Montgomery.h"

#include <algorithm>

#include "ddd/tacho/MontgomeryFixed.h"

namespace ddd::sign {
namespace {

using mont::kP256;
using mont::U128;

// a >= b over n limbs (a may have an extra carry limb above).
bool geq(const MontNum& a, std::uint64_t aTop, const MontNum& b, std::size_t n) {
    if (aTop != 0) return true;
    for (std::size_t i = n; i-- > 0;) {
        if (a[i] != b[i]) return a[i] > b[i];
    }
    // Equal counts as not below, so doubleMod turns a result of exactly m into 0.
    return true;
}

// A borrow left after the last limb is dropped: in doubleMod it cancels the carry that was shifted
// out of the top limb.
void subN(MontNum& a, const MontNum& b, std::size_t n) {
    std::uint64_t borrow = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const U128 d = U128{a[i]} - b[i] - borrow;
        a[i] = static_cast<std::uint64_t>(d);
        // A negative difference wraps around 2^128, so bit 64 is set exactly when this limb
        // borrowed.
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
    // With x below m, 2x is below 2m, so one subtraction is enough.
    if (geq(x, carry, ctx.m, ctx.n)) subN(x, ctx.m, ctx.n);
}

}  // namespace

// Two 32-bit limbs share one 64-bit limb: limb 3 lands in the upper half of out[1]. Limbs beyond
// 1024 bits are dropped without a sign.
MontNum montFromBig(const BigInt& x) {
    MontNum out{};
    for (std::size_t i = 0; i < x.limbs.size() && i / 2 < kMontMaxLimbs; ++i) {
        out[i / 2] |= std::uint64_t{x.limbs[i]} << (32 * (i % 2));
    }
    return out;
}

// Reads all 16 limbs, while the arithmetic writes only the first ctx.n, so the limbs above must
// already be zero, as montLeave leaves them.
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
    const std::uint64_t bits = bigBitLength(m);
    // An even modulus has no inverse mod 2^64, which the reduction needs. A refusal leaves ctx as
    // it was.
    if (m.limbs.empty() || (m.limbs[0] & 1u) == 0 || bits > 64 * kMontMaxLimbs) return false;
    ctx = MontContext{};
    // Rounds up: a 521-bit modulus has 17 limbs of 32 bits, so n = 9 and the run-time loop serves
    // it.
    ctx.n = (m.limbs.size() + 1) / 2;
    ctx.m = montFromBig(m);
    ctx.p256 = ctx.n == 4 && std::equal(kP256, kP256 + 4, ctx.m.begin());
    // Newton iteration for m^-1 mod 2^64, then negate.
    std::uint64_t inv = 1;
    // inv = 1 is right in the lowest bit because m is odd, and each round doubles the right bits,
    // so six rounds reach 64. For m[0] = 3: inv = -1, then -5, and 3 * -5 = -15 is 1 mod 16.
    for (int i = 0; i < 7; ++i) inv *= 2 - ctx.m[0] * inv;
    ctx.m0inv = ~inv + 1;
    const std::uint64_t rBits = 64 * ctx.n;
    MontNum x{};
    if (bits == 1) {
        ctx.one = x;  // m == 1: every residue is 0
        ctx.rr = x;
        return true;
    }
    // R mod m: 2^(bits-1) is below m; double it up to 2^rBits.
    x[(bits - 1) / 64] = std::uint64_t{1} << ((bits - 1) % 64);
    for (std::uint64_t i = bits - 1; i < rBits; ++i) doubleMod(ctx, x);
    ctx.one = x;
    // R^2 mod m: double R mod m up to 2^t R (the Montgomery form of 2^t), then square s times,
    // which gives the form of 2^(t 2^s) = R for rBits = t 2^s.
    std::uint64_t t = rBits, squarings = 0;
    while (t % 2 == 0 && t > 1) t /= 2, ++squarings;
    for (std::uint64_t i = 0; i < t; ++i) doubleMod(ctx, x);
    // montMul already needs n, m, m0inv and p256 here, but not rr. For 384 bits, t = 3 and
    // squarings = 7: three doublings, then seven squarings, as 3 * 128 = 384.
    for (std::uint64_t i = 0; i < squarings; ++i) montMul(ctx, x, x, x);
    ctx.rr = x;
    return true;
}

// Gives a b / R mod m for factors below m. out may be a or b, since the templates write it only
// after their last read of both. The P-256 test comes first because that prime also has four
// limbs.
void montMul(const MontContext& ctx, MontNum& out, const MontNum& a, const MontNum& b) {
    if (ctx.p256) return mont::montMulP256(out, a, b);
    switch (ctx.n) {
        case 4:
            return mont::montMulN<4>(ctx, out, a, b);
        case 6:
            return mont::montMulN<6>(ctx, out, a, b);
        case 8:
            return mont::montMulN<8>(ctx, out, a, b);
        case 16:
            return mont::montMulN<16>(ctx, out, a, b);
        default:
            return mont::montMulN<0>(ctx, out, a, b);
    }
}

void montAdd(const MontContext& ctx, MontNum& out, const MontNum& a, const MontNum& b) {
    switch (ctx.n) {
        case 4:
            return mont::montAddN<4>(ctx, out, a, b);
        case 6:
            return mont::montAddN<6>(ctx, out, a, b);
        case 8:
            return mont::montAddN<8>(ctx, out, a, b);
        default:
            return mont::montAddN<0>(ctx, out, a, b);
    }
}

void montSub(const MontContext& ctx, MontNum& out, const MontNum& a, const MontNum& b) {
    switch (ctx.n) {
        case 4:
            return mont::montSubN<4>(ctx, out, a, b);
        case 6:
            return mont::montSubN<6>(ctx, out, a, b);
        case 8:
            return mont::montSubN<8>(ctx, out, a, b);
        default:
            return mont::montSubN<0>(ctx, out, a, b);
    }
}

// plain * R^2 / R = plain * R, the Montgomery form.
MontNum montEnter(const MontContext& ctx, const MontNum& plain) {
    MontNum out{};
    montMul(ctx, out, plain, ctx.rr);
    return out;
}

// A product with the plain number 1 just divides by R, which removes the form's factor.
MontNum montLeave(const MontContext& ctx, const MontNum& mont) {
    MontNum one{};
    one[0] = 1;
    MontNum out{};
    montMul(ctx, out, mont, one);
    return out;
}

// Works from the highest exponent bit down and gives ctx.one for a zero exponent. For e = 65537
// the short branch does 17 squarings and two multiplications, at bits 16 and 0.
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
    // Four squarings raise acc to its 16th power and make room for the next digit; table[digit] is
    // base^digit. A zero digit would multiply by one, so it is skipped.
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

// A limb comparison suffices because results are fully reduced, so each residue has a single form.
bool montEqual(const MontContext& ctx, const MontNum& a, const MontNum& b) {
    for (std::size_t i = 0; i < ctx.n; ++i) {
        if (a[i] != b[i]) return false;
    }
    return true;
}

}  // namespace ddd::sign
