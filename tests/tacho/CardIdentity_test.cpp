/*
 * Checks how a card download is reduced to the identity of its holder and the latest time it was
 * used, for driver, company and workshop cards. The driver readers exist over a file and over
 * bytes, and the fixture sends each input through both and compares the answers, so the two cannot
 * drift apart unnoticed. Downloads are assembled from records of file id, generation or signature
 * marker, and value, which lets a test break one record and leave the others whole. The later
 * tests cover downloads cut short and the two other card types, whose newest time comes from their
 * own activity or calibration records.
 */
#include "ddd/tacho/CardIdentity.h"

#include <gtest/gtest.h>

#include "tests/support/CardWriter.h"
#include "tests/support/TempDir.h"

namespace ddd {
namespace {

using testing::Bytes;
using testing::CardRecord;
using testing::kDay2024;
using testing::writeCardDownload;

// A view without a copy: the bytes must outlive it. The size is passed along, so zero bytes inside
// a download do not end it.
std::string_view cardIdentityText(const Bytes& b) {
    return {reinterpret_cast<const char*>(b.data()), b.size()};
}

Bytes identification(const std::string& surname) {
    testing::IdentificationSpec spec;
    spec.surname = surname;
    return testing::identificationValue(spec);
}

// An answer of the identity reader as text, to compare the reader over a file with the one over bytes.
std::string answerText(const std::variant<DriverIdentity, ParseError>& answer) {
    // An error becomes its offset and message, an identity five of its fields; a difference in any
    // other field would not be noticed by the comparison.
    if (const auto* e = std::get_if<ParseError>(&answer)) return std::to_string(e->offset) + " " + e->message;
    const DriverIdentity& id = std::get<DriverIdentity>(answer);
    return std::to_string(id.issuingNation) + " " + std::string(id.cardNumber.begin(), id.cardNumber.end()) +
           " " + id.surname.text + " " + id.firstNames.text + " " + std::to_string(id.expiryDate);
}

// The framework builds a new fixture for each test, so the folder and the counter start afresh,
// and the counter gives every input of a test its own file name.
struct IdentityFixture : ::testing::Test {
    testing::TempDir dir;
    int files = 0;

    // The reader over the file, after checking that the reader over the same bytes answers the same.
    std::variant<DriverIdentity, ParseError> read(const Bytes& bytes, std::int64_t* latest) {
        // The second variable starts with the caller's value, so that a reader which leaves its
        // output untouched can be told from one that writes it. Both readers must then end with
        // the same value, or both get a null pointer.
        std::int64_t latestOfBytes = latest != nullptr ? *latest : 0;
        const auto ofBytes = readDriverIdentity(std::span<const std::uint8_t>(bytes),
                                                latest != nullptr ? &latestOfBytes : nullptr);
        auto ofFile = readDriverIdentity(
            dir.write(std::to_string(files++) + ".ddd", cardIdentityText(bytes)), latest);
        EXPECT_EQ(answerText(ofBytes), answerText(ofFile));
        if (latest != nullptr) {
            EXPECT_EQ(latestOfBytes, *latest);
        }
        return ofFile;
    }
};

TEST_F(IdentityFixture, ReportsContainerFaultsWithShortMessages) {
    const Bytes valid = writeCardDownload({{0x0520, 0, identification("A")}});
    Bytes stray = valid;
    stray.insert(stray.end(), {1, 2});
    // Offsets point at the part of the five-byte header that is at fault: 0 is its start, 2 the
    // appendix byte and 3 the length. A value that falls short is reported at 5, where it begins.
    // The two stray bytes are too few for a header, so that fault lies at the end of the valid
    // record.
    const struct {
        const char* name;
        Bytes bytes;
        std::uint64_t offset;
        const char* message;
    } cases[] = {
        {"empty", {}, 0, "empty file"},
        {"three bytes", {5, 1, 0}, 0, "truncated TLV header"},
        {"stray tail", stray, valid.size(), "truncated TLV header"},
        {"appendix 5", {5, 0x20, 5, 0, 0}, 2, "invalid appendix"},
        {"reserved length", {5, 0x20, 0, 0xFF, 0xFF}, 3, "length FFFF reserved"},
        {"value truncated", writeCardDownload({{0x0520, 0, Bytes(10, 0), 100}}), 5,
         "TLV value truncated"},
        {"signature only", writeCardDownload({{0x0520, 1, identification("A")}}), 0,
         "no decodable driver identity"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // No reader would produce -7, so finding it afterwards proves that nothing was written.
        // The sound container holds no usage time and must overwrite it with 0.
        std::int64_t latest = -7;
        const auto e = std::get<ParseError>(read(c.bytes, &latest));
        EXPECT_EQ(e.offset, c.offset);
        EXPECT_EQ(e.message, c.message);
        // Only a sound container writes the latest usage.
        const bool sound = std::string_view(c.message) == "no decodable driver identity";
        EXPECT_EQ(latest, sound ? 0 : -7);
    }
    // A missing file and a folder in place of a file both answer like an empty file; neither
    // throws.
    EXPECT_EQ(std::get<ParseError>(readDriverIdentity(dir.path() / "missing.ddd")).message,
              "empty file");
    EXPECT_EQ(std::get<ParseError>(readDriverIdentity(dir.path())).message, "empty file");
}

TEST_F(IdentityFixture, PrefersTheSecondGenerationIdentity) {
    const auto both = read(writeCardDownload({{0x0520, 0, identification("First")},
                                              {0x0520, 2, identification("Second")}}),
                           nullptr);
    EXPECT_EQ(std::get<DriverIdentity>(both).surname.text, "Second");
    // The second generation's value is one byte short of 143, so the first generation's identity
    // has to step in.
    const auto broken =
        read(writeCardDownload({{0x0520, 0, identification("First")}, {0x0520, 2, Bytes(142, 0)}}),
             nullptr);
    EXPECT_EQ(std::get<DriverIdentity>(broken).surname.text, "First");
    // The same record again is the same download; another identification after it begins a
    // second download, and such a file names no driver of its own.
    const auto again = read(writeCardDownload({{0x0520, 0, identification("First")},
                                               {0x0520, 0, identification("First")}}),
                            nullptr);
    EXPECT_EQ(std::get<DriverIdentity>(again).surname.text, "First");
    const auto later = read(writeCardDownload({{0x0520, 0, identification("First")},
                                               {0x0520, 0, identification("Later")}}),
                            nullptr);
    EXPECT_TRUE(std::holds_alternative<ParseError>(later));
}

TEST_F(IdentityFixture, FindsTheLatestUsage) {
    testing::VehicleSpec vehicle;
    vehicle.lastUse = kDay2024 + 9000;
    const CardRecord card = {0x0520, 0, identification("A")};
    // The first case offers three times, 100, 5000 and 9000 seconds after the day's start, from
    // three different files of the card, and the greatest wins. The all-ones time stands for no
    // time and must not win as the largest number. The last case shows that the usage is found
    // even when no driver can be named.
    const struct {
        const char* name;
        std::vector<CardRecord> records;
        std::int64_t expected;
    } cases[] = {
        {"vehicle last use wins",
         {card,
          {0x050E, 0, testing::cardDownloadValue(kDay2024 + 100)},
          {0x0507, 2, testing::currentUsageValue(kDay2024 + 5000)},
          {0x0505, 2, testing::vehiclesUsedValue(true, {vehicle}, 3, 1)}},
         kDay2024 + 9000},
        {"all-ones download time",
         {card, {0x050E, 0, testing::cardDownloadValue(0xFFFFFFFFLL)}},
         0},
        {"nothing", {card}, 0},
        {"vehicles too large to read",
         {card, {0x0505, 0, testing::vehiclesUsedValue(false, {vehicle}, 645, 0)}},
         0},
        {"no identity", {{0x050E, 0, testing::cardDownloadValue(kDay2024)}}, kDay2024},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts at -1 because 0 is an expected answer, and a value never written would otherwise
        // pass.
        std::int64_t latest = -1;
        const auto result = read(writeCardDownload(c.records), &latest);
        EXPECT_EQ(latest, c.expected);
        // An identity is expected exactly when the case lists its identification record first, so
        // a new case has to keep that order.
        EXPECT_EQ(std::holds_alternative<DriverIdentity>(result), c.records[0].fid == 0x0520);
    }
}

// Identification of a company card (139 bytes) or a workshop card (211 bytes).
Bytes holderIdentification(std::size_t size, const std::string& name) {
    // Both card types begin alike: nation, number, authority, three dates left at zero, then the
    // holder's name. Only the padding at the end differs, and the size given must be large enough
    // not to cut the name off.
    Bytes v;
    testing::putU8(v, 0x0D);
    testing::putText(v, "C000000000000001", 16);
    testing::putName(v, 1, "Authority");
    v.resize(v.size() + 12, 0);
    testing::putName(v, 1, name);
    v.resize(size, 0x20);
    return v;
}

// Lays out a header and equal records, all zero except for one four-byte time in each. With a
// header of 2, records of 46 and an offset of 1, the fourth time lands at 2 + 3 * 46 + 1 = 141.
// The offset plus four must not exceed the record size, or the last copy would run past the end.
Bytes recordsWithTimes(std::size_t header, std::size_t size, std::size_t offset,
                       std::vector<std::int64_t> times) {
    Bytes v(header + size * times.size(), 0);
    for (std::size_t i = 0; i < times.size(); ++i) {
        Bytes t;
        testing::putU32(t, static_cast<std::uint32_t>(times[i]));
        std::copy(t.begin(), t.end(), v.begin() + static_cast<long>(header + i * size + offset));
    }
    return v;
}

// A download that ends inside a record is cut wherever the cut falls, the first record too;
// the records before the cut name the card when they hold its identification. Over a file and
// over bytes alike.
TEST_F(IdentityFixture, NamesCutDownloadsWhereverTheCutFalls) {
    const Bytes whole = testing::driverCardDownload({});
    // A cut is reported once a complete header promises more bytes than follow: ten bytes reach
    // into the first value, three do not even complete the header. The identity is filled in for a
    // cut file whose earlier records hold it, which is why the whole download comes back unnamed
    // here. Ten bytes of 5A have no valid appendix and so are no cut card.
    const struct {
        const char* what;
        Bytes bytes;
        bool cut;
        bool named;
    } cases[] = {
        {"whole", whole, false, false},
        {"cut inside its first record", Bytes(whole.begin(), whole.begin() + 10), true, false},
        {"cut inside the first record's header", Bytes(whole.begin(), whole.begin() + 3), false, false},
        {"cut inside its last record", Bytes(whole.begin(), whole.end() - 10), true, true},
        {"ten bytes of no card", Bytes(10, 0x5A), false, false},
    };
    for (const auto& c : cases) {
        const CutIdentity ofFile =
            readCutDriverIdentity(dir.write(std::to_string(files++) + ".ddd", cardIdentityText(c.bytes)));
        const CutIdentity ofBytes = readCutDriverIdentity(std::span<const std::uint8_t>(c.bytes));
        EXPECT_EQ(ofFile.cut, c.cut) << c.what;
        EXPECT_EQ(ofFile.identity.has_value(), c.named) << c.what;
        EXPECT_EQ(ofBytes.cut, ofFile.cut) << c.what;
        EXPECT_EQ(ofBytes.identity.has_value(), ofFile.identity.has_value()) << c.what;
    }
}

TEST(CardHolderIdentity, ReadsCompanyCards) {
    // The first byte of the application identification is the card type, 4 for a company card.
    const CardRecord type0 = {0x0501, 0, {4, 0}};
    // Neither the zero nor the all-ones time may count as newest. The newest is taken over both
    // generations, so the 70 of the second beats the 50 of the first.
    const Bytes activity = recordsWithTimes(2, 46, 1, {kDay2024, 0, 0xFFFFFFFFLL, kDay2024 + 50});
    const auto id = companyCardIdentity(
        writeCardDownload({type0,
                           {0x0520, 0, holderIdentification(139, "Spedition")},
                           {0x050D, 0, activity},
                           {0x050D, 2, recordsWithTimes(2, 46, 1, {kDay2024 + 70})}}));
    ASSERT_TRUE(id);
    EXPECT_EQ(id->name, "Spedition");
    EXPECT_EQ(id->nation, 0x0D);
    EXPECT_EQ(cardNumberText(id->cardNumber), "C000000000000001");
    EXPECT_EQ(id->newestTime, kDay2024 + 70);

    const auto preferred =
        companyCardIdentity(writeCardDownload({type0,
                                               {0x0520, 0, holderIdentification(139, "Zero")},
                                               {0x0520, 2, holderIdentification(139, "Two")}}));
    EXPECT_EQ(preferred->name, "Two");
    EXPECT_EQ(preferred->newestTime, 0);
    // An identification of 140 bytes instead of 139 is passed over in favour of the first
    // generation's. The activity of 50 bytes leaves 48 after its header, which is no multiple of
    // 46, so it yields no time.
    const auto fallback =
        companyCardIdentity(writeCardDownload({type0,
                                               {0x0520, 0, holderIdentification(139, "Zero")},
                                               {0x0520, 2, holderIdentification(140, "Two")},
                                               {0x050D, 0, Bytes(50, 0xFF)}}));
    EXPECT_EQ(fallback->name, "Zero");
    EXPECT_EQ(fallback->newestTime, 0);

    EXPECT_FALSE(companyCardIdentity(testing::driverCardDownload({})));
    // Two application identifications that disagree on the card type, 4 and 2, name no company.
    EXPECT_FALSE(companyCardIdentity(writeCardDownload(
        {{0x0501, 0, {4}}, {0x0501, 2, {2}}, {0x0520, 0, holderIdentification(139, "X")}})));
    EXPECT_FALSE(workshopCardIdentity(
        writeCardDownload({type0, {0x0520, 0, holderIdentification(139, "Spedition")}})));
}

// Second-generation calibration records come in two sizes, 168 and 178 bytes, after a header of 4,
// and the reader has to find out which it has. Two records of 168 make 336 bytes, which 178 does
// not divide. But 84 * 178 and 89 * 168 are both 14952, and there the larger size is expected.
TEST(CardHolderIdentity, ReadsWorkshopCalibrations) {
    const CardRecord type2 = {0x0501, 2, {2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0}};
    const CardRecord id = {0x0520, 2, holderIdentification(211, "Werkstatt")};
    // A damaged calibration value must not hide the sound one of the other generation: 107 bytes
    // leave 104 after the header of 3, short of one 105-byte record, and the time still comes from
    // the second generation.
    const struct {
        const char* name;
        std::vector<CardRecord> records;
        std::int64_t expected;
    } cases[] = {
        {"168-byte records, no application identification",
         {{0x0501, 0, {2}},
          id,
          {0x050A, 2, recordsWithTimes(4, 168, 65, {kDay2024, kDay2024 + 9})}},
         kDay2024 + 9},
        {"168-byte records, two by the application identification",
         {type2, id, {0x050A, 2, recordsWithTimes(4, 168, 65, {kDay2024 + 9, kDay2024})}},
         kDay2024 + 9},
        {"a length both sizes divide reads 178-byte records",
         {{0x0501, 0, {2}},
          id,
          {0x050A, 2, recordsWithTimes(4, 178, 65, std::vector<std::int64_t>(84, kDay2024 + 5))}},
         kDay2024 + 5},
        {"broken first generation, sound second",
         {{0x0501, 0, {2}},
          id,
          {0x050A, 0, Bytes(107, 0x7F)},
          {0x050A, 2, recordsWithTimes(4, 178, 65, {kDay2024 + 3})}},
         kDay2024 + 3},
        {"first generation",
         {{0x0501, 0, {2}},
          {0x0520, 0, holderIdentification(211, "Werkstatt")},
          {0x050A, 0, recordsWithTimes(3, 105, 65, {kDay2024 + 1, 0xFFFFFFFFLL})}},
         kDay2024 + 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto identity = workshopCardIdentity(writeCardDownload(c.records));
        ASSERT_TRUE(identity);
        EXPECT_EQ(identity->name, "Werkstatt");
        EXPECT_EQ(identity->newestTime, c.expected);
        // The same bytes must not pass for a company card, so a download is never claimed by both
        // readers here.
        EXPECT_FALSE(companyCardIdentity(writeCardDownload(c.records)));
    }
}

}  // namespace
}  // namespace ddd
