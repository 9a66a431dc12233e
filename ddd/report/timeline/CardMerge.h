#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ddd/report/timeline/DayChoice.h"

#include "ddd/report/timeline/MergedCardData.h"

namespace ddd::report {

// Merges all parsed downloads of one driver, in any order (null entries are skipped), into one
// history: the identity of the newest download (its second-generation identification when
// present), one record per day, the days whose copies differ, the activity spans of the merged
// days and the card's lists without repetitions. Only reads the card files; the result holds no
// reference into them. Never fails for any card content.
MergedCardData mergeCardFiles(const std::vector<const DriverCardFile*>& files);

// The latest day start of a download's activity records, either generation; 0 without any.
std::int64_t latestDayOf(const DriverCardFile& f);

// Equal for two downloads exactly when both hold the same identity and the same activity data:
// the merge orders the downloads of one latest day by these.
std::string downloadFingerprint(const DriverCardFile& f);

// The merge folded download by download, keeping copies of what it keeps, so that each download
// may be let go once it is added and what is held grows with the period, not with the downloads.
// `rank` orders the downloads of one latest day as their fingerprints do, equal exactly when they
// are (mergeCardFiles: the dense rank by fingerprint; a fold: LatestDayRanks); ranks of downloads
// of different latest days are never compared. The result is then the same in any order of
// adding the downloads.
class CardMergeFold {
  public:
    void add(const DriverCardFile& f, std::int64_t latestDay, std::size_t rank);
    // The merge of the downloads added (`filesGiven` their count).
    MergedCardData finish();

    // The size of each list when it was last rid of repetitions.
    struct ListsKept {
        std::size_t vehicleUses = 0;
        std::size_t places = 0;
        std::size_t events = 0;
        std::size_t faults = 0;
        std::size_t controls = 0;
        std::size_t specificConditions = 0;
    };

  private:
    // The download whose identity is taken so far, by what the choice compares.
    struct IdentityChoice {
        std::int64_t latestDay = -1;
        std::size_t rank = 0;
        std::string identityFingerprint;
    };
    MergedCardData out_;
    detail::DayChoiceFold days_;
    ListsKept listsKept_;
    IdentityChoice kept_;
};

// Ranks for CardMergeFold handed out as the downloads come, in any order: the first download of
// a latest day needs no fingerprint, so a driver's downloads of distinct latest days cost no
// more than before; a later one of that day is placed among one download of each content before
// it, whose fingerprint `earlier(id)` gives (none when it cannot be had any more). The ranks of a
// day are spaced, so that a new one fits between any two; none when no room is left (dozens of
// contents of one latest day, each sorting before all others) or a fingerprint could not be had.
class LatestDayRanks {
  public:
    using EarlierFingerprint = std::function<std::optional<std::string>(std::size_t id)>;
    std::optional<std::size_t> rank(const DriverCardFile& f, std::int64_t latestDay, std::size_t id,
                                    const EarlierFingerprint& earlier);

  private:
    // One download of each content of a latest day so far, by ascending rank.
    struct Kept {
        std::size_t rank = 0;
        std::size_t id = 0;
    };
    std::map<std::int64_t, std::vector<Kept>> byDay_;
};

// The merge's choice of each day's record alone, `mergeCardFiles(files).merged`, without the
// identity, the lists or the spans, for a reader that needs only the days.
MergedDays mergeCardDays(const std::vector<const DriverCardFile*>& files);

}  // namespace ddd::report
