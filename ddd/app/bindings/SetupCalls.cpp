/*
 * Builds the JSON answers for picking a setup folder and for applying the chosen ones. A picked
 * path has its slashes normalised and is checked before it enters shell.setupFolders; a later
 * apply is matched against that set, so the pick has to come first. setupMutex is held only while
 * the set is touched, not during the dialog, the folder checks or the settings change. An apply
 * parses its arguments, filters them, then edits the settings inside the settingsReplyAfter
 * callback.
 */
#include "ddd/app/bindings/SetupCalls.h"

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <vector>

#include "ddd/app/shell/CallArgs.h"
#include "ddd/app/settings/ScanRoots.h"
#include "ddd/app/bindings/SettingsSetters.h"
#include "ddd/app/shell/ShellHost.h"
#include "ddd/app/shell/ShellState.h"
#include "ddd/app/shell/UiLanguage.h"
#include "ddd/common/JsonString.h"
#include "ddd/common/Text.h"

namespace ddd::app {
namespace {

struct SetupRequest {
    std::vector<std::string> card;
    std::vector<std::string> vu;
    std::vector<std::string> remove;
    std::string wholeDisk;
};

// Each marker switches the list that later paths go to. For card, A, whole, 1, B, vu, C the result
// is card {A}, wholeDisk "1" and vu {C}: B is dropped because "whole" ends the current list.
SetupRequest splitRequest(const std::vector<std::string>& args) {
    SetupRequest request;
    std::vector<std::string>* current = nullptr;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "card") {
            current = &request.card;
        } else if (arg == "vu") {
            current = &request.vu;
        } else if (arg == "remove") {
            current = &request.remove;
        } else if (arg == "whole") {
            current = nullptr;
            // The extra step consumes the value, so it is not read again as a marker or path; a
            // trailing "whole" has no value to take.
            if (i + 1 < args.size()) request.wholeDisk = args[++i];
        } else if (current != nullptr) {
            current->push_back(arg);
        }
    }
    return request;
}

// The same folder: the same text, or each inside the other.
bool sameFolder(const std::string& a, const std::string& b) {
    return a == b || (isSameOrInside(a, b) && isSameOrInside(b, a));
}

void appendNew(std::vector<std::string>& list, const std::vector<std::string>& paths) {
    for (const std::string& path : paths) {
        // Looks at the growing list, so duplicates within `paths` are dropped too and the first
        // spelling stays.
        if (std::none_of(list.begin(), list.end(), [&path](const std::string& e) { return sameFolder(e, path); })) {
            list.push_back(path);
        }
    }
}

void removeFolders(std::vector<std::string>& list, const std::vector<std::string>& paths) {
    std::erase_if(list, [&paths](const std::string& entry) {
        return std::any_of(paths.begin(), paths.end(), [&entry](const std::string& p) { return sameFolder(entry, p); });
    });
}

void keepOffered(ShellState& shell, std::vector<std::string>& paths) {
    // Compares the exact text, unlike sameFolder. The caller holds setupMutex.
    std::erase_if(paths, [&shell](const std::string& path) { return shell.setupFolders.count(path) == 0; });
}

void keepUsable(std::vector<std::string>& paths) {
    std::erase_if(paths, [](const std::string& path) { return path.empty() || !checkRootFolder(path); });
}

}  // namespace

std::string setupPickFolderReply(ShellState& shell, ShellHost& host) {
    const std::string chosen = chooseFolderTranslated(
        [&host](const std::string& t, const std::string& ok) { return host.chooseFolder(t, ok); }, uiLanguage(),
        "Ordner mit den .ddd-Dateien wählen", "Ordner wählen");
    if (chosen.empty()) return "{\"ok\":false}";
    const std::string path = forwardSlashes(chosen);
    std::string out;
    std::string reason;
    if (!checkRootFolder(path, &reason)) {
        out = "{\"ok\":false,\"rejected\":";
        report::appendJsonString(out, reason);
        out += isTooLargeReason(reason) ? ",\"tooLarge\":true}" : ",\"tooLarge\":false}";
        return out;
    }
    {
        const std::lock_guard lock(shell.setupMutex);
        shell.setupFolders.insert(path);
    }
    std::string name = std::filesystem::path(path).filename().string();
    // A path ending in a slash, such as "D:/", has no filename part and is shown whole.
    if (name.empty()) name = path;
    out = "{\"ok\":true,\"path\":";
    report::appendJsonString(out, path);
    out += ",\"display\":";
    report::appendJsonString(out, path);
    out += ",\"name\":";
    report::appendJsonString(out, name);
    out += '}';
    return out;
}

std::string setupApplyReply(ShellState& shell, const std::string& params) {
    SetupRequest request = splitRequest(stringArgs(params));
    {
        const std::lock_guard lock(shell.setupMutex);
        keepOffered(shell, request.card);
        keepOffered(shell, request.vu);
        keepOffered(shell, request.remove);
    }
    // A folder can change after it was offered, so additions are checked again. Removals are not:
    // a folder that no longer passes can still be taken off the lists.
    keepUsable(request.card);
    keepUsable(request.vu);
    return settingsReplyAfter([&request](AppSettings& s) {
        // Removing comes first, so a folder named under both "remove" and "card" moves from the vu
        // list to the card list instead of vanishing.
        removeFolders(s.cardRoots, request.remove);
        removeFolders(s.vuRoots, request.remove);
        appendNew(s.cardRoots, request.card);
        appendNew(s.vuRoots, request.vu);
        // Any value other than "1" or "0" leaves the stored switch as it was.
        if (request.wholeDisk == "1") s.scanWholeDisk = true;
        if (request.wholeDisk == "0") s.scanWholeDisk = false;
        return true;
    });
}

}  // namespace ddd::app
