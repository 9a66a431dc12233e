/*
 * Turns the facts of a parsed driver card and the outcome of a signature check into compact bytes,
 * and reads them back. For a card, fleetCardFactsOf gathers the facts, encodeFleetCardFacts writes
 * them with the names as pool indices, and decodeFleetCardPayload resolves those indices again
 * under a read lock. fleetCardPoolUse walks the same bytes only to collect the indices, so a
 * change to the field order must be made in all three. The verify payload holds its strings inline
 * and needs no pool.
 */
#include "ddd/archive/FleetCardPayload.h"

#include <algorithm>

#include "ddd/archive/FileFacts.h"
#include "ddd/tacho/CardFields.h"

namespace ddd::archive {
namespace {

// Held in 64 bits, so it compares as 4294967295 and not as -1.
constexpr std::int64_t kNoPayloadTime = 0xFFFFFFFF;

bool isDownloadTime(const std::optional<std::int64_t>& time) {
    return time && *time != 0 && *time != kNoPayloadTime;
}

// The pointer leads into the caller's optional and is good only as long as that card lives. Data
// without an identification counts as no data here.
const CardApplicationData* identified(const std::optional<CardApplicationData>& data) {
    return data && data->identification ? &*data : nullptr;
}

// The moment of the newest activity change of the days recorded.
std::optional<std::int64_t> newestChange(const std::optional<CardApplicationData>& data) {
    if (!data || !data->driverActivityData) return std::nullopt;
    std::optional<std::int64_t> newest;
    for (const DailyActivityRecord& day : data->driverActivityData->days) {
        // A day without changes keeps minute 0 and so counts with its start.
        std::uint32_t minute = 0;
        for (const std::uint16_t word : day.changes) {
            // The low 11 bits are the minute of the day, the bits above them are masked off:
            // 0x0A3C & 0x7FF is 572, that is 09:32.
            minute = std::max<std::uint32_t>(minute, word & 0x7FFu);
        }
        // Minutes become seconds in 64 bits: minute 572 adds 34320 to the start of the day. The
        // days need not be in order, as the greatest moment is kept.
        const std::int64_t at = day.dayStart + std::int64_t{minute} * 60;
        if (!newest || at > *newest) newest = at;
    }
    return newest;
}

// Empty only when both are; a single time present wins without a comparison.
std::optional<std::int64_t> later(std::optional<std::int64_t> a, std::optional<std::int64_t> b) {
    if (!a) return b;
    if (!b) return a;
    return std::max(*a, *b);
}

// The time that follows a has-time flag already read.
bool readOptionalTime(ByteReader& reader, std::optional<std::int64_t>& time, bool hasTime) {
    // An absent time is a success and leaves the target as it was; false means that the bytes
    // could not be read.
    if (!hasTime) return true;
    std::int64_t value = 0;
    if (!reader.readZigzag(value)) return false;
    time = value;
    return true;
}

}  // namespace

FleetCardFacts fleetCardFactsOf(const DriverCardFile& card) {
    FleetCardFacts facts;
    const CardApplicationData* data = identified(card.gen2);
    // The second generation is passed over when it lacks an identification, even if its other data
    // are there.
    if (data == nullptr) data = identified(card.gen1);
    if (data != nullptr) {
        const CardIdentification& id = *data->identification;
        facts.card = true;
        facts.driverKey = driverKeyOf(id);
        facts.surname = id.surname.text;
        facts.firstNames = id.firstNames.text;
        facts.cardNumber = cardNumberText(id.cardNumber);
    }
    // Chosen apart from the identity: a second-generation part that gives the name but holds time
    // 0 still lets the first generation supply the time.
    if (card.gen2 && isDownloadTime(card.gen2->lastCardDownload)) {
        facts.lastCardDownload = card.gen2->lastCardDownload;
    } else if (card.gen1 && isDownloadTime(card.gen1->lastCardDownload)) {
        facts.lastCardDownload = card.gen1->lastCardDownload;
    }
    // Without an identified card the recorded activity is left out, while the download time above
    // is kept in the facts either way.
    if (facts.card) facts.newestActivity = later(newestChange(card.gen1), newestChange(card.gen2));
    return facts;
}

std::optional<std::int64_t> lastDownloadShown(const FleetCardFacts& facts) {
    return later(facts.lastCardDownload, facts.newestActivity);
}

Section::Payload encodeFleetCardFacts(const FleetCardFacts& facts, Section::Pools& pools) {
    Section::Payload payload;
    std::string& out = payload.bytes;
    // 0 no card, 1 a card, 2 to 4 set aside (several downloads, bytes of no record after it,
    // before or among its records).
    if (!facts.card) {
        // Only these kinds are written for a file without a card; its other facts are dropped, so
        // they decode as defaults.
        putVarint(out, facts.setAside == CardFileFault::severalDownloads ? 2
                       : facts.setAside == CardFileFault::trailingBytes  ? 3
                       : facts.setAside == CardFileFault::strayBytes     ? 4
                                                                         : 0);
        return payload;
    }
    putVarint(out, 1);
    putBytes(out, facts.driverKey);
    // The three texts go to the section's pool and only their indices into the payload, so a
    // surname shared by many entries is stored once. The pools must belong to the section that
    // will hold the payload, or the indices point at other texts.
    putVarint(out, pools.intern(facts.surname));
    putVarint(out, pools.intern(facts.firstNames));
    putVarint(out, pools.intern(facts.cardNumber));
    // The flag tells the reader whether a time follows; without it an absent time could not be
    // told from the next field.
    putVarint(out, facts.lastCardDownload ? 1 : 0);
    if (facts.lastCardDownload) putZigzag(out, *facts.lastCardDownload);
    putVarint(out, facts.newestActivity ? 1 : 0);
    if (facts.newestActivity) putZigzag(out, *facts.newestActivity);
    putVarint(out, facts.checkFails ? 1 : 0);
    return payload;
}

// On false the facts may be partly filled and must not be used.
bool decodeFleetCardPayload(const Section::Payload& payload, const Section::ReadLock& lock,
                            FleetCardFacts& facts) {
    facts = FleetCardFacts{};
    ByteReader reader(payload.bytes);
    std::uint64_t kind = 0;
    if (!reader.readVarint(kind) || kind > 4) return false;
    facts.card = kind == 1;
    if (kind == 2) facts.setAside = CardFileFault::severalDownloads;
    if (kind == 3) facts.setAside = CardFileFault::trailingBytes;
    if (kind == 4) facts.setAside = CardFileFault::strayBytes;
    if (facts.card) {
        bool hasTime = false;
        // The chain reads in the order the encoder wrote, and stops at the first field that fails.
        if (!reader.readBytes(facts.driverKey) || !readPoolString(reader, lock, facts.surname) ||
            !readPoolString(reader, lock, facts.firstNames) ||
            !readPoolString(reader, lock, facts.cardNumber) || !reader.readFlag(hasTime)) {
            return false;
        }
        if (!readOptionalTime(reader, facts.lastCardDownload, hasTime)) return false;
        // An entry written before the newest activity was kept ends here: it is not answered
        // from, so its file is read again and the entry written anew.
        if (reader.atEnd() || !reader.readFlag(hasTime) ||
            !readOptionalTime(reader, facts.newestActivity, hasTime) || !reader.readFlag(facts.checkFails)) {
            return false;
        }
    }
    // Bytes left over mean another layout, and the encoder adds no blob references, so either one
    // refuses the payload.
    return reader.atEnd() && payload.blobRefs.empty();
}

// Reads the layout without resolving a text: the indices are only collected, not checked against
// the pool. On false, some may already stand in the list.
bool fleetCardPoolUse(const Section::Payload& payload, const Section::BlobLookup&,
                      std::vector<unsigned>& used) {
    ByteReader reader(payload.bytes);
    std::uint64_t kind = 0;
    if (!reader.readVarint(kind) || kind > 4) return false;
    if (kind == 1) {
        // The key is only stepped over, so a view does instead of a copy.
        std::string_view key;
        bool hasTime = false;
        std::int64_t time = 0;
        if (!reader.readView(key) || !readPoolRef(reader, used) || !readPoolRef(reader, used) ||
            !readPoolRef(reader, used) || !reader.readFlag(hasTime)) {
            return false;
        }
        if (hasTime && !reader.readZigzag(time)) return false;
        // Entries of both forms may stand in a section until their files are read again.
        if (!reader.atEnd() &&
            (!reader.readFlag(hasTime) || (hasTime && !reader.readZigzag(time)))) {
            return false;
        }
        // An entry that ends right after its newest activity passes here too, though
        // decodeFleetCardPayload refuses it: its indices still count as used while it stands in
        // the section.
        bool checkFails = false;
        if (!reader.atEnd() && !reader.readFlag(checkFails)) return false;
    }
    return reader.atEnd();
}

VerifyFacts verifyFactsOf(const FileVerification& verification) {
    return VerifyFacts{verification.kind,        verification.status,
                       static_cast<std::uint32_t>(verification.verdict),
                       verification.rootAnchored, verification.gen1Only,
                       verification.damagedCard,  verification.missingRecords,
                       verification.certificatesMismatched};
}

FileVerification verificationOfFacts(const VerifyFacts& facts) {
    FileVerification verification;
    verification.kind = facts.kind;
    verification.status = facts.status;
    // The cast takes any number; isUsableVerdict is the check that refuses those above 7, so it
    // belongs before this call for decoded facts.
    verification.verdict = static_cast<SignatureVerdict>(facts.verdict);
    verification.rootAnchored = facts.rootAnchored;
    verification.gen1Only = facts.gen1Only;
    verification.damagedCard = facts.damagedCard;
    verification.missingRecords = facts.missingRecords;
    verification.certificatesMismatched = facts.certificatesMismatched;
    return verification;
}

std::string encodeVerifyPayload(const VerifyFacts& facts) {
    std::string out;
    putBytes(out, facts.kind);
    putBytes(out, facts.status);
    putVarint(out, facts.verdict);
    putVarint(out, facts.rootAnchored ? 1 : 0);
    putVarint(out, facts.gen1Only ? 1 : 0);
    putVarint(out, facts.damagedCard ? 1 : 0);
    // The count goes first, so the reader knows how many names to take before the last flag.
    putVarint(out, facts.missingRecords.size());
    for (const std::string& missing : facts.missingRecords) putBytes(out, missing);
    putVarint(out, facts.certificatesMismatched ? 1 : 0);
    return out;
}

bool decodeVerifyPayload(std::string_view bytes, VerifyFacts& facts) {
    facts = VerifyFacts{};
    ByteReader reader(bytes);
    std::uint32_t missing = 0;
    if (!reader.readBytes(facts.kind) || !reader.readBytes(facts.status) ||
        !reader.readVarint32(facts.verdict) || !reader.readFlag(facts.rootAnchored) ||
        !reader.readFlag(facts.gen1Only) || !reader.readFlag(facts.damagedCard) ||
        !reader.readVarint32(missing) || missing > bytes.size()) {
        return false;
    }
    // The count was held against the payload's length first: a damaged count of 4000000000 in 40
    // bytes is refused instead of allocated.
    facts.missingRecords.resize(missing);
    for (std::string& name : facts.missingRecords) {
        if (!reader.readBytes(name)) return false;
    }
    // The last flag must also be the last byte read; a longer payload is refused.
    return reader.readFlag(facts.certificatesMismatched) && reader.atEnd();
}

bool isUsableVerdict(const VerifyFacts& facts) {
    return facts.verdict <= 7 && *sign::statusExplanationDe(facts.status) != '\0';
}

}  // namespace ddd::archive
