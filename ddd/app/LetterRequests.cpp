/*
 * Builds the instruction letter and the attestation form as HTML, has the host print them to PDF
 * and answers the page when printing has ended. Both handlers collect their input first, answer
 * early when there is nothing to print, and leave the rest to a completion function that gets
 * copies or a shared capture. Settings, and for the letter the ledger too, are written only after
 * a successful print, so a failed one leaves no record.
 */
#include "ddd/app/LetterRequests.h"

#include <ctime>
#include <exception>
#include <filesystem>
#include <memory>

#include "ddd/app/CallArgs.h"
#include "ddd/app/DriverAnalysis.h"
#include "ddd/app/Letters.h"
#include "ddd/app/SettingsSetters.h"
#include "ddd/app/SettingsStore.h"
#include "ddd/app/ShellHost.h"
#include "ddd/app/ShellState.h"
#include "ddd/app/engine/Engine.h"
#include "ddd/app/usage/Events.h"
#include "ddd/app/usage/Statistics.h"
#include "ddd/common/Json.h"
#include "ddd/common/Text.h"
#include "ddd/report/text/Languages.h"
#include "ddd/tz/Clock.h"

namespace ddd::app {
namespace {

std::string failure(const std::string& error) { return "{\"ok\":false,\"error\":" + jsonString(error) + "}"; }

// A bare file name has no parent, which gives an empty folder.
std::string folderOf(const std::string& path) { return std::filesystem::path(path).parent_path().string(); }

std::string fileNameOf(const std::string& path) { return std::filesystem::path(path).filename().string(); }

// Replaces each line break character by one space, so the length stays the same and a CR LF pair
// becomes two spaces.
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
    // First the chosen target, later the name the printer reports, if it reports one.
    std::string path;
    // Taken once, so that the letter and its ledger entry carry the same time.
    std::int64_t requestTime = 0;
    std::vector<std::string> languages;
    // Empty when the page's language matched no report language; then no language is saved for the
    // driver.
    std::string requested;
    LetterDriverIdentity identity;
    std::vector<std::string> keys;
    // Released with the last owner of the capture, so it lasts through the printing until the
    // completion function is gone.
    std::shared_ptr<tz::ClockHold> hold;
};

// Sends ok and path in both cases, and the log and languages only after a successful print.
// Neither a ledger nor a settings failure turns ok into false.
void finishLetter(engine::Engine& engine, const std::string& id, const LetterCapture& capture, bool ok) {
    std::string reply = std::string("{\"ok\":") + (ok ? "true" : "false") + ",\"path\":" + jsonString(capture.path);
    if (ok) {
        try {
            // The right side is evaluated in full before anything is appended, so an exception
            // leaves the reply without a half-written log member.
            reply += ",\"log\":" + recordInstructions(capture.files, capture.monthKey, folderOf(capture.path),
                                                      fileNameOf(capture.path), capture.requestTime,
                                                      capture.languages, &capture.keys);
        } catch (...) {
            // The PDF exists; without a ledger answer the reply simply has no log.
        }
        // Remembers the language only if the page asked for a known one and the driver was
        // identified; otherwise there is nothing to store or no card to store it under.
        if (!capture.requested.empty() && capture.identity.valid) {
            try {
                applySettingsChange(
                    letterSavedChange(capture.identity.cardNumber, capture.requested, capture.identity.name));
            } catch (...) {
            }
        }
        reply += ",\"languages\":" + jsonString(report::joinLanguages(capture.languages));
    }
    reply += '}';
    engine.resolve(id, 0, reply);
}


// Answers the call when there is no target to print to: the chooser's error, or null when the
// save dialog was cancelled.
bool answeredWithoutTarget(engine::Engine& engine, const std::string& id, const LetterPdfTarget& target) {
    // The error is tested first: a target with an error may have an empty path too, and would
    // otherwise be reported as cancelled.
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
    // Call this only from inside a catch block: a bare throw with no exception in flight ends the
    // program. DialogFailed brings its own complete reply, while the others are wrapped in a
    // failure text.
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

// Unlike the form, the letter needs its target before it is built, because buildInstructionLetter
// is given the target folder. The user may therefore be asked for a place even if it turns out
// that there is nothing to warn about.
void letterPdfHandler(engine::Engine& engine, ShellState& shell, ShellHost& host,
                      const ChooseLetterPdfTarget& choose, const std::string& id, const std::string& params) {
    if (shell.currentFile.empty()) {
        engine.resolve(id, 0, "null");
        return;
    }
    usage::count(usage::kLetterInstruction);
    // Shared, because the completion function may run after this handler has returned and also
    // changes the path in it.
    auto capture = std::make_shared<LetterCapture>();
    std::string html;
    bool automatic = false;
    try {
        std::string base = stringArg(params, 0);
        if (base.empty()) base = "Belehrung";
        capture->monthKey = monthKeyFromPage(stringArg(params, 1));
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
        // A letter that is ok but has no HTML is a valid result: nothing is printed, no ledger
        // entry is made, and the page gets a count of zero.
        if (letter.html.empty()) {
            engine.resolve(id, 0, "{\"ok\":true,\"warned\":0}");
            return;
        }
        html = letter.html;
        capture->keys = letter.keys;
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
                                 // Comes after the path update, so the ledger entry and the reply
                                 // name the file that was really written.
                                 finishLetter(*e, id, *capture, ok);
                             });
}

// Builds the form from the page's arguments, prints it and then stores the start of employment and
// the second language for the driver. Fields are read by position: base name, month, two choice
// values, document number, start of employment.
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
        const std::string monthKey = monthKeyFromPage(stringArg(params, 1));
        const report::AttestationChoice choice{stringArg(params, 2), stringArg(params, 3)};
        second = choice.secondLanguage;
        // Line breaks from the page would otherwise end up inside the document number.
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
    // Everything is captured by value, since the locals may be gone when printing ends.
    host.renderReportPdfThen(html, path, !automatic, [e, id, path, identity, employedSince, second](bool ok,
                                                                                          const std::string& written) {
        // Stored only for an identified driver; a failure to store is ignored, because the PDF
        // already exists and the reply should still report it.
        if (ok && identity.valid) {
            try {
                applySettingsChange(formSavedChange(identity.cardNumber, employedSince, second));
            } catch (...) {
            }
        }
        // Names the file the printer reports, or the requested path when it reports none.
        e->resolve(id, 0, std::string("{\"ok\":") + (ok ? "true" : "false") + ",\"path\":" + jsonString(written.empty() ? path : written) + "}");
    });
}

}  // namespace ddd::app
