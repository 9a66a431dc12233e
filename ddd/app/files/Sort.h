#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <optional>
#include <string>
#include <vector>

#include "ddd/app/shell/FolderRun.h"
#include "ddd/app/shell/Progress.h"
#include "ddd/archive/SortFacts.h"
#include "ddd/platform/FileSeam.h"
#include "ddd/platform/Trash.h"
#include "ddd/walk/Summary.h"
#include "ddd/walk/Walk.h"

// The file sort: downloads of a folder tree into category folders per driver, vehicle, company
// card and workshop card; the duplicates it leaves behind to the Trash. No download is ever
// lost: a source goes only after its content is on disk under a download's name elsewhere.
namespace ddd::app {

inline constexpr const char* kSortMarker = ".quorvelin-sortiert";

struct SortFile {
    std::filesystem::path path;
    std::string month;    // YYYY-MM or empty
    std::string day;      // YYYY-MM-DD or empty
    std::string display;  // a short name for a new file name, or empty
};

struct SortGroup {
    std::string label;
    std::vector<SortFile> files;
    std::int64_t newest = 0;
    std::string vin;
    bool hasName = false;
};

using SortGroups = std::map<std::string, SortGroup>;

struct SortScan {
    SortGroups drivers;
    SortGroups vehicles;
    SortGroups companies;
    SortGroups workshops;
    std::vector<SortFile> unclassified;
    std::uint64_t filesScanned = 0;
    std::uint64_t filesUnreadable = 0;
    std::vector<std::string> unreadableFiles;  // the first of them, each "cause: file"
    // The folders among foldersUnreadable whose names are no valid text, each "cause: folder".
    std::vector<std::string> unreadableFolders;
    std::uint64_t foldersUnreadable = 0;
    std::uint64_t foldersSkipped = 0;
    bool rootUnreadable = false;
    bool cancelled = false;
    bool cutShort = false;
    bool incomplete = false;
    std::optional<walk::WalkError> cutShortAt;
};

// ---- plan ----
std::string dayText(std::int64_t time, std::int64_t referenceTime);
std::string sortMonthText(std::int64_t time, std::int64_t referenceTime);
std::string lowerAscii(std::string text);
void addToSortPlan(SortScan& scan, const std::filesystem::path& path,
                   const archive::SortFacts& label, std::int64_t referenceTime);
void sortGroupsOf(SortScan& scan);

// ---- names ----
std::string safeFolderName(const std::string& text);
std::map<std::string, std::string> uniqueFolderNames(const SortGroups& groups);
std::string renameBaseName(const std::string& display, const std::string& day);

// ---- scan and plan reply ----
using SortProgressFn = std::function<bool(const walk::Progress&)>;
SortScan sortDddScan(const std::string& source, const SortProgressFn& progress,
                     const std::filesystem::path& skip);
std::string scanStatusJson(bool cancelled, bool cutShort, bool incomplete,
                           std::uint64_t foldersUnreadable, std::uint64_t foldersSkipped,
                           std::uint64_t filesUnreadable,
                           const std::optional<walk::WalkError>& cutShortAt);
// ",\"unreadableFiles\":[...]" with the sentences of the unreadable files named; nothing when none is.
std::string unreadableFilesJson(const std::vector<std::string>& sentences);
// ",\"unreadableFolders\":[...]" with the sentences of the folders named; nothing when none is.
std::string unreadableFoldersJson(const std::vector<std::string>& sentences);
std::string sortPlanJson(const std::string& source, const SortProgressFn& progress);
// The reply of a sort whose source folder could not be read.
std::string sortRootUnreadableReply();

// The progress state of one sort request and its callback. `post` receives the page call's
// JSON argument for "__sortProgress"; the throttle passes the first report and each change of
// phase at once, otherwise one report per interval.
struct SortProgress {
    ProgressThrottle throttle{200, 0};
    bool walkSeen = false;
    std::uint64_t folders = 0;
    std::uint64_t files = 0;
    std::uint64_t tacho = 0;
};
SortProgressFn sortTick(const std::atomic<bool>& cancel, SortProgress& state,
                        std::function<void(const std::string&)> post);

// ---- run ----
// The files a run could not place: the first ones by their sentences ("cause: file"), the rest
// only counted.
inline constexpr std::size_t kNamedFailures = 10;
void addFailure(std::vector<std::string>& failures, std::string sentence);
// ",\"failures\":[...]" with the sentences; nothing when there are none.
std::string failuresJson(const std::vector<std::string>& failures);
// The sentence of a file the walk did not take or whose handling failed ("cause: file"): a name
// that is no valid text says so and asks for a new name.
std::string walkFailureSentence(const walk::WalkError& file);

struct SortDuplicate {
    std::filesystem::path duplicate;
    std::filesystem::path keptCopy;
    std::string digest;
    std::uint64_t size = 0;
    std::filesystem::path stays;       // the copy of the same content that stays in the source
    bool staysInDownloads = false;     // that copy lies in a folder the settings name for downloads
};

struct SortApplyResult {
    bool rootUnreadable = false;
    bool cancelled = false;
    bool cutShort = false;
    bool incomplete = false;
    std::uint64_t copied = 0;
    std::uint64_t skipped = 0;
    std::uint64_t failed = 0;
    std::vector<std::string> failures;
    std::uint64_t removed = 0;
    std::uint64_t kept = 0;  // move mode: sources reached through a link, copied or present, left alone
    std::uint64_t renamedFiles = 0;
    std::uint64_t foldersUnreadable = 0;
    std::uint64_t foldersSkipped = 0;
    std::uint64_t filesUnreadable = 0;
    std::vector<std::string> unreadableFiles;  // the first of them, each "cause: file"
    // The folders among foldersUnreadable whose names are no valid text, each "cause: folder".
    std::vector<std::string> unreadableFolders;
    std::optional<walk::WalkError> cutShortAt;
    std::string target;
    bool moved = false;
    bool monthly = false;
    bool keptDuplicates = false;
    bool renamed = false;
    std::vector<SortDuplicate> duplicates;
    std::string duplicatesId;
};

struct SortOptions {
    bool move = false;
    bool monthly = false;
    bool keepDuplicates = false;
    bool rename = false;
    // The folders the settings name for downloads (card and unit folders): of several copies of
    // one content, one that lies in them is the one kept.
    std::vector<std::filesystem::path> downloadFolders = {};
    // Whether the target's path still leads to the folder the run holds (FolderRun.h); once not,
    // the run ends with that failure before its next write. Empty: not asked.
    std::function<bool()> targetHeld = {};
    // The same for the source a moving sort holds: once it moved, no source is removed and the
    // run ends naming it. Empty: not asked.
    std::function<bool()> sourceHeld = {};
};

// The folders the settings name for downloads.
std::vector<std::filesystem::path> settingsDownloadFolders();

// Of the files of one content, the one kept comes first: one in a folder the settings name for
// downloads, then the one nearest the top of the source, the oldest, the smallest path.
struct DuplicateOrderEntry {
    std::string digest;
    std::uint64_t depth = 0;
    std::int64_t lastWrite = 0;
    std::string path;
    bool inDownloads = false;
};
std::vector<std::size_t> orderDuplicateGroups(const std::vector<DuplicateOrderEntry>& entries);

SortApplyResult runSortApply(const std::string& source, const std::string& target,
                             const SortOptions& options, const SortProgressFn& progress,
                             const std::filesystem::path& skip,
                             platform::FileSeam& files = platform::systemFileSeam());

// ---- requests ----
// The refusal of a target folder for a sort of `source`: a path that cannot be resolved, or a
// target that is the source, lies in it or holds it; none for a target the sort may use.
std::optional<std::string> sortTargetRefusal(const std::string& source, const std::string& target);
// The reply of the target's folder dialog (a JSON string, or null when cancelled) for a sort of
// `source`: the refusal in its place when the folder may not be the target, so that the page
// says so before it offers the run.
std::string sortPickDestReply(const std::string& source, const std::string& picked);
std::string sortApplyJson(const std::string& source, const std::string& target, bool move,
                          bool monthly, bool keepDuplicates, const SortProgressFn& progress,
                          bool rename, platform::FileSeam& files = platform::systemFileSeam());
std::string sortInPlaceJson(const std::string& source, bool move, bool monthly,
                            bool keepDuplicates, const SortProgressFn& progress, bool rename,
                            platform::FileSeam& files = platform::systemFileSeam());
void rememberSortDuplicates(SortApplyResult& result, const std::string& source);
std::string sortResultJson(const SortApplyResult& result, bool inPlace);

// The trash action: moves a batch of files, each answered moved or why not; the Trash by default.
using TrashAction = std::function<void(std::vector<platform::TrashMove>&)>;
// The sentence of a move into the Trash that failed: "not moved: cause: file".
std::string trashFailureSentence(const platform::TrashFailure& failure, const std::filesystem::path& file);
// Moves the remembered duplicates of the sort `duplicatesId` into the Trash. A duplicate that
// changed or whose kept copy did not stay counts as "notRemoved"; one that could not be moved
// stays remembered, and the reply is ok false with "failed", "failures" (each {"path","reason"},
// the first few) and the first reason as "error".
std::string sortDuplicatesTrashJson(const std::string& duplicatesId, const SortProgressFn& progress,
                                    platform::FileSeam& files = platform::systemFileSeam(),
                                    const TrashAction& trash = {});
// The program's notes of trash moves in progress (in the settings folder).
std::filesystem::path trashNotesFolder();
bool isWithinFolder(const std::filesystem::path& path, const std::filesystem::path& folder);

// ---- sync ----
struct DddSyncResult {
    bool ok = false;
    std::uint64_t copied = 0;
    std::uint64_t skipped = 0;
    std::uint64_t failed = 0;
    std::uint64_t foldersUnreadable = 0;
    std::uint64_t foldersSkipped = 0;
    bool rootUnreadable = false;
    bool incomplete = false;
    std::vector<std::string> failures;
    // What stopped the whole run before any file (a target folder that is not there), once.
    std::string error;
};
// Where the sync remembers the pairs of source and target files it found the same, and the
// time before which a file's last change counts as settled (a later change could keep its times).
struct SyncMemory {
    std::filesystem::path file;
    std::int64_t settledBeforeNs = 0;
};
// The memory in the settings folder, settled a few seconds before now (coarser file system clocks
// included).
SyncMemory syncMemoryNow();
DddSyncResult copyNewDddFiles(const std::string& source, const std::string& target,
                              platform::FileSeam& files = platform::systemFileSeam());
// With the run's lock on the target (FolderRun.h), the copies go into the folder that holds it
// alone, and the run ends with the moved-folder sentence as soon as the target's path no longer
// leads there.
DddSyncResult copyNewDddFiles(const std::string& source, const std::string& target, platform::FileSeam& files,
                              const SyncMemory& memory, const FolderRunLock& lock = {});
std::string syncReplyJson(const DddSyncResult& result);

}  // namespace ddd::app
