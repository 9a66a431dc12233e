#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "ddd/report/timeline/MergedCardData.h"

namespace ddd::report::detail {

// The day key of a record's day: rounded to the nearest multiple of 86400, a remainder of
// exactly half a day rounding up.
std::int64_t dayKey(std::int64_t day);

// The card key: the issuing nation as one byte, a zero byte, the card number text.
std::string cardKeyOf(std::uint8_t nation, const std::string& cardText);
// The card-generation key: the card key, a zero byte, 1 for first- or 2 for second-generation data.
std::string cardGenerationKeyOf(const std::string& cardKey, bool firstGeneration);

// Where a day's version first arrived: the latest day and fingerprint rank of its download, then
// the count of records added before it (compared only within downloads of one content, which
// hold the same records in the same order).
struct DayArrival {
    std::int64_t latestDay = 0;
    std::size_t rank = 0;
    std::size_t added = 0;

    friend auto operator<=>(const DayArrival&, const DayArrival&) = default;
};

// The best record of one card generation on one day so far, with what the choice compares.
struct DayBest {
    DailyActivityRecord record;
    std::int64_t latestDay = 0;
    std::size_t rank = 0;
    bool isFirstGeneration = false;
    std::string cardKey;
    std::string cardGenerationKey;
};

// One version of a day: its record, the card-generation keys holding it, each once, whether
// every holder held it as its download's latest day, and where it first arrived.
struct DayVersion {
    DailyActivityRecord record;
    std::vector<std::string> holders;
    bool latestDayOnly = false;
    DayArrival arrival;
};

// What the choice of one day needs: one best per card-generation key and the versions, each in
// order of arrival.
struct DayFold {
    std::vector<DayBest> groups;
    std::vector<DayVersion> versions;
};

// Picks one record per day from the day sources: the most complete copy, then the one of the
// newest download, then first-generation data, then the greatest card key. Also lists the days
// whose copies differ, with all their versions, and the days only ever held as a download's
// still-running latest day. Folded source by source, keeping copies of what it keeps: a
// source's download may be let go once it is added, and what is held grows with the days and
// their versions, not with the downloads. The sources come in any order of their downloads, as
// long as `rank` orders the downloads of one latest day as their fingerprints do and is equal
// exactly when those are (CardMergeFold): the choice is the one of the merge's order, downloads
// by ascending latest day and fingerprint.
class DayChoiceFold {
  public:
    void add(const DaySource& source, std::size_t rank);
    MergedDays finish() const;

  private:
    std::map<std::int64_t, DayFold> byDay_;
    std::size_t added_ = 0;
};

}  // namespace ddd::report::detail
