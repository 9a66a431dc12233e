#include "ddd/app/bindings/LetterRequests.h"

#include "ddd/app/bindings/DocumentJobs.h"

#include <ctime>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>

#include "ddd/app/shell/CallArgs.h"
#include "ddd/app/shell/FolderRun.h"
#include "ddd/app/documents/ExportRequests.h"
#include "ddd/app/analysis/DriverAnalysis.h"
#include "ddd/app/documents/Letters.h"
#include "ddd/app/documents/LetterPlacing.h"
#include "ddd/app/documents/WriteCause.h"
#include "ddd/app/bindings/SettingsSetters.h"
#include "ddd/app/settings/SettingsStore.h"
#include "ddd/app/shell/ShellHost.h"
#include "ddd/app/shell/ShellState.h"
#include "ddd/app/documents/LedgerFile.h"
#include "ddd/app/bindings/PrintBindings.h"
#include "ddd/app/engine/Engine.h"
#include "ddd/app/usage/Events.h"
#include "ddd/app/usage/Statistics.h"
#include "ddd/common/FailureSentence.h"
#include "ddd/common/Diag.h"
#include "ddd/common/Json.h"
#include "ddd/common/PageSentences.h"
#include "ddd/common/Text.h"
#include "ddd/report/text/Languages.h"
#include "ddd/tz/Clock.h"

namespace ddd::app {
namespace {

std::string failure(const std::string& error) { return "{\"ok\":false,\"error\":" + jsonString(error) + "}"; }

std::string folderOf(const std::string& path) { return std::filesystem::path(path).parent_path().string(); }

std::string oneLine(std::string text) {
    for (char& c : text) {
        if (c == '\r' || c == '\n') c = ' ';
    }
    return text;
}

// Everything a letter needs from its request to its answer.
struct LetterCapture {
    std::vector<std::string> files;
    std::string monthKey;
    std::string path;
    bool automatic = false;
    std::string ledgerFolder;
    std::int64_t requestTime = 0;
    std::vector<std::string> languages;
    std::string requested;
    LetterDriverIdentity identity;
    std::vector<std::string> keys;
    bool recorded = false;  // printed and on record: the settings keep the driver's choices
};

// The ledger's evidence: the letter's file name beside the ledger, else its whole path.
std::string evidenceOf(const std::filesystem::path& letter, const std::string& ledgerFolder) {
    return letter.parent_path().string() == ledgerFolder ? letter.filename().string() : letter.string();
}

// The error of a ledger's reply ("error"), empty when it has none.
std::string errorOf(const std::string& log) {
    const std::size_t at = log.find("\"error\":");
    if (at == std::string::npos) return {};
    std::size_t pos = at + 8;
    return readJsonString(log, pos);
}

// Writes the printed letter's rows naming it: the ledger's reply, or why they were not written.
struct LetterRecord {
    bool recorded = false;
    std::string log;    // the ledger's reply
    std::string error;  // not recorded: why
};
LetterRecord recordLetter(const LetterCapture& capture) {
    LetterRecord record;
    try {
        record.log = recordInstructions(capture.files, capture.monthKey, capture.ledgerFolder,
                                        evidenceOf(capture.path, capture.ledgerFolder), capture.requestTime,
                                        capture.languages, &capture.keys);
    } catch (const std::exception& e) {
        logDiag((std::string("letter: ledger not written: ") + e.what()).c_str());
        record.error = sentence::kErrorPrefix + exceptionSentence(e);
        return record;
    } catch (...) {
        logDiag("letter: ledger not written");
        record.error = sentence::kErrorUnknown;
        return record;
    }
    record.recorded = record.log.rfind("{\"ok\":true", 0) == 0;
    if (record.recorded) return record;
    logDiag(("letter: ledger not written: " + record.log).c_str());
    record.error = errorOf(record.log);
    if (record.error.empty()) record.error = sentence::kErrorUnknown;
    return record;
}

// What stopped saves left beside the letter, settled against its ledger before it is printed.
std::vector<std::string> settleBeside(const LetterCapture& capture) {
    const std::filesystem::path folder = std::filesystem::path(capture.path).parent_path();
    const LedgerRead ledger = readLedgerAt(ledgerPath(capture.ledgerFolder));
    if (ledger.state == LedgerState::unreadable) return {};
    const std::string ledgerFolder = capture.ledgerFolder;
    std::vector<std::string> said = settlePendingLetters(
        folder, ledger.table, [&ledgerFolder](const std::filesystem::path& letter) { return evidenceOf(letter, ledgerFolder); },
        folder.string() == ledgerFolder);
    for (const std::string& sentence : said) logDiag(("letter: " + sentence).c_str());
    return said;
}

// The answer to a letter once its steps ended short of the window closing.
std::string letterReply(LetterCapture& capture, const LetterSaved& saved, const LetterRecord& record,
                        const std::vector<std::string>& settled) {
    std::string reply = "{\"ok\":" + std::string(saved.end == LetterSaveEnd::placed ? "true" : "false") +
                        ",\"path\":" + jsonString(capture.path);
    switch (saved.end) {
        case LetterSaveEnd::placed:
            capture.recorded = true;
            reply += ",\"log\":" + record.log + ",\"languages\":" + jsonString(report::joinLanguages(capture.languages));
            break;
        case LetterSaveEnd::notPrinted:
            reply += ",\"error\":" + jsonString(failedPdfCause(saved.pending.string(), capture.path));
            break;
        case LetterSaveEnd::notRecorded:
            // No letter without its record: the printed one is gone again, and the ledger says why.
            reply += ",\"error\":" + jsonString(record.error);
            break;
        case LetterSaveEnd::folderMoved:
            reply += ",\"error\":" + jsonString(sentence::kCauseFolderMoved + capture.ledgerFolder);
            break;
        case LetterSaveEnd::notPlaced:
        case LetterSaveEnd::unanswered:
            reply += ",\"error\":" + jsonString(writeCauseSentence(saved.ec, capture.path));
            break;
    }
    appendStoppedRun(reply, settled);
    return reply + "}";
}

// On the window's thread once a letter was recorded: the card's letter language and ledger folder.
void keepLetterChoices(const LetterCapture& capture) {
    if (!capture.recorded || !capture.identity.valid) return;
    try {
        if (!capture.requested.empty())
            applySettingsChange(letterSavedChange(capture.identity.cardNumber, capture.requested, capture.identity.name));
        if (!rememberLedgerFolder(capture.identity.cardNumber, capture.ledgerFolder))
            logDiag("letter: the driver's ledger folder was not kept");
    } catch (...) {
        logDiag("letter: the letter language was not kept in the settings");
    }
}

// A worker's PDF: printed by the host on the window's thread while the worker waits. Empty when
// the window closed first.
struct PrintedPdf {
    bool ok = false;
    std::string written;
};
std::optional<PrintedPdf> printOnWindow(engine::Engine& engine, const ShellState& shell, ShellHost& host,
                                        std::string html, const std::string& path, bool replace) {
    return awaitWindowStep<PrintedPdf>(
        engine, shell.closing, [&host, html = std::move(html), path, replace](std::function<void(PrintedPdf)> answer) {
            try {
                host.renderReportPdfThen(html, path, replace, [answer](bool ok, const std::string& written) {
                    answer(PrintedPdf{ok, written});
                });
            } catch (...) {
                answer(PrintedPdf{});
            }
        });
}

constexpr const char* kWindowClosed = "{\"ok\":false}";

// The letter on the document worker: built against the ledger, printed under its pending name,
// recorded, then put under its name (LetterPlacing.h).
std::string writeLetter(engine::Engine& engine, const ShellState& shell, ShellHost& host, LetterCapture& capture) {
    const InstructionLetter letter = buildInstructionLetter(capture.files, capture.monthKey, folderOf(capture.path),
                                                            capture.requestTime, capture.languages, &capture.identity);
    if (!letter.ok) return failure(letter.error);
    capture.keys = letter.keys;
    capture.ledgerFolder = letter.ledgerFolder;
    if (letter.html.empty()) {
        // Nothing new: the answer names the letters that hold it, so one a stopped save left
        // pending is put under its name first (unless another run holds the ledger's folder).
        std::vector<std::string> settled;
        if (const FolderRunStart run = startFolderRun(std::filesystem::path(capture.ledgerFolder), kRunLetter); run.lock)
            settled = settleBeside(capture);
        std::string reply = "{\"ok\":true,\"warned\":0";
        appendStoppedRun(reply, settled);
        return reply + "," + instructionStateJson(letter.state).substr(1);
    }
    // The letter's ledger is not written by another run meanwhile (an export of all drivers into
    // that folder, from this program or another).
    const std::filesystem::path ledgerFolder(capture.ledgerFolder);
    const FolderRunStart run = startFolderRun(ledgerFolder, kRunLetter, FolderMaking::make);
    if (run.busy) return folderBusyReply(*run.busy);
    // The save holds the ledger's folder it opened: a letter beside the ledger is placed in that
    // open folder, and the save ends as soon as the folder's path no longer leads to it, so that
    // no letter and no row lands wherever that path leads then.
    HeldFolder held(run.lock, ledgerFolder);
    if (!held.stillHeld()) return failure(sentence::kCauseFolderMoved + capture.ledgerFolder);
    const std::vector<std::string> settled = settleBeside(capture);
    // A name the program chose never replaces a file: the letter takes the first free one.
    if (capture.automatic) {
        std::error_code ec;
        const std::filesystem::path free = freeLetterPath(capture.path, ec);
        if (free.empty()) return failure(writeCauseSentence(ec, capture.path));
        capture.path = free.string();
    }
    // The ledger rows are written under the clock the letter was printed with.
    const tz::ClockHold hold;
    LetterRecord record;
    LetterSave save;
    save.final = capture.path;
    save.replace = !capture.automatic;
    save.stillHeld = [&held] { return held.stillHeld(); };
    if (held.open() && save.final.parent_path() == ledgerFolder) save.folder = held.at();
    save.print = [&](const std::filesystem::path& pending) -> std::optional<bool> {
        // The pending name is this process's own: the printer writes exactly there.
        const std::optional<PrintedPdf> printed = printOnWindow(engine, shell, host, letter.html, pending.string(), true);
        if (!printed) return std::nullopt;
        return printed->ok;
    };
    save.record = [&] {
        record = recordLetter(capture);
        return record.recorded;
    };
    const LetterSaved saved = saveLetterInOrder(save);
    if (saved.end == LetterSaveEnd::unanswered) return kWindowClosed;
    return letterReply(capture, saved, record, settled);
}

// What a form needs from its request to its answer.
struct FormCapture {
    std::string base;
    std::string monthKey;
    report::AttestationChoice choice;
    std::string documentNumber;
    std::string employedSince;
    std::vector<std::string> files;
    std::int64_t requestTime = 0;
    LetterDriverIdentity identity;
    bool printed = false;
};

// The save target of a form, chosen on the window's thread after the form was built.
struct FormTarget {
    LetterPdfTarget target;
    std::string failed;  // the answer when the dialog could not be shown
};

// The form on the document worker: built first (with no gap there is nothing to save, and the
// user is not asked where to put it), then the save target and the PDF on the window's thread.
std::string writeForm(engine::Engine& engine, const ShellState& shell, ShellHost& host,
                      const ChooseLetterPdfTarget& choose, FormCapture& capture) {
    const Attestation form =
        buildAttestation(capture.files, capture.monthKey, capture.choice, capture.requestTime,
                         capture.choice.secondLanguage, capture.documentNumber, capture.employedSince, &capture.identity);
    if (!form.ok) return failure(form.error);
    if (form.html.empty()) return "{\"ok\":true,\"gaps\":0}";
    const std::optional<FormTarget> chosen = awaitWindowStep<FormTarget>(
        engine, shell.closing, [choose, base = capture.base](std::function<void(FormTarget)> answer) {
            try {
                answer(FormTarget{choose(base), {}});
            } catch (const DialogFailed& failed) {
                answer(FormTarget{{}, failed.reply()});
            } catch (const std::exception& e) {
                answer(FormTarget{{}, failure(sentence::kErrorPrefix + exceptionSentence(e))});
            } catch (...) {
                answer(FormTarget{{}, failure(sentence::kErrorUnknown)});
            }
        });
    if (!chosen) return kWindowClosed;
    if (!chosen->failed.empty()) return chosen->failed;
    const LetterPdfTarget& target = chosen->target;
    if (!target.error.empty()) return failure(target.error);
    if (target.path.empty()) return "null";
    const std::optional<PrintedPdf> printed = printOnWindow(engine, shell, host, form.html, target.path, !target.automatic);
    if (!printed) return kWindowClosed;
    capture.printed = printed->ok;
    std::string reply = std::string("{\"ok\":") + (printed->ok ? "true" : "false") + ",\"path\":" +
                        jsonString(printed->written.empty() ? target.path : printed->written);
    if (!printed->ok) reply += ",\"error\":" + jsonString(failedPdfCause(target.path));
    return reply + "}";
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

// The failure of the exception being handled.
std::string currentExceptionReply() {
    try {
        throw;
    } catch (const DialogFailed& failed) {
        return failed.reply();
    } catch (const std::exception& e) {
        return failure(sentence::kErrorPrefix + exceptionSentence(e));
    } catch (...) {
        return failure(sentence::kErrorUnknown);
    }
}

// A document's work with every exception answered as its failure.
std::function<std::string()> answering(std::function<std::string()> work) {
    return [work = std::move(work)]() -> std::string {
        try {
            return work();
        } catch (...) {
            return currentExceptionReply();
        }
    };
}

}  // namespace

void letterPdfHandler(engine::Engine& engine, ShellState& shell, ShellHost& host,
                      const ChooseLetterPdfTarget& choose, const ThreadStart& start, const std::string& id,
                      const std::string& params) {
    if (shell.currentFile.empty()) return engine.resolve(id, 0, "null");
    // Busy before the dialog: nobody chooses a place for a letter that is not written.
    if (documentJobRunning(shell)) return engine.resolve(id, 0, kBusyReply);
    usage::count(usage::kLetterInstruction);
    auto capture = std::make_shared<LetterCapture>();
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
        capture->automatic = target.automatic;
    } catch (...) {
        return engine.resolve(id, 0, currentExceptionReply());
    }
    engine::Engine* e = &engine;
    ShellState* s = &shell;
    ShellHost* h = &host;
    DocumentJob job;
    job.failure = failure(sentence::kErrorUnknown);
    job.work = answering([e, s, h, capture] { return writeLetter(*e, *s, *h, *capture); });
    job.beforeResolve = [capture](std::string&) { keepLetterChoices(*capture); };
    startDocumentJob(engine, shell, start, id, std::move(job));
}

void formPdfHandler(engine::Engine& engine, ShellState& shell, ShellHost& host,
                    const ChooseLetterPdfTarget& choose, const ThreadStart& start, const std::string& id,
                    const std::string& params) {
    if (shell.currentFile.empty()) return engine.resolve(id, 0, "null");
    if (documentJobRunning(shell)) return engine.resolve(id, 0, kBusyReply);
    usage::count(usage::kLetterCertificate);
    auto capture = std::make_shared<FormCapture>();
    try {
        capture->base = stringArg(params, 0);
        if (capture->base.empty()) capture->base = "Bescheinigung";
        capture->monthKey = requestMonthKey(stringArg(params, 1));
        capture->choice = report::AttestationChoice{stringArg(params, 2), stringArg(params, 3)};
        capture->documentNumber = oneLine(stringArg(params, 4));
        capture->employedSince = stringArg(params, 5);
        capture->files = currentAnalysisFiles(shell);
        capture->requestTime = static_cast<std::int64_t>(std::time(nullptr));
    } catch (...) {
        return engine.resolve(id, 0, currentExceptionReply());
    }
    engine::Engine* e = &engine;
    ShellState* s = &shell;
    ShellHost* h = &host;
    DocumentJob job;
    job.failure = failure(sentence::kErrorUnknown);
    job.work = answering([e, s, h, choose, capture] { return writeForm(*e, *s, *h, choose, *capture); });
    job.beforeResolve = [capture](std::string&) {
        if (!capture->printed || !capture->identity.valid) return;
        try {
            applySettingsChange(formSavedChange(capture->identity.cardNumber, capture->employedSince,
                                                capture->choice.secondLanguage));
        } catch (...) {
        }
    };
    startDocumentJob(engine, shell, start, id, std::move(job));
}

}  // namespace ddd::app
