/*
 * Carries out short page calls on the host or the shell state and returns the reply as JSON text.
 * Arguments arrive in one params string, are read by position, and are checked before a year goes
 * into a path or a theme into the settings. revealRequest returns nothing and answers through the
 * engine instead: at once for an unusable path, otherwise from the host's callback. The theme
 * calls go through the stored setting and hand the same value to the host's title bar, so the
 * window and the page agree.
 */
#include "ddd/app/bindings/QuickCalls.h"

#include <filesystem>

#include "ddd/app/engine/Engine.h"
#include "ddd/app/shell/AsyncJobs.h"
#include "ddd/app/shell/CallArgs.h"
#include "ddd/app/engine/MakerAddresses.h"
#include "ddd/app/bindings/SettingsSetters.h"
#include "ddd/app/settings/SettingsStore.h"
#include "ddd/app/search/SetupPlaces.h"
#include "ddd/app/shell/Pages.h"
#include "ddd/app/shell/ShellHost.h"
#include "ddd/app/shell/ShellState.h"
#include "ddd/app/shell/SupportMail.h"
#include "ddd/app/shell/UiLanguage.h"
#include "ddd/app/update/UpdateCheck.h"
#include "ddd/app/usage/Statistics.h"
#include "ddd/common/Json.h"
#include "ddd/common/PageSentences.h"
#include "ddd/common/Text.h"

namespace ddd::app {
namespace {

bool hasNul(const std::string& text) { return text.find('\0') != std::string::npos; }

// Compares against the ASCII digits, so signs, blanks and separators fail: "2026" passes, "26" and
// "-026" do not.
bool isFourDigits(std::string_view text) {
    if (text.size() != 4) return false;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

}  // namespace

std::string cancelFlagReply(std::atomic<bool>& flag) {
    // Only raises the flag. A job such as the directory search notices it at its next progress
    // callback, so the reply does not mean that the job has ended.
    flag.exchange(true);
    return "null";
}

std::string quitReply(ShellHost& host) {
    host.quit();
    return "null";
}

std::string startUpdateReply(ShellHost& host) { return host.startUpdateWithUi() ? "true" : "false"; }

// Neither the start-up file nor a chosen file is shown yet: the page opens it with tachoAnalyze,
// and only the delivered result changes what the views' actions work on.
std::string startupFileReply(ShellState& shell) {
    if (shell.startupFile.empty()) return "null";
    const std::string file = std::move(shell.startupFile);
    // A moved-from string has no guaranteed content, so the clear is what makes the next call
    // answer "null".
    shell.startupFile.clear();
    return jsonString(file);
}

std::string pageTextsReply(const std::string& params) {
    const std::string_view texts = pageTexts(stringArg(params, 0));
    return texts.empty() ? "null" : std::string(texts);
}

std::string openFileReply(ShellHost& host) {
    const std::string chosen = host.chooseTachoFiles();
    if (chosen.empty()) return "null";
    return jsonString(chosen);
}

std::string pickFolderReply(ShellHost& host, const char* title, const char* button) {
    const std::string chosen = chooseFolderTranslated(
        [&host](const std::string& t, const std::string& ok) { return host.chooseFolder(t, ok); }, uiLanguage(),
        title, button);
    if (chosen.empty()) return "null";
    return jsonString(forwardSlashes(chosen));
}

std::string yearFolderReply(const std::string& params) {
    // The year goes into a path: only a year, never a name that climbs or cuts the path.
    const std::string year = stringArg(params, 0);
    if (!isFourDigits(year)) return "null";
    const std::string folder = userDownloadsFolder() + "/Tacho Berichte " + year;
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    // This check decides, not the result of create_directories, which is also false for a folder
    // that already existed. A failed creation or a plain file of that name ends here with "null".
    if (!std::filesystem::is_directory(folder, ec)) return "null";
    usage::count(usage::kExportYearFolder);
    return jsonString(folder);
}

void revealRequest(engine::Engine& engine, ShellHost& host, const std::string& id, const std::string& params) {
    const std::string path = stringArg(params, 0);
    if (path.empty() || hasNul(path)) {
        engine.resolve(id, 0, "null");
        return;
    }
    // The callback may run after this function has returned, so id and path are captured as
    // copies. The engine is captured by reference and must still exist when the host answers.
    host.revealInExplorer(path, [&engine, id, path](bool shown) {
        if (shown) {
            postReply(engine, id, "null");
            return;
        }
        // The page gets the parent folder, for example "D:/Data" for "D:/Data/a.ddd".
        postReply(engine, id,
                  "{\"ok\":false,\"error\":" + jsonString(sentence::kNoFileManager) +
                      ",\"folder\":" + jsonString(std::filesystem::path(path).parent_path().string()) + "}");
    });
}

std::string openDownloadLinkReply(ShellHost& host, const std::string& params) {
    return openDownloadReply(stringArg(params, 0), [&host](const std::string& link) { host.openExternalLink(link); });
}

std::string supportMailReply(ShellHost& host, const std::string& params) {
    const std::vector<std::string> args = stringArgs(params);
    // A missing or extra argument is refused before a link is built, which also keeps the three
    // index reads in range.
    if (args.size() != 3) return "false";
    const std::string link = supportMailLink(args[0], args[1], args[2]);
    if (link.empty()) return "false";
    host.openExternalLink(link);
    return "true";
}

std::string copyTextReply(ShellHost& host, const std::string& params) {
    const std::string text = cleanUserText(stringArg(params, 0), true);
    // Text that is empty after the cleaning leaves the clipboard as it was.
    if (text.empty()) return "false";
    return host.copyToClipboard(text) ? "true" : "false";
}

std::string savedTheme() { return loadSettings().theme == "dark" ? "dark" : "light"; }

void applySavedTheme(engine::Engine& engine, ShellHost& host) { host.setDarkTitleBar(engine, savedTheme()); }

std::string setThemeReply(engine::Engine& engine, ShellHost& host, const std::string& params) {
    const std::string theme = stringArg(params, 0);
    // Any other word, including "Dark" or an empty argument, leaves both the settings and the
    // title bar untouched.
    if (theme != "light" && theme != "dark") return "false";
    applySettingsChange([&theme](AppSettings& s) {
        s.theme = theme;
        return true;
    });
    host.setDarkTitleBar(engine, theme);
    return "true";
}

std::string getThemeReply(engine::Engine& engine, ShellHost& host) {
    // Read once, so the title bar and the reply cannot show different themes.
    const std::string theme = savedTheme();
    host.setDarkTitleBar(engine, theme);
    return jsonString(theme);
}

}  // namespace ddd::app
