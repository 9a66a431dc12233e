/*
 * Exercises second-generation certificates from the bottom up: the BER-TLV reader, the strict
 * certificate parser, signature checks against an issuer, and the store of trusted roots.
 * Certificates are either put together element by element, so that one detail can be broken at a
 * time, or signed with test keys. Parsing comes first and says nothing about the signature;
 * verification then needs the parsed issuer, which is looked up in the store by its key reference.
 * A root enters the store only if it is self-issued and its own signature holds. The hierarchy
 * test needs corpus files and is skipped without them.
 */
#include "ddd/tacho/Certificates.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "ddd/tacho/Sha.h"
#include "ddd/tacho/TrustRoots.h"
#include "tests/support/Corpus.h"
#include "tests/support/SignTestPki.h"

namespace {

using namespace ddd::sign;
using ddd::testing::berTlv;
using ddd::testing::makeGen2Certificate;
using ddd::testing::makeTestEcKey;

// Gives an empty vector when the file cannot be opened, which the hierarchy test uses to detect a
// missing corpus file.
std::vector<std::uint8_t> readFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST(Certificates, BuiltInRootLoadsAndItsSelfSignatureVerifies) {
    const auto bytes = builtInGen2RootCertificate();
    ASSERT_EQ(bytes.size(), 205u);
    // The digest pins the embedded bytes, so an accidental edit fails here with a clear cause.
    EXPECT_EQ(ddd::testing::hexString(ddd::sha256(bytes)),
              "9e4a98f7d28cff4535b9b2358d380161a09b627dd78814fa1530411c2699f706");
    Gen2TrustStore store;
    ASSERT_TRUE(ercaRootStore(store));
    ASSERT_EQ(store.roots.size(), 1u);
    const Gen2Certificate& root = store.roots[0];
    // A root is its own issuer, so it is passed on both sides.
    EXPECT_TRUE(verifyGen2CertificateSignature(root, root));
    const CertificateSummary s = summarizeGen2Certificate(root);
    EXPECT_EQ(s.curve, "brainpoolP256r1");
    EXPECT_EQ(s.chr, "fd45432001ffff01");
    // Equal issuer and holder references are what makes the certificate self-issued.
    EXPECT_EQ(s.car, s.chr);
    EXPECT_EQ(s.equipmentType, 0x0Du);
    EXPECT_LT(s.validFrom, s.validUntil);
    // The lookup must return the address of the stored entry, not of a copy.
    EXPECT_EQ(findGen2Root(store, root.chr), &root);

    // Any changed byte of the body breaks the self-signature, so the root is refused.
    std::vector<std::uint8_t> damaged(bytes.begin(), bytes.end());
    damaged[40] ^= 1;
    Gen2TrustStore other;
    EXPECT_FALSE(addGen2Root(other, damaged));
    EXPECT_TRUE(other.roots.empty());
}

TEST(Certificates, BerTlvReader) {
    BerTlvElement e;
    // Length byte 0x80 announces BER's indefinite form, which the reader does not accept.
    const std::uint8_t indefinite[] = {0x04, 0x80, 0x00};
    EXPECT_FALSE(readBerTlv(indefinite, 0, e));
    // 0x85 announces five length bytes. The length they spell is 1 and the value is present, so
    // the refusal comes from the width of the length field alone.
    const std::uint8_t fiveBytes[] = {0x04, 0x85, 0, 0, 0, 0, 1, 0xAA};
    EXPECT_FALSE(readBerTlv(fiveBytes, 0, e));
    // Four length bytes are the widest form accepted here. The value starts after 1 tag byte, 1
    // count byte and 4 length bytes, at offset 6.
    const std::uint8_t fourBytes[] = {0x04, 0x84, 0, 0, 0, 1, 0xAA};
    ASSERT_TRUE(readBerTlv(fourBytes, 0, e));
    EXPECT_EQ(e.valueOffset, 6u);
    EXPECT_EQ(e.valueLength, 1u);
    // The low five bits of 0x7F are all set, which means the tag goes on in the next byte. Tag 2,
    // length 1 and value 1 end at offset 4.
    const std::uint8_t twoByteTag[] = {0x7F, 0x21, 0x01, 0x00};
    ASSERT_TRUE(readBerTlv(twoByteTag, 0, e));
    EXPECT_EQ(e.tag, 0x7F21u);
    EXPECT_EQ(e.endOffset, 4u);
    // Two value bytes are announced but one is there. Offset 3 below is the end of the buffer,
    // where no element can start.
    const std::uint8_t tooLong[] = {0x04, 0x02, 0x00};
    EXPECT_FALSE(readBerTlv(tooLong, 0, e));
    EXPECT_FALSE(readBerTlv(tooLong, 3, e));
    // The tag is complete, but the buffer ends before a length byte.
    const std::uint8_t cutTag[] = {0x5F, 0x29};
    EXPECT_FALSE(readBerTlv(cutTag, 0, e));
}

// Builds the body of a certificate element by element so that single elements can be changed.
struct Body {
    // Each entry is a complete encoded element. The order here is the order in the certificate,
    // and tests replace or swap entries by index.
    std::vector<std::vector<std::uint8_t>> elements;
    // Wraps the elements in the body, appends the signature after it, and puts both into the outer
    // certificate element.
    std::vector<std::uint8_t> encode(std::span<const std::uint8_t> signature) const {
        std::vector<std::uint8_t> inner;
        for (const auto& e : elements) inner.insert(inner.end(), e.begin(), e.end());
        std::vector<std::uint8_t> cert = berTlv(0x7F4E, inner);
        // An empty signature leaves the element out altogether instead of writing one of length
        // zero.
        if (!signature.empty()) {
            const auto sig = berTlv(0x5F37, signature);
            cert.insert(cert.end(), sig.begin(), sig.end());
        }
        return berTlv(0x7F21, cert);
    }
};

// Returns the elements in the order the parser demands: 0 profile, 1 issuer reference, 2
// authorisation, 3 public key, 4 holder reference, 5 start date, 6 end date. The tests below rely
// on these indices.
Body validBody(std::span<const std::uint8_t> oid, std::span<const std::uint8_t> point) {
    const std::uint8_t profile[] = {0};
    const std::uint8_t ref[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    const std::uint8_t cha[7] = {0xFF, 0x53, 0x4D, 0x52, 0x44, 0x54, 0x01};
    const std::uint8_t date[4] = {0x5B, 0, 0, 0};
    std::vector<std::uint8_t> key = berTlv(0x06, oid);
    const auto pt = berTlv(0x86, point);
    key.insert(key.end(), pt.begin(), pt.end());
    return Body{{berTlv(0x5F29, profile), berTlv(0x42, ref), berTlv(0x5F4C, cha),
                 berTlv(0x7F49, key), berTlv(0x5F20, ref), berTlv(0x5F25, date),
                 berTlv(0x5F24, date)}};
}

TEST(Certificates, ParserIsStrictAboutOrderAndSizes) {
    const auto key = makeTestEcKey("brainpoolP256r1", "parser");
    const auto point = key.encodedPoint();
    // A filler signature is enough, because the parser checks structure and leaves verification to
    // a separate call.
    const std::vector<std::uint8_t> sig(64, 0x11);
    const Body good = validBody(key.curve->oid, point);
    Gen2Certificate c = parseGen2Certificate(good.encode(sig));
    ASSERT_TRUE(c.ok);
    EXPECT_EQ(c.curve, key.curve);
    EXPECT_EQ(c.publicKey.x, key.q.x);
    EXPECT_EQ(c.validFrom, 0x5B000000);
    EXPECT_EQ(c.signature, sig);

    // Bytes after the outer element are ignored, while a missing signature is an error.
    auto trailing = good.encode(sig);
    trailing.push_back(0x99);
    EXPECT_TRUE(parseGen2Certificate(trailing).ok);
    EXPECT_FALSE(parseGen2Certificate(good.encode({})).ok);

    Body swapped = good;
    // Both elements stay well formed, so the wrong order is the sole reason to refuse.
    std::swap(swapped.elements[0], swapped.elements[1]);
    EXPECT_FALSE(parseGen2Certificate(swapped.encode(sig)).ok);
    Body profile2 = good;
    const std::uint8_t two[] = {0, 0};
    profile2.elements[0] = berTlv(0x5F29, two);
    EXPECT_FALSE(parseGen2Certificate(profile2.encode(sig)).ok);
    Body shortChr = good;
    const std::uint8_t seven[7] = {};
    shortChr.elements[4] = berTlv(0x5F20, seven);
    EXPECT_FALSE(parseGen2Certificate(shortChr.encode(sig)).ok);
    Body shortDate = good;
    // A date of the wrong size is tolerated and reads as 0, unlike the profile and the holder
    // reference, whose sizes are enforced.
    const std::uint8_t three[3] = {1, 2, 3};
    shortDate.elements[5] = berTlv(0x5F25, three);
    c = parseGen2Certificate(shortDate.encode(sig));
    EXPECT_TRUE(c.ok);
    EXPECT_EQ(c.validFrom, 0);

    // With an unknown curve the certificate still parses, but the curve is null and the key empty.
    // Code that uses the key must therefore test the curve and not just ok.
    const std::uint8_t unknownOid[] = {0x2B, 0x24, 0x03};
    c = parseGen2Certificate(validBody(unknownOid, point).encode(sig));
    EXPECT_TRUE(c.ok);
    EXPECT_EQ(c.curve, nullptr);
    EXPECT_TRUE(c.publicKey.x.limbs.empty());
    EXPECT_EQ(summarizeGen2Certificate(c).curve, "");

    auto offCurve = point;
    // After the prefix byte and 32 bytes of x, offset 40 lies in y. The curve is known here, so
    // the point is checked and the whole certificate refused.
    offCurve[40] ^= 1;
    EXPECT_FALSE(parseGen2Certificate(validBody(key.curve->oid, offCurve).encode(sig)).ok);
}

// Root and member use curves of different sizes, so mixing up the issuer's curve with the
// subject's would show.
TEST(Certificates, ChainSignaturesAndRoots) {
    const auto rootKey = makeTestEcKey("brainpoolP384r1", "root");
    const auto memberKey = makeTestEcKey("nistP256", "member");
    ddd::testing::Gen2CertFields rf;
    rf.car = rf.chr = {0xFD, 0x45, 0x43, 0x20, 0x01, 0xFF, 0xFF, 0x01};
    const auto rootBytes = makeGen2Certificate(rootKey, rf, rootKey);
    Gen2TrustStore store;
    ASSERT_TRUE(addGen2Root(store, rootBytes));

    ddd::testing::Gen2CertFields mf;
    mf.car = rf.chr;
    mf.chr = {1, 1, 1, 1, 1, 1, 1, 1};
    const Gen2Certificate member =
        parseGen2Certificate(makeGen2Certificate(rootKey, mf, memberKey));
    ASSERT_TRUE(member.ok);
    // A 384-bit curve needs 48 bytes for each half, hence 96; the member's own 256-bit key would
    // give 64.
    EXPECT_EQ(member.signature.size(), 96u);  // the issuer's curve sets the size
    EXPECT_TRUE(verifyGen2CertificateSignature(member, store.roots[0]));
    // With the roles swapped, the member's key did not sign the root.
    EXPECT_FALSE(verifyGen2CertificateSignature(store.roots[0], member));

    Gen2Certificate longer = member;
    // The signature must have exactly the issuer's size, so one extra byte is refused.
    longer.signature.push_back(0);
    EXPECT_FALSE(verifyGen2CertificateSignature(longer, store.roots[0]));

    // A root that is not self-issued is refused even though its signature is good.
    ddd::testing::Gen2CertFields nf = rf;
    // Changing the holder reference alone makes it differ from the issuer reference.
    nf.chr[7] = 2;
    EXPECT_FALSE(addGen2Root(store, makeGen2Certificate(rootKey, nf, rootKey)));
    EXPECT_EQ(store.roots.size(), 1u);
}

// The published test hierarchy: its root, a member-state certificate and a card certificate.
TEST(Certificates, PublishedTestHierarchyVerifies) {
    const auto dir = ddd::testing::corpusDir();
    if (!dir) GTEST_SKIP() << "DDD_TEST_CORPUS not set";
    const auto base = *dir / "dishmaker_tacho_key_gen_java/ECC keys and certificates/ERCA";
    const auto root = readFile(base / "ERCA (1).cert");
    if (root.empty()) GTEST_SKIP() << "test hierarchy not in the corpus";
    Gen2TrustStore testStore;
    ASSERT_TRUE(addGen2Root(testStore, root));
    const Gen2Certificate member =
        parseGen2Certificate(readFile(base / "MSCA/ARC/ARC_MSCA_Card (1-1).cert"));
    ASSERT_TRUE(member.ok);
    // The member names its issuer by reference, and the store is searched with that.
    const Gen2Certificate* anchor = findGen2Root(testStore, member.car);
    ASSERT_NE(anchor, nullptr);
    EXPECT_TRUE(verifyGen2CertificateSignature(member, *anchor));
    const Gen2Certificate card = parseGen2Certificate(
        readFile(base / "MSCA/ARC/Equipment/TC/ARC_Driver_Card_Sign (1-1).cert"));
    ASSERT_TRUE(card.ok);
    // The chain goes one step further, with the verified member now acting as issuer.
    EXPECT_TRUE(verifyGen2CertificateSignature(card, member));

    // Same key reference as the real root, another key: the real root does not verify it.
    Gen2TrustStore real;
    ASSERT_TRUE(ercaRootStore(real));
    // The lookup succeeds, because it compares references only; the signature check is what tells
    // the two roots apart.
    ASSERT_NE(findGen2Root(real, member.car), nullptr);
    EXPECT_FALSE(verifyGen2CertificateSignature(member, *findGen2Root(real, member.car)));
}

}  // namespace
