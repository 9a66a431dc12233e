/*
 * Finds out what an opened file is and gathers the other downloads of the same driver card for one
 * report. gatherDriverFiles runs the main path: it resets the request, reads the file's label,
 * searches the folders for the card's group and passes the filled request to the report. The
 * AnalysisRequest carries the state between these steps, including how complete the search was.
 * classifyOpenedFile is a separate path that judges a file by its bytes alone, without settings or
 * a search.
 */
#include "ddd/app/analysis/DriverAnalysis.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <optional>
#include <system_error>
#include <variant>

#include "ddd/app/settings/AnalysisSettings.h"
#include "ddd/app/settings/ArchiveInstance.h"
#include "ddd/app/settings/JsonOptionsSettings.h"
#include "ddd/app/print/ReportCache.h"
#include "ddd/app/settings/ScanRoots.h"
#include "ddd/app/settings/SettingsStore.h"
#include "ddd/app/shell/ShellState.h"
#include "ddd/archive/CorpusIndex.h"
#include "ddd/archive/FileFacts.h"
#include "ddd/common/FileRead.h"
#include "ddd/common/Paths.h"
#include "ddd/common/Text.h"
#include "ddd/report/json/AnalysisJson.h"
#include "ddd/tacho/CardDownload.h"
#include "ddd/tacho/CardFileShape.h"
#include "ddd/tacho/CardIdentity.h"
#include "ddd/tacho/CardKind.h"
#include "ddd/tacho/VerifyDownload.h"
#include "ddd/tacho/VuFileShape.h"
#include "ddd/tacho/VuParse.h"
#include "ddd/walk/Summary.h"

namespace ddd::app {

namespace {

namespace fs = std::filesystem;

constexpr std::uint8_t kVehicleDownloadFirstByte = 0x76;
constexpr char kFolderJoin[] = "  \xC2\xB7  ";  // two blanks, a middle dot, two blanks

// Tells a usable vehicle identifier from one made only of blanks, filler or other bytes. The fixed
// ASCII ranges keep the answer independent of the locale.
bool hasAsciiAlnum(std::string_view text) {
    return std::any_of(text.begin(), text.end(), [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z');
    });
}

// A path argument holding a NUL byte would name a shorter path at the system call: it names
// no file here.
std::vector<std::uint8_t> readOpenedFile(const std::string& path) {
    if (path.find('\0') != std::string::npos) return {};
    return readFileOrEmpty(path);
}

// The steady clock does not jump when the system time is changed, so a duration cannot turn
// negative.
std::int64_t millisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
        .count();
}

// Links are followed, so a link to a regular file passes. The error code overload makes a missing
// or unreachable file answer false instead of throwing.
bool isRegularFile(const std::string& path) {
    if (path.empty() || path.find('\0') != std::string::npos) return false;
    std::error_code ec;
    return fs::status(fs::path(path), ec).type() == fs::file_type::regular;
}

// Replaces the whole record, so nothing of an earlier run survives, and starts the group with the
// opened file alone. The path must not refer into the request itself, because the record is
// emptied before the path is copied.
void resetRequest(AnalysisRequest& request, const std::string& path, bool searchConfigured) {
    request = AnalysisRequest{};
    request.path = path;
    request.searchConfigured = searchConfigured;
    request.files = {path};
}

struct SearchPlan {
    std::vector<walk::Root> roots;
    // Stays null when only the opened file's own folder is searched.
    archive::FileArchive* archive = nullptr;
    std::vector<fs::path> missing;  // configured card folders that are gone or no folders
};

SearchPlan planSearch(AnalysisRequest& request, const AppSettings& settings) {
    SearchPlan plan;
    // Without the configured search, only the folder that holds the opened file is scanned.
    // searchedFolders and wholeDisk then keep their reset values.
    if (!request.searchConfigured) {
        plan.roots.push_back(walk::Root{fs::path(request.path).parent_path(), walk::Rules::none, false});
        return plan;
    }
    // The drives are listed only when the whole disk is to be searched; otherwise buildScanRoots
    // gets an empty list.
    const std::vector<DriveRoot> drives = settings.scanWholeDisk ? driveRoots() : std::vector<DriveRoot>{};
    const ScanRoots scanRoots = buildScanRoots(ScanRootsMode::cardsAndFileFolder, settings, drives, request.path);
    request.wholeDisk = scanRoots.wholeDisk;
    for (const ScanRoot& root : scanRoots.roots) {
        if (!request.searchedFolders.empty()) request.searchedFolders += kFolderJoin;
        request.searchedFolders += root.path.string();
    }
    plan.missing = scanRoots.missingCardFolders;
    plan.roots = walkRootsOf(scanRoots);
    plan.archive = &archive::fileArchive();
    return plan;
}

// The group of the card out of the index; the opened file is a member when the index names it
// (same name and normal path, or the same file on disk), else it is appended.
std::vector<std::string> groupOf(const CorpusIndex& index, const std::string& key, const std::string& path) {
    const auto found = index.drivers.find(key);
    // A card the index does not know still yields a group: the opened file alone.
    if (found == index.drivers.end()) return {path};
    std::vector<std::string> files;
    files.reserve(found->second.size() + 1);
    bool member = false;
    for (const fs::path& file : found->second) {
        files.push_back(file.string());
        // Once a match is found the comparison is skipped, which spares the remaining files a
        // possible look at the disk.
        if (!member && samePathIgnoringCase(file, fs::path(path))) member = true;
    }
    if (!member) files.push_back(path);
    return files;
}

// Fills the request with the group and with everything that limits it: folders refused, files
// unreadable, an early stop. A std::exception does not leave this function; it turns into a search
// cut short, and the report is still built from the opened file.
void searchGroup(AnalysisRequest& request, const AppSettings& settings, const std::string& cardKeyBytes,
                 const WalkProgress& progress) {
    const auto start = std::chrono::steady_clock::now();
    try {
        const SearchPlan plan = planSearch(request, settings);
        const CorpusIndex index = scanCorpusIndex(plan.roots, plan.archive, progress, true);
        request.searched = true;
        request.cancelled = index.walk.cancelled;
        request.cutShort = index.walk.cutShort;
        walk::RefusedFolders refused = walk::refusedFolders(index.walk, plan.missing);
        request.foldersUnreadable = static_cast<std::int64_t>(refused.unreadable);
        request.unreadableFolders = std::move(refused.named);
        request.foldersForeign = static_cast<std::int64_t>(refused.foreign);
        request.filesUnreadable = static_cast<std::int64_t>(index.filesUnreadable);
        for (const fs::path& file : index.unreadableFiles) request.unreadableFiles.push_back(file.string());
        // A file the walk could not take (a name that is no valid text) may be one of the card's:
        // counted and named, so the analysis says it may lack it.
        for (const walk::WalkError& file : walk::failedFiles(index.walk)) {
            // Only files with an invalid name are listed here, made valid UTF-8 so the name can be
            // shown. Other failures enter just the count below.
            if (file.systemCode == static_cast<std::int32_t>(walk::kCodeInvalidName))
                request.namesNotText.push_back(validUtf8(file.path.string()));
        }
        // Adds to the count set from the index above, so the order matters: 2 unreadable files
        // there, 1 bad name and 3 failures in the walk give 6.
        request.filesUnreadable += static_cast<std::int64_t>(index.walk.filesBadName + index.walk.filesFailed);
        request.filesNotDownloaded = static_cast<std::int64_t>(index.filesNotDownloaded);
        request.filesSeen = static_cast<std::int64_t>(index.filesScanned);
        request.fromArchive = static_cast<std::int64_t>(index.cacheHits);
        if (const auto place = primaryRoot(index.walk); place && (request.cutShort || request.cancelled)) {
            request.cutShortAt = profileTopFolder(place->path);
        }
        // A configured folder that is gone may have held files of this card, so even a finished
        // walk counts as cut short. The place where the walk itself stopped takes precedence over
        // the missing folder.
        if (!plan.missing.empty()) {
            request.cutShort = true;
            if (request.cutShortAt.empty()) request.cutShortAt = profileTopFolder(plan.missing.front());
        }
        request.files = groupOf(index, cardKeyBytes, request.path);
    } catch (const std::exception&) {
        // The flag may already be true when a later step throws, so it is taken back. Counts
        // filled before the exception stay in the request.
        request.searched = false;
        request.cutShort = true;
        request.files = {request.path};
    }
    request.walkMs = millisecondsSince(start);
    // True only for a search that ran to its end with no configured card folder missing.
    // Unreadable files or refused folders do not by themselves make it false; they are reported by
    // their counts.
    request.groupResolved = request.searched && !request.cancelled && !request.cutShort;
}

}  // namespace

bool readDriverCardForAnalysis(std::span<const std::uint8_t> bytes) { return isDriverCardDownload(bytes); }

bool readVehicleFileForAnalysis(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) return false;
    return parseVuDownload(bytes).framed;
}

// True means a damaged vehicle download, not a good one: the first byte fits and a vehicle is
// named, but the blocks do not parse as framed. A framed file therefore answers false.
bool checkVehicleFile(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < 2 || bytes[0] != kVehicleDownloadFirstByte) return false;
    const VuDownload vu = parseVuDownload(bytes);
    if (vu.framed) return false;
    // A download followed by another, or by bytes of no block, is no damaged one.
    if (cardFileFault(bytes) != CardFileFault::none) return false;
    // One identifier is enough. Conflicting VINs do not matter if the plate is free of conflict
    // and holds a letter or digit, and the other way round.
    return (!vu.vinConflict && hasAsciiAlnum(vu.vin)) || (!vu.plateConflict && hasAsciiAlnum(vu.plate));
}

// The order of the tests decides the answer: driver card, framed vehicle file, damaged vehicle
// file, then a card set aside. An empty file and one that could not be read both give unreadable.
OpenedKind classifyOpenedFile(const std::string& path) {
    const std::vector<std::uint8_t> bytes = readOpenedFile(path);
    if (bytes.empty()) return OpenedKind::unreadable;
    if (readDriverCardForAnalysis(bytes)) return OpenedKind::driverCard;
    if (!bytes.empty()) {
        const VuDownload vu = parseVuDownload(bytes);
        // Blocks that name two vehicles are two units' downloads in one file: no one vehicle.
        if (vu.framed && namesTwoVehicles(vu)) return OpenedKind::severalVehicles;
        // The same unit's blocks twice with other bytes are more than one download: refused with
        // the sentence of such a file.
        if (vu.framed && unitFileFault(bytes, vu) != CardFileFault::none) return OpenedKind::unreadable;
        if (vu.framed) return OpenedKind::vehicle;
    }
    // Only unframed files get this far, since each framed one has returned above.
    if (checkVehicleFile(bytes)) return OpenedKind::damagedVehicle;
    // The last chance for a card file: it must be marked as set aside and still yield an identity,
    // or it stays unreadable.
    const CutIdentity aside = readCutDriverIdentity(bytes);
    return aside.setAside() && aside.identity ? OpenedKind::setAsideCard : OpenedKind::unreadable;
}

// Condenses the settings that shape the search into one text: whole disk on with /a and /b gives
// "w1|", then /a, the separator byte 1F and /b. The folder order is part of the key, so swapping
// the two gives another one.
std::string driverSearchKey(const AppSettings& settings, bool searchConfigured) {
    if (!searchConfigured) return "own";
    std::string key = settings.scanWholeDisk ? "w1|" : "w0|";
    bool first = true;
    for (const std::string& folder : settings.cardRoots) {
        // Folders that fail the check are left out, so the key can change while the settings stay
        // the same, for example when a folder stops passing.
        if (folder.empty() || !checkRootFolder(folder)) continue;
        if (!first) key += '\x1F';
        key += folder;
        first = false;
    }
    return key;
}

namespace {

// The driver key of a file's label the analysis gathers: the other card's whose hexadecimal form
// is `cardKey`, else the file's first.
const std::string& chosenDriverKey(const archive::FileLabel& label, const std::string& cardKey) {
    // An empty or unmatched cardKey falls back to the label's first key. The result refers into
    // the label, which must outlive its use.
    if (!cardKey.empty()) {
        for (const std::string& key : label.otherKeys)
            if (hexLower(key.data(), key.size()) == cardKey) return key;
    }
    return label.key;
}

}  // namespace

std::string gatherDriverFiles(const std::string& path, bool searchConfigured, AnalysisRequest* request,
                              const WalkProgress& progress, const std::string& cardKey) {
    AnalysisRequest local;
    // Callers that do not need the request may pass null; the steps then work on a local record,
    // so the code below has one path.
    AnalysisRequest& r = request != nullptr ? *request : local;
    resetRequest(r, path, searchConfigured);
    const AppSettings settings = loadSettings();
    r.searchKey = driverSearchKey(settings, searchConfigured);
    std::optional<archive::FileLabel> label;
    if (isRegularFile(path)) label = archive::corpusFactsOfFile(fs::path(path));
    // A file that is not regular, has no label or is no card gets a report on itself, with no
    // search. cardKey and groupResolved keep their reset values.
    if (!label || !label->card) return buildFilesReportJson(r.files);
    const std::string& key = chosenDriverKey(*label, cardKey);
    // The request keeps the key as lowercase hexadecimal, so a byte 4A becomes "4a"; the search
    // below needs the raw bytes, as the index is keyed by them.
    r.cardKey = hexLower(key.data(), key.size());
    searchGroup(r, settings, key, progress);
    return runDriverReport(r);
}

// Only builds the line and writes no log itself. A cached report wins over the timings, and empty
// text means there was neither a cached report nor a build.
std::string logReportBuild(const ReportBuildTimings& t) {
    if (t.cached) return "report build: cached";
    if (!t.built) return {};
    using std::to_string;
    return "report build: parse " + to_string(t.parseMs) + " ms, model " + to_string(t.modelMs) + " ms (merge " +
           to_string(t.mergeMs) + ", projection " + to_string(t.projectionMs) + ", stage 1 " + to_string(t.stage1Ms) +
           "; shifts " + to_string(t.shiftsMs) + ", details " + to_string(t.detailsMs) + ", reference " +
           to_string(t.referenceMs) + ", strict " + to_string(t.strictMs) + ", forecasts " +
           to_string(t.forecastsMs) + ", stage 2 " + to_string(t.stage2Ms) + "), json " + to_string(t.jsonMs) +
           " ms";
}

// The file names must match exactly, case included; only the folders may be spelled differently.
// /x/./c.ddd and /x/c.ddd match by normal form, without the file comparison that comes last, while
// a second link to the same file under another name does not match.
bool samePathIgnoringCase(const fs::path& a, const fs::path& b) {
    if (a.filename().string() != b.filename().string()) return false;
    if (a.lexically_normal().string() == b.lexically_normal().string()) return true;
    return sameFile(a, b);
}

// Strips the folders and a .pdf ending in either case: /a/Report.PDF gives Report, /a/x.ddd gives
// x.ddd. A path that ends in a slash gives empty text.
std::string fileNameOfPath(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    constexpr std::size_t kExt = 4;
    // The name must be longer than the ending, so a file called just .pdf keeps its name instead
    // of becoming empty.
    if (name.size() > kExt) {
        std::string tail = name.substr(name.size() - kExt);
        std::transform(tail.begin(), tail.end(), tail.begin(),
                       [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; });
        if (tail == ".pdf") name.resize(name.size() - kExt);
    }
    return name;
}

std::vector<std::string> currentAnalysisFiles(const ShellState& shell) {
    if (shell.currentFile.empty()) return {};
    // The stored group counts only if it was gathered for the file now shown, compared as exact
    // text. Otherwise the shown file stands alone, so another driver's files are not mixed in.
    if (shell.currentFile == shell.currentRequest.path && !shell.currentRequest.files.empty()) {
        return shell.currentRequest.files;
    }
    return {shell.currentFile};
}

}  // namespace ddd::app
