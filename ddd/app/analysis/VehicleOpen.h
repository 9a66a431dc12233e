#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ddd/app/settings/SettingsRecord.h"
#include "ddd/archive/FileArchive.h"
#include "ddd/tacho/Verdict.h"
#include "ddd/vehicle/VehicleModel.h"
#include "ddd/walk/Walk.h"

// Opening a vehicle: one vehicle-unit download stands for the whole vehicle. Every other
// download of the same vehicle (same VIN, else same plate) in the opened file's folder and in
// the search folders is found and the vehicle model is built over all of them. Labels of the
// files that had to be read are kept in the archive's section "sort", so a later open reads
// only the downloads that belong to the vehicle.
namespace ddd::app {

// A download of the vehicle that the open found and did not analyse, with why: "multiple" (more
// than one download, or two vehicles: named in each one's place), "trailing" (bytes of no record
// after it), "tampered" (its signature check fails beside downloads whose check does not) or
// "damaged" (it does not frame), as the driver view's files say.
struct SetAsideUnitFile {
    std::string path;
    std::string reason;
};

struct OpenedVehicle {
    bool ok = false;      // a model was built and is itself ok
    std::string message;  // German failure text; empty on success
    // The opened path as given, then each matching download in walk order.
    std::vector<std::string> files;
    std::shared_ptr<vehicle::VehicleModel> model;  // empty when the opened file was refused
    std::uint64_t filesLookedAt = 0;     // candidates taken into the per-file step
    std::uint64_t filesRead = 0;         // candidates whose label came from the file itself
    std::uint64_t filesFromArchive = 0;  // candidates judged by an archived label
    bool cancelled = false;
    bool cutShort = false;    // the walk was cut short or a search folder was not a folder
    std::string cutShortAt;   // where the search fell short, as shown to the user
    std::uint64_t foldersUnreadable = 0;
    std::vector<std::string> unreadableFolders;  // the named ones among foldersUnreadable
    std::uint64_t foldersForeign = 0;  // system and other users' folders a whole-drive walk was refused
    std::uint64_t filesUnreadable = 0;
    std::vector<std::string> unreadableFiles;  // the first of them, by path
    // Files that name the vehicle but are not analysed, each with its reason, in walk order.
    std::vector<SetAsideUnitFile> setAside;
    // The signature verdict that speaks for every download of the model (sign::groupVerdict).
    std::optional<FileVerification> verification;
};

// Opens the vehicle of the download at `path` (UTF-8), searching its folder (without
// subfolders) and the folders of `roots` (with theirs). `progress` goes to the walk unchanged;
// false from it cancels the walk and the model is built from what was found. A null `archive`
// means the process's own. Bad file contents never throw; failures of memory and of the file
// system layer pass through. Runs wholly on the calling thread.
OpenedVehicle openVehicle(const std::string& path, const std::vector<std::string>& roots,
                          const walk::ProgressCallback& progress,
                          archive::FileArchive* archive);

// The folders a vehicle open searches: every vehicle-unit folder of the settings as it stands,
// then every finder folder that is not too large to search. Duplicates stay.
std::vector<std::string> vehicleSearchRoots(const AppSettings& settings);

// The page's reply to an open: the vehicle view of the whole model with the search facts as
// its last member (the set-aside files, "setAside", named there when there are any), or
// {"ok":false,"kind":"vehicle","error":...}. Holds the display clock.
std::string vehicleOpenJson(const OpenedVehicle& opened);

// The same with the verdict of the model's downloads as its last member, "verify", on success.
std::string vehicleOpenReply(const OpenedVehicle& opened);

}  // namespace ddd::app
