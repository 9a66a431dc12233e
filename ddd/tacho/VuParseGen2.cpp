#include <algorithm>
#include <optional>
#include <vector>

#include "ddd/tacho/VuFields.h"
#include "ddd/tacho/VuParse.h"

namespace ddd {
namespace {

using detail::vuHasPosition;
using detail::vuRawText;
using detail::vuText;
using detail::vuTime;
using detail::vuU16;
using detail::vuU24;

enum class BlockClass { overview, activities, events, speed, technical, other };

BlockClass classify(std::uint8_t trep) {
    switch (trep) {
        case 0x01:
        case 0x21:
        case 0x31:
            return BlockClass::overview;
        case 0x02:
        case 0x22:
        case 0x32:
            return BlockClass::activities;
        case 0x03:
        case 0x23:
        case 0x33:
            return BlockClass::events;
        case 0x04:
        case 0x24:
        case 0x34:
            return BlockClass::speed;
        case 0x05:
        case 0x25:
        case 0x35:
            return BlockClass::technical;
        default:
            return BlockClass::other;
    }
}

// One record array whose records lie completely inside the input.
struct RecordArray {
    std::uint8_t type;
    std::uint32_t recordSize;
    std::uint32_t count;
    const std::uint8_t* records;
    std::uint64_t bytes() const { return std::uint64_t{recordSize} * count; }
    const std::uint8_t* record(std::uint32_t i) const {
        return records + std::uint64_t{recordSize} * i;
    }
};

// The position of a record that carries latitude and longitude at `lat` and `lat` + 3.
bool positionAt(const std::uint8_t* r, std::size_t lat) {
    return vuHasPosition(vuU24(r + lat), vuU24(r + lat + 3));
}

void decodeOverview(VuDownload& d, const RecordArray& a) {
    const std::uint8_t* p = a.records;
    const std::uint64_t n = a.bytes();
    switch (a.type) {
        case 0x0A:
            if (a.count >= 1) detail::mergeVuVin(d, n > 16 ? vuRawText(p, 17) : std::string());
            break;
        case 0x03:
            d.currentTime = n >= 4 ? vuTime(p) : 0;
            break;
        case 0x13:
            if (n >= 8) {
                d.downloadableBegin = vuTime(p);
                d.downloadableEnd = vuTime(p + 4);
            }
            break;
        case 0x14:
            if (n >= 4) d.lastDownloadTime = vuTime(p);
            break;
        case 0x24:
            if (n >= 15) {
                const std::uint32_t nation = p[0];
                detail::mergeVuPlate(d, vuText(p[1], p + 2, 13), &nation);
            }
            break;
        case 0x0B:
            if (n >= 14) detail::mergeVuPlate(d, vuText(p[0], p + 1, 13), nullptr);
            break;
        default:
            break;
    }
}

// A card insertion record: each field is read only while it fits into the record.
VuCardIwRecord cardIwRecord(const std::uint8_t* r, std::uint32_t size) {
    VuCardIwRecord c;
    if (size < 36) return c;
    c.surname = vuText(r[0], r + 1, 35);
    if (size < 72) return c;
    c.firstNames = vuText(r[36], r + 37, 35);
    if (size < 73) return c;
    c.cardType = r[72];
    if (size < 74) return c;
    c.cardNation = r[73];
    if (size < 88) return c;
    c.cardNumber = vuRawText(r + 74, 14);
    if (size < 99) return c;
    c.insertionTime = vuTime(r + 95);
    if (size < 102) return c;
    c.odometerAtInsertion = vuU24(r + 99);
    if (size < 103) return c;
    c.slot = r[102];
    if (size < 107) return c;
    c.withdrawalTime = vuTime(r + 103);
    if (size < 110) return c;
    c.odometerAtWithdrawal = vuU24(r + 107);
    return c;
}

// The smallest record of a type that a day or the event list keeps; 0 for types not kept.
// Smaller records are skipped, so no loop runs over records of no bytes.
std::uint32_t minimumRecordSize(BlockClass cls, std::uint8_t type) {
    if (cls == BlockClass::activities) {
        switch (type) {
            case 0x0D:
                return 1;
            case 0x01:
                return 2;
            case 0x09:
                return 5;
            case 0x1C:
                return 29;
            case 0x16:
                return 53;
            case 0x22:
                return 55;
            case 0x23:
                return 58;
            default:
                return 0;
        }
    }
    if (cls == BlockClass::events) {
        switch (type) {
            case 0x15:
            case 0x18:
                return 10;
            case 0x1A:
                return 9;
            case 0x1B:
                return 12;
            case 0x1E:
                return 8;
            default:
                return 0;
        }
    }
    return 0;
}

bool keepsRecords(BlockClass cls, const RecordArray& a) {
    const std::uint32_t minimum = minimumRecordSize(cls, a.type);
    return minimum != 0 && a.recordSize >= minimum && a.count != 0;
}

// One record of a kept type and size.
void decodeDayRecord(VuDayRecord& day, const std::uint8_t* r, std::uint8_t type,
                     std::uint32_t size) {
    switch (type) {
        case 0x0D:
            day.cardIw.push_back(cardIwRecord(r, size));
            break;
        case 0x01:
            day.activityChanges.push_back(
                splitActivityChange(static_cast<std::uint16_t>(vuU16(r))));
            break;
        case 0x09:
            day.specificConditions.push_back({vuTime(r), r[4]});
            break;
        case 0x1C:
            day.places.push_back(
                {vuTime(r + 19), r[23], r[24], vuU24(r + 26), size >= 40 && positionAt(r, 34)});
            break;
        case 0x16: {
            std::uint32_t odometer = 0;
            if (size >= 57)
                odometer = vuU24(r + 54);
            else if (size >= 56)
                odometer = vuU24(r + 53);
            day.gnssAccumulatedDriving.push_back({vuTime(r), odometer, positionAt(r, 47)});
            break;
        }
        case 0x22:
            day.borderCrossings.push_back(
                {vuTime(r + 40), r[38], r[39], vuU24(r + 52), positionAt(r, 45)});
            break;
        default:  // 0x23
            day.loadUnload.push_back({vuTime(r), r[4], vuU24(r + 55), positionAt(r, 48)});
            break;
    }
}

void decodeActivities(VuDayRecord& day, const RecordArray& a) {
    switch (a.type) {
        case 0x06:
            day.day = a.bytes() >= 4 ? vuTime(a.records) : 0;
            return;
        case 0x05:
            day.odometerMidnight = a.bytes() >= 3 ? vuU24(a.records) : 0;
            return;
        case 0x0D:
            day.cardIwCount = a.count;  // whatever the record size
            break;
        case 0x01:
            day.activityChangeCount = a.count;
            break;
        default:
            break;
    }
    if (!keepsRecords(BlockClass::activities, a)) return;
    if (a.type == 0x0D) day.cardIw.reserve(day.cardIw.size() + a.count);
    if (a.type == 0x01) day.activityChanges.reserve(day.activityChanges.size() + a.count);
    for (std::uint32_t i = 0; i < a.count; ++i)
        decodeDayRecord(day, a.record(i), a.type, a.recordSize);
}

void decodeEvents(VuDownload& d, const RecordArray& a) {
    if (!keepsRecords(BlockClass::events, a)) return;
    for (std::uint32_t i = 0; i < a.count; ++i) {
        const std::uint8_t* r = a.record(i);
        switch (a.type) {
            case 0x15:
            case 0x18:
                d.eventsFaults.push_back(
                    {r[0], r[1], vuTime(r + 2), vuTime(r + 6), a.type == 0x18});
                break;
            case 0x1A:
                d.overspeedControls.push_back({vuTime(r), vuTime(r + 4), r[8]});
                break;
            case 0x1B:
                d.overspeedEvents.push_back({vuTime(r + 2), vuTime(r + 6), r[10], r[11]});
                break;
            default:  // 0x1E
                d.timeAdjustments.push_back({vuTime(r), vuTime(r + 4)});
                break;
        }
    }
}

// The record array at `cursor`; empty when its header or its records run past the input.
std::optional<RecordArray> readArray(std::span<const std::uint8_t> in, std::uint64_t cursor) {
    const std::uint64_t rest = in.size() - cursor;
    if (rest < 5) return std::nullopt;
    const std::uint8_t* h = in.data() + cursor;
    RecordArray a{h[0], vuU16(h + 1), vuU16(h + 3), h + 5};
    if (rest - 5 < a.bytes()) return std::nullopt;
    return a;
}

// Whether an array's type names records: 00 and FF name none (zero bytes after a download
// would otherwise frame as empty arrays).
bool namesRecords(std::uint8_t type) { return type != 0x00 && type != 0xFF; }

// The record types of a unit's download run to 0x25; no record is larger than a certificate.
constexpr std::uint8_t kLastRecordType = 0x25;
constexpr std::uint32_t kLargestRecord = 0x200;

// The record type of a block's signature, the last array of every block.
constexpr std::uint8_t kSignatureArray = 0x08;

// Walks the blocks of a download and the record arrays of each: onBlock(trep) at every block
// header, onArray(array) for every whole array, onBlockEnd() after the last array of a block.
// Returns whether the input framed: consumed exactly, with record data in some array. The walk
// stops at the first thing that does not frame (a block under way gets no onBlockEnd).
template <typename OnBlock, typename OnArray, typename OnBlockEnd>
bool walkBlocks(std::span<const std::uint8_t> bytes, OnBlock&& onBlock, OnArray&& onArray,
                OnBlockEnd&& onBlockEnd) {
    const std::uint64_t size = bytes.size();
    std::uint64_t cursor = 0;
    bool anyContent = false;  // some block held record data
    for (;;) {
        if (cursor == size) return anyContent;
        if (bytes[cursor] != 0x76 || size - cursor < 2) return false;
        onBlock(bytes[cursor + 1]);
        cursor += 2;
        while (cursor < size && bytes[cursor] != 0x76) {
            const std::optional<RecordArray> a = readArray(bytes, cursor);
            if (!a || !namesRecords(a->type)) return false;
            if (a->bytes() > 0) anyContent = true;
            onArray(*a);
            cursor += 5 + a->bytes();
        }
        onBlockEnd();
    }
}

// Where the walk of walkBlocks stops, whether some block before held record data, where the
// last block's signature read ends (the blocks are whole up to there; 0 when none), and whether
// the array it stops at begins like one the download held before (its type and record size) or
// like a record array of a unit's download at all, so that a download cut inside an array is
// told from bytes that belong to none.
struct WalkStop {
    std::uint64_t at = 0;
    bool content = false;
    std::uint64_t wholeBlocks = 0;
    bool stopsInKnownArray = false;
    bool blockHasArrays = false;  // the block the walk stops in read a whole array
};
WalkStop walkStop(std::span<const std::uint8_t> bytes) {
    const std::uint64_t size = bytes.size();
    WalkStop stop;
    std::uint64_t& cursor = stop.at;
    std::vector<std::uint32_t> heads;  // type and record size of the arrays read
    const auto knownHead = [&](std::uint64_t at) {
        const std::uint64_t rest = size - at;
        const std::uint8_t* h = bytes.data() + at;
        // A record type of a unit's download with a record size such records have.
        if (rest >= 5 && h[0] >= 0x01 && h[0] <= kLastRecordType && vuU16(h + 1) <= kLargestRecord) return true;
        for (const std::uint32_t head : heads) {
            const std::uint8_t h[3] = {std::uint8_t(head >> 16), std::uint8_t(head >> 8), std::uint8_t(head)};
            if (std::equal(h, h + std::min<std::uint64_t>(rest, 3), bytes.data() + at)) return true;
        }
        return false;
    };
    while (cursor < size && bytes[cursor] == 0x76 && size - cursor >= 2) {
        cursor += 2;
        stop.blockHasArrays = false;
        while (cursor < size && bytes[cursor] != 0x76) {
            const std::optional<RecordArray> a = readArray(bytes, cursor);
            if (!a || !namesRecords(a->type)) {
                stop.stopsInKnownArray = knownHead(cursor);
                return stop;
            }
            stop.blockHasArrays = true;
            stop.content |= a->bytes() > 0;
            const std::uint32_t head = (std::uint32_t{a->type} << 16) | a->recordSize;
            if (heads.size() < 64 && std::find(heads.begin(), heads.end(), head) == heads.end()) heads.push_back(head);
            cursor += 5 + a->bytes();
            if (a->type == kSignatureArray && a->count > 0 && stop.content) stop.wholeBlocks = cursor;
        }
    }
    return stop;
}

}  // namespace

std::optional<std::uint64_t> vuGen2TrailingBytesAt(std::span<const std::uint8_t> bytes) {
    const WalkStop stop = walkStop(bytes);
    const std::uint64_t size = bytes.size();
    if (stop.at == size) return std::nullopt;
    // A download without signatures (or with empty ones) has no block end to go by: its arrays
    // are whole up to where the walk stops, and what follows belongs to no block unless it begins
    // a block or an array of a kind the download holds that the file cuts short (a block header
    // followed by no whole array is a block cut short or damaged).
    if (stop.wholeBlocks == 0) {
        if (!stop.content || !stop.blockHasArrays || bytes[stop.at] == 0x76 || stop.stopsInKnownArray)
            return std::nullopt;
        return stop.at;
    }
    // Every block ends in its signature: the download is whole up to the last one read. What
    // follows that begins a block is a block cut short or damaged; anything else (arrays too: a
    // card's records read as such) belongs to no block.
    if (bytes[stop.wholeBlocks] == 0x76) return std::nullopt;
    return stop.wholeBlocks;
}

std::vector<VuBlockSpan> vuGen2BlockSpans(std::span<const std::uint8_t> bytes) {
    std::vector<VuBlockSpan> spans;
    const std::uint64_t size = bytes.size();
    std::uint64_t cursor = 0;
    while (cursor < size && bytes[cursor] == 0x76 && size - cursor >= 2 && spans.size() < kMaxVuBlockSpans) {
        VuBlockSpan span{cursor, size, bytes[cursor + 1], false};
        cursor += 2;
        bool whole = true;
        while (cursor < size && bytes[cursor] != 0x76) {
            const std::optional<RecordArray> a = readArray(bytes, cursor);
            if (!a || !namesRecords(a->type)) {
                whole = false;
                break;
            }
            cursor += 5 + a->bytes();
        }
        if (!whole) {
            spans.push_back(span);
            break;
        }
        span.end = cursor;
        span.whole = true;
        spans.push_back(span);
    }
    return spans;
}

VuDownload parseVuDownloadGen2(std::span<const std::uint8_t> bytes) {
    VuDownload d;
    BlockClass cls = BlockClass::other;
    VuDayRecord day;
    const auto onBlock = [&](std::uint8_t trep) {
        if (trep > 0x20) d.isGen2 = true;
        cls = classify(trep);
        day = VuDayRecord{};  // a day under construction when the walk stopped is dropped
        switch (cls) {
            case BlockClass::activities:
                ++d.activityBlocks;
                break;
            case BlockClass::events:
                ++d.eventBlocks;
                break;
            case BlockClass::speed:
                ++d.speedBlocks;
                break;
            case BlockClass::technical:
                ++d.technicalBlocks;
                break;
            default:
                break;
        }
    };
    const auto onArray = [&](const RecordArray& a) {
        if (cls == BlockClass::overview)
            decodeOverview(d, a);
        else if (cls == BlockClass::activities)
            decodeActivities(day, a);
        else if (cls == BlockClass::events)
            decodeEvents(d, a);
    };
    const auto onBlockEnd = [&] {
        if (cls == BlockClass::activities) d.days.push_back(std::move(day));
    };
    d.framed = walkBlocks(bytes, onBlock, onArray, onBlockEnd);
    return d;
}

bool frameVuDownloadGen2(std::span<const std::uint8_t> bytes) {
    return walkBlocks(
        bytes, [](std::uint8_t) {}, [](const RecordArray&) {}, [] {});
}

}  // namespace ddd
