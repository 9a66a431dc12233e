#pragma once

// Opening a download for the dashboard: the quick classification on the UI thread, the search
// for every other download of the same card over the configured folders, the analysis of that
// group, and the request record that lets a re-analysis skip the search and the exports find
// the group.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "ddd/app/shell/AnalysisRequest.h"
#include "ddd/app/settings/SettingsRecord.h"
#include "ddd/walk/Walk.h"

namespace ddd::app {

struct ShellState;

// What an opened file is, from one read of at most 128 MiB of a regular file.
enum class OpenedKind : std::uint8_t {
    driverCard,      // a readable driver-card download with first-generation card data
    vehicle,         // a vehicle-unit download read to its end
    damagedVehicle,  // looks like a vehicle-unit download with a readable identity, but is not whole
    severalVehicles,  // vehicle-unit downloads whose blocks name two vehicles: more than one download
    // a card download no analysis takes (cut inside a record, more than one download, bytes of no
    // record after it) whose records name its driver: the driver's other downloads are analysed
    setAsideCard,
    unreadable,      // neither: damaged, a workshop or company card, or no file at all
};
OpenedKind classifyOpenedFile(const std::string& path);

// The tests behind it, on the bytes of one file (empty bytes: all false).
bool readDriverCardForAnalysis(std::span<const std::uint8_t> bytes);
bool readVehicleFileForAnalysis(std::span<const std::uint8_t> bytes);
bool checkVehicleFile(std::span<const std::uint8_t> bytes);

// "own" when only the file's folder is searched; else "w1|" or "w0|" (whole-disk scanning)
// followed by the usable card folders of the settings, separated by the byte 0x1F.
std::string driverSearchKey(const AppSettings& settings, bool searchConfigured);

using WalkProgress = std::function<bool(const walk::Progress&)>;

// Gathers the downloads of the card of `path` (the configured folders and the file's folder when
// `searchConfigured`, else the file's folder alone, without the archive), analyses the group and
// answers the analysis JSON. Fills `request` (a local one when null). `progress` may be empty;
// false from it cancels the walk and the files found so far are analysed. Only exceptions that are
// not standard exceptions leave it. `cardKey` (lower-case hexadecimal, as AnalysisRequest keeps
// it) chooses the driver of a file of several cards' downloads that holds a download of that
// card, as a search row of that driver opens it; otherwise the file's first card is the driver.
std::string gatherDriverFiles(const std::string& path, bool searchConfigured, AnalysisRequest* request,
                              const WalkProgress& progress, const std::string& cardKey = {});

// "report build: ..." of the timings, or empty when there is nothing to tell.
std::string logReportBuild(const ReportBuildTimings& timings);

// File names equal byte for byte (names are case-sensitive here), then equal lexically normal
// paths, or both naming one existing file.
bool samePathIgnoringCase(const std::filesystem::path& a, const std::filesystem::path& b);

// The part after the last "/" with a final ".pdf" (any case) cut when something remains.
std::string fileNameOfPath(const std::string& path);

// The files of the current driver analysis: its gathered group when the current file is the
// kept request's own, else the current file alone; empty without a current file. UI thread.
std::vector<std::string> currentAnalysisFiles(const ShellState& shell);

}  // namespace ddd::app
