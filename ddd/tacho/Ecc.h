#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ddd/tacho/BigInt.h"

// The elliptic curves of second-generation tachograph keys and ECDSA signature verification.
// Verification only: nothing signs, makes keys or needs to run in constant time.
namespace ddd::sign {

struct LazyCurveArithmetic;  // EcMont.h

struct Curve {
    std::string name;
    BigInt p, a, b, n, Gx, Gy;
    std::uint32_t bits = 0;         // 256, 384 or 512; also picks the hash
    std::vector<std::uint8_t> oid;  // object identifier content octets
    // Reduction contexts and base-point multiples for verification, built on the curve's first
    // verification and shared by its copies (makeCurve sets the holder up).
    std::shared_ptr<LazyCurveArithmetic> arithmetic;
};

struct EcPoint {
    BigInt x, y;
    bool infinity = false;
};

// (X / Z^2, Y / Z^3); Z == 0 is the point at infinity, canonically (0, 1, 0).
struct JacobianPoint {
    BigInt X, Y, Z;
};

Curve makeCurve(std::string name, std::uint32_t bits, std::string_view p, std::string_view a,
                std::string_view b, std::string_view n, std::string_view gx, std::string_view gy,
                std::vector<std::uint8_t> oid);
// brainpoolP256r1, brainpoolP384r1, brainpoolP512r1, nistP256; built once, read-only after.
const std::vector<Curve>& curveTable();
const Curve* curveByOid(std::span<const std::uint8_t> oid);
const Curve* curveByName(std::string_view name);
std::pair<const Curve* const*, std::size_t> allCurves();

// Uncompressed form only (04 || x || y, each coordinate ceil(bits/8) bytes), then the on-curve
// test. On a length or form failure the output is left unchanged.
bool decodeEcPoint(const Curve& curve, std::span<const std::uint8_t> bytes, EcPoint& out);
bool isOnCurve(const Curve& curve, const EcPoint& point);

// ECDSA verification (FIPS 186-4, BSI TR-03111) of a digest made by the caller; r and s are the
// two halves of the signature as numbers. A longer digest keeps its leftmost bits.
bool ecdsaVerify(const Curve& curve, const EcPoint& q, std::span<const std::uint8_t> hash,
                 const BigInt& r, const BigInt& s);

// Plain point arithmetic modulo the curve's p (reduction context `field` for p).
JacobianPoint toJacobian(const EcPoint& point);
JacobianPoint jacobianDouble(const Curve& curve, const BarrettContext& field,
                             const JacobianPoint& point);
JacobianPoint jacobianAdd(const Curve& curve, const BarrettContext& field, const JacobianPoint& p1,
                          const JacobianPoint& p2);
JacobianPoint scalarMultiply(const Curve& curve, const BarrettContext& field, const BigInt& k,
                             const JacobianPoint& point);
EcPoint toAffine(const BarrettContext& field, const JacobianPoint& point);
EcPoint pointAdd(const Curve& curve, const EcPoint& p1, const EcPoint& p2);
EcPoint pointMultiply(const Curve& curve, const BigInt& k, const EcPoint& point);

}  // namespace ddd::sign
