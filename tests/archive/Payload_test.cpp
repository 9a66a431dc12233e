/*
 * Checks how facts taken from download files are packed into archive entries and read back.
 * Finder, sort and fleet card payloads are built through Section::build, where the encoder interns
 * texts and the payload holds their pool numbers, so the expected hex depends on what was put into
 * that section before. The tests then take a ReadLock and decode against the same pools, with
 * damaged bytes as well as good ones. Corpus and verify payloads carry their strings in their own
 * bytes and need no section. The remaining tests make card and vehicle downloads and check the
 * facts and labels drawn from them.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ddd/archive/FileFacts.h"
#include "ddd/archive/FinderPayload.h"
#include "ddd/archive/FleetCardPayload.h"
#include "ddd/archive/SortFacts.h"
#include "ddd/common/FileRead.h"
#include "tests/support/CardWriter.h"
#include "tests/support/Corpus.h"
#include "tests/support/Hex.h"
#include "tests/support/TempDir.h"
#include "tests/support/VuWriter.h"

namespace ddd::archive {
namespace {

using testing::bytesOfHex;
using testing::hexBytes;

// A section whose pool holds n texts "t0", "t1", ... and the given blobs.
void fillPools(Section& s, int texts, const std::vector<std::string>& blobs = {}) {
    // In a new section the texts get the numbers 0 to n-1 and the blobs are numbered from 0 in the
    // order given. Tests rely on this to know which numbers are in range and where the next
    // interned text lands.
    s.build("fill", {}, [&](Section::Pools& pools) {
        for (int i = 0; i < texts; ++i) pools.intern("t" + std::to_string(i));
        for (const std::string& blob : blobs) pools.addBlob(blob);
        return Section::Payload{};
    });
}

// The two uses differ on purpose: the second has no VIN, a last use of 0 and small odometer
// values, so the round trip also covers an empty text and a zero.
FileFacts cardFacts() {
    FileFacts f;
    f.card = 1;
    f.identified = 1;
    f.cardNumber = "DF000000123456";
    f.surname = "Muster";
    f.firstNames = "Max";
    f.vehicleUses = {{"B AB 123", 13, 100, 200, 1000, 1200, "WDB12345678901234"}, {"B AB 124", 13, 300, 0, 5, 6, ""}};
    return f;
}

// Its eight texts are all different, which lets a test expect exactly eight pool numbers from this
// one payload.
FileFacts vehicleFacts() {
    FileFacts f;
    f.vin = "VIN1";
    f.plate = "P1";
    f.nationKnown = 1;
    f.nation = 13;
    f.cardInsertions = {{"S", "F", "C1", 0, 10, 20, 1, 2}, {"S2", "F2", "C2", 1, 30, 40, 3, 4}};
    return f;
}

// A card's head is two flags and three text numbers; a vehicle's is a 00, the numbers of VIN and
// plate, the nation's flag and the nation. The uses and insertions are not in these bytes but in
// pool blobs, which blobRefs lists.
TEST(ArchiveFinderPayload, BytesAndRoundTrips) {
    Section s("finder", 2);
    // Four texts take the numbers 0 to 3, so the card's own three become 04 05 06 in the expected
    // bytes. With an empty pool a mix-up of numbers and flags would be harder to see.
    fillPools(s, 4);
    Section::Payload card;
    // The lambda both keeps a copy of the payload for the checks below and returns it to the
    // section as the entry. The pools are at hand only inside build, so the encoding has to happen
    // there.
    s.build("c", {}, [&](Section::Pools& pools) { return card = encodeFileFactsPooled(cardFacts(), pools); });
    EXPECT_EQ(hexBytes(card.bytes), "01 01 04 05 06");
    Section::Payload again;
    s.build("c2", {}, [&](Section::Pools& pools) { return again = encodeFileFactsPooled(cardFacts(), pools); });
    EXPECT_EQ(again.blobRefs, card.blobRefs) << "a repeated vehicle use is stored once";

    // A second section with empty pools: VIN1 becomes text 0 and P1 text 1, then come the flag 01
    // for a known nation and 0D for nation 13.
    Section v("finder", 2);
    Section::Payload vu;
    v.build("v", {}, [&](Section::Pools& pools) { return vu = encodeFileFactsPooled(vehicleFacts(), pools); });
    EXPECT_EQ(hexBytes(vu.bytes), "00 00 01 01 0D");

    // No records gives an empty list, not a list with a count of 0. Only blobRefs is compared,
    // since the card's texts now have other numbers than in the first section.
    FileFacts empty = cardFacts();
    empty.vehicleUses.clear();
    Section::Payload noUses;
    v.build("e", {}, [&](Section::Pools& pools) { return noUses = encodeFileFactsPooled(empty, pools); });
    EXPECT_EQ(noUses.blobRefs, "");

    {
        const Section::ReadLock lock(s);
        FileFacts back;
        ASSERT_TRUE(expandFinderPayload(card, lock, back));
        EXPECT_EQ(back, cardFacts());
        // The vehicle uses' VINs are pool texts the payload uses.
        std::vector<unsigned> used;
        // The head alone does not name the VIN. The callback hands over each listed blob so that
        // the numbers inside it are collected too; a pool use that left them out would miss texts
        // the entry still needs.
        ASSERT_TRUE(finderPoolUse(card, [&](unsigned i) { return lock.blob(i); }, used));
        EXPECT_TRUE(std::any_of(used.begin(), used.end(),
                                [&](unsigned i) { return lock.string(i) == "WDB12345678901234"; }));
    }
    const Section::ReadLock lock(v);
    FileFacts back;
    ASSERT_TRUE(expandFinderPayload(vu, lock, back));
    EXPECT_EQ(back, vehicleFacts());
    std::vector<unsigned> used;
    ASSERT_TRUE(finderPoolUse(vu, [&](unsigned i) { return lock.blob(i); }, used));
    // Two texts come from the head (VIN and plate) and three from each of the two insertions: 2 +
    // 3 + 3 = 8, the numbers 0 to 7.
    EXPECT_EQ(used, (std::vector<unsigned>{0, 1, 2, 3, 4, 5, 6, 7}));
}

TEST(ArchiveFinderPayload, StrictDecoding) {
    Section s("finder", 2);
    // Both blobs start with a byte for their kind, 01 for a vehicle use and 02 for a card
    // insertion. In the pool the use is blob 0 and the insertion blob 1, and seven texts make 6
    // the highest valid text number.
    std::string useBlob = bytesOfHex("01 00 01 0D 02 04 06 08");
    std::string tripBlob = bytesOfHex("02 00 01 02 00 02 04 06 08");
    fillPools(s, 7, {useBlob, tripBlob});
    const Section::ReadLock lock(s);
    // Each refused row breaks one rule: a flag other than 0 or 1, text 7 in a pool of seven, a
    // byte left over, blob 2 where only 0 and 1 exist, a nation flag of 2, or no bytes at all. The
    // list "01 01" means one record, blob 1. It is accepted under a card although that blob is an
    // insertion: the head's decoder checks the number, not the blob's kind.
    const struct {
        const char* bytes;
        const char* refs;
        bool ok;
    } heads[] = {
        {"01 01 04 05 06", "", true},  {"02 01 04 05 06", "", false},
        {"01 02 04 05 06", "", false}, {"01 01 04 05 07", "", false},
        {"01 01 04 05 06 00", "", false}, {"01 01 04 05 06", "01 02", false},
        {"01 01 04 05 06", "01 01", true}, {"00 00 01 02 0D", "", false},
        {"00 00 01 01 0D", "", true},  {"", "", false},
    };
    for (const auto& row : heads) {
        FinderHead head;
        EXPECT_EQ(decodeFinderPayload({bytesOfHex(row.bytes), bytesOfHex(row.refs)}, lock, head), row.ok)
            << row.bytes << " / " << row.refs;
    }
    // Here the kind does matter: each record decoder takes its own blob and refuses the other's.
    VehicleUseRefs use;
    CardInsertionRefs trip;
    EXPECT_TRUE(decodeFinderCard(useBlob, lock, use));
    EXPECT_FALSE(decodeFinderCard(tripBlob, lock, use));
    EXPECT_TRUE(decodeFinderTrips(tripBlob, lock, trip));
    EXPECT_FALSE(decodeFinderTrips(useBlob, lock, trip));

    // The target starts with real content to show that a failed expansion leaves it as it was, so
    // a caller never sees half an entry.
    FileFacts untouched = vehicleFacts();
    EXPECT_FALSE(expandFinderPayload({bytesOfHex("05"), ""}, lock, untouched));
    EXPECT_EQ(untouched, vehicleFacts());
    std::vector<unsigned> used;
    // The head and the list are well formed, but the blob handed back starts with 03, which is
    // neither kind. The length 2 is spelled out because a string_view made from the bare literal
    // would stop at the zero byte.
    EXPECT_FALSE(finderPoolUse({bytesOfHex("01 01 04 05 06"), bytesOfHex("01 00")},
                               [](unsigned) { return std::string_view("\x03\x00", 2); }, used));
}

// The room a build takes from a payload's first bytes: the listed count and the kind, never more
// records than the list's bytes could name, none where the head or the list does not begin.
TEST(ArchiveFinderPayload, RecordCountFromTheFirstBytes) {
    // Counts are written seven bits to a byte, low bits first, with the top bit set while more
    // follow. FF FF FF FF 0F is therefore 4294967295, and the result is held to 6, the length of
    // the whole list in bytes. The lone 80 announces a byte that never comes, so the count is 0.
    const struct {
        const char* bytes;
        const char* refs;
        std::size_t count;
        bool card;
    } rows[] = {
        {"01 01 04 05 06", "03 00 01 02", 3, true},
        {"00 00 01 01 0D", "02 05 06", 2, false},
        {"01 01 04 05 06", "", 0, true},
        {"00 00 01 01 0D", "FF FF FF FF 0F 01", 6, false},  // a count beyond its bytes
        {"", "02 00 01", 0, false},
        {"02", "02 00 01", 0, false},
        {"01 01 04 05 06", "80", 0, true},
    };
    for (const auto& row : rows) {
        // Starting from the opposite of the expected value makes the check below pass only if the
        // call really set the flag.
        bool card = !row.card;
        EXPECT_EQ(finderRecordCount({bytesOfHex(row.bytes), bytesOfHex(row.refs)}, card), row.count)
            << row.bytes << " / " << row.refs;
        // With a count of 0 the kind is left unchecked, as some of those rows have no readable
        // head to take it from.
        if (row.count > 0) {
            EXPECT_EQ(card, row.card) << row.bytes;
        }
    }
    // Of an encoded payload, exactly its records.
    Section s("finder", kFinderSchema);
    // Ties the estimate to the real encoder: the two uses of cardFacts must be counted as 2, so a
    // change of the list's form cannot pass unnoticed.
    Section::Payload card;
    s.build("c", {}, [&](Section::Pools& pools) { return card = encodeFileFactsPooled(cardFacts(), pools); });
    bool isCard = false;
    EXPECT_EQ(finderRecordCount(card, isCard), cardFacts().vehicleUses.size());
    EXPECT_TRUE(isCard);
}

// The first byte tells the kinds apart: 01 for a driver card, 02 for a company card, 00 for the
// rest, vehicle units among them. One section serves all three payloads, so later ones reuse texts
// of earlier ones.
TEST(ArchiveSortPayload, BytesKindsAndFailures) {
    Section s("sort", 5);
    SortFacts driver;
    driver.driverCard = true;
    driver.surname = "S";
    driver.firstNames = "F";
    driver.cardNumber = "N";
    Section::Payload p;
    s.build("d", {}, [&](Section::Pools& pools) { return p = encodeSortFacts(driver, pools); });
    EXPECT_EQ(hexBytes(p.bytes), "01 00 01 02 00");

    SortFacts company;
    company.companyCard = true;
    company.holderName = "Firma";
    company.cardNumber = "N";
    company.nation = 13;
    company.cardTime = -5;
    Section::Payload c;
    s.build("c", {}, [&](Section::Pools& pools) { return c = encodeSortFacts(company, pools); });
    // "Firma" is new and gets number 3, while "N" is already text 2 from the driver. 0D is nation
    // 13. The time is signed and written zigzag, where a negative n becomes -2n - 1, so -5 gives
    // 09.
    EXPECT_EQ(hexBytes(c.bytes), "02 03 02 0D 09");

    SortFacts vu;
    vu.vehicleUnit = true;
    vu.vin = "V";
    vu.plate = "P";
    vu.plateConflict = true;
    vu.currentTime = 7;
    vu.framed = true;
    Section::Payload v;
    s.build("v", {}, [&](Section::Pools& pools) { return v = encodeSortFacts(vu, pools); });

    const Section::ReadLock lock(s);
    // Decoding starts only after all three builds, so the lock's view of the pools holds every
    // text the payloads name. The vehicle unit's bytes are not pinned, only its round trip.
    for (const auto& [payload, facts] : {std::pair{p, driver}, std::pair{c, company}, std::pair{v, vu}}) {
        SortFacts back;
        EXPECT_TRUE(decodeSortPayload(payload, lock, back));
        EXPECT_EQ(back, facts);
    }
    // In order: a nation of 80 02, which is 256 and too large for one byte; an unknown kind; a
    // blob list where sort entries have none; text 9 in a pool of six; a byte left over; and a
    // flag of 2.
    const struct {
        const char* bytes;
        const char* refs;
    } bad[] = {{"02 03 02 80 02 09", ""}, {"04", ""}, {"01 00 01 02 00", "00"},
               {"01 00 01 09 00", ""},    {"01 00 01 02 00 00", ""}, {"00 02 04 05 00 00 00 00 00", ""}};
    for (const auto& row : bad) {
        SortFacts back;
        EXPECT_FALSE(decodeSortPayload({bytesOfHex(row.bytes), bytesOfHex(row.refs)}, lock, back)) << row.bytes;
    }
    std::vector<unsigned> used;
    EXPECT_FALSE(sortPoolUse({bytesOfHex("04"), ""}, {}, used));
    // The vector is emptied before each call so that a count can't include numbers left by the one
    // before. The company card names two texts, the driver card three.
    used.clear();
    EXPECT_TRUE(sortPoolUse(c, {}, used));
    EXPECT_EQ(used.size(), 2u);
    used.clear();
    EXPECT_TRUE(sortPoolUse(p, {}, used));
    EXPECT_EQ(used.size(), 3u);
}

// Two bytes are enough to tell a vehicle unit even when the parsed download is empty; one byte is
// not.
TEST(ArchiveSortFacts, MadeFromBytesAndIdentities) {
    const std::vector<std::uint8_t> one{0x76};
    const std::vector<std::uint8_t> two{0x76, 0x01};
    EXPECT_FALSE(sortFactsOfDownload(one, VuDownload{}).vehicleUnit);
    EXPECT_TRUE(sortFactsOfDownload(two, VuDownload{}).vehicleUnit);

    EXPECT_EQ(labelOfIdentity(nullptr), FileLabel{});
    DriverIdentity id;
    id.issuingNation = 13;
    // Sixteen characters, the size of the array they are copied into. The key keeps the first
    // fourteen, and the last two, which change when a card is renewed, are dropped.
    const std::string number = "DF00000012345601";
    std::copy(number.begin(), number.end(), id.cardNumber.begin());
    const FileLabel label = labelOfIdentity(&id);
    EXPECT_TRUE(label.card);
    EXPECT_EQ(hexBytes(label.key.substr(0, 2)), "0D 00");
    EXPECT_EQ(label.key.substr(2), "DF000000123456");
    // 01 for a card, then the key's length: 2 bytes for the nation and 14 of the number make 16,
    // or 10 in hex.
    EXPECT_EQ(hexBytes(encodeFileFacts(label)), "01 10 0D 00 44 46 30 30 30 30 30 30 31 32 33 34 35 36");
    id.cardNumber[15] = '2';
    EXPECT_EQ(labelOfIdentity(&id), label) << "a renewed card keeps the driver key";
}

TEST(ArchiveCorpusPayload, Decoding) {
    // The form is a card flag, a key with its length in front, then optionally 01 for a cut file
    // and further keys. A flag byte of 00 is refused, since a whole file is written without it and
    // each label thus has one spelling. A key without a card is refused too. In the last row 42 is
    // read as a length of 66, far past the end.
    const struct {
        const char* bytes;
        bool ok;
        bool card;
    } rows[] = {{"01 00", true, true},      {"00 00", true, false},    {"00 01 41", false, false},
                {"02 00", false, false},    {"00 00 00", false, false}, {"01", false, false},
                {"00 00 01", true, false},  {"01 00 01", true, true},  {"00 00 01 01", false, false},
                // A file of several cards' downloads: the other cards' keys after the cut flag,
                // each a key that is not empty and not the first card's.
                {"01 01 41 01 01 42 01 43", true, true}, {"01 01 41 01 01 41", false, false},
                {"01 01 41 01 00", false, false},        {"01 01 41 01 01", false, false},
                {"00 00 01 01 42", false, false},        {"01 01 41 01 42", false, false}};
    for (const auto& row : rows) {
        // The label starts out as a card so that the second check can show a refused payload
        // leaves no card behind. This differs from expandFinderPayload, which keeps its target as
        // it was.
        FileLabel label{true, "x", false, {}};
        EXPECT_EQ(decodeCorpusPayload(bytesOfHex(row.bytes), label), row.ok) << row.bytes;
        EXPECT_EQ(label.card, row.ok && row.card) << row.bytes;
    }
    EXPECT_EQ(hexBytes(encodeFileFacts(FileLabel{})), "00 00");
    // A cut download keeps its flag; a whole one is written as before.
    FileLabel cut;
    ASSERT_TRUE(decodeCorpusPayload(bytesOfHex("00 00 01"), cut));
    EXPECT_TRUE(cut.cut);
    EXPECT_EQ(hexBytes(encodeFileFacts(cut)), "00 00 01");
    const FileLabel several{true, "A", true, {"B", "C"}};
    EXPECT_EQ(hexBytes(encodeFileFacts(several)), "01 01 41 01 01 42 01 43");
    FileLabel back;
    ASSERT_TRUE(decodeCorpusPayload(encodeFileFacts(several), back));
    EXPECT_EQ(back, several);
}

// Goes from real files to labels. The two cards differ only in the number's last digit, as a
// renewed card does, and must get the same label.
TEST(ArchiveCorpusPayload, LabelsOfFiles) {
    testing::TempDir dir;
    testing::DriverCardSpec spec;
    spec.identification.cardNumber = "DF00000012345601";
    const auto first = dir.write("a.ddd", [&] {
        const auto b = testing::driverCardDownload(spec);
        return std::string(b.begin(), b.end());
    }());
    spec.identification.cardNumber = "DF00000012345602";
    const auto renewed = dir.write("b.ddd", [&] {
        const auto b = testing::driverCardDownload(spec);
        return std::string(b.begin(), b.end());
    }());
    const auto text = dir.write("c.ddd", "not a download");
    const auto a = corpusFactsOfFile(first);
    const auto b = corpusFactsOfFile(renewed);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(hexBytes(a->key), "0D 00 44 46 30 30 30 30 30 30 31 32 33 34 35 36");
    EXPECT_EQ(*a, *b);
    // A file that can be read but is no download gets the empty label, while a missing file gives
    // no value. Callers can thus tell "nothing in it" from "could not be read".
    EXPECT_EQ(corpusFactsOfFile(text), FileLabel{});
    EXPECT_FALSE(corpusFactsOfFile(dir.path() / "missing.ddd"));

    // Cut transfers: after the identification the card is still known; before it, or inside
    // the first record, nothing names the card.
    const auto whole = testing::driverCardDownload(spec);
    // A record starts with five bytes, of which the last two are its length, high byte first. The
    // next record therefore begins at 5 plus that length: length bytes 01 02 would mean 258 and
    // put it at 263.
    const std::size_t second = 5 + (std::size_t{whole[3]} << 8 | whole[4]);
    // The cuts fall ten bytes before the end, inside the second record's five-byte head, two bytes
    // into its content, and inside the first record's head. In the last case not one record head
    // is complete, so the file doesn't count as a cut download and gets the empty label.
    const struct {
        std::size_t keep;
        FileLabel label;
    } cuts[] = {
        {whole.size() - 10, FileLabel{true, b->key, true, {}}},
        {second + 3, FileLabel{false, "", true, {}}},
        {second + 7, FileLabel{false, "", true, {}}},
        {3, FileLabel{}},
    };
    for (const auto& c : cuts) {
        const auto path = dir.write("cut.ddd", std::string(whole.begin(), whole.begin() + c.keep));
        EXPECT_EQ(corpusFactsOfFile(path), c.label) << c.keep;
    }

    // Another card's download appended, or bytes after the download that belong to no record:
    // labelled set aside with the card the records name, by the same rule in every writer of the
    // label; the same download twice is the download.
    testing::DriverCardSpec other;
    // One spec is changed step by step, so the order counts: otherDownload is made before the
    // number and gen2 change, which leaves it a first-generation card and only the third one with
    // a second generation.
    other.identification.cardNumber = "DF00000099999999";
    const auto otherDownload = testing::driverCardDownload(other);
    other.identification.cardNumber = "DF00000088888888";
    other.gen2 = true;
    const auto thirdDownload = testing::driverCardDownload(other);
    // The expected keys come from labelling each download by itself, so the table below checks
    // only how several are combined.
    const auto keyOf = [](const testing::Bytes& bytes) { return corpusLabelOfBytes(bytes).key; };
    const std::string otherKey = keyOf(otherDownload), thirdKey = keyOf(thirdDownload);
    // The third card is appended last yet named first, because only it has a second-generation
    // identification. The others follow in file order, and a card that occurs twice is listed
    // once. Zeros after the download set the cut flag but add no key.
    const struct {
        const char* what;
        testing::Bytes bytes;
        FileLabel label;
    } files[] = {
        // Each card of a file of several downloads is named: the first by the records' rule (a
        // second generation's identification first), the others after it.
        {"two cards", testing::concat({whole, otherDownload}), FileLabel{true, b->key, true, {otherKey}}},
        {"three cards", testing::concat({whole, otherDownload, thirdDownload}),
         FileLabel{true, thirdKey, true, {b->key, otherKey}}},
        {"three cards, one twice", testing::concat({otherDownload, whole, otherDownload, thirdDownload}),
         FileLabel{true, thirdKey, true, {otherKey, b->key}}},
        {"zeros after it", testing::concat({whole, testing::Bytes(512, 0)}), FileLabel{true, b->key, true, {}}},
        {"twice", testing::concat({whole, whole}), *b},
    };
    for (const auto& f : files) {
        const auto path = dir.write("file.ddd", std::string(f.bytes.begin(), f.bytes.end()));
        EXPECT_EQ(corpusFactsOfFile(path), f.label) << f.what;
        // This function gives a label only for a file set aside; for a whole download it returns
        // the empty one.
        EXPECT_EQ(labelOfUnnamedDownload(f.bytes), f.label.cut ? f.label : FileLabel{}) << f.what;
        // The finder's facts: nothing of a file set aside.
        EXPECT_EQ(readCardFacts(f.bytes, nullptr).card != 0, !f.label.cut) << f.what;
    }
}

// Covers how an unset time, all bits one, is handled. A vehicle use without a first use is
// dropped, while a missing last use or withdrawal becomes 0 and the record stays.
TEST(ArchiveFileFacts, CardAndVehicleHalves) {
    testing::DriverCardSpec spec;
    testing::VehicleSpec dropped;
    dropped.firstUse = 0xFFFFFFFF;
    testing::VehicleSpec open;
    open.lastUse = 0xFFFFFFFF;
    open.registration = "B XY 9";
    spec.vehicles = {testing::VehicleSpec{}, dropped, open};
    const auto card = testing::driverCardDownload(spec);
    const FileFacts facts = readCardFacts(card, nullptr);
    EXPECT_EQ(facts.card, 1);
    EXPECT_EQ(facts.identified, 1);
    EXPECT_EQ(facts.cardNumber, "DF000001234567");
    // Three vehicles went in and the middle one is dropped, so the open use moves from place 2 to
    // place 1.
    ASSERT_EQ(facts.vehicleUses.size(), 2u);
    EXPECT_EQ(facts.vehicleUses[1].registration, "B XY 9");
    EXPECT_EQ(facts.vehicleUses[1].lastUse, 0);

    testing::VuSpec vu;
    vu.vin = "WDB00000000000001";
    vu.plate = "B CD 1";
    vu.nation = 13;
    vu.currentTime = testing::kDay2024 + 86400;
    testing::VuDaySpec day;
    day.date = testing::kDay2024;
    testing::VuCardIwSpec kept;
    kept.surname = "Fahrer";
    kept.cardNumber = "DF000001234567";
    kept.insertionTime = testing::kDay2024 + 60;
    kept.withdrawalTime = testing::kDay2024 + 600;
    testing::VuCardIwSpec open2 = kept;
    open2.withdrawalTime = 0xFFFFFFFF;
    day.cardIw = {kept, open2};
    vu.days = {day};
    const auto bytes = testing::writeVuGen1(vu);
    const FileFacts v = readCardFacts(bytes, nullptr);
    EXPECT_EQ(v.card, 0);
    EXPECT_EQ(v.plate, "B CD 1");
    // The card still inserted at the download is kept with no withdrawal (0).
    ASSERT_EQ(v.cardInsertions.size(), 2u);
    EXPECT_EQ(v.cardInsertions[0].surname, "Fahrer");
    EXPECT_EQ(v.cardInsertions[0].withdrawal, kept.withdrawalTime);
    EXPECT_EQ(v.cardInsertions[1].withdrawal, 0);
}

TEST(ArchiveFileFacts, OfACardTheSameAsFromItsFullParse) {
    // The finder facts decode only the holder and the vehicles used; what they give must not
    // differ from the whole card's parse, for synthetic cards and every real download.
    std::vector<std::vector<std::uint8_t>> downloads;
    // Cards of the first generation, of both, and of the second alone take different paths through
    // the records, so each is compared.
    testing::DriverCardSpec both;
    both.gen2 = true;
    testing::DriverCardSpec gen2Only;
    gen2Only.gen1 = false;
    gen2Only.gen2 = true;
    for (const testing::DriverCardSpec& spec : {testing::DriverCardSpec{}, both, gen2Only})
        downloads.push_back(testing::driverCardDownload(spec));
    downloads.push_back(testing::fullGen2DriverCard());
    for (const auto& path : testing::corpusFiles({".ddd", ".tgd"}))
        downloads.push_back(readFileOrEmpty(path.native()));
    std::size_t cards = 0;
    for (std::size_t i = 0; i < downloads.size(); ++i) {
        SCOPED_TRACE(i);
        const FileFacts facts = readCardFacts(downloads[i], nullptr);
        EXPECT_EQ(facts, buildFileFacts(parseCardDownload(downloads[i]), downloads[i], nullptr));
        // Two empty results would also be equal. Counting the files recognised as cards shows that
        // something was compared: the four synthetic downloads reach the limit even when the
        // corpus folder has no files.
        cards += facts.card;
    }
    EXPECT_GE(cards, 4u);
}

// The payload grows one field at a time, so each comparison shows where a field sits: 01, the key
// with its length, three text numbers, then two optional times and the check flag.
TEST(ArchiveFleetCardPayload, BytesAndFailures) {
    Section s("fleetcard", 1);
    Section::Payload none;
    s.build("n", {}, [&](Section::Pools& pools) { return none = encodeFleetCardFacts({}, pools); });
    EXPECT_EQ(hexBytes(none.bytes), "00");
    FleetCardFacts facts{true, "KEY", "S", "F", "N", std::nullopt, std::nullopt};
    Section::Payload noTime;
    s.build("a", {}, [&](Section::Pools& pools) { return noTime = encodeFleetCardFacts(facts, pools); });
    EXPECT_EQ(hexBytes(noTime.bytes), "01 03 4B 45 59 00 01 02 00 00 00");
    facts.lastCardDownload = 3;
    Section::Payload withTime;
    s.build("b", {}, [&](Section::Pools& pools) { return withTime = encodeFleetCardFacts(facts, pools); });
    // A time is a flag 01 and a zigzag number, where a positive n becomes 2n: 3 is written 06 and,
    // below, 5 is 0A. An absent time is a single 00.
    EXPECT_EQ(hexBytes(withTime.bytes), "01 03 4B 45 59 00 01 02 01 06 00 00");
    facts.newestActivity = 5;
    Section::Payload withActivity;
    s.build("c", {}, [&](Section::Pools& pools) { return withActivity = encodeFleetCardFacts(facts, pools); });
    EXPECT_EQ(hexBytes(withActivity.bytes), "01 03 4B 45 59 00 01 02 01 06 01 0A 00");
    facts.checkFails = true;
    Section::Payload failing;
    s.build("d", {}, [&](Section::Pools& pools) { return failing = encodeFleetCardFacts(facts, pools); });
    EXPECT_EQ(hexBytes(failing.bytes), "01 03 4B 45 59 00 01 02 01 06 01 0A 01");
    const Section::ReadLock lock(s);
    FleetCardFacts back;
    EXPECT_TRUE(decodeFleetCardPayload(failing, lock, back));
    EXPECT_EQ(back, facts);
    EXPECT_TRUE(decodeFleetCardPayload(withActivity, lock, back));
    EXPECT_FALSE(back.checkFails);
    // The entry holds a card download of 3 and a newest activity of 5, and 5 is what is shown.
    EXPECT_EQ(lastDownloadShown(back), 5);
    // An entry written before the newest activity, or whether the check fails, was kept is not
    // answered from (its file is read again), yet its pool strings stay in use until then.
    std::vector<unsigned> oldUse;
    for (const char* old : {"01 03 4B 45 59 00 01 02 01 06", "01 03 4B 45 59 00 01 02 00",
                            "01 03 4B 45 59 00 01 02 01 06 01 0A"}) {
        // The same bytes get two answers on purpose. If the pool use refused them as the decoder
        // does, the texts of such an entry would not be reported as in use.
        EXPECT_FALSE(decodeFleetCardPayload({bytesOfHex(old), ""}, lock, back)) << old;
        oldUse.clear();
        EXPECT_TRUE(fleetCardPoolUse({bytesOfHex(old), ""}, {}, oldUse)) << old;
        EXPECT_EQ(oldUse, (std::vector<unsigned>{0, 1, 2})) << old;
    }
    // Complete up to the second time, whose flag is 02 instead of 00 or 01.
    EXPECT_FALSE(decodeFleetCardPayload({bytesOfHex("01 03 4B 45 59 00 01 02 01 06 02"), ""}, lock, back));
    for (const char* bad : {"00 00", "01 03 4B 45 59 00 01 02 02", "01 03 4B 45 59 00 01 09 00"}) {
        EXPECT_FALSE(decodeFleetCardPayload({bytesOfHex(bad), ""}, lock, back)) << bad;
    }
    // Fleet card entries have no blobs, so even a good payload is refused once its blob list is
    // not empty.
    EXPECT_FALSE(decodeFleetCardPayload({none.bytes, "00"}, lock, back));
    std::vector<unsigned> used;
    // The pool use is lenient about an early end, not about a bad flag: a 02 in place of the first
    // time's flag fails here too.
    EXPECT_FALSE(fleetCardPoolUse({bytesOfHex("01 03 4B 45 59 00 01 02 02"), ""}, {}, used));
    // A file set aside keeps its reason: two downloads 02, bytes of no record after it 03.
    for (const auto& [fault, hex] : {std::pair{CardFileFault::severalDownloads, "02"}, {CardFileFault::trailingBytes, "03"}, {CardFileFault::strayBytes, "04"}}) {
        // The reason takes the place of the card flag in the first byte and is the whole payload.
        // It has to decode to the same facts, and the pool use must succeed although there is no
        // text to report.
        FleetCardFacts aside;
        aside.setAside = fault;
        Section::Pools pools(s);  // a reason names no text, so the pools are not touched
        const Section::Payload payload = encodeFleetCardFacts(aside, pools);
        EXPECT_EQ(hexBytes(payload.bytes), hex);
        EXPECT_TRUE(decodeFleetCardPayload(payload, lock, back));
        EXPECT_EQ(back, aside);
        EXPECT_TRUE(fleetCardPoolUse(payload, {}, used));
    }
    // One past the highest reason, 04, so an unknown first byte is refused.
    EXPECT_FALSE(decodeFleetCardPayload({bytesOfHex("05"), ""}, lock, back));
}

TEST(ArchiveVerifyPayload, BytesAndUse) {
    // Kind and status are written as text with the length in front, 04 for "card" and 09 for
    // "authentic". The verdict, three flags, the number of missing records and a last flag follow,
    // one byte each here.
    const VerifyFacts facts{"card", "authentic", 0, true, false, false, {}, false};
    EXPECT_EQ(hexBytes(encodeVerifyPayload(facts)),
              "04 63 61 72 64 09 61 75 74 68 65 6E 74 69 63 00 01 00 00 00 00");
    VerifyFacts back;
    ASSERT_TRUE(decodeVerifyPayload(encodeVerifyPayload(facts), back));
    EXPECT_EQ(back, facts);
    EXPECT_TRUE(isUsableVerdict(back));
    // Same entry with 02 as its first flag. Flags must be 0 or 1, so the whole entry is refused.
    EXPECT_FALSE(decodeVerifyPayload(bytesOfHex("04 63 61 72 64 09 61 75 74 68 65 6E 74 69 63 00 02 00 00 00 00"), back));
    // An entry of the schemas before the missing records or the certificates' match is refused.
    EXPECT_FALSE(decodeVerifyPayload(bytesOfHex("04 63 61 72 64 09 61 75 74 68 65 6E 74 69 63 00 01 00"), back));
    EXPECT_FALSE(decodeVerifyPayload(bytesOfHex("04 63 61 72 64 09 61 75 74 68 65 6E 74 69 63 00 01 00 00 00"), back));
    // Decoding checks only the form, and isUsableVerdict checks the meaning. A caller needs both
    // before it shows a stored verdict; an unknown status such as "bogus" is turned down by the
    // second as well.
    ASSERT_TRUE(decodeVerifyPayload(bytesOfHex("04 63 61 72 64 09 61 75 74 68 65 6E 74 69 63 09 01 00 00 00 00"), back));
    EXPECT_FALSE(isUsableVerdict(back)) << "verdict 9 decodes but is not used";
    EXPECT_FALSE(isUsableVerdict(VerifyFacts{"card", "bogus", 0, false, false, false, {}, false}));
}

// What a badge drawn from the archive shows: the missing records, the damaged card's and the
// mismatched certificates' explanations come back with the verdict.
TEST(ArchiveVerifyPayload, KeepsWhatTheDownloadLacks) {
    // Each of the three has something a plain verdict would lose: missing records, a damaged card,
    // or certificates that do not match.
    FileVerification incomplete;
    incomplete.kind = "card";
    incomplete.status = "authentic";
    incomplete.verdict = SignatureVerdict::VERIFIED;
    incomplete.rootAnchored = true;
    incomplete.missingRecords = {"EF 0x050E", "EF 0x0504 (Gen1)"};
    FileVerification damaged;
    damaged.damagedCard = true;
    damaged.missingRecords = {"EF 0x0505 (Gen1)"};
    FileVerification mixed;
    mixed.kind = "card";
    mixed.status = "tampered";
    mixed.verdict = SignatureVerdict::SIGNATURE_INVALID;
    mixed.certificatesMismatched = true;
    for (const FileVerification& v : {incomplete, damaged, mixed}) {
        VerifyFacts back;
        ASSERT_TRUE(decodeVerifyPayload(encodeVerifyPayload(verifyFactsOf(v)), back));
        // Compares the JSON made from both, so the check covers what is shown after the whole way
        // through facts, bytes and back, not the fields of the structs.
        EXPECT_EQ(sign::verificationJson(verificationOfFacts(back)), sign::verificationJson(v));
    }
    // The entry with two missing records is cut at every length from 0 to one byte short. No
    // shorter piece may pass as a complete entry, not even one that ends exactly between two
    // fields.
    const std::string bytes = encodeVerifyPayload(verifyFactsOf(incomplete));
    VerifyFacts back;
    for (std::size_t cut = 0; cut < bytes.size(); ++cut)
        EXPECT_FALSE(decodeVerifyPayload(bytes.substr(0, cut), back)) << cut;
}

}  // namespace
}  // namespace ddd::archive
