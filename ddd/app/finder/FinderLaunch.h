#pragma once

// How the dashboard opens finder windows: on the saved folders, for a named driver or vehicle,
// and for the vehicle of the open vehicle-unit file. The slow parts (the settings' folders,
// reading a vehicle file) run on a launcher thread in the shell's launcher slot, by the
// hand-over rule: each launcher joins the one before it, so launches keep their order and the
// UI thread never waits.

#include <string>
#include <string_view>
#include <vector>

#include "ddd/app/shell/AsyncJobs.h"
#include "ddd/app/finder/FinderHandover.h"
#include "ddd/app/settings/ScanRoots.h"

namespace ddd::app {

namespace engine {
class Engine;
}
struct ShellState;
class ShellHost;

// Writes the hand-over file and starts "--finder --preset TOKEN"; the file is removed again
// when the process cannot start. True when it started. UI thread.
bool launchFinderFor(ShellHost& host, const FinderHandover& handover);

// A page's lookup request: the preset object as the text itself, as the first element of the
// argument array, or as a JSON string there that holds only the object. Its plate, VIN and name
// are cleaned like every preset text; false (and `preset` untouched) when the object cannot be
// read or all three are empty.
bool presetFromRequest(std::string_view request, FinderPreset& preset);
// tachoOpenFinderFor: a finder for the request's preset over the last directory run's folders;
// "true" when it started, else "false" (also for a request without a preset, and on any fault).
std::string openFinderForReply(const ShellState& shell, ShellHost& host, const std::string& params);

// The folders a finder searches for these scan roots: the walk roots in canonical form,
// without repeated or nested folders, as UTF-8.
std::vector<std::string> finderFoldersOf(const ScanRoots& roots);
// finderFoldersOf the configured card, vehicle-unit and remembered finder folders.
std::vector<std::string> savedFinderFolders();

// The plate and VIN of a vehicle-unit download (each only when the download names one and it
// holds a letter or digit); empty when it cannot be read.
FinderPreset readVehicleIdentity(const std::string& path);
// The vehicle file's folder without subfolders, and, when the file names its vehicle, the
// given folders with it.
FinderHandover presetFromVehicleFile(const std::string& path, const std::vector<std::string>& folders);

void openFinderOnSavedFolders(engine::Engine& engine, ShellState& shell, ShellHost& host,
                              const ThreadStart& start);
void openVehicleFileFinder(engine::Engine& engine, ShellState& shell, ShellHost& host, const std::string& path,
                           const ThreadStart& start);

}  // namespace ddd::app
