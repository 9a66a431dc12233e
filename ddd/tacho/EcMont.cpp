/*
 * Does the curve arithmetic behind an ECDSA check: it adds u1 G and u2 Q and compares the sum's x
 * coordinate with r, on Jacobian points whose coordinates stay in Montgomery form.
 * makeCurveArithmetic has to succeed first; the other public functions only read the
 * CurveArithmetic it fills. The point formulas are templates over a field type, which withField
 * picks once per call, so the main loop needs no size dispatch for 4, 6 and 8 limbs. Scalars are
 * recoded into signed odd digits that index tables of odd multiples, and both scalars share one
 * chain of doublings.
 */
#include "ddd/tacho/EcMont.h"

#include <algorithm>
#include <array>

#include "ddd/tacho/MontgomeryFixed.h"

namespace ddd::sign {
namespace {

// NAF window widths: the base point's odd multiples are kept with the curve, so its window can
// be wider than the public key's, whose table is built for each verification.
constexpr int kBaseWindow = 7;
// A table holds 2^(w-2) points, so width 7 keeps 32 points with the curve and width 5 builds 8 for
// each key. Digits reach 63 in size at width 7; a width above 8 would no longer fit the int8_t
// digits.
constexpr int kKeyWindow = 5;
// Recoding can carry past the scalar's top bit and make the digit string longer than the scalar,
// hence the room beyond 64 digits per limb.
constexpr std::size_t kMaxDigits = 64 * kMontMaxLimbs + 2;

// Field operations with the limb count (and for P-256 its own reduction) fixed at compile time,
// so that the point formulas below get them inline; AnyField dispatches at run time.
template <std::size_t N, bool P256 = false>
struct FixedField {
    static void mul(const MontContext& f, MontNum& o, const MontNum& a, const MontNum& b) {
        // montMulP256 takes no context because its prime is fixed, so this branch is right only
        // for a context whose p256 flag is set.
        if constexpr (P256) {
            mont::montMulP256(o, a, b);
        } else {
            mont::montMulN<N>(f, o, a, b);
        }
    }
    static void add(const MontContext& f, MontNum& o, const MontNum& a, const MontNum& b) {
        mont::montAddN<N>(f, o, a, b);
    }
    static void sub(const MontContext& f, MontNum& o, const MontNum& a, const MontNum& b) {
        mont::montSubN<N>(f, o, a, b);
    }
};

struct AnyField {
    static void mul(const MontContext& f, MontNum& o, const MontNum& a, const MontNum& b) {
        montMul(f, o, a, b);
    }
    static void add(const MontContext& f, MontNum& o, const MontNum& a, const MontNum& b) {
        montAdd(f, o, a, b);
    }
    static void sub(const MontContext& f, MontNum& o, const MontNum& a, const MontNum& b) {
        montSub(f, o, a, b);
    }
};

// Calls fn with the field type that fits the context.
template <typename Fn>
auto withField(const MontContext& f, Fn fn) {
    // Tested before the limb count, since P-256 also has four limbs and would otherwise get the
    // general multiplication. Every branch must return the same type, as auto deduces just one.
    if (f.p256) return fn(FixedField<4, true>{});
    switch (f.n) {
        case 4:
            return fn(FixedField<4>{});
        case 6:
            return fn(FixedField<6>{});
        case 8:
            return fn(FixedField<8>{});
        default:
            return fn(AnyField{});
    }
}

// Like equalN, this looks at the limbs themselves, so it needs fully reduced values: p in place of
// 0 would count as non-zero.
bool isZeroN(const MontContext& f, const MontNum& a) {
    return std::all_of(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(f.n),
                       [](std::uint64_t w) { return w == 0; });
}

bool equalN(const MontContext& f, const MontNum& a, const MontNum& b) {
    return std::equal(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(f.n), b.begin());
}

template <typename F>
MontPoint montPointDouble(const CurveArithmetic& c, const MontPoint& pt) {
    const MontContext& f = c.field;
    // A point with Y = 0 is its own negative, so its double is infinity, which is what a default
    // MontPoint stands for.
    if (pt.infinity || isZeroN(f, pt.Y)) return MontPoint{};
    MontNum yy, s, m, t, x3, y3, z3;
    F::mul(f, yy, pt.Y, pt.Y);
    F::mul(f, s, pt.X, yy);
    // Here s is the output and both inputs. The formulas rely on this throughout, so the field
    // functions must allow the output to alias an operand.
    F::add(f, s, s, s);
    F::add(f, s, s, s);  // S = 4 X Y^2
    MontNum zz;
    F::mul(f, zz, pt.Z, pt.Z);
    // With a = -3 the difference of squares takes one multiplication where the general form takes
    // three.
    if (c.aIsMinusThree) {
        // M = 3 (X - Z^2)(X + Z^2) = 3 X^2 - 3 Z^4
        MontNum l, r;
        F::sub(f, l, pt.X, zz);
        F::add(f, r, pt.X, zz);
        F::mul(f, t, l, r);
        F::add(f, m, t, t);
        F::add(f, m, m, t);
    } else {
        MontNum xx, z4;
        F::mul(f, xx, pt.X, pt.X);
        F::mul(f, z4, zz, zz);
        F::mul(f, m, c.a, z4);
        F::add(f, m, m, xx);
        F::add(f, m, m, xx);
        F::add(f, m, m, xx);  // M = 3 X^2 + a Z^4
    }
    F::mul(f, x3, m, m);
    F::sub(f, x3, x3, s);
    F::sub(f, x3, x3, s);  // X3 = M^2 - 2S
    F::sub(f, t, s, x3);
    F::mul(f, y3, m, t);
    F::mul(f, t, yy, yy);
    F::add(f, t, t, t);
    F::add(f, t, t, t);
    F::add(f, t, t, t);  // 8 Y^4
    F::sub(f, y3, y3, t);
    F::mul(f, z3, pt.Y, pt.Z);
    F::add(f, z3, z3, z3);
    return MontPoint{x3, y3, z3, false};
}

template <typename F>
MontPoint montPointAdd(const CurveArithmetic& c, const MontPoint& p1, const MontPoint& p2) {
    if (p1.infinity) return p2;
    if (p2.infinity) return p1;
    const MontContext& f = c.field;
    MontNum z1z1, z2z2, u1, u2, s1, s2, t;
    F::mul(f, z1z1, p1.Z, p1.Z);
    F::mul(f, z2z2, p2.Z, p2.Z);
    F::mul(f, u1, p1.X, z2z2);
    F::mul(f, u2, p2.X, z1z1);
    F::mul(f, t, p2.Z, z2z2);
    F::mul(f, s1, p1.Y, t);
    F::mul(f, t, p1.Z, z1z1);
    F::mul(f, s2, p2.Y, t);
    // Equal u1 and u2 mean equal affine x, so the points are the same or opposite. The general
    // formula would give h = 0 and thus Z = 0 with the infinity flag still false; equal points are
    // doubled instead, and opposite ones sum to infinity.
    if (equalN(f, u1, u2)) {
        return equalN(f, s1, s2) ? montPointDouble<F>(c, p1) : MontPoint{};
    }
    MontNum h, r, hh, hhh, u1hh, x3, y3, z3;
    F::sub(f, h, u2, u1);
    F::sub(f, r, s2, s1);
    F::mul(f, hh, h, h);
    F::mul(f, hhh, hh, h);
    F::mul(f, u1hh, u1, hh);
    F::mul(f, x3, r, r);
    F::sub(f, x3, x3, hhh);
    F::sub(f, x3, x3, u1hh);
    F::sub(f, x3, x3, u1hh);
    F::sub(f, t, u1hh, x3);
    F::mul(f, y3, r, t);
    F::mul(f, t, s1, hhh);
    F::sub(f, y3, y3, t);
    F::mul(f, z3, p1.Z, p2.Z);
    F::mul(f, z3, z3, h);
    return MontPoint{x3, y3, z3, false};
}

template <typename F>
MontPoint montPointNegate(const CurveArithmetic& c, const MontPoint& pt) {
    MontPoint out = pt;
    const MontNum zero{};
    F::sub(c.field, out.Y, zero, pt.Y);
    return out;
}

// P, 3P, 5P, ... (2^(w-1) - 1) P.
template <typename F>
std::vector<MontPoint> oddMultiples(const CurveArithmetic& c, const MontPoint& p, int window) {
    // Entry i holds (2i + 1) P, the layout addDigit relies on: width 5 gives 8 entries, from P to
    // 15P.
    std::vector<MontPoint> out(std::size_t{1} << (window - 2));
    out[0] = p;
    const MontPoint twice = montPointDouble<F>(c, p);
    for (std::size_t i = 1; i < out.size(); ++i) out[i] = montPointAdd<F>(c, out[i - 1], twice);
    return out;
}

// Width-w NAF of k, least significant digit first: every non-zero digit is odd and below
// 2^(w-1) in size, and any two non-zero digits are at least w positions apart.
std::size_t nafDigits(const MontNum& k, std::size_t limbs, int window,
                      std::array<std::int8_t, kMaxDigits>& out) {
    // The spare limb takes the carry when a negative digit is subtracted from a scalar whose top
    // limb is full.
    std::array<std::uint64_t, kMontMaxLimbs + 1> x{};
    std::copy(k.begin(), k.begin() + static_cast<std::ptrdiff_t>(limbs), x.begin());
    const std::size_t words = limbs + 1;
    const auto isZero = [&] {
        return std::all_of(x.begin(), x.begin() + static_cast<std::ptrdiff_t>(words),
                           [](std::uint64_t w) { return w == 0; });
    };
    const std::int64_t full = std::int64_t{1} << window, half = full / 2;
    std::size_t length = 0;
    while (!isZero()) {
        std::int64_t digit = 0;
        if ((x[0] & 1u) != 0) {
            digit = static_cast<std::int64_t>(x[0] & static_cast<std::uint64_t>(full - 1));
            // Choosing the residue nearest zero clears the low w bits, so at least w - 1 zero
            // digits follow. With w = 5, k = 29 gives 29 - 32 = -3 and leaves 32, so the digits
            // are -3, 0, 0, 0, 0, 1, and 32 - 3 = 29.
            if (digit >= half) digit -= full;
            // x -= digit, leaving x divisible by 2^w.
            if (digit > 0) {
                std::uint64_t borrow = static_cast<std::uint64_t>(digit);
                for (std::size_t i = 0; i < words && borrow != 0; ++i) {
                    const std::uint64_t before = x[i];
                    x[i] -= borrow;
                    borrow = before < borrow ? 1 : 0;
                }
            } else {
                std::uint64_t carry = static_cast<std::uint64_t>(-digit);
                for (std::size_t i = 0; i < words && carry != 0; ++i) {
                    x[i] += carry;
                    carry = x[i] < carry ? 1 : 0;
                }
            }
        }
        out[length++] = static_cast<std::int8_t>(digit);
        for (std::size_t i = 0; i < words; ++i) {
            x[i] = (x[i] >> 1) | (i + 1 < words ? x[i + 1] << 63 : 0);
        }
    }
    return length;
}

template <typename F>
MontPoint addDigit(const CurveArithmetic& c, const MontPoint& acc, int digit,
                   const std::vector<MontPoint>& odd) {
    // Halving an odd digit drops the remainder and gives its table index: 5 picks entry 2, which
    // is 5P, and -3 picks entry 1, 3P, to be negated. A zero digit must not get here, as it would
    // subtract P.
    if (digit > 0) return montPointAdd<F>(c, acc, odd[static_cast<std::size_t>(digit / 2)]);
    return montPointAdd<F>(c, acc,
                           montPointNegate<F>(c, odd[static_cast<std::size_t>(-digit / 2)]));
}

MontNum enter(const MontContext& ctx, const BigInt& plainBelowModulus) {
    return montEnter(ctx, montFromBig(plainBelowModulus));
}

}  // namespace

bool makeCurveArithmetic(const BigInt& p, const BigInt& a, const BigInt& b, const BigInt& n,
                         const BigInt& gx, const BigInt& gy, CurveArithmetic& out) {
    out = CurveArithmetic{};
    if (!makeMontContext(p, out.field) || !makeMontContext(n, out.order)) return false;
    // nMinus2 needs n above 2, and enter needs coordinates below p. After a false return out may
    // be partly filled and must not be used.
    if (bigCompare(n, bigFromU64(2)) <= 0 || bigCompare(gx, p) >= 0 || bigCompare(gy, p) >= 0) {
        return false;
    }
    out.a = enter(out.field, bigMod(a, p));
    out.b = enter(out.field, bigMod(b, p));
    // For P-256, p ends in FF and a in FC with the same digits before, so a + 3 = p and the
    // shorter doubling applies.
    out.aIsMinusThree = bigCompare(bigAdd(bigMod(a, p), bigFromU64(3)), p) == 0;
    out.nMinus2 = bigSub(n, bigFromU64(2));
    // The table comes last because doubling reads out.a and out.aIsMinusThree, which must be set
    // by then.
    const MontPoint g = montPointFromAffine(out, gx, gy);
    out.baseOdd = withField(
        out.field, [&](auto field) { return oddMultiples<decltype(field)>(out, g, kBaseWindow); });
    return true;
}

bool montOnCurve(const CurveArithmetic& c, const BigInt& x, const BigInt& y) {
    const MontContext& f = c.field;
    const MontNum xm = enter(f, x), ym = enter(f, y);
    MontNum lhs, rhs, t;
    montMul(f, lhs, ym, ym);
    montMul(f, t, xm, xm);
    montAdd(f, t, t, c.a);
    montMul(f, rhs, t, xm);  // (x^2 + a) x
    montAdd(f, rhs, rhs, c.b);
    return montEqual(f, lhs, rhs);
}

MontPoint montPointFromAffine(const CurveArithmetic& c, const BigInt& x, const BigInt& y) {
    // Z is one in Montgomery form, not the plain number 1. The result is marked finite, so a point
    // at infinity must not be passed in.
    return MontPoint{enter(c.field, x), enter(c.field, y), c.field.one, false};
}

MontPoint montTwoMultiply(const CurveArithmetic& c, const MontNum& u1, const MontNum& u2,
                          const MontPoint& q) {
    std::array<std::int8_t, kMaxDigits> d1{}, d2{};
    // Both scalars are below n, so their limb count comes from the order's context, not the
    // field's.
    const std::size_t n1 = nafDigits(u1, c.order.n, kBaseWindow, d1);
    const std::size_t n2 = nafDigits(u2, c.order.n, kKeyWindow, d2);
    return withField(c.field, [&](auto field) {
        using F = decltype(field);
        const std::vector<MontPoint> keyOdd = oddMultiples<F>(c, q, kKeyWindow);
        MontPoint acc;
        // For u1 = 3 and u2 = 2 the digits are {3} and {0, 1}: step i = 1 adds Q to infinity, step
        // i = 0 doubles to 2Q and adds 3G from the table.
        for (std::size_t i = std::max(n1, n2); i-- > 0;) {
            acc = montPointDouble<F>(c, acc);
            if (i < n1 && d1[i] != 0) acc = addDigit<F>(c, acc, d1[i], c.baseOdd);
            if (i < n2 && d2[i] != 0) acc = addDigit<F>(c, acc, d2[i], keyOdd);
        }
        return acc;
    });
}

bool montAffineXMatches(const CurveArithmetic& c, const MontPoint& point, const BigInt& r,
                        const BigInt& n, const BigInt& p) {
    if (point.infinity || montIsZero(c.field, point.Z)) return false;
    MontNum zz, want;
    montMul(c.field, zz, point.Z, point.Z);
    // x mod n == r means x == r or, where it stays below p, x == r + n (x is below p).
    for (const BigInt& candidate : {r, bigAdd(r, n)}) {
        // Candidates at or above p cannot be an affine x and would break enter's precondition.
        // With p = 23, n = 19 and r = 2, both 2 and 21 are tried; with r = 5 the second, 24, is
        // skipped.
        if (bigCompare(candidate, p) >= 0) break;
        // The affine x is X / Z^2, so comparing X with candidate * Z^2 avoids the inversion.
        montMul(c.field, want, enter(c.field, candidate), zz);
        if (montEqual(c.field, want, point.X)) return true;
    }
    return false;
}

}  // namespace ddd::sign
