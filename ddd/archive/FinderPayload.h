#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "ddd/archive/FileFacts.h"
#include "ddd/archive/Section.h"

// The "finder" payload: the FileFacts with every text as a pool index and every vehicle use or
// card insertion as a shared blob, so that repeated texts and records are stored once.
namespace ddd::archive {

// The schema of the "finder" section. 3: cards holding only the second generation count as
// cards, and card insertions still open at the download are kept; entries of schema 2 lack both,
// so their section is rebuilt once. 4: a file of more than one download gives no trips. 5: a
// card's vehicle uses and holder come from both generations' records, each use with its VIN,
// and a unit file that names two vehicles gives nothing. 6: nor does a download followed by
// zero bytes, of any count. 7: where a card's two blocks record a day's vehicle uses otherwise,
// the first block's stand; the entries are kept under a mark that holds the change time; a unit
// file of more than one download of any kind gives nothing, nor a card file with zero bytes or
// records of identifier 0000 before or among its records.
inline constexpr std::uint32_t kFinderSchema = 7;

// The payload head with texts left as pool indices.
struct FinderHead {
    bool card = false;
    bool identified = false;
    bool nationKnown = false;
    std::uint32_t cardNumber = 0;
    std::uint32_t surname = 0;
    std::uint32_t firstNames = 0;
    std::uint32_t vin = 0;
    std::uint32_t plate = 0;
    std::uint32_t nation = 0;
    std::vector<std::uint32_t> blobRefs;
};

struct VehicleUseRefs {
    std::uint32_t registration = 0;
    std::uint32_t vin = 0;
    std::uint32_t nation = 0;
    std::int64_t firstUse = 0;
    std::int64_t lastUse = 0;
    std::int64_t odometerBegin = 0;
    std::int64_t odometerEnd = 0;
};

struct CardInsertionRefs {
    std::uint32_t surname = 0;
    std::uint32_t firstNames = 0;
    std::uint32_t cardNumber = 0;
    std::uint32_t slot = 0;
    std::int64_t insertion = 0;
    std::int64_t withdrawal = 0;
    std::int64_t odometerAtInsertion = 0;
    std::int64_t odometerAtWithdrawal = 0;
};

Section::Payload encodeFileFactsPooled(const FileFacts& facts, Section::Pools& pools);
bool decodeFinderPayload(const Section::Payload& payload, const Section::ReadLock& lock,
                         FinderHead& head);
// How many records (vehicle uses or card insertions) a payload lists and whether it is a card's,
// from the first bytes of its head and list, for the room of a build: never more than the list's
// bytes could hold, 0 for a payload that does not decode that far.
std::size_t finderRecordCount(const Section::Payload& payload, bool& card);
bool decodeFinderCard(std::string_view blob, const Section::ReadLock& lock, VehicleUseRefs& out);
bool decodeFinderTrips(std::string_view blob, const Section::ReadLock& lock,
                       CardInsertionRefs& out);
bool expandFinderPayload(const Section::Payload& payload, const Section::ReadLock& lock,
                         FileFacts& facts);
bool finderPoolUse(const Section::Payload& payload, const Section::BlobLookup& blobOf,
                   std::vector<unsigned>& used);

}  // namespace ddd::archive
