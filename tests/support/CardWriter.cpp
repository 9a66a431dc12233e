/*
 * Builds driver-card downloads byte by byte for tests. The small put functions append big-endian
 * fields, the value functions combine them into the content of one card file each, and
 * driverCardRecords wraps those values in tagged records for one generation. driverCardDownload
 * joins the blocks behind a certificate record, and writeCardDownload flattens everything into the
 * final bytes. No state is kept between calls; a value depends on its arguments alone. Field order
 * and widths are the format itself, so moving one put call shifts each field after it.
 */
#include "tests/support/CardWriter.h"

#include <algorithm>
#include <stdexcept>

namespace ddd::testing {

// Keeps only the low eight bits. The wider writers depend on this: they pass shifted values
// without masking them.
void putU8(Bytes& out, std::uint32_t v) { out.push_back(static_cast<std::uint8_t>(v)); }
void putU16(Bytes& out, std::uint32_t v) {
    putU8(out, v >> 8);
    putU8(out, v);
}
// Writes the top byte, then the low sixteen bits, so 0x012345 becomes 01 23 45. Bits above 24 are
// dropped.
void putU24(Bytes& out, std::uint32_t v) {
    putU8(out, v >> 16);
    putU16(out, v);
}
void putU32(Bytes& out, std::uint32_t v) {
    putU16(out, v >> 16);
    putU16(out, v);
}

// Characters are copied as raw bytes without code page conversion, so text must already be encoded
// as the code page byte beside it says.
void putText(Bytes& out, std::string_view text, std::size_t width, std::uint8_t fill) {
    for (std::size_t i = 0; i < width; ++i)
        out.push_back(i < text.size() ? static_cast<std::uint8_t>(text[i]) : fill);
}

void putName(Bytes& out, std::uint8_t codePage, std::string_view text) {
    putU8(out, codePage);
    putText(out, text, 35);
}

void putRegistration(Bytes& out, std::uint8_t nation, std::uint8_t codePage,
                     std::string_view number) {
    putU8(out, nation);
    putU8(out, codePage);
    putText(out, number, 13);
}

namespace {

// Packs one decimal digit per four bits, lowest digit first: 365 gives 5, then 6 << 4, then 3 <<
// 8, so 0x365. Values need to stay within eight digits to fit the 32-bit result.
std::uint32_t bcd(unsigned v) {
    std::uint32_t out = 0;
    unsigned shift = 0;
    do {
        out |= (v % 10) << shift;
        v /= 10;
        shift += 4;
    } while (v != 0);
    return out;
}

// Card times are 32-bit seconds, so the upper half of a wider or negative time is lost here.
std::uint32_t time32(std::int64_t t) { return static_cast<std::uint32_t>(t); }

// Writes `value` into the cyclic `area` at `offset`, wrapping at its end.
void putCyclic(Bytes& area, std::size_t offset, const Bytes& value) {
    // The modulo needs a non-empty area whenever there are bytes to write. A value longer than the
    // area would overwrite its own start, which activityValue rules out before calling.
    for (std::size_t i = 0; i < value.size(); ++i) area[(offset + i) % area.size()] = value[i];
}

// Slot of the i-th of `count` records, oldest first, when the newest sits at `newest`.
std::size_t ringSlot(std::size_t i, std::size_t count, std::size_t capacity, std::size_t newest) {
    // Adding capacity * count first keeps the unsigned subtraction from going below zero. With 3
    // records, capacity 5 and newest 1, the slots are 4, 0 and 1. Capacity must not be 0, and if
    // count exceeds capacity, later records replace earlier ones in the same slot.
    return (newest + capacity * count - (count - 1) + i) % capacity;
}

}  // namespace

void putBcdDate(Bytes& out, unsigned year, unsigned month, unsigned day) {
    putU16(out, bcd(year));
    putU8(out, bcd(month));
    putU8(out, bcd(day));
}

Bytes writeCardDownload(const std::vector<CardRecord>& records) {
    Bytes out;
    for (const CardRecord& r : records) {
        putU16(out, r.fid);
        putU8(out, r.appendix);
        // A declared length that differs from the value's real size lets a test build truncated or
        // inconsistent records. The field has sixteen bits, so larger sizes are cut to their low
        // part.
        putU16(out, r.declaredLength < 0 ? static_cast<std::uint32_t>(r.value.size())
                                         : static_cast<std::uint32_t>(r.declaredLength));
        out.insert(out.end(), r.value.begin(), r.value.end());
    }
    return out;
}

// The counts written here are fixed and match what driverCardRecords uses by default: 12 events
// and 24 faults per group, 13776 activity bytes, 84 or 200 vehicles and 112 places. Change both
// sides together.
Bytes applicationIdentificationValue(bool gen2, std::uint8_t cardType) {
    Bytes v;
    putU8(v, cardType);
    putU16(v, gen2 ? 0x0100 : 0x0001);
    putU8(v, 12);
    putU8(v, 24);
    putU16(v, 13776);
    putU16(v, gen2 ? 200 : 84);
    // The first generation stores the place count in one byte and ends there, for 10 bytes in
    // total; the second uses two bytes and adds three more counts, for 17.
    if (!gen2) {
        putU8(v, 112);
        return v;
    }
    putU16(v, 112);
    putU16(v, 252);
    putU16(v, 56);
    putU16(v, 200);
    return v;
}

Bytes identificationValue(const IdentificationSpec& s) {
    Bytes v;
    putU8(v, s.nation);
    putText(v, s.cardNumber, 16);
    putName(v, s.codePage, s.authority);
    putU32(v, time32(s.issueDate));
    putU32(v, time32(s.validityBegin));
    putU32(v, time32(s.expiryDate));
    putName(v, s.codePage, s.surname);
    putName(v, s.codePage, s.firstNames);
    putBcdDate(v, s.birthYear, s.birthMonth, s.birthDay);
    putText(v, s.language, 2);
    return v;
}

Bytes drivingLicenceValue(std::string_view number, std::uint8_t nation) {
    Bytes v;
    putName(v, 1, "Licence Authority");
    putU8(v, nation);
    putText(v, number, 16);
    return v;
}

std::uint16_t changeWord(unsigned minute, unsigned activity, bool secondSlot, bool crew,
                         bool cardNotInserted) {
    // Activity sits in bits 11 and 12, above the eleven minute bits. Driving (3) from minute 480
    // gives 0x1800 | 0x1E0 = 0x19E0. Out-of-range arguments are masked rather than rejected, so
    // they cannot spill into neighbouring bits.
    return static_cast<std::uint16_t>((secondSlot ? 0x8000 : 0) | (crew ? 0x4000 : 0) |
                                      (cardNotInserted ? 0x2000 : 0) | ((activity & 3) << 11) |
                                      (minute & 0x7FF));
}

std::vector<DaySpec> sampleDays(std::int64_t firstDay, std::size_t count,
                                std::size_t changesPerDay) {
    std::vector<DaySpec> days(count);
    for (std::size_t d = 0; d < count; ++d) {
        DaySpec& day = days[d];
        day.dayStart = firstDay + static_cast<std::int64_t>(d) * 86400;
        // The counter starts at 1 and wraps to 0 after 9999, because two BCD bytes hold four
        // digits.
        day.presenceBcd = bcd(static_cast<unsigned>((d + 1) % 10000));
        day.distanceKm = static_cast<std::uint32_t>(100 + d % 400);
        // Dividing by one more than the number of changes leaves a stretch after the last one. Six
        // changes give a step of 205 minutes, at 0, 205 and so on up to 1025.
        const unsigned step = static_cast<unsigned>(1440 / (changesPerDay + 1));
        for (std::size_t i = 0; i < changesPerDay; ++i)
            day.changes.push_back(
                changeWord(static_cast<unsigned>(i) * step, static_cast<unsigned>((i + d) % 4)));
    }
    return days;
}

// Each record stores the length of the one before it and its own, so a reader can walk the chain
// in both directions. The days together must fit into areaSize, since later records overwrite
// whatever lies at their position.
Bytes activityValue(const std::vector<DaySpec>& days, std::size_t areaSize,
                    std::size_t oldestOffset) {
    Bytes area(areaSize, 0);
    // The max avoids a modulo by zero for an empty area. With no days that still yields a valid
    // value; with days, the size check below throws before p is used.
    std::size_t p = oldestOffset % std::max<std::size_t>(areaSize, 1);
    std::size_t newest = p;
    std::uint32_t previous = 0;
    for (const DaySpec& day : days) {
        Bytes record;
        // Twelve fixed bytes plus two per change, so a day with 12 changes takes 36 bytes.
        const auto length = static_cast<std::uint32_t>(12 + 2 * day.changes.size());
        putU16(record, previous);
        putU16(record, length);
        putU32(record, time32(day.dayStart));
        putU16(record, day.presenceBcd);
        putU16(record, day.distanceKm);
        for (std::uint16_t w : day.changes) putU16(record, w);
        if (record.size() > areaSize) throw std::invalid_argument("activity area too small");
        putCyclic(area, p, record);
        newest = p;
        previous = length;
        p = (p + length) % areaSize;
    }
    Bytes v;
    // Both pointers are offsets into the area, not into the returned value, which has these four
    // bytes in front.
    putU16(v, static_cast<std::uint32_t>(days.empty() ? 0 : oldestOffset % areaSize));
    putU16(v, static_cast<std::uint32_t>(days.empty() ? 0 : newest));
    v.insert(v.end(), area.begin(), area.end());
    return v;
}

Bytes vehiclesUsedValue(bool gen2, const std::vector<VehicleSpec>& oldestFirst,
                        std::size_t capacity, std::size_t newestIndex) {
    // The slot size must equal the bytes put below: 31 for the common fields, plus 17 for the
    // vehicle number in the second generation. A mismatch would misalign the slots or write past
    // the last one.
    const std::size_t size = gen2 ? 48 : 31;
    Bytes slots(capacity * size, 0);
    for (std::size_t i = 0; i < oldestFirst.size() && capacity != 0; ++i) {
        const VehicleSpec& s = oldestFirst[i];
        Bytes r;
        putU24(r, s.odometerBegin);
        putU24(r, s.odometerEnd);
        putU32(r, time32(s.firstUse));
        putU32(r, time32(s.lastUse));
        putRegistration(r, s.nation, 1, s.registration);
        putU16(r, s.counterBcd);
        if (gen2) putText(r, s.vin, 17);
        const std::size_t slot = ringSlot(i, oldestFirst.size(), capacity, newestIndex);
        std::copy(r.begin(), r.end(), slots.begin() + static_cast<long>(slot * size));
    }
    Bytes v;
    putU16(v, static_cast<std::uint32_t>(newestIndex));
    v.insert(v.end(), slots.begin(), slots.end());
    return v;
}

Bytes placesValue(bool gen2, const std::vector<PlaceSpec>& oldestFirst, std::size_t capacity,
                  std::size_t newestIndex) {
    // Ten bytes of common fields, plus 11 for the position data in the second generation. As with
    // vehicles, this must match the fields written below.
    const std::size_t size = gen2 ? 21 : 10;
    Bytes slots(capacity * size, 0);
    for (std::size_t i = 0; i < oldestFirst.size() && capacity != 0; ++i) {
        const PlaceSpec& s = oldestFirst[i];
        Bytes r;
        putU32(r, time32(s.entryTime));
        putU8(r, s.entryType);
        putU8(r, s.country);
        putU8(r, s.region);
        putU24(r, s.odometer);
        if (gen2) {
            putU32(r, time32(s.gnssTime));
            putU8(r, s.gnssAccuracy);
            // Masking keeps the low 24 bits in two's complement, so a latitude of -1 is stored as
            // FF FF FF.
            putU24(r, static_cast<std::uint32_t>(s.latitude) & 0xFFFFFF);
            putU24(r, static_cast<std::uint32_t>(s.longitude) & 0xFFFFFF);
        }
        const std::size_t slot = ringSlot(i, oldestFirst.size(), capacity, newestIndex);
        std::copy(r.begin(), r.end(), slots.begin() + static_cast<long>(slot * size));
    }
    Bytes v;
    if (gen2)
        putU16(v, static_cast<std::uint32_t>(newestIndex));
    else
        putU8(v, static_cast<std::uint32_t>(newestIndex));
    v.insert(v.end(), slots.begin(), slots.end());
    return v;
}

Bytes eventsValue(std::uint32_t groups, std::uint32_t perGroup,
                  const std::vector<EventSpec>& records) {
    Bytes v;
    for (const EventSpec& e : records) {
        putU8(v, e.type);
        putU32(v, time32(e.begin));
        putU32(v, time32(e.end));
        putRegistration(v, 0x0D, 1, e.registration);
    }
    // Pads to full size but never cuts: surplus records make the value longer than the groups
    // allow. Widening groups first keeps the product from overflowing 32 bits.
    v.resize(std::max<std::size_t>(v.size(), std::size_t{groups} * perGroup * 24), 0);
    return v;
}

Bytes controlActivityValue(std::int64_t controlTime, std::uint8_t controlType) {
    Bytes v;
    putU8(v, controlType);
    putU32(v, time32(controlTime));
    putU8(v, 3);  // control card
    putU8(v, 0x0D);
    putText(v, "K000000000000001", 16);
    putRegistration(v, 0x0D, 1, "B CD 456");
    putU32(v, time32(controlTime - 28 * 86400));
    putU32(v, time32(controlTime));
    return v;
}

Bytes currentUsageValue(std::int64_t sessionOpen, std::string_view registration) {
    Bytes v;
    putU32(v, time32(sessionOpen));
    putRegistration(v, 0x0D, 1, registration);
    return v;
}

Bytes cardDownloadValue(std::int64_t time) {
    Bytes v;
    putU32(v, time32(time));
    return v;
}

// Records go out in the given order, with no ring placement, padding or limit; the caller must
// supply a pointer that fits that order.
Bytes specificConditionsValue(bool gen2,
                              const std::vector<std::pair<std::int64_t, std::uint8_t>>& stored,
                              std::uint16_t newestPointer) {
    Bytes v;
    if (gen2) putU16(v, newestPointer);
    for (const auto& [time, type] : stored) {
        putU32(v, time32(time));
        putU8(v, type);
    }
    return v;
}

namespace {

// The newest `capacity` of `oldestFirst` written to a ring whose newest record sits a few slots
// before its end, so full rings wrap.
template <typename Spec, typename Write>
Bytes ringValue(const std::vector<Spec>& oldestFirst, std::size_t capacity, Write write) {
    const std::size_t count = std::min(oldestFirst.size(), capacity);
    const std::vector<Spec> kept(oldestFirst.end() - static_cast<long>(count), oldestFirst.end());
    // This puts the oldest kept record in slot capacity - 3, so four or more records wrap. A full
    // ring of 84 has its newest in slot 80 and its oldest in 81. Capacity must be at least 3, or
    // the subtraction can underflow.
    const std::size_t newest = count == 0 ? 0 : (count - 1 + capacity - 3) % capacity;
    return write(kept, capacity, newest);
}

}  // namespace

std::vector<CardRecord> driverCardRecords(const DriverCardSpec& s, bool gen2) {
    const std::uint8_t appendix = gen2 ? 2 : 0;
    std::vector<CardRecord> records;
    // An omitted first-generation file loses its signature too, because the return comes before
    // both pushes. Signatures are filler bytes under the next appendix number, not computed over
    // the value.
    auto add = [&](std::uint16_t fid, Bytes value) {
        if (!gen2 && std::find(s.gen1Without.begin(), s.gen1Without.end(), fid) != s.gen1Without.end())
            return;
        records.push_back({fid, appendix, std::move(value)});
        if (s.signatures)
            records.push_back(
                {fid, static_cast<std::uint8_t>(appendix + 1), Bytes(gen2 ? 64 : 128, 0x5A)});
    };
    add(0x0501, applicationIdentificationValue(gen2));
    add(0x0520, identificationValue(s.identification));
    // Takes the shared list by value, so appending the extra records leaves the spec unchanged for
    // the other generation's block.
    const auto withGen2Only = [gen2](auto both, const auto& only) {
        if (gen2) both.insert(both.end(), only.begin(), only.end());
        return both;
    };
    add(0x0502, eventsValue(gen2 ? 11 : 6, 12, withGen2Only(s.events, s.gen2OnlyEvents)));
    add(0x0503, eventsValue(2, 24, withGen2Only(s.faults, s.gen2OnlyFaults)));
    add(0x0504, activityValue(s.days, s.activityArea, s.activityOldest));
    std::vector<VehicleSpec> vehicles = gen2 && s.gen2Vehicles ? *s.gen2Vehicles : s.vehicles;
    // Inserted in front because the list runs oldest first. If the total exceeds 200, ringValue
    // drops these first.
    if (gen2) vehicles.insert(vehicles.begin(), s.gen2OnlyVehicles.begin(), s.gen2OnlyVehicles.end());
    add(0x0505,
        ringValue(vehicles, gen2 ? 200 : 84, [&](const auto& kept, auto cap, auto newest) {
            return vehiclesUsedValue(gen2, kept, cap, newest);
        }));
    add(0x0506, ringValue(s.places, 112, [&](const auto& kept, auto cap, auto newest) {
            return placesValue(gen2, kept, cap, newest);
        }));
    add(0x0507, currentUsageValue(s.lastDownload - 3600));
    add(0x0508, controlActivityValue(s.lastDownload - 86400));
    add(0x050E, cardDownloadValue(s.lastDownload));
    add(0x0521, drivingLicenceValue("D123456789"));
    const auto conditions = withGen2Only(s.conditions, s.gen2OnlyConditions);
    add(0x0522, specificConditionsValue(
                    gen2, conditions,
                    static_cast<std::uint16_t>(gen2 && !conditions.empty() ? conditions.size() - 1 : 0)));
    // These are pushed directly rather than through add, so they get no signature record even when
    // signatures are on.
    if (gen2) {
        // Second-generation files this parser does not decode: GNSS places, vehicle units.
        records.push_back({0x0523, 2, Bytes(2 + 252 * 18, 0)});
        records.push_back({0x0524, 2, Bytes(2 + 200 * 10, 0)});
    }
    return records;
}

Bytes driverCardDownload(const DriverCardSpec& s) {
    std::vector<CardRecord> records;
    // Certificates come first, as in real downloads; they are opaque here.
    records.push_back({0xC100, static_cast<std::uint8_t>(s.gen1 ? 0 : 2), Bytes(194, 0x11)});
    // The first-generation block precedes the second. With both flags off, the download holds just
    // the certificate record.
    if (s.gen1) {
        auto block = driverCardRecords(s, false);
        records.insert(records.end(), block.begin(), block.end());
    }
    if (s.gen2) {
        auto block = driverCardRecords(s, true);
        records.insert(records.end(), block.begin(), block.end());
    }
    return writeCardDownload(records);
}

// The first-generation flag stays at its default of true, so both blocks are written from the same
// lists.
Bytes fullGen2DriverCard() {
    DriverCardSpec s;
    s.gen2 = true;
    s.days = sampleDays(kDay2024, 365, 12);
    // 365 days of 36 bytes take 13140 of the 13776 bytes. The newest record starts at 5000 + 364 *
    // 36 - 13776 = 4328, and the one starting at 13748 is split, with 8 bytes at the front of the
    // area.
    s.activityOldest = 5000;  // a year of days that wraps around the end of the area
    s.vehicles.clear();
    // Fills all 200 second-generation slots; the first-generation block keeps the newest 84 of
    // these.
    for (int i = 0; i < 200; ++i) {
        VehicleSpec v;
        v.firstUse = kDay2024 + i * 86400 + 3600;
        v.lastUse = v.firstUse + 8 * 3600;
        v.odometerBegin = 10000 + 300 * static_cast<std::uint32_t>(i);
        v.odometerEnd = v.odometerBegin + 250;
        s.vehicles.push_back(v);
    }
    // Exactly fills the 112 place slots, with an entry every twelve hours over 56 days.
    s.places.assign(112, PlaceSpec{});
    for (std::size_t i = 0; i < s.places.size(); ++i)
        s.places[i].entryTime = kDay2024 + static_cast<std::int64_t>(i) * 43200;
    s.events.assign(40, EventSpec{});
    return driverCardDownload(s);
}

}  // namespace ddd::testing
