#include "ddd/platform/Trash.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "ddd/platform/FileLock.h"
#include "ddd/platform/FileSeam.h"
#include "ddd/platform/Random.h"

namespace ddd::platform {
namespace {

struct TrashPlace {
    std::filesystem::path folder;  // holds "files" and "info"
    std::filesystem::path top;     // empty for the home trash: Path= is absolute then
};

std::optional<struct stat> entryOf(const std::filesystem::path& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return std::nullopt;
    return st;
}

// A folder of ours that is no link: made 0700 when missing.
bool ownFolder(const std::filesystem::path& path) {
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
    const auto st = entryOf(path);
    return st && S_ISDIR(st->st_mode) && st->st_uid == ::getuid();
}

bool trashFolders(const std::filesystem::path& folder) {
    return ownFolder(folder) && ownFolder(folder / "files") && ownFolder(folder / "info");
}

// The mount's top folder: the highest ancestor on the same device.
std::filesystem::path topFolderOf(const std::filesystem::path& folder, dev_t device) {
    std::filesystem::path top = folder;
    while (top.has_relative_path()) {
        const std::filesystem::path parent = top.parent_path();
        const auto st = entryOf(parent);
        if (!st || st->st_dev != device) break;
        top = parent;
    }
    return top;
}

bool makeHomeTrash(const std::filesystem::path& trash) {
    std::error_code ec;
    std::filesystem::create_directories(trash.parent_path(), ec);
    return trashFolders(trash);
}

std::optional<TrashPlace> trashFor(const std::filesystem::path& folder, dev_t device) {
    const std::filesystem::path home = homeTrashFolder();
    if (!home.empty()) {
        // The home trash's device is that of its nearest existing folder.
        std::filesystem::path probe = home;
        std::optional<struct stat> st = entryOf(probe);
        while (!st && probe.has_relative_path()) {
            probe = probe.parent_path();
            st = entryOf(probe);
        }
        if (st && st->st_dev == device && makeHomeTrash(home)) {
            const auto made = entryOf(home);
            if (made && made->st_dev == device) return TrashPlace{home, {}};
        }
    }
    const std::filesystem::path top = topFolderOf(folder, device);
    const std::string uid = std::to_string(::getuid());
    const auto shared = entryOf(top / ".Trash");
    if (shared && S_ISDIR(shared->st_mode) && (shared->st_mode & S_ISVTX) != 0 &&
        shared->st_dev == device && trashFolders(top / ".Trash" / uid)) {
        return TrashPlace{top / ".Trash" / uid, top};
    }
    const std::filesystem::path own = top / (".Trash-" + uid);
    if (trashFolders(own)) {
        const auto st = entryOf(own);
        if (st && st->st_dev == device) return TrashPlace{own, top};
    }
    return std::nullopt;
}

std::string percentEncoded(const std::string& text) {
    std::string out;
    for (const unsigned char c : text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            c == '-' || c == '_' || c == '.' || c == '~' || c == '/') {
            out += static_cast<char>(c);
        } else {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            out += hex;
        }
    }
    return out;
}

std::string deletionDate() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    return text;
}

// Creates the info file under its name, exclusively, and writes its text: the open file, or -1
// with errno (EEXIST: the name is taken). Not flushed yet.
int claimInfo(const std::filesystem::path& info, const std::string& text) {
    const int fd = ::open(info.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return -1;
    if (::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
        const int err = errno != 0 ? errno : EIO;
        ::close(fd);
        ::unlink(info.c_str());
        errno = err;
        return -1;
    }
    return fd;
}

// Whether an info file holds a noted text cut short: empty, a beginning of the text, or the
// zero bytes a power cut may leave in a file whose data never reached the disk. No trash tool
// reads such a file.
bool cutText(const std::string& held, const std::string& text) {
    if (held.size() < text.size() && text.compare(0, held.size(), held) == 0) return true;
    return std::all_of(held.begin(), held.end(), [](char c) { return c == '\0'; });
}

// Writes an info text under a temporary name (a placing name: hidden, of this process) in the
// info folder, not flushed; its path, or empty with errno.
std::filesystem::path writeInfoText(const std::filesystem::path& infoFolder, const std::string& text) {
    const std::filesystem::path written = placingName(infoFolder);
    const int fd = claimInfo(written, text);
    if (fd < 0) return {};
    if (::close(fd) != 0) {
        const int err = errno != 0 ? errno : EIO;
        ::unlink(written.c_str());
        errno = err;
        return {};
    }
    return written;
}

// The flush of a move's info file alone: on the disk before its file goes into the trash.
bool flushInfo(int fd, const std::filesystem::path& info) {
    bool ok = ::fsync(fd) == 0;
    const int err = errno;
    ok = ::close(fd) == 0 && ok;
    if (!ok) {
        ::unlink(info.c_str());
        errno = err != 0 ? err : EIO;
    }
    return ok;
}

std::string candidateName(const std::string& name, unsigned n) {
    if (n == 1) return name;
    return name + "." + std::to_string(n);
}

bool infoTaken(const std::filesystem::path& infoFolder, const std::string& base, unsigned n) {
    struct stat st {};
    const std::filesystem::path info = infoFolder / (candidateName(base, n) + ".trashinfo");
    // A name that cannot be looked at counts as free: its exclusive create then says why.
    return ::lstat(info.c_str(), &st) == 0;
}

// Where to start looking for a free name: a trash that holds many files of one name holds them
// mostly under consecutive numbers, so the first free number is found by doubling and halving
// instead of trying every taken one. Only a start: the exclusive create decides.
unsigned firstFreeGuess(const std::filesystem::path& infoFolder, const std::string& base, unsigned bound) {
    if (!infoTaken(infoFolder, base, 1)) return 1;
    unsigned taken = 1;
    unsigned probe = 2;
    while (probe < bound && infoTaken(infoFolder, base, probe)) {
        taken = probe;
        probe = probe * 2 > bound ? bound : probe * 2;
    }
    if (probe >= bound) return taken + 1;
    while (probe - taken > 1) {  // taken is taken, probe is free
        const unsigned middle = taken + (probe - taken) / 2;
        (infoTaken(infoFolder, base, middle) ? taken : probe) = middle;
    }
    return probe;
}

// A rename that never replaces; where the file system lacks the flag, a hard link and the
// removal of the old name (still no copy).
bool renameInto(int fromFd, const std::filesystem::path& from, const std::filesystem::path& to) {
    if (::renameat2(fromFd, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    if (::linkat(fromFd, from.c_str(), AT_FDCWD, to.c_str(), 0) != 0) return false;
    if (::unlinkat(fromFd, from.c_str(), 0) != 0) {
        const int err = errno;
        ::unlink(to.c_str());
        errno = err;
        return false;
    }
    return true;
}

// A move as its note tells it: the info file's path and the trash file's path of the first name
// tried, and the info text. Later numbered names of the same name are found when settling.
struct NotedMove {
    std::filesystem::path info;
    std::filesystem::path file;
    std::string text;
};

std::string percentDecoded(std::string_view text) {
    const auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    };
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const int high = i + 2 < text.size() && text[i] == '%' ? digit(text[i + 1]) : -1;
        const int low = high < 0 ? -1 : digit(text[i + 2]);
        if (low < 0) {
            out += text[i];
            continue;
        }
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return out;
}

// A batch's note and the lock its run holds on it while the batch lasts: "<id>.moves" and
// "<id>.lock" in the notes folder. A note whose lock someone holds belongs to a running batch;
// the lock of a killed run is free again (the system drops it with the process), so the next
// run settles its note.
struct HeldNote {
    std::filesystem::path note;
    FileLock lock;
};

// Names a batch tries for its note before it fails: each is lost only to another run's sweep.
constexpr int kNoteNameAttempts = 16;

std::filesystem::path lockOfNote(const std::filesystem::path& note) {
    std::filesystem::path lock = note;
    return lock.replace_extension(".lock");
}

// The note of a batch: one line per move, its three parts percent-encoded and separated by
// spaces. Written under its lock, to a name no settling run reads, and given its name whole;
// all before any info file of the batch exists. Not flushed: a killed program's written pages
// stay, and a power cut loses the info files' unflushed names together with it.
std::unique_ptr<HeldNote> writeNote(const std::filesystem::path& notes, const std::vector<NotedMove>& moves) {
    std::error_code made;
    std::filesystem::create_directories(notes.parent_path(), made);
    if (::mkdir(notes.c_str(), 0700) != 0 && errno != EEXIST) return nullptr;
    auto held = std::make_unique<HeldNote>();
    std::string holder;
    std::error_code locked;
    FileLock::Try taken = FileLock::Try::busy;
    // A lock of a fresh name found held was taken by another run's settling, which sweeps the
    // locks it finds without their note in the instant between the lock file's making and its
    // taking here: that run lets it go at once, and the batch takes another name.
    for (int attempt = 0; attempt < kNoteNameAttempts && taken == FileLock::Try::busy; ++attempt) {
        unsigned long long random = 0;
        fillRandomBytes(&random, sizeof random);
        char name[40];
        std::snprintf(name, sizeof name, "%016llx.moves", random);
        held->note = notes / name;
        taken = held->lock.tryAcquire(lockOfNote(held->note), std::to_string(::getpid()) + "\n", holder, locked);
    }
    // The lock goes before the answer; errno keeps the reason.
    const auto fail = [&held](int err) {
        held.reset();
        errno = err != 0 ? err : EIO;
        return nullptr;
    };
    if (taken != FileLock::Try::held) return fail(locked ? locked.value() : EEXIST);
    std::string lines;
    for (const NotedMove& move : moves) {
        lines += percentEncoded(move.info.string()) + ' ' + percentEncoded(move.file.string()) +
                 ' ' + percentEncoded(move.text) + '\n';
    }
    std::filesystem::path written = held->note;
    written.replace_extension(".part");
    const int fd = claimInfo(written, lines);
    if (fd < 0) return fail(errno);
    if (::close(fd) != 0 || ::rename(written.c_str(), held->note.c_str()) != 0) {
        const int err = errno;
        ::unlink(written.c_str());
        return fail(err);
    }
    return held;
}

std::optional<std::string> smallFile(const std::filesystem::path& path, std::size_t limit = 65536) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::string text;
    char buffer[4096];
    ssize_t n = 0;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0 && text.size() < limit) {
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    if (n < 0) return std::nullopt;
    return text;
}

// The moves a note tells of. A ".move" note (as earlier versions wrote them) holds one move: the
// info path and the file path, one per line, then the info text; a ".moves" note one line each.
std::vector<NotedMove> readNote(const std::filesystem::path& note) {
    std::vector<NotedMove> moves;
    const bool single = note.extension() == ".move";
    const std::optional<std::string> text =
        smallFile(note, single ? 65536 : (std::size_t{64} << 20));
    if (!text) return moves;
    if (single) {
        const std::size_t first = text->find('\n');
        const std::size_t second = first == std::string::npos ? first : text->find('\n', first + 1);
        if (second != std::string::npos) {
            moves.push_back({text->substr(0, first), text->substr(first + 1, second - first - 1),
                             text->substr(second + 1)});
        }
        return moves;
    }
    std::string_view rest = *text;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        if (end == std::string_view::npos) break;  // a line cut short by a kill
        const std::string_view line = rest.substr(0, end);
        rest.remove_prefix(end + 1);
        const std::size_t a = line.find(' ');
        const std::size_t b = a == std::string_view::npos ? a : line.find(' ', a + 1);
        if (b == std::string_view::npos) continue;
        moves.push_back({percentDecoded(line.substr(0, a)),
                         percentDecoded(line.substr(a + 1, b - a - 1)),
                         percentDecoded(line.substr(b + 1))});
    }
    return moves;
}

// The name a numbered name ("stem.N") was numbered from; empty for a name without a number.
std::string_view unnumbered(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot + 1 == name.size()) return {};
    for (const char c : name.substr(dot + 1)) {
        if (c < '0' || c > '9') return {};
    }
    return name.substr(0, dot);
}

// The place a noted move's file came from, as its info text tells it: the path itself in the
// home trash, else relative to the top of the trash's file system.
std::filesystem::path originalOf(const std::string& text, const std::filesystem::path& trashFolder) {
    const std::size_t at = text.find("\nPath=");
    if (at == std::string::npos) return {};
    const std::size_t end = text.find('\n', at + 1);
    const std::filesystem::path path = percentDecoded(std::string_view(text).substr(at + 6, end - at - 6));
    if (path.is_absolute()) return path;
    const std::filesystem::path parent = trashFolder.parent_path();
    const std::filesystem::path top =
        trashFolder.filename().string().starts_with(".Trash-") ? parent : parent.parent_path();
    return top / path;
}

// Writes a noted move's info text anew over a cut info file of its name, whole (a temporary
// name, flushed, then renamed over it).
bool rewriteInfo(const std::filesystem::path& info, const std::string& text) {
    const std::filesystem::path written = writeInfoText(info.parent_path(), text);
    if (written.empty()) return false;
    const int fd = ::open(written.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        ::unlink(written.c_str());
        return false;
    }
    if (!flushInfo(fd, written)) return false;
    if (::rename(written.c_str(), info.c_str()) == 0) return true;
    ::unlink(written.c_str());
    return false;
}

// Settles, in one info folder, the info files of the noted moves, under a move's noted name or a
// later number of it: one whose file never arrived is removed while it holds exactly its noted
// text; one that is empty or cut is written anew from the note when its file lies in the trash,
// else removed. The temporary info files of runs that ended go. The folder is listed once for
// all its moves.
void settleInfoFolder(const std::filesystem::path& infoFolder,
                      const std::vector<const NotedMove*>& moves, std::uint64_t& settled) {
    std::map<std::string, std::vector<const NotedMove*>, std::less<>> byName;
    for (const NotedMove* move : moves) byName[move->file.filename().string()].push_back(move);
    const std::filesystem::path filesFolder = infoFolder.parent_path() / "files";
    constexpr std::string_view kSuffix = ".trashinfo";
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator(infoFolder, ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (isPlacingName(name)) {
            removeStalePlacing(infoFolder, name);
            continue;
        }
        if (!name.ends_with(kSuffix)) continue;
        const std::string candidate = name.substr(0, name.size() - kSuffix.size());
        const auto settle = [&](std::string_view stem) {
            const auto found = stem.empty() ? byName.end() : byName.find(stem);
            if (found == byName.end()) return false;
            const std::optional<std::string> held = smallFile(it->path());
            if (!held) return false;
            const bool arrived = entryOf(filesFolder / candidate).has_value() || errno != ENOENT;
            // Of the noted moves of this name whose text it is cut from, the one whose file has
            // left its place.
            const NotedMove* cutFrom = nullptr;
            for (const NotedMove* move : found->second) {
                if (!cutText(*held, move->text)) continue;
                const bool left = !entryOf(originalOf(move->text, infoFolder.parent_path())) && errno == ENOENT;
                if (cutFrom == nullptr || left) cutFrom = move;
                if (left) break;
            }
            if (cutFrom != nullptr) {
                return arrived ? rewriteInfo(it->path(), cutFrom->text) : ::unlink(it->path().c_str()) == 0;
            }
            if (arrived) return false;
            for (const NotedMove* move : found->second) {
                if (held == move->text) return ::unlink(it->path().c_str()) == 0;
            }
            return false;
        };
        if (settle(candidate) || settle(unnumbered(candidate))) ++settled;
    }
}

// The trashes of one batch: the home trash is looked up (and made when missing) once per device.
class TrashPlaces {
  public:
    std::optional<TrashPlace> forFolder(const std::filesystem::path& folder, dev_t device) {
        for (const auto& [known, place] : home_) {
            if (known == device) return place;
        }
        std::optional<TrashPlace> place = trashFor(folder, device);
        if (place && place->top.empty()) home_.emplace_back(device, *place);
        return place;
    }

  private:
    std::vector<std::pair<dev_t, TrashPlace>> home_;
};

// One move of a batch on its way: the file, the trash that takes it and the info name it holds.
struct PendingMove {
    TrashMove* move = nullptr;
    std::filesystem::path source;
    TrashPlace trash;
    std::string base;
    std::string text;
    unsigned number = 0;  // of the claimed name; 0 until one is claimed
    std::filesystem::path info;
    std::filesystem::path target;
};

constexpr unsigned kNames = 10000;

void failMove(TrashMove& move, int err, const std::filesystem::path& where) {
    move.moved = false;
    move.failure = {std::error_code(err != 0 ? err : EIO, std::system_category()), where};
}

// The file's trash and info text; nullopt with the move failed when it cannot go.
std::optional<PendingMove> prepareMove(TrashMove& move, TrashPlaces& places) {
    const auto fail = [&move](int err) {
        failMove(move, err, {});
        return std::nullopt;
    };
    if (move.path.empty()) return fail(ENOENT);
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(move.path, ec);
    if (ec || !absolute.has_filename()) return fail(ec ? ec.value() : EINVAL);
    const auto st = entryOf(absolute);
    if (!st) return fail(errno);
    if (!S_ISREG(st->st_mode)) return fail(EINVAL);
    // The folder resolved (the file itself is not followed); the top is found from there.
    const std::filesystem::path folder = std::filesystem::canonical(absolute.parent_path(), ec);
    if (ec) return fail(ec.value());
    const std::optional<TrashPlace> trash = places.forFolder(folder, st->st_dev);
    if (!trash) return fail(EXDEV);
    PendingMove pending;
    pending.move = &move;
    pending.source = folder / absolute.filename();
    const std::string original = trash->top.empty()
                                     ? pending.source.string()
                                     : pending.source.lexically_relative(trash->top).string();
    pending.text = "[Trash Info]\nPath=" + percentEncoded(original) +
                   "\nDeletionDate=" + deletionDate() + "\n";
    pending.base = absolute.filename().string();
    pending.trash = *trash;
    return pending;
}

// Claims the first free info name from number `from` on (not flushed): 0, or the errno with the
// move failed. The text is written whole under a temporary name first and then linked to the
// name, which fails when the name is taken: no one ever sees the info file without its text.
int claimName(PendingMove& p, unsigned from, const TrashSteps& steps) {
    const std::filesystem::path infoFolder = p.trash.folder / "info";
    const std::filesystem::path written = writeInfoText(infoFolder, p.text);
    if (written.empty()) {
        const int err = errno != 0 ? errno : EIO;
        failMove(*p.move, err, infoFolder / (p.base + ".trashinfo"));
        return err;
    }
    if (steps) steps(TrashStep::infoWritten);
    const auto done = [&written](int err) {
        ::unlink(written.c_str());
        return err;
    };
    for (unsigned n = from; n <= kNames; ++n) {
        const std::string name = candidateName(p.base, n);
        const std::filesystem::path info = infoFolder / (name + ".trashinfo");
        if (::link(written.c_str(), info.c_str()) != 0) {
            if (errno == EEXIST) continue;
            const int err = errno;
            failMove(*p.move, err, info);
            return done(err);
        }
        if (steps) steps(TrashStep::infoNamed);
        p.number = n;
        p.info = info;
        p.target = p.trash.folder / "files" / name;
        return done(0);
    }
    failMove(*p.move, EEXIST, p.trash.folder / "files" / p.base);
    return done(EEXIST);
}

// Where the move's file is renamed from: below the folder the run holds open, else its path.
int fromFolder(const PendingMove& p) { return p.move->folderFd >= 0 ? p.move->folderFd : AT_FDCWD; }
const std::filesystem::path& fromName(const PendingMove& p) {
    return p.move->folderFd >= 0 ? p.move->inFolder : p.source;
}

// Whether the rename left the file in the trash and nothing at its place.
void checkArrived(PendingMove& p) {
    struct stat left {};
    const bool gone = ::fstatat(fromFolder(p), fromName(p).c_str(), &left, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT;
    const auto there = entryOf(p.target);
    if (gone && there && S_ISREG(there->st_mode)) {
        p.move->moved = true;
        p.move->failure = {};
    } else {
        failMove(*p.move, EIO, {});
    }
}

// What a refused rename names: a file inside the folder that refused. The trash's folder is the
// program's own, so it is the file's folder that refused, unless that one lets its entries be
// removed and the trash's does not take new ones. Other failures concern the file itself.
std::filesystem::path refusedAt(const PendingMove& p, int err) {
    if (err != EACCES && err != EPERM && err != EROFS) return {};
    const auto writable = [](const std::filesystem::path& folder) {
        return ::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
    };
    if (writable(p.source.parent_path()) && !writable(p.target.parent_path())) return p.target;
    return p.source;
}

// The rename of a claimed and flushed name; a trash file name taken meanwhile sends the move on
// to the next names, each claimed and flushed alone.
void renameClaimed(PendingMove& p, const TrashSteps& steps) {
    for (;;) {
        if (steps) steps(TrashStep::rename);
        if (renameInto(fromFolder(p), fromName(p), p.target)) {
            if (steps) steps(TrashStep::renamed);
            return checkArrived(p);
        }
        const int err = errno;
        ::unlink(p.info.c_str());
        if (err != EEXIST) return failMove(*p.move, err, refusedAt(p, err));
        if (p.number >= kNames || claimName(p, p.number + 1, steps) != 0) return;
        const int fd = ::open(p.info.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0 || !flushInfo(fd, p.info)) {
            const int flushErr = errno;
            ::unlink(p.info.c_str());
            return failMove(*p.move, flushErr, p.info);
        }
    }
}

// The trashes a move of a file in the folder (on `device`) would use, as far as they exist:
// the home trash, the shared and the own one at the top of the file system. Nothing is made.
std::vector<TrashPlace> existingTrashesFor(const std::filesystem::path& folder, dev_t device) {
    std::vector<TrashPlace> out;
    const std::filesystem::path home = homeTrashFolder();
    const auto homeEntry = home.empty() ? std::nullopt : entryOf(home);
    if (homeEntry && S_ISDIR(homeEntry->st_mode) && homeEntry->st_dev == device) out.push_back({home, {}});
    const std::filesystem::path top = topFolderOf(folder, device);
    const std::string uid = std::to_string(::getuid());
    for (const std::filesystem::path& trash : {top / ".Trash" / uid, top / (".Trash-" + uid)}) {
        const auto st = entryOf(trash);
        if (st && S_ISDIR(st->st_mode) && st->st_dev == device) out.push_back({trash, top});
    }
    return out;
}

// The original places of the files a trash holds (an info file with its file in "files").
std::set<std::filesystem::path> heldOriginals(const TrashPlace& trash) {
    std::set<std::filesystem::path> out;
    constexpr std::string_view kSuffix = ".trashinfo";
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator(trash.folder / "info", ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (!name.ends_with(kSuffix)) continue;
        if (!entryOf(trash.folder / "files" / name.substr(0, name.size() - kSuffix.size()))) continue;
        const std::optional<std::string> text = smallFile(it->path());
        if (!text) continue;
        const std::filesystem::path original = originalOf(*text, trash.folder);
        if (!original.empty()) out.insert(original.lexically_normal());
    }
    return out;
}

}  // namespace

std::vector<bool> trashHolds(const std::vector<std::filesystem::path>& originals) {
    std::vector<bool> held(originals.size(), false);
    std::map<std::filesystem::path, std::set<std::filesystem::path>> read;  // by trash folder
    for (std::size_t i = 0; i < originals.size(); ++i) {
        std::error_code ec;
        const std::filesystem::path absolute = std::filesystem::absolute(originals[i], ec);
        if (ec) continue;
        const std::filesystem::path folder = std::filesystem::canonical(absolute.parent_path(), ec);
        const auto st = ec ? std::nullopt : entryOf(folder);
        if (!st) continue;
        const std::filesystem::path path = (folder / absolute.filename()).lexically_normal();
        for (const TrashPlace& trash : existingTrashesFor(folder, st->st_dev)) {
            auto found = read.find(trash.folder);
            if (found == read.end()) found = read.emplace(trash.folder, heldOriginals(trash)).first;
            if (found->second.contains(path)) held[i] = true;
        }
    }
    return held;
}

std::filesystem::path homeTrashFolder() {
    const char* data = ::getenv("XDG_DATA_HOME");
    if (data != nullptr && *data == '/') return std::filesystem::path(data) / "Trash";
    const char* home = ::getenv("HOME");
    if (home == nullptr || *home != '/') return {};
    return std::filesystem::path(home) / ".local" / "share" / "Trash";
}

std::uint64_t settlePendingTrashMoves(const std::filesystem::path& notes) {
    // Each note is settled under its lock, and only when no running batch holds it. The held
    // ones are read too: a numbered info file of a running batch may hold the same text as a
    // killed one's move (the same file, the same second), so a note sharing a move with a
    // running batch waits for a later run.
    std::vector<std::unique_ptr<HeldNote>> settling;
    std::vector<std::vector<NotedMove>> settlingMoves;
    std::set<std::pair<std::string, std::string>> running;  // file name and info text
    std::vector<std::filesystem::path> leftovers;           // unheld locks and parts of no note
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator(notes, ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        const std::filesystem::path extension = it->path().extension();
        if (extension == ".lock" || extension == ".part") {
            leftovers.push_back(it->path());
            continue;
        }
        if (extension != ".move" && extension != ".moves") continue;
        auto held = std::make_unique<HeldNote>();
        held->note = it->path();
        std::string holder;
        std::error_code locked;
        const FileLock::Try taken =
            held->lock.tryAcquire(lockOfNote(held->note), std::to_string(::getpid()) + "\n", holder, locked);
        std::vector<NotedMove> noted = readNote(it->path());
        if (taken == FileLock::Try::held) {
            settling.push_back(std::move(held));
            settlingMoves.push_back(std::move(noted));
        } else {
            for (const NotedMove& move : noted) running.emplace(move.file.filename().string(), move.text);
        }
    }
    std::map<std::filesystem::path, std::vector<const NotedMove*>> byFolder;
    std::vector<std::filesystem::path> settled;
    for (std::size_t i = 0; i < settling.size(); ++i) {
        const bool shared = std::any_of(settlingMoves[i].begin(), settlingMoves[i].end(), [&](const NotedMove& m) {
            return running.contains({m.file.filename().string(), m.text});
        });
        if (shared) continue;
        for (const NotedMove& move : settlingMoves[i]) byFolder[move.info.parent_path()].push_back(&move);
        settled.push_back(settling[i]->note);
    }
    std::uint64_t removed = 0;
    for (const auto& [folder, inFolder] : byFolder) settleInfoFolder(folder, inFolder, removed);
    for (const std::filesystem::path& note : settled) ::unlink(note.c_str());
    settling.clear();  // the locks go, and their files with them
    // A lock or a part left by a run killed before its note had its name: taken when free.
    for (const std::filesystem::path& leftover : leftovers) {
        const std::filesystem::path lock = lockOfNote(leftover);
        std::filesystem::path note = leftover;
        if (std::filesystem::exists(note.replace_extension(".moves"), ec)) continue;
        FileLock free;
        std::string holder;
        std::error_code locked;
        if (free.tryAcquire(lock, std::to_string(::getpid()) + "\n", holder, locked) != FileLock::Try::held)
            continue;
        if (leftover.extension() == ".part") ::unlink(leftover.c_str());
    }
    return removed;
}

void moveAllToRecycleBin(std::vector<TrashMove>& moves, const std::filesystem::path& notes,
                         const TrashSteps& steps, const TrashGoOn& goOn) {
    TrashPlaces places;
    std::vector<PendingMove> pending;
    for (TrashMove& move : moves) {
        if (std::optional<PendingMove> p = prepareMove(move, places))
            pending.push_back(std::move(*p));
    }
    if (pending.empty()) return;
    std::unique_ptr<HeldNote> note;
    if (!notes.empty()) {
        std::vector<NotedMove> noted;
        noted.reserve(pending.size());
        for (const PendingMove& p : pending) {
            noted.push_back({p.trash.folder / "info" / (p.base + ".trashinfo"),
                             p.trash.folder / "files" / p.base, p.text});
        }
        if (!(note = writeNote(notes, noted))) {
            const int err = errno;
            for (PendingMove& p : pending) failMove(*p.move, err, notes / "note.move");
            return;
        }
        if (steps) steps(TrashStep::noted);
    }
    // The next number to try for each name in each trash: the batch's moves of one name follow
    // each other, and only the first of them looks for where the free numbers start.
    std::map<std::pair<std::filesystem::path, std::string>, unsigned> nextNumber;
    std::vector<std::filesystem::path> trashes;
    for (PendingMove& p : pending) {
        const std::filesystem::path infoFolder = p.trash.folder / "info";
        unsigned& next = nextNumber[{infoFolder, p.base}];
        if (next == 0) next = firstFreeGuess(infoFolder, p.base, kNames);
        if (claimName(p, next, steps) != 0) continue;
        next = p.number + 1;
        if (std::find(trashes.begin(), trashes.end(), p.trash.folder) == trashes.end())
            trashes.push_back(p.trash.folder);
    }
    // The one flush of the batch: every info file is on the disk before its file goes into the
    // trash.
    for (const std::filesystem::path& trash : trashes) {
        std::error_code flushed;
        if (!systemFileSeam().flushFileSystem(trash, flushed)) {
            for (PendingMove& p : pending) {
                if (p.number == 0 || p.trash.folder != trash) continue;
                ::unlink(p.info.c_str());
                failMove(*p.move, flushed.value(), p.info);
                p.number = 0;
            }
        }
        if (steps) steps(TrashStep::flushed);
    }
    bool going = true;
    for (PendingMove& p : pending) {
        if (p.number == 0) continue;
        if (going && goOn && !goOn()) going = false;
        if (going) {
            renameClaimed(p, steps);
        } else {
            ::unlink(p.info.c_str());
            failMove(*p.move, ECANCELED, {});
        }
    }
    if (note) ::unlink(note->note.c_str());
}

bool moveToRecycleBin(const std::filesystem::path& path, const std::filesystem::path& notes,
                      const TrashSteps& steps, TrashFailure* failure) {
    std::vector<TrashMove> moves{TrashMove{path, false, {}}};
    moveAllToRecycleBin(moves, notes, steps);
    if (failure != nullptr && !moves.front().moved) *failure = moves.front().failure;
    return moves.front().moved;
}

}  // namespace ddd::platform
