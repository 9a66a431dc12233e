/*
 * Checks the big-number functions at their edges and then against each other. Fixed examples cover
 * conversion, plain arithmetic and reduction, where a carry, a borrow or a zero result could go
 * wrong. After that, products modulo several odd numbers are computed by Barrett reduction, by
 * Montgomery multiplication and by plain division, which serves as the reference. An inverse
 * modulo a prime is checked in the same spirit, by two routes.
 */
#include "ddd/tacho/BigInt.h"

#include <gtest/gtest.h>

#include <random>

#include "ddd/tacho/Montgomery.h"

namespace {

using namespace ddd::sign;

BigInt big(const char* hex) { return bigFromHex(hex); }

TEST(BigInt, ConversionsAndQueries) {
    // Bytes are read with the highest first, and leading zeros leave no limbs behind. Zero itself
    // is the empty limb list, which many checks below rely on.
    const std::uint8_t one[] = {0, 0, 1};
    EXPECT_EQ(bigFromBytes(one).limbs, std::vector<std::uint32_t>{1});
    EXPECT_TRUE(bigFromBytes({}).limbs.empty());
    EXPECT_EQ(bigToBytes(BigInt{}, 4), std::vector<std::uint8_t>(4, 0));
    // A number too wide for the requested length keeps its low bytes, so the leading 01 is dropped
    // here.
    EXPECT_EQ(bigToBytes(big("0102030405"), 4), (std::vector<std::uint8_t>{2, 3, 4, 5}));
    EXPECT_EQ(big("abc"), big("0abc"));
    EXPECT_EQ(big("abc"), bigFromU64(2748));
    EXPECT_EQ(big("1g"), bigFromU64(0x10));  // a non-hex character counts as 0
    // The larger number has a low limb of 0 and the smaller one of ffffffff, so a comparison that
    // began at the low limb would get this wrong.
    EXPECT_EQ(bigCompare(big("100000000"), big("ffffffff")), 1);
    EXPECT_EQ(bigCompare(big("ffffffff"), big("100000000")), -1);
    EXPECT_EQ(bigBitLength(BigInt{}), 0u);
    EXPECT_EQ(bigBitLength(big("100000000")), 33u);
    EXPECT_EQ(bigTestBit(big("100000000"), 32), 1);
    EXPECT_EQ(bigTestBit(big("1"), 900), 0);
}

TEST(BigInt, PlainArithmetic) {
    const BigInt x = big("123456789abcdef0123456789");
    EXPECT_TRUE(bigSub(x, x).limbs.empty());
    // The carry out of the only limb must add a new one; limbs are stored lowest first, so 2^32 is
    // {0, 1}.
    EXPECT_EQ(bigAdd(bigFromU64(0xFFFFFFFF), bigFromU64(1)).limbs,
              (std::vector<std::uint32_t>{0, 1}));
    EXPECT_TRUE(bigMul(x, BigInt{}).limbs.empty());
    DivModResult r = bigDivMod(bigFromU64(5), bigFromU64(7));
    EXPECT_TRUE(r.quotient.limbs.empty());
    EXPECT_EQ(r.remainder, bigFromU64(5));
    // The dividend is 2^64, since a limb has 32 bits, and 3 * 6148914691236517205 + 1 = 2^64.
    r = bigDivMod(bigPowerOfBase(2), bigFromU64(3));
    EXPECT_EQ(r.quotient, bigFromU64(6148914691236517205ull));
    EXPECT_EQ(r.remainder, bigFromU64(1));
    // The number has the limbs {1, 3}: its low limb is 1, dropping that leaves 3, and dropping
    // both leaves zero.
    EXPECT_EQ(bigLowLimbs(big("300000001"), 1), bigFromU64(1));
    EXPECT_EQ(bigDropLowLimbs(big("300000001"), 1), bigFromU64(3));
    EXPECT_TRUE(bigDropLowLimbs(big("300000001"), 2).limbs.empty());
}

TEST(BigInt, ModularArithmetic) {
    const BigInt m = big("fffffffffffffffffffffffffffffffeffffffffffffffff");  // odd
    const BarrettContext ctx = makeBarrettContext(m);
    const BigInt mMinus1 = bigSub(m, bigFromU64(1));
    EXPECT_EQ(barrettReduce(ctx, mMinus1), mMinus1);
    // m * m - 1 is the largest value below the square of m, and it leaves m - 1.
    EXPECT_EQ(barrettReduce(ctx, bigSub(bigMul(m, m), bigFromU64(1))), mMinus1);
    EXPECT_EQ(modPow(ctx, big("1234"), BigInt{}), bigFromU64(1));
    // The base equals the modulus, so it must be reduced to zero first.
    EXPECT_TRUE(modPow(ctx, m, bigFromU64(5)).limbs.empty());
    EXPECT_EQ(modAdd(ctx, mMinus1, bigFromU64(2)), bigFromU64(1));
    EXPECT_EQ(modSub(ctx, bigFromU64(1), bigFromU64(2)), mMinus1);

    // Barrett, plain division and Montgomery agree on random products and the edge values, for
    // every modulus width in use (and the P-256 prime, which has its own reduction).
    const char* moduli[] = {
        "fffffffffffffffffffffffffffffffeffffffffffffffff",
        "FFFFFFFF00000001000000000000000000000000FFFFFFFFFFFFFFFFFFFFFFFF",
        "FFFFFFFF00000000FFFFFFFFFFFFFFFFBCE6FAADA7179E84F3B9CAC2FC632551",
        "A9FB57DBA1EEA9BC3E660A909D838D726E3BF623D52620282013481D1F6E5377",
        "8CB91E82A3386D280F5D6F7E50E641DF152F7109ED5456B412B1DA197FB71123ACD3A729901D1A718747001331"
        "07EC53",
        "AADD9DB8DBE9C48B3FD4E6AE33C9FC07CB308DB3B3C9D20ED6639CCA703308717D4D9B009BC66842AECDA12AE6"
        "A380E6"
        "2881FF2F2D82C68528AA6056583A48F3",
        // A 1024-bit modulus (the first-generation RSA size).
        "800000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
        "000000"
        "0000000000000000001BD5B7DDF95FC00000000000000000000000000000000000000000000000000000000000"
        "000000"
        "000000000000000000000000048D159C0000000000000000000000000000001F",
    };
    // The fixed seed gives the same numbers on each run, so a failure can be repeated.
    std::mt19937_64 rng(7);
    for (const char* hex : moduli) {
        const BigInt mod = big(hex);
        SCOPED_TRACE(hex);
        const BarrettContext barrett = makeBarrettContext(mod);
        MontContext mont;
        ASSERT_TRUE(makeMontContext(mod, mont));
        const BigInt top = bigSub(mod, bigFromU64(1));
        // Draws as many limbs as the modulus has and reduces the result below it. A top limb can
        // come out as 0, hence the trim.
        const auto randomBelow = [&] {
            BigInt x;
            for (std::size_t i = 0; i < mod.limbs.size(); ++i) {
                x.limbs.push_back(static_cast<std::uint32_t>(rng()));
            }
            bigTrim(x);
            return bigMod(x, mod);
        };
        for (int i = 0; i < 200; ++i) {
            // The first rounds force the edges: top * top, then a random value times top, times 1
            // and times 0. From round 4 on both factors are random.
            const BigInt a = i == 0 ? top : randomBelow();
            const BigInt b = i < 2    ? top
                             : i == 2 ? bigFromU64(1)
                             : i == 3 ? BigInt{}
                                      : randomBelow();
            const BigInt expected = bigMod(bigMul(a, b), mod);
            ASSERT_EQ(modMul(barrett, a, b), expected) << i;
            MontNum p;
            // Both factors enter Montgomery form, and the product is still in that form, so it has
            // to leave it before it can be compared.
            montMul(mont, p, montEnter(mont, montFromBig(a)), montEnter(mont, montFromBig(b)));
            ASSERT_EQ(montToBig(montLeave(mont, p)), expected) << i;
        }
    }
    // Fermat inverse.
    const BigInt p = big("A9FB57DBA1EEA9BC3E660A909D838D726E3BF623D52620282013481D1F6E5377");
    const BarrettContext pc = makeBarrettContext(p);
    const BigInt a = big("123456789abcdef");
    EXPECT_EQ(modMul(pc, a, modInverse(pc, a)), bigFromU64(1));
    MontContext pm;
    ASSERT_TRUE(makeMontContext(p, pm));
    // For a prime p and a not divisible by it, a^(p-2) is the inverse of a, so the Montgomery
    // power must equal what modInverse finds.
    EXPECT_EQ(montToBig(montLeave(
                  pm, montPow(pm, montEnter(pm, montFromBig(a)), bigSub(p, bigFromU64(2))))),
              modInverse(pc, a));
}

}  // namespace
