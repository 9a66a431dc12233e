#pragma once

// The files the export of all drivers writes for one driver month beside its PDF report: the
// CSV tables and the sources listing, and the month report HTML the PDF is printed from.

#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "ddd/platform/FolderList.h"
#include "ddd/report/export/BatchPlan.h"

namespace ddd::report {

// Writes the whole file through a temporary name beside it and a rename over the path, making
// the missing folders first. The file is not flushed on its own: the batch flushes the file
// system once after its last file (flushBatchFiles). False when any step failed; the path then
// holds what it held before.
bool writeTextFile(const std::string& path, std::string_view text);
bool writeTextFile(const std::string& path, std::string_view text, std::error_code& ec);

// The folder a batch writes into. With a descriptor (`fd` >= 0: the folder a run holds, open)
// every file is made below that open folder, never through its path, so that a folder moved
// away or swapped for a link meanwhile gets nothing written where its path leads now; without
// one (a batch that holds no folder), by path as `writeTextFile`.
struct BatchTarget {
    BatchTarget(const std::string& folder) : folder(folder) {}  // NOLINT: by path
    BatchTarget(const std::string& folder, int fd) : folder(folder), fd(fd) {}
    std::string folder;
    int fd = -1;
};

// Writes the text as `path` (below the target's folder) into the target, replacing the file of
// that name, making its missing folders below the target (never the target itself when held).
bool writeBatchFile(const BatchTarget& target, const std::string& path, std::string_view text, std::error_code& ec);

// A file the batch planned and could not write, and why.
struct FileNotWritten {
    std::string path;
    std::error_code ec;
};

// Makes everything written below the target so far durable in one step (the file system of the
// held folder, wherever its path leads); false when the file system refused.
bool flushBatchFiles(const BatchTarget& target);

// The mark of a run of the export of all drivers that has not finished. The run writes it into
// its target folder (flushed) before its first file and removes it when it completes, so a run
// stopped by a close, a kill or a power cut is visibly unfinished. Whatever else stops a run
// leaves it as well.
inline constexpr const char* kUnfinishedMarkName = "EXPORT NICHT ABGESCHLOSSEN.txt";
// The mark's text in the thread's report language, with the start of the run.
std::string unfinishedMarkText(std::int64_t startedAt);
bool writeUnfinishedMark(const std::string& targetFolder, std::int64_t startedAt);
bool writeUnfinishedMark(const BatchTarget& target, std::int64_t startedAt, std::error_code& ec);
bool removeUnfinishedMark(const BatchTarget& target);
bool hasUnfinishedMark(const std::string& targetFolder);

// The suffix of a month's sources listing: "_" + "Quellen" in the thread's report language +
// ".txt".
std::string sourcesSuffix();

// The month's CSV set (the model restricted to the month, in the counting mode, with the info
// table) as "<target>/<folder>/YYYY/MM_<table>.csv", in the thread's report language. Returns
// how many files were written; each one that could not be adds one to `failures` when given, and
// itself with its cause to `notWritten` when given.
std::uint32_t writeDriverCsvFiles(const PlannedReport& report, const BatchTarget& target,
                                  std::string_view monthKey, std::uint32_t* failures,
                                  bool strictCounting, char separator,
                                  std::vector<FileNotWritten>* notWritten = nullptr);

// The month's sources listing created at `now`, beside the CSV files. An empty listing writes
// nothing and is no failure; a failed write adds one to `failures` and itself to `notWritten`
// when given.
bool writeSourcesFile(const PlannedReport& report, const BatchTarget& target,
                      std::string_view monthKey, std::int64_t now, std::uint32_t* failures,
                      std::vector<FileNotWritten>* notWritten = nullptr);

// Gives each driver whose downloads are all set aside his folder with the sources listing of the
// plan's period created at `now`, "<target>/<folder>/" + "Quellen" in the thread's report language
// + ".txt": him as his files' records name him and each file with its reason. Returns how many
// were written; each that could not be adds one to `failures` and itself with its cause to
// `notWritten`, each when given.
std::uint32_t writeSetAsideDrivers(const std::vector<SetAsideDriverFiles>& drivers, const DriverPlanInputs& inputs,
                                   DriverFolderNames& names, const BatchTarget& target, std::int64_t now,
                                   std::uint32_t* failures, std::vector<FileNotWritten>* notWritten = nullptr);

// The one-page report of the month in the language, without creation time, with the periods
// that cannot be assessed.
std::string renderBatchReportHtml(const ReportModel& model, std::string_view periodKey,
                                  bool strictCounting, std::string_view language);

}  // namespace ddd::report
