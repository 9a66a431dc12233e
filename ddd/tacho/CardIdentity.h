#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "ddd/tacho/CardContainer.h"
#include "ddd/tacho/CardFileShape.h"
#include "ddd/tacho/CardIdentification.h"

namespace ddd {

// The identity of a driver-card download as the index side names it.
using DriverIdentity = CardIdentification;

// Reads a card download from disk and decodes only its identification (the second
// generation's when it decodes, else the first's). A file that holds more than one download
// names no identity. When `latestUsage` is given, the latest
// usable time of the card's last download, current session and vehicle uses (0 when none) is
// stored there once the container is sound, also when no identity decodes. Messages are short
// ("empty file", "truncated TLV header", ...) and differ from the full container reader's.
std::variant<DriverIdentity, ParseError> readDriverIdentity(const std::filesystem::path& path,
                                                            std::int64_t* latestUsage = nullptr);
// The same over a download already read into memory, with the same answers as over the file.
std::variant<DriverIdentity, ParseError> readDriverIdentity(std::span<const std::uint8_t> bytes,
                                                            std::int64_t* latestUsage = nullptr);

// A card download that is not one whole download: one that ends inside a record (a cut
// transfer), one that holds more than one download, or one followed by bytes that belong to no
// record. What it is, and the identity its records hold (the whole ones before a cut), when one
// decodes.
struct CutIdentity {
    bool cut = false;
    CardFileFault fault = CardFileFault::none;
    std::optional<DriverIdentity> identity;
    // Of a file of more than one download: the cards of its other downloads, each once and none
    // the card of `identity`; the file is named beside each of their drivers too.
    std::vector<DriverIdentity> otherCards;

    // Set aside by every scan: nothing of it is analysed, it is named beside its driver.
    bool setAside() const { return cut || fault != CardFileFault::none; }
};
CutIdentity readCutDriverIdentity(const std::filesystem::path& path);
// The same over a download already read into memory.
CutIdentity readCutDriverIdentity(std::span<const std::uint8_t> bytes);

// Every identity question of one download asked of its bytes at once, as a scan asks them: the
// whole download's identity (what readDriverIdentity answers) and what readCutDriverIdentity
// answers. A scan reads a file once and hands its bytes here.
struct DownloadIdentities {
    std::variant<DriverIdentity, ParseError> whole;
    CutIdentity setAside;
};
DownloadIdentities readDownloadIdentities(std::span<const std::uint8_t> bytes, std::int64_t* latestUsage = nullptr);

// The short identity of a company or workshop card for archive labels.
struct CardHolderIdentity {
    std::uint8_t nation = 0;
    CardNumberBytes cardNumber{};
    std::string name;             // company or workshop name, UTF-8, trimmed
    std::int64_t newestTime = 0;  // newest company activity or calibration time; 0 when none
};

// The identity of a company-card download (card type 4); empty for anything else.
std::optional<CardHolderIdentity> companyCardIdentity(std::span<const std::uint8_t> bytes);
// The identity of a workshop-card download (card type 2); empty for anything else.
std::optional<CardHolderIdentity> workshopCardIdentity(std::span<const std::uint8_t> bytes);

}  // namespace ddd
