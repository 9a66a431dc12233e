#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "ddd/tacho/CardActivity.h"
#include "ddd/tacho/CardContainer.h"
#include "ddd/tacho/CardControl.h"
#include "ddd/tacho/CardEvents.h"
#include "ddd/tacho/CardIdentification.h"
#include "ddd/tacho/CardVehicles.h"

namespace ddd {

// The decoded elementary files of one card generation. A part is absent when the block has no
// record of its EF or when the record failed to decode; only a failure leaves a note.
struct CardApplicationData {
    bool isGen2 = false;              // decoded from appendix-2 records
    bool activityDataFailed = false;  // the activity EF exists and failed to decode
    std::optional<CardApplicationIdentification> applicationIdentification;
    std::optional<CardIdentification> identification;
    std::optional<DriverActivityData> driverActivityData;
    std::optional<CardVehiclesUsed> vehiclesUsed;
    std::optional<std::vector<CardPlaceRecord>> places;
    std::optional<std::vector<CardEventRecord>> events;
    std::optional<std::vector<CardEventRecord>> faults;
    std::optional<CardControlActivity> controlActivity;
    std::optional<CardCurrentUsage> currentUsage;
    std::optional<std::int64_t> lastCardDownload;
    std::optional<CardDrivingLicence> drivingLicence;
    std::optional<std::vector<CardSpecificCondition>> specificConditions;
    std::vector<std::string> problems;  // "<EF name>: <message> (offset <n>)", in table order
};

// A parsed driver-card download. `records` point into the caller's buffer, which must outlive
// this value unchanged. At least one of the two blocks is present.
struct DriverCardFile {
    std::vector<TlvRecord> records;
    bool hasGen2Appendix = false;
    std::optional<CardApplicationData> gen1;
    std::optional<CardApplicationData> gen2;
};

// The one entry point from the bytes of a driver-card download to its model. Fails on a
// malformed container, when no 0501/0520 data record of either generation exists, and when the
// file holds a second download (secondDownloadAt in CardFileShape.h).
std::variant<DriverCardFile, ParseError> parseCardDownload(std::span<const std::uint8_t> bytes);

// True when a record of either generation failed to decode: an analysis of the download would be
// incomplete.
bool cardRecordsDamaged(const DriverCardFile& card);

// The type-of-card byte (first byte of EF 0501) agreed by both generations; none when absent
// or when the generations disagree.
std::optional<std::uint8_t> cardTypeFromTlv(const std::vector<TlvRecord>& records);

}  // namespace ddd
