#pragma once

#include <vector>

#include "ddd/tacho/CardDownload.h"

// A second-generation card keeps its events, faults and specific conditions in both of its
// blocks, and its second-generation block holds kinds of record the first cannot (GNSS and
// time conflicts, the end of a ferry crossing). What the card recorded is the union of the two:
// every consumer takes a card's lists from here, so none loses a record the other block holds.
namespace ddd {

// The first-generation records in their stored order, then the second-generation records that
// the first-generation block does not hold. Two records are the same when type, begin, end and
// vehicle (nation, code page, number) agree; a record held twice by one block stays twice.
std::vector<CardEventRecord> cardEvents(const DriverCardFile& card);
std::vector<CardEventRecord> cardFaults(const DriverCardFile& card);
// The same for specific conditions: the same record has the same time and type.
std::vector<CardSpecificCondition> cardSpecificConditions(const DriverCardFile& card);

// The card's vehicle uses: the first-generation records in their writing order, then those
// that only the second-generation block holds. A second-generation record that equals a
// first-generation one but for the VIN (which only its layout has) is that use once, with the
// VIN; a record held twice by one block stays twice. Where the blocks disagree, the first
// block's records stand: a use only the second block holds is left out when the first block
// holds a use that begins on its (UTC) day or shares a moment with it, and its VIN goes to the
// first block's uses of the same vehicle within its time. So every moment belongs to one use,
// and the uses older than the first block's oldest record still come from the second.
std::vector<CardVehicleRecord> cardVehicleRecords(const DriverCardFile& card);
// The same, the records (and their texts) moved out of the card instead of copied: its blocks'
// vehicle uses are left empty, the rest of the card as it was.
std::vector<CardVehicleRecord> cardVehicleRecords(DriverCardFile&& card);
// The holder's identification: the first-generation block's, else the second's; null when
// neither block holds one.
const CardIdentification* cardHolder(const DriverCardFile& card);
// When the card was read, as far as the download tells: the latest of the times it stores (its
// last download, the opening of its current session, its vehicle uses) and the end of the newest
// day its activity records hold (the card was read on that day, at some time of it). 0 when the
// download holds none of them.
std::int64_t cardReadTime(const DriverCardFile& card);
// The newest moment at which the card recorded its holder at something: the newest change of
// its activity records, the first and last uses of its vehicle records and the opening of its
// current session (not its last download: an office may read a card days later). 0 when the
// download holds none of them.
std::int64_t cardNewestActivity(const DriverCardFile& card);

}  // namespace ddd
