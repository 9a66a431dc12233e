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

}  // namespace ddd
