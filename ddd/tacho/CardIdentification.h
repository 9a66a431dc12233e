#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <variant>

#include "ddd/tacho/CardContainer.h"
#include "ddd/tacho/CardFields.h"

namespace ddd {

// EF Application_Identification (0501): the kind of card and the sizes of its cyclic files.
struct CardApplicationIdentification {
    std::uint8_t cardType = 0;  // 1 driver, 2 workshop, 4 company card
    std::array<std::uint8_t, 2> cardStructureVersion{};
    std::uint32_t eventsPerType = 0;
    std::uint32_t faultsPerType = 0;
    std::uint32_t activityStructureLength = 0;
    std::uint32_t vehicleRecords = 0;
    std::uint32_t placeRecords = 0;
    bool isGen2Layout = false;  // the value had the 17-byte layout
    std::uint32_t gnssAdRecords = 0;
    std::uint32_t specificConditionRecords = 0;
    std::uint32_t vehicleUnitRecords = 0;
};

// The characters of a card number that name its driver: a renewed or replaced card keeps them
// (the last two count its renewals and replacements).
inline constexpr std::size_t kCardDriverDigits = 14;

// EF Identification (0520) of a driver card: the card and its holder. Times are the card's
// 32-bit seconds, zero-extended; 0 and 4294967295 pass through as stored.
struct CardIdentification {
    std::uint8_t issuingNation = 0;
    CardNumberBytes cardNumber{};
    CardName issuingAuthority;
    std::int64_t issueDate = 0;
    std::int64_t validityBegin = 0;
    std::int64_t expiryDate = 0;
    CardName surname;
    CardName firstNames;
    CardDate birthDate;
    std::string preferredLanguage;  // 0 to 2 printable characters
};

// EF Driving_Licence_Info (0521).
struct CardDrivingLicence {
    CardName issuingAuthority;
    std::uint8_t issuingNation = 0;
    std::string licenceNumber;  // the 16 bytes without any 0x00 or 0x20
};

std::variant<CardApplicationIdentification, ParseError> decodeApplicationIdentification(
    std::span<const std::uint8_t> value);
std::variant<CardIdentification, ParseError> decodeIdentification(
    std::span<const std::uint8_t> value);
std::variant<CardDrivingLicence, ParseError> decodeDrivingLicenceInfo(
    std::span<const std::uint8_t> value);

}  // namespace ddd
