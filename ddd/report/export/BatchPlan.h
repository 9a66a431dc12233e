#pragma once

// The plan of the export of all drivers: every driver found below a folder with the paths of the
// driver's card downloads; a driver's analysis over them, its output folder and the months to
// write are made when that driver's turn comes, so the plan of a large folder holds no file.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "ddd/report/model/ReportModel.h"
#include "ddd/report/render/Provenance.h"
#include "ddd/report/rules/NightOptions.h"
#include "ddd/report/rules/RuleSet.h"
#include "ddd/tacho/CardBatch.h"

namespace ddd::report {

struct PlannedReport {
    ReportModel model;                   // over all of the driver's card downloads found
    std::string folderName;              // the driver's folder in the output tree, never empty
    std::vector<std::string> monthKeys;  // "YYYY/MM", ascending, never empty
    Provenance provenance;
};

// A found file the plan could not use, with the German reason; a file that was read but could
// not be used also names the driver its card names, where the card's identity reads.
struct SkippedFile {
    std::string path;
    std::string reason;
    std::string driver;
};

// How many unusable files a plan names; the rest are counted.
inline constexpr std::size_t kSkippedListed = 50;

// The inputs that every driver of one plan shares.
struct DriverPlanInputs {
    RuleSet ruleSet = RuleSet::eu;
    NightOptions night;
    std::string nameFilter;  // empty: every driver; else a case-sensitive part of the folder name
    std::string periodKey;   // normalised: empty for the whole period, else one month key
};

// One driver's card downloads, in walk order.
using DriverFiles = std::vector<std::filesystem::path>;

// A driver whose downloads are all set aside (cut, more than one download, bytes after it): his
// driver key and files, in walk order.
struct SetAsideDriverFiles {
    std::string key;
    DriverFiles files;
};

struct DriverReportPlan {
    std::vector<DriverFiles> drivers;    // in ascending order of the driver key
    // Beside `drivers`: each gets his folder with the sources listing that names every file of
    // his and its reason (the files are also among `unusable` or `skipped`).
    std::vector<SetAsideDriverFiles> setAsideDrivers;
    DriverPlanInputs inputs;
    std::vector<PlannedReport> reports;  // planDriverReports only: the drivers' reports in order
    // Found files that are neither a readable card nor a vehicle-unit download, and files the
    // walk could not handle.
    std::uint32_t filesUnreadable = 0;
    std::uint32_t filesVehicle = 0;  // vehicle-unit downloads (not used further)
    std::vector<SkippedFile> skipped;  // the first kSkippedListed files not read, in walk order
    std::uint32_t skippedMore = 0;     // files not read beyond those listed
    // The files of drivers whose downloads were read but none could be analysed (all damaged,
    // say), the first kSkippedListed of them, and how many more.
    std::vector<SkippedFile> unusable;
    std::uint32_t unusableMore = 0;
    std::uint32_t foldersUnreadable = 0;
    std::uint32_t foldersSkipped = 0;
    bool incomplete = false;  // the walk did not complete or met an unreadable folder
    bool ok = true;           // false when the scan failed or the folder could not be read
    std::string error;        // German, when not ok
};

// The driver's name text: name, a blank and the card number (the blank also without a number);
// the card number alone without a name; then, for a known nation, a blank (when there is text
// before it) and the German country name with its sign in parentheses.
std::string driverNameText(std::string_view driver, std::string_view card, std::uint32_t nation);

// The driver a download's card names, as the lists of unusable files name it: the name text of
// its identity without the country; empty when no identity reads from the file.
std::string driverOfFile(const std::filesystem::path& path);

// The kinds of a driver's file that no analysis takes, each named by the export with its German
// reason: a download cut inside a record, a file of more than one download, a download followed
// by bytes that belong to no record, and one whose records do not all decode.
enum class SetAsideKind : std::uint8_t { cut, severalDownloads, trailingBytes, strayBytes, damaged };
// The reason of a kind, from the table of kinds.
const char* setAsideReason(SetAsideKind kind);

// A driver's file the export could not use, read again to tell why: a file set aside by its shape
// (cut, more than one download, bytes after it) with that reason and the driver its records
// name; any other with `failure` (the analysis's reason, the damaged kind's when empty) and the
// driver its card names.
SkippedFile setAsideFile(const std::filesystem::path& path, const std::string& failure);

// The folder name of a name text: ill-formed UTF-8 becomes U+FFFD, every byte below 0x80 other than an ASCII letter, digit, blank,
// "-", "." or "_" becomes "_" (UTF-8 sequences stay whole), trailing blanks and dots are cut;
// "unbekannt" when nothing is left.
std::string driverFolderName(std::string_view nameText);

// The folder names given so far in one run: a second driver whose folder name another one
// already has gets " (2)", a third " (3)", so two drivers never write into one folder.
class DriverFolderNames {
  public:
    std::string take(const std::string& name);

  private:
    std::set<std::string> taken_;
};

// One driver's plan from the parsed downloads of its group (`requested` are the paths the group
// was read from; a file of them that did not parse is named in the sources); none when no
// download parsed, the analysis failed, the filter misses the folder name or there is no month
// to write. The folder name is taken from `names`. A failed analysis leaves its reason in
// `failure` when given, so that the caller can name the files it could not use.
std::optional<PlannedReport> planDriver(const std::vector<std::filesystem::path>& requested,
                                        const ParsedDriverFiles& group,
                                        const DriverPlanInputs& inputs, DriverFolderNames& names,
                                        std::string* failure = nullptr);

// What the export writes for a driver whose downloads are all set aside: his folder and the
// record of his sources listing, which names him as the files' own records do (never another card
// of a file of several downloads) and each file with its reason.
struct SetAsideListing {
    std::string folderName;
    Provenance provenance;
};
// None when no file names the driver any more or the name filter misses his folder; the folder
// name is taken from `names`.
std::optional<SetAsideListing> planSetAsideDriver(const SetAsideDriverFiles& driver, const DriverPlanInputs& inputs,
                                                  DriverFolderNames& names);

// The driver's plan read from its files now, the files on parallel threads, a lot at a time: each
// lot's downloads are folded into the first half of his analysis, his sources and their record,
// and let go before the next lot is read. A group that needs all its downloads at once (see
// foldDriverFiles) is read again whole: the bytes let go once the downloads are parsed, the
// downloads once merged, his sources described and recorded, before his analysis checks the
// rules.
std::optional<PlannedReport> planDriverFiles(const DriverFiles& files, const DriverPlanInputs& inputs,
                                             DriverFolderNames& names, std::string* failure = nullptr);

// The same folding the downloads `lotSize` at a time (foldDriverFiles), each lot let go before
// the next; `folded`, when given, tells whether they were, or the group needed all of them at
// once and was read whole.
std::optional<PlannedReport> planDriverFiles(const DriverFiles& files, const DriverPlanInputs& inputs,
                                             DriverFolderNames& names, std::string* failure, std::size_t lotSize,
                                             bool* folded = nullptr);

// Scans the folder and its subfolders and keeps the facts: each driver's card downloads and what
// could not be used. Scan failures and an unreadable folder give ok false with the German
// reason. No file's bytes outlive the scan.
DriverReportPlan scanDriverReports(const std::string& folder, std::string_view periodKey,
                                   std::string_view nameFilter, RuleSet ruleSet,
                                   const NightOptions& night);

// The scan with every driver's report planned (`reports`): all the drivers' analyses at once,
// for small folders; a run over a folder of any size plans one driver after the other
// (planDriverFiles). An exception of one driver's step leaves the call.
DriverReportPlan planDriverReports(const std::string& folder, std::string_view periodKey,
                                   std::string_view nameFilter, RuleSet ruleSet,
                                   const NightOptions& night);

}  // namespace ddd::report
