#include <optional>

#include "ddd/tacho/CardContainer.h"
#include "ddd/tacho/VuFields.h"
#include "ddd/tacho/VuParse.h"

namespace ddd {
namespace {

using detail::vuRawText;
using detail::vuText;
using detail::vuTime;
using detail::vuU16;
using detail::vuU24;

constexpr std::size_t kMaxParseBlocks = 8192;
constexpr std::uint64_t kSignatureSize = 128;
constexpr std::uint64_t kOverviewFixedSize = 492;  // certificates to the company lock count
constexpr std::uint64_t kOverviewVinOffset = 388;
constexpr std::uint64_t kTechnicalFixedSize = 137;  // identification, sensor, calibration count

// Steps over the counted parts of one block's data without decoding them. Every count must be
// there before its records, and the records must fit into the input.
struct Extent {
    const std::uint8_t* data;
    std::uint64_t size;
    std::uint64_t pos;
    bool ok = true;

    bool need(std::uint64_t n) {
        ok = ok && pos <= size && size - pos >= n;
        return ok;
    }
    void skip(std::uint64_t n) {
        if (need(n)) pos += n;
    }
    // Reads a count of `width` bytes (1 or 2) and steps over that many records of `recordSize`.
    void counted(unsigned width, std::uint64_t recordSize) {
        if (!need(width)) return;
        const std::uint64_t n = width == 1 ? data[pos] : vuU16(data + pos);
        pos += width;
        skip(n * recordSize);
    }
};

// The length of the data of a block whose first data byte is at `start`; empty when it does
// not fit into the input.
std::optional<std::uint64_t> dataLength(std::uint8_t trep, std::span<const std::uint8_t> in,
                                        std::uint64_t start) {
    Extent e{in.data(), in.size(), start};
    switch (trep) {
        case 0x01:
            if (!e.need(kOverviewFixedSize)) return std::nullopt;
            e.pos += kOverviewFixedSize - 1;
            e.counted(1, 98);  // company locks
            e.counted(1, 31);  // control activities
            break;
        case 0x02:
            e.skip(7);          // date, odometer at midnight
            e.counted(2, 129);  // card insertions
            e.counted(2, 2);    // activity change words
            e.counted(1, 28);   // places
            e.counted(2, 5);    // specific conditions
            break;
        case 0x03:
            e.counted(1, 82);  // faults
            e.counted(1, 83);  // events
            e.skip(9);         // overspeeding control data
            e.counted(1, 31);  // overspeeding events
            e.counted(1, 98);  // time adjustments
            break;
        case 0x04:
            e.counted(2, 64);  // speed blocks
            break;
        case 0x05:
            if (!e.need(kTechnicalFixedSize)) return std::nullopt;
            e.pos += kTechnicalFixedSize - 1;
            e.counted(1, 167);  // calibrations
            break;
        default:
            return std::nullopt;
    }
    if (!e.ok) return std::nullopt;
    return e.pos - start;
}

void commitOverview(VuDownload& d, const std::uint8_t* p) {
    detail::mergeVuVin(d, vuRawText(p + 388, 17));
    const std::uint32_t nation = p[405];
    detail::mergeVuPlate(d, vuText(p[406], p + 407, 13), &nation);
    d.currentTime = vuTime(p + 420);
    d.downloadableBegin = vuTime(p + 424);
    d.downloadableEnd = vuTime(p + 428);
    d.lastDownloadTime = vuTime(p + 433);
}

VuCardIwRecord cardIwRecord(const std::uint8_t* r) {
    VuCardIwRecord c;
    c.surname = vuText(r[0], r + 1, 35);
    c.firstNames = vuText(r[36], r + 37, 35);
    c.cardType = r[72];
    c.cardNation = r[73];
    c.cardNumber = vuRawText(r + 74, 14);
    c.insertionTime = vuTime(r + 94);
    c.odometerAtInsertion = vuU24(r + 98);
    c.slot = r[101];
    c.withdrawalTime = vuTime(r + 102);
    c.odometerAtWithdrawal = vuU24(r + 106);
    return c;
}

// What a parse decodes of the blocks it frames: nothing (the framing alone), the identity and
// the days with their card insertions only, or everything.
enum class Decode : std::uint8_t { none, insertions, all };

// A day's block: with `whole`, its activity changes, places and conditions too (else only their
// count of changes).
void commitActivities(VuDownload& d, const std::uint8_t* p, bool whole) {
    VuDayRecord day;
    day.day = vuTime(p);
    day.odometerMidnight = vuU24(p + 4);
    day.cardIwCount = vuU16(p + 7);
    p += 9;
    day.cardIw.reserve(day.cardIwCount);
    for (std::uint32_t i = 0; i < day.cardIwCount; ++i, p += 129)
        day.cardIw.push_back(cardIwRecord(p));
    day.activityChangeCount = vuU16(p);
    if (!whole) {
        d.days.push_back(std::move(day));
        ++d.activityBlocks;
        return;
    }
    p += 2;
    day.activityChanges.reserve(day.activityChangeCount);
    for (std::uint32_t i = 0; i < day.activityChangeCount; ++i, p += 2)
        day.activityChanges.push_back(splitActivityChange(static_cast<std::uint16_t>(vuU16(p))));
    const std::uint32_t places = *p++;
    day.places.reserve(places);
    for (std::uint32_t i = 0; i < places; ++i, p += 28) {
        VuPlaceRecord place;
        place.time = vuTime(p + 18);
        place.entryType = p[22];
        place.country = p[23];
        place.odometer = vuU24(p + 25);
        day.places.push_back(place);
    }
    const std::uint32_t conditions = vuU16(p);
    p += 2;
    day.specificConditions.reserve(conditions);
    for (std::uint32_t i = 0; i < conditions; ++i, p += 5)
        day.specificConditions.push_back({vuTime(p), p[4]});
    d.days.push_back(std::move(day));
    ++d.activityBlocks;
}

void appendEventsFaults(VuDownload& d, const std::uint8_t*& p, std::uint64_t recordSize,
                        bool isFault) {
    const std::uint32_t n = *p++;
    for (std::uint32_t i = 0; i < n; ++i, p += recordSize)
        d.eventsFaults.push_back({p[0], p[1], vuTime(p + 2), vuTime(p + 6), isFault});
}

void commitEvents(VuDownload& d, const std::uint8_t* p) {
    appendEventsFaults(d, p, 82, true);
    appendEventsFaults(d, p, 83, false);
    d.overspeedControls.push_back({vuTime(p), vuTime(p + 4), p[8]});
    p += 9;
    const std::uint32_t overspeeds = *p++;
    for (std::uint32_t i = 0; i < overspeeds; ++i, p += 31)
        d.overspeedEvents.push_back({vuTime(p + 2), vuTime(p + 6), p[10], p[11]});
    const std::uint32_t adjustments = *p++;
    for (std::uint32_t i = 0; i < adjustments; ++i, p += 98)
        d.timeAdjustments.push_back({vuTime(p), vuTime(p + 4)});
    ++d.eventBlocks;
}

// The blocks of a first-generation download framed one after the other, decoded as asked.
VuDownload walkGen1Blocks(std::span<const std::uint8_t> bytes, VuGen1Framing* framing, Decode decode) {
    VuDownload d;
    VuGen1Framing f;
    const std::uint64_t size = bytes.size();
    std::uint64_t cursor = 0;
    for (;;) {
        if (cursor == size) {
            d.framed = !f.blocks.empty();
            break;
        }
        if (f.blocks.size() >= kMaxParseBlocks) break;
        if (bytes[cursor] != 0x76 || size - cursor < 2) break;
        const std::uint8_t trep = bytes[cursor + 1];
        const std::uint64_t start = cursor + 2;
        const std::optional<std::uint64_t> length = dataLength(trep, bytes, start);
        if (!length) break;
        const std::uint64_t signature = start + *length;
        if (size - signature < kSignatureSize) break;

        const std::uint8_t* data = bytes.data() + start;
        VuBlockFrame frame{trep, cursor, start, *length, signature};
        switch (trep) {
            case 0x01:
                if (decode != Decode::none) commitOverview(d, data);
                frame.dataOffset = start + kOverviewVinOffset;
                frame.dataLength = signature - frame.dataOffset;
                if (!f.hasOverview) {
                    f.hasOverview = true;
                    f.memberStateCertOffset = start;
                    f.vuCertOffset = start + 194;
                }
                break;
            case 0x02:
                if (decode != Decode::none) commitActivities(d, data, decode == Decode::all);
                break;
            case 0x03:
                if (decode == Decode::all) {
                    commitEvents(d, data);
                } else {
                    ++d.eventBlocks;
                }
                break;
            case 0x04:
                ++d.speedBlocks;
                break;
            default:
                ++d.technicalBlocks;
                break;
        }
        f.blocks.push_back(frame);
        cursor = signature + kSignatureSize;
    }
    if (framing != nullptr) {
        f.framed = d.framed;
        *framing = std::move(f);
    }
    return d;
}

}  // namespace

VuDownload parseVuDownload(std::span<const std::uint8_t> bytes) {
    return isGen1VuDownload(bytes) ? parseVuDownloadGen1(bytes) : parseVuDownloadGen2(bytes);
}

VuDownload parseVuDownloadGen1(std::span<const std::uint8_t> bytes, VuGen1Framing* framing) {
    return walkGen1Blocks(bytes, framing, Decode::all);
}

VuDownload parseVuInsertions(std::span<const std::uint8_t> bytes) {
    return isGen1VuDownload(bytes) ? walkGen1Blocks(bytes, nullptr, Decode::insertions) : parseVuDownloadGen2(bytes);
}

std::optional<std::uint64_t> vuTrailingBytesAt(std::span<const std::uint8_t> bytes) {
    if (!isGen1VuDownload(bytes)) return vuGen2TrailingBytesAt(bytes);
    const VuGen1Framing framing = frameVuDownloadGen1(bytes);
    if (framing.framed || framing.blocks.empty() || framing.blocks.size() >= kMaxParseBlocks) return std::nullopt;
    const std::uint64_t end = framing.blocks.back().signatureOffset + kSignatureSize;
    // A block header whose block runs past the end is a download cut short.
    if (bytes.size() - end >= 2 && isGen1VuDownload(bytes.subspan(end))) return std::nullopt;
    // Blocks that frame to the end further on: a count inside the last block read was changed
    // or damaged, and the download goes on (a few places are tried: bytes after a download
    // rarely hold a block header at all).
    int tries = 0;
    for (std::uint64_t q = end + 1; q + 2 <= bytes.size() && tries < 16; ++q) {
        if (!isGen1VuDownload(bytes.subspan(q))) continue;
        ++tries;
        if (frameVuDownloadGen1(bytes.subspan(q)).framed) return std::nullopt;
    }
    return end;
}

VuGen1Framing frameVuDownloadGen1(std::span<const std::uint8_t> bytes) {
    VuGen1Framing framing;
    walkGen1Blocks(bytes, &framing, Decode::none);
    return framing;
}

}  // namespace ddd
