#pragma once

// The page's settings calls. Each reads its string arguments, turns them into one settings change
// (edit the fresh record, answer whether to write), runs it through updateSettings, reads the
// settings again and answers with the settings JSON of what is stored: the page never sees an
// echo of what it sent. Invalid input changes nothing and is not reported. A change that could
// not be saved is written to the diagnostic log and the reply says so ("notSaved").

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "ddd/app/settings/SettingsRecord.h"

namespace ddd::app {

class ShellHost;

using SettingsChange = std::function<bool(AppSettings&)>;

// Runs the change; false, with a "settings: " line, when it could not be written (a failed write
// or an unreadable settings.txt).
bool applySettingsChange(const SettingsChange& change);
// settingsJson of a fresh read.
std::string currentSettingsJson();
// The change, then the fresh settings JSON; with "notSaved":true when the change was not written
// (the fresh read then shows defaults that may even equal what the page sent).
std::string settingsReplyAfter(const SettingsChange& change);

// tachoSetAskEachTime, tachoSetIncludeManifest, the page flags and the other flag setters: the
// field becomes argument 0 read as a flag, written every time.
std::string flagSetterReply(bool AppSettings::*field, const std::string& params);

// tachoChooseBerichtFolder: the folder dialog; a chosen folder (slashes for backslashes) becomes
// the report folder. A path with a line break or a NUL byte is refused: settings.txt would store
// another folder than the one chosen.
std::string chooseReportFolderReply(ShellHost& host);
// tachoResetBerichtFolder.
std::string resetReportFolderReply();
// tachoSetDismissedUpdateVersion: argument 0 without its CR and LF bytes.
std::string dismissedUpdateVersionReply(const std::string& params);
// tachoMarkFxSeen: the id a-z 0-9 - _ (A-Z lower-cased, everything else dropped), at most 32
// bytes, appended to the seen list when not listed yet.
std::string fxSeenId(std::string_view text);
std::string markFxSeenReply(const std::string& params);
// tachoSetRuleSet: "ch_arv1" or "ch_arv2" exactly, else "eu".
std::string ruleSetReply(const std::string& params);
// tachoSetCounting: "common" exactly, else "law".
std::string countingReply(const std::string& params);
// tachoSetUiLang: the ASCII letters and "-" of argument 0, at most 8, "de" when none; the host
// hears of the change.
std::string uiLangCode(std::string_view text);
std::string uiLangReply(ShellHost& host, const std::string& params);
// tachoSetLangChosen: written only the first time.
std::string langChosenReply();
// tachoTosVersion and tachoAcceptTos: the accepted version as a JSON number; a readable number
// (clamped to 0..1000000) is stored only when it is above the stored one.
std::string tosVersionReply();
std::string acceptTosReply(const std::string& params);
// tachoSetRetentionMonths: a readable number clamped to 0..600.
std::string retentionMonthsReply(const std::string& params);
// tachoSetNightWindow: each of start and end stored when it is a minute of the day.
std::string nightWindowReply(const std::string& params);

// tachoSetBelehrung: a sender field, a letter text of a language, or the letter language.
std::string belehrungReply(const std::string& params);
// tachoSetLetterLanguage: card, language, name.
std::string letterLanguageReply(const std::string& params);
// tachoKeepFormChoice: card, kind, value; "true" when the settings changed.
std::string keepFormChoiceReply(const std::string& params);
// tachoSetBussgeld: "rates" or "disclaimer" and the value on one line.
std::string bussgeldReply(const std::string& params);

// tachoSetCardRoot and tachoSetVuRoot: "clear", "remove" with a folder, or anything else to add
// a folder through the dialog and the folder check; the settings JSON with the status members.
enum class FolderList { card, vu };
std::string folderListReply(ShellHost& host, FolderList list, const std::string& params);

// The changes that finished jobs make. After a saved letter of a valid driver identity: the
// card's letter language becomes the letter's (written only when it changed). After a saved
// attestation form: the card's employment start date and second form language as the form had
// them.
SettingsChange letterSavedChange(std::string card, std::string language, std::string name);
SettingsChange formSavedChange(std::string card, std::string since, std::string secondLanguage);

// tachoSetNightRule's minute values: a number argument from `lowest` to 1439, else -2.
std::int32_t parseMinuteOfDay(std::string_view text, std::int32_t lowest);

}  // namespace ddd::app
