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

// A vehicle use apart from its VIN.
auto useKeyOf(const CardVehicleRecord& r) {
    return std::tie(r.firstUse, r.lastUse, r.odometerBegin, r.odometerEnd, r.registration.nation,
                    r.registration.codePage, r.registration.number, r.vuDataBlockCounter);
}

void raiseToTime(std::int64_t& latest, std::int64_t t) {
    if (!isEmptyCardTime(t)) latest = std::max(latest, t);
}

}  // namespace

std::vector<CardVehicleRecord> cardVehicleRecords(const DriverCardFile& card) {
    std::vector<CardVehicleRecord> out;
    if (card.gen1 && card.gen1->vehiclesUsed) out = card.gen1->vehiclesUsed->vehicles;
    if (!card.gen2 || !card.gen2->vehiclesUsed) return out;
    const std::size_t firstCount = out.size();
    std::vector<std::size_t> held(firstCount);
    for (std::size_t i = 0; i < firstCount; ++i) held[i] = i;
    const auto before = [&out](std::size_t a, std::size_t b) { return useKeyOf(out[a]) < useKeyOf(out[b]); };
    std::sort(held.begin(), held.end(), before);
    std::vector<bool> named(firstCount, false);
    for (const CardVehicleRecord& r : card.gen2->vehiclesUsed->vehicles) {
        // The first copy of this use in the first block that no other record has named yet.
        auto at = std::lower_bound(held.begin(), held.end(), r, [&out](std::size_t a, const CardVehicleRecord& b) {
            return useKeyOf(out[a]) < useKeyOf(b);
        });
        bool taken = false;
        for (; at != held.end() && useKeyOf(out[*at]) == useKeyOf(r); ++at) {
            if (named[*at]) continue;
            named[*at] = true;
            if (out[*at].vin.empty()) out[*at].vin = r.vin;
            taken = true;
            break;
        }
        if (!taken) out.push_back(r);
    }
    return out;
}

const CardIdentification* cardHolder(const DriverCardFile& card) {
    for (const auto* block : {&card.gen1, &card.gen2}) {
        if (*block && (*block)->identification) return &*(*block)->identification;
    }
    return nullptr;
}

std::int64_t cardReadTime(const DriverCardFile& card) {
    std::int64_t latest = 0;
    for (const auto* block : {&card.gen1, &card.gen2}) {
        if (!*block) continue;
        const CardApplicationData& data = **block;
        if (data.lastCardDownload) raiseToTime(latest, *data.lastCardDownload);
        if (data.currentUsage) raiseToTime(latest, data.currentUsage->sessionOpenTime);
        if (data.vehiclesUsed) {
            for (const CardVehicleRecord& r : data.vehiclesUsed->vehicles) {
                raiseToTime(latest, r.firstUse);
                raiseToTime(latest, r.lastUse);
            }
        }
        if (data.driverActivityData) {
            for (const DailyActivityRecord& day : data.driverActivityData->days) {
                if (!day.changes.empty()) raiseToTime(latest, day.dayStart + 86400);
            }
        }
    }
    return latest;
}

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
