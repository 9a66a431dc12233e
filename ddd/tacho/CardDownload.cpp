#include "ddd/tacho/CardDownload.h"

#include "ddd/tacho/CardFileShape.h"

namespace ddd {

namespace {

constexpr const char* kNoApplicationData = "no tachograph application data in container";

const TlvRecord* findRecord(const std::vector<TlvRecord>& records, std::uint16_t fid,
                            std::uint8_t appendix) {
    for (const TlvRecord& r : records)
        if (r.fid == fid && r.appendix == appendix) return &r;
    return nullptr;
}

void noteEfProblem(CardApplicationData& block, const char* name, const ParseError& error) {
    block.problems.push_back(std::string(name) + ": " + error.message + " (offset " +
                             std::to_string(error.offset) + ")");
}

// Decodes the EF `fid` of the block with `decode`; on success stores the part, on failure notes
// the problem. Returns whether the record existed and decoded.
template <typename Part, typename Decode>
bool decodeInto(const std::vector<TlvRecord>& records, std::uint8_t appendix,
                CardApplicationData& block, std::uint16_t fid, const char* name,
                std::optional<Part>& part, Decode&& decode, bool* failed = nullptr) {
    const TlvRecord* record = findRecord(records, fid, appendix);
    if (record == nullptr) return false;
    auto result = decode(record->bytes());
    if (auto* error = std::get_if<ParseError>(&result)) {
        noteEfProblem(block, name, *error);
        if (failed != nullptr) *failed = true;
        return false;
    }
    part = std::move(std::get<0>(result));
    return true;
}

// Which parts of an application a parse decodes: all, or only the holder's identification
// and the vehicles used (the other parts stay absent and note no problem).
enum class CardParts : std::uint8_t { all, holderAndVehicles };

CardApplicationData decodeCardApplication(const std::vector<TlvRecord>& records,
                                          std::uint8_t appendix, CardParts parts) {
    CardApplicationData b;
    b.isGen2 = (appendix & 2) != 0;
    const bool gen2 = b.isGen2;
    const bool all = parts == CardParts::all;
    using View = std::span<const std::uint8_t>;
    if (all) {
        decodeInto(records, appendix, b, 0x0501, "Application_Identification",
                   b.applicationIdentification, decodeApplicationIdentification);
    }
    decodeInto(records, appendix, b, 0x0520, "Identification", b.identification,
               decodeIdentification);
    if (all && decodeInto(records, appendix, b, 0x0504, "Driver_Activity_Data", b.driverActivityData,
                   decodeDriverActivityData, &b.activityDataFailed)) {
        const DriverActivityData& a = *b.driverActivityData;
        if (a.malformedStops != 0 || a.skippedRecords != 0) {
            b.problems.push_back(
                "Driver_Activity_Data: malformed-stops=" + std::to_string(a.malformedStops) +
                " skipped-records=" + std::to_string(a.skippedRecords));
        }
    }
    // The holder's parse needs the uses alone, not the ring's slots.
    const VehicleSlots slots = all ? VehicleSlots::kept : VehicleSlots::leftOut;
    decodeInto(records, appendix, b, 0x0505, "Vehicles_Used", b.vehiclesUsed,
               [gen2, slots](View v) { return decodeVehiclesUsed(v, gen2, slots); });
    if (!all) return b;
    decodeInto(records, appendix, b, 0x0506, "Places", b.places,
               [gen2](View v) { return decodePlaces(v, gen2); });
    decodeInto(records, appendix, b, 0x0502, "Events_Data", b.events,
               [gen2](View v) { return decodeEventsOrFaults(v, gen2 ? 11 : 6); });
    decodeInto(records, appendix, b, 0x0503, "Faults_Data", b.faults,
               [](View v) { return decodeEventsOrFaults(v, 2); });
    decodeInto(records, appendix, b, 0x0508, "Control_Activity_Data", b.controlActivity,
               decodeControlActivityData);
    decodeInto(records, appendix, b, 0x0507, "Current_Usage", b.currentUsage, decodeCurrentUsage);
    decodeInto(records, appendix, b, 0x050E, "Card_Download", b.lastCardDownload,
               decodeCardDownload);
    decodeInto(records, appendix, b, 0x0521, "Driving_Licence_Info", b.drivingLicence,
               decodeDrivingLicenceInfo);
    decodeInto(records, appendix, b, 0x0522, "Specific_Conditions", b.specificConditions,
               [gen2](View v) { return decodeSpecificConditions(v, gen2); });
    return b;
}

bool hasApplicationData(const std::vector<TlvRecord>& records, std::uint8_t appendix) {
    for (const TlvRecord& r : records)
        if (r.appendix == appendix && (r.fid == 0x0501 || r.fid == 0x0520)) return true;
    return false;
}

std::optional<std::uint8_t> cardTypeOf(const std::vector<TlvRecord>& records,
                                       std::uint8_t appendix) {
    const TlvRecord* r = findRecord(records, 0x0501, appendix);
    if (r == nullptr || r->length == 0) return std::nullopt;
    return r->value[0];
}

std::variant<DriverCardFile, ParseError> parseCardParts(std::span<const std::uint8_t> bytes, CardParts parts) {
    // Refuse what cannot be a card download before a single record is built: a large file
    // of anything else frames as millions of tiny records.
    TlvFraming framing = frameTlvRecords(bytes);
    // Bytes of no record before, among or after the records (zero bytes, in fives, frame as
    // records of identifier 0000, which no card file has) are no part of a download: such a
    // file is none. Zero bytes of another count break the framing, so they are asked first.
    const CardRecordWalk walk = walkCardRecords(bytes);
    if (walk.strayAt) return trailingBytesError(*walk.strayAt);
    if (framing.error) return std::move(*framing.error);
    if (!framing.hasApplicationData) return ParseError{0, kNoApplicationData};
    if (const auto trailing = trailingBytesAt(bytes, walk)) return trailingBytesError(*trailing);
    auto container = readTlvRecords(bytes);
    if (auto* error = std::get_if<ParseError>(&container)) return std::move(*error);
    // A file that holds a second download is no download of one card: nothing of it is read.
    if (const auto second = secondDownloadAt(std::get<TlvContainer>(container).records))
        return severalDownloadsError(*second);
    DriverCardFile card;
    card.records = std::move(std::get<TlvContainer>(container).records);
    card.hasGen2Appendix = std::get<TlvContainer>(container).hasGen2Appendix;
    if (hasApplicationData(card.records, 0)) card.gen1 = decodeCardApplication(card.records, 0, parts);
    if (hasApplicationData(card.records, 2)) card.gen2 = decodeCardApplication(card.records, 2, parts);
    if (!card.gen1 && !card.gen2) return ParseError{0, kNoApplicationData};
    return card;
}

}  // namespace

std::variant<DriverCardFile, ParseError> parseCardDownload(std::span<const std::uint8_t> bytes) {
    return parseCardParts(bytes, CardParts::all);
}

// Declared in CardKind.h, with the rule that picks the holder's application.
std::variant<DriverCardFile, ParseError> parseCardHolder(std::span<const std::uint8_t> bytes) {
    return parseCardParts(bytes, CardParts::holderAndVehicles);
}

bool cardRecordsDamaged(const DriverCardFile& card) {
    for (const auto* part : {&card.gen1, &card.gen2}) {
        if (part->has_value() && (!(*part)->problems.empty() || (*part)->activityDataFailed)) return true;
    }
    return false;
}

std::optional<std::uint8_t> cardTypeFromTlv(const std::vector<TlvRecord>& records) {
    const auto first = cardTypeOf(records, 0);
    const auto second = cardTypeOf(records, 2);
    if (!first) return second;
    if (!second) return first;
    return *first == *second ? first : std::nullopt;
}

}  // namespace ddd
