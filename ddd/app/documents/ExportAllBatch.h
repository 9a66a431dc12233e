#pragma once

// The export of all drivers after its plan: the worker takes one driver after the other, reads
// and analyses the driver's files, writes the CSV tables and sources listings and lists the PDFs
// to make; the render loop on the UI thread prints them one after the other, keeps the
// instruction ledger and answers the page with the batch counts. Only a few drivers' analyses
// are held at a time, whatever the size of the folder.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ddd/app/shell/FolderRun.h"
#include "ddd/app/shell/ShellState.h"
#include "ddd/report/export/BatchFiles.h"
#include "ddd/report/export/BatchPlan.h"
#include "ddd/report/fleet/Ledger.h"
#include "ddd/report/rules/Violation.h"
#include "ddd/tz/Clock.h"

namespace ddd::app {

// One PDF to make.
struct BatchItem {
    std::uint64_t reportIndex = 0;  // of its report in the batch's `reports`
    std::uint64_t driverOrdinal = 0;  // of its driver among the plan's drivers (the progress)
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
    // The free name the letter goes to once its ledger rows are written; it is printed under its
    // pending name beside it (LetterPlacing.h).
    std::string letterFinal;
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
    // Whether the program is shutting down; asked from the worker's thread, so it must be safe
    // there. Empty: never.
    std::function<bool()> closing;
    // Tests only: called after each step of a letter's placing ("printed": under its pending
    // name, "recorded": its ledger rows written, "placed": under its name), so that a test can
    // stop the program there. Empty: nothing.
    std::function<void(std::string_view step)> letterStep;
};

// One driver's share of the batch, made on the worker: the report, the PDFs to print and what
// writing the driver's tables did.
struct PreparedDriver {
    report::PlannedReport report;
    std::vector<BatchItem> items;  // reportIndex 0
    std::uint64_t ordinal = 0;     // of the driver among the plan's drivers
    std::uint64_t months = 0;
    std::uint32_t csvWritten = 0;
    std::uint32_t csvFailed = 0;
    std::vector<report::FileNotWritten> notWritten;  // the tables and listings of csvFailed, with causes
    // A driver whose analysis failed has no items: its files, with the analysis's reason and the
    // driver their card names, go to the reply's list of files not usable. Its failed writes are
    // counted all the same.
    std::vector<report::SkippedFile> unusable;
};

class DriverFeed;

struct BatchRenderState {
    report::DriverReportPlan plan;  // its facts and counts; the worker takes the drivers' files
    // The drivers whose PDFs are listed, from the one printing on, and their PDFs; a driver and
    // its items go once its last PDF is done.
    std::deque<report::PlannedReport> reports;
    std::vector<BatchItem> items;
    std::uint64_t next = 0;
    std::uint64_t driversFound = 0;     // by the plan (the progress counts them)
    std::uint64_t driversReported = 0;  // drivers with a report, so far
    bool strictCounting = true;
    std::string language = "de";
    std::uint64_t months = 0;
    std::uint32_t pdfWritten = 0;
    std::uint32_t pdfFailed = 0;
    std::uint32_t csvWritten = 0;
    std::uint32_t csvFailed = 0;  // CSV tables and sources listings that could not be written
    // Every file the run planned and did not write (tables, listings, reports, letters), each as
    // the sentence of its cause and path, the first kSkippedListed of them; and how many more.
    // Any of them keeps the unfinished-run mark.
    std::vector<std::string> notWritten;
    std::uint64_t notWrittenMore = 0;
    report::LedgerTable ledger;   // as read, then with the rows of the letters written
    std::size_t ledgerRowsRead = 0;
    std::string ledgerPath;  // empty when letters are off
    std::int64_t now = 0;    // the batch time
    std::uint32_t lettersWritten = 0;
    std::uint32_t lettersStandard = 0;
    std::uint32_t lettersFailed = 0;
    std::string targetFolder;
    bool markWritten = false;  // the unfinished-run mark is in the target folder
    // What a run into the folder that was stopped had left, settled at the start (sentences).
    std::vector<std::string> stoppedRun;
    // The target folder owned by this run (shared with the worker, which may still write when
    // the batch ends early); released before the answer.
    FolderRunLock folderLock;
    // That folder, opened as the run took it: the mark is written and removed in it.
    std::optional<HeldFolder> held;
    std::optional<FolderHolder> folderBusy;  // another run owns the target: the reply is busy
    std::string error;  // set: the reply is ok false with this text
    // The run ended before its last item: every later write would fail the same way (a full disk,
    // a target moved away); `error` names why, and the unfinished-run mark stays.
    bool halted = false;
    std::string replyId;
    BatchOutlet outlet;
    // The drivers still to come from the worker; none when every driver was listed before the
    // render loop started.
    std::shared_ptr<DriverFeed> feed;
    BusyWorkToken busyToken;
    // Held until the batch ends: the window's "export of all drivers runs" flag, so a second
    // export never runs into a target while this one still prints.
    std::shared_ptr<void> runHold;
    // Last, so that it is released first: a clock setting that arrived meanwhile becomes
    // current once the batch is over.
    tz::ClockHold clockHold;

    BatchRenderState() = default;
    BatchRenderState(const BatchRenderState&) = delete;
    BatchRenderState& operator=(const BatchRenderState&) = delete;
    // A batch that ends, however, stops its worker at its next driver.
    ~BatchRenderState();

    // Adds the rows of the letters written to "Belehrungen.csv" through the ledger writer; a
    // failure sets `error`. Nothing when letters are off or none was written.
    void writeLedger();
};

// Lists the driver's report and PDFs after those already listed and counts its files.
void addDriver(BatchRenderState& state, PreparedDriver driver);

// The hand-over of drivers from the worker to the render loop. The worker waits while
// kDriversAhead drivers are ready and none printed, so the batch holds a few analyses at a time.
// A render loop that has printed everything listed and finds no driver ready leaves its batch
// here (parked); the worker's next hand-over gives it back to be resumed on the UI thread.
class DriverFeed {
  public:
    static constexpr std::size_t kDriversAhead = 2;

    // Worker: hands the driver over once there is room; false (the driver dropped) when the batch
    // stopped or `closing` says so meanwhile. `parked` receives a batch that waited for it.
    bool put(PreparedDriver driver, const std::function<bool()>& closing,
             std::unique_ptr<BatchRenderState>& parked);
    // Worker: no driver follows (`failure`, when not empty, becomes the batch's error). Returns a
    // batch that waited for one.
    std::unique_ptr<BatchRenderState> end(const std::string& failure = {});
    bool stopped() const;

    // Render loop: adds the next ready driver to the batch (driver), takes the batch and keeps it
    // until the worker hands one over (parked: `state` is empty then), or says that no driver
    // follows (ended).
    enum class Next { driver, parked, ended };
    Next take(std::unique_ptr<BatchRenderState>& state);
    // The batch ended: the worker stops at its next driver.
    void stop();

  private:
    mutable std::mutex mutex_;
    std::condition_variable room_;
    std::deque<PreparedDriver> ready_;
    std::unique_ptr<BatchRenderState> parked_;
    std::string failure_;
    bool ended_ = false;
    bool stopped_ = false;
};

// The reply: the counters in their fixed order, "csvFail" and "belFail", then "skipped" (the
// files the scan could not read, each {"path","reason"}, at most kSkippedListed) and
// "skippedMore" (how many more), "unusable" (the files of drivers none of whose downloads could
// be analysed, each {"driver","path","reason"}, "driver" empty where no identity reads),
// "unusableMore", when there is any, "stoppedRun" (what a stopped run had left, sentences) and,
// when there is any, "notWritten" (the files planned and not written, sentences) with
// "notWrittenMore", before "error"; ok false with `error`, when a planned file was not written
// (the first of them the error), or when months were planned and no report PDF was written.
std::string batchReply(const BatchRenderState& state);

// The page's progress call before the first PDF of the driver of that ordinal among `count`.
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

// The worker's side of a batch: the plan's drivers one after the other, each read from its files,
// analysed and its tables written when its turn comes.
class DriverBatchMaker {
  public:
    // Takes the drivers' files out of the plan.
    DriverBatchMaker(report::DriverReportPlan& plan, std::string targetFolder, BatchSettings settings,
                     LetterPageMaker letterPage, std::int64_t now);
    // Reads the ledger as it is before the batch's first letter; none: letters are off.
    void useLedger(report::LedgerTable ledger);
    // The run's hold on the target folder: a driver is written only while the target's path
    // still leads to the held folder, and its files are made in that open folder.
    void holdFolder(FolderRunLock lock);
    // Why the drivers stopped before the last (the target moved away); empty otherwise.
    const std::string& failure() const { return failure_; }
    // The next driver with a report: every month's CSV tables and (when asked) sources listing
    // written below the target folder, a report item per month and right after it a letter item
    // when the month has violations the ledger lacks. After the last, the folders of the drivers
    // whose downloads are all set aside, each with his sources listing (whatever the setting: it
    // is all the export holds of him), handed over as a driver without items when one failed.
    // None when no driver is left. In the batch language.
    std::optional<PreparedDriver> next();

  private:
    std::vector<report::DriverFiles> drivers_;
    std::vector<report::SetAsideDriverFiles> setAside_;
    bool setAsideWritten_ = false;
    report::DriverPlanInputs inputs_;
    std::string target_;
    BatchSettings settings_;
    LetterPageMaker letterPage_;
    std::int64_t now_ = 0;
    std::optional<report::LedgerTable> ledger_;
    report::DriverFolderNames names_;
    std::size_t index_ = 0;
    std::optional<HeldFolder> held_;
    std::string failure_;
    // Whether the target's path still leads to the held folder; when not, the drivers stop.
    bool stillHeld();
    // Where the files go: the held folder when it is open, else the target's path.
    report::BatchTarget writeTarget() const;
};

// Takes the target folder for the batch unless it holds it already; false when another run owns
// it (`folderBusy` names that run).
bool holdTargetFolder(BatchRenderState& state, const std::string& targetFolder);

// The start of a batch after a successful plan (moved into the state before): owns the target
// folder (holdTargetFolder; busy: no maker), settles what a stopped run left when the target
// holds the unfinished-run mark (`stoppedRun`), writes the target's unfinished-run mark (a target where it cannot be written stops the run with the cause as the
// error, and there is no maker; the end of a completed run removes the mark) and reads the
// ledger when letters are on (an unreadable one plans no letters and sets the error).
std::optional<DriverBatchMaker> startBatch(BatchRenderState& state, const std::string& targetFolder,
                                           const BatchSettings& settings, const LetterPageMaker& letterPage);

// The whole preparation at once: startBatch, then every driver listed; flushes the written
// files once.
void prepareBatch(BatchRenderState& state, const std::string& targetFolder,
                  const BatchSettings& settings, const LetterPageMaker& letterPage);

}  // namespace ddd::app
