#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "ddd/tacho/BigInt.h"
#include "ddd/tacho/Montgomery.h"

// The ECDSA verification hot path: Jacobian points in Montgomery form over fixed-size limbs,
// with what depends only on the curve (reduction contexts, odd multiples of the base point)
// computed once per curve. Every operand is public; nothing here is constant-time.
namespace ddd::sign {

struct MontPoint {
    MontNum X{}, Y{}, Z{};
    bool infinity = true;
};

struct CurveArithmetic {
    MontContext field;  // modulo p
    MontContext order;  // modulo n
    MontNum a{}, b{};   // curve coefficients in Montgomery form
    bool aIsMinusThree = false;
    BigInt nMinus2;                  // the exponent that inverts modulo the prime n
    std::vector<MontPoint> baseOdd;  // G, 3G, 5G, ... for the base point's NAF window
};

// A curve's arithmetic, built once on first use (curves are read by several threads).
struct LazyCurveArithmetic {
    std::once_flag once;
    bool usable = false;
    CurveArithmetic value;
};

// False when p or n do not suit the fixed-size arithmetic (even, or wider than 1024 bits).
bool makeCurveArithmetic(const BigInt& p, const BigInt& a, const BigInt& b, const BigInt& n,
                         const BigInt& gx, const BigInt& gy, CurveArithmetic& out);

// y^2 == x^3 + a x + b for coordinates already below p.
bool montOnCurve(const CurveArithmetic& c, const BigInt& x, const BigInt& y);
MontPoint montPointFromAffine(const CurveArithmetic& c, const BigInt& x, const BigInt& y);
// u1 G + u2 Q for plain (not Montgomery) scalars below n: one doubling chain, width-NAF digits.
MontPoint montTwoMultiply(const CurveArithmetic& c, const MontNum& u1, const MontNum& u2,
                          const MontPoint& q);
// Whether the affine x of a finite point, taken modulo n, equals r (0 < r < n); no inversion.
bool montAffineXMatches(const CurveArithmetic& c, const MontPoint& point, const BigInt& r,
                        const BigInt& n, const BigInt& p);

}  // namespace ddd::sign
