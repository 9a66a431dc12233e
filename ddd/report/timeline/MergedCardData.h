#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "ddd/report/timeline/ActivitySpan.h"
#include "ddd/tacho/CardDownload.h"

namespace ddd::report {

// One vehicle used with the card, as the card's vehicles-used records give it.
struct VehicleUse {
    std::uint32_t odometerBegin = 0;  // km at first use
    std::uint32_t odometerEnd = 0;    // km at last use
    std::int64_t firstUse = 0;        // UTC seconds; 0 or 4294967295 when unknown
    std::int64_t lastUse = 0;
    std::uint8_t registrationNation = 0;
    std::uint32_t registrationCodePage = 0;
    std::string registrationNumber;
    std::uint32_t vuDataBlockCounter = 0;
    std::string vin;  // empty in first-generation records

    friend bool operator==(const VehicleUse&, const VehicleUse&) = default;
};

// One distinct version of a day that the downloads disagree on.
struct DayVariant {
    std::int64_t day = 0;
    std::uint32_t presenceCounter = 0;
    std::uint8_t presenceCounterValid = 0;
    std::uint32_t distance = 0;
    std::vector<std::uint16_t> changes;
    std::vector<std::string> holders;  // card-generation keys holding exactly this version
    bool latestDayOnly = false;        // every download holding it holds it as its latest day

    friend bool operator==(const DayVariant&, const DayVariant&) = default;
};

// A day on which the downloads hold two or more different versions.
struct DayConflict {
    std::int64_t day = 0;
    std::vector<DayVariant> variants;
    std::vector<std::string> cards;            // card keys, ascending
    std::vector<std::string> cardGenerations;  // card-generation keys, ascending

    friend bool operator==(const DayConflict&, const DayConflict&) = default;
};

// One record per day, the days the downloads disagree on, and the days only ever seen as the
// still-running latest day of a download.
struct MergedDays {
    std::vector<DailyActivityRecord> days;
    std::vector<DayConflict> dayConflicts;
    std::vector<std::int64_t> lastDayOnly;
};

// One card generation of one download that holds activity data; refers into the card file,
// which must outlive it.
struct DaySource {
    const std::vector<DailyActivityRecord>* activity = nullptr;
    std::uint8_t nation = 0;
    std::string cardText;
    std::int64_t latestDay = 0;
    bool isFirstGeneration = false;
    std::string cardGenerationKey;
    std::string cardKey;
};

// All card downloads of one driver merged into one history. A plain value: copies are deep.
struct MergedCardData {
    std::string driverIdentification;  // first 14 bytes of cardNumber, as they stand
    std::uint8_t cardNation = 0;
    std::array<std::uint8_t, 16> cardNumber{};
    std::uint32_t authorityCodePage = 0;
    std::string authorityName;
    std::int64_t cardIssueDate = 0;
    std::int64_t cardValidityBegin = 0;
    std::int64_t cardExpiryDate = 0;
    std::uint32_t surnameCodePage = 0;
    std::string surname;
    std::uint32_t firstNamesCodePage = 0;
    std::string firstNames;
    std::uint32_t birthYear = 0;
    std::uint32_t birthMonth = 0;
    std::uint32_t birthDay = 0;
    bool birthDateValid = false;
    bool birthDatePlausible = false;
    std::string preferredLanguage;
    std::string licenceNumber;
    std::uint32_t filesGiven = 0;  // entries handed to the merge, empty ones included
    MergedDays merged;
    std::vector<ActivitySpan> spans;  // activity of the merged days, in day order
    std::vector<VehicleUse> vehicleUses;
    std::vector<CardPlaceRecord> places;
    std::vector<CardEventRecord> events;
    std::vector<CardEventRecord> faults;
    std::vector<CardControlActivity> controls;
    std::vector<CardSpecificCondition> specificConditions;
};

}  // namespace ddd::report
