#pragma once

// The dashboard's quick calls, answered at once on the UI thread: cancels, quit, dialogs, the
// start-up file, links, the support mail, the clipboard and the theme (both windows), the year
// folder of exports.

#include <atomic>
#include <cstddef>
#include <string>
#include <string_view>

namespace ddd::app {

namespace engine {
class Engine;
}
struct ShellState;
class ShellHost;

// tachoCancelScan and the other cancel flags: set, "null".
std::string cancelFlagReply(std::atomic<bool>& flag);
// tachoQuitApp.
std::string quitReply(ShellHost& host);
// tachoStartUpdate: "false" unless the host has an updater that starts.
std::string startUpdateReply(ShellHost& host);
// tachoStartupFile: the file of the command line once, then null. Nothing is shown by it.
std::string startupFileReply(ShellState& shell);

// tachoPageTexts: every text of the page language named by the first argument ({"name","s"}),
// "null" for no language of the picker.
std::string pageTextsReply(const std::string& params);
// tachoOpenFile: the chosen download, or null. Nothing is shown by it (ShownSubject.h).
std::string openFileReply(ShellHost& host);
// tachoSortPickSource and tachoSortPickDest: the chosen folder with "/" separators, or null.
std::string pickFolderReply(ShellHost& host, const char* title, const char* button);
// tachoYearFolder: the downloads folder + "/Tacho Berichte " + the year, made when missing;
// null unless the year is four digits and the folder exists afterwards.
std::string yearFolderReply(const std::string& params);
// tachoReveal and the finder's reveal: shows the file in the file manager and answers the call
// `id` later: "null" once a program took it (or without a path), else
// {"ok":false,"error":"Kein Dateimanager gefunden","folder":<the file's folder>}, so the page can
// offer the path to open by hand.
void revealRequest(engine::Engine& engine, ShellHost& host, const std::string& id, const std::string& params);
// tachoOpenDownload: opens the link only when it lies on the maker's web domain; "null".
std::string openDownloadLinkReply(ShellHost& host, const std::string& params);
// tachoSupportMail: exactly three strings (kind, subject, body); "true" when a link was opened.
std::string supportMailReply(ShellHost& host, const std::string& params);

// tachoCopyText: cleaned text (CR LF breaks, at most 16384 bytes) onto the clipboard; "true"
// when it got there, "false" for nothing to copy or a failure.
std::string copyTextReply(ShellHost& host, const std::string& params);
// The stored theme: "dark" for exactly "dark", else "light".
std::string savedTheme();
// At registration: the window's title bar takes the saved theme.
void applySavedTheme(engine::Engine& engine, ShellHost& host);
// tachoSetTheme: "light" or "dark" exactly is stored and applied ("true"); else "false".
std::string setThemeReply(engine::Engine& engine, ShellHost& host, const std::string& params);
// tachoGetTheme: the saved theme, applied again, as a JSON string.
std::string getThemeReply(engine::Engine& engine, ShellHost& host);

}  // namespace ddd::app
