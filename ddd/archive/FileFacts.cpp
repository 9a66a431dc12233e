#include "ddd/archive/FileFacts.h"

#include <algorithm>
#include <system_error>

#include "ddd/archive/Codec.h"
#include "ddd/common/FileRead.h"
#include "ddd/common/Text.h"
#include "ddd/tacho/CardKind.h"
#include "ddd/tacho/CardRecordUnion.h"
#include "ddd/tacho/VuFileShape.h"
#include "ddd/tacho/VuParse.h"

namespace ddd::archive {
namespace {

constexpr std::int64_t kNoTime = 0xFFFFFFFF;

// The card's half of the facts from its holder and its vehicle records, whose texts move into the
// uses (the caller's own records: a copy of a kept card's, or those moved out of a parse).
void addCardHalf(const CardIdentification* id, std::vector<CardVehicleRecord> records, FileFacts& facts) {
    facts.card = 1;
    if (id == nullptr) return;
    facts.identified = 1;
    facts.cardNumber.assign(id->cardNumber.begin(), id->cardNumber.begin() + 14);
    facts.surname = id->surname.text;
    facts.firstNames = id->firstNames.text;
    facts.vehicleUses.reserve(records.size());
    for (CardVehicleRecord& record : records) {
        if (record.firstUse == 0 || record.firstUse == kNoTime) continue;
        CardVehicleUse use;
        use.registration = std::move(record.registration.number);
        use.nation = record.registration.nation;
        use.firstUse = record.firstUse;
        use.lastUse = (record.lastUse == 0 || record.lastUse == kNoTime) ? 0 : record.lastUse;
        use.odometerBegin = record.odometerBegin;
        use.odometerEnd = record.odometerEnd;
        use.vin = std::move(record.vin);
        facts.vehicleUses.push_back(std::move(use));
    }
}

// A unit file of more than one download, or with bytes of no block after it, gives the finder
// nothing: no one vehicle's trips.
void addVehicleHalf(std::span<const std::uint8_t> bytes, const VuDownload& vu, FileFacts& facts) {
    if (unitFileFault(bytes, vu) != CardFileFault::none) return;
    facts.vin = vu.vin;
    facts.plate = vu.plate;
    facts.nationKnown = vu.nationKnown ? 1 : 0;
    facts.nation = vu.nation;
    for (const VuDayRecord& day : vu.days) {
        for (const VuCardIwRecord& iw : day.cardIw) {
            // A card still inserted at the download has no withdrawal yet: kept with 0.
            const bool withdrawn = iw.withdrawalTime > 0 && iw.withdrawalTime != kNoTime;
            if (!withdrawn && (iw.insertionTime <= 0 || iw.insertionTime == kNoTime)) continue;
            facts.cardInsertions.push_back(VuCardInsertion{
                iw.surname, iw.firstNames, iw.cardNumber, iw.slot, iw.insertionTime,
                withdrawn ? iw.withdrawalTime : 0, iw.odometerAtInsertion, iw.odometerAtWithdrawal});
        }
    }
}

}  // namespace

std::string driverKeyOf(const DriverIdentity& identity) {
    const std::string_view number(reinterpret_cast<const char*>(identity.cardNumber.data()), kCardDriverDigits);
    return archiveKey(identity.issuingNation, number);
}

bool identityOfBytes(const std::filesystem::path& path, DriverIdentity& identity,
                     std::int64_t* latest) {
    if (latest != nullptr) *latest = 0;
    std::vector<std::uint8_t> bytes;
    std::error_code ec;
    return readFileBytes(path, bytes, ec, kReadLimit) && identityOfBytes(bytes, identity, latest);
}

bool identityOfBytes(std::span<const std::uint8_t> bytes, DriverIdentity& identity, std::int64_t* latest) {
    if (latest != nullptr) *latest = 0;
    auto result = readDriverIdentity(bytes, latest);
    if (auto* found = std::get_if<DriverIdentity>(&result)) {
        identity = std::move(*found);
        return true;
    }
    return false;
}

std::optional<DriverIdentity> identityOfKey(std::span<const std::uint8_t> bytes, std::string_view key) {
    DownloadIdentities answers = readDownloadIdentities(bytes);
    if (auto* whole = std::get_if<DriverIdentity>(&answers.whole))
        return driverKeyOf(*whole) == key ? std::optional(std::move(*whole)) : std::nullopt;
    CutIdentity& aside = answers.setAside;
    if (aside.identity && driverKeyOf(*aside.identity) == key) return std::move(aside.identity);
    for (DriverIdentity& other : aside.otherCards)
        if (driverKeyOf(other) == key) return std::move(other);
    return std::nullopt;
}

std::optional<DriverIdentity> identityOfKey(const std::filesystem::path& path, std::string_view key) {
    std::vector<std::uint8_t> bytes;
    std::error_code ec;
    if (!readFileBytes(path, bytes, ec, kReadLimit)) return std::nullopt;
    return identityOfKey(bytes, key);
}

std::optional<FileLabel> corpusFactsOfFile(const std::filesystem::path& path) {
    std::vector<std::uint8_t> bytes;
    std::error_code ec;
    if (readFileBytes(path, bytes, ec, kReadLimit)) return corpusLabelOfBytes(bytes);
    // A file beyond the read limit opened: it is no download.
    if (ec == std::errc::file_too_large) return FileLabel{};
    return std::nullopt;
}

FileLabel corpusLabelOfBytes(std::span<const std::uint8_t> bytes) {
    const DownloadIdentities answers = readDownloadIdentities(bytes);
    if (const auto* identity = std::get_if<DriverIdentity>(&answers.whole)) return FileLabel{true, driverKeyOf(*identity), false, {}};
    // A cut transfer still names its card in the records before the cut, so that it joins its
    // driver's group and is named there instead of being dropped as "not a card"; so do a file
    // of more than one download and one followed by foreign bytes.
    const CutIdentity& cut = answers.setAside;
    return setAsideLabel(cut);
}

FileLabel setAsideLabel(const CutIdentity& cut) {
    if (!cut.setAside()) return FileLabel{};
    FileLabel label{cut.identity.has_value(), cut.identity ? driverKeyOf(*cut.identity) : std::string(), true, {}};
    for (const DriverIdentity& other : cut.otherCards) {
        std::string key = driverKeyOf(other);
        if (key != label.key && std::find(label.otherKeys.begin(), label.otherKeys.end(), key) == label.otherKeys.end())
            label.otherKeys.push_back(std::move(key));
    }
    return label;
}

std::string encodeFileFacts(const FileLabel& label) {
    std::string out;
    putVarint(out, label.card ? 1 : 0);
    putBytes(out, label.card ? std::string_view(label.key) : std::string_view());
    if (label.cut) putVarint(out, 1);
    // The other cards' keys follow the cut flag, written only for a file of several downloads.
    if (label.cut && label.card)
        for (const std::string& key : label.otherKeys) putBytes(out, key);
    return out;
}

bool decodeCorpusPayload(std::string_view bytes, FileLabel& label) {
    label = FileLabel{};
    ByteReader reader(bytes);
    bool card = false;
    std::string key;
    bool cut = false;
    if (!reader.readFlag(card) || !reader.readBytes(key)) return false;
    // The cut flag is written only when set, so whole downloads keep their two fields.
    if (!reader.atEnd() && (!reader.readFlag(cut) || !cut)) return false;
    std::vector<std::string> otherKeys;
    while (!reader.atEnd()) {
        std::string other;
        if (!card || !reader.readBytes(other) || other.empty() || other == key) return false;
        otherKeys.push_back(std::move(other));
    }
    if (!card && !key.empty()) return false;
    label.card = card;
    label.key = std::move(key);
    label.cut = cut;
    label.otherKeys = std::move(otherKeys);
    return true;
}

FileFacts buildFileFacts(const std::variant<DriverCardFile, ParseError>& parsed,
                         std::span<const std::uint8_t> bytes, const VuDownload* vu) {
    FileFacts facts;
    const auto* card = std::get_if<DriverCardFile>(&parsed);
    if (card != nullptr) {
        const CardIdentification* id = cardHolder(*card);
        addCardHalf(id, id != nullptr ? cardVehicleRecords(*card) : std::vector<CardVehicleRecord>(), facts);
        return facts;
    }
    if (vu != nullptr) {
        addVehicleHalf(bytes, *vu, facts);
    } else {
        addVehicleHalf(bytes, parseVuInsertions(bytes), facts);
    }
    return facts;
}

FileFacts readCardFacts(std::span<const std::uint8_t> bytes, const VuDownload* vu) {
    // The finder facts need only the holder's identification and vehicles used: the card's
    // activities, places and events (most of a card's bytes) are not decoded.
    // The parse is this call's own: its vehicle records move into the facts, not copied again.
    std::variant<DriverCardFile, ParseError> parsed = parseCardHolder(bytes);
    auto* card = std::get_if<DriverCardFile>(&parsed);
    if (card == nullptr || cardHolder(*card) == nullptr) return buildFileFacts(parsed, bytes, vu);
    FileFacts facts;
    const CardIdentification* id = cardHolder(*card);  // moving the records leaves it in place
    addCardHalf(id, cardVehicleRecords(std::move(*card)), facts);
    return facts;
}

}  // namespace ddd::archive
