/*
 * Turns the raw values of three card files into structs, or into a ParseError that carries an
 * offset. Each decoder first checks the exact size of the value, then reads the fields in stored
 * order through one cursor, so the order of the reads is the layout and can't be changed freely.
 * The decoders share no state and can be called in any order.
 */
#include "ddd/tacho/CardIdentification.h"

namespace ddd {

namespace {

ParseError identificationSizeError(const char* prefix, std::size_t size) {
    return ParseError{0, prefix + std::to_string(size)};
}

}  // namespace

// The size alone picks the layout, and the card type is passed on as stored, without a check.
std::variant<CardApplicationIdentification, ParseError> decodeApplicationIdentification(
    std::span<const std::uint8_t> value) {
    if (value.size() != 10 && value.size() != 17) {
        return identificationSizeError(
            "EF Application_Identification: expected 10 (Gen1) or 17 (Gen2) bytes for a driver "
            "card, got ",
            value.size());
    }
    ByteCursor c(value);
    CardApplicationIdentification id;
    id.cardType = static_cast<std::uint8_t>(c.readU8());
    id.cardStructureVersion[0] = static_cast<std::uint8_t>(c.readU8());
    id.cardStructureVersion[1] = static_cast<std::uint8_t>(c.readU8());
    id.eventsPerType = c.readU8();
    id.faultsPerType = c.readU8();
    id.activityStructureLength = c.readU16();
    id.vehicleRecords = c.readU16();
    id.isGen2Layout = value.size() == 17;
    // Nine bytes are read by now. Four two-byte counts bring the long layout to 17, and a single
    // one-byte place count brings the short one to 10.
    if (id.isGen2Layout) {
        id.placeRecords = c.readU16();
        id.gnssAdRecords = c.readU16();
        id.specificConditionRecords = c.readU16();
        id.vehicleUnitRecords = c.readU16();
    } else {
        id.placeRecords = c.readU8();
    }
    return id;
}

std::variant<CardIdentification, ParseError> decodeIdentification(
    std::span<const std::uint8_t> value) {
    if (value.size() != 143)
        return identificationSizeError(
            "EF Identification: expected 143 bytes for a driver card, got ", value.size());
    CardIdentification id;
    id.issuingNation = value[0];
    // Starts at 1 because the nation byte was taken directly above.
    ByteCursor c(value, 1);
    id.cardNumber = readBytes16(c);
    id.issuingAuthority = readName(c);
    id.issueDate = c.readTime();
    id.validityBegin = c.readTime();
    id.expiryDate = c.readTime();
    id.surname = readName(c);
    id.firstNames = readName(c);
    id.birthDate = readDatef(c);
    if (const std::uint8_t* lang = c.take(2)) {
        // Blanks and unprintable bytes are dropped one by one, so 0x64 0x20 gives "d" and two zero
        // bytes give an empty string.
        for (int i = 0; i < 2; ++i)
            if (lang[i] >= 0x21 && lang[i] <= 0x7E)
                id.preferredLanguage.push_back(static_cast<char>(lang[i]));
    }
    // One check after the last read covers all the reads above, and a partly filled result is
    // never returned.
    if (c.overrun) return ParseError{c.position, "EF Identification: truncated"};
    return id;
}

std::variant<CardDrivingLicence, ParseError> decodeDrivingLicenceInfo(
    std::span<const std::uint8_t> value) {
    if (value.size() != 53)
        return identificationSizeError("EF Driving_Licence_Info: expected 53 bytes, got ",
                                       value.size());
    CardDrivingLicence licence;
    ByteCursor c(value);
    licence.issuingAuthority = readName(c);
    licence.issuingNation = static_cast<std::uint8_t>(c.readU8());
    if (const std::uint8_t* number = c.take(16)) {
        // Blanks go wherever they stand, not only at the end: "AB 12" becomes "AB12".
        for (int i = 0; i < 16; ++i)
            if (number[i] != 0x00 && number[i] != 0x20)
                licence.licenceNumber.push_back(static_cast<char>(number[i]));
    }
    if (c.overrun) return ParseError{c.position, "EF Driving_Licence_Info: truncated"};
    return licence;
}

}  // namespace ddd
