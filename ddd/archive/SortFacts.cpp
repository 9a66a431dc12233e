/*
 * Builds SortFacts from a driver identity or from a download's bytes, and moves them into and out
 * of the payload of the "sort" section. The payload starts with a kind number, which alone decides
 * the fields that follow; texts go into the section's pool and the payload keeps their indices.
 * Decoding and the pool-use walk must read the fields in exactly the order the encoder writes
 * them. A layout change therefore touches all three functions and kSortSchema, since a section
 * refuses to load a file of another schema.
 */
#include "ddd/archive/SortFacts.h"

#include "ddd/tacho/CardFields.h"
#include "ddd/tacho/VuFileShape.h"
#include "ddd/tacho/VuParse.h"

namespace ddd::archive {
namespace {

// Only one card flag survives encoding: were several set, driver would win over company and
// company over workshop.
int kindOf(const SortFacts& facts) {
    if (facts.driverCard) return 1;
    if (facts.companyCard) return 2;
    if (facts.workshopCard) return 3;
    return 0;
}

void takeHolder(const CardHolderIdentity& holder, SortFacts& facts) {
    facts.holderName = holder.name;
    facts.nation = holder.nation;
    facts.cardNumber = cardNumberText(holder.cardNumber);
    facts.cardTime = holder.newestTime;
}

}  // namespace

SortFacts sortFactsOfIdentity(const DriverIdentity& identity, std::int64_t cardTime) {
    SortFacts facts;
    facts.driverCard = true;
    facts.surname = identity.surname.text;
    facts.firstNames = identity.firstNames.text;
    facts.cardNumber = cardNumberText(identity.cardNumber);
    facts.cardTime = cardTime;
    return facts;
}

SortFacts sortFactsOfDownload(std::span<const std::uint8_t> bytes, const VuDownload& vu) {
    SortFacts facts;
    // The size is tested first, so that an empty or one-byte file is not read past its end.
    facts.vehicleUnit = bytes.size() >= 2 && bytes[0] == 0x76;
    facts.vin = vu.vin;
    facts.plate = vu.plate;
    facts.vinConflict = vu.vinConflict;
    facts.plateConflict = vu.plateConflict;
    facts.currentTime = vu.currentTime;
    facts.lastDownload = vu.lastDownloadTime;
    facts.framed = vu.framed;
    if (facts.vehicleUnit) {
        facts.setAside = unitFileFault(bytes, vu);
        if (facts.setAside == CardFileFault::severalDownloads) {
            const std::vector<UnitFileVehicle> vehicles = unitFileVehicles(bytes);
            // Starts at 1 because the first vehicle already stands in vin and plate: three
            // vehicles give two pairs here.
            for (std::size_t i = 1; i < vehicles.size(); ++i)
                facts.otherVehicles.emplace_back(vehicles[i].vin, vehicles[i].plate);
        }
        // Returns before the card readers run, so a vehicle unit's file never gets a card flag and
        // is encoded as kind 0.
        return facts;
    }
    if (const auto company = companyCardIdentity(bytes)) {
        facts.companyCard = true;
        takeHolder(*company, facts);
    } else if (const auto workshop = workshopCardIdentity(bytes)) {
        facts.workshopCard = true;
        takeHolder(*workshop, facts);
    } else {
        // Reached only when neither card identity reads. A company or workshop card keeps setAside
        // at none, which fits the encoder: it writes that field for kind 0 alone.
        facts.setAside = cardFileFault(bytes);
    }
    return facts;
}

FileLabel labelOfIdentity(const DriverIdentity* identity) {
    if (identity == nullptr) return FileLabel{};
    return FileLabel{true, driverKeyOf(*identity), false, {}};
}

FileLabel labelOfUnnamedDownload(std::span<const std::uint8_t> bytes) {
    return setAsideLabel(readCutDriverIdentity(bytes));
}

// Needs the section's lock held, as it is inside build or update, because interning changes the
// pool. blobRefs stays empty, and decoding insists on that.
Section::Payload encodeSortFacts(const SortFacts& facts, Section::Pools& pools) {
    Section::Payload payload;
    std::string& out = payload.bytes;
    const int kind = kindOf(facts);
    putVarint(out, static_cast<std::uint64_t>(kind));
    if (kind == 1) {
        putVarint(out, pools.intern(facts.surname));
        putVarint(out, pools.intern(facts.firstNames));
        putVarint(out, pools.intern(facts.cardNumber));
        putZigzag(out, facts.cardTime);
    } else if (kind != 0) {
        putVarint(out, pools.intern(facts.holderName));
        putVarint(out, pools.intern(facts.cardNumber));
        putVarint(out, facts.nation);
        putZigzag(out, facts.cardTime);
    } else {
        putVarint(out, facts.vehicleUnit ? 1 : 0);
        putVarint(out, pools.intern(facts.vin));
        putVarint(out, pools.intern(facts.plate));
        putVarint(out, facts.vinConflict ? 1 : 0);
        putVarint(out, facts.plateConflict ? 1 : 0);
        putZigzag(out, facts.currentTime);
        putZigzag(out, facts.lastDownload);
        putVarint(out, facts.framed ? 1 : 0);
        putVarint(out, static_cast<std::uint64_t>(facts.setAside));
        putVarint(out, facts.otherVehicles.size());
        for (const auto& [vin, plate] : facts.otherVehicles) {
            putVarint(out, pools.intern(vin));
            putVarint(out, pools.intern(plate));
        }
    }
    return payload;
}

// On false, facts may be partly filled and must not be used.
bool decodeSortPayload(const Section::Payload& payload, const Section::ReadLock& lock,
                       SortFacts& facts) {
    facts = SortFacts{};
    ByteReader reader(payload.bytes);
    std::uint64_t kind = 0;
    // Without the upper bound a kind of 4 would fall into the branch for company and workshop
    // cards.
    if (!reader.readVarint(kind) || kind > 3) return false;
    facts.driverCard = kind == 1;
    facts.companyCard = kind == 2;
    facts.workshopCard = kind == 3;
    bool ok = false;
    if (kind == 1) {
        ok = readPoolString(reader, lock, facts.surname) &&
             readPoolString(reader, lock, facts.firstNames) &&
             readPoolString(reader, lock, facts.cardNumber) && reader.readZigzag(facts.cardTime);
    } else if (kind != 0) {
        ok = readPoolString(reader, lock, facts.holderName) &&
             readPoolString(reader, lock, facts.cardNumber) && reader.readVarint32(facts.nation) &&
             facts.nation <= 255 && reader.readZigzag(facts.cardTime);
    } else {
        ok = reader.readFlag(facts.vehicleUnit) && readPoolString(reader, lock, facts.vin) &&
             readPoolString(reader, lock, facts.plate) && reader.readFlag(facts.vinConflict) &&
             reader.readFlag(facts.plateConflict) && reader.readZigzag(facts.currentTime) &&
             reader.readZigzag(facts.lastDownload) && reader.readFlag(facts.framed);
        std::uint64_t setAside = 0;
        // A fault numbered above strayBytes is refused, so this bound must move if a higher one is
        // added.
        ok = ok && reader.readVarint(setAside) && setAside <= static_cast<std::uint64_t>(CardFileFault::strayBytes);
        facts.setAside = static_cast<CardFileFault>(setAside);
        std::uint64_t others = 0;
        // The cap bounds the loop whatever count the payload claims: 64 pairs are read, 65 fail at
        // once.
        ok = ok && reader.readVarint(others) && others <= 64;
        for (std::uint64_t i = 0; ok && i < others; ++i) {
            auto& [vin, plate] = facts.otherVehicles.emplace_back();
            ok = readPoolString(reader, lock, vin) && readPoolString(reader, lock, plate);
        }
    }
    // Bytes left over mean another layout, so they fail the decode too.
    return ok && reader.atEnd() && payload.blobRefs.empty();
}

// As a section's PoolUse this runs while the file is written and the mutex is held, so it lists
// indices without taking a ReadLock. An index it missed could be saved as a placeholder instead of
// its text; returning false makes the writer keep every string.
bool sortPoolUse(const Section::Payload& payload, const Section::BlobLookup&,
                 std::vector<unsigned>& used) {
    ByteReader reader(payload.bytes);
    std::uint64_t kind = 0;
    // Fields without a pool index are read into these and dropped, only to bring the reader to the
    // next index.
    std::uint64_t value = 0;
    std::int64_t time = 0;
    if (!reader.readVarint(kind) || kind > 3) return false;
    bool ok = false;
    if (kind == 1) {
        ok = readPoolRef(reader, used) && readPoolRef(reader, used) && readPoolRef(reader, used) &&
             reader.readZigzag(time);
    } else if (kind != 0) {
        ok = readPoolRef(reader, used) && readPoolRef(reader, used) && reader.readVarint(value) &&
             reader.readZigzag(time);
    } else {
        ok = reader.readVarint(value) && readPoolRef(reader, used) && readPoolRef(reader, used) &&
             reader.readVarint(value) && reader.readVarint(value) && reader.readZigzag(time) &&
             reader.readZigzag(time) && reader.readVarint(value) && reader.readVarint(value);
        std::uint64_t others = 0;
        ok = ok && reader.readVarint(others) && others <= 64;
        // Each further vehicle adds two indices: a kind 0 payload with one such pair lists four,
        // two from the fixed fields and two from here.
        for (std::uint64_t i = 0; ok && i < others; ++i) ok = readPoolRef(reader, used) && readPoolRef(reader, used);
    }
    return ok && reader.atEnd();
}

}  // namespace ddd::archive
