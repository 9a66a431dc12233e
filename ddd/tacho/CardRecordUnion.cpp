#include "ddd/tacho/CardRecordUnion.h"

#include <algorithm>
#include <optional>
#include <span>
#include <utility>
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

constexpr std::int64_t kDaySeconds = 86400;

std::int64_t dayOf(std::int64_t t) { return t >= 0 ? t / kDaySeconds : -((-t + kDaySeconds - 1) / kDaySeconds); }

// The moments a record speaks for: from its first use to its last; one without a last use (the
// card still inserted when it was written) speaks for its first moment only, as what follows is
// not known.
std::pair<std::int64_t, std::int64_t> spanOf(const CardVehicleRecord& r) {
    return {r.firstUse, isEmptyCardTime(r.lastUse) || r.lastUse < r.firstUse ? r.firstUse : r.lastUse};
}

bool overlaps(const CardVehicleRecord& a, const CardVehicleRecord& b) {
    const auto [aFrom, aTo] = spanOf(a);
    const auto [bFrom, bTo] = spanOf(b);
    return aFrom == bFrom || (aFrom < bTo && bFrom < aTo);
}

bool sameVehicle(const CardVehicleRecord& a, const CardVehicleRecord& b) {
    return a.registration.nation == b.registration.nation && a.registration.codePage == b.registration.codePage &&
           a.registration.number == b.registration.number;
}

// The first moment of the first block's oldest use; none when it holds no use with a time.
std::optional<std::int64_t> oldestUse(std::span<const CardVehicleRecord> first) {
    std::optional<std::int64_t> oldest;
    for (const CardVehicleRecord& f : first) {
        if (!isEmptyCardTime(f.firstUse) && (!oldest || f.firstUse < *oldest)) oldest = f.firstUse;
    }
    return oldest;
}

// A use only the second block holds that the first block's records contradict: the first block
// holds a use that begins on the day it begins (the two blocks' records of that day disagree, and
// the first block's stand for it), or a use that shares a moment with it. A use that ends before
// the first block's oldest use begins is older than what that block still keeps (its buffer is
// the smaller): it is the second block's to tell, also on the day the first block's records begin.
bool contradictsFirst(const CardVehicleRecord& r, std::span<const CardVehicleRecord> first,
                      std::optional<std::int64_t> oldest) {
    if (isEmptyCardTime(r.firstUse) || !oldest || spanOf(r).second < *oldest) return false;
    return std::any_of(first.begin(), first.end(), [&r](const CardVehicleRecord& f) {
        if (isEmptyCardTime(f.firstUse)) return false;
        return dayOf(f.firstUse) == dayOf(r.firstUse) || overlaps(f, r);
    });
}

// The VIN of a second-block use that gives way names the same vehicle in the first block's uses
// of its moments that lack one.
void lendVin(const CardVehicleRecord& r, std::span<CardVehicleRecord> first) {
    if (r.vin.empty()) return;
    for (CardVehicleRecord& f : first) {
        if (f.vin.empty() && !isEmptyCardTime(f.firstUse) && sameVehicle(f, r) && overlaps(f, r)) f.vin = r.vin;
    }
}

// The uses of both blocks: `out` the first block's, `second` the second block's or null. A
// second-block record the result keeps is moved from a mutable block and copied from a const one.
template <class Records>
std::vector<CardVehicleRecord> joinVehicleBlocks(std::vector<CardVehicleRecord> out, Records* second) {
    if (second == nullptr) return out;
    const std::size_t firstCount = out.size();
    std::vector<std::size_t> held(firstCount);
    for (std::size_t i = 0; i < firstCount; ++i) held[i] = i;
    const auto before = [&out](std::size_t a, std::size_t b) { return useKeyOf(out[a]) < useKeyOf(out[b]); };
    std::sort(held.begin(), held.end(), before);
    std::vector<bool> named(firstCount, false);
    std::vector<CardVehicleRecord> secondOnly;
    for (auto& r : *second) {
        // The first copy of this use in the first block that no other record has named yet.
        auto at = std::lower_bound(held.begin(), held.end(), r, [&out](std::size_t a, const CardVehicleRecord& b) {
            return useKeyOf(out[a]) < useKeyOf(b);
        });
        bool taken = false;
        for (; at != held.end() && useKeyOf(out[*at]) == useKeyOf(r); ++at) {
            if (named[*at]) continue;
            named[*at] = true;
            if (out[*at].vin.empty()) out[*at].vin = std::move(r.vin);  // r is done with
            taken = true;
            break;
        }
        if (!taken) secondOnly.push_back(std::move(r));
    }
    out.reserve(firstCount + secondOnly.size());  // `first` stays valid while uses are added
    const std::span<CardVehicleRecord> first(out.data(), firstCount);
    const std::optional<std::int64_t> oldest = oldestUse(first);
    for (CardVehicleRecord& r : secondOnly) {
        if (!contradictsFirst(r, first, oldest)) {
            out.push_back(std::move(r));
        } else {
            lendVin(r, first);
        }
    }
    return out;
}

}  // namespace

std::vector<CardVehicleRecord> cardVehicleRecords(const DriverCardFile& card) {
    std::vector<CardVehicleRecord> first;
    if (card.gen1 && card.gen1->vehiclesUsed) first = card.gen1->vehiclesUsed->vehicles;
    return joinVehicleBlocks(std::move(first),
                             card.gen2 && card.gen2->vehiclesUsed ? &card.gen2->vehiclesUsed->vehicles : nullptr);
}

std::vector<CardVehicleRecord> cardVehicleRecords(DriverCardFile&& card) {
    std::vector<CardVehicleRecord> first;
    if (card.gen1 && card.gen1->vehiclesUsed) first = std::move(card.gen1->vehiclesUsed->vehicles);
    return joinVehicleBlocks(std::move(first),
                             card.gen2 && card.gen2->vehiclesUsed ? &card.gen2->vehiclesUsed->vehicles : nullptr);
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

std::int64_t cardNewestActivity(const DriverCardFile& card) {
    std::int64_t latest = 0;
    for (const auto* block : {&card.gen1, &card.gen2}) {
        if (!*block) continue;
        const CardApplicationData& data = **block;
        if (data.currentUsage) raiseToTime(latest, data.currentUsage->sessionOpenTime);
        if (data.vehiclesUsed) {
            for (const CardVehicleRecord& r : data.vehiclesUsed->vehicles) {
                raiseToTime(latest, r.firstUse);
                raiseToTime(latest, r.lastUse);
            }
        }
        if (!data.driverActivityData) continue;
        for (const DailyActivityRecord& day : data.driverActivityData->days) {
            for (const std::uint16_t change : day.changes) {
                const std::int64_t minute = change & 0x7FF;
                if (minute < 1440) raiseToTime(latest, day.dayStart + minute * 60);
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
