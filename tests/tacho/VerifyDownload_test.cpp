#include "ddd/tacho/VerifyDownload.h"

#include <gtest/gtest.h>

#include "tests/support/CardWriter.h"
#include "tests/support/SignedDownloads.h"
#include "tests/support/TempDir.h"
#include "tests/support/VuWriter.h"

namespace {

using namespace ddd::sign;
using namespace ddd::testing;
using V = ddd::SignatureVerdict;

Bytes signedCard(bool gen1, bool gen2) {
    DriverCardSpec spec;
    spec.gen1 = gen1;
    spec.gen2 = gen2;
    spec.signatures = false;
    std::vector<CardRecord> records;
    if (gen1) records = driverCardRecords(spec, false);
    if (gen2) {
        auto g2 = driverCardRecords(spec, true);
        records.insert(records.end(), g2.begin(), g2.end());
    }
    return writeCardDownload(signCardRecords(records));
}

TEST(VerifyDownload, RecognisesTheKindAndCondensesTheCheck) {
    // Downloads of the test hierarchy name roots the built-in stores do not hold.
    ddd::FileVerification v = verifyDownload(signedCard(true, false));
    EXPECT_EQ(v.kind, "card");
    EXPECT_TRUE(v.gen1Only);
    EXPECT_FALSE(v.rootAnchored);
    EXPECT_EQ(v.verdict, V::CHAIN_VALID_NOT_ANCHORED);
    EXPECT_EQ(v.status, "unknown_root");

    v = verifyDownload(signedCard(true, true));
    EXPECT_EQ(v.kind, "card");
    EXPECT_FALSE(v.gen1Only);
    EXPECT_EQ(v.status, "unknown_root");

    DriverCardSpec unsignedSpec;
    unsignedSpec.signatures = false;
    v = verifyDownload(driverCardDownload(unsignedSpec));
    EXPECT_EQ(v.kind, "card");
    EXPECT_EQ(v.status, "no_signatures");

    VuSpec unit;
    unit.memberStateCertificate = testHierarchy().gen1MemberCert;
    unit.vuCertificate = testHierarchy().gen1VuCert;
    unit.calibrations = 1;
    const Bytes gen1Unit = signVuGen1(writeVuGen1(unit));
    v = verifyDownload(gen1Unit);
    EXPECT_EQ(v.kind, "vu");
    EXPECT_EQ(v.status, "unknown_root");

    // A unit download with trailing bytes is still a unit download, reported as unreadable.
    Bytes trailing = gen1Unit;
    trailing.push_back(0);
    v = verifyDownload(trailing);
    EXPECT_EQ(v.kind, "vu");
    EXPECT_EQ(v.status, "unreadable");

    unit.memberStateCertificate = testHierarchy().gen2MemberCert;
    unit.vuCertificate = testHierarchy().gen2VuCert;
    v = verifyDownload(signVuGen2(writeVuGen2(unit)));
    EXPECT_EQ(v.kind, "vu");
    EXPECT_EQ(v.status, "unknown_root");

    // Only unsigned blocks: nothing signed, never tampered.
    const Bytes data = vuArray(0x03, 4, {Bytes{0x65, 0x00, 0x00, 0x00}});
    v = verifyDownload(vuGen2Block(0x32, {data}));
    EXPECT_EQ(v.kind, "vu");
    EXPECT_EQ(v.status, "no_signatures");
}

TEST(VerifyDownload, UnrecognisedBytes) {
    struct Case {
        const char* name;
        Bytes bytes;
    };
    Bytes cutCard = signedCard(true, false);
    cutCard.resize(cutCard.size() - 3);
    const Case cases[] = {{"empty", {}},
                          {"text", {'h', 'e', 'l', 'l', 'o'}},
                          {"cut card", cutCard},
                          {"unit header only", {0x76, 0x01}}};
    for (const Case& c : cases) {
        const ddd::FileVerification v = verifyDownload(c.bytes);
        EXPECT_EQ(v.kind, "unknown") << c.name;
        EXPECT_EQ(v.status, "unknown_file") << c.name;
        EXPECT_EQ(v.verdict, V::ABSENT) << c.name;
    }
}

TEST(VerifyDownload, JsonEntries) {
    TempDir dir;
    const std::string missing = (dir.path() / "missing.ddd").string();
    EXPECT_EQ(verifyFileJson(missing),
              "{\"ok\":false,\"error\":\"cannot read file: " + missing + "\"}");
    const std::string empty = dir.write("empty.ddd", "").string();
    EXPECT_EQ(verifyFileJson(empty),
              "{\"ok\":false,\"error\":\"cannot read file: " + empty + "\"}");
    const Bytes card = signedCard(true, false);
    const std::string path = dir.write("card.ddd", std::string(card.begin(), card.end())).string();
    const std::string json = verifyFileJson(path);
    EXPECT_EQ(json.rfind("{\"ok\":true,\"kind\":\"card\"", 0), 0u);
    EXPECT_NE(json.find("\"code\":\"unknown_root\""), std::string::npos);
    EXPECT_EQ(verifyBytesJson(card), json);
}

TEST(VerifyDownload, DefaultStoreVariants) {
    const Bytes card = signedCard(false, true);
    CardVerificationReport r = verifyCardDefault(card);
    EXPECT_EQ(r.lines[0].verdict, V::CHAIN_VALID_NOT_ANCHORED);
    EXPECT_EQ(r.verdict, V::CHAIN_VALID_NOT_ANCHORED);
    r = verifyCardGen2Only(card, testHierarchy().gen2Store);
    EXPECT_EQ(r.verdict, V::VERIFIED);
    r = verifyCardWithStores(card, testHierarchy().gen2Store, &testHierarchy().gen1Store);
    EXPECT_EQ(r.verdict, V::VERIFIED);

    VuSpec unit;
    unit.memberStateCertificate = testHierarchy().gen2MemberCert;
    unit.vuCertificate = testHierarchy().gen2VuCert;
    unit.calibrations = 1;
    EXPECT_EQ(verifyVuGen2Default(signVuGen2(writeVuGen2(unit))).verdict,
              V::CHAIN_VALID_NOT_ANCHORED);
}

}  // namespace
