/*
 * Keeps the table of supported curves, decodes and checks public points, and verifies ECDSA
 * signatures. Verification range-checks r and s, tests that the key is on the curve, cuts the
 * digest to the order's length and hands the two scalars to the Montgomery code, whose per-curve
 * data is built once on first use. The separate Jacobian functions on BigInt with Barrett
 * reduction serve the plain point operations. Only the on-curve test can use either arithmetic;
 * signature checks need the Montgomery one.
 */
#include "ddd/tacho/Ecc.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "ddd/tacho/EcMont.h"

namespace ddd::sign {
namespace {

// A curve as text: the parameters of y^2 = x^3 + ax + b, the order n and the base point stay hex
// strings until curveTable converts them.
struct CurveRow {
    const char* name;
    std::uint32_t bits;
    const char* p;
    const char* a;
    const char* b;
    const char* n;
    const char* gx;
    const char* gy;
    std::vector<std::uint8_t> oid;
};

// Published parameters: RFC 5639 (brainpool) and FIPS 186-4 P-256.
const CurveRow kCurveRows[] = {
    {"brainpoolP256r1",
     256,
     "A9FB57DBA1EEA9BC3E660A909D838D726E3BF623D52620282013481D1F6E5377",
     "7D5A0975FC2C3057EEF67530417AFFE7FB8055C126DC5C6CE94A4B44F330B5D9",
     "26DC5C6CE94A4B44F330B5D9BBD77CBF958416295CF7E1CE6BCCDC18FF8C07B6",
     "A9FB57DBA1EEA9BC3E660A909D838D718C397AA3B561A6F7901E0E82974856A7",
     "8BD2AEB9CB7E57CB2C4B482FFC81B7AFB9DE27E1E3BD23C23A4453BD9ACE3262",
     "547EF835C3DAC4FD97F8461A14611DC9C27745132DED8E545C1D54C72F046997",
     {0x2B, 0x24, 0x03, 0x03, 0x02, 0x08, 0x01, 0x01, 0x07}},
    {"brainpoolP384r1",
     384,
     "8CB91E82A3386D280F5D6F7E50E641DF152F7109ED5456B412B1DA197FB71123ACD3A729901D1A71874700133107E"
     "C53",
     "7BC382C63D8C150C3C72080ACE05AFA0C2BEA28E4FB22787139165EFBA91F90F8AA5814A503AD4EB04A8C7DD22CE2"
     "826",
     "04A8C7DD22CE28268B39B55416F0447C2FB77DE107DCD2A62E880EA53EEB62D57CB4390295DBC9943AB78696FA504"
     "C11",
     "8CB91E82A3386D280F5D6F7E50E641DF152F7109ED5456B31F166E6CAC0425A7CF3AB6AF6B7FC3103B883202E9046"
     "565",
     "1D1C64F068CF45FFA2A63A81B7C13F6B8847A3E77EF14FE3DB7FCAFE0CBD10E8E826E03436D646AAEF87B2E247D4A"
     "F1E",
     "8ABE1D7520F9C2A45CB1EB8E95CFD55262B70B29FEEC5864E19C054FF99129280E4646217791811142820341263C5"
     "315",
     {0x2B, 0x24, 0x03, 0x03, 0x02, 0x08, 0x01, 0x01, 0x0B}},
    {"brainpoolP512r1",
     512,
     "AADD9DB8DBE9C48B3FD4E6AE33C9FC07CB308DB3B3C9D20ED6639CCA703308717D4D9B009BC66842AECDA12AE6A38"
     "0E6"
     "2881FF2F2D82C68528AA6056583A48F3",
     "7830A3318B603B89E2327145AC234CC594CBDD8D3DF91610A83441CAEA9863BC2DED5D5AA8253AA10A2EF1C98B9AC"
     "8B5"
     "7F1117A72BF2C7B9E7C1AC4D77FC94CA",
     "3DF91610A83441CAEA9863BC2DED5D5AA8253AA10A2EF1C98B9AC8B57F1117A72BF2C7B9E7C1AC4D77FC94CADC083"
     "E67"
     "984050B75EBAE5DD2809BD638016F723",
     "AADD9DB8DBE9C48B3FD4E6AE33C9FC07CB308DB3B3C9D20ED6639CCA70330870553E5C414CA92619418661197FAC1"
     "047"
     "1DB1D381085DDADDB58796829CA90069",
     "81AEE4BDD82ED9645A21322E9C4C6A9385ED9F70B5D916C1B43B62EEF4D0098EFF3B1F78E2D0D48D50D1687B93B97"
     "D5F"
     "7C6D5047406A5E688B352209BCB9F822",
     "7DDE385D566332ECC0EABFA9CF7822FDF209F70024A57B1AA000C55B881F8111B2DCDE494A5F485E5BCA4BD88A276"
     "3AE"
     "D1CA2B2FA8F0540678CD1E0F3AD80892",
     {0x2B, 0x24, 0x03, 0x03, 0x02, 0x08, 0x01, 0x01, 0x0D}},
    {"nistP256",
     256,
     "FFFFFFFF00000001000000000000000000000000FFFFFFFFFFFFFFFFFFFFFFFF",
     "FFFFFFFF00000001000000000000000000000000FFFFFFFFFFFFFFFFFFFFFFFC",
     "5AC635D8AA3A93E7B3EBBD55769886BC651D06B0CC53B0F63BCE3C3E27D2604B",
     "FFFFFFFF00000000FFFFFFFFFFFFFFFFBCE6FAADA7179E84F3B9CAC2FC632551",
     "6B17D1F2E12C4247F8BCE6E563A440F277037D812DEB33A0F4A13945D898C296",
     "4FE342E2FE1A7F9B8EE7EB4A7C0F9E162BCE33576B315ECECBB6406837BF51F5",
     {0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x03, 0x01, 0x07}},
};

JacobianPoint infinityPoint() { return {BigInt{}, bigFromU64(1), BigInt{}}; }

// Zero is the empty limb vector, so this needs values without leading zero limbs; a stored limb of
// 0 would count as non-zero.
bool isZero(const BigInt& x) { return x.limbs.empty(); }

// The curve's verification arithmetic, built on first use; null when the curve does not suit it.
const CurveArithmetic* arithmeticOf(const Curve& curve) {
    // The holder is missing from a Curve that was not built by makeCurve.
    if (!curve.arithmetic) return nullptr;
    LazyCurveArithmetic& lazy = *curve.arithmetic;
    // Concurrent first callers wait here until one has built the data. A curve that proves
    // unsuitable is remembered too, since usable stays false and the build is not tried again.
    std::call_once(lazy.once, [&] {
        lazy.usable =
            makeCurveArithmetic(curve.p, curve.a, curve.b, curve.n, curve.Gx, curve.Gy, lazy.value);
    });
    return lazy.usable ? &lazy.value : nullptr;
}

}  // namespace

Curve makeCurve(std::string name, std::uint32_t bits, std::string_view p, std::string_view a,
                std::string_view b, std::string_view n, std::string_view gx, std::string_view gy,
                std::vector<std::uint8_t> oid) {
    Curve c;
    c.name = std::move(name);
    c.bits = bits;
    c.p = bigFromHex(p);
    c.a = bigFromHex(a);
    c.b = bigFromHex(b);
    c.n = bigFromHex(n);
    c.Gx = bigFromHex(gx);
    c.Gy = bigFromHex(gy);
    c.oid = std::move(oid);
    // Copies of the curve share this holder. Changing p, a, b, n or the base point after first use
    // would leave the arithmetic on the old values.
    c.arithmetic = std::make_shared<LazyCurveArithmetic>();
    return c;
}

const std::vector<Curve>& curveTable() {
    // Initialisation of a local static is thread-safe, and the vector is not changed afterwards,
    // so the pointers that the lookups return stay valid.
    static const std::vector<Curve> table = [] {
        std::vector<Curve> t;
        for (const CurveRow& row : kCurveRows) {
            t.push_back(
                makeCurve(row.name, row.bits, row.p, row.a, row.b, row.n, row.gx, row.gy, row.oid));
        }
        return t;
    }();
    return table;
}

const Curve* curveByOid(std::span<const std::uint8_t> oid) {
    const std::size_t size = oid.size();
    for (const Curve& c : curveTable()) {
        // The size test also keeps a shorter identifier from matching as a prefix. memcmp is
        // skipped for size 0, when data() may be null.
        if (c.oid.size() == size &&
            (size == 0 || std::memcmp(c.oid.data(), oid.data(), size) == 0)) {
            return &c;
        }
    }
    return nullptr;
}

const Curve* curveByName(std::string_view name) {
    for (const Curve& c : curveTable()) {
        if (c.name == name) return &c;
    }
    return nullptr;
}

std::pair<const Curve* const*, std::size_t> allCurves() {
    // The returned pointer refers to this static list, so the caller does not own it and may keep
    // it.
    static const std::vector<const Curve*> list = [] {
        std::vector<const Curve*> l;
        for (const Curve& c : curveTable()) l.push_back(&c);
        return l;
    }();
    return {list.data(), list.size()};
}

bool decodeEcPoint(const Curve& curve, std::span<const std::uint8_t> bytes, EcPoint& out) {
    const std::uint8_t* data = bytes.data();
    const std::size_t size = bytes.size();
    const std::size_t len = (curve.bits + 7) / 8;
    // A 256-bit curve needs 2 * 32 + 1 = 65 bytes and a 512-bit one 129. The size is tested first,
    // so data[0] is not read from an empty span.
    if (size != 2 * len + 1 || data[0] != 0x04) return false;
    out.x = bigFromBytes(bytes.subspan(1, len));
    out.y = bigFromBytes(bytes.subspan(1 + len, len));
    out.infinity = false;
    // By now out is overwritten, so a point that is off the curve still ends up in it and callers
    // must go by the return value.
    return isOnCurve(curve, out);
}

bool isOnCurve(const Curve& curve, const EcPoint& point) {
    // Infinity belongs to the curve's group and passes here; ecdsaVerify refuses it as a key on
    // its own.
    if (point.infinity) return true;
    // Coordinates must be reduced: x + p would satisfy the same equation as x, and montOnCurve
    // requires values below p.
    if (bigCompare(point.x, curve.p) >= 0 || bigCompare(point.y, curve.p) >= 0) return false;
    if (const CurveArithmetic* c = arithmeticOf(curve)) return montOnCurve(*c, point.x, point.y);
    // Reached when the curve has no usable Montgomery arithmetic; the same equation is then tested
    // with Barrett reduction.
    const BarrettContext f = makeBarrettContext(curve.p);
    const BigInt lhs = modMul(f, point.y, point.y);
    const BigInt x3 = modMul(f, modMul(f, point.x, point.x), point.x);
    const BigInt ax = modMul(f, barrettReduce(f, curve.a), point.x);
    const BigInt rhs = modAdd(f, modAdd(f, x3, ax), barrettReduce(f, curve.b));
    return bigCompare(lhs, rhs) == 0;
}

bool ecdsaVerify(const Curve& curve, const EcPoint& q, std::span<const std::uint8_t> hash,
                 const BigInt& r, const BigInt& s) {
    // Both numbers must lie in 1 to n - 1. A zero s has no inverse modulo n, and values from n
    // upwards would be second spellings of smaller ones.
    if (isZero(r) || isZero(s) || bigCompare(r, curve.n) >= 0 || bigCompare(s, curve.n) >= 0 ||
        q.infinity) {
        return false;
    }
    // The doubling and addition formulas never use b, so they would not notice a point of another
    // curve; this test ties q to the right one.
    if (!isOnCurve(curve, q)) return false;
    BigInt e = bigFromBytes(hash);
    const std::uint64_t hashBits = 8 * static_cast<std::uint64_t>(hash.size());
    const std::uint64_t nBits = bigBitLength(curve.n);
    // Dividing by 2^shift drops the low bits. A 64-byte digest with a 256-bit n gives shift = 256,
    // so the divisor has 9 limbs of 32 bits with 1 in the last. Shorter digests are used whole.
    if (hashBits > nBits) {
        const std::uint64_t shift = hashBits - nBits;
        BigInt divisor;
        divisor.limbs.assign(shift / 32 + 1, 0);
        divisor.limbs.back() = 1u << (shift % 32);
        e = bigDivMod(e, divisor).quotient;
    }

    const CurveArithmetic* arithmetic = arithmeticOf(curve);
    // There is no slower path here: a curve without usable arithmetic makes every signature fail.
    if (arithmetic == nullptr) return false;
    const CurveArithmetic& c = *arithmetic;
    const MontContext& order = c.order;
    // e may exceed n; reducing it first leaves u1 = e w mod n unchanged.
    const MontNum sM = montEnter(order, montFromBig(s));
    // Since n is prime, s^(n-2) is the inverse of s modulo n, and no separate inversion routine is
    // needed.
    const MontNum w = montPow(order, sM, c.nMinus2);
    MontNum u1, u2;
    montMul(order, u1, montEnter(order, montFromBig(bigMod(e, curve.n))), w);
    montMul(order, u2, montEnter(order, montFromBig(r)), w);
    // The scalars leave Montgomery form because their digits are read from the plain integers,
    // while the point's coordinates enter it.
    const MontPoint sum = montTwoMultiply(c, montLeave(order, u1), montLeave(order, u2),
                                          montPointFromAffine(c, q.x, q.y));
    return montAffineXMatches(c, sum, r, curve.n, curve.p);
}

JacobianPoint toJacobian(const EcPoint& point) {
    if (point.infinity) return infinityPoint();
    return {point.x, point.y, bigFromU64(1)};
}

// The context f must belong to curve.p. With p = 23, a = 1 and the point (3, 10, 1): yy = 8, s = 4
// and m = 5 give (17, 21, 20), which toAffine turns into (7, 12).
JacobianPoint jacobianDouble(const Curve& curve, const BarrettContext& f, const JacobianPoint& pt) {
    if (isZero(pt.Z) || isZero(pt.Y)) return infinityPoint();
    const BigInt yy = modMul(f, pt.Y, pt.Y);
    const BigInt s = modMul(f, bigFromU64(4), modMul(f, pt.X, yy));
    const BigInt zz = modMul(f, pt.Z, pt.Z);
    const BigInt m = modAdd(f, modMul(f, bigFromU64(3), modMul(f, pt.X, pt.X)),
                            modMul(f, barrettReduce(f, curve.a), modMul(f, zz, zz)));
    const BigInt x3 = modSub(f, modMul(f, m, m), modAdd(f, s, s));
    const BigInt y3 =
        modSub(f, modMul(f, m, modSub(f, s, x3)), modMul(f, bigFromU64(8), modMul(f, yy, yy)));
    const BigInt z3 = modMul(f, bigFromU64(2), modMul(f, pt.Y, pt.Z));
    return {x3, y3, z3};
}

JacobianPoint jacobianAdd(const Curve& curve, const BarrettContext& f, const JacobianPoint& p1,
                          const JacobianPoint& p2) {
    if (isZero(p1.Z)) return p2;
    if (isZero(p2.Z)) return p1;
    const BigInt z1z1 = modMul(f, p1.Z, p1.Z);
    const BigInt z2z2 = modMul(f, p2.Z, p2.Z);
    const BigInt u1 = modMul(f, p1.X, z2z2);
    const BigInt u2 = modMul(f, p2.X, z1z1);
    const BigInt s1 = modMul(f, p1.Y, modMul(f, z2z2, p2.Z));
    const BigInt s2 = modMul(f, p2.Y, modMul(f, z1z1, p1.Z));
    // Equal u1 and u2 mean the same affine x. The general formula would then yield h = 0 and so Z
    // = 0 even for equal points, which need doubling; opposite points do sum to infinity.
    if (bigCompare(u1, u2) == 0) {
        return bigCompare(s1, s2) == 0 ? jacobianDouble(curve, f, p1) : infinityPoint();
    }
    const BigInt h = modSub(f, u2, u1);
    const BigInt r = modSub(f, s2, s1);
    const BigInt hh = modMul(f, h, h);
    const BigInt hhh = modMul(f, hh, h);
    const BigInt u1hh = modMul(f, u1, hh);
    const BigInt x3 = modSub(f, modSub(f, modMul(f, r, r), hhh), modAdd(f, u1hh, u1hh));
    const BigInt y3 = modSub(f, modMul(f, r, modSub(f, u1hh, x3)), modMul(f, s1, hhh));
    const BigInt z3 = modMul(f, modMul(f, p1.Z, p2.Z), h);
    return {x3, y3, z3};
}

JacobianPoint scalarMultiply(const Curve& curve, const BarrettContext& f, const BigInt& k,
                             const JacobianPoint& point) {
    JacobianPoint r = infinityPoint();
    // Reads k from its top bit down: for k = 5, binary 101, r becomes P, then 2P, then 4P + P. A
    // zero k has no bits and gives infinity.
    for (std::uint64_t i = bigBitLength(k); i-- > 0;) {
        r = jacobianDouble(curve, f, r);
        if (bigTestBit(k, i)) r = jacobianAdd(curve, f, r, point);
    }
    return r;
}

EcPoint toAffine(const BarrettContext& f, const JacobianPoint& point) {
    // Z = 0 has no inverse, so infinity is returned before the inversion.
    if (isZero(point.Z)) return EcPoint{BigInt{}, BigInt{}, true};
    // The one costly inversion happens here, which is why chains of operations stay in Jacobian
    // form until the end.
    const BigInt z = modInverse(f, point.Z);
    const BigInt z2 = modMul(f, z, z);
    return EcPoint{modMul(f, point.X, z2), modMul(f, point.Y, modMul(f, z2, z)), false};
}

EcPoint pointAdd(const Curve& curve, const EcPoint& p1, const EcPoint& p2) {
    // Each call builds a context and ends with an inversion; for several operations in a row, use
    // the Jacobian functions with one shared context.
    const BarrettContext f = makeBarrettContext(curve.p);
    return toAffine(f, jacobianAdd(curve, f, toJacobian(p1), toJacobian(p2)));
}

EcPoint pointMultiply(const Curve& curve, const BigInt& k, const EcPoint& point) {
    const BarrettContext f = makeBarrettContext(curve.p);
    return toAffine(f, scalarMultiply(curve, f, k, toJacobian(point)));
}

}  // namespace ddd::sign
