#include "ddd/tacho/CardRecordUnion.h"

#include <algorithm>
#include <optional>
#include <tuple>

namespace ddd {

namespace {

auto keyOf(const CardEventRecord& r) {
    return std::tie(r.eventType, r.beginTime, r.endTime, r.vehicle.nation, r.vehicle.codePage,
                    r.vehicle.number);
}

auto keyOf(const CardSpecificCondition& c) { return std::tie(c.entryTime, c.conditionType); }

// The list of the first block, then what only the second holds.
template <typename Record>
std::vector<Record> unionOf(const std::optional<std::vector<Record>>* first,
                            const std::optional<std::vector<Record>>* second) {
    std::vector<Record> out;
    if (first != nullptr && *first) out = **first;
    if (second == nullptr || !*second) return out;
    std::vector<const Record*> held;
    held.reserve(out.size());
    for (const Record& r : out) held.push_back(&r);
    const auto before = [](const Record* a, const Record* b) { return keyOf(*a) < keyOf(*b); };
    std::sort(held.begin(), held.end(), before);
    std::vector<Record> added;
    for (const Record& r : **second) {
        const auto at = std::lower_bound(held.begin(), held.end(), &r, before);
        if (at == held.end() || keyOf(**at) != keyOf(r)) added.push_back(r);
    }
    out.insert(out.end(), added.begin(), added.end());
    return out;
}

template <typename List>
const List* listOf(const std::optional<CardApplicationData>& block, List CardApplicationData::*member) {
    return block ? &((*block).*member) : nullptr;
}

}  // namespace

std::vector<CardEventRecord> cardEvents(const DriverCardFile& card) {
    return unionOf(listOf(card.gen1, &CardApplicationData::events),
                   listOf(card.gen2, &CardApplicationData::events));
}

std::vector<CardEventRecord> cardFaults(const DriverCardFile& card) {
    return unionOf(listOf(card.gen1, &CardApplicationData::faults),
                   listOf(card.gen2, &CardApplicationData::faults));
}

std::vector<CardSpecificCondition> cardSpecificConditions(const DriverCardFile& card) {
    return unionOf(listOf(card.gen1, &CardApplicationData::specificConditions),
                   listOf(card.gen2, &CardApplicationData::specificConditions));
}

}  // namespace ddd
