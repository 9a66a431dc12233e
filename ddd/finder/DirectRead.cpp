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
    ReadStep asFunction() {
        return [this] { return step(); };
    }

  private:
    const ReadProgress& progress_;
    std::int32_t total_;
    std::int32_t done_ = 0;
    bool cancelled_ = false;
};

// Calls body(text, bytes) for each file until the step answers false.
template <typename Body>
void eachFile(const std::vector<std::string>& files, const ReadStep& step, Body&& body) {
    for (const std::string& text : files) {
        if (step && !step()) return;
        body(text, readWholeFile(text));
    }
}

}  // namespace

void setReportUnreadable(bool on) { reportUnreadable.store(on); }

bool detail::readCounted(const std::string& text, ScanFacts& facts, std::vector<std::uint8_t>& bytes) {
    bool opened = false;
    bytes = readWholeFile(text, opened);
    if (opened) {
        ++facts.filesRead;
        return true;
    }
    reportUnreadableFile(text);
    ++facts.filesUnreadable;
    return false;
}

void detail::reportUnreadableFile(const std::string& text) {
    if (reportUnreadable.load()) std::fprintf(stderr, "ddd_finder: Datei nicht lesbar, übersprungen: %s\n", text.c_str());
}

std::string pathText(const std::filesystem::path& path) { return walk::displayPath(path); }

std::vector<std::uint8_t> readWholeFile(const std::string& text, bool& opened) {
    std::vector<std::uint8_t> bytes;
    std::error_code ec;
    opened = readFileBytes(std::filesystem::path(text), bytes, ec, kReadLimit);
    return bytes;
}

std::vector<std::uint8_t> readWholeFile(const std::string& text) {
    bool opened = false;
    return readWholeFile(text, opened);
}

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

std::map<std::string, std::int32_t> vehicleNationsOfFiles(const std::vector<std::string>& files,
                                                          const ReadStep& step) {
    std::map<std::string, std::int32_t> nations;
    eachFile(files, step, [&](const std::string&, const std::vector<std::uint8_t>& bytes) {
        const VuDownload download = parseVuDownload(bytes);
        if (download.nationKnown) nations[download.vin] = static_cast<std::int32_t>(download.nation);
    });
    return nations;
}

std::vector<Trip> vehicleTripsOfFiles(const std::vector<std::string>& files,
                                      const std::map<std::string, std::int32_t>& nations,
                                      const ReadStep& step) {
    std::vector<Trip> trips;
    std::set<std::tuple<std::string, std::string, std::int64_t, std::int64_t>> seen;
    eachFile(files, step, [&](const std::string& text, const std::vector<std::uint8_t>& bytes) {
        const VuDownload download = parseVuDownload(bytes);
        const StoredFacts unit =
            archive::buildFileFacts(std::variant<DriverCardFile, ParseError>(ParseError{}), bytes, &download);
        const auto nation = nations.find(unit.vin);
        for (const StoredInsertion& record : unit.cardInsertions) {
            if (!seen.emplace(record.cardNumber, unit.vin, record.insertion, record.withdrawal).second) continue;
            Trip trip = vehicleTrip(unit, record, text);
            trip.nation = nation == nations.end() ? 0 : nation->second;
            trips.push_back(std::move(trip));
        }
    });
    return trips;
}

std::vector<Trip> cardTripsOfFiles(const std::vector<std::string>& files, const ReadStep& step) {
    CardTripMerge merge;
    eachFile(files, step, [&](const std::string& text, const std::vector<std::uint8_t>& bytes) {
        const StoredFacts facts = archive::readCardFacts(bytes, nullptr);
        if (!facts.card) return;
        for (const StoredVehicleUse& use : facts.vehicleUses) merge.add(cardTrip(facts, use, text));
    });
    return merge.take();
}

DriverIndex::DriverIndex(DriverIndex&& other) noexcept { *this = std::move(other); }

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
        if (present.insert(record.file).second) vehicleFiles.push_back(record);
    }
}

void DriverIndex::scanPaths(const std::vector<std::string>& texts,
                            const std::vector<std::uint8_t>& notDownloaded,
                            const ReadProgress& progress) {
    scanFacts.filesFound = static_cast<std::int32_t>(texts.size());
    Stepper stepper(progress, static_cast<std::int32_t>(texts.size() * 3));
    std::unordered_set<std::string> known;
    for (const Trip& trip : trips) known.insert(trip.file);

    std::vector<std::string> vuFiles;
    std::vector<std::string> cardFiles;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const std::string& text = texts[i];
        if (known.count(text) != 0) {
            // Already in the index through an earlier scan.
        } else if (i < notDownloaded.size() && notDownloaded[i] == 1) {
            ++scanFacts.filesNotDownloaded;
        } else if (std::vector<std::uint8_t> bytes; detail::readCounted(text, scanFacts, bytes)) {
            (isDriverCardDownload(bytes) ? cardFiles : vuFiles).push_back(text);
            files.push_back(text);
        }
        if (!stepper.step()) break;
    }
    fileCount += static_cast<std::int32_t>(vuFiles.size() + cardFiles.size());

    const ReadStep step = stepper.asFunction();
    const auto nations = vehicleNationsOfFiles(vuFiles, step);
    std::vector<Trip> vuTrips = vehicleTripsOfFiles(vuFiles, nations, step);
    std::unordered_map<std::string, std::size_t> firstTripOf;
    for (std::size_t i = 0; i < vuTrips.size(); ++i) firstTripOf.emplace(vuTrips[i].file, i);

    std::vector<VehicleFile> found;
    for (const std::string& file : vuFiles) {
        const auto noted = firstTripOf.find(file);
        if (noted != firstTripOf.end()) {
            const Trip& trip = vuTrips[noted->second];
            found.push_back(VehicleFile{file, trip.vin, trip.plate});
            continue;
        }
        if (stepper.cancelled()) continue;
        bool opened = false;
        const std::vector<std::uint8_t> bytes = readWholeFile(file, opened);
        if (!opened) continue;
        const VuDownload download = parseVuDownload(bytes);
        found.push_back(VehicleFile{file, download.vin, download.plate});
        if (dayCache) {
            const std::lock_guard<std::mutex> lock(dayCache->mutex);
            dayCache->coverage.try_emplace(file, dayCoverageOf(download));
        }
    }
    for (Trip& trip : vuTrips) trips.push_back(std::move(trip));
    appendVehicleFiles(found);
    for (Trip& trip : cardTripsOfFiles(cardFiles, step)) trips.push_back(std::move(trip));

    if (stepper.cancelled()) {
        scanFacts.walkCancelled = true;
    } else {
        stepper.finish();
    }
}

void DriverIndex::scanPathsAfresh(const std::vector<std::string>& texts,
                                  const ReadProgress& progress) {
    scanFacts = ScanFacts{};
    scanPaths(texts, {}, progress);
}

}  // namespace ddd::finder
