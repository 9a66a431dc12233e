/*
 * Checks the decoders that turn the raw values of three card files, the application
 * identification, the identification and the driving licence, into structures. Each decoder takes
 * the bytes of one value and answers with either the structure or a ParseError, so the tests pick
 * the expected side with std::get, which throws and fails the test when the other side came back.
 * Values are written out by hand or taken from the card writer and then patched at fixed offsets.
 * The length of a value is what selects its layout or has it refused.
 */
#include "ddd/tacho/CardIdentification.h"

#include <gtest/gtest.h>

#include "tests/support/CardWriter.h"

namespace ddd {
namespace {

using testing::Bytes;

// Numbers are big-endian: 2A 30 is 10800, 00 54 is 84, and in the ten-byte layout the place count
// is the single last byte, 70, or 112.
TEST(CardIdentification, DecodesApplicationIdentificationOfBothLayouts) {
    Bytes gen1 = {0x01, 0x00, 0x01, 0x0C, 0x0C, 0x2A, 0x30, 0x00, 0x54, 0x70};
    const auto a = std::get<CardApplicationIdentification>(decodeApplicationIdentification(gen1));
    EXPECT_EQ(a.cardType, 1);
    EXPECT_EQ(a.cardStructureVersion, (std::array<std::uint8_t, 2>{0x00, 0x01}));
    EXPECT_EQ(a.eventsPerType, 12u);
    EXPECT_EQ(a.faultsPerType, 12u);
    EXPECT_EQ(a.activityStructureLength, 10800u);
    EXPECT_EQ(a.vehicleRecords, 84u);
    EXPECT_EQ(a.placeRecords, 112u);
    EXPECT_FALSE(a.isGen2Layout);
    // One sum covers the three counts that the short layout does not carry; they have to come out
    // as zero.
    EXPECT_EQ(a.gnssAdRecords + a.specificConditionRecords + a.vehicleUnitRecords, 0u);

    // The first nine bytes are shared. The place count then widens to two bytes (00 70) and three
    // more counts follow, 200, 56 and 200, which makes 9 + 8 = 17 bytes.
    Bytes gen2(gen1.begin(), gen1.begin() + 9);
    gen2.insert(gen2.end(), {0x00, 0x70, 0x00, 0xC8, 0x00, 0x38, 0x00, 0xC8});
    const auto b = std::get<CardApplicationIdentification>(decodeApplicationIdentification(gen2));
    EXPECT_TRUE(b.isGen2Layout);
    EXPECT_EQ(b.placeRecords, 112u);
    EXPECT_EQ(b.gnssAdRecords, 200u);
    EXPECT_EQ(b.specificConditionRecords, 56u);
    EXPECT_EQ(b.vehicleUnitRecords, 200u);
}

TEST(CardIdentification, RefusesWrongSizesAtOffsetZero) {
    // The sizes sit right beside the accepted ones, 9 and 11 around 10 and 16 just below 17, so a
    // loose comparison would show up.
    for (std::size_t size : {0, 9, 11, 16}) {
        const auto e = std::get<ParseError>(decodeApplicationIdentification(Bytes(size, 1)));
        EXPECT_EQ(e.offset, 0u);
        EXPECT_EQ(e.message,
                  "EF Application_Identification: expected 10 (Gen1) or 17 (Gen2) bytes for a "
                  "driver card, got " +
                      std::to_string(size));
    }
    for (std::size_t size : {142, 144, 211}) {
        const auto e = std::get<ParseError>(decodeIdentification(Bytes(size, 0)));
        EXPECT_EQ(e.offset, 0u);
        EXPECT_EQ(e.message, "EF Identification: expected 143 bytes for a driver card, got " +
                                 std::to_string(size));
    }
    const auto e = std::get<ParseError>(decodeDrivingLicenceInfo(Bytes(52, 0)));
    EXPECT_EQ(e.message, "EF Driving_Licence_Info: expected 53 bytes, got 52");
}

TEST(CardIdentification, DecodesIdentification) {
    testing::IdentificationSpec spec;
    // Byte FC is ü in code page 1 and comes back as the two UTF-8 bytes C3 BC.
    spec.surname = "M\xFCller";
    // All-ones dates must survive as 4294967295: a signed 32-bit step on the way would turn them
    // into -1.
    spec.issueDate = spec.validityBegin = spec.expiryDate = 0xFFFFFFFFLL;
    const auto id =
        std::get<CardIdentification>(decodeIdentification(testing::identificationValue(spec)));
    EXPECT_EQ(id.issuingNation, 0x0D);
    EXPECT_EQ(cardNumberText(id.cardNumber), "DF00000123456789");
    EXPECT_EQ(id.issuingAuthority.text, "Authority");
    EXPECT_EQ(id.issueDate, 4294967295LL);
    EXPECT_EQ(id.validityBegin, 4294967295LL);
    EXPECT_EQ(id.expiryDate, 4294967295LL);
    EXPECT_EQ(id.surname.text, "M\xC3\xBCller");
    EXPECT_EQ(id.firstNames.codePage, 1u);
    EXPECT_EQ(id.birthDate.year, 1980u);
    EXPECT_EQ(id.birthDate.month, 5u);
    EXPECT_EQ(id.birthDate.day, 17u);
    EXPECT_EQ(id.preferredLanguage, "de");
}

TEST(CardIdentification, KeepsOnlyPrintableLanguageBytesAndEmptyFields) {
    const struct {
        std::uint8_t a, b;
        const char* expected;
    } cases[] = {{0x64, 0x65, "de"}, {0x20, 0x65, "e"}, {0x00, 0x00, ""}, {0x64, 0x00, "d"}};
    for (const auto& c : cases) {
        Bytes v = testing::identificationValue({});
        // The language is the last two of the 143 bytes.
        v[141] = c.a;
        v[142] = c.b;
        // The fill starts at 66 because byte 65 holds the code page, which must still read 1
        // beside an empty name.
        std::fill(v.begin() + 66, v.begin() + 101, 0x20);   // surname of spaces only
        std::fill(v.begin() + 137, v.begin() + 141, 0x00);  // no birth date
        const auto id = std::get<CardIdentification>(decodeIdentification(v));
        EXPECT_EQ(id.preferredLanguage, c.expected);
        EXPECT_EQ(id.surname.codePage, 1u);
        EXPECT_EQ(id.surname.text, "");
        // A zero date counts as absent, not as wrong: it is unset yet still plausible.
        EXPECT_FALSE(id.birthDate.isSet);
        EXPECT_TRUE(id.birthDate.isPlausible);
    }
}

TEST(CardIdentification, DecodesDrivingLicence) {
    Bytes v = testing::drivingLicenceValue("");
    const Bytes number = {0x44, 0x20, 0x31, 0x32, 0x00, 0x33};
    // The number starts at 37, after 36 bytes of authority and one of nation. The space and the
    // zero byte inside it are dropped, so 44 20 31 32 00 33 reads as D123.
    std::copy(number.begin(), number.end(), v.begin() + 37);
    const auto licence = std::get<CardDrivingLicence>(decodeDrivingLicenceInfo(v));
    EXPECT_EQ(licence.licenceNumber, "D123");
    EXPECT_EQ(licence.issuingNation, 0x0D);
    EXPECT_EQ(licence.issuingAuthority.text, "Licence Authority");
}

}  // namespace
}  // namespace ddd
