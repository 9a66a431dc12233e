/*
 * Covers first-generation RSA: which keys count as usable, the store with the European root key,
 * opening certificates whose content is partly recovered from the signature, and checking data
 * signatures. A certificate is opened with its issuer's key and yields the holder's key, which can
 * then check the next step. The tests damage one part at a time and expect a specific result code,
 * so they also fix the order in which the checks run. One test opens a published certificate and
 * is skipped without the corpus.
 */
#include "ddd/tacho/Rsa.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "ddd/tacho/Sha.h"
#include "tests/support/Corpus.h"
#include "tests/support/SignTestPki.h"

namespace {

using namespace ddd::sign;
using ddd::testing::testRsaKey;

// Passes a test key through the same byte-based constructor that real keys use.
Gen1Key keyOf(const ddd::testing::TestRsaKey& k) {
    return makeGen1Key(k.modulusBytes(), k.exponentBytes());
}

TEST(Rsa, KeyUsability) {
    const auto& k = testRsaKey(0);
    EXPECT_TRUE(keyOf(k).usable);
    auto modulus = k.modulusBytes();
    auto exponent = k.exponentBytes();
    auto shortTop = modulus;
    // Clears the top bit, so the modulus no longer has its full 1024 bits.
    shortTop[0] = 0x7F;
    EXPECT_FALSE(makeGen1Key(shortTop, exponent).usable);
    auto even = modulus;
    // Clears the lowest bit. An RSA modulus is a product of odd primes, so an even one is refused.
    even[127] &= 0xFE;
    EXPECT_FALSE(makeGen1Key(even, exponent).usable);
    // Exponent 1 would leave the input unchanged, so any block would pass as its own signature; an
    // even exponent such as 2 cannot belong to an RSA key.
    for (std::uint8_t e : {0x01, 0x02}) {
        std::vector<std::uint8_t> ex(8, 0);
        ex[7] = e;
        EXPECT_FALSE(makeGen1Key(modulus, ex).usable) << int(e);
    }
    EXPECT_FALSE(makeGen1Key(std::span(modulus).first(127), exponent).usable);
}

TEST(Rsa, EuropeanKeyStore) {
    Gen1KeyStore store;
    EXPECT_TRUE(europeanKeyStore(store));
    // Loading the same key twice reports false and must not add a second entry.
    EXPECT_FALSE(europeanKeyStore(store));
    ASSERT_EQ(store.entries.size(), 1u);
    const std::uint8_t ref[] = {0xFD, 0x45, 0x43, 0x20, 0x00, 0xFF, 0xFF, 0x01};
    ASSERT_NE(findGen1Key(store, ref), nullptr);
    EXPECT_EQ(hexOf(store.entries[0].keyReference), "fd45432000ffff01");
    const auto bytes = europeanPublicKeyBytes();
    // Pins the embedded key bytes, so that a changed byte is noticed here.
    EXPECT_EQ(ddd::testing::hexString(ddd::sha256(bytes)),
              "4cc1ed00c6be8f83c0d8f014282165d037427f829734402215fb59a31a622229");
    // The size must match exactly: a key cut short is refused, and so is one with an extra byte.
    EXPECT_FALSE(addEuropeanKey(store, bytes.first(143)));
    std::vector<std::uint8_t> longer(bytes.begin(), bytes.end());
    longer.push_back(0);
    EXPECT_FALSE(addEuropeanKey(store, longer));
}

TEST(Rsa, CertificateOpening) {
    const auto& root = testRsaKey(0);
    const auto& member = testRsaKey(1);
    ddd::testing::Gen1CertFields f;
    f.car = {1, 2, 3, 4, 5, 6, 7, 8};
    f.chr = {9, 9, 9, 9, 9, 9, 9, 9};
    f.endOfValidity = 1;
    auto cert = ddd::testing::makeGen1Certificate(root, f, member);
    // 128 bytes of signature, 58 bytes of content that did not fit into it, and the 8-byte issuer
    // reference make 194.
    ASSERT_EQ(cert.size(), 194u);
    Gen1Certificate out;
    ASSERT_EQ(openGen1Certificate(cert, keyOf(root), out), CertificateCheck::VALID);
    EXPECT_EQ(out.endOfValidity, 1);
    EXPECT_TRUE(isTachographCha(out));
    EXPECT_EQ(out.key.modulusBytes, member.modulusBytes());
    EXPECT_TRUE(out.key.usable);
    const CertificateSummary s = summarizeGen1Certificate(out);
    EXPECT_EQ(s.car, "0102030405060708");
    EXPECT_EQ(s.validUntil, 1);
    // The issuer reference can be read without a key, which is how the right key is found before
    // opening.
    EXPECT_EQ(*gen1CertificateCar(cert), f.car);

    // All bits set means that no end of validity is given, and it is reported as 0.
    f.endOfValidity = 0xFFFFFFFF;
    ASSERT_EQ(
        openGen1Certificate(ddd::testing::makeGen1Certificate(root, f, member), keyOf(root), out),
        CertificateCheck::VALID);
    EXPECT_EQ(out.endOfValidity, 0);

    Gen1Key unusable;
    EXPECT_EQ(openGen1Certificate(cert, unusable, out), CertificateCheck::KEY_UNUSABLE);
    // Here both the length and the key are bad; the result shows that the length is checked first.
    EXPECT_EQ(openGen1Certificate(std::span(cert).first(193), unusable, out),
              CertificateCheck::BAD_LENGTH);
    // Under the wrong key the opened block is noise, so its fixed framing does not match and the
    // digest is not reached.
    EXPECT_EQ(openGen1Certificate(cert, keyOf(member), out), CertificateCheck::BAD_ENCODING);
    auto clearPart = cert;
    // Byte 150 lies in the readable part after the signature. It still opens correctly, but the
    // digest covers that part as well.
    clearPart[150] ^= 1;
    EXPECT_EQ(openGen1Certificate(clearPart, keyOf(root), out), CertificateCheck::HASH_MISMATCH);
    auto otherCar = cert;
    // Changes the last byte of the readable issuer reference, which then disagrees with the signed
    // content.
    otherCar[193] ^= 1;
    EXPECT_EQ(openGen1Certificate(otherCar, keyOf(root), out), CertificateCheck::BAD_CONTENT);
    auto tooLarge = cert;
    // 128 bytes of 0xFF are larger than any 1024-bit modulus, which an RSA input must stay below.
    std::fill(tooLarge.begin(), tooLarge.begin() + 128, 0xFF);
    EXPECT_EQ(openGen1Certificate(tooLarge, keyOf(root), out), CertificateCheck::OUT_OF_RANGE);
}

TEST(Rsa, DataSignatures) {
    const auto& k = testRsaKey(2);
    const Gen1Key key = keyOf(k);
    const std::vector<std::uint8_t> data = {0x10, 0x20, 0x30};
    auto sig = ddd::testing::signGen1(k, data);
    EXPECT_EQ(verifyGen1Signature(key, data, sig), SignatureCheck::VALID);
    // Empty data is a valid message with a digest of its own, not an error.
    const auto emptySig = ddd::testing::signGen1(k, {});
    EXPECT_EQ(verifyGen1Signature(key, {}, emptySig), SignatureCheck::VALID);
    // Recovery yields the signed digest without the data, so it has to equal the SHA-1 computed
    // separately.
    std::array<std::uint8_t, 20> digest{};
    EXPECT_EQ(recoverGen1Digest(key, sig, digest), SignatureCheck::VALID);
    const auto h = ddd::sha1(data);
    EXPECT_TRUE(std::equal(h.begin(), h.end(), digest.begin()));

    EXPECT_EQ(verifyGen1Signature(key, std::vector<std::uint8_t>{0x10, 0x20}, sig),
              SignatureCheck::HASH_MISMATCH);
    EXPECT_EQ(verifyGen1Signature(key, data, std::span(sig).first(127)),
              SignatureCheck::BAD_LENGTH);
    EXPECT_EQ(verifyGen1Signature(Gen1Key{}, data, sig), SignatureCheck::KEY_UNUSABLE);
    EXPECT_EQ(verifyGen1Signature(keyOf(testRsaKey(1)), data, sig), SignatureCheck::BAD_ENCODING);
    // As with certificates, a signature number not below the modulus is refused before its content
    // is looked at.
    std::vector<std::uint8_t> big(128, 0xFF);
    EXPECT_EQ(verifyGen1Signature(key, data, big), SignatureCheck::OUT_OF_RANGE);
    EXPECT_STREQ(signatureCheckName(SignatureCheck::HASH_MISMATCH), "HASH_MISMATCH");
    // A value outside the enumeration still gives a printable name.
    EXPECT_STREQ(signatureCheckName(static_cast<SignatureCheck>(9)), "?");
    EXPECT_STREQ(certificateCheckName(CertificateCheck::BAD_CONTENT), "BAD_CONTENT");
    // A certificate with bad content maps to malformed, while a data signature of the wrong length
    // counts as an invalid signature.
    EXPECT_EQ(verdictOf(CertificateCheck::BAD_CONTENT), ddd::SignatureVerdict::MALFORMED);
    EXPECT_EQ(verdictOf(SignatureCheck::BAD_LENGTH), ddd::SignatureVerdict::SIGNATURE_INVALID);
    // Bytes below 0x10 keep their leading zero, and the digits are lower case.
    const std::uint8_t ref[] = {0x01, 0xAB, 0x00, 0xFF, 0x10, 0x20, 0x30, 0x40};
    EXPECT_EQ(hexOf(ref), "01ab00ff10203040");
}

// A published member-state certificate opens under the built-in European key.
TEST(Rsa, PublishedMemberStateCertificateOpens) {
    const auto dir = ddd::testing::corpusDir();
    if (!dir) GTEST_SKIP() << "DDD_TEST_CORPUS not set";
    std::ifstream in(*dir / "trust-roots/member-state-certs/finland_tcc37.bin", std::ios::binary);
    if (!in) GTEST_SKIP() << "certificate not in the corpus";
    const std::vector<std::uint8_t> cert{std::istreambuf_iterator<char>(in), {}};
    Gen1KeyStore store;
    ASSERT_TRUE(europeanKeyStore(store));
    // The key is chosen by the reference in the certificate itself, as in normal use, and not by
    // position in the store.
    const Gen1Key* key = findGen1Key(store, *gen1CertificateCar(cert));
    ASSERT_NE(key, nullptr);
    Gen1Certificate out;
    ASSERT_EQ(openGen1Certificate(cert, *key, out), CertificateCheck::VALID);
    EXPECT_TRUE(isTachographCha(out));
    EXPECT_EQ(out.cha[6], 0);
    EXPECT_TRUE(out.key.usable);
}

}  // namespace
