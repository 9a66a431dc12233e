/*
 * Gives a run sole hold of a folder through a lock file whose text names the holder, and words the
 * reply for a run that comes second. startFolderRun stores the note from folderHolderNote with the
 * lock; a busy attempt reads the other holder's note back with parseFolderHolder, and
 * folderBusyReply turns that into JSON with a German sentence. The lock travels as a shared
 * pointer whose deleter also clears away a folder the run made and left empty. HeldFolder keeps
 * that pointer beside an open descriptor and notices when the path stops leading to the held
 * folder.
 */
#include "ddd/app/shell/FolderRun.h"

#include <charconv>
#include <chrono>
#include <ctime>
#include <system_error>
#include <utility>

#include "ddd/common/Json.h"
#include "ddd/platform/Process.h"

namespace ddd::app {
namespace {

std::int64_t folderClockNow() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// from_chars leaves value untouched when the text starts with no number or one out of range, so
// both read as 0. Characters after the digits are ignored: "12x" gives 12.
std::int64_t holderNumber(std::string_view text) {
    std::int64_t value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

// The run as the German sentence names it.
std::string_view runNameGerman(std::string_view run) {
    if (run == kRunExportAll) return "Export aller Fahrer";
    if (run == kRunSort) return "Sortierung";
    if (run == kRunSync) return "DDD-Sync";
    if (run == kRunLetter) return "Belehrung";
    if (run == kRunTrash) return "Duplikate in den Papierkorb";
    return "Ein anderer Lauf";
}

std::string holderTime(std::int64_t seconds) {
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm local{};
    // A missing or unreadable since field arrives here as 0 and shows as "?", not as a date in
    // 1970.
    if (seconds <= 0 || ::localtime_r(&t, &local) == nullptr) return "?";
    char text[32];
    std::strftime(text, sizeof text, "%d.%m.%Y %H:%M:%S", &local);
    return text;
}

}  // namespace

std::string folderHolderNote(const FolderHolder& holder) {
    return "run=" + holder.run + "\npid=" + std::to_string(holder.pid) + "\nsince=" + std::to_string(holder.since) +
           "\nprogram=" + holder.program + "\n";
}

FolderHolder parseFolderHolder(std::string_view note) {
    FolderHolder holder;
    while (!note.empty()) {
        const std::size_t end = note.find('\n');
        // On a last line without a newline end is npos, and substr then takes all that is left.
        const std::string_view line = note.substr(0, end);
        note = end == std::string_view::npos ? std::string_view() : note.substr(end + 1);
        // The first '=' splits the line, so a value may hold more of them: "program=a=b" gives the
        // program "a=b". Unknown keys are skipped, and a repeated key keeps its last value.
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        const std::string_view key = line.substr(0, eq);
        const std::string_view value = line.substr(eq + 1);
        if (key == "run") holder.run = value;
        else if (key == "pid") holder.pid = holderNumber(value);
        else if (key == "since") holder.since = holderNumber(value);
        else if (key == "program") holder.program = value;
    }
    return holder;
}

FolderRunStart startFolderRun(const std::filesystem::path& folder, std::string_view run, FolderMaking making) {
    FolderHolder self;
    self.run = run;
    self.pid = platform::currentProcessId();
    self.since = folderClockNow();
    self.program = std::filesystem::path(platform::ownExecutable()).filename().string();
    FolderRunStart start;
    if (folder.empty()) return start;
    const std::string note = folderHolderNote(self);
    // A few rounds: each lost one means another run removed the folder it had made and left empty.
    for (int round = 0; round < 16; ++round) {
        bool made = false;
        if (making == FolderMaking::make) {
            std::error_code ec;
            // True only when this call created the folder; one that was already there leaves made
            // false, and the deleter then never removes it.
            made = std::filesystem::create_directories(folder, ec);
            if (ec) return start;
        }
        auto lock = std::make_unique<platform::FileLock>();
        std::string holder;
        std::error_code ec;
        switch (lock->tryAcquire(folder / kFolderRunLockName, note, holder, ec)) {
            case platform::FileLock::Try::held: {
                platform::FolderIdentity own;
                // The identity is read while the lock is held. If it cannot be read, made turns
                // false and the folder stays.
                made = made && platform::folderIdentityOf(folder, own);
                start.lock = FolderRunLock(lock.release(), [made, own, folder](platform::FileLock* held) {
                    delete held;  // the lock file goes first, so an empty folder is empty now
                    // Only when nothing is in it, and only the folder this run made: not one
                    // made under its name after it was moved away.
                    platform::FolderIdentity now;
                    // remove, unlike remove_all, fails on a folder with content. That is the
                    // wanted outcome, so the error is dropped.
                    std::error_code ignored;
                    if (made && platform::folderIdentityOf(folder, now) && now == own) std::filesystem::remove(folder, ignored);
                });
                return start;
            }
            case platform::FileLock::Try::busy: start.busy = parseFolderHolder(holder); return start;
            case platform::FileLock::Try::failed:
                // The folder vanished between its making and the lock, so the next round makes it
                // again. With leave nothing here would make it, and the attempt ends without lock
                // or holder.
                if (making == FolderMaking::make && ec == std::errc::no_such_file_or_directory) continue;
                return start;
        }
    }
    return start;
}

bool folderRunStillAt(const FolderRunLock& lock, const std::filesystem::path& folder) {
    return !lock || lock->isFileAt(folder / kFolderRunLockName);
}

bool folderRunHeldIn(const FolderRunLock& lock, int folderFd) {
    return !lock || lock->isFileIn(folderFd, kFolderRunLockName);
}

HeldFolder::HeldFolder(FolderRunLock lock, std::filesystem::path folder)
    : lock_(std::move(lock)), folder_(std::move(folder)) {
    // The folder is opened by its path, which may lead elsewhere since the lock was taken. The
    // next line therefore looks for the lock file through the opened descriptor.
    open_ = lock_ && listing_.open(folder_) == 0;
    moved_ = open_ && !folderRunHeldIn(lock_, listing_.fd());
}

bool HeldFolder::stillHeld() {
    // Once moved_ is set the path is not asked again, so a folder moved back under its name still
    // counts as moved.
    if (!moved_ && !folderRunStillAt(lock_, folder_)) moved_ = true;
    return !moved_;
}

std::string folderBusyReply(const FolderHolder& holder) {
    const std::string sentence = std::string(runNameGerman(holder.run)) + " schreibt bereits in diesen Ordner (Programm " +
                                 (holder.program.empty() ? std::string("?") : holder.program) + ", Prozess " +
                                 std::to_string(holder.pid) + ", seit " + holderTime(holder.since) + ").";
    // The sentence shows since as local time, while heldBy carries the plain seconds.
    return "{\"ok\":false,\"busy\":true,\"heldBy\":{\"run\":" + jsonString(holder.run) +
           ",\"pid\":" + std::to_string(holder.pid) + ",\"since\":" + std::to_string(holder.since) +
           ",\"program\":" + jsonString(holder.program) + "},\"error\":" + jsonString(sentence) + "}";
}

}  // namespace ddd::app
