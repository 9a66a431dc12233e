/*
 * Puts the text files of a driver export on disk and keeps account of those that failed. The CSV
 * and sources writers render a text, have its path formed and hand both to writeBatchFile, which
 * writes by path or, when the target holds a descriptor, below the open folder. Files written by
 * path are not flushed singly, so the order matters: unfinished mark first, then the files, then
 * flushBatchFiles, and the mark removed last. A failed file does not stop the loops over tables or
 * drivers.
 */
#include "ddd/report/export/BatchFiles.h"

#include <filesystem>
#include <optional>
#include <system_error>

#include "ddd/common/FileWrite.h"
#include "ddd/platform/FileSeam.h"
#include "ddd/platform/ReadHook.h"
#include "ddd/report/export/CsvSet.h"
#include "ddd/report/model/PeriodViews.h"
#include "ddd/report/render/BatchPaths.h"
#include "ddd/report/render/DocumentOptions.h"
#include "ddd/report/render/DriverReport.h"
#include "ddd/report/render/SourcesListing.h"
#include "ddd/report/text/PeriodTexts.h"
#include "ddd/report/text/TimeText.h"
#include "ddd/report/text/Translate.h"

namespace ddd::report {

namespace {

// Adds a file that could not be written to `notWritten` when given: by its path, or by its
// driver's folder when no name could be formed (too long a name).
void noteNotWritten(std::vector<FileNotWritten>* notWritten, const std::optional<std::string>& path,
                    const BatchTarget& target, const std::string& folderName, std::error_code ec) {
    if (notWritten == nullptr) return;
    const std::string named = path ? *path : (std::filesystem::path(target.folder) / folderName).string();
    // When no path could be formed, no write ran and `ec` is still clear; the entry then carries
    // filename_too_long, so that it never reads as a success.
    notWritten->push_back({named, ec ? ec : std::make_error_code(std::errc::filename_too_long)});
}

// Writes the text under the month's name with the suffix; a name that cannot be formed is a
// failed write. A failure adds one to `failures` and the file to `notWritten`, each when given.
bool writeMonthFile(const PlannedReport& report, const BatchTarget& target, std::string_view monthKey,
                    std::string_view suffix, std::string_view text, std::uint32_t* failures,
                    std::vector<FileNotWritten>* notWritten) {
    const auto path = outputPathFor(target.folder, report.folderName, monthKey, suffix);
    std::error_code ec;
    // Without a path the write is skipped by the short circuit, and both cases share the failure
    // handling below.
    if (path && writeBatchFile(target, *path, text, ec)) return true;
    if (failures != nullptr) ++*failures;
    noteNotWritten(notWritten, path, target, report.folderName, ec);
    return false;
}

}  // namespace

bool writeTextFile(const std::string& path, std::string_view text) {
    std::error_code ec;
    return writeTextFile(path, text, ec);
}

bool writeTextFile(const std::string& path, std::string_view text, std::error_code& ec) {
    const std::filesystem::path target(path);
    ec.clear();
    // A bare name such as "a.csv" has no parent, and there is no folder to make.
    if (target.has_parent_path()) std::filesystem::create_directories(target.parent_path(), ec);
    // A folder that cannot be made is the write's cause; else the write meets its own.
    const std::error_code folder = ec;
    if (writeFileAtomic(target, text, ec, Durability::deferred)) return true;
    // The write overwrites `ec`, so the folder's code is put back: if making the folder fails with
    // permission_denied and the write then with no_such_file_or_directory, the caller gets
    // permission_denied.
    if (folder) ec = folder;
    return false;
}

bool writeBatchFile(const BatchTarget& target, const std::string& path, std::string_view text, std::error_code& ec) {
    platform::testing::beforeWrite(path);
    if (target.fd < 0) return writeTextFile(path, text, ec);
    const std::filesystem::path folder(target.folder);
    // Works on the text alone, without looking at the disk, so `path` must be spelled with the
    // target's folder in front: "/out/A/2024/05_x.csv" below "/out" gives "A/2024/05_x.csv", while
    // a path elsewhere would start with "..".
    const std::filesystem::path relative = std::filesystem::path(path).lexically_relative(folder);
    return writeFileBelow({target.fd, &folder}, relative, text, ec);
}

bool flushBatchFiles(const BatchTarget& target) {
    std::error_code ec;
    const std::filesystem::path folder(target.folder);
    platform::FileSeam& files = platform::systemFileSeam();
    // `folder` is passed by address and has to live until the call returns.
    return target.fd < 0 ? files.flushFileSystem(folder, ec) : files.flushFileSystemIn({target.fd, &folder}, ec);
}

std::string unfinishedMarkText(std::int64_t startedAt) {
    return translate("Dieser Export ist nicht abgeschlossen: Dateien dieses Ordners können fehlen oder veraltet sein.") +
           "\n" + translate("Beginn") + ": " + formatDateTime(startedAt) + "\n";
}

bool writeUnfinishedMark(const std::string& targetFolder, std::int64_t startedAt) {
    std::error_code ec;
    // The string converts to a BatchTarget without a descriptor, so the mark is written by path.
    return writeUnfinishedMark(targetFolder, startedAt, ec);
}

bool writeUnfinishedMark(const BatchTarget& target, std::int64_t startedAt, std::error_code& ec) {
    const std::filesystem::path folder(target.folder);
    if (target.fd < 0) {
        // This branch bypasses writeBatchFile and has to call the hook itself; the held branch
        // gets it there.
        platform::testing::beforeWrite(folder / kUnfinishedMarkName);
        std::filesystem::create_directories(folder, ec);
        // Durability::deferred is not passed here, unlike in writeTextFile: the flush at the end
        // of the batch would come too late for the mark.
        return writeFileAtomic(folder / kUnfinishedMarkName, unfinishedMarkText(startedAt), ec);
    }
    // The mark must be on disk before the first file: flushed on its own.
    return writeBatchFile(target, (folder / kUnfinishedMarkName).string(), unfinishedMarkText(startedAt), ec) &&
           platform::systemFileSeam().flushFileSystemIn({target.fd, &folder}, ec);
}

bool removeUnfinishedMark(const BatchTarget& target) {
    std::error_code ec;
    platform::FileSeam& files = platform::systemFileSeam();
    const std::filesystem::path folder(target.folder);
    const bool removed = target.fd < 0 ? files.remove(folder / kUnfinishedMarkName, ec)
                                       : files.removeIn({target.fd, &folder}, kUnfinishedMarkName, ec);
    // A mark that is already gone counts as removed; any other error leaves the run marked as
    // unfinished.
    if (!removed) return ec == std::errc::no_such_file_or_directory;
    // The result is that of the flush, so false can also mean that the mark is gone but its
    // removal may not be durable.
    return flushBatchFiles(target);
}

bool hasUnfinishedMark(const std::string& targetFolder) {
    std::error_code ec;
    // symlink_status does not follow links, so a link of this name is no mark. A missing file or a
    // failed query gives another type and thus false.
    return std::filesystem::symlink_status(std::filesystem::path(targetFolder) / kUnfinishedMarkName, ec).type() ==
           std::filesystem::file_type::regular;
}

std::string sourcesSuffix() { return "_" + translate("Quellen") + ".txt"; }

std::uint32_t writeDriverCsvFiles(const PlannedReport& report, const BatchTarget& target,
                                  std::string_view monthKey, std::uint32_t* failures,
                                  bool strictCounting, char separator, std::vector<FileNotWritten>* notWritten) {
    ReportModel month = sliceModelByKey(report.model, monthKey);
    // Changes only the month's own slice; `report` stays as planned for its other months. It has
    // to precede the head and the tables, which both read the counted model.
    month.applyCounting(strictCounting);
    const std::string head = describePeriodAndLastShift(month, monthKey, DateRange{});
    std::uint32_t written = 0;
    for (const CsvTable& table : buildReportCsvSet(month, true, head, separator)) {
        if (writeMonthFile(report, target, monthKey, "_" + table.name + ".csv", table.text, failures,
                           notWritten)) {
            ++written;
        }
    }
    return written;
}

bool writeSourcesFile(const PlannedReport& report, const BatchTarget& target,
                      std::string_view monthKey, std::int64_t now, std::uint32_t* failures,
                      std::vector<FileNotWritten>* notWritten) {
    const std::string text = renderProvenanceText(report.provenance, monthKey, now, 1, DateRange{});
    // False here leaves `failures` untouched, which is how a caller tells an empty listing from a
    // failed write.
    if (text.empty()) return false;
    return writeMonthFile(report, target, monthKey, sourcesSuffix(), text, failures, notWritten);
}

std::uint32_t writeSetAsideDrivers(const std::vector<SetAsideDriverFiles>& drivers, const DriverPlanInputs& inputs,
                                   DriverFolderNames& names, const BatchTarget& target, std::int64_t now,
                                   std::uint32_t* failures, std::vector<FileNotWritten>* notWritten) {
    std::uint32_t written = 0;
    for (const SetAsideDriverFiles& driver : drivers) {
        // Takes the folder name from `names`, which must be the set the planned reports used: a
        // second "A" then becomes "A (2)" instead of sharing a folder. A driver without a listing
        // is neither written nor failed.
        const std::optional<SetAsideListing> listing = planSetAsideDriver(driver, inputs, names);
        if (!listing) continue;
        // Written whatever the setting of the listings, so it says nothing of turning them off.
        const std::string text = renderProvenanceText(listing->provenance, inputs.periodKey, now, 0, DateRange{});
        const auto path = driverFilePath(target.folder, listing->folderName, translate("Quellen") + ".txt");
        // Fresh for each driver, so that one driver's cause is not reported for the next.
        std::error_code ec;
        if (path && writeBatchFile(target, *path, text, ec)) {
            ++written;
            continue;
        }
        if (failures != nullptr) ++*failures;
        noteNotWritten(notWritten, path, target, listing->folderName, ec);
    }
    return written;
}

std::string renderBatchReportHtml(const ReportModel& model, std::string_view periodKey,
                                  bool strictCounting, std::string_view language) {
    RenderOptions options;
    options.periodKey = std::string(periodKey);
    options.language = std::string(language);
    // No clock is read here, so the time of the run does not enter the page.
    options.generatedAt = 0;
    options.showCoverageGaps = true;
    options.strictCounting = strictCounting;
    return renderDriverCardHtml(model, options);
}

}  // namespace ddd::report
