/*
 * Folds daily records from many card downloads into one record per day, and notes the days whose
 * copies differ. Each call of add files its source's records under a rounded day key, where two
 * things are tracked side by side: the best record of each card generation, and each distinct
 * version with its holders. Nothing is decided between card generations until finish walks the
 * days and chooseDay compares the group winners. Since ties are settled by latest day, rank and
 * keys, not by call order, sources may be added in any order.
 */
#include "ddd/report/timeline/DayChoice.h"

#include <algorithm>
#include <map>

namespace ddd::report::detail {

namespace {

// Within one card generation: more change words, then the newer download, then the smaller rank.
bool betterInGroup(std::size_t changes, std::int64_t latestDay, std::size_t rank, const DayBest& best) {
    if (changes != best.record.changes.size()) return changes > best.record.changes.size();
    if (latestDay != best.latestDay) return latestDay > best.latestDay;
    // Ranks are compared only once the latest days are equal. A full tie returns false, so the
    // record already kept stays.
    return rank < best.rank;
}

// Across card generations: more change words, the newer download, first-generation data, then
// the greater card key.
bool betterWinner(const DayBest& c, const DayBest& w) {
    if (c.record.changes.size() != w.record.changes.size())
        return c.record.changes.size() > w.record.changes.size();
    if (c.latestDay != w.latestDay) return c.latestDay > w.latestDay;
    if (c.isFirstGeneration != w.isFirstGeneration) return c.isFirstGeneration;
    // Groups of one day differ in their card-generation key, so with keys built by
    // cardGenerationKeyOf two groups of the same generation have different card keys and no tie is
    // left.
    return c.cardKey > w.cardKey;
}

bool variantLess(const DayVariant& a, const DayVariant& b) {
    if (a.changes.size() != b.changes.size()) return a.changes.size() < b.changes.size();
    if (a.changes != b.changes) return a.changes < b.changes;
    if (a.presenceCounter != b.presenceCounter) return a.presenceCounter < b.presenceCounter;
    if (a.presenceCounterValid != b.presenceCounterValid)
        return a.presenceCounterValid < b.presenceCounterValid;
    // The day start is not compared: variants differing only in it tie here and keep the order
    // they had before the stable sort.
    return a.distance < b.distance;
}

bool sameRecord(const DailyActivityRecord& a, const DailyActivityRecord& b) {
    return a.dayStart == b.dayStart && a.presenceCounter == b.presenceCounter &&
           a.presenceCounterValid == b.presenceCounterValid && a.distanceKm == b.distanceKm && a.changes == b.changes;
}

void insertUnique(std::vector<std::string>& list, const std::string& key) {
    if (std::find(list.begin(), list.end(), key) == list.end()) list.push_back(key);
}

std::vector<std::string> sortedTexts(std::vector<std::string> texts) {
    std::sort(texts.begin(), texts.end());
    return texts;
}

DayVariant variantOf(const DayVersion& version) {
    const DailyActivityRecord& r = version.record;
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
// of the groups does not matter. The versions are taken in the merge's order of their first
// holders, whatever order they were folded in.
void chooseDay(std::int64_t key, const DayFold& fold, MergedDays& out) {
    // Never null at the end: add creates a day's entry and its first group together.
    const DayBest* winner = nullptr;
    for (const DayBest& best : fold.groups) {
        if (!winner || betterWinner(best, *winner)) winner = &best;
    }
    // A day with several versions never enters lastDayOnly; there the flag travels with each
    // variant instead.
    if (fold.versions.size() == 1) {
        if (fold.versions.front().latestDayOnly) out.lastDayOnly.push_back(key);
    } else {
        std::vector<const DayVersion*> arrived;
        for (const DayVersion& version : fold.versions) arrived.push_back(&version);
        std::stable_sort(arrived.begin(), arrived.end(),
                         [](const DayVersion* a, const DayVersion* b) { return a->arrival < b->arrival; });
        std::vector<DayVariant> variants;
        variants.reserve(arrived.size());
        for (const DayVersion* version : arrived) variants.push_back(variantOf(*version));
        std::stable_sort(variants.begin(), variants.end(), variantLess);
        std::vector<std::string> cards;
        std::vector<std::string> generations;
        for (const DayBest& group : fold.groups) {
            // One card can appear with both generations, so its key may come up twice here, while
            // the generation keys are already unique per group.
            insertUnique(cards, group.cardKey);
            generations.push_back(group.cardGenerationKey);
        }
        out.dayConflicts.push_back(DayConflict{key, std::move(variants), sortedTexts(std::move(cards)),
                                               sortedTexts(std::move(generations))});
    }
    // The record keeps its own day start, which may differ from the rounded key used in the two
    // other lists. All three lists follow the map's ascending keys.
    out.days.push_back(winner->record);
}

}  // namespace

std::int64_t dayKey(std::int64_t day) {
    std::int64_t q = day / 86400;
    std::int64_t r = day % 86400;
    // Division truncates toward zero, so days before 1970 need a floor: -1 gives q 0 and r -1,
    // corrected to q -1 and r 86399, which then rounds up to key 0.
    if (r < 0) {
        r += 86400;
        --q;
    }
    if (2 * r > 86399) ++q;
    return q * 86400;
}

std::string cardKeyOf(std::uint8_t nation, const std::string& cardText) {
    std::string key(1, static_cast<char>(nation));
    // Appended as a single character, because appending the literal "\0" as a C string would add
    // nothing.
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

void DayChoiceFold::add(const DaySource& source, std::size_t rank) {
    if (!source.activity) return;
    const std::int64_t latestKey = dayKey(source.latestDay);
    for (const DailyActivityRecord& r : *source.activity) {
        const std::int64_t key = dayKey(r.dayStart);
        DayFold& fold = byDay_[key];
        const auto group = std::find_if(fold.groups.begin(), fold.groups.end(), [&](const DayBest& g) {
            return g.cardGenerationKey == source.cardGenerationKey;
        });
        // A later record replaces a group's best only when strictly better, so that of equals the
        // first one stays.
        if (group == fold.groups.end()) {
            fold.groups.push_back(DayBest{r, source.latestDay, rank, source.isFirstGeneration, source.cardKey,
                                          source.cardGenerationKey});
        } else if (betterInGroup(r.changes.size(), source.latestDay, rank, *group)) {
            // Card key and generation flag stay as they are, since they belong to the group and
            // not to the record.
            group->record = r;
            group->latestDay = source.latestDay;
            group->rank = rank;
        }
        const bool latestDay = latestKey == key;
        // Versions are matched on the exact day start, so two records a few seconds apart share a
        // day key yet count as different versions.
        const auto version = std::find_if(fold.versions.begin(), fold.versions.end(),
                                          [&](const DayVersion& v) { return sameRecord(v.record, r); });
        // The counter advances for every record, even one whose version is already known.
        const DayArrival arrival{source.latestDay, rank, added_++};
        if (version == fold.versions.end()) {
            fold.versions.push_back(DayVersion{r, {source.cardGenerationKey}, latestDay, arrival});
        } else {
            // One holder that has the day as an earlier day clears the flag for good.
            version->latestDayOnly = version->latestDayOnly && latestDay;
            insertUnique(version->holders, source.cardGenerationKey);
            // Keeping the smallest arrival makes the order of versions independent of the order in
            // which downloads were added.
            version->arrival = std::min(version->arrival, arrival);
        }
    }
}

MergedDays DayChoiceFold::finish() const {
    MergedDays out;
    out.days.reserve(byDay_.size());
    for (const auto& [key, fold] : byDay_) chooseDay(key, fold, out);
    return out;
}

}  // namespace ddd::report::detail
