#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "ddd/archive/FileFacts.h"
#include "ddd/archive/Section.h"
#include "ddd/tacho/CardFileShape.h"
#include "ddd/tacho/CardIdentity.h"
#include "ddd/tacho/VuDownload.h"

// What kind of download a file is and whom it belongs to, as the file sort, the directory and
// the opening of a vehicle need it; the payload of section "sort".
namespace ddd::archive {

// The schema of the "sort" section. 6: a file of more than one download and one followed by
// foreign bytes are no driver's download (labelled before as the driver card they begin with).
// 7: such a file, and a unit file of two vehicles, keeps why it is set aside. 8: zero bytes
// after a download, of any count, and a unit's download followed by another or by bytes of no
// block set the file aside (read before as a download, or a damaged unit file). 9: the entries
// are kept under a mark that holds the change time; a unit file of more than one download keeps
// the other vehicles it names; zero bytes or records of identifier 0000 before or among a card
// download's records set it aside. 10: such a file keeps that they stand before or among its
// records (kept before as bytes after it).
inline constexpr std::uint32_t kSortSchema = 10;

// Kind 1 driver card, 2 company card, 3 workshop card, else 0 (vehicle unit or neither).
struct SortFacts {
    bool driverCard = false;
    std::string surname;
    std::string firstNames;
    std::string cardNumber;
    std::int64_t cardTime = 0;
    bool vehicleUnit = false;
    std::string vin;
    std::string plate;
    bool vinConflict = false;
    bool plateConflict = false;
    std::int64_t currentTime = 0;
    std::int64_t lastDownload = 0;
    bool framed = false;
    bool companyCard = false;
    std::string holderName;
    std::uint32_t nation = 0;
    bool workshopCard = false;
    // A file that is not one download: a card file of several downloads or a unit file of two
    // vehicles (severalDownloads), a card download with bytes of no record after it.
    CardFileFault setAside = CardFileFault::none;
    // A unit file set aside: the VIN and plate of each vehicle its downloads name after the
    // first's (vin and plate), so that it is named in each vehicle's place.
    std::vector<std::pair<std::string, std::string>> otherVehicles;
    friend bool operator==(const SortFacts&, const SortFacts&) = default;
};

SortFacts sortFactsOfIdentity(const DriverIdentity& identity, std::int64_t cardTime);
SortFacts sortFactsOfDownload(std::span<const std::uint8_t> bytes, const VuDownload& vu);
// The label of an identity at hand; null gives no card and an empty key.
FileLabel labelOfIdentity(const DriverIdentity* identity);
// The label of a download no driver's identity reads from whole, by the rule of every scan: a
// card download cut inside a record, one that holds more than one download and one followed by
// bytes that belong to no record are labelled cut (set aside, with the driver their records
// name), anything else no card.
FileLabel labelOfUnnamedDownload(std::span<const std::uint8_t> bytes);

Section::Payload encodeSortFacts(const SortFacts& facts, Section::Pools& pools);
bool decodeSortPayload(const Section::Payload& payload, const Section::ReadLock& lock,
                       SortFacts& facts);
bool sortPoolUse(const Section::Payload& payload, const Section::BlobLookup& blobOf,
                 std::vector<unsigned>& used);

}  // namespace ddd::archive
