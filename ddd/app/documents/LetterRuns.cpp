/*
 * Works out which violations of a driver's period still lack a ledger row, renders the instruction
 * letter for them, writes their rows, and renders the attestation form for coverage gaps. Work
 * that starts from files takes a clock hold, analyses the files afresh through periodView and
 * stops when that view is not ok, so no model is carried from one call to the next. The ledger on
 * disk decides what counts as instructed: building a letter reads it and returns the folder and
 * violation keys used, and recording reads it again and adds rows only for what is still missing.
 * Saving the letter itself happens elsewhere.
 */
#include <algorithm>
#include <set>
#include <filesystem>
#include <system_error>

#include "ddd/app/settings/AnalysisSettings.h"
#include "ddd/app/documents/LedgerFile.h"
#include "ddd/app/documents/Letters.h"
#include "ddd/app/documents/WriteCause.h"
#include "ddd/app/settings/SettingsStore.h"
#include "ddd/common/CsvSeparator.h"
#include "ddd/common/Json.h"
#include "ddd/report/fleet/Ledger.h"
#include "ddd/report/letters/InstructionLetter.h"
#include "ddd/report/model/PeriodViews.h"
#include "ddd/report/text/Languages.h"
#include "ddd/report/text/ZoneNames.h"
#include "ddd/tz/Calendar.h"
#include "ddd/tz/Clock.h"
#include "ddd/common/PageSentences.h"

namespace ddd::app {
namespace {

// The period view of a fresh analysis with the settings of this moment.
report::ReportModel periodView(const std::vector<std::string>& files, const std::string& periodKey) {
    const report::ReportModel model = report::analyseWithSettings(files);
    // A failed model goes back unsliced, so that its error text reaches analysisError.
    if (!model.ok) return model;
    return report::sliceModelByKey(model, periodKey);
}

// Why the analysis behind a letter or form failed: a source that vanished since it was opened is
// named as the workbook and the tables name it, any other refusal is the analysis's own sentence.
std::string analysisError(const std::vector<std::string>& files, const report::ReportModel& view) {
    if (std::string gone = missingSourceSentence(files); !gone.empty()) return gone;
    // Without a cause from the analysis the plain sentence is used, since the prefix would lead to
    // nothing.
    return view.error.empty() ? std::string(sentence::kEvaluationFailed) : sentence::kEvaluationFailedPrefix + view.error;
}

// A null `identity` means the caller does not want it. Callers run this only after the view proved
// ok, so on a failed analysis the caller's struct stays untouched.
void fillIdentity(LetterDriverIdentity* identity, const report::ReportModel& view) {
    if (!identity) return;
    *identity = LetterDriverIdentity{true, view.card, view.driver, view.nation, view.preferredLanguage,
                                     view.licenceNumber};
}

std::string errorReply(const std::string& error) { return "{\"ok\":false,\"error\":" + jsonString(error) + "}"; }

}  // namespace

// The remembered folder wins over the caller's, which keeps one driver's rows in one ledger even
// when letters are saved in different places. The result is empty when neither is known.
std::string driverLedgerFolder(const std::string& card, const std::string& fallback) {
    std::string remembered = rememberedLedgerFolder(card);
    return remembered.empty() ? fallback : remembered;
}

// Runs the same filter twice: against an empty ledger for all violations of the view, then against
// the ledger on disk for those without a row. `evidence` is filled only when every violation has
// its row.
InstructionState instructionStateOf(const report::ReportModel& view, const std::string& ledgerFolder) {
    InstructionState state;
    const report::LedgerTable empty = report::readLedger({}, report::csvSeparator());
    const std::vector<report::Violation> all = report::uninstructedViolations(empty, view);
    if (all.empty()) {
        state.need = LetterNeed::noViolations;
        return state;
    }
    // With no folder, or with a ledger that cannot be read, nothing can be said about the rows, so
    // `need` keeps its initial value.
    if (ledgerFolder.empty()) return state;
    const LedgerRead ledger = readLedgerAt(ledgerPath(ledgerFolder));
    if (ledger.state == LedgerState::unreadable) return state;
    // A missing ledger passes the check above with an empty table, so here all violations count as
    // new.
    if (!report::uninstructedViolations(ledger.table, view).empty()) {
        state.need = LetterNeed::newViolations;
        return state;
    }
    state.need = LetterNeed::allInstructed;
    // One ledger holds rows of other drivers and periods too; only rows whose key belongs to this
    // view may contribute evidence.
    std::set<std::string> keys;
    for (const report::Violation& v : all) keys.insert(report::violationKey(view.card, v));
    for (const auto& row : ledger.table.rows) {
        // The size test must come first: column 11 is read below, and a row with fewer than 12
        // cells is skipped.
        if (row.size() < 12 || keys.count(row[0]) == 0) continue;
        // One letter usually covers several violations: three rows naming the same file give one
        // entry, in the order of the ledger's rows.
        if (std::find(state.evidence.begin(), state.evidence.end(), row[11]) == state.evidence.end())
            state.evidence.push_back(row[11]);
    }
    return state;
}

InstructionState checkInstructions(const std::vector<std::string>& files, const std::string& periodKey,
                                   const AppSettings& settings) {
    const tz::ClockHold hold;
    const report::ReportModel view = periodView(files, periodKey);
    if (!view.ok) return {};
    // A report folder counts only when it is fixed. When the user is asked each time, only the
    // remembered folder can lead to a ledger; without one the folder stays empty and no ledger is
    // read.
    const std::string reportFolder =
        settings.berichtFolder.empty() || settings.askEachTime ? std::string() : settings.berichtFolder;
    return instructionStateOf(view, driverLedgerFolder(view.card, reportFolder));
}

bool instructionCheck(const std::vector<std::string>& files, const std::string& periodKey,
                      const AppSettings& settings) {
    const LetterNeed need = checkInstructions(files, periodKey, settings).need;
    return need == LetterNeed::noViolations || need == LetterNeed::allInstructed;
}

std::string instructionStateJson(const InstructionState& state) {
    if (state.need == LetterNeed::noViolations) return "{\"nothingNew\":true,\"reason\":\"none\"}";
    // Any other state gets this one answer, with no reason attached.
    if (state.need != LetterNeed::allInstructed) return "{\"nothingNew\":false}";
    std::string json = "{\"nothingNew\":true,\"reason\":\"instructed\",\"evidence\":[";
    for (std::size_t i = 0; i < state.evidence.size(); ++i) {
        if (i > 0) json += ',';
        json += jsonString(state.evidence[i]);
    }
    return json + "]}";
}

// Ends in one of three ways: `error` set; `ok` with `state` but no html when nothing is left to
// instruct; or `ok` with `keys` and html. `ledgerFolder` in the result may differ from the one
// passed in, because the remembered folder wins; the rows belong in the returned one.
InstructionLetter buildInstructionLetter(const std::vector<std::string>& files, const std::string& periodKey,
                                         const std::string& ledgerFolder, std::int64_t letterTime,
                                         const std::vector<std::string>& languages,
                                         LetterDriverIdentity* identity) {
    const tz::ClockHold hold;
    InstructionLetter letter;
    const report::ReportModel view = periodView(files, periodKey);
    if (!view.ok) {
        letter.error = analysisError(files, view);
        return letter;
    }
    fillIdentity(identity, view);
    letter.ledgerFolder = driverLedgerFolder(view.card, ledgerFolder);
    const std::string path = ledgerPath(letter.ledgerFolder);
    const LedgerRead ledger = readLedgerAt(path);
    if (ledger.state == LedgerState::unreadable) {
        letter.error = sentence::kLedgerUnreadablePrefix + path;
        return letter;
    }
    // Set before the selection is looked at, since having nothing to instruct is an answer and not
    // a failure.
    letter.ok = true;
    const std::vector<report::Violation> selected = report::uninstructedViolations(ledger.table, view);
    if (selected.empty()) {
        letter.state = instructionStateOf(view, letter.ledgerFolder);
        return letter;
    }
    // The keys pin down what this letter shows, in the form recordInstructions takes as
    // `onlyKeys`.
    for (const report::Violation& v : selected) letter.keys.push_back(report::violationKey(view.card, v));
    letter.html = report::renderInstructionLetter(view, selected,
                                                  letterSettingsFromApp(loadSettings(), periodKey, letterTime, languages));
    return letter;
}

// Empty html stands for a failure as well as for nothing to instruct; a caller that must tell them
// apart needs buildInstructionLetter.
std::string buildInstructionLetterHtml(const std::vector<std::string>& files, const std::string& periodKey,
                                       const std::string& ledgerFolder, std::int64_t letterTime,
                                       const std::vector<std::string>& languages, LetterDriverIdentity* identity) {
    return buildInstructionLetter(files, periodKey, ledgerFolder, letterTime, languages, identity).html;
}

// Uses `ledgerFolder` exactly as given, without looking up the remembered one. The selection is
// made anew from the files and the ledger, so violations that already have a row are not recorded
// twice.
std::string recordInstructions(const std::vector<std::string>& files, const std::string& periodKey,
                               const std::string& ledgerFolder, const std::string& evidence,
                               std::int64_t instructedAt, const std::vector<std::string>& languages,
                               const std::vector<std::string>* onlyKeys) {
    const tz::ClockHold hold;
    const report::ReportModel view = periodView(files, periodKey);
    if (!view.ok) return errorReply(analysisError(files, view));
    const std::string path = ledgerPath(ledgerFolder);
    LedgerRead ledger = readLedgerAt(path);
    if (ledger.state == LedgerState::unreadable) {
        return errorReply(sentence::kLedgerUnreadablePrefix + path);
    }
    std::vector<report::Violation> selected = report::uninstructedViolations(ledger.table, view);
    // Keeps violations the letter did not show from being recorded as instructed. With keys A and
    // B, a fresh analysis finding A, B and C, and a ledger already holding A, only B gets a row.
    // Null sets no limit; an empty list records nothing.
    if (onlyKeys) {
        std::erase_if(selected, [&](const report::Violation& v) {
            return std::find(onlyKeys->begin(), onlyKeys->end(), report::violationKey(view.card, v)) == onlyKeys->end();
        });
    }
    // The same fallback as letterSettingsFromApp, so the rows name the languages a letter built
    // without an explicit choice has.
    const std::vector<std::string> letterLanguages =
        languages.empty() ? letterLanguageFor(loadSettings(), "") : languages;
    // makeLedgerRows appends to the table, so this count marks where the new rows begin: with 40
    // rows before and 3 added, `fresh` takes indexes 40 to 42.
    const std::size_t before = ledger.table.rows.size();
    int added = report::makeLedgerRows(ledger.table, view, selected, instructedAt, evidence, letterLanguages);
    if (added > 0) {
        std::error_code ec;
        // The error code is not examined: if the folder cannot be made, the write below fails and
        // reports the path.
        std::filesystem::create_directories(std::filesystem::path(ledgerFolder), ec);
        const std::vector<std::vector<std::string>> fresh(ledger.table.rows.begin() + static_cast<std::ptrdiff_t>(before),
                                                          ledger.table.rows.end());
        std::string error;
        // Only the new rows are passed on, because the file is read again and merged by key there.
        // `added` is overwritten with the number really written, which is lower when another
        // writer recorded some of them meanwhile.
        if (!recordLedgerRows(path, fresh, added, error)) return errorReply(error);
    }
    std::string reply = "{\"ok\":true,\"warned\":" + std::to_string(added) + ",\"path\":" + jsonString(path);
    const tz::Zone display = displayZone();
    // An existing ledger keeps its own clock. The reply names it only when rows were written and
    // it differs from the display zone; the scope makes that name German.
    if (added > 0 && !(ledger.table.clock == display)) {
        const report::LanguageScope german("de");
        reply += ",\"ledgerClock\":" + jsonString(report::zonePairName(ledger.table.clock));
    }
    reply += '}';
    return reply;
}

// `ok` with empty html means the period has no coverage gaps. The identity is filled before that
// test, so the caller learns the driver even when there is no form.
Attestation buildAttestation(const std::vector<std::string>& files, const std::string& periodKey,
                             const report::AttestationChoice& choice, std::int64_t requestTime,
                             std::string_view secondLanguage, std::string_view documentNumber,
                             std::string_view employedSince, LetterDriverIdentity* identity) {
    const tz::ClockHold hold;
    Attestation attestation;
    const report::ReportModel view = periodView(files, periodKey);
    if (!view.ok) {
        attestation.error = analysisError(files, view);
        return attestation;
    }
    attestation.ok = true;
    fillIdentity(identity, view);
    if (view.coverageGaps.empty()) return attestation;
    const report::AttestationFields fields =
        attestationFormData(loadSettings(), requestTime, secondLanguage, documentNumber, employedSince);
    attestation.html = report::renderAttestationForm(view, view.coverageGaps, choice, fields);
    return attestation;
}

// Drops `ok` and `error`: empty html can mean a failed analysis or no gaps.
std::string buildAttestationHtml(const std::vector<std::string>& files, const std::string& periodKey,
                                 const report::AttestationChoice& choice, std::int64_t requestTime,
                                 std::string_view secondLanguage, std::string_view documentNumber,
                                 std::string_view employedSince, LetterDriverIdentity* identity) {
    return buildAttestation(files, periodKey, choice, requestTime, secondLanguage, documentNumber, employedSince,
                            identity)
        .html;
}

}  // namespace ddd::app
