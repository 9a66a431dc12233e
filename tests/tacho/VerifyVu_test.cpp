/*
 * Checks the signature verification of vehicle unit downloads of both generations, line by line. A
 * report begins with two certificate lines, member state first and unit second, followed by lines
 * for the data blocks and, where bytes are left over, one for the framing. The tests sign a
 * complete download, then change its bytes, its certificates or the trust store and look at the
 * lines affected and the overall verdict. The store is passed in, so the same bytes give VERIFIED
 * with the test store and CHAIN_VALID_NOT_ANCHORED with an empty one.
 */
#include "ddd/tacho/VerifyVu.h"

#include <gtest/gtest.h>

#include "tests/support/SignedDownloads.h"
#include "tests/support/VuWriter.h"

namespace {

using namespace ddd::sign;
using namespace ddd::testing;
using V = ddd::SignatureVerdict;

// Describes a unit whose download has four blocks: the overview, one day, the events and the
// technical data. The line counts below depend on this, so another day here would change them.
VuSpec unitSpec(bool gen2) {
    const TestHierarchy& h = testHierarchy();
    VuSpec spec;
    spec.vin = "WDB12345678901234";
    spec.plate = "B AB 123";
    // One day (86400 seconds) after the start of the recorded day.
    spec.currentTime = static_cast<std::uint32_t>(kDay2024 + 86400);
    spec.memberStateCertificate = gen2 ? h.gen2MemberCert : h.gen1MemberCert;
    spec.vuCertificate = gen2 ? h.gen2VuCert : h.gen1VuCert;
    spec.days = {VuDaySpec{.date = static_cast<std::uint32_t>(kDay2024)}};
    spec.events = VuEventsSpec{};
    spec.calibrations = 1;
    return spec;
}

Bytes signedGen1() { return signVuGen1(writeVuGen1(unitSpec(false))); }
Bytes signedGen2() { return signVuGen2(writeVuGen2(unitSpec(true))); }

TEST(VerifyVuGen1, SignedDownloadAndChanges) {
    const Gen1KeyStore& store = testHierarchy().gen1Store;
    const Bytes bytes = signedGen1();
    VuVerificationReport r = verifyVuGen1(bytes, store);
    EXPECT_EQ(r.verdict, V::VERIFIED);
    EXPECT_TRUE(r.anchored);
    EXPECT_TRUE(r.vuCertificatePresent);
    EXPECT_EQ(r.vuCertificate.equipmentType, 6u);
    // Two certificate lines and four blocks, so block n stands at line n + 2.
    ASSERT_EQ(r.lines.size(), 2u + 4u);
    EXPECT_EQ(r.lines[2].item, "block[0] TREP 0x01");
    for (const CheckLine& l : r.lines) EXPECT_EQ(l.verdict, V::VERIFIED) << l.item;

    Bytes changed = bytes;
    // The last 128 bytes are the RSA signature of the final block, so 200 bytes from the end hits
    // signed data and the hash no longer fits.
    changed[bytes.size() - 200] ^= 1;  // inside the technical data
    r = verifyVuGen1(changed, store);
    EXPECT_EQ(r.verdict, V::SIGNATURE_INVALID);
    EXPECT_EQ(r.lines.back().detail, "HASH_MISMATCH");

    // Unknown European key.
    r = verifyVuGen1(bytes, Gen1KeyStore{});
    EXPECT_EQ(r.verdict, V::CHAIN_VALID_NOT_ANCHORED);
    // A first-generation certificate gives up its key only when opened with the issuer's key.
    // Without the root there is no member state key, hence no unit key, and the blocks cannot be
    // checked either.
    EXPECT_EQ(r.lines[1].verdict, V::NOT_CHECKED);
    EXPECT_EQ(r.lines[2].detail, "the vehicle unit key is not available");

    // A unit certificate with the equipment type of a member state.
    VuSpec spec = unitSpec(false);
    Gen1CertFields f;
    f.car = testHierarchy().gen1MemberRef;
    f.chr = testHierarchy().gen1EquipmentRef;
    // Issuer key and references are right and f.cha keeps its default, so the certificate fails on
    // its equipment type alone; a unit needs type 6.
    spec.vuCertificate = makeGen1Certificate(testRsaKey(1), f, testRsaKey(2));
    r = verifyVuGen1(signVuGen1(writeVuGen1(spec)), store);
    EXPECT_EQ(r.lines[1].detail, "not a vehicle unit certificate (CHA)");
    EXPECT_EQ(r.verdict, V::MALFORMED);
}

TEST(VerifyVuGen1, MissingOverviewEmptyAndUnframed) {
    const Gen1KeyStore& store = testHierarchy().gen1Store;
    VuSpec spec = unitSpec(false);
    // The overview carries the certificates. Without it both certificate lines are still reported
    // and the other blocks have no key to be checked with.
    spec.overview = false;
    VuVerificationReport r = verifyVuGen1(signVuGen1(writeVuGen1(spec)), store);
    EXPECT_EQ(r.lines[0].verdict, V::ABSENT);
    EXPECT_EQ(r.lines[1].detail, "no overview with the certificates");
    EXPECT_EQ(r.lines[2].verdict, V::NOT_CHECKED);
    EXPECT_EQ(r.verdict, V::MALFORMED);

    r = verifyVuGen1({}, store);
    EXPECT_EQ(r.verdict, V::ABSENT);
    // Empty input still gives the two certificate lines.
    ASSERT_EQ(r.lines.size(), 2u);
    EXPECT_EQ(r.lines[1].verdict, V::ABSENT);

    Bytes trailing = signedGen1();
    trailing.push_back(0x00);
    r = verifyVuGen1(trailing, store);
    // The extra byte belongs to no block and gets a line of its own after the blocks.
    EXPECT_EQ(r.lines.back().item, "framing");
    EXPECT_EQ(r.verdict, V::MALFORMED);

    // A block cut short at the end is signed data without its signature.
    Bytes cut = signedGen1();
    // Ten bytes less cut into the signature of the last block. That block keeps its line, which is
    // now the last but one.
    cut.resize(cut.size() - 10);
    r = verifyVuGen1(cut, store);
    EXPECT_EQ(r.verdict, V::SIGNATURE_INVALID);
    EXPECT_EQ(r.lines[r.lines.size() - 2].detail, "block cannot be read whole");
}

TEST(VerifyVuGen2, SignedDownloadAndChanges) {
    const Gen2TrustStore& store = testHierarchy().gen2Store;
    const Bytes bytes = signedGen2();
    VuVerificationReport r = verifyVuGen2(bytes, store);
    EXPECT_EQ(r.verdict, V::VERIFIED);
    EXPECT_TRUE(r.anchored);
    EXPECT_FALSE(r.noSignedContent);
    EXPECT_EQ(r.lines[0].detail, "anchored to ERCA root");
    EXPECT_EQ(r.lines[1].detail, "brainpoolP256r1");
    EXPECT_EQ(r.vuCertificate.curve, "brainpoolP256r1");
    EXPECT_EQ(r.lines[2].item, "block[0] TREP 0x31");
    ASSERT_EQ(r.lines.size(), 2u + 4u);
    for (const CheckLine& l : r.lines) EXPECT_EQ(l.verdict, V::VERIFIED) << l.item;

    Bytes changed = bytes;
    // The signature value takes the final 64 bytes, so 80 bytes from the end still lies before it.
    changed[bytes.size() - 80] ^= 1;
    r = verifyVuGen2(changed, store);
    EXPECT_EQ(r.verdict, V::SIGNATURE_INVALID);

    r = verifyVuGen2(bytes, Gen2TrustStore{});
    EXPECT_EQ(r.verdict, V::CHAIN_VALID_NOT_ANCHORED);
    // The root is named by the reference in the member state certificate, its 8 bytes written as
    // 16 hex digits.
    EXPECT_EQ(r.lines[0].detail, "no trusted ERCA root for CAR fd54535401ffff01");

    // A unit certificate issued under another member state: the chain link breaks (the file's
    // certificates do not belong together), the blocks are still checked with the unit's key.
    VuSpec spec = unitSpec(true);
    Gen2CertFields f;
    // Matches no reference in the file. The member state key still signs the certificate, so the
    // name is the one broken link.
    f.car = {9, 9, 9, 9, 9, 9, 9, 9};
    f.chr = testHierarchy().gen2EquipmentRef;
    // The certified key is the unit's real one, which is why the blocks below still verify.
    spec.vuCertificate = makeGen2Certificate(testHierarchy().gen2Member, f, testHierarchy().gen2Vu);
    r = verifyVuGen2(signVuGen2(writeVuGen2(spec)), store);
    EXPECT_EQ(r.lines[1].detail, "VU.CAR != MS.CHR (broken chain link)");
    EXPECT_EQ(r.lines[1].verdict, V::SIGNATURE_INVALID);
    EXPECT_TRUE(r.certificatesMismatched);
    EXPECT_EQ(r.lines[2].verdict, V::VERIFIED);
}

TEST(VerifyVuGen2, Framing) {
    const Gen2TrustStore& store = testHierarchy().gen2Store;
    VuVerificationReport r = verifyVuGen2(Bytes{1, 2, 3, 4, 5, 6, 7, 8}, store);
    EXPECT_EQ(r.verdict, V::ABSENT);
    // Bytes that form no block count as nothing signed, not as damage.
    EXPECT_TRUE(r.noSignedContent);
    EXPECT_EQ(r.lines.size(), 2u);

    const Bytes data = vuArray(0x03, 4, {Bytes{0x65, 0x00, 0x00, 0x00}});
    // The right length for a P-256 signature but no real one; it serves the case where the order
    // of the arrays is wrong.
    const Bytes sig = vuArray(0x08, 64, {Bytes(64, 1)});
    struct Case {
        const char* name;
        Bytes bytes;
        V verdict;
        const char* detail;
    };
    // The third case declares 10 times 3 = 30 bytes and holds 5. The last has a signature of 66
    // bytes where the 256-bit curve needs 2 times 32 = 64, so it is unsupported and not invalid.
    const Case cases[] = {
        {"unsigned block", vuGen2Block(0x32, {data}), V::SIGNATURE_INVALID,
         "data block has no signature (unsigned data)"},
        {"signature before the data", vuGen2Block(0x32, {sig, data}), V::MALFORMED,
         "empty signed range"},
        {"array past the end", vuGen2Block(0x32, {data, vuArrayRaw(0x05, 10, 3, Bytes(5, 0))}),
         V::MALFORMED, "unparseable or over-limit block framing"},
        {"signature of 2L + 2 bytes", vuGen2Block(0x32, {data, vuArray(0x08, 66, {Bytes(66, 1)})}),
         V::UNSUPPORTED, ""},
    };
    // Put before each case so that the unit key is known and the result depends on the tested
    // block alone.
    const Bytes certificates = vuGen2Block(
        0x31, {vuArray(0x04, static_cast<std::uint16_t>(testHierarchy().gen2MemberCert.size()),
                       {testHierarchy().gen2MemberCert}),
               vuArray(0x0F, static_cast<std::uint16_t>(testHierarchy().gen2VuCert.size()),
                       {testHierarchy().gen2VuCert})});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes bytes = certificates;  // a block with certificates only is not listed
        bytes.insert(bytes.end(), c.bytes.begin(), c.bytes.end());
        r = verifyVuGen2(bytes, store);
        ASSERT_EQ(r.lines.size(), 3u);
        EXPECT_EQ(r.lines[1].verdict, V::VERIFIED);
        // The numbering starts at the first listed block, so the certificate block in front does
        // not shift it.
        EXPECT_EQ(r.lines[2].item, "block[0] TREP 0x32");
        EXPECT_EQ(r.lines[2].verdict, c.verdict);
        EXPECT_EQ(r.lines[2].detail, c.detail);
    }

    // More than 8191 blocks: 8192 lines and the over-limit marker.
    Bytes many;
    for (int i = 0; i < 8300; ++i) {
        const Bytes b = vuGen2Block(0x32, {data});
        many.insert(many.end(), b.begin(), b.end());
    }
    r = verifyVuGen2(many, store);
    // Blocks 0 to 8191 get a line each, and one marker stands for the remaining 108 of the 8300.
    // The two certificate lines are there although the file has no certificates.
    ASSERT_EQ(r.lines.size(), 2u + 8193u);
    EXPECT_EQ(r.lines.back().item, "block[8192] TREP 0x00");
    EXPECT_EQ(r.lines.back().detail, "unparseable or over-limit block framing");
}

TEST(VerifyVuGen2, ReferenceTimeSkipsUnsetDates) {
    const TestHierarchy& h = testHierarchy();
    Gen2CertFields f;
    f.car = h.gen2RootRef;
    f.chr = h.gen2MemberRef;
    // The limit that the times below are measured against.
    f.validUntil = 0x60000000;
    const Bytes shortLived = makeGen2Certificate(h.gen2Root, f, h.gen2Member);
    // Writes each time as a big-endian 4-byte array after the certificate, in the order given, and
    // returns the verdict of the member state line.
    auto withTimes = [&](std::vector<std::uint32_t> times) {
        std::vector<Bytes> arrays = {
            vuArray(0x04, static_cast<std::uint16_t>(shortLived.size()), {shortLived})};
        for (std::uint32_t t : times) {
            arrays.push_back(vuArray(
                0x03, 4,
                {Bytes{static_cast<std::uint8_t>(t >> 24), static_cast<std::uint8_t>(t >> 16),
                       static_cast<std::uint8_t>(t >> 8), static_cast<std::uint8_t>(t)}}));
        }
        return verifyVuGen2(vuGen2Block(0x31, arrays), h.gen2Store).lines[0].verdict;
    };
    // 0xFFFFFFFF means no date. Taken as a time it would lie past the limit and make the
    // certificate expire.
    EXPECT_EQ(withTimes({0xFFFFFFFF}), V::VERIFIED);
    // The unset value is skipped and 0x70000000, later than 0x60000000, becomes the reference
    // time.
    EXPECT_EQ(withTimes({0xFFFFFFFF, 0x70000000}), V::CERTIFICATE_EXPIRED);
    // The first set time counts: 0x5C000000 is before the limit, and the later 0x70000000 is not
    // used.
    EXPECT_EQ(withTimes({0x5C000000, 0x70000000}), V::VERIFIED);
}

}  // namespace
