/*
 * Builds signed driver card downloads from test keys, damages them in chosen ways and checks the
 * report that verifyCard returns. The records are signed, changed in a copy, written as a download
 * and verified against the test key stores. Each report is judged by its overall verdict, its
 * lines for certificates and EFs, and its failure counters. Since the unchanged cards verify, a
 * different result comes from the change made.
 */
#include "ddd/tacho/VerifyCard.h"

#include <gtest/gtest.h>

#include <functional>

#include "tests/support/CardWriter.h"
#include "tests/support/SignedDownloads.h"

namespace {

using namespace ddd::sign;
using namespace ddd::testing;
using V = ddd::SignatureVerdict;

// Collects the unsigned records of each requested generation, first generation in front, and signs
// the joined list in one call. The tests can then address records of both generations in one
// vector.
std::vector<CardRecord> signedCard(bool gen1, bool gen2) {
    DriverCardSpec spec;
    spec.gen1 = gen1;
    spec.gen2 = gen2;
    // The records are made without signatures because signCardRecords adds those that verify under
    // the test keys.
    spec.signatures = false;
    std::vector<CardRecord> records;
    if (gen1) records = driverCardRecords(spec, false);
    if (gen2) {
        auto g2 = driverCardRecords(spec, true);
        records.insert(records.end(), g2.begin(), g2.end());
    }
    return signCardRecords(records);
}

// Without the first-generation store a null pointer is passed. That is a different case from an
// empty store, which a test below passes itself.
CardVerificationReport check(const std::vector<CardRecord>& records, bool withGen1Store = true) {
    const TestHierarchy& h = testHierarchy();
    return verifyCard(writeCardDownload(records), h.gen2Store,
                      withGen1Store ? &h.gen1Store : nullptr);
}

// Returns the first line whose item matches exactly, or null. The pointer refers into the report,
// so it must not be used after that report is assigned again.
const CheckLine* findLine(const CardVerificationReport& r, const std::string& item) {
    for (const CheckLine& l : r.lines) {
        if (l.item == item) return &l;
    }
    return nullptr;
}

TEST(VerifyCard, SignedFirstGenerationCard) {
    const auto records = signedCard(true, false);
    CardVerificationReport r = check(records);
    EXPECT_EQ(r.verdict, V::VERIFIED);
    EXPECT_TRUE(r.gen1Only);
    EXPECT_TRUE(r.gen1Anchored);
    EXPECT_TRUE(r.gen1RootKeyKnown);
    EXPECT_FALSE(r.noSignatureRecords);
    EXPECT_GT(r.gen1EfsChecked, 10u);
    EXPECT_EQ(r.gen1SignatureFailures, 0u);
    for (const CheckLine& l : r.lines) EXPECT_EQ(l.verdict, V::VERIFIED) << l.item;
    EXPECT_EQ(r.lines[0].item, "MemberState certificate (Gen1)");
    EXPECT_EQ(r.lines[1].item, "Card certificate (Gen1)");
    EXPECT_NE(findLine(r, "EF 0x0501 (Gen1)"), nullptr);

    // One changed data byte breaks that EF's signature.
    auto changed = records;
    // The last argument of recordIndex is the record's appendix: 0 is first-generation data and 1
    // its signature, 2 is second-generation data and 3 its signature. Flipping one bit with XOR
    // changes the byte whatever it held.
    changed[recordIndex(changed, 0x0520, 0)].value[10] ^= 1;
    r = check(changed);
    EXPECT_EQ(r.verdict, V::SIGNATURE_INVALID);
    // Only the changed EF fails, as each EF carries its own signature.
    EXPECT_EQ(r.gen1SignatureFailures, 1u);
    EXPECT_EQ(findLine(r, "EF 0x0520 (Gen1)")->detail, "HASH_MISMATCH");

    // Without a first-generation store the card cannot be checked.
    r = check(records, false);
    // A missing store is no evidence against the card, so the verdict is UNSUPPORTED. A single
    // line replaces the certificate and EF lines.
    EXPECT_EQ(r.verdict, V::UNSUPPORTED);
    ASSERT_EQ(r.lines.size(), 1u);
    EXPECT_EQ(r.lines[0].detail, "Gen1-only card (RSA not supported)");
}

TEST(VerifyCard, FirstGenerationChainProblems) {
    const auto records = signedCard(true, false);
    const TestHierarchy& h = testHierarchy();
    // Unknown European key: nothing below it can be checked.
    ddd::sign::Gen1KeyStore empty;
    // With an empty store the chain is still walked: the root lookup fails first, then each level
    // reports that the key above it is missing. The EFs stay NOT_CHECKED, which does not outweigh
    // the verdict of the certificate line.
    CardVerificationReport r = verifyCard(writeCardDownload(records), h.gen2Store, &empty);
    EXPECT_EQ(r.verdict, V::CHAIN_VALID_NOT_ANCHORED);
    EXPECT_EQ(r.lines[0].detail, "no first generation European key for CAR fd54535400ffff01");
    EXPECT_EQ(r.lines[1].detail, "the member state key is not available");
    EXPECT_EQ(findLine(r, "EF 0x0501 (Gen1)")->verdict, V::NOT_CHECKED);
    EXPECT_FALSE(r.gen1RootKeyKnown);

    // A card certificate that is a unit's certificate.
    auto unit = records;
    // The member state certificate stays as it was, so the fault shows at the card certificate.
    // Its key is then not used for the EFs below.
    unit[recordIndex(unit, 0xC100, 0)].value = h.gen1VuCert;
    r = check(unit);
    EXPECT_EQ(r.lines[1].verdict, V::MALFORMED);
    EXPECT_EQ(r.lines[1].detail, "not a card certificate (CHA)");
    EXPECT_EQ(findLine(r, "EF 0x0501 (Gen1)")->detail, "the card key is not available");

    // An expired member-state certificate still opens the card certificate.
    Gen1CertFields f;
    // Both references stay those of the hierarchy, so the end of validity is what sets this
    // certificate apart.
    f.car = h.gen1RootRef;
    f.chr = h.gen1MemberRef;
    f.endOfValidity = static_cast<std::uint32_t>(kDay2024);  // before the card download
    auto expired = records;
    // The first key signs and the last one is the key being certified. As that is still the member
    // state's key, the card certificate below verifies.
    expired[recordIndex(expired, 0xC108, 0)].value =
        makeGen1Certificate(testRsaKey(0), f, testRsaKey(1));
    r = check(expired);
    // The expiry decides the overall verdict although the chain is anchored.
    EXPECT_EQ(r.verdict, V::CERTIFICATE_EXPIRED);
    EXPECT_EQ(r.lines[0].detail, "member state certificate past its end of validity");
    EXPECT_TRUE(r.gen1Anchored);
    EXPECT_EQ(r.lines[1].verdict, V::VERIFIED);

    // Without certificates: both certificate lines, then one line per EF.
    std::vector<CardRecord> bare;
    for (const auto& rec : records) {
        if (rec.fid != 0xC100 && rec.fid != 0xC108) bare.push_back(rec);
    }
    // Removes the signature record of 0x0502 but keeps its data, so the list holds both signed and
    // unsigned EFs.
    bare.erase(bare.begin() + static_cast<std::ptrdiff_t>(recordIndex(bare, 0x0502, 1)));
    r = check(bare);
    EXPECT_EQ(r.lines[0].detail, "no EF CA_Certificate");
    EXPECT_EQ(r.lines[1].detail, "no EF Card_Certificate");
    // A signed EF without a usable key is merely NOT_CHECKED. An EF without a signature is a
    // failure even with no key at hand, and that makes the whole card SIGNATURE_INVALID.
    EXPECT_EQ(findLine(r, "EF 0x0501 (Gen1)")->verdict, V::NOT_CHECKED);
    EXPECT_EQ(findLine(r, "EF 0x0502 (Gen1)")->detail, "no Gen1 signature (unsigned data)");
    EXPECT_EQ(r.verdict, V::SIGNATURE_INVALID);

    // A first-generation 050E without its signature is unsigned data like any other record.
    auto unsignedDownload = records;
    unsignedDownload.erase(unsignedDownload.begin() +
                           static_cast<std::ptrdiff_t>(recordIndex(unsignedDownload, 0x050E, 1)));
    r = check(unsignedDownload);
    ASSERT_NE(findLine(r, "EF 0x050E (Gen1)"), nullptr);
    EXPECT_EQ(findLine(r, "EF 0x050E (Gen1)")->detail, "no Gen1 signature (unsigned data)");
    // The missing signature counts as a failure just like a changed data byte.
    EXPECT_EQ(r.gen1SignatureFailures, 1u);
    EXPECT_EQ(r.verdict, V::SIGNATURE_INVALID);
}

TEST(VerifyCard, SignedCardOfBothGenerations) {
    const auto records = signedCard(true, true);
    CardVerificationReport r = check(records);
    EXPECT_EQ(r.verdict, V::VERIFIED);
    EXPECT_FALSE(r.gen1Only);
    EXPECT_TRUE(r.gen2Anchored);
    EXPECT_TRUE(r.gen1Anchored);
    EXPECT_TRUE(r.gen2SigningCertificateParsed);
    // The two certificates use different curves, so one fixed curve for the whole chain would not
    // pass.
    EXPECT_EQ(r.signingCertificate.curve, "brainpoolP256r1");
    EXPECT_EQ(r.memberStateCertificate.curve, "nistP256");
    // Second-generation lines come first and carry no "(Gen1)" suffix. "EF 0x0501" and "EF 0x0501
    // (Gen1)" are therefore different items for findLine.
    EXPECT_EQ(r.lines[0].item, "MemberState certificate");
    EXPECT_EQ(r.lines[0].detail, "anchored to ERCA root");
    EXPECT_EQ(r.lines[1].item, "CardSign certificate");
    EXPECT_GT(r.gen2EfsChecked, 10u);
    for (const CheckLine& l : r.lines) EXPECT_EQ(l.verdict, V::VERIFIED) << l.item;

    // Without the first-generation store its EFs are reported as not verifiable.
    r = check(records, false);
    // The second generation still has its store, yet the part that cannot be checked sets the
    // overall verdict.
    EXPECT_EQ(r.verdict, V::UNSUPPORTED);
    EXPECT_EQ(findLine(r, "EF 0x0501 (Gen1)")->detail,
              "Gen1 RSA signature not verifiable (App.11 Part A)");
}

TEST(VerifyCard, SecondGenerationProblems) {
    const auto records = signedCard(false, true);
    // The unchanged card must verify first, or the cases below would prove nothing about their
    // changes.
    ASSERT_EQ(check(records).verdict, V::VERIFIED);
    struct Case {
        const char* name;
        std::function<void(std::vector<CardRecord>&)> change;
        const char* item;
        V line;
        const char* detail;
        V verdict;
        // Counts EF signatures only: the certificate cases expect 0 even where the verdict is
        // SIGNATURE_INVALID.
        std::uint32_t failures;
    };
    const TestHierarchy& h = testHierarchy();
    // Changed data and a missing signature each count as one failure. A signature of the wrong
    // length is UNSUPPORTED and counts as none. In the last case the changed byte breaks the link
    // between the two certificates, and the detail names that mismatch.
    const Case cases[] = {
        {"changed data", [](auto& rs) { rs[recordIndex(rs, 0x0504, 2)].value[20] ^= 1; },
         "EF 0x0504", V::SIGNATURE_INVALID, "", V::SIGNATURE_INVALID, 1},
        {"missing signature",
         [](auto& rs) { rs.erase(rs.begin() + static_cast<long>(recordIndex(rs, 0x0502, 3))); },
         "EF 0x0502", V::SIGNATURE_INVALID, "no signature", V::SIGNATURE_INVALID, 1},
        {"unsigned 050E",
         [](auto& rs) { rs.erase(rs.begin() + static_cast<long>(recordIndex(rs, 0x050E, 3))); },
         "EF 0x050E", V::SIGNATURE_INVALID, "no signature", V::SIGNATURE_INVALID, 1},
        {"signature one byte longer",
         [](auto& rs) { rs[recordIndex(rs, 0x0505, 3)].value.push_back(0); }, "EF 0x0505",
         V::UNSUPPORTED, "", V::UNSUPPORTED, 0},
        {"member state certificate of an unknown root",
         [&h](auto& rs) {
             Gen2CertFields f;
             // The real root key still signs this certificate, but no root in the store has this
             // reference, so the lookup fails and the chain is not anchored.
             f.car = {1, 2, 3, 4, 5, 6, 7, 8};
             f.chr = h.gen2MemberRef;
             rs[recordIndex(rs, 0xC108, 2)].value =
                 makeGen2Certificate(h.gen2Root, f, h.gen2Member);
         },
         "MemberState certificate", V::CHAIN_VALID_NOT_ANCHORED,
         "no trusted ERCA root for CAR 0102030405060708", V::CHAIN_VALID_NOT_ANCHORED, 0},
        {"member state certificate expired at the download",
         [&h](auto& rs) {
             Gen2CertFields f;
             f.car = h.gen2RootRef;
             f.chr = h.gen2MemberRef;
             // 8 * 86400 - 1 = 691199, so validity ends one second before eight full days after
             // kDay2024. The case expects the download to lie past that moment.
             f.validUntil = static_cast<std::uint32_t>(kDay2024 + 8 * 86400 - 1);
             rs[recordIndex(rs, 0xC108, 2)].value =
                 makeGen2Certificate(h.gen2Root, f, h.gen2Member);
         },
         "MemberState certificate", V::CERTIFICATE_EXPIRED, "MS cert outside validity window",
         V::CERTIFICATE_EXPIRED, 0},
        {"member state certificate from another root key",
         [&h](auto& rs) {
             Gen2CertFields f;
             f.car = h.gen2RootRef;
             f.chr = h.gen2MemberRef;
             // The certificate names the real root but is signed with the card's key. The root is
             // found, and the signature check is what fails.
             rs[recordIndex(rs, 0xC108, 2)].value =
                 makeGen2Certificate(h.gen2Card, f, h.gen2Member);
         },
         "MemberState certificate", V::SIGNATURE_INVALID, "MS<-ERCA signature invalid",
         V::SIGNATURE_INVALID, 0},
        // Certificates that do not belong together: a changed or put-together file.
        {"signing certificate of another member state",
         [](auto& rs) { rs[recordIndex(rs, 0xC101, 2)].value[20] ^= 1; }, "CardSign certificate",
         V::SIGNATURE_INVALID, "CardSign.CAR != MS.CHR", V::SIGNATURE_INVALID, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case changes a fresh copy, so changes do not add up from case to case.
        auto changed = records;
        c.change(changed);
        const CardVerificationReport r = check(changed);
        const CheckLine* line = findLine(r, c.item);
        // findLine returns null when the report has no such line, so this must stop the test
        // before the pointer is used.
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(line->verdict, c.line);
        EXPECT_EQ(line->detail, c.detail);
        EXPECT_EQ(r.verdict, c.verdict);
        EXPECT_EQ(r.gen2SignatureFailures, c.failures);
    }
}

TEST(VerifyCard, ContainerAndMissingSigningCertificate) {
    // One input is empty, the other ends after two bytes, too short for a record header. Both must
    // give a report instead of reading past the end.
    for (const std::vector<std::uint8_t>& bytes :
         {std::vector<std::uint8_t>{}, std::vector<std::uint8_t>{0x05, 0x01}}) {
        const CardVerificationReport r = verifyCard(bytes, testHierarchy().gen2Store, nullptr);
        EXPECT_EQ(r.verdict, V::MALFORMED);
        ASSERT_EQ(r.lines.size(), 1u);
        EXPECT_EQ(r.lines[0].item, "container");
        EXPECT_EQ(r.lines[0].detail, "unparseable download");
    }
    CardVerificationReport r;

    // No signature record at all and no signing certificate.
    DriverCardSpec spec;
    spec.signatures = false;
    r = check(driverCardRecords(spec, false));
    EXPECT_EQ(r.verdict, V::MALFORMED);
    // The verdict is the same as for an unparseable download; this flag tells the two apart.
    EXPECT_TRUE(r.noSignatureRecords);
    ASSERT_EQ(r.lines.size(), 1u);
    EXPECT_EQ(r.lines[0].detail, "no Gen2 signing cert");

    // Second-generation data without its signing certificate: that line, then the first
    // generation.
    auto records = signedCard(true, true);
    // Only the signing certificate goes. The other second-generation records stay, so the card
    // must not pass as a first-generation one.
    records.erase(records.begin() + static_cast<long>(recordIndex(records, 0xC101, 2)));
    r = check(records);
    EXPECT_EQ(r.lines[0].item, "CardSign certificate");
    EXPECT_EQ(r.lines[0].detail, "no Gen2 signing cert");
    // No second-generation member state line is written in between. The first generation is still
    // checked, but the missing certificate keeps the verdict at MALFORMED.
    EXPECT_EQ(r.lines[1].item, "MemberState certificate (Gen1)");
    EXPECT_EQ(r.verdict, V::MALFORMED);
    EXPECT_FALSE(r.gen1Only);
}

}  // namespace
