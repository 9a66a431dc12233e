#pragma once

// The export of all drivers after its plan: the worker writes the CSV tables and sources
// listings and lists the PDFs to make; the render loop on the UI thread prints them one after
// the other, keeps the instruction ledger and answers the page with the batch counts.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ddd/app/shell/ShellState.h"
#include "ddd/report/export/BatchPlan.h"
#include "ddd/report/fleet/Ledger.h"
#include "ddd/report/rules/Violation.h"
#include "ddd/tz/Clock.h"

namespace ddd::app {

// One PDF to make.
struct BatchItem {
    std::uint64_t reportIndex = 0;  // of its report in the plan
    std::string periodKey;          // the month key
    std::string pdfPath;
    bool isLetter = false;  // false: the month report, rendered when its turn comes
    // Letters only: the HTML, the violations not yet in the ledger, the PDF's path relative to
    // the target folder, the letter's languages and whether it uses a built-in standard text.
    std::string html;
    std::vector<report::Violation> violations;
    std::string evidence;
    std::vector<std::string> letterLanguages;
    bool standardText = false;
};

// The end of one PDF: whether it was written and the path it was written to (with `replace`
// off the printer may have taken the next free name).
using PrintDone = std::function<void(bool written, const std::string& writtenPath)>;

// What the render loop needs of the window: whether it is gone, the page's progress script, the
// host's PDF printing (done is called once; with `replace` the file at the path is refreshed,
// without it an existing file is kept and the next free name taken) and the one answer of the
// page call.
struct BatchOutlet {
    std::function<bool()> windowGone;
    std::function<void(const std::string& script)> evaluate;
    std::function<void(const std::string& html, const std::string& path, bool replace, PrintDone done)>
        printPdf;
    std::function<void(const std::string& reply)> answer;
};

struct BatchRenderState {
    report::DriverReportPlan plan;
    std::vector<BatchItem> items;
    std::uint64_t next = 0;
    bool strictCounting = true;
    std::string language = "de";
    std::uint64_t months = 0;
    std::uint32_t pdfWritten = 0;
    std::uint32_t pdfFailed = 0;
    std::uint32_t csvWritten = 0;
    std::uint32_t csvFailed = 0;  // CSV tables and sources listings that could not be written
    report::LedgerTable ledger;   // as read, then with the rows of the letters written
    std::size_t ledgerRowsRead = 0;
    std::string ledgerPath;  // empty when letters are off
    std::int64_t now = 0;    // the batch time
    std::uint32_t lettersWritten = 0;
    std::uint32_t lettersStandard = 0;
    std::uint32_t lettersFailed = 0;
    std::string targetFolder;
    bool markWritten = false;  // the unfinished-run mark is in the target folder
    std::string error;  // set: the reply is ok false with this text
    std::string replyId;
    BatchOutlet outlet;
    BusyWorkToken busyToken;
    // Held until the batch ends: the window's "export of all drivers runs" flag, so a second
    // export never runs into a target while this one still prints.
    std::shared_ptr<void> runHold;
    // Last, so that it is released first: a clock setting that arrived meanwhile becomes
    // current once the batch is over.
    tz::ClockHold clockHold;

    // Adds the rows of the letters written to "Belehrungen.csv" through the ledger writer; a
    // failure sets `error`. Nothing when letters are off or none was written.
    void writeLedger();
};

// The reply: the counters in their fixed order, "csvFail" and "belFail", then "skipped" (the
// files the plan could not use, each {"path","reason"}, at most kSkippedListed) and
// "skippedMore" (how many more), before "error"; ok false with `error`, or when months were
// planned and no report PDF was written.
std::string batchReply(const BatchRenderState& state);

// The page's progress call before the item of that index.
std::string progressScript(std::uint64_t index, std::uint64_t count);

// Prints the items from `next` on, each from the completion of the one before, reports progress
// to the page, and at the end writes the ledger, flushes the written files and answers; when the
// window is gone it writes the ledger and stops without an answer. UI thread; owns the state.
void renderNextBatch(std::unique_ptr<BatchRenderState> state);

// The switches the worker reads after planning.
struct BatchSettings {
    bool includeManifest = true;
    bool strictCounting = true;
    std::string language = "de";
    bool letters = false;  // instruction letters and the ledger
};

// The letter of one driver month (its HTML, languages and standard-text mark), given the month's
// slice and its violations that the ledger lacks; none when no letter can be made. The batch
// fills in the rest of the item.
using LetterPageMaker = std::function<std::optional<BatchItem>(
    const report::PlannedReport& report, const report::ReportModel& slice,
    const std::vector<report::Violation>& violations, const std::string& monthKey)>;

// The worker's part after a successful plan (moved into the state before): writes the target's
// unfinished-run mark (a target where it cannot be written stops the run with the cause as the
// error; the end of a completed run removes the mark), reads the ledger
// when letters are on (an unreadable one plans no letters and sets the error), writes every
// month's CSV tables and (when asked) sources listing below `targetFolder`, lists a report item
// per month and right after it a letter item when the month has violations the ledger lacks,
// and flushes the written files once. Runs in the batch language.
void prepareBatch(BatchRenderState& state, const std::string& targetFolder,
                  const BatchSettings& settings, const LetterPageMaker& letterPage);

}  // namespace ddd::app
