/*
 * Turns plain spec values into the bytes of a synthetic vehicle-unit download, and cuts an
 * existing download down to chosen blocks. Both writers walk a VuSpec in the same order and append
 * one block per part, each starting with 0x76 and a TREP. First-generation data is a run of bare
 * fields and counted lists, so a reader must know every width to find the next field.
 * Second-generation data is a run of arrays whose five-byte headers give record size and count.
 * Record functions build single records, the array helpers fit them to size, and keepVuBlocks
 * walks the same headers to find each block's end.
 */
#include "tests/support/VuWriter.h"

#include <algorithm>

#include "ddd/tacho/CardContainer.h"
#include "ddd/tacho/VuParse.h"

namespace ddd::testing {

// `more` must be a different vector from `out`: inserting a vector's own range into itself is
// undefined, as growth can invalidate the iterators being read.
void appendBytes(Bytes& out, const Bytes& more) { out.insert(out.end(), more.begin(), more.end()); }

Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) appendBytes(out, p);
    return out;
}

namespace {

constexpr std::size_t kGen1CertificateSize = 194;
constexpr std::uint16_t kGen2SignatureSize = 64;

// Writes exactly `width` bytes: with width 4, {1, 2} becomes 1 2 0 0 and {1, 2, 3, 4, 5} loses the
// 5. That keeps what follows at its offset, but a record that outgrows its array's record size
// loses its tail without any error, so change both together.
void putFixed(Bytes& out, const Bytes& bytes, std::size_t width) {
    for (std::size_t i = 0; i < width; ++i) out.push_back(i < bytes.size() ? bytes[i] : 0);
}

// Card type, nation and the 16-byte number (first generation full card number).
void putCard(Bytes& out, const VuCardIwSpec& card) {
    putU8(out, card.cardType);
    putU8(out, card.cardNation);
    putText(out, card.cardNumber, 16);
}

// The part of a card insertion record both generations share, up to the card number.
void putCardHolder(Bytes& out, const VuCardIwSpec& card) {
    putName(out, card.codePage, card.surname);
    putName(out, card.codePage, card.firstNames);
    putCard(out, card);
}

// Insertion to withdrawal odometer.
void putInsertion(Bytes& out, const VuCardIwSpec& card) {
    // Fifteen bytes in both generations: 4 + 3 + 1 + 4 + 3.
    putU32(out, card.insertionTime);
    putU24(out, card.odometerAtInsertion);
    putU8(out, card.slot);
    putU32(out, card.withdrawalTime);
    putU24(out, card.odometerAtWithdrawal);
}

// Eleven bytes: 4 for the time, 1 for the accuracy and 3 for each coordinate. The record sizes
// declared in vuGen2Activities count on this width.
void putPosition(Bytes& out, std::uint32_t time, std::uint32_t lat, std::uint32_t lon) {
    putU32(out, time);
    putU8(out, 1);  // accuracy
    putU24(out, lat);
    putU24(out, lon);
}

Bytes signatureArray(std::uint8_t fill) {
    // A single 64-byte record, so the array takes 5 + 64 = 69 bytes.
    return vuArray(0x08, kGen2SignatureSize, {Bytes(kGen2SignatureSize, fill)});
}

// Builds the records first, because the header that vuArray writes ahead of them needs their
// count. An empty list still gives an array: five header bytes with a count of 0.
template <class T, class F>
Bytes arrayOf(std::uint8_t type, std::uint16_t size, const std::vector<T>& items, F record) {
    std::vector<Bytes> records;
    for (const T& item : items) records.push_back(record(item));
    return vuArray(type, size, records);
}

Bytes u32Record(std::uint32_t v) {
    Bytes r;
    putU32(r, v);
    return r;
}

}  // namespace

VuSpeedSpec vuSpeedMinute(std::uint32_t start, std::uint8_t kmh) {
    VuSpeedSpec s;
    s.start = start;
    s.speeds.fill(kmh);
    return s;
}

// ---- first generation ----

Bytes vuGen1Block(std::uint8_t trep, const Bytes& data, std::uint8_t signatureFill) {
    // The block is the data plus 130 bytes. No length is stored, so the end can only be found from
    // the layout of the data; keepVuBlocks relies on the 128 bytes behind it.
    Bytes out{0x76, trep};
    appendBytes(out, data);
    out.insert(out.end(), 128, signatureFill);
    return out;
}

Bytes vuGen1Overview(const VuSpec& spec) {
    Bytes d;
    // Both certificates fill their full width even when the spec leaves them empty, so the VIN
    // starts at offset 388 of the data in every case.
    putFixed(d, spec.memberStateCertificate, kGen1CertificateSize);
    putFixed(d, spec.vuCertificate, kGen1CertificateSize);
    putText(d, spec.vin, 17);
    putU8(d, spec.nation);
    putU8(d, spec.plateCodePage);
    putText(d, spec.plate, 13);
    putU32(d, spec.currentTime);
    putU32(d, spec.downloadableBegin);
    putU32(d, spec.downloadableEnd);
    putU8(d, 0);  // card slots status
    putU32(d, spec.lastDownloadTime);
    d.insert(d.end(), 18, 0);  // card number of the last download
    putName(d, 1, "");         // company or workshop name
    // A count of 0 ends its list at once. A nonzero count here or in the next line would need its
    // records written right behind it.
    putU8(d, 0);               // company locks
    putU8(d, 0);               // control activities
    return vuGen1Block(0x01, d, spec.signatureFill);
}

Bytes vuGen1Activities(const VuDaySpec& day, std::uint8_t signatureFill) {
    // The day's GNSS, border and load lists and the coordinates of its places have no field in
    // this layout and are left out.
    Bytes d;
    putU32(d, day.date);
    putU24(d, day.odometerMidnight);
    // Each list follows its own count, and the width of that count is part of the layout: two
    // bytes for cards, activity words and conditions, one for places.
    putU16(d, static_cast<std::uint32_t>(day.cardIw.size()));
    for (const VuCardIwSpec& card : day.cardIw) {
        putCardHolder(d, card);
        putU32(d, 0);  // card expiry date
        putInsertion(d, card);
        d.insert(d.end(), 20, 0);  // previous vehicle, manual input flag
    }
    putU16(d, static_cast<std::uint32_t>(day.activityWords.size()));
    for (std::uint16_t w : day.activityWords) putU16(d, w);
    // One byte holds the count, so a day should describe at most 255 places.
    putU8(d, static_cast<std::uint32_t>(day.places.size()));
    for (const VuPlaceSpec& place : day.places) {
        d.insert(d.end(), 18, 0);  // card number
        putU32(d, place.time);
        putU8(d, place.entryType);
        putU8(d, place.country);
        putU8(d, place.region);
        putU24(d, place.odometer);
    }
    putU16(d, static_cast<std::uint32_t>(day.conditions.size()));
    for (const VuConditionSpec& c : day.conditions) {
        putU32(d, c.time);
        putU8(d, c.type);
    }
    return vuGen1Block(0x02, d, signatureFill);
}

Bytes vuGen1Events(const VuEventsSpec& events, std::uint8_t signatureFill) {
    Bytes d;
    // `size` is the whole record. Type, purpose and the two times take 1 + 1 + 4 + 4 = 10 bytes
    // and zeros fill the rest: 72 for a fault of 82, 73 for an event of 83. A size below 10 would
    // wrap around in the unsigned subtraction.
    auto putEvents = [&d](const std::vector<VuEventSpec>& list, std::size_t size) {
        putU8(d, static_cast<std::uint32_t>(list.size()));
        for (const VuEventSpec& e : list) {
            putU8(d, e.type);
            putU8(d, e.purpose);
            putU32(d, e.begin);
            putU32(d, e.end);
            d.insert(d.end(), size - 10, 0);
        }
    };
    putEvents(events.faults, 82);
    putEvents(events.events, 83);
    putU32(d, events.lastControlTime);
    putU32(d, events.firstOverspeedSince);
    putU8(d, events.overspeedCountSince);
    putU8(d, static_cast<std::uint32_t>(events.overspeeds.size()));
    for (const VuOverspeedSpec& o : events.overspeeds) {
        putU16(d, 0x0700);  // event type, record purpose
        putU32(d, o.begin);
        putU32(d, o.end);
        putU8(d, o.maxSpeed);
        putU8(d, o.averageSpeed);
        // Brings the record to 2 + 4 + 4 + 1 + 1 + 19 = 31 bytes.
        d.insert(d.end(), 19, 0);
    }
    putU8(d, static_cast<std::uint32_t>(events.timeAdjustments.size()));
    for (const auto& [oldTime, newTime] : events.timeAdjustments) {
        putU32(d, oldTime);
        putU32(d, newTime);
        // Brings the record to 4 + 4 + 90 = 98 bytes.
        d.insert(d.end(), 90, 0);
    }
    return vuGen1Block(0x03, d, signatureFill);
}

Bytes vuGen1Speed(const std::vector<VuSpeedSpec>& blocks, std::uint8_t signatureFill) {
    Bytes d;
    // Each block behind the count takes 64 bytes: the start time and 60 speeds.
    putU16(d, static_cast<std::uint32_t>(blocks.size()));
    for (const VuSpeedSpec& b : blocks) {
        putU32(d, b.start);
        d.insert(d.end(), b.speeds.begin(), b.speeds.end());
    }
    return vuGen1Block(0x04, d, signatureFill);
}

Bytes vuGen1Technical(std::uint8_t calibrations, std::uint8_t signatureFill) {
    // A fixed part of 136 blanks, the count, then 167 zero bytes per calibration. Two calibrations
    // give 136 + 1 + 334 = 471 bytes of data.
    Bytes d(136, 0x20);
    putU8(d, calibrations);
    d.insert(d.end(), std::size_t{167} * calibrations, 0);
    return vuGen1Block(0x05, d, signatureFill);
}

Bytes writeVuGen1(const VuSpec& spec) {
    Bytes out;
    // This order is the file order of the blocks; writeVuGen2 keeps the same one.
    if (spec.overview) appendBytes(out, vuGen1Overview(spec));
    for (const VuDaySpec& day : spec.days)
        appendBytes(out, vuGen1Activities(day, spec.signatureFill));
    // Tests whether the optional is set, not whether it has content: an empty VuEventsSpec still
    // writes a block with zero counts.
    if (spec.events) appendBytes(out, vuGen1Events(*spec.events, spec.signatureFill));
    for (const auto& blocks : spec.speed) appendBytes(out, vuGen1Speed(blocks, spec.signatureFill));
    // A value of 0 is set as well, and writes a technical block without calibrations.
    if (spec.calibrations)
        appendBytes(out, vuGen1Technical(*spec.calibrations, spec.signatureFill));
    return out;
}

// ---- second generation ----

Bytes vuArray(std::uint8_t type, std::uint16_t recordSize, const std::vector<Bytes>& records) {
    // The size written is 5 + recordSize * count, whatever the lengths of the records: two records
    // of size 4 give 13 bytes.
    Bytes out;
    putU8(out, type);
    putU16(out, recordSize);
    putU16(out, static_cast<std::uint32_t>(records.size()));
    for (const Bytes& r : records) putFixed(out, r, recordSize);
    return out;
}

Bytes vuArrayRaw(std::uint8_t type, std::uint16_t recordSize, std::uint16_t count,
                 const Bytes& records) {
    // Size and count are not compared with `records`, so the header may promise more or less than
    // follows.
    Bytes out;
    putU8(out, type);
    putU16(out, recordSize);
    putU16(out, count);
    appendBytes(out, records);
    return out;
}

Bytes vuGen2Block(std::uint8_t trep, const std::vector<Bytes>& arrays) {
    // Adds no signature: the caller passes it as the last array.
    Bytes out{0x76, trep};
    for (const Bytes& a : arrays) appendBytes(out, a);
    return out;
}

Bytes vuGen2CardIwRecord(const VuCardIwSpec& card) {
    Bytes r;
    putCardHolder(r, card);
    // Generation and expiry date sit between the card number and the insertion data; the first
    // generation has only the expiry date there.
    putU8(r, 2);   // card generation
    putU32(r, 0);  // card expiry date
    putInsertion(r, card);
    // 131 is also the record size vuGen2Activities declares for this array; the two must change
    // together.
    r.resize(131, 0);  // previous vehicle, manual input flag
    return r;
}

Bytes vuGen2PlaceRecord(const VuPlaceSpec& place, std::uint8_t version) {
    // The size comes to 19 + 10 + 11 = 40 bytes, and 41 with the status byte of the second
    // version. vuGen2Activities declares the same two sizes.
    Bytes r(19, 0);  // card number and generation
    putU32(r, place.time);
    putU8(r, place.entryType);
    putU8(r, place.country);
    putU8(r, place.region);
    putU24(r, place.odometer);
    putPosition(r, place.time, place.latitude, place.longitude);
    if (version >= kVuGen2V2) putU8(r, 0);  // authentication status
    return r;
}

Bytes vuGen2GnssRecord(const VuGnssSpec& gnss, std::uint8_t version) {
    Bytes r;
    putU32(r, gnss.time);
    // The new size includes the 4 time bytes already written, so this adds 38 zeros. Position and
    // odometer then bring the record to 56 bytes, or 57 in the second version.
    r.resize(42, 0);  // driver and co-driver card numbers
    putPosition(r, gnss.time, gnss.latitude, gnss.longitude);
    if (version >= kVuGen2V2) putU8(r, 0);
    putU24(r, gnss.odometer);
    return r;
}

Bytes vuGen2BorderRecord(const VuBorderSpec& border) {
    // 38 zeros, then 2 + 11 + 1 + 3 bytes make 55. The time of the crossing appears only inside
    // the position.
    Bytes r(38, 0);
    putU8(r, border.countryLeft);
    putU8(r, border.countryEntered);
    putPosition(r, border.time, border.latitude, border.longitude);
    putU8(r, 0);
    putU24(r, border.odometer);
    return r;
}

Bytes vuGen2LoadRecord(const VuLoadSpec& load) {
    Bytes r;
    putU32(r, load.time);
    putU8(r, load.operationType);
    // Adds 38 zeros behind the 5 bytes written so far; the whole record is 43 + 11 + 1 + 3 = 58
    // bytes.
    r.resize(43, 0);
    putPosition(r, load.time, load.latitude, load.longitude);
    putU8(r, 0);
    putU24(r, load.odometer);
    return r;
}

Bytes vuGen2EventRecord(const VuEventSpec& event, bool fault) {
    Bytes r;
    putU8(r, event.type);
    putU8(r, event.purpose);
    putU32(r, event.begin);
    putU32(r, event.end);
    // The first ten bytes are the same for both kinds; only the zero tail differs, 76 bytes for a
    // fault and 81 for an event.
    r.resize(fault ? 86 : 91, 0);
    return r;
}

Bytes vuGen2Overview(const VuSpec& spec, std::uint8_t version) {
    // An empty certificate becomes an array with no records. vuArray would instead announce one
    // record of zero bytes. Otherwise the record size is the certificate's own length, so nothing
    // is padded or cut.
    auto certificate = [](std::uint8_t type, const Bytes& cert) {
        return cert.empty() ? vuArrayRaw(type, 0, 0)
                            : vuArray(type, static_cast<std::uint16_t>(cert.size()), {cert});
    };
    Bytes vin;
    putText(vin, spec.vin, 17);
    Bytes registration;
    // The nation makes the record 15 bytes instead of 14. The choice of array type and size below
    // must follow the same version test.
    if (version >= kVuGen2V2) putU8(registration, spec.nation);
    putU8(registration, spec.plateCodePage);
    putText(registration, spec.plate, 13);
    Bytes period;
    putU32(period, spec.downloadableBegin);
    putU32(period, spec.downloadableEnd);
    Bytes download = u32Record(spec.lastDownloadTime);
    // Keeps the 4 time bytes in front and fills the remaining 55 with zeros.
    download.resize(59, 0);
    // The version supplies the high digit of the TREP and the block kind the low one: 0x30 | 0x01
    // is 0x31.
    return vuGen2Block(
        version | 0x01,
        {certificate(0x04, spec.memberStateCertificate), certificate(0x0F, spec.vuCertificate),
         vuArray(0x0A, 17, {vin}),
         version >= kVuGen2V2 ? vuArray(0x24, 15, {registration})
                              : vuArray(0x0B, 14, {registration}),
         vuArray(0x03, 4, {u32Record(spec.currentTime)}), vuArray(0x13, 8, {period}),
         vuArray(0x02, 1, {Bytes{0}}), vuArray(0x14, 59, {download}), vuArrayRaw(0x10, 99, 0),
         vuArrayRaw(0x11, 32, 0), signatureArray(spec.signatureFill)});
}

Bytes vuGen2Activities(const VuDaySpec& day, std::uint8_t version, std::uint8_t signatureFill) {
    Bytes odometer;
    putU24(odometer, day.odometerMidnight);
    const bool v2 = version >= kVuGen2V2;
    // Every list gets its array, also when the day has no entries for it. The sizes that depend on
    // the version must match what the record functions write.
    std::vector<Bytes> arrays{
        vuArray(0x06, 4, {u32Record(day.date)}),
        vuArray(0x05, 3, {odometer}),
        arrayOf(0x0D, 131, day.cardIw, vuGen2CardIwRecord),
        arrayOf(0x01, 2, day.activityWords,
                [](std::uint16_t w) {
                    // High byte first: 0x1234 becomes 12 34.
                    return Bytes{std::uint8_t(w >> 8), std::uint8_t(w)};
                }),
        arrayOf(0x1C, v2 ? 41 : 40, day.places,
                [version](const VuPlaceSpec& p) { return vuGen2PlaceRecord(p, version); }),
        arrayOf(0x16, v2 ? 57 : 56, day.gnss,
                [version](const VuGnssSpec& g) { return vuGen2GnssRecord(g, version); }),
        arrayOf(0x09, 5, day.conditions,
                [](const VuConditionSpec& c) {
                    Bytes r = u32Record(c.time);
                    putU8(r, c.type);
                    return r;
                }),
    };
    // These two arrays exist only in the second version, so border crossings and load operations
    // of the spec are dropped for the first.
    if (v2) {
        arrays.push_back(arrayOf(0x22, 55, day.borderCrossings, vuGen2BorderRecord));
        arrays.push_back(arrayOf(0x23, 58, day.loadUnload, vuGen2LoadRecord));
    }
    // Added after the optional arrays, so that the signature stays last in both versions.
    arrays.push_back(signatureArray(signatureFill));
    return vuGen2Block(version | 0x02, arrays);
}

Bytes vuGen2Events(const VuEventsSpec& events, std::uint8_t version, std::uint8_t signatureFill) {
    // The three values share one record of 4 + 4 + 1 = 9 bytes.
    Bytes control;
    putU32(control, events.lastControlTime);
    putU32(control, events.firstOverspeedSince);
    putU8(control, events.overspeedCountSince);
    return vuGen2Block(version | 0x03,
                       {arrayOf(0x18, 86, events.faults,
                                [](const VuEventSpec& e) { return vuGen2EventRecord(e, true); }),
                        arrayOf(0x15, 91, events.events,
                                [](const VuEventSpec& e) { return vuGen2EventRecord(e, false); }),
                        vuArray(0x1A, 9, {control}),
                        arrayOf(0x1B, 32, events.overspeeds,
                                [](const VuOverspeedSpec& o) {
                                    // Only 12 bytes are filled here; vuArray pads the record to
                                    // 32.
                                    Bytes r{0x07, 0x00};
                                    putU32(r, o.begin);
                                    putU32(r, o.end);
                                    putU8(r, o.maxSpeed);
                                    putU8(r, o.averageSpeed);
                                    return r;
                                }),
                        arrayOf(0x1E, 99, events.timeAdjustments,
                                [](const std::pair<std::uint32_t, std::uint32_t>& t) {
                                    // Likewise 8 bytes, padded to 99.
                                    Bytes r = u32Record(t.first);
                                    putU32(r, t.second);
                                    return r;
                                }),
                        signatureArray(signatureFill)});
}

Bytes vuGen2Speed(const std::vector<VuSpeedSpec>& blocks, std::uint8_t version,
                  std::uint8_t signatureFill) {
    // A record is the start time and 60 speeds, 64 bytes, so nothing is padded.
    return vuGen2Block(version | 0x04, {arrayOf(0x12, 64, blocks,
                                                [](const VuSpeedSpec& b) {
                                                    Bytes r = u32Record(b.start);
                                                    r.insert(r.end(), b.speeds.begin(),
                                                             b.speeds.end());
                                                    return r;
                                                }),
                                        signatureArray(signatureFill)});
}

Bytes vuGen2Technical(std::uint8_t calibrations, std::uint8_t version, std::uint8_t signatureFill) {
    // With 0 calibrations their array remains as a header with count 0.
    return vuGen2Block(version | 0x05,
                       {vuArray(0x19, 116, {Bytes(116, 0x20)}), vuArray(0x20, 28, {Bytes(28, 0)}),
                        vuArray(0x0C, 168, std::vector<Bytes>(calibrations, Bytes(168, 0))),
                        signatureArray(signatureFill)});
}

Bytes writeVuGen2(const VuSpec& spec, std::uint8_t version) {
    Bytes out;
    if (spec.overview) appendBytes(out, vuGen2Overview(spec, version));
    for (const VuDaySpec& day : spec.days)
        appendBytes(out, vuGen2Activities(day, version, spec.signatureFill));
    if (spec.events) appendBytes(out, vuGen2Events(*spec.events, version, spec.signatureFill));
    for (const auto& blocks : spec.speed)
        appendBytes(out, vuGen2Speed(blocks, version, spec.signatureFill));
    if (spec.calibrations)
        appendBytes(out, vuGen2Technical(*spec.calibrations, version, spec.signatureFill));
    return out;
}

Bytes keepVuBlocks(const Bytes& download, std::initializer_list<std::uint8_t> kinds) {
    // Compares the low digit only, so kind 2 matches 0x02, 0x22 and 0x32 alike.
    const auto wanted = [&](std::uint8_t trep) {
        return std::find(kinds.begin(), kinds.end(), static_cast<std::uint8_t>(trep & 0x0F)) != kinds.end();
    };
    Bytes out;
    if (isGen1VuDownload(download)) {
        const VuGen1Framing framing = frameVuDownloadGen1(download);
        // A first-generation block has no headers to walk, so its limits come from the framing.
        // Without them no block can be cut out, not even the leading ones.
        if (!framing.framed) return {};
        for (const VuBlockFrame& block : framing.blocks) {
            if (!wanted(block.trep)) continue;
            // The copied range runs from the block's start to the end of its 128 signature bytes,
            // so a kept block stays byte for byte the same.
            out.insert(out.end(), download.begin() + static_cast<std::ptrdiff_t>(block.blockOffset),
                       download.begin() + static_cast<std::ptrdiff_t>(block.signatureOffset + 128));
        }
        return out;
    }
    // Second generation: 76, the TREP, then record arrays (type, 2-byte size, 2-byte count) up to
    // the next block.
    const std::size_t size = download.size();
    std::size_t at = 0;
    while (at < size) {
        // Each round must start on a block's 0x76 with a TREP behind it. Any failure in this loop
        // returns an empty result and discards blocks already copied.
        if (download[at] != 0x76 || size - at < 2) return {};
        const std::size_t begin = at;
        const std::uint8_t trep = download[at + 1];
        at += 2;
        // Between arrays, 0x76 means the next block. The value is looked at only where an array
        // type may stand, so a 0x76 inside a record does not end the block.
        while (at < size && download[at] != 0x76) {
            if (size - at < 5) return {};
            // High byte first: the header 06 00 04 00 01 gives length 4 and count 1, so the array
            // takes 9 bytes.
            const std::size_t length = std::size_t{download[at + 1]} << 8 | download[at + 2];
            const std::size_t count = std::size_t{download[at + 3]} << 8 | download[at + 4];
            // Compares with the bytes left behind the header. The subtraction cannot wrap, because
            // at least five bytes were found above.
            if (size - at - 5 < length * count) return {};
            at += 5 + length * count;
        }
        // Unwanted blocks are walked in full too, since only their arrays tell where the next
        // block starts.
        if (wanted(trep)) out.insert(out.end(), download.begin() + static_cast<std::ptrdiff_t>(begin),
                                     download.begin() + static_cast<std::ptrdiff_t>(at));
    }
    return out;
}

}  // namespace ddd::testing
