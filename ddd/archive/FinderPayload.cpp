/*
 * Packs finder facts into a payload head plus shared record blobs, and reads them back in stages.
 * Encoding interns each text, appends the records to one buffer and adds them to the pool in a
 * single call, leaving their references in the payload. Reading first checks the head and its
 * references, then decodes each referenced blob by the kind at its start; a full expansion does
 * both and copies the texts out. A separate walk passes over the same layout only to collect the
 * text references. Encoder, decoders and that walk must agree on field order, so a change to one
 * has to be made in the others.
 */
#include "ddd/archive/FinderPayload.h"

#include <algorithm>

namespace ddd::archive {
namespace {

// Each blob begins with its kind, so a vehicle use is never decoded as an insertion, and the two
// never have equal bytes.
constexpr std::uint64_t kUseBlob = 1;
constexpr std::uint64_t kInsertionBlob = 2;

// Bounds every text index against the pool before it is used for a lookup: in a pool of 5 strings,
// 4 passes and 5 fails.
bool readIndex(ByteReader& reader, const Section::ReadLock& lock, std::uint32_t& index) {
    return reader.readVarint32(index) && index < lock.poolSize();
}

// The blob of a record, appended to the caller's buffer: a payload's records are encoded under
// the section's lock one after another, and added to the pools together.
void putUseBlob(std::string& blob, const CardVehicleUse& use, Section::Pools& pools) {
    // The kind and then the texts come first because finderPoolUse reads only this leading part of
    // a blob.
    putVarint(blob, kUseBlob);
    putVarint(blob, pools.intern(use.registration));
    putVarint(blob, pools.intern(use.vin));
    putVarint(blob, use.nation);
    // Times and odometer values are signed, and zigzag maps 0, -1, 1 to 0, 1, 2, so small negative
    // values stay short.
    putZigzag(blob, use.firstUse);
    putZigzag(blob, use.lastUse);
    putZigzag(blob, use.odometerBegin);
    putZigzag(blob, use.odometerEnd);
}

void putInsertionBlob(std::string& blob, const VuCardInsertion& iw, Section::Pools& pools) {
    putVarint(blob, kInsertionBlob);
    putVarint(blob, pools.intern(iw.surname));
    putVarint(blob, pools.intern(iw.firstNames));
    putVarint(blob, pools.intern(iw.cardNumber));
    putVarint(blob, iw.slot);
    putZigzag(blob, iw.insertion);
    putZigzag(blob, iw.withdrawal);
    // The unsigned odometer goes through a signed type here and is cast back in
    // expandFinderPayload, which restores every value exactly.
    putZigzag(blob, static_cast<std::int64_t>(iw.odometerAtInsertion));
    putZigzag(blob, static_cast<std::int64_t>(iw.odometerAtWithdrawal));
}

}  // namespace

Section::Payload encodeFileFactsPooled(const FileFacts& facts, Section::Pools& pools) {
    Section::Payload payload;
    std::string blobs;
    std::vector<std::uint32_t> ends;
    // Exactly one end is pushed per record, so this room suffices for whichever half is encoded.
    ends.reserve(facts.card ? facts.vehicleUses.size() : facts.cardInsertions.size());
    putVarint(payload.bytes, facts.card ? 1 : 0);
    if (facts.card) {
        putVarint(payload.bytes, facts.identified);
        putVarint(payload.bytes, pools.intern(facts.cardNumber));
        putVarint(payload.bytes, pools.intern(facts.surname));
        putVarint(payload.bytes, pools.intern(facts.firstNames));
        for (const CardVehicleUse& use : facts.vehicleUses) {
            putUseBlob(blobs, use, pools);
            // Ends are running offsets into the joined buffer, not lengths: records of 12 and 9
            // bytes give 12 and 21.
            ends.push_back(static_cast<std::uint32_t>(blobs.size()));
        }
    } else {
        putVarint(payload.bytes, pools.intern(facts.vin));
        putVarint(payload.bytes, pools.intern(facts.plate));
        putVarint(payload.bytes, facts.nationKnown);
        putVarint(payload.bytes, facts.nation);
        for (const VuCardInsertion& iw : facts.cardInsertions) {
            putInsertionBlob(blobs, iw, pools);
            ends.push_back(static_cast<std::uint32_t>(blobs.size()));
        }
    }
    // Without records the pool is not touched and blobRefs stays empty, which finderRecordCount
    // reports as 0.
    if (!ends.empty()) payload.blobRefs = encodeBlobRefs(pools.addBlobs(blobs, ends));
    return payload;
}

bool decodeFinderPayload(const Section::Payload& payload, const Section::ReadLock& lock,
                         FinderHead& head) {
    // Cleared first so that nothing of an earlier payload remains; after a false return the head
    // may be partly filled and must not be used.
    head = FinderHead{};
    ByteReader reader(payload.bytes);
    if (!reader.readFlag(head.card)) return false;
    if (head.card) {
        if (!reader.readFlag(head.identified) || !readIndex(reader, lock, head.cardNumber) ||
            !readIndex(reader, lock, head.surname) || !readIndex(reader, lock, head.firstNames)) {
            return false;
        }
    } else if (!readIndex(reader, lock, head.vin) || !readIndex(reader, lock, head.plate) ||
               !reader.readFlag(head.nationKnown) || !reader.readVarint32(head.nation)) {
        return false;
    }
    // Leftover bytes fail the payload, so a head with a different layout is not accepted on its
    // matching start alone.
    if (!reader.atEnd() || !decodeBlobRefs(payload.blobRefs, head.blobRefs)) return false;
    // Checking each reference here lets expandFinderPayload fetch blobs by these indices without a
    // test of its own.
    for (const std::uint32_t index : head.blobRefs) {
        if (index >= lock.blobCount()) return false;
    }
    return true;
}

std::size_t finderRecordCount(const Section::Payload& payload, bool& card) {
    ByteReader head(payload.bytes);
    ByteReader list(payload.blobRefs);
    std::uint64_t count = 0;
    if (!head.readFlag(card) || !list.readVarint(count)) return 0;
    // The count is only a claim in the data, and callers size memory by it. Capped by the list's
    // length, a claim of a million in a list of 5 bytes gives 5.
    return static_cast<std::size_t>(std::min<std::uint64_t>(count, payload.blobRefs.size()));
}

bool decodeFinderCard(std::string_view blob, const Section::ReadLock& lock, VehicleUseRefs& out) {
    out = VehicleUseRefs{};
    ByteReader reader(blob);
    std::uint64_t kind = 0;
    // The chain stops at the first field that fails, leaving `out` partly filled; its order is
    // that of putUseBlob, and bytes after the last field are refused.
    return reader.readVarint(kind) && kind == kUseBlob &&
           readIndex(reader, lock, out.registration) && readIndex(reader, lock, out.vin) &&
           reader.readVarint32(out.nation) &&
           reader.readZigzag(out.firstUse) && reader.readZigzag(out.lastUse) &&
           reader.readZigzag(out.odometerBegin) && reader.readZigzag(out.odometerEnd) &&
           reader.atEnd();
}

bool decodeFinderTrips(std::string_view blob, const Section::ReadLock& lock,
                       CardInsertionRefs& out) {
    out = CardInsertionRefs{};
    ByteReader reader(blob);
    std::uint64_t kind = 0;
    // Mirrors putInsertionBlob field by field. The odometers stay signed at this stage.
    return reader.readVarint(kind) && kind == kInsertionBlob &&
           readIndex(reader, lock, out.surname) && readIndex(reader, lock, out.firstNames) &&
           readIndex(reader, lock, out.cardNumber) && reader.readVarint32(out.slot) &&
           reader.readZigzag(out.insertion) && reader.readZigzag(out.withdrawal) &&
           reader.readZigzag(out.odometerAtInsertion) &&
           reader.readZigzag(out.odometerAtWithdrawal) && reader.atEnd();
}

// A bad head leaves `facts` as it was, but a bad record fails after the reset, with the head's
// fields and earlier records already in place; callers should use the result only on true.
bool expandFinderPayload(const Section::Payload& payload, const Section::ReadLock& lock,
                         FileFacts& facts) {
    FinderHead head;
    if (!decodeFinderPayload(payload, lock, head)) return false;
    facts = FileFacts{};
    // Copies each text out of the pool, so the expanded facts do not depend on the lock once it is
    // released.
    const auto text = [&lock](std::uint32_t index) { return std::string(lock.string(index)); };
    facts.card = head.card ? 1 : 0;
    if (head.card) {
        facts.identified = head.identified ? 1 : 0;
        facts.cardNumber = text(head.cardNumber);
        facts.surname = text(head.surname);
        facts.firstNames = text(head.firstNames);
    } else {
        facts.vin = text(head.vin);
        facts.plate = text(head.plate);
        facts.nationKnown = head.nationKnown ? 1 : 0;
        facts.nation = head.nation;
    }
    for (const std::uint32_t index : head.blobRefs) {
        if (head.card) {
            VehicleUseRefs use;
            if (!decodeFinderCard(lock.blob(index), lock, use)) return false;
            facts.vehicleUses.push_back(CardVehicleUse{text(use.registration), use.nation,
                                                       use.firstUse, use.lastUse,
                                                       use.odometerBegin, use.odometerEnd,
                                                       text(use.vin)});
        } else {
            CardInsertionRefs iw;
            if (!decodeFinderTrips(lock.blob(index), lock, iw)) return false;
            facts.cardInsertions.push_back(VuCardInsertion{
                text(iw.surname), text(iw.firstNames), text(iw.cardNumber), iw.slot,
                iw.insertion, iw.withdrawal, static_cast<std::uint64_t>(iw.odometerAtInsertion),
                static_cast<std::uint64_t>(iw.odometerAtWithdrawal)});
        }
    }
    return true;
}

// Follows the head and each blob just far enough to pass every text reference to readPoolRef. It
// takes no lock and compares no index with the pool itself. References met before a failure stay
// recorded in `used`, so a false result leaves it incomplete.
bool finderPoolUse(const Section::Payload& payload, const Section::BlobLookup& blobOf,
                   std::vector<unsigned>& used) {
    ByteReader reader(payload.bytes);
    bool card = false;
    std::uint32_t number = 0;
    if (!reader.readFlag(card)) return false;
    if (card) {
        // The identified flag is read into `number` only to step over it; taken as a reference it
        // would count a text that the payload does not use.
        if (!reader.readVarint32(number) || !readPoolRef(reader, used) ||
            !readPoolRef(reader, used) || !readPoolRef(reader, used)) {
            return false;
        }
    } else if (!readPoolRef(reader, used) || !readPoolRef(reader, used) ||
               !reader.readVarint32(number) || !reader.readVarint32(number)) {
        return false;
    }
    std::vector<std::uint32_t> blobs;
    if (!reader.atEnd() || !decodeBlobRefs(payload.blobRefs, blobs)) return false;
    for (const std::uint32_t index : blobs) {
        ByteReader blob(blobOf(index));
        std::uint64_t kind = 0;
        if (!blob.readVarint(kind)) return false;
        // The texts lead each blob: registration and VIN, or surname, first names and card.
        const int texts = kind == kUseBlob ? 2 : kind == kInsertionBlob ? 3 : 0;
        // For an unknown kind the number of leading texts cannot be told, so the whole payload
        // fails rather than losing references.
        if (texts == 0) return false;
        for (int i = 0; i < texts; ++i) {
            if (!readPoolRef(blob, used)) return false;
        }
    }
    return true;
}

}  // namespace ddd::archive
