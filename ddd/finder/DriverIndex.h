#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "ddd/finder/Query.h"
#include "ddd/finder/Trip.h"
#include "ddd/finder/WalkOptions.h"
#include "ddd/walk/Summary.h"

namespace ddd {
struct VuDownload;
namespace archive {
class FileArchive;
}
}

// The finder's index: which driver card was in which vehicle over which span of time, built
// whole on one thread from downloads and then only read.
namespace ddd::finder {

// Counters and flags of the last scan of one folder (or one list of files).
struct ScanFacts {
    std::int32_t filesFound = 0;
    std::int32_t filesRead = 0;
    std::int32_t filesFromArchive = 0;
    std::int32_t filesUnreadable = 0;
    bool archivePruned = false;
    std::int32_t archiveRemoved = 0;  // entries of gone files taken out of the "finder" section
    std::string archiveProblem;       // why the "finder" section could not be loaded
    bool readWithoutArchive = false;
    bool archiveSaveFailed = false;
    std::int32_t notInArchive = 0;
    std::int32_t spelledOtherwise = 0;
    std::int32_t changedSince = 0;
    std::int32_t withoutLabel = 0;
    std::int32_t unreadableFacts = 0;
    std::int32_t archiveEntriesAtStart = 0;
    bool archiveUnreadable = false;
    std::int32_t foldersUnreadable = 0;
    std::int32_t foldersSkipped = 0;
    std::int32_t linksSkipped = 0;
    std::int32_t filesNotDownloaded = 0;
    bool lastRootUnreadable = false;
    bool walkComplete = false;
    bool walkStopped = false;
    bool walkCancelled = false;
    std::vector<walk::RootOutcome> rootOutcomes;
    // The files and the folders the walk passed over for a name that is no valid text (U+FFFD for
    // the bad bytes), as far as it listed them: their downloads are not in the index.
    std::vector<std::string> namesNotText;
    std::vector<std::string> foldersNotText;

    // Copies a walk's facts in (filesUnreadable grows by the walk's unreadable files).
    void takeWalk(const detail::WalkedFiles& walked);
};

namespace detail {

// What one vehicle-unit download covers, as the query side needs it.
struct DayCoverage {
    bool ok = false;
    std::vector<std::pair<std::int64_t, std::int64_t>> dayRuns;  // first and last UTC day
    std::int64_t lastDay = 0;
    std::int64_t downloadTime = 0;
    bool mixedIdentity = false;
    bool hasSpeed = false;
};

// When a card download was read and when the card last recorded its holder at something
// (cardReadTime, cardNewestActivity); 0 where unknown.
struct CardTimes {
    std::int64_t read = 0;
    std::int64_t newestActivity = 0;
};

// Per index: the coverage of each vehicle-unit download and the times of each card download,
// filled lazily under its mutex.
struct DayCache {
    std::mutex mutex;
    std::unordered_map<std::string, DayCoverage> coverage;
    std::unordered_map<std::string, CardTimes> cardTimes;
};

}  // namespace detail

// How long the index's trips without an end last for timed queries: until the time of the
// download they come from (a vehicle unit's download time; for a card, when it was read:
// cardReadTime, at least to the end of the office-clock day it began, never past the end of
// the office-clock day of the card's newest recorded activity), read at query time through
// the cache. `zone` is the office clock's: the days are those the office sees.
OpenTripEnd openTripEnd(const std::shared_ptr<detail::DayCache>& cache, tz::Zone zone);

// The coverage of a parsed vehicle-unit download.
detail::DayCoverage dayCoverageOf(const VuDownload& download);

// The counts of the statistics.
struct IndexTotals {
    std::uint32_t files = 0;
    std::uint32_t sessions = 0;
    std::uint32_t drivers = 0;
    std::uint32_t vehicles = 0;
    std::int64_t earliest = 0;
    std::int64_t latest = 0;
};

// The plate and name as typed, shown in the report's search line.
struct SearchLabels {
    std::string plate;
    std::string name;
};

class DriverIndex {
  public:
    std::vector<Trip> trips;
    std::vector<std::string> files;
    std::vector<VehicleFile> vehicleFiles;
    std::int32_t fileCount = 0;
    ScanFacts scanFacts;
    std::shared_ptr<detail::DayCache> dayCache = std::make_shared<detail::DayCache>();

    DriverIndex() = default;
    DriverIndex(const DriverIndex&) = delete;
    DriverIndex& operator=(const DriverIndex&) = delete;
    DriverIndex(DriverIndex&& other) noexcept;
    DriverIndex& operator=(DriverIndex&& other) noexcept;
    ~DriverIndex() = default;

    // Empties the index and gives it a new day cache (a query holding the old one keeps it).
    void clear();
    // Appends the records whose file is not yet present (the first of one file wins).
    void appendVehicleFiles(const std::vector<VehicleFile>& records);

    // Reads the files directly; notDownloaded may be shorter than texts (missing flags are 0).
    void scanPaths(const std::vector<std::string>& texts,
                   const std::vector<std::uint8_t>& notDownloaded, const ReadProgress& progress);
    // scanPaths after resetting the scan facts, without not-downloaded flags.
    void scanPathsAfresh(const std::vector<std::string>& texts, const ReadProgress& progress);
    // Walks one folder and reads what it found: through the archive's "finder" section when an
    // archive is given (falling back to direct reading when it cannot serve), else directly.
    // The scan facts describe this call.
    void scanFolder(const std::string& folder, const ReadProgress& progress,
                    const FinderWalkOptions& options);
    void scanFolder(const std::string& folder, const ReadProgress& progress,
                    archive::FileArchive* archive, const FinderWalkOptions& options);
    // Reads walked files through the archive: fresh entries are taken as stored, every other
    // file is read and its facts stored. False when the archive cannot serve the walk.
    bool scanWalkedWithArchive(const detail::WalkedFiles& walked, const ReadProgress& progress,
                               archive::FileArchive& archive, const FinderWalkOptions& options);
    // Reads the listed files again (no walk), through the archive when one is given; texts that
    // are no valid path are counted unreadable.
    void rescanChanged(const std::vector<std::string>& texts, archive::FileArchive* archive = nullptr);
    // Fills the index from the archive's "finder" section alone with the files that lie in the
    // folders or directly in the flat folders: the number of files taken (0 when a stored entry
    // cannot be decoded; that entry is erased). seeded receives the section's entry count.
    std::int32_t seedFromArchive(archive::FileArchive& archive, const std::vector<std::string>& folders,
                                 const std::vector<std::string>& flatFolders, std::int32_t* seeded);
    // Builds the index of the known files from their stored facts: the number found, -1 when an
    // entry cannot be decoded (that entry is erased); files without an entry go to missing.
    std::int32_t rebuildFromLive(archive::FileArchive& archive, const std::vector<std::string>& paths,
                                 std::vector<std::string>* missing);

    // The queries of the finder page; the index is only read. Vehicle-unit downloads are read
    // at query time through the day cache.
    std::vector<TripMatch> findTrips(const FinderQuery& query) const;
    // True when the vehicle-unit files name exactly one vehicle for the query; vehicle is then
    // that vehicle's trip without a driver.
    bool vehicleFromVuFiles(const FinderQuery& query, Trip& vehicle) const;
    QueryMatches matchQuery(const FinderQuery& query) const;
    // The trip's own file, then the other downloads of its vehicle (sorted, once each).
    std::vector<std::string> filesOfVehicle(const Trip& trip) const;
    VehicleUnitDetail vehicleDayDetail(const FinderQuery& query, const QueryMatches& matches) const;
    std::string queryJson(std::string_view text) const;
    std::string queryReply(const FinderQuery& query) const;
    IndexTotals totals() const;
    std::string statsJson() const;
    std::string driversVehiclesJson() const;
    std::string speedSeriesJson(std::string_view text) const;
    std::string minuteSpeeds(const FinderQuery& query) const;
    std::string reportHtml(std::string_view text) const;
    std::string identificationReport(const FinderQuery& query, const SearchLabels& labels) const;
};

// The display text of a path (its bytes on this system).
std::string pathText(const std::filesystem::path& path);

// The whole file (regular files only, at most 128 MiB); empty when it cannot be read, and then
// opened is false.
std::vector<std::uint8_t> readWholeFile(const std::string& text);
std::vector<std::uint8_t> readWholeFile(const std::string& text, bool& opened);

// Whether the readers name unreadable files on standard error (on at the start).
void setReportUnreadable(bool on);

namespace detail {
// The standard-error line for a download that cannot be read, while the switch is on.
void reportUnreadableFile(const std::string& text);
// The files the index holds (its file list and its trips' files), as views into the index.
std::unordered_set<std::string_view> filesHeld(const DriverIndex& index);
}  // namespace detail

}  // namespace ddd::finder
