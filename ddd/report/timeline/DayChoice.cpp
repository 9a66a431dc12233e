#include "ddd/report/timeline/DayChoice.h"

#include <algorithm>
#include <map>

namespace ddd::report::detail {

namespace {

struct Candidate {
    const DailyActivityRecord* record;
    const DaySource* source;
    bool latestDay;  // the record's day is its download's latest day
    std::size_t rank;
};

// Dense ranks of the sources by download fingerprint: equal fingerprints share a rank.
std::vector<std::size_t> fingerprintRanks(const std::vector<DaySource>& sources) {
    std::vector<std::size_t> order(sources.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return *sources[a].fileFingerprint < *sources[b].fileFingerprint;
    });
    std::vector<std::size_t> rank(sources.size());
    std::size_t r = 0;
    for (std::size_t k = 0; k < order.size(); ++k) {
        if (k > 0 && *sources[order[k - 1]].fileFingerprint < *sources[order[k]].fileFingerprint) ++r;
        rank[order[k]] = r;
    }
    return rank;
}

bool sameVersion(const DayVariant& v, const DailyActivityRecord& r) {
    return v.day == r.dayStart && v.presenceCounter == r.presenceCounter &&
           v.presenceCounterValid == static_cast<std::uint8_t>(r.presenceCounterValid) &&
           v.distance == r.distanceKm && v.changes == r.changes;
}

void insertUnique(std::vector<std::string>& list, const std::string& key) {
    if (std::find(list.begin(), list.end(), key) == list.end()) list.push_back(key);
}

// Within one card generation: more change words, then the newer download, then the smaller rank.
bool betterInGroup(const Candidate& c, const Candidate& best) {
    if (c.record->changes.size() != best.record->changes.size())
        return c.record->changes.size() > best.record->changes.size();
    if (c.source->latestDay != best.source->latestDay)
        return c.source->latestDay > best.source->latestDay;
    return c.rank < best.rank;
}

// Across card generations: more change words, the newer download, first-generation data, then
// the greater card key.
bool betterWinner(const Candidate& c, const Candidate& w) {
    if (c.record->changes.size() != w.record->changes.size())
        return c.record->changes.size() > w.record->changes.size();
    if (c.source->latestDay != w.source->latestDay)
        return c.source->latestDay > w.source->latestDay;
    if (c.source->isFirstGeneration != w.source->isFirstGeneration)
        return c.source->isFirstGeneration;
    return c.source->cardKey > w.source->cardKey;
}

bool variantLess(const DayVariant& a, const DayVariant& b) {
    if (a.changes.size() != b.changes.size()) return a.changes.size() < b.changes.size();
    if (a.changes != b.changes) return a.changes < b.changes;
    if (a.presenceCounter != b.presenceCounter) return a.presenceCounter < b.presenceCounter;
    if (a.presenceCounterValid != b.presenceCounterValid)
        return a.presenceCounterValid < b.presenceCounterValid;
    return a.distance < b.distance;
}

void chooseDay(std::int64_t key, const std::vector<Candidate>& candidates, MergedDays& out) {
    std::map<std::string, const Candidate*> groupBest;
    for (const Candidate& c : candidates) {
        auto [it, fresh] = groupBest.try_emplace(c.source->cardGenerationKey, &c);
        if (!fresh && betterInGroup(c, *it->second)) it->second = &c;
    }
    const Candidate* winner = nullptr;
    for (const auto& [generationKey, best] : groupBest) {
        if (!winner || betterWinner(*best, *winner)) winner = best;
    }

    std::vector<DayVariant> variants;
    std::vector<std::string> cards;
    std::vector<std::string> generations;
    for (const Candidate& c : candidates) {
        const DailyActivityRecord& r = *c.record;
        auto v = std::find_if(variants.begin(), variants.end(),
                              [&](const DayVariant& x) { return sameVersion(x, r); });
        if (v != variants.end()) {
            v->latestDayOnly = v->latestDayOnly && c.latestDay;
            insertUnique(v->holders, c.source->cardGenerationKey);
        } else {
            DayVariant nv;
            nv.day = r.dayStart;
            nv.presenceCounter = r.presenceCounter;
            nv.presenceCounterValid = static_cast<std::uint8_t>(r.presenceCounterValid);
            nv.distance = r.distanceKm;
            nv.changes = r.changes;
            nv.holders.push_back(c.source->cardGenerationKey);
            nv.latestDayOnly = c.latestDay;
            variants.push_back(std::move(nv));
        }
        insertUnique(cards, c.source->cardKey);
        insertUnique(generations, c.source->cardGenerationKey);
    }

    if (variants.size() == 1) {
        if (variants.front().latestDayOnly) out.lastDayOnly.push_back(key);
    } else {
        for (DayVariant& v : variants) std::sort(v.holders.begin(), v.holders.end());
        std::stable_sort(variants.begin(), variants.end(), variantLess);
        std::sort(cards.begin(), cards.end());
        std::sort(generations.begin(), generations.end());
        out.dayConflicts.push_back(
            DayConflict{key, std::move(variants), std::move(cards), std::move(generations)});
    }
    out.days.push_back(*winner->record);
}

}  // namespace

std::int64_t dayKey(std::int64_t day) {
    std::int64_t q = day / 86400;
    std::int64_t r = day % 86400;
    if (r < 0) {
        r += 86400;
        --q;
    }
    if (2 * r > 86399) ++q;
    return q * 86400;
}

std::string cardKeyOf(std::uint8_t nation, const std::string& cardText) {
    std::string key(1, static_cast<char>(nation));
    key.push_back('\0');
    key += cardText;
    return key;
}

std::string cardGenerationKeyOf(const std::string& cardKey, bool firstGeneration) {
    std::string key = cardKey;
    key.push_back('\0');
    key.push_back(firstGeneration ? '\1' : '\2');
    return key;
}

MergedDays chooseDayRecords(const std::vector<DaySource>& sources) {
    const std::vector<std::size_t> rank = fingerprintRanks(sources);
    std::map<std::int64_t, std::vector<Candidate>> byDay;
    for (std::size_t i = 0; i < sources.size(); ++i) {
        const DaySource& s = sources[i];
        if (!s.activity) continue;
        const std::int64_t latestKey = dayKey(s.latestDay);
        for (const DailyActivityRecord& r : *s.activity) {
            const std::int64_t key = dayKey(r.dayStart);
            byDay[key].push_back(Candidate{&r, &s, latestKey == key, rank[i]});
        }
    }
    MergedDays out;
    out.days.reserve(byDay.size());
    for (const auto& [key, candidates] : byDay) chooseDay(key, candidates, out);
    return out;
}

}  // namespace ddd::report::detail
