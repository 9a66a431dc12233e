#pragma once

// A run that writes into a folder (the export of all drivers with its letters and ledger, a
// letter and its ledger row, the sort into a target and, moving, its source, the sync into an
// archive, the trash run that takes a sort's duplicates out of its source) owns that folder while
// it lasts: a lock file in
// the folder, held across processes, which says who holds it. A second run into the folder, from
// this copy of the program or another, answers busy and names the holder. A killed holder frees
// the lock with its process. A run that makes its folder makes it as it takes the lock, so two
// runs into a folder that is not there yet meet at the same lock file: one runs, one is busy.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "ddd/platform/FileLock.h"
#include "ddd/platform/FolderList.h"

namespace ddd::app {

// The lock file's name inside the folder (hidden; removed when the run ends).
inline constexpr char kFolderRunLockName[] = ".schreiblauf.lock";

// The runs that own a folder, as the busy reply names them.
inline constexpr std::string_view kRunExportAll = "export";
inline constexpr std::string_view kRunSort = "sort";
inline constexpr std::string_view kRunSync = "sync";
inline constexpr std::string_view kRunLetter = "letter";
inline constexpr std::string_view kRunTrash = "trash";

// Who holds a folder: the run, its process, since when (seconds since 1970) and its program.
struct FolderHolder {
    std::string run;
    std::int64_t pid = 0;
    std::int64_t since = 0;
    std::string program;
};

// The lock of one run; the folder is free again when its last holder lets it go.
using FolderRunLock = std::shared_ptr<platform::FileLock>;

struct FolderRunStart {
    FolderRunLock lock;                 // held: the run owns the folder
    std::optional<FolderHolder> busy;   // another run holds the folder
    // Neither: the lock file could not be made (a missing or read-only folder, a folder that
    // could not be made); the run goes on and meets that cause itself.
};

// Whether the run makes its folder when it is not there (the sort into a target, the export of
// all drivers, a letter's ledger folder) or leaves that to fail the run (the sync's archive).
enum class FolderMaking { leave, make };

// Takes the folder for the run `run` (one of the kRun names). With `make`, a missing folder (and
// the folders above it) is made first and the lock taken in it; a folder the lock found gone
// meanwhile is made again. A folder this call made that is still empty when the run ends goes
// with the lock, so a run that wrote nothing leaves nothing.
FolderRunStart startFolderRun(const std::filesystem::path& folder, std::string_view run,
                              FolderMaking making = FolderMaking::leave);

// Whether `folder` still leads to the folder the run holds: false once it, or a folder above
// it, was moved, removed or made again under its name, so that a run writes nothing more under
// that path. True without a lock (one that could not be made): such a run meets its causes
// itself.
bool folderRunStillAt(const FolderRunLock& lock, const std::filesystem::path& folder);

// Whether the open folder `folderFd` is the folder the run holds (its lock file is in it): a
// run that writes through that descriptor writes into its own folder, wherever it is moved.
// True without a lock, as above.
bool folderRunHeldIn(const FolderRunLock& lock, int folderFd);

// The folder a run holds, opened: a run writes, renames and removes by name on `fd()`, so that
// nothing lands anywhere else, and asks `stillHeld()` before each step. Without a lock (or when
// the folder cannot be opened) the folder is not open (fd -1) and always still held, as above.
class HeldFolder {
  public:
    HeldFolder(FolderRunLock lock, std::filesystem::path folder);
    // Whether the folder is open and holds the run's lock file.
    bool open() const { return open_; }
    int fd() const { return open_ ? listing_.fd() : -1; }
    platform::FolderAt at() const { return {fd(), &folder_}; }
    // False once the folder's path no longer leads to the held folder (and from then on).
    bool stillHeld();
    // Whether a `stillHeld()` so far found the folder moved (or the open folder was not the held one).
    bool moved() const { return moved_; }

  private:
    FolderRunLock lock_;
    std::filesystem::path folder_;
    platform::FolderListing listing_;
    bool open_ = false;
    bool moved_ = false;
};

// The note a holder writes and its reading (missing fields stay empty or 0).
std::string folderHolderNote(const FolderHolder& holder);
FolderHolder parseFolderHolder(std::string_view note);

// {"ok":false,"busy":true,"heldBy":{"run","pid","since","program"},"error":<German sentence>}.
std::string folderBusyReply(const FolderHolder& holder);

}  // namespace ddd::app
