/*
 * Fills an index straight from a list of files, without the archive, and holds the index's move,
 * clear and append operations. scanPaths first sorts out files the index already holds or that are
 * flagged as not downloaded, then hands the rest to readInOrder, whose callbacks read into slots
 * and collect the results in one batch; appendFacts adds that batch to the index at the end.
 * Progress runs through a Stepper that remembers a cancel, which both phases ask for. The day
 * coverage of a parsed vehicle-unit download is worked out here too.
 */
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <map>
#include <set>
#include <system_error>
#include <tuple>
#include <unordered_set>
#include <unordered_map>

#include "ddd/common/FileRead.h"
#include "ddd/finder/DriverIndex.h"
#include "ddd/finder/StoredFacts.h"
#include "ddd/finder/ReadInOrder.h"
#include "ddd/finder/TripMerge.h"
#include "ddd/tacho/CardKind.h"
#include "ddd/tacho/VuParse.h"
#include "ddd/walk/PathText.h"

namespace ddd::finder {

namespace {

std::atomic<bool> reportUnreadable{true};

// The step of one reader pass: counts a step and asks the progress; false once cancelled.
class Stepper {
  public:
    Stepper(const ReadProgress& progress, std::int32_t total) : progress_(progress), total_(total) {}
    // Without a progress callback this never cancels. Once the callback has returned false it is
    // not called again, so the remaining steps do nothing.
    bool step() {
        if (cancelled_) return false;
        if (!progress_) return true;
        ++done_;
        if (!progress_(done_, total_)) cancelled_ = true;
        return !cancelled_;
    }
    bool cancelled() const { return cancelled_; }
    void finish() const {
        if (!cancelled_ && progress_) progress_(total_, total_);
    }

  private:
    const ReadProgress& progress_;
    std::int32_t total_;
    std::int32_t done_ = 0;
    bool cancelled_ = false;
};

}  // namespace

void setReportUnreadable(bool on) { reportUnreadable.store(on); }

void detail::reportUnreadableFile(const std::string& text) {
    if (reportUnreadable.load()) std::fprintf(stderr, "ddd_finder: Datei nicht lesbar, übersprungen: %s\n", text.c_str());
}

std::string pathText(const std::filesystem::path& path) { return walk::displayPath(path); }

std::vector<std::uint8_t> readWholeFile(const std::string& text, bool& opened) {
    detail::ReadBuffer bytes;
    // An empty result alone cannot tell an empty file from a failed read; opened does.
    opened = detail::readWalkedFile(text, bytes);
    return bytes;
}

std::vector<std::uint8_t> readWholeFile(const std::string& text) {
    bool opened = false;
    return readWholeFile(text, opened);
}

// Turns the day records into sorted, distinct UTC days and joins neighbours into runs: days 10,
// 11, 11 and 13 give the runs 10 to 11 and 13 to 13, with lastDay 13. A download without day
// records still gets ok, with no runs and lastDay 0.
detail::DayCoverage dayCoverageOf(const VuDownload& download) {
    detail::DayCoverage coverage;
    coverage.ok = true;
    std::vector<std::int64_t> days;
    days.reserve(download.days.size());
    for (const VuDayRecord& day : download.days) days.push_back(utcDayOf(day.day));
    std::sort(days.begin(), days.end());
    days.erase(std::unique(days.begin(), days.end()), days.end());
    for (const std::int64_t day : days) {
        if (!coverage.dayRuns.empty() && coverage.dayRuns.back().second + 1 == day) {
            coverage.dayRuns.back().second = day;
        } else {
            coverage.dayRuns.emplace_back(day, day);
        }
    }
    coverage.lastDay = days.empty() ? 0 : days.back();
    coverage.downloadTime = download.currentTime;
    coverage.mixedIdentity = download.vinConflict || download.plateConflict;
    coverage.hasSpeed = download.speedBlocks != 0;
    return coverage;
}

DriverIndex::DriverIndex(DriverIndex&& other) noexcept { *this = std::move(other); }

// Leaves the source empty and with a null day cache; clear() or a new assignment gives it one
// again.
DriverIndex& DriverIndex::operator=(DriverIndex&& other) noexcept {
    trips = std::move(other.trips);
    files = std::move(other.files);
    vehicleFiles = std::move(other.vehicleFiles);
    fileCount = other.fileCount;
    scanFacts = std::move(other.scanFacts);
    dayCache = std::move(other.dayCache);
    other.trips.clear();
    other.files.clear();
    other.vehicleFiles.clear();
    other.fileCount = 0;
    other.scanFacts = ScanFacts{};
    other.dayCache.reset();
    return *this;
}

void DriverIndex::clear() {
    // Swapping with a temporary gives the memory back, which vector::clear() would not do.
    std::vector<Trip>().swap(trips);
    std::vector<std::string>().swap(files);
    std::vector<VehicleFile>().swap(vehicleFiles);
    fileCount = 0;
    scanFacts = ScanFacts{};
    dayCache = std::make_shared<detail::DayCache>();
}

void DriverIndex::appendVehicleFiles(const std::vector<VehicleFile>& records) {
    std::unordered_set<std::string> present;
    present.reserve(vehicleFiles.size() + records.size());
    for (const VehicleFile& known : vehicleFiles) present.insert(known.file);
    for (const VehicleFile& record : records) {
        // The set grows along with the list, so a file repeated within records is also taken once.
        if (present.insert(record.file).second) vehicleFiles.push_back(record);
    }
}

std::unordered_set<std::string_view> detail::filesHeld(const DriverIndex& index) {
    std::unordered_set<std::string_view> held(index.files.begin(), index.files.end());
    const void* last = nullptr;
    for (const Trip& trip : index.trips) {
        // The trips of one file lie together and share its text.
        if (trip.file.identity() == last) continue;
        last = trip.file.identity();
        held.insert(trip.file.str());
    }
    return held;
}

void DriverIndex::scanPaths(const std::vector<std::string>& texts,
                            const std::vector<std::uint8_t>& notDownloaded,
                            const ReadProgress& progress) {
    scanFacts.filesFound = static_cast<std::int32_t>(texts.size());
    // Each file counts three steps: one here and two after its read for a file to be read, three
    // at once for one that is settled without reading. Ten files give 30 steps whatever the mix.
    Stepper stepper(progress, static_cast<std::int32_t>(texts.size() * 3));
    std::vector<std::size_t> toRead;
    {
        // The views point into files and trips, so the set lives in this block only and is gone
        // before appendFacts changes the index.
        const std::unordered_set<std::string_view> held = detail::filesHeld(*this);
        for (std::size_t i = 0; i < texts.size() && !stepper.cancelled(); ++i) {
            if (held.count(texts[i]) != 0) {
                // Already in the index through an earlier scan.
            } else if (i < notDownloaded.size() && notDownloaded[i] == 1) {
                ++scanFacts.filesNotDownloaded;
            } else {
                toRead.push_back(i);
                stepper.step();
                continue;
            }
            for (int step = 0; step < 3; ++step) stepper.step();
        }
    }
    struct Read {
        bool opened = false;
        StoredFacts facts;
    };
    // k names a slot and i a position in texts. The reading callback writes only its own slot; the
    // counters, the batch and the stepper are left to the second callback.
    std::vector<Read> reads(detail::kReadAhead);
    FactsBatch batch;
    detail::readInOrder(
        toRead,
        [&](std::size_t k, std::size_t i, detail::ReadBuffer& bytes) {
            reads[k].opened = detail::readWalkedFile(texts[i], bytes);
            reads[k].facts = reads[k].opened ? archive::readCardFacts(bytes, nullptr) : StoredFacts{};
        },
        [&](std::size_t k, std::size_t i) {
            if (reads[k].opened) {
                ++scanFacts.filesRead;
                batch.add(texts[i], reads[k].facts);
            } else {
                detail::reportUnreadableFile(texts[i]);
                ++scanFacts.filesUnreadable;
            }
            stepper.step();
            stepper.step();
        },
        [&] { return !stepper.cancelled(); });
    // Runs after a cancel too, so files read until then stay in the index while walkCancelled
    // marks the scan as partial.
    appendFacts(*this, std::move(batch));

    if (stepper.cancelled()) {
        scanFacts.walkCancelled = true;
    } else {
        stepper.finish();
    }
}

void DriverIndex::scanPathsAfresh(const std::vector<std::string>& texts,
                                  const ReadProgress& progress) {
    // scanPaths adds to the counters and sets walkCancelled but never resets them, so without this
    // the figures of an earlier scan would remain.
    scanFacts = ScanFacts{};
    scanPaths(texts, {}, progress);
}

}  // namespace ddd::finder
