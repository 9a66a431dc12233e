#pragma once

#include <cstdint>
#include <span>
#include <variant>
#include <vector>

#include "ddd/tacho/CardContainer.h"
#include "ddd/tacho/CardFields.h"

namespace ddd {

// A card number with the card's type (EquipmentType) and issuing nation.
struct FullCardNumber {
    std::uint8_t cardType = 0;
    std::uint8_t issuingNation = 0;
    CardNumberBytes number{};
};

// EF Control_Activity_Data (0508): the last control recorded on the card.
struct CardControlActivity {
    std::uint8_t controlType = 0;
    std::int64_t controlTime = 0;
    FullCardNumber controlCard;
    VehicleRegistration controlVehicle;
    std::int64_t downloadPeriodBegin = 0;
    std::int64_t downloadPeriodEnd = 0;
};

// EF Current_Usage (0507): the current or last card session.
struct CardCurrentUsage {
    std::int64_t sessionOpenTime = 0;
    VehicleRegistration sessionOpenVehicle;
};

// One record of EF Specific_Conditions (0522).
struct CardSpecificCondition {
    std::int64_t entryTime = 0;
    std::uint8_t conditionType = 0;
};

std::variant<CardControlActivity, ParseError> decodeControlActivityData(
    std::span<const std::uint8_t> value);
std::variant<CardCurrentUsage, ParseError> decodeCurrentUsage(std::span<const std::uint8_t> value);
// EF Card_Download (050E): the time of the last card download.
std::variant<std::int64_t, ParseError> decodeCardDownload(std::span<const std::uint8_t> value);
// Specific conditions oldest first, records with an empty entry time left out.
std::variant<std::vector<CardSpecificCondition>, ParseError> decodeSpecificConditions(
    std::span<const std::uint8_t> value, bool isGen2);

}  // namespace ddd
