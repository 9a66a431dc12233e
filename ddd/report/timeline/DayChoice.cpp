#include "ddd/report/timeline/DayChoice.h"

#include <algorithm>
#include <map>

namespace ddd::report::detail {

namespace {

// The best record of one card generation on one day so far, with what the choice compares.
struct GroupBest {
    const DailyActivityRecord* record;
    const DaySource* source;
    std::size_t rank;
};

// One version of a day: its first record, the card-generation keys holding it, each once, and
// whether every holder held it as its download's latest day.
struct Version {
    const DailyActivityRecord* record;
    std::vector<const std::string*> holders;
    bool latestDayOnly;
};

// What the choice of one day needs, folded source by source: the day's records are never
// gathered, so what is held grows with the days and their versions, not with the downloads.
struct DayFold {
    std::vector<GroupBest> groups;  // one per card-generation key, in order of arrival
    std::vector<Version> versions;  // in order of arrival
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

void insertUnique(std::vector<const std::string*>& list, const std::string& key) {
    if (std::none_of(list.begin(), list.end(), [&](const std::string* k) { return *k == key; })) list.push_back(&key);
}

// The keys' texts, ascending.
std::vector<std::string> sortedTexts(const std::vector<const std::string*>& keys) {
    std::vector<std::string> out;
    out.reserve(keys.size());
    for (const std::string* key : keys) out.push_back(*key);
    std::sort(out.begin(), out.end());
    return out;
}

// Within one card generation: more change words, then the newer download, then the smaller rank.
bool betterInGroup(const GroupBest& c, const GroupBest& best) {
    if (c.record->changes.size() != best.record->changes.size())
        return c.record->changes.size() > best.record->changes.size();
    if (c.source->latestDay != best.source->latestDay)
        return c.source->latestDay > best.source->latestDay;
    return c.rank < best.rank;
}

// Across card generations: more change words, the newer download, first-generation data, then
// the greater card key.
bool betterWinner(const GroupBest& c, const GroupBest& w) {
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

// Adds one record of a source, in the order of the sources: a later record replaces a group's
// best only when strictly better, so that of equals the first one stays.
void foldRecord(DayFold& fold, const DailyActivityRecord& r, const DaySource& source, bool latestDay,
                std::size_t rank) {
    const GroupBest c{&r, &source, rank};
    const auto group = std::find_if(fold.groups.begin(), fold.groups.end(), [&](const GroupBest& g) {
        return g.source->cardGenerationKey == source.cardGenerationKey;
    });
    if (group == fold.groups.end()) {
        fold.groups.push_back(c);
    } else if (betterInGroup(c, *group)) {
        *group = c;
    }
    const auto version = std::find_if(fold.versions.begin(), fold.versions.end(), [&](const Version& v) {
        return v.record->dayStart == r.dayStart && v.record->presenceCounter == r.presenceCounter &&
               v.record->presenceCounterValid == r.presenceCounterValid && v.record->distanceKm == r.distanceKm &&
               v.record->changes == r.changes;
    });
    if (version == fold.versions.end()) {
        fold.versions.push_back(Version{&r, {&source.cardGenerationKey}, latestDay});
    } else {
        version->latestDayOnly = version->latestDayOnly && latestDay;
        insertUnique(version->holders, source.cardGenerationKey);
    }
}

DayVariant variantOf(const Version& version) {
    const DailyActivityRecord& r = *version.record;
    DayVariant v;
    v.day = r.dayStart;
    v.presenceCounter = r.presenceCounter;
    v.presenceCounterValid = static_cast<std::uint8_t>(r.presenceCounterValid);
    v.distance = r.distanceKm;
    v.changes = r.changes;
    v.holders = sortedTexts(version.holders);
    v.latestDayOnly = version.latestDayOnly;
    return v;
}

// The groups' best records compete across card generations; the order is total, so the order
// of the groups does not matter.
void chooseDay(std::int64_t key, const DayFold& fold, MergedDays& out) {
    const GroupBest* winner = nullptr;
    for (const GroupBest& best : fold.groups) {
        if (!winner || betterWinner(best, *winner)) winner = &best;
    }
    if (fold.versions.size() == 1) {
        if (fold.versions.front().latestDayOnly) out.lastDayOnly.push_back(key);
    } else {
        std::vector<DayVariant> variants;
        variants.reserve(fold.versions.size());
        for (const Version& version : fold.versions) variants.push_back(variantOf(version));
        std::stable_sort(variants.begin(), variants.end(), variantLess);
        std::vector<const std::string*> cards;
        std::vector<const std::string*> generations;
        for (const GroupBest& group : fold.groups) {
            insertUnique(cards, group.source->cardKey);
            generations.push_back(&group.source->cardGenerationKey);
        }
        out.dayConflicts.push_back(DayConflict{key, std::move(variants), sortedTexts(cards), sortedTexts(generations)});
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
    std::map<std::int64_t, DayFold> byDay;
    for (std::size_t i = 0; i < sources.size(); ++i) {
        const DaySource& s = sources[i];
        if (!s.activity) continue;
        const std::int64_t latestKey = dayKey(s.latestDay);
        for (const DailyActivityRecord& r : *s.activity) {
            const std::int64_t key = dayKey(r.dayStart);
            foldRecord(byDay[key], r, s, latestKey == key, rank[i]);
        }
    }
    MergedDays out;
    out.days.reserve(byDay.size());
    for (const auto& [key, fold] : byDay) chooseDay(key, fold, out);
    return out;
}

}  // namespace ddd::report::detail
