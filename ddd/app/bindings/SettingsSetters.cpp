/*
 * Turns the page's settings calls into small change functions that edit one AppSettings record and
 * answer whether there is something to write. Arguments are read and normalised first, then the
 * change runs through applySettingsChange, and the reply is built from a new read of the store.
 * settingsReplyAfter joins these steps for most setters; those with another reply or a further
 * step call applySettingsChange themselves. Folder setters ask the host for a dialog before they
 * make a change. The last two functions only build changes, for their caller to run.
 */
#include "ddd/app/bindings/SettingsSetters.h"

#include <algorithm>

#include "ddd/app/shell/CallArgs.h"
#include "ddd/app/settings/ScanRoots.h"
#include "ddd/app/settings/SettingsFile.h"
#include "ddd/app/settings/SettingsJson.h"
#include "ddd/app/settings/SettingsRules.h"
#include "ddd/app/settings/SettingsStore.h"
#include "ddd/app/shell/ShellHost.h"
#include "ddd/app/shell/UiLanguage.h"
#include "ddd/common/Diag.h"
#include "ddd/common/Text.h"
#include "ddd/report/text/Languages.h"

namespace ddd::app {
namespace {

// The bytes are dropped, not replaced by blanks: "1.2\r\n3" becomes "1.23".
std::string withoutLineBreaks(std::string text) {
    std::erase(text, '\r');
    std::erase(text, '\n');
    return text;
}

std::string chooseFolder(ShellHost& host, const char* title) {
    return chooseFolderTranslated(
        [&host](const std::string& t, const std::string& ok) { return host.chooseFolder(t, ok); }, uiLanguage(),
        title, "Ordner wählen");
}

// A chosen folder that settings.txt can keep as it is: one line, no NUL byte.
bool storableFolder(const std::string& path) { return path.find_first_of(std::string("\r\n\0", 3)) == std::string::npos; }

}  // namespace

bool applySettingsChange(const SettingsChange& change) {
    bool saved = false;
    try {
        saved = updateSettings(change);
    } catch (...) {
        saved = false;
    }
    if (!saved) logDiag("settings: the change could not be saved (settings.txt unreadable or not writable)");
    return saved;
}

std::string currentSettingsJson() { return settingsJson(loadSettings()); }

std::string settingsReplyAfter(const SettingsChange& change) {
    const bool saved = applySettingsChange(change);
    std::string json = currentSettingsJson();
    // Inserted in front of the last brace: {"a":1} becomes {"a":1,"notSaved":true}. The check
    // leaves text that does not end in a brace as it is.
    if (!saved && json.ends_with('}')) json.insert(json.size() - 1, ",\"notSaved\":true");
    return json;
}

// The pointer to member selects the setting, so one function serves any bool field of the record.
std::string flagSetterReply(bool AppSettings::*field, const std::string& params) {
    const bool value = flagArg(stringArg(params, 0));
    return settingsReplyAfter([field, value](AppSettings& s) {
        s.*field = value;
        return true;
    });
}

std::string chooseReportFolderReply(ShellHost& host) {
    const std::string chosen = chooseFolder(host, "Standard-Ordner für Berichte wählen");
    // A closed dialog and a refused path get the same answer, the settings as they stand.
    if (chosen.empty() || !storableFolder(chosen)) return currentSettingsJson();
    return settingsReplyAfter([folder = forwardSlashes(chosen)](AppSettings& s) {
        s.berichtFolder = folder;
        return true;
    });
}

std::string resetReportFolderReply() { return settingsReplyAfter(clearReportFolder); }

std::string dismissedUpdateVersionReply(const std::string& params) {
    return settingsReplyAfter([version = withoutLineBreaks(stringArg(params, 0))](AppSettings& s) {
        s.dismissedUpdateVersion = version;
        return true;
    });
}

std::string fxSeenId(std::string_view text) {
    constexpr std::size_t kMax = 32;
    std::string id;
    for (const char c : text) {
        // The limit counts kept bytes, not input bytes, so dropped characters use up none of it:
        // "Foo Bar!" gives "foobar". A comma never survives, which matters because the seen list
        // is separated by commas.
        if (id.size() == kMax) break;
        if (c >= 'A' && c <= 'Z') {
            id += static_cast<char>(c - 'A' + 'a');
        } else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_') {
            id += c;
        }
    }
    return id;
}

std::string markFxSeenReply(const std::string& params) {
    const std::string id = fxSeenId(stringArg(params, 0));
    if (id.empty()) return currentSettingsJson();
    return settingsReplyAfter([&id](AppSettings& s) {
        // The commas around both sides make only whole ids match: with "ab,cd" stored, "b" is
        // looked up as ",b," in ",ab,cd," and is not found. For an id already listed the change
        // answers that there is nothing to write.
        if (("," + s.fxSeen + ",").find("," + id + ",") != std::string::npos) return false;
        if (!s.fxSeen.empty()) s.fxSeen += ',';
        s.fxSeen += id;
        return true;
    });
}

std::string ruleSetReply(const std::string& params) {
    const std::string arg = stringArg(params, 0);
    const std::string word = (arg == "ch_arv1" || arg == "ch_arv2") ? arg : "eu";
    return settingsReplyAfter([&word](AppSettings& s) {
        s.ruleSet = word;
        return true;
    });
}

std::string countingReply(const std::string& params) {
    const std::string word = stringArg(params, 0) == "common" ? "common" : "law";
    return settingsReplyAfter([&word](AppSettings& s) {
        s.counting = word;
        return true;
    });
}

std::string uiLangCode(std::string_view text) {
    constexpr std::size_t kMax = 8;
    std::string code;
    for (const char c : text) {
        if (code.size() == kMax) break;
        // Digits and underscores are dropped without ending the scan, so "pt-BR" stays as it is
        // and "de_AT" becomes "deAT".
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-') code += c;
    }
    return code.empty() ? "de" : code;
}

std::string uiLangReply(ShellHost& host, const std::string& params) {
    const std::string code = uiLangCode(stringArg(params, 0));
    applySettingsChange([&code](AppSettings& s) {
        s.uiLang = code;
        return true;
    });
    // Told after the change has run, so a host that reads the settings now finds the new code once
    // it was saved.
    host.uiLanguageChanged(code);
    return currentSettingsJson();
}

std::string langChosenReply() {
    return settingsReplyAfter([](AppSettings& s) {
        if (s.langChosen) return false;
        s.langChosen = true;
        return true;
    });
}

std::string tosVersionReply() { return std::to_string(loadSettings().tosVersion); }

std::string acceptTosReply(const std::string& params) {
    std::int32_t version = 0;
    // An argument that is not a number skips the change, and the call then answers with the stored
    // version like a plain query.
    if (numberArg(stringArg(params, 0), version)) {
        version = std::clamp(version, 0, 1000000);
        applySettingsChange([version](AppSettings& s) {
            // The accepted version only rises: with 3 stored, 2 or 3 writes nothing and 4 is
            // stored. The reply shows the stored value, not the one sent.
            if (version <= s.tosVersion) return false;
            s.tosVersion = version;
            return true;
        });
    }
    return tosVersionReply();
}

std::string retentionMonthsReply(const std::string& params) {
    std::int32_t months = 0;
    if (!numberArg(stringArg(params, 0), months)) return currentSettingsJson();
    // Out-of-range numbers are moved to the nearest limit, not refused: 700 is stored as 600 and
    // -5 as 0.
    months = std::clamp(months, 0, 600);
    return settingsReplyAfter([months](AppSettings& s) {
        s.retentionMonths = months;
        return true;
    });
}

std::int32_t parseMinuteOfDay(std::string_view text, std::int32_t lowest) {
    std::int32_t minute = 0;
    // 1439 is 23:59, the last minute of a day. The refusal value -2 stays distinct from a real
    // result as long as the caller's lowest is -1 or higher.
    if (!numberArg(text, minute) || minute < lowest || minute > 1439) return -2;
    return minute;
}

std::string nightWindowReply(const std::string& params) {
    const std::int32_t start = parseMinuteOfDay(stringArg(params, 0), 0);
    const std::int32_t end = parseMinuteOfDay(stringArg(params, 1), 0);
    return settingsReplyAfter([start, end](AppSettings& s) {
        // The two ends are judged separately: 1320 with 1500 stores the start (22:00) and keeps
        // the old end.
        if (start >= 0) s.nightStartMin = start;
        if (end >= 0) s.nightEndMin = end;
        return true;
    });
}

std::string belehrungReply(const std::string& params) {
    const std::string field = stringArg(params, 0);
    // Flattened before it is stored, so sender fields and letter texts alike lose their line
    // breaks.
    const std::string value = flattenLineBreaks(stringArg(params, 1));
    const std::string language = stringArg(params, 2);
    // Capturing by reference is fine here because the change runs before settingsReplyAfter
    // returns.
    return settingsReplyAfter([&](AppSettings& s) {
        // Maps the page's field word to the member it fills; a further sender field needs only a
        // row here.
        static const std::pair<const char*, std::string AppSettings::*> kSender[] = {
            {"company", &AppSettings::belCompany},     {"address", &AppSettings::belAddress},
            {"place", &AppSettings::belPlace},         {"signatory", &AppSettings::belSignatory},
            {"role", &AppSettings::belRole},           {"phone", &AppSettings::belPhone},
            {"fax", &AppSettings::belFax},             {"email", &AppSettings::belEmail},
        };
        for (const auto& [word, member] : kSender) {
            if (field == word) {
                s.*member = value;
                return true;
            }
        }
        if (field == "intro" || field == "instruction" || field == "disclaimer") {
            // Letter texts are kept per language, and a call without a language edits the German
            // ones.
            return setLetterTexts(s.belTexts, language.empty() ? "de" : language, field, value);
        }
        if (field == "lang") {
            // An empty value removes the stored letter language. Any other must match a language
            // of the report tables and is stored as the code found there, not as it was sent.
            if (value.empty()) {
                s.belLang.clear();
                return true;
            }
            const auto code = report::matchTableLanguage(value);
            if (!code) return false;
            s.belLang = *code;
            return true;
        }
        return false;
    });
}

std::string letterLanguageReply(const std::string& params) {
    std::vector<std::string> args = stringArgs(params);
    // Missing arguments become empty strings, so the three index reads stay in range; surplus ones
    // are kept but not read.
    args.resize(std::max<std::size_t>(args.size(), 3));
    return settingsReplyAfter(
        [&args](AppSettings& s) { return setLetterLanguage(s.letterLangs, args[0], args[1], args[2]); });
}

std::string keepFormChoiceReply(const std::string& params) {
    std::vector<std::string> args = stringArgs(params);
    args.resize(std::max<std::size_t>(args.size(), 3));
    bool changed = false;
    applySettingsChange([&](AppSettings& s) {
        // The change's own answer is kept outside the lambda because the reply is a bare "true" or
        // "false", not the settings JSON.
        changed = setFormChoice(s, args[0], args[1], args[2]);
        return changed;
    });
    return changed ? "true" : "false";
}

std::string bussgeldReply(const std::string& params) {
    const std::string part = stringArg(params, 0);
    const std::string value = flattenLineBreaks(stringArg(params, 1));
    return settingsReplyAfter([&](AppSettings& s) {
        if (part == "rates") {
            s.bussgeldRates = value;
        } else if (part == "disclaimer") {
            s.bussgeldDisclaimer = value;
        } else {
            // An unknown part writes nothing, and the page gets the current settings.
            return false;
        }
        return true;
    });
}

std::string folderListReply(ShellHost& host, FolderList which, const std::string& params) {
    const bool card = which == FolderList::card;
    // Selects the list once, so clearing, removing and adding share the same code for cards and
    // vehicles.
    std::vector<std::string> AppSettings::*list = card ? &AppSettings::cardRoots : &AppSettings::vuRoots;
    // Reads the settings when it is called, so it must run after the change for the page to see
    // the new list.
    const auto reply = [card](std::string_view status, const std::string& reason) {
        std::string json = currentSettingsJson();
        return card ? cardRootStatusJson(std::move(json), status, reason)
                    : vuRootStatusJson(std::move(json), status, reason);
    };
    const std::string operation = stringArg(params, 0);
    if (operation == "clear") {
        applySettingsChange([list](AppSettings& s) {
            (s.*list).clear();
            return true;
        });
        return reply("set", "");
    }
    if (operation == "remove") {
        applySettingsChange([list, folder = stringArg(params, 1)](AppSettings& s) {
            // Removes by exact string, so the page must send the folder as the settings list it. A
            // folder that is not listed changes nothing, and the status is still "set".
            std::erase(s.*list, folder);
            return true;
        });
        return reply("set", "");
    }
    const std::string chosen = chooseFolder(
        host, card ? "Ordner mit den Fahrerkarten wählen" : "Ordner mit den Fahrzeug-Downloads wählen");
    if (chosen.empty()) return reply("unchanged", "");
    // Converted before the check and the duplicate search, so D:\Cards and D:/Cards count as the
    // same entry.
    const std::string path = forwardSlashes(chosen);
    std::string reason;
    if (!checkRootFolder(path, &reason)) return reply("rejected", reason);
    applySettingsChange([list, &path](AppSettings& s) {
        // A folder already listed is not added again, and the order of the others stays. The
        // status is "set" either way.
        if (std::find((s.*list).begin(), (s.*list).end(), path) == (s.*list).end()) (s.*list).push_back(path);
        return true;
    });
    return reply("set", "");
}

// The strings are moved into the change, which can therefore run after the caller's own are gone.
// An empty language answers false before the letter languages are touched.
SettingsChange letterSavedChange(std::string card, std::string language, std::string name) {
    return [card = std::move(card), language = std::move(language), name = std::move(name)](AppSettings& s) {
        return !language.empty() && setLetterLanguage(s.letterLangs, card, language, name);
    };
}

SettingsChange formSavedChange(std::string card, std::string since, std::string secondLanguage) {
    return [card = std::move(card), since = std::move(since), second = std::move(secondLanguage)](AppSettings& s) {
        // Both calls are made before the results are combined; written directly as a || b, a
        // changed date would skip storing the second language.
        const bool dateChanged = setFormChoice(s, card, "since", since);
        const bool languageChanged = setFormChoice(s, card, "second", second);
        return dateChanged || languageChanged;
    };
}

}  // namespace ddd::app
