/*
 * Finds the user's downloads, desktop and documents folders and merges them with the configured
 * roots into one list of places. parseUserDirs reads the XDG user-dirs text into slots, and a slot
 * it leaves out falls back to the default name under the home folder. knownUserFolderSlots keeps
 * those that exist, setupPlacesFor puts them into the empty fields of SetupSources, and
 * setupPlaceList hands roots and folders to uniqueFolderList. The sources therefore need filling
 * before the list is made.
 */
#include "ddd/app/search/SetupPlaces.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "ddd/app/search/UniqueFolderList.h"
#include "ddd/common/Paths.h"
#include "ddd/walk/PathText.h"

namespace ddd::app {

namespace {

struct XdgKey {
    const char* key;
    const char* slot;
    const char* defaultName;
};

constexpr XdgKey kKnown[] = {{"XDG_DOWNLOAD_DIR", "downloads", "Downloads"},
                             {"XDG_DESKTOP_DIR", "desktop", "Desktop"},
                             {"XDG_DOCUMENTS_DIR", "documents", "Documents"}};

std::string_view trimmedView(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    // The carriage return is cut at the end too, so a file with CRLF line ends parses alike.
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
        text.remove_suffix(1);
    }
    return text;
}

std::string lowerAscii(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

bool isExistingFolder(const std::string& path) {
    std::error_code ec;
    return std::filesystem::is_directory(path, ec) && !ec;
}

// A file that cannot be opened gives an empty text, which parseUserDirs turns into no slots, so
// the default names apply.
std::string readText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::filesystem::path userDirsFile(const std::string& home) {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // A relative or empty XDG_CONFIG_HOME is ignored, and .config under the home folder is used
    // instead.
    if (config != nullptr && config[0] == '/')
        return std::filesystem::path(config) / "user-dirs.dirs";
    return std::filesystem::path(home) / ".config" / "user-dirs.dirs";
}

void fill(std::string& slot, const std::string& text) {
    if (slot.empty()) slot = text;
}

}  // namespace

// Lines that do not parse are skipped one by one, and a later line for the same key replaces an
// earlier one. With home /home/u, the line XDG_DOWNLOAD_DIR="$HOME/dl" gives the downloads slot
// the path /home/u/dl.
std::map<std::string, std::string> parseUserDirs(std::string_view text, const std::string& home) {
    std::map<std::string, std::string> slots;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = trimmedView(text.substr(0, end));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (line.empty() || line.front() == '#') continue;
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        const std::string_view key = trimmedView(line.substr(0, eq));
        std::string_view value = trimmedView(line.substr(eq + 1));
        // The length test keeps a lone quote from counting as both ends, which would make size() -
        // 2 wrap around.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
            value = value.substr(1, value.size() - 2);
        }
        std::string path;
        if (value.substr(0, 5) == "$HOME") {
            const std::string_view rest = value.substr(5);
            // Refuses names that merely begin alike, such as $HOMEPAGE/x; a bare $HOME passes here
            // and is dropped by the comparison with home below.
            if (!rest.empty() && rest.front() != '/') continue;
            path = home + std::string(rest);
        } else if (!value.empty() && value.front() == '/') {
            path = std::string(value);
        } else {
            continue;
        }
        path = walk::trimmedPath(path).native();
        if (walk::pathKey(path) == walk::pathKey(home)) continue;  // the home folder itself
        for (const XdgKey& known : kKnown) {
            if (key == known.key) slots[known.slot] = path;
        }
    }
    return slots;
}

namespace {

std::string userFolderOfSlot(const std::string& slot, const char* defaultName) {
    const std::string home = homeDirectory();
    const std::map<std::string, std::string> keyed = parseUserDirs(readText(userDirsFile(home)), home);
    const auto found = keyed.find(slot);
    // Existence is not checked here, so the answer can be a folder that has yet to be made.
    return found != keyed.end() ? found->second : home + "/" + defaultName;
}

}  // namespace

std::string userDownloadsFolder() { return userFolderOfSlot("downloads", "Downloads"); }

std::string userDocumentsFolder() { return userFolderOfSlot("documents", "Documents"); }

std::vector<KnownFolder> knownUserFolderSlots() {
    const std::string home = homeDirectory();
    const std::map<std::string, std::string> keyed =
        parseUserDirs(readText(userDirsFile(home)), home);
    std::vector<KnownFolder> folders;
    for (const XdgKey& known : kKnown) {
        const auto found = keyed.find(known.slot);
        KnownFolder folder;
        if (found != keyed.end()) {
            folder = {found->second, known.slot};
        } else {
            // The empty slot says that the path is a default and not from the file; setupPlacesFor
            // then places it by its folder name.
            folder = {(std::filesystem::path(home) / known.defaultName).native(), {}};
        }
        // A configured folder that does not exist is left out without trying the default name.
        if (isExistingFolder(folder.path)) folders.push_back(std::move(folder));
    }
    return folders;
}

std::vector<std::string> knownUserFolders() {
    std::vector<std::string> paths;
    for (KnownFolder& folder : knownUserFolderSlots()) paths.push_back(std::move(folder.path));
    return paths;
}

void assignKnownFolders(SetupSources& sources, const std::vector<std::string>& knownFolders) {
    for (const std::string& text : knownFolders) {
        const std::string name = lowerAscii(std::filesystem::path(text).filename().native());
        if (name == "downloads") {
            fill(sources.downloads, text);
        } else if (name == "desktop") {
            fill(sources.desktop, text);
        } else {
            // Whatever is not called downloads or desktop lands in documents: /home/u/Papers fills
            // that field if it is still empty.
            fill(sources.documents, text);
        }
    }
}

void setupPlacesFor(SetupSources& sources, const std::vector<KnownFolder>& knownFolders) {
    for (const KnownFolder& folder : knownFolders) {
        if (folder.slot == "downloads") fill(sources.downloads, folder.path);
        if (folder.slot == "desktop") fill(sources.desktop, folder.path);
        if (folder.slot == "documents") fill(sources.documents, folder.path);
    }
    std::vector<std::string> unkeyed;
    for (const KnownFolder& folder : knownFolders) {
        if (folder.slot.empty()) unkeyed.push_back(folder.path);
    }
    // Runs after the keyed folders because fill keeps the first value: a folder the file assigned
    // to a slot must not lose it to one matched by name.
    assignKnownFolders(sources, unkeyed);
}

std::vector<SetupPlace> setupPlaceList(const SetupSources& sources) {
    UniqueFolders list;
    for (const auto& text : sources.cardRoots) uniqueFolderList(list, text, "", false, true);
    for (const auto& text : sources.vuRoots) uniqueFolderList(list, text, "", false, true);
    for (const auto& text : sources.finderRoots) uniqueFolderList(list, text, "", false, false);
    for (const auto& text : sources.syncRoots) uniqueFolderList(list, text, "", false, false);
    uniqueFolderList(list, sources.downloads, "downloads", false, false);
    uniqueFolderList(list, sources.desktop, "desktop", true, false);
    uniqueFolderList(list, sources.documents, "documents", true, false);
    // places is a member of a local, which return would copy without the explicit move.
    return std::move(list.places);
}

}  // namespace ddd::app
