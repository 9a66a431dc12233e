#include "ddd/app/documents/ExportAllBatch.h"

#include <filesystem>

#include "ddd/app/documents/LedgerFile.h"
#include "ddd/app/documents/WriteCause.h"
#include "ddd/common/CsvSeparator.h"
#include "ddd/common/JsonString.h"
#include "ddd/report/export/BatchFiles.h"
#include "ddd/report/model/PeriodViews.h"
#include "ddd/report/render/BatchPaths.h"
#include "ddd/report/text/Languages.h"

namespace ddd::app {

namespace {

constexpr const char* kLetterSuffix = "_Belehrung.pdf";
constexpr const char* kNoPdf = "Keine PDF-Datei konnte geschrieben werden.";
constexpr const char* kLedgerNotWritten =
    "Das Belehrungsprotokoll konnte nicht geschrieben werden: ";

void appendCount(std::string& out, const char* name, std::uint64_t value) {
    out += ",\"";
    out += name;
    out += "\":";
    out += std::to_string(value);
}

// The ledger's evidence: the letter's path relative to the target folder as written.
std::string evidenceOf(const BatchRenderState& state, const BatchItem& item, const std::string& writtenPath) {
    if (writtenPath.empty()) return item.evidence;
    const std::string relative =
        std::filesystem::path(writtenPath).lexically_relative(state.targetFolder).generic_string();
    return relative.empty() || relative.starts_with("..") ? item.evidence : relative;
}

// Counts the outcome of the item just printed.
void completeItem(BatchRenderState& state, bool written, const std::string& writtenPath) {
    const BatchItem& item = state.items[state.next];
    if (item.isLetter) {
        if (written) {
            report::makeLedgerRows(state.ledger, state.plan.reports[item.reportIndex].model,
                                   item.violations, state.now, evidenceOf(state, item, writtenPath),
                                   item.letterLanguages);
            ++state.lettersWritten;
            if (item.standardText) ++state.lettersStandard;
        } else {
            ++state.lettersFailed;
        }
    } else if (written) {
        ++state.pdfWritten;
    } else {
        ++state.pdfFailed;
    }
    ++state.next;
}

// The end of a batch: the ledger, one flush of everything written, and the answer unless the
// window is gone.
void finishBatch(std::unique_ptr<BatchRenderState> state, bool answer) {
    state->writeLedger();
    if (!state->targetFolder.empty()) report::flushBatchFiles(state->targetFolder);
    // Only a run that went through every item is finished; a closed window leaves the mark.
    if (answer && state->markWritten) report::removeUnfinishedMark(state->targetFolder);
    if (answer && state->outlet.answer) state->outlet.answer(batchReply(*state));
}

// Whether the completion of the print in flight came back inside the print call itself.
struct PrintCall {
    bool inCall = true;
    bool doneInCall = false;
};

// The files the plan could not use, with their reasons; the list is capped.
void appendSkipped(std::string& out, const report::DriverReportPlan& plan) {
    out += ",\"skipped\":[";
    for (std::size_t i = 0; i < plan.skipped.size(); ++i) {
        if (i > 0) out += ',';
        out += "{\"path\":";
        report::appendJsonString(out, plan.skipped[i].path);
        out += ",\"reason\":";
        report::appendJsonString(out, plan.skipped[i].reason);
        out += '}';
    }
    out += ']';
    appendCount(out, "skippedMore", plan.skippedMore);
}

}  // namespace

void BatchRenderState::writeLedger() {
    if (ledgerPath.empty() || ledger.rows.size() <= ledgerRowsRead) return;
    const std::vector<std::vector<std::string>> fresh(
        ledger.rows.begin() + static_cast<std::ptrdiff_t>(ledgerRowsRead), ledger.rows.end());
    int added = 0;
    std::string failure;
    if (recordLedgerRows(ledgerPath, fresh, added, failure)) {
        ledgerRowsRead = ledger.rows.size();
    } else if (error.empty()) {
        error = kLedgerNotWritten + ledgerPath;
    }
}

std::string batchReply(const BatchRenderState& state) {
    std::string error = state.error;
    if (error.empty() && state.months > 0 && state.pdfWritten == 0) error = kNoPdf;
    std::string out = error.empty() ? "{\"ok\":true" : "{\"ok\":false";
    const report::DriverReportPlan& plan = state.plan;
    appendCount(out, "drivers", plan.reports.size());
    appendCount(out, "months", state.months);
    appendCount(out, "pdf", state.pdfWritten);
    appendCount(out, "pdfFail", state.pdfFailed);
    appendCount(out, "csv", state.csvWritten);
    appendCount(out, "belehrungen", state.lettersWritten);
    appendCount(out, "belStandard", state.lettersStandard);
    appendCount(out, "filesUnreadable", plan.filesUnreadable);
    appendCount(out, "filesVehicle", plan.filesVehicle);
    appendCount(out, "foldersUnreadable", plan.foldersUnreadable);
    appendCount(out, "foldersSkipped", plan.foldersSkipped);
    out += ",\"incomplete\":";
    out += plan.incomplete ? "true" : "false";
    appendCount(out, "csvFail", state.csvFailed);
    appendCount(out, "belFail", state.lettersFailed);
    appendSkipped(out, plan);
    out += ",\"error\":";
    report::appendJsonString(out, error);
    out += '}';
    return out;
}

std::string progressScript(std::uint64_t index, std::uint64_t count) {
    return "window.__exportAllProgress&&__exportAllProgress(" + std::to_string(index) + "," +
           std::to_string(count) + ")";
}

void renderNextBatch(std::unique_ptr<BatchRenderState> state) {
    // A printer that answers inside its own call would otherwise nest one call per item; such
    // completions continue this loop instead.
    for (;;) {
        BatchOutlet& outlet = state->outlet;
        if (!outlet.windowGone || outlet.windowGone()) {
            finishBatch(std::move(state), false);
            return;
        }
        if (state->next >= state->items.size()) {
            finishBatch(std::move(state), true);
            return;
        }
        if (outlet.evaluate) outlet.evaluate(progressScript(state->next, state->items.size()));
        const BatchItem& item = state->items[state->next];
        std::string html = item.isLetter ? item.html
                                         : report::renderBatchReportHtml(
                                               state->plan.reports[item.reportIndex].model,
                                               item.periodKey, state->strictCounting,
                                               state->language);
        auto call = std::make_shared<PrintCall>();
        BatchRenderState* raw = state.release();
        const std::string path = item.pdfPath;
        // A letter is evidence and never replaces another file; month reports are the run's own.
        outlet.printPdf(html, path, !item.isLetter, [raw, call](bool written, const std::string& writtenPath) {
            completeItem(*raw, written, writtenPath);
            if (call->inCall) {
                call->doneInCall = true;
            } else {
                renderNextBatch(std::unique_ptr<BatchRenderState>(raw));
            }
        });
        call->inCall = false;
        if (!call->doneInCall) return;  // the completion goes on later
        state.reset(raw);
    }
}

void prepareBatch(BatchRenderState& state, const std::string& targetFolder,
                  const BatchSettings& settings, const LetterPageMaker& letterPage) {
    state.targetFolder = targetFolder;
    state.strictCounting = settings.strictCounting;
    state.language = settings.language;
    const report::LanguageScope language(settings.language);
    if (!report::writeUnfinishedMark(targetFolder, state.now)) {
        state.error = kCauseFolderNotWritable + targetFolder;
        return;
    }
    state.markWritten = true;
    bool letters = settings.letters;
    if (letters) {
        state.ledgerPath = (std::filesystem::path(targetFolder) / kLedgerFileName).string();
        LedgerRead read = readLedgerAt(state.ledgerPath);
        if (read.state == LedgerState::unreadable) {
            // Letters planned against a ledger that cannot be read would instruct again what
            // may long be recorded, and the ledger could not take their rows anyway.
            state.error = "Das Belehrungsprotokoll konnte nicht gelesen werden: " + state.ledgerPath;
            state.ledgerPath.clear();
            letters = false;
        } else {
            state.ledger = std::move(read.table);
            state.ledgerRowsRead = state.ledger.rows.size();
        }
    }
    const char separator = report::csvSeparator();
    const std::string pdfSuffix = ".pdf";
    for (std::uint64_t d = 0; d < state.plan.reports.size(); ++d) {
        const report::PlannedReport& report = state.plan.reports[d];
        for (const std::string& month : report.monthKeys) {
            ++state.months;
            state.csvWritten += report::writeDriverCsvFiles(report, targetFolder, month,
                                                            &state.csvFailed,
                                                            state.strictCounting, separator);
            if (settings.includeManifest)
                report::writeSourcesFile(report, targetFolder, month, state.now, &state.csvFailed);
            BatchItem item;
            item.reportIndex = d;
            item.periodKey = month;
            item.pdfPath =
                report::outputPathFor(targetFolder, report.folderName, month, pdfSuffix)
                    .value_or(std::string());
            state.items.push_back(std::move(item));
            if (!letters || !letterPage) continue;
            const report::ReportModel slice = report::sliceModelByKey(report.model, month);
            const std::vector<report::Violation> fresh =
                report::uninstructedViolations(state.ledger, slice);
            if (fresh.empty()) continue;
            std::optional<BatchItem> letter = letterPage(report, slice, fresh, month);
            if (!letter) continue;
            letter->reportIndex = d;
            letter->periodKey = month;
            letter->isLetter = true;
            letter->pdfPath =
                report::outputPathFor(targetFolder, report.folderName, month, kLetterSuffix)
                    .value_or(std::string());
            letter->evidence =
                report::outputPathFor("", report.folderName, month, kLetterSuffix)
                    .value_or(std::string());
            letter->violations = fresh;
            state.items.push_back(std::move(*letter));
        }
    }
    report::flushBatchFiles(targetFolder);
}

}  // namespace ddd::app
