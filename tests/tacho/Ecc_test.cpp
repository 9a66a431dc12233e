/*
 * Tests the elliptic-curve layer on the four supported curves: the parameter table, point
 * arithmetic, decoding of points and ECDSA verification. Published vectors fix the absolute
 * results, while signatures made with derived test keys cover the curves that have no vector here.
 * Many cases sit on the edges where the general formulas break down or where a range check must
 * act first, such as the point at infinity, opposite points, and signature halves of 0 or n.
 */
#include "ddd/tacho/Ecc.h"

#include <gtest/gtest.h>

#include "ddd/tacho/Sha.h"
#include "tests/support/SignTestPki.h"

namespace {

using namespace ddd::sign;
using ddd::testing::unhex;

EcPoint generator(const Curve& c) { return EcPoint{c.Gx, c.Gy, false}; }

TEST(Ecc, CurveTableHoldsConsistentPublishedParameters) {
    const auto [list, count] = allCurves();
    ASSERT_EQ(count, 4u);
    for (std::size_t i = 0; i < count; ++i) {
        const Curve& c = *list[i];
        SCOPED_TRACE(c.name);
        // The prime must fill the curve's nominal size, since that size decides digest and
        // signature lengths.
        EXPECT_EQ(bigBitLength(c.p), c.bits);
        EXPECT_TRUE(isOnCurve(c, generator(c)));
        // n G is the point at infinity, (n - 1) G is -G.
        EXPECT_TRUE(pointMultiply(c, c.n, generator(c)).infinity);
        // As n G is infinity, (n - 1) G must be the negative of G: same x, and y replaced by p -
        // y.
        const EcPoint minusG = pointMultiply(c, bigSub(c.n, bigFromU64(1)), generator(c));
        EXPECT_EQ(minusG.x, c.Gx);
        EXPECT_EQ(minusG.y, bigSub(c.p, c.Gy));
        // Both lookups must return the table entry itself, so curves can be compared by address.
        EXPECT_EQ(curveByOid(c.oid), &c);
        EXPECT_EQ(curveByName(c.name), &c);
    }
    EXPECT_EQ(curveByName("brainpoolP256r1")->bits, 256u);
    // Names are matched with their exact case.
    EXPECT_EQ(curveByName("BrainpoolP256r1"), nullptr);
    const std::vector<std::uint8_t> oid = curveByName("nistP256")->oid;
    // Neither a prefix of a known identifier nor an extension of it may match.
    EXPECT_EQ(curveByOid(std::span(oid).first(oid.size() - 1)), nullptr);
    std::vector<std::uint8_t> longer = oid;
    longer.push_back(1);
    EXPECT_EQ(curveByOid(longer), nullptr);
    EXPECT_EQ(curveByOid({}), nullptr);
}

// The published brainpoolP256r1 key-agreement vector (RFC 7027, A.1): dA G is the public point.
TEST(Ecc, Rfc7027PublicKeyOnBrainpoolP256r1) {
    const Curve& c = *curveByName("brainpoolP256r1");
    const EcPoint q = pointMultiply(
        c, bigFromHex("81DB1EE100150FF2EA338D708271BE38300CB54241D79950F77B063039804F1D"),
        generator(c));
    EXPECT_EQ(q.x, bigFromHex("44106E913F92BC02A1705D9953A8414DB95E1AAA49E81D9E85F929A8E3100BE5"));
    EXPECT_EQ(q.y, bigFromHex("8AB4846F11CACCB73CE49CBDD120F5A900A69FD32C272223F789EF10EB089BDC"));
}

// RFC 6979, A.2.5: P-256, SHA-256, message "sample" (the FIPS 186-4 ECDSA procedure).
TEST(Ecc, Rfc6979P256SignatureVerifies) {
    const Curve& c = *curveByName("nistP256");
    const EcPoint q = pointMultiply(
        c, bigFromHex("C9AFA9D845BA75166B5C215767B1D6934E50C3DB36E89B127B8A622B120F6721"),
        generator(c));
    EXPECT_EQ(q.x, bigFromHex("60FED4BA255A9D31C961EB74C6356D68C049B8923B61FA6CE669622E60F29FB6"));
    EXPECT_EQ(q.y, bigFromHex("7903FE1008B8BC99A41AE9E95628BC64F2F1B20C2D7E9F5177A3C294D4462299"));
    const std::string msg = "sample";
    // The hash takes bytes, so the string's characters are viewed as unsigned without a copy.
    const auto hash = ddd::sha256({reinterpret_cast<const std::uint8_t*>(msg.data()), msg.size()});
    const BigInt r = bigFromHex("EFD48B2AACB6A8FD1140DD9CD45E81D69D2C877B56AAF991C34D0EA84EAF3716");
    const BigInt s = bigFromHex("F7CB1C942D657C41D436C7A1B6E29F65F3E900DBB9AFF4064DC4AB2F843ACDA8");
    EXPECT_TRUE(ecdsaVerify(c, q, hash, r, s));
    // The swapped halves are both in range, so it is the equation itself that must fail.
    EXPECT_FALSE(ecdsaVerify(c, q, hash, s, r));
    auto bad = hash;
    bad[31] ^= 1;
    EXPECT_FALSE(ecdsaVerify(c, q, bad, r, s));
    // A longer digest keeps only its leftmost 256 bits.
    auto longer = hash;
    // resize keeps the 32 real digest bytes in front and fills up behind them, so truncation must
    // give the original back.
    longer.resize(64, 0xAB);
    EXPECT_TRUE(ecdsaVerify(c, q, longer, r, s));
    // Out-of-range halves are refused.
    EXPECT_FALSE(ecdsaVerify(c, q, hash, BigInt{}, s));
    EXPECT_FALSE(ecdsaVerify(c, q, hash, r, BigInt{}));
    // Each half must lie between 1 and n - 1. The value n equals 0 modulo n and has to be refused
    // before any reduction.
    EXPECT_FALSE(ecdsaVerify(c, q, hash, c.n, s));
    EXPECT_FALSE(ecdsaVerify(c, q, hash, r, c.n));
    EXPECT_FALSE(ecdsaVerify(c, EcPoint{{}, {}, true}, hash, r, s));
}

TEST(Ecc, SignaturesOnEveryCurveVerifyAndBreakOnAnyChange) {
    for (const char* name : {"brainpoolP256r1", "brainpoolP384r1", "brainpoolP512r1", "nistP256"}) {
        SCOPED_TRACE(name);
        const auto key = ddd::testing::makeTestEcKey(name, "ecc test key");
        const std::vector<std::uint8_t> data = {1, 2, 3, 4, 5};
        const auto sig = ddd::testing::signGen2(key, data);
        // The signature is r followed by s, both padded to the same length, so half the size
        // separates them.
        const std::size_t len = sig.size() / 2;
        const auto hash = hashForBits(key.curve->bits, data);
        const auto r = bigFromBytes(std::span(sig).first(len));
        const auto s = bigFromBytes(std::span(sig).subspan(len));
        EXPECT_TRUE(ecdsaVerify(*key.curve, key.q, hash, r, s));
        auto other = hash;
        // Flips the top bit of the digest, which stays in use even if the digest is shortened from
        // the right.
        other[0] ^= 0x80;
        EXPECT_FALSE(ecdsaVerify(*key.curve, key.q, other, r, s));
        // A SHA-256 digest against a wider key is used whole.
        if (key.curve->bits > 256) {
            // The signature covers the longer digest chosen for this curve, so SHA-256 of the same
            // data must not verify.
            const auto h256 = ddd::sha256(data);
            EXPECT_FALSE(ecdsaVerify(*key.curve, key.q, h256, r, s));
        }
    }
}

TEST(Ecc, PointDecodingAndSpecialPoints) {
    const Curve& c = *curveByName("brainpoolP256r1");
    const auto key = ddd::testing::makeTestEcKey("brainpoolP256r1", "decode");
    std::vector<std::uint8_t> enc = key.encodedPoint();
    EcPoint p;
    ASSERT_TRUE(decodeEcPoint(c, enc, p));
    EXPECT_EQ(p.x, key.q.x);
    // 0x02 is the prefix of a compressed point; the decoder takes only the uncompressed form,
    // 0x04.
    enc[0] = 0x02;
    // Stays empty through the failed calls, which shows that the output is not written on refusal.
    EcPoint untouched;
    EXPECT_FALSE(decodeEcPoint(c, enc, untouched));
    EXPECT_TRUE(untouched.x.limbs.empty());
    enc[0] = 0x04;
    // A full encoding here is 1 + 2 * 32 = 65 bytes, so 64 is too short and the 66 below too long.
    EXPECT_FALSE(decodeEcPoint(c, std::span(enc).first(64), untouched));
    enc.push_back(0);
    EXPECT_FALSE(decodeEcPoint(c, enc, untouched));
    // x = p is refused even though it equals 0 modulo p.
    EXPECT_FALSE(isOnCurve(c, EcPoint{bigAdd(key.q.x, c.p), key.q.y, false}));

    const BarrettContext f = makeBarrettContext(c.p);
    // Doubling a point with y = 0 has a vertical tangent, so the result is infinity, which shows
    // as a Z without limbs.
    const JacobianPoint zeroY{key.q.x, BigInt{}, bigFromU64(1)};
    EXPECT_TRUE(jacobianDouble(c, f, zeroY).Z.limbs.empty());
    const EcPoint minus{key.q.x, bigSub(c.p, key.q.y), false};
    EXPECT_TRUE(pointAdd(c, key.q, minus).infinity);
    // Adding a point to itself would divide by zero in the ordinary addition formula, so it has to
    // give the same result as doubling.
    EXPECT_EQ(pointAdd(c, key.q, key.q).x, pointMultiply(c, bigFromU64(2), key.q).x);
}

}  // namespace
