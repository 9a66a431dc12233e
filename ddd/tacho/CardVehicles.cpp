/*
 * Decodes the vehicle-use and place data of a driver card from raw bytes into records. Both are
 * ring buffers: a header holds the slot index of the newest record, so the decoders start one slot
 * after it and wrap round, which yields the oldest record first. Size and pointer are checked
 * before a record is read, and a failed check returns a ParseError instead of a partial list. The
 * same count check and time reader also serve a quick scan for the newest use that decodes no
 * whole record.
 */
#include "ddd/tacho/CardVehicles.h"

#include <algorithm>
#include <array>

namespace ddd {

namespace {

// The pointer is a zero-based slot index, so a value equal to N is already out of range: with N=84
// the highest valid one is 83.
std::string pointerMessage(const char* ef, std::uint32_t pointer, std::uint64_t n) {
    return std::string("EF ") + ef + ": newest pointer " + std::to_string(pointer) +
           " out of range (N=" + std::to_string(n) + ")";
}

// Drops control bytes, spaces and 0x7F to 0x9F wherever they stand, so a field of zeros or spaces
// gives an empty string, which the joining of the two blocks takes as no VIN.
std::string filterVin(const std::uint8_t* p) {
    if (p == nullptr) return {};
    char kept[17];
    std::size_t n = 0;
    for (int i = 0; i < 17; ++i)
        if ((p[i] >= 0x21 && p[i] <= 0x7E) || p[i] >= 0xA0) kept[n++] = static_cast<char>(p[i]);
    return std::string(kept, n);
}

// The reads must follow the stored field order and use up exactly vehicleRecordSize bytes, since
// the storage-order loop relies on the cursor ending at the next record. The 17 VIN bytes are the
// whole difference between 31 and 48.
CardVehicleRecord readVehicle(ByteCursor& c, bool isGen2) {
    CardVehicleRecord r;
    r.odometerBegin = c.readU24();
    r.odometerEnd = c.readU24();
    r.firstUse = c.readTime();
    r.lastUse = c.readTime();
    r.registration = decodeVehicleRegistration(c);
    if (const std::uint8_t* bcd = c.take(2))
        r.vuDataBlockCounter = static_cast<std::uint32_t>(decodeBcd({bcd, 2}).value_or(0));
    if (isGen2) r.vin = filterVin(c.take(17));
    return r;
}

// Bit 23 is the sign: 0xFFFFFF becomes -1, while 0x7FFFFF stays 8388607.
std::int32_t signExtend24(std::uint32_t v) {
    return static_cast<std::int32_t>(v & 0x800000u ? v | 0xFF000000u : v);
}

// Reads 10 bytes, or 21 with the position fields. hasGnss tells which layout was read, not that a
// position was recorded.
CardPlaceRecord readPlace(ByteCursor& c, bool isGen2) {
    CardPlaceRecord r;
    r.entryTime = c.readTime();
    r.entryType = static_cast<std::uint8_t>(c.readU8());
    r.country = static_cast<std::uint8_t>(c.readU8());
    r.region = static_cast<std::uint8_t>(c.readU8());
    r.odometer = c.readU24();
    if (isGen2) {
        r.hasGnss = true;
        r.gnssTime = c.readTime();
        r.gnssAccuracy = static_cast<std::uint8_t>(c.readU8());
        r.latitude = signExtend24(c.readU24());
        r.longitude = signExtend24(c.readU24());
    }
    return r;
}

std::uint64_t vehicleRecordSize(bool isGen2) { return isGen2 ? 48 : 31; }

// The first and last use of the record at `at`: they follow its two 3-byte odometer values.
std::array<std::int64_t, 2> useTimes(std::span<const std::uint8_t> value, std::uint64_t at) {
    ByteCursor c(value, at + 6);
    const std::int64_t first = c.readTime();
    return {first, c.readTime()};
}

// Whether the record at `at` holds a use (an empty slot has neither time).
bool holdsUse(std::span<const std::uint8_t> value, std::uint64_t at) {
    const auto [first, last] = useTimes(value, at);
    return !isEmptyCardTime(first) || !isEmptyCardTime(last);
}

// The record count of an EF Vehicles_Used value, or why its size or newest pointer is wrong.
std::variant<std::uint64_t, ParseError> vehicleRecordCount(std::span<const std::uint8_t> value, bool isGen2) {
    const std::uint64_t recordSize = vehicleRecordSize(isGen2);
    const std::uint64_t size = value.size();
    // The test for fewer than 2 bytes comes first because size is unsigned and size - 2 would
    // wrap. For example, 2606 bytes of 31-byte records give N=84.
    if (size < 2 || (size - 2) % recordSize != 0) {
        return ParseError{0, "EF Vehicles_Used: size " + std::to_string(size) +
                                 " does not fit 2 + N*" + std::to_string(recordSize)};
    }
    const std::uint64_t n = (size - 2) / recordSize;
    const auto newest = static_cast<std::uint16_t>((value[0] << 8) | value[1]);
    // With no records there is no slot to point at, so the pointer is then not checked.
    if (n != 0 && newest >= n) return ParseError{0, pointerMessage("Vehicles_Used", newest, n)};
    return n;
}

}  // namespace

std::variant<CardVehiclesUsed, ParseError> decodeVehiclesUsed(std::span<const std::uint8_t> value,
                                                              bool isGen2, VehicleSlots slots) {
    const auto count = vehicleRecordCount(value, isGen2);
    if (const auto* error = std::get_if<ParseError>(&count)) return *error;
    const std::uint64_t n = std::get<std::uint64_t>(count);
    CardVehiclesUsed result;
    result.newestRecordIndex = static_cast<std::uint16_t>((value[0] << 8) | value[1]);
    if (n == 0) return result;
    if (slots == VehicleSlots::leftOut) {
        // The size check above guarantees every record is there: each is read in writing order
        // from its place, its times first, and only a use is decoded.
        const std::uint64_t recordSize = vehicleRecordSize(isGen2);
        // A first pass counts the uses so that the vector is allocated once at its final size.
        std::size_t uses = 0;
        for (std::uint64_t at = 2; at < value.size(); at += recordSize) uses += holdsUse(value, at) ? 1 : 0;
        result.vehicles.reserve(uses);
        for (std::uint64_t k = 1; k <= n; ++k) {
            // With newest index 2 and n=5, k from 1 to 5 visits slots 3, 4, 0, 1, 2. The remainder
            // is taken before the multiplication, so the slot number wraps, not the byte offset.
            const std::uint64_t at = 2 + (result.newestRecordIndex + k) % n * recordSize;
            if (!holdsUse(value, at)) continue;
            ByteCursor c(value, at);
            result.vehicles.push_back(readVehicle(c, isGen2));
        }
        return result;
    }
    ByteCursor c(value, 2);
    result.storedRecords.reserve(n);
    for (std::uint64_t i = 0; i < n; ++i) result.storedRecords.push_back(readVehicle(c, isGen2));
    if (c.overrun) return ParseError{c.position, "EF Vehicles_Used: truncated"};
    result.vehicles.reserve(n);
    for (std::uint64_t k = 1; k <= n; ++k) {
        // Uses are copied, not moved, because storedRecords must keep every slot intact.
        const CardVehicleRecord& r = result.storedRecords[(result.newestRecordIndex + k) % n];
        if (isEmptyCardTime(r.firstUse) && isEmptyCardTime(r.lastUse)) continue;
        result.vehicles.push_back(r);
    }
    return result;
}

std::optional<std::int64_t> newestVehicleUse(std::span<const std::uint8_t> value, bool isGen2) {
    const auto count = vehicleRecordCount(value, isGen2);
    if (std::holds_alternative<ParseError>(count)) return std::nullopt;
    const std::uint64_t recordSize = vehicleRecordSize(isGen2);
    // The scan runs in storage order, as a maximum does not depend on order, and the pointer only
    // has to be in range.
    std::int64_t newest = 0;
    for (std::uint64_t at = 2; at < value.size(); at += recordSize) {
        for (const std::int64_t t : useTimes(value, at))
            if (!isEmptyCardTime(t)) newest = std::max(newest, t);
    }
    return newest;
}

std::variant<std::vector<CardPlaceRecord>, ParseError> decodePlaces(
    std::span<const std::uint8_t> value, bool isGen2) {
    // The header is only the newest pointer, one byte wide in the first layout and two in the
    // second.
    const std::uint64_t header = isGen2 ? 2 : 1;
    const std::uint64_t recordSize = isGen2 ? 21 : 10;
    const std::uint64_t size = value.size();
    if (size < header || (size - header) % recordSize != 0) {
        return ParseError{0, "EF Places: size " + std::to_string(size) + " does not fit " +
                                 std::to_string(header) + " + N*" + std::to_string(recordSize)};
    }
    const std::uint64_t n = (size - header) / recordSize;
    std::vector<CardPlaceRecord> places;
    if (n == 0) return places;
    ByteCursor c(value);
    const std::uint32_t pointer = isGen2 ? c.readU16() : c.readU8();
    if (pointer >= n) return ParseError{0, pointerMessage("Places", pointer, n)};
    // The records are read straight in writing order: the size check above guarantees that
    // every one of them is there.
    places.reserve(n);
    for (std::uint64_t k = 1; k <= n; ++k) {
        // The cursor is set anew for each record because the order wraps. In the first layout with
        // pointer 1 and n=3, the offsets are 21, 1 and 11.
        c.position = header + (pointer + k) % n * recordSize;
        const CardPlaceRecord r = readPlace(c, isGen2);
        if (!isEmptyCardTime(r.entryTime)) places.push_back(r);
    }
    return places;
}

}  // namespace ddd
