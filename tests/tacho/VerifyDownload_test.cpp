/*
 * Checks how a whole download is condensed into a kind, a status, a German summary and JSON. The
 * tests build card and unit files in memory, sign them with the keys of the shared test hierarchy,
 * and then remove, replace or alter records before the bytes are verified. Edits come after
 * signing, so the remaining signatures still fit their own data. verifyDownload works with the
 * built-in stores, so an intact signed file ends at "unknown_root" there, while verifyCard,
 * verifyVuGen1 and verifyVuGen2 get the test stores and can reach VERIFIED.
 */
#include "ddd/tacho/VerifyDownload.h"

#include <gtest/gtest.h>

#include <functional>

#include "ddd/tacho/VerifyCard.h"
#include "ddd/tacho/VerifyVu.h"
#include "tests/support/CardWriter.h"
#include "tests/support/SignedDownloads.h"
#include "tests/support/TempDir.h"
#include "tests/support/VuWriter.h"

namespace {

using namespace ddd::sign;
using namespace ddd::testing;
using V = ddd::SignatureVerdict;

// Returns the records unsigned, because signCardRecords adds the signatures later. The first
// generation comes before the second, and cutAfter relies on that order: a cut in the second part
// leaves the first one whole.
std::vector<CardRecord> cardRecords(bool gen1, bool gen2) {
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
    return records;
}

// Signing works on the record list, so it has to come before the list is written out as bytes.
Bytes verifyDownloadSignedCard(bool gen1, bool gen2) {
    return writeCardDownload(signCardRecords(cardRecords(gen1, gen2)));
}

TEST(VerifyDownload, RecognisesTheKindAndCondensesTheCheck) {
    // Downloads of the test hierarchy name roots the built-in stores do not hold.
    ddd::FileVerification v = verifyDownload(verifyDownloadSignedCard(true, false));
    EXPECT_EQ(v.kind, "card");
    // Holds because the file has first-generation records alone; the card with both generations
    // below clears it.
    EXPECT_TRUE(v.gen1Only);
    EXPECT_FALSE(v.rootAnchored);
    // The certificates and signatures fit each other but end at a root the built-in stores lack.
    // The status text for this verdict is "unknown_root", not a failure.
    EXPECT_EQ(v.verdict, V::CHAIN_VALID_NOT_ANCHORED);
    EXPECT_EQ(v.status, "unknown_root");

    v = verifyDownload(verifyDownloadSignedCard(true, true));
    EXPECT_EQ(v.kind, "card");
    EXPECT_FALSE(v.gen1Only);
    EXPECT_EQ(v.status, "unknown_root");

    // Without any signature record there is nothing that could fail, so the result is
    // "no_signatures" and not "tampered".
    DriverCardSpec unsignedSpec;
    unsignedSpec.signatures = false;
    v = verifyDownload(driverCardDownload(unsignedSpec));
    EXPECT_EQ(v.kind, "card");
    EXPECT_EQ(v.status, "no_signatures");

    VuSpec unit;
    // The certificates in the spec must be of the generation that the writer and the signing
    // function below handle.
    unit.memberStateCertificate = testHierarchy().gen1MemberCert;
    unit.vuCertificate = testHierarchy().gen1VuCert;
    unit.calibrations = 1;
    const Bytes gen1Unit = signVuGen1(writeVuGen1(unit));
    v = verifyDownload(gen1Unit);
    EXPECT_EQ(v.kind, "vu");
    EXPECT_EQ(v.status, "unknown_root");

    // A unit download with trailing bytes is still a unit download, followed by bytes of no
    // record: never unreadable, damaged or tampered.
    Bytes trailing = gen1Unit;
    trailing.push_back(0);
    v = verifyDownload(trailing);
    EXPECT_EQ(v.kind, "vu");
    EXPECT_EQ(v.status, "trailing_bytes");

    // Reuses the spec with its one calibration and exchanges just the two certificates for the
    // second-generation pair.
    unit.memberStateCertificate = testHierarchy().gen2MemberCert;
    unit.vuCertificate = testHierarchy().gen2VuCert;
    v = verifyDownload(signVuGen2(writeVuGen2(unit)));
    EXPECT_EQ(v.kind, "vu");
    EXPECT_EQ(v.status, "unknown_root");

    // Only unsigned blocks: nothing signed, never tampered.
    const Bytes data = vuArray(0x03, 4, {Bytes{0x65, 0x00, 0x00, 0x00}});
    // The block has one data array of a single 4-byte record and no signature array.
    v = verifyDownload(vuGen2Block(0x32, {data}));
    EXPECT_EQ(v.kind, "vu");
    EXPECT_EQ(v.status, "no_signatures");
}

TEST(VerifyDownload, UnrecognisedBytes) {
    // A file that begins like a card download is a card download cut short or damaged; its
    // code stays "unknown_file", only the explanation says what it is.
    const std::string neither =
        "Nicht prüfbar: Die Datei ist weder eine Fahrerkarte noch eine Fahrzeugdatei.";
    const std::string damagedCard =
        "Nicht prüfbar: Die Fahrerkarten-Datei ist unvollständig oder beschädigt.";
    struct Case {
        const char* name;
        Bytes bytes;
        // Bound to one of the two strings above, which have to outlive the table.
        const std::string& summary;
    };
    const Bytes card = verifyDownloadSignedCard(true, false);
    // Three bytes less leave the last record shorter than the length its header gives.
    const Bytes cutCard(card.begin(), card.end() - 3);
    // A record header takes 5 bytes, so 4 bytes do not even complete the first one.
    const Bytes cutInFirstHeader(card.begin(), card.begin() + 4);
    Bytes badAppendix = card;
    // Index 201 is 5 header bytes plus 194 certificate bytes of the first record, then 2 bytes of
    // file id in the next header. That is the appendix byte, and 7 is no appendix of a card
    // record.
    badAppendix[5 + 194 + 2] = 7;  // the record after the first certificate
    // Both records are well formed, yet without an application there is nothing to verify, so the
    // file counts as an incomplete card.
    const Bytes chipOnly = writeCardDownload({{0x0002, 0, Bytes(25, 1)}, {0x0005, 0, Bytes(8, 2)}});
    // Four bytes of a card are enough for the damaged-card text, while the two bytes of a unit
    // header with nothing behind them fall under the text for neither kind.
    const Case cases[] = {{"empty", {}, neither},
                          {"text", {'h', 'e', 'l', 'l', 'o'}, neither},
                          {"zeros", Bytes(4096 + 2, 0), neither},
                          {"unit header only", {0x76, 0x01}, neither},
                          {"card cut in its last record", cutCard, damagedCard},
                          {"card cut in its first header", cutInFirstHeader, damagedCard},
                          {"card with a damaged header", badAppendix, damagedCard},
                          {"card without application data", chipOnly, damagedCard}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ddd::FileVerification v = verifyDownload(c.bytes);
        // Kind, status and verdict are the same for all cases; the summary alone tells a damaged
        // card from foreign bytes.
        EXPECT_EQ(v.kind, "unknown");
        EXPECT_EQ(v.status, "unknown_file");
        EXPECT_EQ(v.verdict, V::ABSENT);
        EXPECT_EQ(verificationSummaryDe(v), c.summary);
        // The search text has the summary directly after the code and its umlauts as plain
        // characters, so a change of field order or an escaped "ü" breaks this check.
        EXPECT_NE(
            verificationJson(v).find("\"code\":\"unknown_file\",\"summary\":\"" + c.summary + "\""),
            std::string::npos);
    }
}

// Removes a record together with its signature. Bit 1 of the appendix gives the generation and bit
// 0 marks a signature, so masking with 2 makes appendix 0 match 0 and 1, and appendix 2 match 2
// and 3. Pass 0 or 2; the masked value can never equal 1 or 3.
std::vector<CardRecord> without(std::vector<CardRecord> records, std::uint16_t fid,
                                std::uint8_t appendix) {
    std::erase_if(
        records, [&](const CardRecord& r) { return r.fid == fid && (r.appendix & 2) == appendix; });
    return records;
}

// The records without those of one generation (data, signatures and certificates).
std::vector<CardRecord> withoutGeneration(std::vector<CardRecord> records, std::uint8_t appendix) {
    // The file id plays no part here, so the certificates of that generation go along with its
    // data and signatures.
    std::erase_if(records, [&](const CardRecord& r) { return (r.appendix & 2) == appendix; });
    return records;
}

// The chip records every download begins with, and their copies under the second
// generation's appendix, as a download tool writes them for a second-generation card.
std::vector<CardRecord> withMasterFileCopies(std::vector<CardRecord> records) {
    // Neither these records nor their copies get a signature, and the tests using them still
    // expect no signature failures.
    const std::vector<CardRecord> chip = {{0x0002, 0, Bytes(25, 1)}, {0x0005, 0, Bytes(8, 2)}};
    records.insert(records.begin(), chip.begin(), chip.end());
    records.push_back({0x0002, 2, Bytes(25, 1)});
    records.push_back({0x0005, 2, Bytes(8, 2)});
    return records;
}

// Keeps everything up to the given record and its signature: found at index 6, it leaves 8
// records. The signature must directly follow its data record, and the certificates must stand
// before the cut, or the cases below could not expect VERIFIED.
std::vector<CardRecord> cutAfter(std::vector<CardRecord> records, std::uint16_t fid,
                                 std::uint8_t appendix) {
    const std::size_t at = recordIndex(records, fid, appendix);
    records.resize(at + 2);  // the record and its signature
    return records;
}

TEST(VerifyDownload, ListsTheSignedRecordsADownloadLacks) {
    const auto& h = testHierarchy();
    const std::vector<CardRecord> gen1 = signCardRecords(cardRecords(true, false));
    const std::vector<CardRecord> both = signCardRecords(cardRecords(true, true));
    // An older first-generation card holds no licence, card download or specific conditions.
    const std::vector<CardRecord> older =
        without(without(without(gen1, 0x0521, 0), 0x050E, 0), 0x0522, 0);
    // Two signed records are a whole company card, whereas a driver card lacking 0x0504 is
    // incomplete. The list names no certificates; signCardRecords has to supply them for the
    // expected VERIFIED.
    std::vector<CardRecord> company = signCardRecords(
        {{0x0501, 0, applicationIdentificationValue(false, 4)}, {0x0520, 0, Bytes(211, 0x20)}});
    struct Case {
        const char* name;
        std::vector<CardRecord> records;
        std::vector<std::string> missing;
        // Expected from verifyCard with the test stores. The status below comes from
        // verifyDownload with the built-in stores, which is why one case can expect VERIFIED and
        // "unknown_root" together.
        V verdict = V::VERIFIED;
        const char* status = "unknown_root";  // the test hierarchy is not built in
    };
    // Names with "(Gen1)" belong to the first application and bare names to the second. The lists
    // are compared as vectors, so their order counts too. 0x050E, 0x0521 and 0x0522 are reported
    // for the first application only when the card shows a second generation: the older card may
    // lack all three, but a card with both may not lack one. 0x0523 and 0x0524 are expected in the
    // second application alone.
    const Case cases[] = {
        {"first generation, whole", gen1, {}},
        {"both generations, whole", both, {}},
        {"older first generation without optional records", older, {}},
        {"company card", company, {}},
        {"first-generation activity removed", without(gen1, 0x0504, 0), {"EF 0x0504 (Gen1)"}},
        {"identification removed", without(gen1, 0x0520, 0), {"EF 0x0520 (Gen1)"}},
        {"second-generation activity removed", without(both, 0x0504, 2), {"EF 0x0504"}},
        {"cut after the first-generation activity",
         cutAfter(gen1, 0x0504, 0),
         {"EF 0x0505 (Gen1)", "EF 0x0506 (Gen1)", "EF 0x0507 (Gen1)", "EF 0x0508 (Gen1)"}},
        {"cut after the second-generation identification",
         cutAfter(both, 0x0520, 2),
         {"EF 0x050E", "EF 0x0521", "EF 0x0502", "EF 0x0503", "EF 0x0504", "EF 0x0505",
          "EF 0x0506", "EF 0x0507", "EF 0x0508", "EF 0x0522", "EF 0x0523", "EF 0x0524"}},
        // A second-generation card holds card download, licence and specific conditions in
        // each application.
        {"second-generation card without its first-generation card download",
         without(both, 0x050E, 0),
         {"EF 0x050E (Gen1)"}},
        {"second-generation card without its licence", without(both, 0x0521, 2), {"EF 0x0521"}},
        {"second-generation card without its first-generation specific conditions",
         without(both, 0x0522, 0),
         {"EF 0x0522 (Gen1)"}},
        // Every second-generation card holds the first-generation application too: a tool
        // that reads only the second one loses its days, whatever master-file records are left.
        {"first-generation part stripped from a second-generation card",
         withoutGeneration(both, 0),
         {"EF 0x0501 (Gen1)", "EF 0x0520 (Gen1)", "EF 0x050E (Gen1)", "EF 0x0521 (Gen1)",
          "EF 0x0502 (Gen1)", "EF 0x0503 (Gen1)", "EF 0x0504 (Gen1)", "EF 0x0505 (Gen1)",
          "EF 0x0506 (Gen1)", "EF 0x0507 (Gen1)", "EF 0x0508 (Gen1)", "EF 0x0522 (Gen1)"}},
        {"first-generation part stripped, master-file records left",
         withMasterFileCopies(withoutGeneration(both, 0)),
         {"EF 0x0501 (Gen1)", "EF 0x0520 (Gen1)", "EF 0x050E (Gen1)", "EF 0x0521 (Gen1)",
          "EF 0x0502 (Gen1)", "EF 0x0503 (Gen1)", "EF 0x0504 (Gen1)", "EF 0x0505 (Gen1)",
          "EF 0x0506 (Gen1)", "EF 0x0507 (Gen1)", "EF 0x0508 (Gen1)", "EF 0x0522 (Gen1)"}},
        // The stripped second application shows by the master-file copies left under its
        // appendix.
        {"second-generation part stripped, master-file copies left",
         withMasterFileCopies(gen1),
         {"EF 0x0501", "EF 0x0520", "EF 0x050E", "EF 0x0521", "EF 0x0502", "EF 0x0503",
          "EF 0x0504", "EF 0x0505", "EF 0x0506", "EF 0x0507", "EF 0x0508", "EF 0x0522",
          "EF 0x0523", "EF 0x0524"},
         V::MALFORMED,  // its signing certificate went with it
         "unreadable"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes bytes = writeCardDownload(c.records);
        // The records that are there verify as before, each on its own line.
        const CardVerificationReport r = verifyCard(bytes, h.gen2Store, &h.gen1Store);
        EXPECT_EQ(r.verdict, c.verdict);
        // A removed record took its signature with it, so it shows up as missing and not as a
        // failed signature.
        EXPECT_EQ(r.gen1SignatureFailures + r.gen2SignatureFailures, 0u);
        EXPECT_EQ(r.missingRecords, c.missing);
        // The verification keeps its status and names what is missing beside it.
        const ddd::FileVerification v = verifyDownload(bytes);
        EXPECT_EQ(v.status, c.status);
        EXPECT_EQ(v.missingRecords, c.missing);
        // Rebuilds the JSON array by hand: names A and B become "A","B" because the first gets a
        // bare quote and each later one a comma before it. No names leave the string empty, which
        // matches [].
        std::string list;
        for (const std::string& m : c.missing) list += (list.empty() ? "\"" : ",\"") + m + "\"";
        // The summary field is present in a complete download too, with an empty text.
        const std::string note = c.missing.empty() ? "" : "unvollständiger Download";
        const std::string json = verificationJson(v);
        // The closing brace in the search text requires these two fields to be the last of the
        // object.
        EXPECT_NE(
            json.find(",\"missingRecords\":[" + list + "],\"missingSummary\":\"" + note + "\"}"),
            std::string::npos)
            << json;
    }
}

// A record without its signature is never authentic; a download without any signature record
// had nothing signed and is "no_signatures", whatever certificates it holds.
TEST(VerifyDownload, RecordsWithoutTheirSignature) {
    const std::vector<CardRecord> gen1 = signCardRecords(cardRecords(true, false));
    const std::vector<CardRecord> both = signCardRecords(cardRecords(true, true));
    // Compares the full appendix, unlike without above. Appendix 1 or 3 drops just the signature
    // and leaves its data record in the file.
    const auto withoutSignature = [](std::vector<CardRecord> records, std::uint16_t fid,
                                     std::uint8_t appendix) {
        std::erase_if(records,
                      [&](const CardRecord& r) { return r.fid == fid && r.appendix == appendix; });
        return records;
    };
    // Signatures have bit 0 set, so data records and certificates with appendix 0 or 2 stay.
    const auto withoutSignatures = [](std::vector<CardRecord> records) {
        std::erase_if(records, [](const CardRecord& r) { return (r.appendix & 1) != 0; });
        return records;
    };
    struct Case {
        const char* name;
        std::vector<CardRecord> records;
        const char* status;
    };
    // One lost signature among others makes the file "tampered", in either generation and even
    // when the other generation is whole. Once all signatures are gone, the same data is
    // "no_signatures".
    const Case cases[] = {
        {"first generation, whole", gen1, "unknown_root"},
        {"first-generation card download unsigned", withoutSignature(gen1, 0x050E, 1), "tampered"},
        {"second-generation card download unsigned", withoutSignature(both, 0x050E, 3),
         "tampered"},
        {"first-generation activity unsigned", withoutSignature(both, 0x0504, 1), "tampered"},
        {"both generations, no signature record", withoutSignatures(both), "no_signatures"},
        {"first generation, no signature record", withoutSignatures(gen1), "no_signatures"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ddd::FileVerification v = verifyDownload(writeCardDownload(c.records));
        EXPECT_EQ(v.kind, "card");
        EXPECT_EQ(v.status, c.status);
        // The list of missing records looks at the data records, so a lost signature does not put
        // its record on it.
        EXPECT_TRUE(v.missingRecords.empty());
        if (v.status == "no_signatures") {
            EXPECT_EQ(v.verdict, V::ABSENT);
        }
    }
}

// Another member state's certificate, valid under the same root, and a card or unit key it
// certified.
struct OtherState {
    Bytes gen1Member, gen1Card, gen2Member;
};
// Built on the first call and shared by later ones. The result is constant, so the tests work on
// copies of its certificates.
const OtherState& otherState() {
    static const OtherState other = [] {
        const auto& h = testHierarchy();
        OtherState o;
        Gen1CertFields member;
        member.car = h.gen1RootRef;
        member.chr = {0x11, 0x4F, 0x54, 0x48, 0x01, 0xFF, 0xFF, 0x01};
        // The arguments are the issuer's key, the fields and the certified key. Root key 0 signs
        // here, so this certificate is valid by itself under the test root.
        o.gen1Member = makeGen1Certificate(testRsaKey(0), member, testRsaKey(2));
        Gen1CertFields card;
        // The issuer reference names the other member state, so this card certificate links to the
        // one above by name as well as by key.
        card.car = member.chr;
        card.chr = h.gen1EquipmentRef;
        card.cha[6] = 1;
        // Key 2 issues and key 1 is certified, the reverse of the unit certificate made in
        // VerifyVu_test.cpp. The pair therefore verifies, but key 1 is not the key that signed the
        // card's records.
        o.gen1Card = makeGen1Certificate(testRsaKey(2), card, testRsaKey(1));
        // The second generation needs just a member state certificate, which the cases place above
        // the original card or unit certificate.
        Gen2CertFields member2;
        member2.car = h.gen2RootRef;
        member2.chr = {0x11, 0x4F, 0x54, 0x48, 0x02, 0xFF, 0xFF, 0x01};
        member2.cha[6] = 0x0E;
        o.gen2Member = makeGen2Certificate(h.gen2Root, member2,
                                           makeTestEcKey("nistP256", "another member state"));
        return o;
    }();
    return other;
}

// Exchanges the value after signing, so the position of the record and the signatures over the
// data stay as they were.
std::vector<CardRecord> replaced(std::vector<CardRecord> records, std::uint16_t fid,
                                 std::uint8_t appendix, const Bytes& value) {
    records[recordIndex(records, fid, appendix)].value = value;
    return records;
}

// A certificate that does not verify under the one above it in the file shows a changed or
// put-together file: tampered, with a text that says the certificates do not belong together.
// Both certificates of another card fit each other, but not the signed data.
TEST(VerifyDownload, CertificatesThatDoNotBelongTogether) {
    const auto& h = testHierarchy();
    const OtherState& other = otherState();
    const std::vector<CardRecord> gen1 = signCardRecords(cardRecords(true, false));
    const std::vector<CardRecord> both = signCardRecords(cardRecords(true, true));
    VuSpec unit1;
    unit1.memberStateCertificate = other.gen1Member;
    unit1.vuCertificate = h.gen1VuCert;
    unit1.calibrations = 1;
    // Takes over the calibration count; both certificates are then replaced, since they must match
    // the second generation.
    VuSpec unit2 = unit1;
    unit2.memberStateCertificate = other.gen2Member;
    unit2.vuCertificate = h.gen2VuCert;
    struct Case {
        const char* name;
        std::function<ddd::sign::CheckLine(bool&)> check;  // the certificate's line
        bool mismatched;
    };
    // Returns a check that runs later in the loop, so it holds its own copy of the records. The
    // line is looked up by its item text because a card with both generations has certificate
    // lines for each. If none matches, an empty line comes back.
    const auto cardLine = [&](const std::vector<CardRecord>& records, const char* item) {
        return [records, item, &h](bool& mismatched) {
            const CardVerificationReport r = verifyCard(writeCardDownload(records), h.gen2Store, &h.gen1Store);
            mismatched = r.certificatesMismatched;
            EXPECT_EQ(r.verdict, V::SIGNATURE_INVALID);
            for (const CheckLine& line : r.lines) {
                if (line.item == item) return line;
            }
            return CheckLine{};
        };
    };
    const auto unitLine = [](std::function<VuVerificationReport()> verify) {
        return [verify](bool& mismatched) {
            const VuVerificationReport r = verify();
            mismatched = r.certificatesMismatched;
            EXPECT_EQ(r.verdict, V::SIGNATURE_INVALID);
            return r.lines.size() > 1 ? r.lines[1] : CheckLine{};
        };
    };
    // The unit checks capture unit1 and unit2 by reference and read them when the loop runs, so
    // both specs must stay unchanged until then. The overall verdict is SIGNATURE_INVALID in all
    // cases; in the last one the certificate line itself is VERIFIED and the fault lies in the
    // data signatures, so nothing counts as mismatched.
    const Case cases[] = {
        {"first-generation card, another state's certificate",
         cardLine(replaced(gen1, 0xC108, 0, other.gen1Member), "Card certificate (Gen1)"), true},
        {"second-generation card, another state's certificate in its first-generation part",
         cardLine(replaced(both, 0xC108, 0, other.gen1Member), "Card certificate (Gen1)"), true},
        {"second-generation card, another state's certificate",
         cardLine(replaced(both, 0xC108, 2, other.gen2Member), "CardSign certificate"), true},
        {"first-generation unit, another state's certificate",
         unitLine([&] { return verifyVuGen1(signVuGen1(writeVuGen1(unit1)), h.gen1Store); }), true},
        {"second-generation unit, another state's certificate",
         unitLine([&] { return verifyVuGen2(signVuGen2(writeVuGen2(unit2)), h.gen2Store); }), true},
        {"both certificates of another card",
         cardLine(replaced(replaced(gen1, 0xC108, 0, other.gen1Member), 0xC100, 0, other.gen1Card),
                  "Card certificate (Gen1)"),
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool mismatched = false;
        const CheckLine line = c.check(mismatched);
        EXPECT_EQ(mismatched, c.mismatched);
        EXPECT_EQ(line.verdict, c.mismatched ? V::SIGNATURE_INVALID : V::VERIFIED);
    }
    // What the verification says of such a file.
    ddd::FileVerification v;
    v.kind = "card";
    v.verdict = V::SIGNATURE_INVALID;
    v.certificatesMismatched = true;
    verificationStatus(v, true, false);
    EXPECT_EQ(v.status, "tampered");
    const std::string json = verificationJson(v);
    EXPECT_NE(json.find("\"tamperEvidence\":true"), std::string::npos);
    EXPECT_NE(json.find("\"summary\":\"Zertifikate passen nicht zusammen: "), std::string::npos) << json;
    // With the same verdict, the flag alone decides between the two texts. verificationSummaryDe
    // reads it directly, so verificationStatus need not run again.
    v.certificatesMismatched = false;
    EXPECT_EQ(std::string(verificationSummaryDe(v)).rfind("Signatur ungültig: ", 0), 0u);
}

TEST(VerifyDownload, JsonEntries) {
    TempDir dir;
    const std::string missing = (dir.path() / "missing.ddd").string();
    EXPECT_EQ(verifyFileJson(missing),
              "{\"ok\":false,\"error\":\"cannot read file: " + missing + "\"}");
    // An empty file is no download, as any other bytes that are none.
    const std::string empty = dir.write("empty.ddd", "").string();
    // A default FileVerification must therefore stand for the unknown file, with the same code and
    // summary.
    EXPECT_EQ(verifyFileJson(empty), verificationJson(ddd::FileVerification{}));
    EXPECT_NE(verifyFileJson(empty).find("\"code\":\"unknown_file\""), std::string::npos);
    const Bytes card = verifyDownloadSignedCard(true, false);
    // Built from a pair of iterators, so zero bytes in the card do not end the string early.
    const std::string path = dir.write("card.ddd", std::string(card.begin(), card.end())).string();
    const std::string json = verifyFileJson(path);
    EXPECT_EQ(json.rfind("{\"ok\":true,\"kind\":\"card\"", 0), 0u);
    EXPECT_NE(json.find("\"code\":\"unknown_root\""), std::string::npos);
    // File and memory entry must give identical text, so the path must not appear in a successful
    // result.
    EXPECT_EQ(verifyBytesJson(card), json);
}

TEST(VerifyDownload, DefaultStoreVariants) {
    // This card has second-generation records alone. The absent first application would be listed
    // as missing, but it does not lower the verdict.
    const Bytes card = verifyDownloadSignedCard(false, true);
    CardVerificationReport r = verifyCardDefault(card);
    EXPECT_EQ(r.lines[0].verdict, V::CHAIN_VALID_NOT_ANCHORED);
    EXPECT_EQ(r.verdict, V::CHAIN_VALID_NOT_ANCHORED);
    // Needs no first-generation store, as the file has no records of that generation.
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
