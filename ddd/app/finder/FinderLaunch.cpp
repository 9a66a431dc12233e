/*
 * Starts the finder process with the folders to search and the vehicle or driver to look up. Each
 * start that carries a record goes through launchFinderFor, which writes the hand-over file and
 * gives its token to the host. A page request is parsed and launched directly on the calling
 * thread. The two open functions do their folder and file reading on the shell's launcher thread
 * and then dispatch the launch back to the UI thread; if no worker can be started, they fall back
 * to a simpler launch at once.
 */
#include "ddd/app/finder/FinderLaunch.h"

#include <algorithm>
#include <filesystem>
#include <new>

#include "ddd/app/shell/CallArgs.h"
#include "ddd/app/shell/ShellHost.h"
#include "ddd/app/shell/ShellState.h"
#include "ddd/app/engine/Engine.h"
#include "ddd/app/usage/Events.h"
#include "ddd/app/usage/Statistics.h"
#include "ddd/common/Diag.h"
#include "ddd/common/FileRead.h"
#include "ddd/common/Text.h"
#include "ddd/tacho/VuParse.h"
#include "ddd/walk/CorpusScan.h"

namespace ddd::app {
namespace {

// The launch step on the UI thread: nothing while the window closes.
void dispatchLaunch(engine::Engine& engine, ShellState& shell, ShellHost& host, FinderHandover handover,
                    bool scanWhenEmpty) {
    // The dispatched step runs after this function may have returned, so it holds plain pointers
    // and its own copy of the record. The shell and the host must outlive any queued step.
    ShellState* s = &shell;
    ShellHost* h = &host;
    try {
        engine.dispatch([s, h, handover = std::move(handover), scanWhenEmpty] {
            if (s->closing.load()) return;
            // With scanWhenEmpty false, a record without folders is still handed over, because it
            // may carry flat folders or a preset.
            if (scanWhenEmpty && handover.folders.empty()) {
                h->launchFinderScan({});
            } else {
                launchFinderFor(*h, handover);
            }
        });
    } catch (...) {
    }
}

void skipBlanks(std::string_view text, std::size_t& pos) {
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t' || text[pos] == '\n' || text[pos] == '\r')) ++pos;
}

std::string folderOfFile(const std::string& path) {
    try {
        return std::filesystem::path(path).parent_path().string();
    } catch (const std::bad_alloc&) {
        // Running out of memory is passed on, so that it is not mistaken for a path without a
        // folder, which gives an empty string.
        throw;
    } catch (...) {
        return {};
    }
}

}  // namespace

bool launchFinderFor(ShellHost& host, const FinderHandover& handover) {
    std::string token;
    if (!writeFinderHandover(handover, token)) {
        logDiag("launchFinderFor: the hand-over file could not be written");
        return false;
    }
    if (!host.launchFinderWithToken(token)) {
        logDiag("launchFinderFor: the finder could not be started");
        // No finder will come to take this file, so it is removed now instead of lying there until
        // a later purge finds it too old.
        removeFinderHandover(token);
        return false;
    }
    return true;
}

bool presetFromRequest(std::string_view request, FinderPreset& preset) {
    std::size_t pos = 0;
    skipBlanks(request, pos);
    if (pos == request.size()) return false;
    FinderPreset read;
    // Three forms are read: a bare object {...}, an object as the first element of an array
    // [{...}], and an array whose first element is a string that itself holds the object's JSON
    // text.
    if (request[pos] != '[') {
        if (!readPresetJson(request, pos, read)) return false;
    } else {
        ++pos;
        skipBlanks(request, pos);
        if (pos == request.size()) return false;
        if (request[pos] == '"') {
            const std::string inner = readJsonString(request, pos);
            std::size_t at = 0;
            if (!readPresetJson(inner, at, read)) return false;
            skipBlanks(inner, at);
            // The string must hold the object and nothing but blanks after it.
            if (at != inner.size()) return false;
        } else if (!readPresetJson(request, pos, read)) {
            return false;
        }
    }
    // Cleaned before the emptiness test below, so a value that cleaning reduces to nothing does
    // not count as a request. The caller's preset is replaced only after that test.
    read.plate = cleanPresetValue(read.plate);
    read.vin = cleanPresetValue(read.vin);
    read.name = cleanPresetValue(read.name);
    if (read.plate.empty() && read.vin.empty() && read.name.empty()) return false;
    preset = std::move(read);
    return true;
}

std::string openFinderForReply(const ShellState& shell, ShellHost& host, const std::string& params) {
    try {
        FinderHandover handover;
        if (!presetFromRequest(params, handover.preset)) return "false";
        // Counted once the request names something to look up, whether or not the finder then
        // starts.
        usage::count(usage::kToolDriverLookup);
        handover.folders = shell.finderFolders;
        return launchFinderFor(host, handover) ? "true" : "false";
    } catch (...) {
        return "false";
    }
}

std::vector<std::string> finderFoldersOf(const ScanRoots& roots) {
    std::vector<std::filesystem::path> paths;
    for (const walk::Root& root : walkRootsOf(roots)) paths.push_back(root.path);
    std::vector<std::string> folders;
    for (const std::filesystem::path& folder : canonicalFolders(std::move(paths))) folders.push_back(folder.string());
    // A drive mounted below another is a file system of its own: the walk and the watch of the
    // drive above stop at its mount point, so it stays a folder of its own.
    for (const DriveRoot& drive : roots.drives) {
        // Drives not marked as searched are not added here. The comparison below avoids listing a
        // drive twice when canonicalFolders already kept it.
        if (!drive.searched) continue;
        const std::string folder = drive.path.string();  // the mount table's form, already canonical
        if (std::find(folders.begin(), folders.end(), folder) == folders.end()) folders.push_back(folder);
    }
    return folders;
}

std::vector<std::string> savedFinderFolders() {
    return finderFoldersOf(configuredScanRoots(ScanRootsMode::allFolders, {}));
}

FinderPreset readVehicleIdentity(const std::string& path) {
    FinderPreset preset;
    if (path.empty()) return preset;
    try {
        const std::vector<std::uint8_t> bytes = readFileOrEmpty(path);
        if (bytes.empty()) return preset;
        const VuDownload download = parseVuDownload(bytes);
        // Plate and VIN are judged separately: when the file contradicts itself on one, the other
        // can still identify the vehicle.
        if (!download.plateConflict) {
            std::string plate = cleanPresetValue(download.plate);
            // A value without a letter or digit, such as "--", is filler and would be useless to
            // search for.
            if (hasAlnum(plate)) preset.plate = std::move(plate);
        }
        if (!download.vinConflict) {
            std::string vin = cleanPresetValue(download.vin);
            if (hasAlnum(vin)) preset.vin = std::move(vin);
        }
    } catch (...) {
        // Returns a fresh preset, so a plate already stored is dropped when a later step throws.
        return {};
    }
    return preset;
}

FinderHandover presetFromVehicleFile(const std::string& path, const std::vector<std::string>& folders) {
    FinderHandover handover;
    const std::string folder = folderOfFile(path);
    // The file's own folder is searched flat in any case: /data/a/x.ddd gives /data/a.
    if (!folder.empty()) handover.flatFolders.push_back(folder);
    handover.preset = readVehicleIdentity(path);
    // The wide folder list is added only when there is a vehicle to look for; otherwise the finder
    // gets just the file's folder.
    if (!isEmptyPreset(handover.preset)) handover.folders = folders;
    return handover;
}

void openFinderOnSavedFolders(engine::Engine& engine, ShellState& shell, ShellHost& host, const ThreadStart& start) {
    engine::Engine* e = &engine;
    ShellState* s = &shell;
    ShellHost* h = &host;
    const bool started = startHandOver(shell.launcherThread, start, [e, s, h](PreviousWorker previous) {
        // Waits for the launcher's earlier job first, so two quick clicks are handled one after
        // the other.
        joinPrevious(previous);
        FinderHandover handover;
        try {
            handover.folders = savedFinderFolders();
        } catch (...) {
            // An empty list is not an error here: the dispatch below passes true, which turns it
            // into a plain finder scan.
            handover.folders.clear();
        }
        logDiag(("finder button: " + std::to_string(handover.folders.size()) + " saved folders").c_str());
        dispatchLaunch(*e, *s, *h, std::move(handover), true);
    });
    if (!started) host.launchFinderScan({});
}

void openVehicleFileFinder(engine::Engine& engine, ShellState& shell, ShellHost& host, const std::string& path,
                           const ThreadStart& start) {
    // The flag and the list are copied before the worker starts, so the worker does not touch the
    // shell's list while the calling thread may change it. The flag is kept apart from the list
    // because a known but empty list must stay empty and not be replaced by the saved folders.
    const bool listGiven = shell.finderFoldersKnown;
    std::vector<std::string> folders = listGiven ? shell.finderFolders : std::vector<std::string>{};
    engine::Engine* e = &engine;
    ShellState* s = &shell;
    ShellHost* h = &host;
    const bool started = startHandOver(
        shell.launcherThread, start, [e, s, h, path, listGiven, folders](PreviousWorker previous) mutable {
            joinPrevious(previous);
            if (!listGiven) {
                try {
                    folders = savedFinderFolders();
                } catch (...) {
                    folders.clear();
                }
            }
            FinderHandover handover;
            try {
                handover = presetFromVehicleFile(path, folders);
            } catch (...) {
                // Drops a partly built record; the finder is then still started, with nothing
                // filled in.
                handover = FinderHandover{};
            }
            logDiag(("vehicle file: " + std::string(isEmptyPreset(handover.preset) ? "no vehicle named" : "a vehicle") +
                     ", " + std::to_string(handover.folders.size()) + " folders" + (listGiven ? " of the list" : "") +
                     ", " + std::to_string(handover.flatFolders.size()) + " without subfolders")
                        .c_str());
            // Passes false because a record without folders is normal here: the file's own folder
            // travels in flatFolders.
            dispatchLaunch(*e, *s, *h, std::move(handover), false);
        });
    // Without a worker, the vehicle file is not read on the calling thread. The finder is started
    // at once with only the file's folder and an empty preset.
    if (started) return;
    FinderHandover fallback;
    const std::string folder = folderOfFile(path);
    if (!folder.empty()) fallback.flatFolders.push_back(folder);
    launchFinderFor(host, fallback);
}

}  // namespace ddd::app
