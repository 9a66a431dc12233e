#include "ddd/app/bindings/LetterRequests.h"

#include <ctime>
#include <exception>
#include <filesystem>
#include <memory>

#include "ddd/app/shell/CallArgs.h"
#include "ddd/app/documents/ExportRequests.h"
#include "ddd/app/analysis/DriverAnalysis.h"
#include "ddd/app/documents/Letters.h"
#include "ddd/app/bindings/SettingsSetters.h"
#include "ddd/app/settings/SettingsStore.h"
#include "ddd/app/shell/ShellHost.h"
#include "ddd/app/shell/ShellState.h"
#include "ddd/app/documents/LedgerFile.h"
#include "ddd/app/bindings/PrintBindings.h"
#include "ddd/app/engine/Engine.h"
#include "ddd/app/usage/Events.h"
#include "ddd/app/usage/Statistics.h"
#include "ddd/common/Diag.h"
#include "ddd/common/Json.h"
#include "ddd/common/PageSentences.h"
#include "ddd/common/Text.h"
#include "ddd/report/text/Languages.h"
#include "ddd/tz/Clock.h"

namespace ddd::app {
namespace {

constexpr const char* kLedgerNotRecorded = sentence::kLedgerNotRecordedPrefix;

std::string failure(const std::string& error) { return "{\"ok\":false,\"error\":" + jsonString(error) + "}"; }

std::string folderOf(const std::string& path) { return std::filesystem::path(path).parent_path().string(); }

std::string fileNameOf(const std::string& path) { return std::filesystem::path(path).filename().string(); }

std::string oneLine(std::string text) {
    for (char& c : text) {
        if (c == '\r' || c == '\n') c = ' ';
    }
    return text;
}

// Everything the letter's completion needs, kept until it has answered.
struct LetterCapture {
    std::vector<std::string> files;
    std::string monthKey;
    std::string path;
    std::string ledgerFolder;
    std::int64_t requestTime = 0;
    std::vector<std::string> languages;
    std::string requested;
    LetterDriverIdentity identity;
    std::vector<std::string> keys;
    std::shared_ptr<tz::ClockHold> hold;
};

// The ledger's evidence: the letter's file name beside the ledger, else its whole path.
std::string evidenceOf(const LetterCapture& capture) {
    return folderOf(capture.path) == capture.ledgerFolder ? fileNameOf(capture.path) : capture.path;
}

// The record of the printed letter: the ledger's reply, or the reason it was not written.
std::string recordLetter(const LetterCapture& capture, bool& recorded) {
    recorded = false;
    std::string log;
    try {
        log = recordInstructions(capture.files, capture.monthKey, capture.ledgerFolder, evidenceOf(capture),
                                 capture.requestTime, capture.languages, &capture.keys);
    } catch (const std::exception& e) {
        logDiag((std::string("letter: ledger not written: ") + e.what()).c_str());
        return {};
    } catch (...) {
        logDiag("letter: ledger not written");
        return {};
    }
    recorded = log.rfind("{\"ok\":true", 0) == 0;
    if (!recorded) logDiag(("letter: ledger not written: " + log).c_str());
    return log;
}

void finishLetter(engine::Engine& engine, const std::string& id, const LetterCapture& capture, bool ok) {
    if (!ok) {
        engine.resolve(id, 0, "{\"ok\":false,\"path\":" + jsonString(capture.path) +
                                  ",\"error\":" + jsonString(failedPdfCause(capture.path)) + "}");
        return;
    }
    bool recorded = false;
    const std::string log = recordLetter(capture, recorded);
    if (!recorded) {
        // The letter exists but the instruction is not on record: the user must know both.
        std::string reply = "{\"ok\":false,\"path\":" + jsonString(capture.path) +
                            ",\"letterWritten\":true,\"error\":" + jsonString(kLedgerNotRecorded + capture.path);
        if (!log.empty()) reply += ",\"log\":" + log;
        engine.resolve(id, 0, reply + "}");
        return;
    }
    if (capture.identity.valid) {
        try {
            if (!capture.requested.empty())
                applySettingsChange(
                    letterSavedChange(capture.identity.cardNumber, capture.requested, capture.identity.name));
            if (!rememberLedgerFolder(capture.identity.cardNumber, capture.ledgerFolder))
                logDiag("letter: the driver's ledger folder was not kept");
        } catch (...) {
            logDiag("letter: the letter language was not kept in the settings");
        }
    }
    engine.resolve(id, 0, "{\"ok\":true,\"path\":" + jsonString(capture.path) + ",\"log\":" + log +
                              ",\"languages\":" + jsonString(report::joinLanguages(capture.languages)) + "}");
}


// Answers the call when there is no target to print to: the chooser's error, or null when the
// save dialog was cancelled.
bool answeredWithoutTarget(engine::Engine& engine, const std::string& id, const LetterPdfTarget& target) {
    if (!target.error.empty()) {
        engine.resolve(id, 0, failure(target.error));
        return true;
    }
    if (target.path.empty()) {
        engine.resolve(id, 0, "null");
        return true;
    }
    return false;
}

// Answers the call with the failure of the exception being handled.
void answerCurrentException(engine::Engine& engine, const std::string& id) {
    try {
        throw;
    } catch (const DialogFailed& failed) {
        engine.resolve(id, 0, failed.reply());
    } catch (const std::exception& e) {
        engine.resolve(id, 0, failure(std::string("Fehler: ") + e.what()));
    } catch (...) {
        engine.resolve(id, 0, failure("Fehler: unbekannter Fehler"));
    }
}

}  // namespace

void letterPdfHandler(engine::Engine& engine, ShellState& shell, ShellHost& host,
                      const ChooseLetterPdfTarget& choose, const std::string& id, const std::string& params) {
    if (shell.currentFile.empty()) {
        engine.resolve(id, 0, "null");
        return;
    }
    usage::count(usage::kLetterInstruction);
    auto capture = std::make_shared<LetterCapture>();
    std::string html;
    bool automatic = false;
    try {
        std::string base = stringArg(params, 0);
        if (base.empty()) base = "Belehrung";
        capture->monthKey = requestMonthKey(stringArg(params, 1));
        capture->requested = report::matchReportLanguage(stringArg(params, 2)).value_or("");
        capture->files = currentAnalysisFiles(shell);
        capture->requestTime = static_cast<std::int64_t>(std::time(nullptr));
        capture->languages = letterLanguageFor(loadSettings(), capture->requested);
        const LetterPdfTarget target = choose(base);
        if (answeredWithoutTarget(engine, id, target)) return;
        capture->path = target.path;
        automatic = target.automatic;
        const InstructionLetter letter =
            buildInstructionLetter(capture->files, capture->monthKey, folderOf(target.path), capture->requestTime,
                                   capture->languages, &capture->identity);
        if (!letter.ok) {
            engine.resolve(id, 0, failure(letter.error));
            return;
        }
        if (letter.html.empty()) {
            std::string reply = instructionStateJson(letter.state);
            engine.resolve(id, 0, "{\"ok\":true,\"warned\":0," + reply.substr(1));
            return;
        }
        html = letter.html;
        capture->keys = letter.keys;
        capture->ledgerFolder = letter.ledgerFolder;
        capture->hold = std::make_shared<tz::ClockHold>();
    } catch (...) {
        answerCurrentException(engine, id);
        return;
    }
    engine::Engine* e = &engine;
    host.renderReportPdfThen(html, capture->path, !automatic,
                             [e, id, capture](bool ok, const std::string& written) {
                                 // The printer may have taken the next free name.
                                 if (ok && !written.empty()) capture->path = written;
                                 finishLetter(*e, id, *capture, ok);
                             });
}

void formPdfHandler(engine::Engine& engine, ShellState& shell, ShellHost& host,
                    const ChooseLetterPdfTarget& choose, const std::string& id, const std::string& params) {
    if (shell.currentFile.empty()) {
        engine.resolve(id, 0, "null");
        return;
    }
    usage::count(usage::kLetterCertificate);
    std::string path;
    std::string html;
    bool automatic = false;
    LetterDriverIdentity identity;
    std::string employedSince;
    std::string second;
    try {
        std::string base = stringArg(params, 0);
        if (base.empty()) base = "Bescheinigung";
        const std::string monthKey = requestMonthKey(stringArg(params, 1));
        const report::AttestationChoice choice{stringArg(params, 2), stringArg(params, 3)};
        second = choice.secondLanguage;
        const std::string documentNumber = oneLine(stringArg(params, 4));
        employedSince = stringArg(params, 5);
        const std::vector<std::string> files = currentAnalysisFiles(shell);
        const auto requestTime = static_cast<std::int64_t>(std::time(nullptr));
        // The form is built before the save dialog: with no gap there is nothing to save, and
        // the user is not asked where to put it.
        const Attestation form =
            buildAttestation(files, monthKey, choice, requestTime, second, documentNumber, employedSince, &identity);
        if (!form.ok) {
            engine.resolve(id, 0, failure(form.error));
            return;
        }
        if (form.html.empty()) {
            engine.resolve(id, 0, "{\"ok\":true,\"gaps\":0}");
            return;
        }
        const LetterPdfTarget target = choose(base);
        if (answeredWithoutTarget(engine, id, target)) return;
        path = target.path;
        automatic = target.automatic;
        html = form.html;
    } catch (...) {
        answerCurrentException(engine, id);
        return;
    }
    engine::Engine* e = &engine;
    host.renderReportPdfThen(html, path, !automatic, [e, id, path, identity, employedSince, second](bool ok,
                                                                                          const std::string& written) {
        if (ok && identity.valid) {
            try {
                applySettingsChange(formSavedChange(identity.cardNumber, employedSince, second));
            } catch (...) {
            }
        }
        std::string reply = std::string("{\"ok\":") + (ok ? "true" : "false") + ",\"path\":" +
                            jsonString(written.empty() ? path : written);
        if (!ok) reply += ",\"error\":" + jsonString(failedPdfCause(path));
        e->resolve(id, 0, reply + "}");
    });
}

}  // namespace ddd::app
