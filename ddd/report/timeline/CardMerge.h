#pragma once

#include <cstddef>
#include <cstdint>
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

// The merge folded download by download, keeping copies of what it keeps, so that each download
// may be let go once it is added and what is held grows with the period, not with the downloads.
// mergeCardFiles adds them in its order: by ascending latest day, those of one latest day by
// their fingerprints (`rank` the download's dense rank by fingerprint, `fingerprint` empty where
// no other download shares its latest day). Where no two downloads share a latest day the
// result is the same in any order of adding them, each with its latest day, an empty fingerprint
// and rank 0.
class CardMergeFold {
  public:
    void add(const DriverCardFile& f, std::int64_t latestDay, const std::string& fingerprint, std::size_t rank);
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
        std::string downloadFingerprint;
        std::string identityFingerprint;
    };
    MergedCardData out_;
    detail::DayChoiceFold days_;
    ListsKept listsKept_;
    IdentityChoice kept_;
};

// The merge's choice of each day's record alone, `mergeCardFiles(files).merged`, without the
// identity, the lists or the spans, for a reader that needs only the days.
MergedDays mergeCardDays(const std::vector<const DriverCardFile*>& files);

}  // namespace ddd::report
