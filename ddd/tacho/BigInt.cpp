/*
 * Does arithmetic on unsigned integers of arbitrary size, from byte and hex conversion up to
 * modular powers and inverses. Functions whose result may have zero limbs at the top trim it,
 * because comparison and equality depend on that form. For modular work makeBarrettContext does
 * one slow bitwise division per modulus; after that barrettReduce gets by with multiplications and
 * subtractions. modInverse rests on modPow, modPow on modMul, and modMul on barrettReduce.
 */
#include "ddd/tacho/BigInt.h"

#include <algorithm>
#include <string>
#include <utility>

namespace ddd::sign {
namespace {

// Limbs past the top read as zero, which lets loops run over operands of different lengths.
std::uint32_t limbAt(const BigInt& x, std::size_t i) {
    return i < x.limbs.size() ? x.limbs[i] : 0u;
}

// Any other character counts as 0, so bigFromHex reports no error for it.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 0;
}

// r = 2r + bit, in place on a fixed-size limb array (the top limb absorbs the carry).
void shiftInBit(std::vector<std::uint32_t>& r, std::uint32_t bit) {
    for (std::size_t i = 0; i < r.size(); ++i) {
        const std::uint32_t out = r[i] >> 31;
        r[i] = (r[i] << 1) | bit;
        bit = out;
    }
}

// Compares the fixed-size array r with b (r may carry leading zero limbs).
bool notBelow(const std::vector<std::uint32_t>& r, const BigInt& b) {
    // r needs at least as many limbs as b, or b's upper limbs would go unseen. Equality returns
    // true, so bigDivMod also subtracts when the remainder has just reached the divisor.
    for (std::size_t i = r.size(); i-- > 0;) {
        const std::uint32_t bi = limbAt(b, i);
        if (r[i] != bi) return r[i] > bi;
    }
    return true;
}

void subtractInPlace(std::vector<std::uint32_t>& r, const BigInt& b) {
    std::uint64_t borrow = 0;
    for (std::size_t i = 0; i < r.size(); ++i) {
        const std::uint64_t d = std::uint64_t{r[i]} - limbAt(b, i) - borrow;
        r[i] = static_cast<std::uint32_t>(d);
        // A negative difference wraps in 64 bits and sets bit 32: 0 - 1 leaves limb 0xFFFFFFFF and
        // borrow 1.
        borrow = (d >> 32) & 1u;
    }
}

}  // namespace

void bigTrim(BigInt& x) {
    while (!x.limbs.empty() && x.limbs.back() == 0) x.limbs.pop_back();
}

BigInt bigFromBytes(std::span<const std::uint8_t> data) {
    const std::size_t size = data.size();
    BigInt x;
    // Rounds up to whole limbs: five bytes need two, and the first byte, four places from the end,
    // lands in limb 1.
    x.limbs.assign((size + 3) / 4, 0);
    for (std::size_t i = 0; i < size; ++i) {
        const std::size_t fromEnd = size - 1 - i;
        x.limbs[fromEnd / 4] |= std::uint32_t{data[i]} << (8 * (fromEnd % 4));
    }
    bigTrim(x);
    return x;
}

BigInt bigFromHex(std::string_view hex) {
    std::string padded;
    // An odd digit count gets a leading zero, so "ABC" is read as 0A BC; otherwise the pairs would
    // shift and the last digit be lost.
    if (hex.size() % 2 != 0) padded.push_back('0');
    padded.append(hex);
    std::vector<std::uint8_t> bytes(padded.size() / 2);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] =
            static_cast<std::uint8_t>(hexValue(padded[2 * i]) * 16 + hexValue(padded[2 * i + 1]));
    }
    return bigFromBytes(bytes);
}

BigInt bigFromU64(std::uint64_t value) {
    BigInt x;
    x.limbs = {static_cast<std::uint32_t>(value), static_cast<std::uint32_t>(value >> 32)};
    bigTrim(x);
    return x;
}

std::vector<std::uint8_t> bigToBytes(const BigInt& x, std::size_t n) {
    std::vector<std::uint8_t> out(n, 0);
    for (std::size_t i = 0; i < n; ++i) {
        // Fills from the last byte backwards, and limbs past the top supply leading zeros: 0x1234
        // in four bytes is 00 00 12 34.
        out[n - 1 - i] = static_cast<std::uint8_t>(limbAt(x, i / 4) >> (8 * (i % 4)));
    }
    return out;
}

int bigCompare(const BigInt& a, const BigInt& b) {
    if (a.limbs.size() != b.limbs.size()) return a.limbs.size() < b.limbs.size() ? -1 : 1;
    for (std::size_t i = a.limbs.size(); i-- > 0;) {
        if (a.limbs[i] != b.limbs[i]) return a.limbs[i] < b.limbs[i] ? -1 : 1;
    }
    return 0;
}

std::uint64_t bigBitLength(const BigInt& x) {
    if (x.limbs.empty()) return 0;
    std::uint32_t top = x.limbs.back();
    std::uint64_t bits = 0;
    while (top != 0) ++bits, top >>= 1;
    // Limbs {0, 5} give 32 + 3 = 35 bits.
    return 32 * (x.limbs.size() - 1) + bits;
}

int bigTestBit(const BigInt& x, std::uint64_t bit) {
    if (bit / 32 >= x.limbs.size()) return 0;
    return static_cast<int>((x.limbs[bit / 32] >> (bit % 32)) & 1u);
}

BigInt bigAdd(const BigInt& a, const BigInt& b) {
    BigInt r;
    const std::size_t n = std::max(a.limbs.size(), b.limbs.size());
    // The extra limb takes the final carry; bigTrim removes it when it stays zero.
    r.limbs.resize(n + 1);
    std::uint64_t carry = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint64_t s = std::uint64_t{limbAt(a, i)} + limbAt(b, i) + carry;
        r.limbs[i] = static_cast<std::uint32_t>(s);
        carry = s >> 32;
    }
    r.limbs[n] = static_cast<std::uint32_t>(carry);
    bigTrim(r);
    return r;
}

BigInt bigSub(const BigInt& a, const BigInt& b) {
    BigInt r = a;
    // The result has a's length, which suffices because a trimmed b that is not greater has no
    // more limbs.
    subtractInPlace(r.limbs, b);
    bigTrim(r);
    return r;
}

BigInt bigMul(const BigInt& a, const BigInt& b) {
    BigInt r;
    if (a.limbs.empty() || b.limbs.empty()) return r;
    r.limbs.assign(a.limbs.size() + b.limbs.size(), 0);
    for (std::size_t i = 0; i < a.limbs.size(); ++i) {
        std::uint64_t carry = 0;
        for (std::size_t j = 0; j < b.limbs.size(); ++j) {
            // Cannot overflow: the largest product plus two full limbs is exactly 2^64 - 1.
            const std::uint64_t t = std::uint64_t{a.limbs[i]} * b.limbs[j] + r.limbs[i + j] + carry;
            r.limbs[i + j] = static_cast<std::uint32_t>(t);
            carry = t >> 32;
        }
        // Earlier rows end one limb lower, so this limb is still zero and can be assigned instead
        // of added to.
        r.limbs[i + b.limbs.size()] = static_cast<std::uint32_t>(carry);
    }
    bigTrim(r);
    return r;
}

// Bit by bit, in place on fixed-size arrays so that no step allocates.
DivModResult bigDivMod(const BigInt& a, const BigInt& b) {
    DivModResult out;
    if (bigCompare(a, b) < 0) {
        out.remainder = a;
        return out;
    }
    // The remainder is below b before each shift, so twice it plus one bit fits in one limb more
    // than b has.
    std::vector<std::uint32_t> r(b.limbs.size() + 1, 0);
    out.quotient.limbs.assign(a.limbs.size(), 0);
    // Long division from the top bit down. For 13 / 3 the bits 1101 make r 1, then 3, which is
    // subtracted and sets quotient bit 2, then 0, then 1: quotient 4, remainder 1.
    for (std::uint64_t i = bigBitLength(a); i-- > 0;) {
        shiftInBit(r, static_cast<std::uint32_t>(bigTestBit(a, i)));
        if (notBelow(r, b)) {
            subtractInPlace(r, b);
            out.quotient.limbs[i / 32] |= 1u << (i % 32);
        }
    }
    out.remainder.limbs = std::move(r);
    bigTrim(out.quotient);
    bigTrim(out.remainder);
    return out;
}

BigInt bigMod(const BigInt& a, const BigInt& b) { return bigDivMod(a, b).remainder; }

BigInt bigLowLimbs(const BigInt& x, std::uint64_t n) {
    BigInt r;
    r.limbs.assign(
        x.limbs.begin(),
        x.limbs.begin() + static_cast<std::ptrdiff_t>(std::min<std::uint64_t>(n, x.limbs.size())));
    // The cut can leave zero limbs on top, unlike in bigDropLowLimbs, where the top limb is kept.
    bigTrim(r);
    return r;
}

BigInt bigDropLowLimbs(const BigInt& x, std::uint64_t n) {
    BigInt r;
    if (n < x.limbs.size()) {
        r.limbs.assign(x.limbs.begin() + static_cast<std::ptrdiff_t>(n), x.limbs.end());
    }
    return r;
}

BigInt bigPowerOfBase(std::uint64_t n) {
    BigInt r;
    r.limbs.assign(n + 1, 0);
    r.limbs[n] = 1;
    return r;
}

BarrettContext makeBarrettContext(BigInt m) {
    BarrettContext ctx;
    ctx.k = m.limbs.size();
    ctx.mu = bigDivMod(bigPowerOfBase(2 * ctx.k), m).quotient;
    // m is moved last because the division above still reads it.
    ctx.m = std::move(m);
    return ctx;
}

// Estimates the quotient with mu instead of dividing. x has to be below b^(2k), which a product of
// two reduced values meets; the estimate is then at most 2 too small and the closing loop
// subtracts m at most twice. For m = 7, x = 49 the estimate is 6, leaving 49 - 42 = 7, and one
// subtraction gives 0.
BigInt barrettReduce(const BarrettContext& ctx, const BigInt& x) {
    if (bigCompare(x, ctx.m) < 0) return x;
    const std::uint64_t k = ctx.k;
    const BigInt q3 = bigDropLowLimbs(bigMul(bigDropLowLimbs(x, k - 1), ctx.mu), k + 1);
    const BigInt r1 = bigLowLimbs(x, k + 1);
    const BigInt r2 = bigLowLimbs(bigMul(q3, ctx.m), k + 1);
    // Both values are cut to k + 1 limbs, so r1 may be the smaller; adding b^(k+1) undoes the wrap
    // before the unsigned subtraction.
    BigInt r =
        bigCompare(r1, r2) < 0 ? bigSub(bigAdd(r1, bigPowerOfBase(k + 1)), r2) : bigSub(r1, r2);
    while (bigCompare(r, ctx.m) >= 0) r = bigSub(r, ctx.m);
    return r;
}

BigInt modAdd(const BarrettContext& ctx, const BigInt& a, const BigInt& b) {
    BigInt s = bigAdd(a, b);
    // One subtraction is enough only if both operands are already below m.
    if (bigCompare(s, ctx.m) >= 0) s = bigSub(s, ctx.m);
    return s;
}

BigInt modSub(const BarrettContext& ctx, const BigInt& a, const BigInt& b) {
    if (bigCompare(a, b) >= 0) return bigSub(a, b);
    // Adding m first keeps the difference from going negative: modulo 7, 2 - 5 becomes 9 - 5 = 4.
    return bigSub(bigAdd(a, ctx.m), b);
}

BigInt modMul(const BarrettContext& ctx, const BigInt& a, const BigInt& b) {
    return barrettReduce(ctx, bigMul(a, b));
}

BigInt modPow(const BarrettContext& ctx, const BigInt& base, const BigInt& exponent) {
    BigInt result = bigFromU64(1);
    // Uses the full division because a base of any length may exceed the range barrettReduce
    // accepts.
    BigInt b = bigCompare(base, ctx.m) >= 0 ? bigMod(base, ctx.m) : base;
    const std::uint64_t bits = bigBitLength(exponent);
    // Goes through the exponent from its lowest bit while b is squared each round; exponent 5,
    // binary 101, multiplies in base^1 and base^4. Exponent 0 skips the loop and returns 1.
    for (std::uint64_t i = 0; i < bits; ++i) {
        if (bigTestBit(exponent, i)) result = modMul(ctx, result, b);
        b = modMul(ctx, b, b);
    }
    return result;
}

BigInt modInverse(const BarrettContext& ctx, const BigInt& a) {
    // By Fermat's little theorem a^(m-2) is the inverse for prime m, unless a is a multiple of m.
    // Modulo 7, 3^5 = 243 leaves 5, and 3 * 5 = 15 leaves 1.
    return modPow(ctx, a, bigSub(ctx.m, bigFromU64(2)));
}

}  // namespace ddd::sign
