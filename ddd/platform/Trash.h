#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <system_error>
#include <vector>

// The desktop's Trash folder (the shared layout file managers use: files/ and info/) as the recycle bin.
namespace ddd::platform {

// Why a move did not happen: the error and the path it concerns, a file inside the folder at
// fault (the file's own folder that refused to let it go, the trash's or the notes' folder), or
// empty for the file itself. EXDEV: no trash on the
// file's file system can take it by a rename.
struct TrashFailure {
    std::error_code error;
    std::filesystem::path where;
};

// The moments of a batch of moves, in their order: its note written; a move's info text written
// under a temporary name, then given its name; the trash's file system flushed; a file about to
// be renamed into the trash, then renamed. A test stops a run at any of them.
enum class TrashStep { noted, infoWritten, infoNamed, flushed, rename, renamed };
using TrashSteps = std::function<void(TrashStep)>;

// Moves one regular file into a Trash by a rename: the home trash when it lies on the file's
// file system, else the file system's shared "$top/.Trash/$uid" (only a real folder with the
// sticky bit) or its own "$top/.Trash-$uid". The ".trashinfo" record is written before the
// rename: under a temporary name in the info folder, then linked to its name, which fails when
// the name is taken, so an info file appears whole or not at all; flushed before the rename.
// Never copies and never deletes: when no trash can take the file by a rename, the answer is
// false and the file stays. True only when the file is gone from its place and lies in the
// trash's "files" folder. Folders and links are refused. A false answer says why in `failure`
// when given.
//
// With a notes folder (one of the program's own, made with its parents when missing), each move
// is noted there before its info file is written and the note goes once the move ended, so that
// a run killed in between can be settled later. The run holds a lock on its note while it
// lasts. `steps` is called at each moment of the move.
bool moveToRecycleBin(const std::filesystem::path& path, const std::filesystem::path& notes = {},
                      const TrashSteps& steps = {}, TrashFailure* failure = nullptr);

// One file of a batch of moves, and how its move went.
struct TrashMove {
    std::filesystem::path path;
    bool moved = false;
    TrashFailure failure;  // why not, when not moved
    // A file of a folder the run holds open: renamed as `inFolder` below that descriptor, so a
    // folder moved away meanwhile never lets whatever its path then leads to go into the trash.
    // -1: by `path`.
    int folderFd = -1;
    std::filesystem::path inFolder{};
};

// Asked before each rename of a batch: false ends the batch there; that move and every later one
// are not made, their info files removed, and each fails with ECANCELED.
using TrashGoOn = std::function<bool()>;

// Moves each file of the batch as `moveToRecycleBin` does, with one flush for the whole batch: all
// moves are noted together, all their info files claimed and written, each trash's file system
// flushed once, and then the files renamed in, one after another (`steps` at each moment). A
// move whose trash file name turns out to be taken claims the next name alone.
void moveAllToRecycleBin(std::vector<TrashMove>& moves, const std::filesystem::path& notes = {},
                         const TrashSteps& steps = {}, const TrashGoOn& goOn = {});

// For each path, whether a Trash that a move of it would use holds it now: an info file naming
// it as its original place, with its file in the trash's "files" folder. Each trash is read once.
// Nothing is made on the disk; a trash that cannot be read holds nothing.
std::vector<bool> trashHolds(const std::vector<std::filesystem::path>& originals);

// The own home trash: "$XDG_DATA_HOME/Trash" when that is an absolute path, else
// "$HOME/.local/share/Trash"; empty when neither is known. Nothing is looked up on the disk.
std::filesystem::path homeTrashFolder();

// Settles the moves noted in the folder that never ended: an info file whose file did not arrive
// in the trash is removed, but only while it still holds exactly the text this program wrote. An
// info file of a noted name that is empty or cut (no trash tool can read it) is written anew
// from the note when its file lies in the trash, else removed. The run's temporary info files
// go, and so do the notes. A note whose run still holds it (this copy of the program or another)
// is left to that run, and so is one that shares a file name and info text with such a note,
// until a later settling. The count of info files removed or written anew.
std::uint64_t settlePendingTrashMoves(const std::filesystem::path& notes);

}  // namespace ddd::platform
