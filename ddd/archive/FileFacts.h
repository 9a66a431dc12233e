#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "ddd/tacho/CardDownload.h"
#include "ddd/tacho/CardIdentity.h"
#include "ddd/tacho/VuDownload.h"

// Facts derived from the content of one download: its corpus label (whose driver card it is)
// and the facts the finder keeps (card holder and vehicles used, or vehicle and insertions).
namespace ddd::archive {

// Whether a file is a driver-card download and its driver key: the issuing nation byte, a 0
// byte and the first 14 bytes of the card number, the same for every card of one driver.
struct FileLabel {
    bool card = false;
    std::string key;
    // A card download that ends inside a record: with `card` its identity was read from the
    // records before the cut, without it nothing names its driver.
    bool cut = false;
    // A file of more than one download: the driver keys of its other downloads' cards, each
    // once and none `key`; it is named in each of their drivers' groups too.
    std::vector<std::string> otherKeys;
    friend bool operator==(const FileLabel&, const FileLabel&) = default;
};

struct CardVehicleUse {
    std::string registration;
    std::uint32_t nation = 0;
    std::int64_t firstUse = 0;
    std::int64_t lastUse = 0;  // 0 when the record has none
    std::int64_t odometerBegin = 0;
    std::int64_t odometerEnd = 0;
    std::string vin;  // where the card's record holds one (second generation)
    friend bool operator==(const CardVehicleUse&, const CardVehicleUse&) = default;
};

struct VuCardInsertion {
    std::string surname;
    std::string firstNames;
    std::string cardNumber;
    std::uint32_t slot = 0;
    std::int64_t insertion = 0;
    std::int64_t withdrawal = 0;
    std::uint64_t odometerAtInsertion = 0;
    std::uint64_t odometerAtWithdrawal = 0;
    friend bool operator==(const VuCardInsertion&, const VuCardInsertion&) = default;
};

// One half is meaningful, chosen by `card`; the other stays empty.
struct FileFacts {
    std::uint8_t card = 0;
    std::uint8_t identified = 0;
    std::string cardNumber;  // first 14 bytes, raw
    std::string surname;
    std::string firstNames;
    std::vector<CardVehicleUse> vehicleUses;
    std::string vin;
    std::string plate;
    std::uint8_t nationKnown = 0;
    std::uint32_t nation = 0;
    std::vector<VuCardInsertion> cardInsertions;
    friend bool operator==(const FileFacts&, const FileFacts&) = default;
};

// The driver key of an identity.
std::string driverKeyOf(const DriverIdentity& identity);

// Quick driver identity of a card download, its file read once within the read limit. On
// failure `identity` is unchanged. `latest`, when given, is set to 0 first.
bool identityOfBytes(const std::filesystem::path& path, DriverIdentity& identity,
                     std::int64_t* latest);
// The same from a download already read (within the read limit): one attempt, on those bytes.
bool identityOfBytes(std::span<const std::uint8_t> bytes, DriverIdentity& identity, std::int64_t* latest);

// The identity of the driver of `key` in a download: the whole download's, else the one the
// records of a file set aside name for that key (its first card's, or another card's of a file of
// several downloads); none when no identity of that key reads from it, so that a row of one
// driver never takes another driver's name. The file is read once within the read limit.
std::optional<DriverIdentity> identityOfKey(std::span<const std::uint8_t> bytes, std::string_view key);
std::optional<DriverIdentity> identityOfKey(const std::filesystem::path& path, std::string_view key);

// The label of a file, read once; none when the file cannot be read (one beyond the read limit
// is no download).
std::optional<FileLabel> corpusFactsOfFile(const std::filesystem::path& path);
// The label of a download already read: every identity question asked of its bytes at once.
FileLabel corpusLabelOfBytes(std::span<const std::uint8_t> bytes);
// The label of a file the identity reader sets aside (cut, several downloads, bytes after it):
// its first card's key and the other cards' keys; no card's label for any other file.
FileLabel setAsideLabel(const CutIdentity& cut);

// The "corpus" payload: varint card, then the key as a byte string, then varint 1 for a cut
// download (left out for any other), then, for a file of several downloads, the other cards'
// keys as byte strings.
std::string encodeFileFacts(const FileLabel& label);
bool decodeCorpusPayload(std::string_view bytes, FileLabel& label);

// The finder facts of a download from its card parse, its bytes and, when at hand, its
// vehicle-unit parse (else the bytes are parsed as one when they are no card). A card's holder
// and vehicle uses come from both generations' records (cardHolder, cardVehicleRecords); a unit
// file whose blocks name two vehicles holds more than one download and gives nothing.
FileFacts buildFileFacts(const std::variant<DriverCardFile, ParseError>& parsed,
                         std::span<const std::uint8_t> bytes, const VuDownload* vu);
FileFacts readCardFacts(std::span<const std::uint8_t> bytes, const VuDownload* vu);

}  // namespace ddd::archive
