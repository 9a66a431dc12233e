#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "ddd/app/search/SetupScan.h"

// The places the first-run folder search looks at: the settings' folders and the user's
// Downloads, Desktop and Documents folders.
namespace ddd::app {

struct SetupSources {
    std::vector<std::string> cardRoots;
    std::vector<std::string> vuRoots;
    std::vector<std::string> syncRoots;
    std::vector<std::string> finderRoots;  // without the too-large ones
    std::string downloads;
    std::string desktop;
    std::string documents;
};

// A known folder of the user and the slot its own key names ("downloads", "desktop",
// "documents"); an empty slot when it was found by its default name, without a key.
struct KnownFolder {
    std::string path;
    std::string slot;
};

// The user-dirs.dirs entries XDG_DOWNLOAD_DIR, XDG_DESKTOP_DIR and XDG_DOCUMENTS_DIR as
// (slot, path), "$HOME" expanded; entries naming the home folder itself are left out.
std::map<std::string, std::string> parseUserDirs(std::string_view text, const std::string& home);

// The existing known folders in the order Downloads, Desktop, Documents: the XDG user
// directories, else ~/Downloads, ~/Desktop, ~/Documents.
std::vector<KnownFolder> knownUserFolderSlots();
// Their paths.
std::vector<std::string> knownUserFolders();

// The user's downloads folder: XDG_DOWNLOAD_DIR of user-dirs.dirs, else ~/Downloads, whether
// it exists or not.
std::string userDownloadsFolder();
// The user's documents folder: XDG_DOCUMENTS_DIR, else ~/Documents, whether it exists or not.
std::string userDocumentsFolder();

// Fills the empty slots from folder texts by their last element's name: "downloads",
// "desktop", anything else documents (ASCII case ignored); the first text for a slot wins.
void assignKnownFolders(SetupSources& sources, const std::vector<std::string>& knownFolders);
// Fills the slots from the known folders: a folder that came with its key goes to that slot,
// the others by assignKnownFolders' name rule.
void setupPlacesFor(SetupSources& sources, const std::vector<KnownFolder>& knownFolders);

// The place list: the settings' folders, then Downloads, Desktop and Documents; empty texts
// and repeats (by normal display form) left out, the first occurrence winning.
std::vector<SetupPlace> setupPlaceList(const SetupSources& sources);

}  // namespace ddd::app
