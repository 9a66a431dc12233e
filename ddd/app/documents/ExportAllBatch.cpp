#include "ddd/app/documents/ExportAllBatch.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>

#include "ddd/app/documents/LedgerFile.h"
#include "ddd/app/documents/LetterPlacing.h"
#include "ddd/app/documents/WriteCause.h"
#include "ddd/app/print/PdfWriteFailure.h"
#include "ddd/common/CsvSeparator.h"
#include "ddd/common/JsonString.h"
#include "ddd/report/export/BatchFiles.h"
#include "ddd/report/model/PeriodViews.h"
#include "ddd/report/render/BatchPaths.h"
#include "ddd/report/text/Languages.h"
#include "ddd/common/PageSentences.h"
#include "ddd/platform/FileSeam.h"

namespace ddd::app {

namespace {

constexpr const char* kLetterSuffix = "_Belehrung.pdf";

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

// Whether a failed write's cause fails every later write into the target the same way.
bool failsEveryWrite(const std::error_code& ec) {
    return ec == std::errc::no_space_on_device || ec.value() == EDQUOT || ec == std::errc::read_only_file_system;
}

// Ends the run before its next item with `cause` as its error.
void halt(BatchRenderState& state, std::string cause) {
    if (state.halted) return;
    state.halted = true;
    if (state.error.empty()) state.error = std::move(cause);
}

// Names a file the run planned and did not write; a sentence said already (the files of one
// folder that refuses them) is said once.
void noteNotWritten(BatchRenderState& state, std::string sentence) {
    if (std::find(state.notWritten.begin(), state.notWritten.end(), sentence) != state.notWritten.end()) return;
    if (state.notWritten.size() < report::kSkippedListed) {
        state.notWritten.push_back(std::move(sentence));
    } else {
        ++state.notWrittenMore;
    }
}

// Whether every file the run planned was written.
bool everyFileWritten(const BatchRenderState& state) {
    return state.notWritten.empty() && state.csvFailed == 0 && state.pdfFailed == 0 && state.lettersFailed == 0;
}

// Where the run writes: the folder it holds when that is open, else the target's path.
report::BatchTarget heldTarget(const BatchRenderState& state) {
    return {state.targetFolder, state.held ? state.held->fd() : -1};
}

// Whether the target's path still leads to the folder the run holds; when not, the run halts.
bool targetStillHeld(BatchRenderState& state) {
    if (state.held ? state.held->stillHeld() : folderRunStillAt(state.folderLock, state.targetFolder)) return true;
    halt(state, sentence::kCauseFolderMoved + state.targetFolder);
    return false;
}

// The path an item is printed to: a letter under its pending name.
std::string printPath(const BatchItem& item) {
    return item.isLetter ? pendingLetterPath(item.letterFinal, true).string() : item.pdfPath;
}

// A printed letter's rows go into the ledger (flushed) before it takes its name, so it is never
// under its name without them; a stop in between leaves the pending letter to the next run. A
// letter whose rows could not be written goes again; one that could not take its name halts the
// run, which leaves its mark for the next run to settle.
bool recordAndPlaceLetter(BatchRenderState& state, const BatchItem& item) {
    platform::FileSeam& files = platform::systemFileSeam();
    const std::string pending = printPath(item);
    const auto step = [&state](std::string_view name) {
        if (state.outlet.letterStep) state.outlet.letterStep(name);
    };
    step("printed");
    // A target moved away meanwhile gets no row and no letter under its path; the pending letter
    // stays where it was printed, for the next run there to settle.
    if (!targetStillHeld(state)) return false;
    const std::size_t before = state.ledger.rows.size();
    report::makeLedgerRows(state.ledger, state.reports[item.reportIndex].model, item.violations, state.now,
                           evidenceOf(state, item, item.letterFinal), item.letterLanguages);
    state.writeLedger();
    std::error_code ec;
    if (state.ledgerRowsRead < state.ledger.rows.size()) {
        for (std::size_t i = before; i < state.ledger.rows.size(); ++i)
            if (!state.ledger.rows[i].empty()) state.ledger.keys.erase(state.ledger.rows[i][0]);
        state.ledger.rows.resize(before);
        files.remove(pending, ec);
        return false;
    }
    step("recorded");
    if (!targetStillHeld(state)) return false;
    if (files.renameNoReplace(pending, item.letterFinal, ec)) {
        step("placed");
        return true;
    }
    halt(state, writeCauseSentence(ec, item.letterFinal));
    return false;
}

// Counts the outcome of the item just printed.
void completeItem(BatchRenderState& state, bool written) {
    const BatchItem& item = state.items[state.next];
    // The browser prints to the path: a target moved away during the print may have put the
    // file wherever that path leads now, so it is not counted, and a print that failed for it is
    // not the file's failure; the run ends naming the folder.
    if (!item.isLetter && !targetStillHeld(state)) {
        ++state.pdfFailed;
        ++state.next;
        return;
    }
    if (!written) {
        const std::string printed = printPath(item);
        const std::error_code ec = takePdfWriteFailure(printed);
        if (failsEveryWrite(ec)) halt(state, writeCauseSentence(ec, printed));
        const std::string named = item.isLetter ? item.letterFinal : item.pdfPath;
        noteNotWritten(state, ec ? writeCauseSentence(ec, named) : failedWriteSentence(ec, named));
    }
    if (item.isLetter) {
        if (written && recordAndPlaceLetter(state, item)) {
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

// Lets the driver go whose PDFs are all done, once the next item is another driver's. Its
// letters' rows go into the ledger now, so that a run stopped later keeps them.
void dropPrintedDriver(BatchRenderState& state) {
    if (state.next == 0) return;
    if (state.next < state.items.size() &&
        state.items[state.next].reportIndex == state.items[state.next - 1].reportIndex)
        return;
    if (targetStillHeld(state)) state.writeLedger();
    state.items.erase(state.items.begin(), state.items.begin() + static_cast<std::ptrdiff_t>(state.next));
    for (BatchItem& item : state.items) --item.reportIndex;
    state.reports.pop_front();
    state.next = 0;
}

// Whether the item is its driver's first.
bool startsADriver(const BatchRenderState& state) {
    return state.next == 0 || state.items[state.next - 1].reportIndex != state.items[state.next].reportIndex;
}

// The end of a batch: the worker stopped, the ledger, one flush of everything written, and the
// answer unless the window is gone.
void finishBatch(std::unique_ptr<BatchRenderState> state, bool answer) {
    if (state->feed) state->feed->stop();
    if (targetStillHeld(*state)) state->writeLedger();
    if (!state->targetFolder.empty()) report::flushBatchFiles(heldTarget(*state));
    // Only a run that went through every item and wrote every file it planned is finished; a
    // closed window, a halt or a file not written leaves the mark.
    if (answer && state->markWritten && !state->halted && everyFileWritten(*state))
        report::removeUnfinishedMark(heldTarget(*state));
    state->held.reset();
    state->folderLock.reset();
    if (answer && state->outlet.answer) state->outlet.answer(batchReply(*state));
}

// A letter is evidence and never replaces another file: it goes to the first free name of its
// path. False, the letter counted as failed, when none is free.
bool chooseLetterName(BatchRenderState& state) {
    BatchItem& item = state.items[state.next];
    std::error_code ec;
    item.letterFinal = freeLetterPath(item.pdfPath, ec).string();
    if (!item.letterFinal.empty()) return true;
    if (state.error.empty()) state.error = writeCauseSentence(ec, item.pdfPath);
    ++state.lettersFailed;
    ++state.next;
    return false;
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
    out += ",\"unusable\":[";
    for (std::size_t i = 0; i < plan.unusable.size(); ++i) {
        if (i > 0) out += ',';
        out += "{\"driver\":";
        report::appendJsonString(out, plan.unusable[i].driver);
        out += ",\"path\":";
        report::appendJsonString(out, plan.unusable[i].path);
        out += ",\"reason\":";
        report::appendJsonString(out, plan.unusable[i].reason);
        out += '}';
    }
    out += ']';
    appendCount(out, "unusableMore", plan.unusableMore);
}

}  // namespace

BatchRenderState::~BatchRenderState() {
    if (feed) feed->stop();
}

void addDriver(BatchRenderState& state, PreparedDriver driver) {
    for (report::SkippedFile& file : driver.unusable) {
        if (state.plan.unusable.size() < report::kSkippedListed) {
            state.plan.unusable.push_back(std::move(file));
        } else {
            ++state.plan.unusableMore;
        }
    }
    for (const report::FileNotWritten& file : driver.notWritten) noteNotWritten(state, writeCauseSentence(file.ec, file.path));
    state.csvFailed += driver.csvFailed;
    state.csvWritten += driver.csvWritten;
    if (driver.items.empty()) return;
    const std::uint64_t index = state.reports.size();
    state.reports.push_back(std::move(driver.report));
    for (BatchItem& item : driver.items) {
        item.reportIndex = index;
        item.driverOrdinal = driver.ordinal;
        state.items.push_back(std::move(item));
    }
    ++state.driversReported;
    state.months += driver.months;
}

bool DriverFeed::put(PreparedDriver driver, const std::function<bool()>& closing,
                     std::unique_ptr<BatchRenderState>& parked) {
    std::unique_lock lock(mutex_);
    // The wait looks at `closing` now and then: a window that shuts down while the render loop
    // prints never takes this driver.
    while (!stopped_ && ready_.size() >= kDriversAhead) {
        if (closing && closing()) return false;
        room_.wait_for(lock, std::chrono::milliseconds(100));
    }
    if (stopped_ || (closing && closing())) return false;
    ready_.push_back(std::move(driver));
    parked = std::move(parked_);
    return true;
}

std::unique_ptr<BatchRenderState> DriverFeed::end(const std::string& failure) {
    const std::lock_guard lock(mutex_);
    ended_ = true;
    failure_ = failure;
    return std::move(parked_);
}

bool DriverFeed::stopped() const {
    const std::lock_guard lock(mutex_);
    return stopped_;
}

DriverFeed::Next DriverFeed::take(std::unique_ptr<BatchRenderState>& state) {
    std::unique_lock lock(mutex_);
    while (!ready_.empty()) {
        PreparedDriver driver = std::move(ready_.front());
        ready_.pop_front();
        lock.unlock();
        room_.notify_all();
        // A driver without anything to print only adds its files to those not usable.
        const bool printable = !driver.items.empty();
        addDriver(*state, std::move(driver));
        if (printable) return Next::driver;
        lock.lock();
    }
    if (ended_) {
        // A worker that failed did not hand over every driver: the run is not finished.
        if (!failure_.empty()) {
            state->halted = true;
            if (state->error.empty()) state->error = failure_;
        }
        return Next::ended;
    }
    parked_ = std::move(state);
    return Next::parked;
}

void DriverFeed::stop() {
    {
        const std::lock_guard lock(mutex_);
        stopped_ = true;
    }
    room_.notify_all();
}

void BatchRenderState::writeLedger() {
    if (ledgerPath.empty() || ledger.rows.size() <= ledgerRowsRead) return;
    const std::vector<std::vector<std::string>> fresh(
        ledger.rows.begin() + static_cast<std::ptrdiff_t>(ledgerRowsRead), ledger.rows.end());
    int added = 0;
    std::string failure;
    if (recordLedgerRows(ledgerPath, fresh, added, failure)) {
        ledgerRowsRead = ledger.rows.size();
    } else if (error.empty()) {
        error = sentence::kLedgerUnwritablePrefix + ledgerPath;
    }
}

std::string batchReply(const BatchRenderState& state) {
    if (state.folderBusy) return folderBusyReply(*state.folderBusy);
    std::string error = state.error;
    if (error.empty() && !state.notWritten.empty()) error = state.notWritten.front();
    if (error.empty() && state.months > 0 && state.pdfWritten == 0) error = sentence::kNoPdfWritten;
    std::string out = error.empty() ? "{\"ok\":true" : "{\"ok\":false";
    const report::DriverReportPlan& plan = state.plan;
    appendCount(out, "drivers", state.driversReported);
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
    appendStoppedRun(out, state.stoppedRun);
    if (!state.notWritten.empty() || state.notWrittenMore > 0) {
        out += ",\"notWritten\":[";
        for (std::size_t i = 0; i < state.notWritten.size(); ++i) {
            if (i > 0) out += ',';
            report::appendJsonString(out, state.notWritten[i]);
        }
        out += ']';
        appendCount(out, "notWrittenMore", state.notWrittenMore);
    }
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
        if (state->halted || !targetStillHeld(*state)) {
            finishBatch(std::move(state), true);
            return;
        }
        dropPrintedDriver(*state);
        if (state->next >= state->items.size()) {
            const DriverFeed::Next next =
                state->feed ? state->feed->take(state) : DriverFeed::Next::ended;
            if (next == DriverFeed::Next::parked) return;  // the worker resumes the batch
            if (next == DriverFeed::Next::ended) {
                finishBatch(std::move(state), true);
                return;
            }
        }
        const BatchItem& item = state->items[state->next];
        if (outlet.evaluate && startsADriver(*state))
            outlet.evaluate(progressScript(item.driverOrdinal, state->driversFound));
        std::string html = item.isLetter ? item.html
                                         : report::renderBatchReportHtml(
                                               state->reports[item.reportIndex].model,
                                               item.periodKey, state->strictCounting,
                                               state->language);
        if (item.isLetter && !chooseLetterName(*state)) continue;
        auto call = std::make_shared<PrintCall>();
        const std::string path = printPath(state->items[state->next]);
        BatchRenderState* raw = state.release();
        // Month reports are the run's own and are refreshed; a letter goes to its pending name,
        // which is the run's own too.
        outlet.printPdf(html, path, true, [raw, call](bool written, const std::string&) {
            completeItem(*raw, written);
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

DriverBatchMaker::DriverBatchMaker(report::DriverReportPlan& plan, std::string targetFolder,
                                   BatchSettings settings, LetterPageMaker letterPage, std::int64_t now)
    : drivers_(std::move(plan.drivers)),
      setAside_(std::move(plan.setAsideDrivers)),
      inputs_(plan.inputs),
      target_(std::move(targetFolder)),
      settings_(std::move(settings)),
      letterPage_(std::move(letterPage)),
      now_(now) {
    plan.drivers.clear();
    plan.setAsideDrivers.clear();
}

void DriverBatchMaker::useLedger(report::LedgerTable ledger) { ledger_ = std::move(ledger); }

void DriverBatchMaker::holdFolder(FolderRunLock lock) { held_.emplace(std::move(lock), target_); }

bool DriverBatchMaker::stillHeld() {
    if (!held_ || held_->stillHeld()) return true;
    if (failure_.empty()) failure_ = sentence::kCauseFolderMoved + target_;
    return false;
}

report::BatchTarget DriverBatchMaker::writeTarget() const { return {target_, held_ ? held_->fd() : -1}; }

std::optional<PreparedDriver> DriverBatchMaker::next() {
    const report::LanguageScope language(settings_.language);
    const char separator = report::csvSeparator();
    const std::string pdfSuffix = ".pdf";
    while (index_ < drivers_.size() && failure_.empty()) {
        if (!stillHeld()) break;
        const std::size_t ordinal = index_++;
        // The paths are not needed again: the plan's memory shrinks as the batch goes on.
        const report::DriverFiles files = std::move(drivers_[ordinal]);
        std::string failure;
        std::optional<report::PlannedReport> planned = report::planDriverFiles(files, inputs_, names_, &failure);
        if (!planned && !failure.empty()) {
            // Its downloads were read, but none could be analysed (all damaged, say): each named
            // with the driver its records name and why it was set aside, never dropped.
            PreparedDriver refused;
            refused.ordinal = ordinal;
            for (const std::filesystem::path& file : files) refused.unusable.push_back(report::setAsideFile(file, failure));
            return refused;
        }
        if (!planned) continue;
        PreparedDriver driver;
        driver.ordinal = ordinal;
        driver.report = std::move(*planned);
        const report::PlannedReport& report = driver.report;
        for (const std::string& month : report.monthKeys) {
            if (!stillHeld()) break;
            ++driver.months;
            const std::size_t failedBefore = driver.notWritten.size();
            const report::BatchTarget target = writeTarget();
            driver.csvWritten += report::writeDriverCsvFiles(report, target, month, &driver.csvFailed,
                                                             settings_.strictCounting, separator, &driver.notWritten);
            if (settings_.includeManifest)
                report::writeSourcesFile(report, target, month, now_, &driver.csvFailed, &driver.notWritten);
            // A file that found its folder gone: the target was removed or moved meanwhile.
            if (driver.notWritten.size() > failedBefore && !stillHeld()) break;
            // A full disk, a quota or a read-only file system fails every later file the same
            // way: the run ends here, as it does for a report.
            const auto full = std::find_if(driver.notWritten.begin() + static_cast<std::ptrdiff_t>(failedBefore),
                                           driver.notWritten.end(),
                                           [](const report::FileNotWritten& file) { return failsEveryWrite(file.ec); });
            if (full != driver.notWritten.end()) {
                failure_ = writeCauseSentence(full->ec, full->path);
                break;
            }
            BatchItem item;
            item.periodKey = month;
            item.pdfPath = report::outputPathFor(target_, report.folderName, month, pdfSuffix).value_or(std::string());
            driver.items.push_back(std::move(item));
            if (!ledger_ || !letterPage_) continue;
            const report::ReportModel slice = report::sliceModelByKey(report.model, month);
            const std::vector<report::Violation> fresh = report::uninstructedViolations(*ledger_, slice);
            if (fresh.empty()) continue;
            std::optional<BatchItem> letter = letterPage_(report, slice, fresh, month);
            if (!letter) continue;
            letter->periodKey = month;
            letter->isLetter = true;
            letter->pdfPath =
                report::outputPathFor(target_, report.folderName, month, kLetterSuffix).value_or(std::string());
            letter->evidence =
                report::outputPathFor("", report.folderName, month, kLetterSuffix).value_or(std::string());
            letter->violations = fresh;
            driver.items.push_back(std::move(*letter));
        }
        return driver;
    }
    if (setAsideWritten_ || !failure_.empty()) return std::nullopt;
    setAsideWritten_ = true;
    if (!stillHeld()) return std::nullopt;
    PreparedDriver listings;
    listings.ordinal = drivers_.size();
    report::writeSetAsideDrivers(setAside_, inputs_, names_, writeTarget(), now_, &listings.csvFailed,
                                 &listings.notWritten);
    if (listings.csvFailed == 0) return std::nullopt;
    if (!stillHeld()) return listings;
    const auto full = std::find_if(listings.notWritten.begin(), listings.notWritten.end(),
                                   [](const report::FileNotWritten& file) { return failsEveryWrite(file.ec); });
    if (full != listings.notWritten.end()) failure_ = writeCauseSentence(full->ec, full->path);
    return listings;
}

bool holdTargetFolder(BatchRenderState& state, const std::string& targetFolder) {
    if (state.folderLock) return true;
    FolderRunStart run = startFolderRun(std::filesystem::path(targetFolder), kRunExportAll, FolderMaking::make);
    state.folderBusy = std::move(run.busy);
    state.folderLock = std::move(run.lock);
    if (state.folderLock) state.held.emplace(state.folderLock, targetFolder);
    return !state.folderBusy;
}

std::optional<DriverBatchMaker> startBatch(BatchRenderState& state, const std::string& targetFolder,
                                           const BatchSettings& settings, const LetterPageMaker& letterPage) {
    state.targetFolder = targetFolder;
    state.strictCounting = settings.strictCounting;
    state.language = settings.language;
    const report::LanguageScope language(settings.language);
    if (!holdTargetFolder(state, targetFolder)) return std::nullopt;
    // The folder may have been moved away during the plan's scan: nothing is made under its path.
    if (!targetStillHeld(state)) return std::nullopt;
    if (report::hasUnfinishedMark(targetFolder)) {
        // A run into this folder was stopped: its letters are settled by the ledger as it is.
        const LedgerRead read = readLedgerAt((std::filesystem::path(targetFolder) / kLedgerFileName).string());
        if (read.state != LedgerState::unreadable)
            state.stoppedRun = settleStoppedLetters(std::filesystem::path(targetFolder), read.table);
    }
    if (std::error_code ec; !report::writeUnfinishedMark(heldTarget(state), state.now, ec)) {
        // A full disk or a quota says so; any other cause is the folder's.
        state.error = failsEveryWrite(ec)
                          ? writeCauseSentence(ec, std::filesystem::path(targetFolder) / report::kUnfinishedMarkName)
                          : sentence::kCauseFolderNotWritable + targetFolder;
        return std::nullopt;
    }
    state.markWritten = true;
    state.driversFound = state.plan.drivers.size();
    DriverBatchMaker maker(state.plan, targetFolder, settings, letterPage, state.now);
    maker.holdFolder(state.folderLock);
    if (!settings.letters) return maker;
    state.ledgerPath = (std::filesystem::path(targetFolder) / kLedgerFileName).string();
    LedgerRead read = readLedgerAt(state.ledgerPath);
    if (read.state == LedgerState::unreadable) {
        // Letters planned against a ledger that cannot be read would instruct again what
        // may long be recorded, and the ledger could not take their rows anyway.
        state.error = sentence::kLedgerUnreadablePrefix + state.ledgerPath;
        state.ledgerPath.clear();
        return maker;
    }
    state.ledger = std::move(read.table);
    state.ledgerRowsRead = state.ledger.rows.size();
    // The worker checks against the ledger as read; the render loop adds the rows it prints.
    maker.useLedger(state.ledger);
    return maker;
}

void prepareBatch(BatchRenderState& state, const std::string& targetFolder,
                  const BatchSettings& settings, const LetterPageMaker& letterPage) {
    std::optional<DriverBatchMaker> maker = startBatch(state, targetFolder, settings, letterPage);
    if (!maker) return;
    while (std::optional<PreparedDriver> driver = maker->next()) addDriver(state, std::move(*driver));
    if (!maker->failure().empty()) halt(state, maker->failure());
    report::flushBatchFiles(heldTarget(state));
}

}  // namespace ddd::app
