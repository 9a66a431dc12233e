#include "ddd/platform/Trash.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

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

// The one flush of a move: the info file is on the disk before its file goes into the trash.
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
bool renameInto(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    if (::link(from.c_str(), to.c_str()) != 0) return false;
    if (::unlink(from.c_str()) != 0) {
        const int err = errno;
        ::unlink(to.c_str());
        errno = err;
        return false;
    }
    return true;
}

// A note of one move: the info file's path and the trash file's path of the first name tried,
// and the info text, one per line (the text's own lines follow). Written before any info file
// of the move exists; the later numbered names of the same name are found when settling.
std::optional<std::filesystem::path> writeNote(const std::filesystem::path& notes,
                                               const std::filesystem::path& info,
                                               const std::filesystem::path& file, const std::string& text) {
    std::error_code made;
    std::filesystem::create_directories(notes.parent_path(), made);
    if (::mkdir(notes.c_str(), 0700) != 0 && errno != EEXIST) return std::nullopt;
    unsigned long long random = 0;
    fillRandomBytes(&random, sizeof random);
    char name[40];
    std::snprintf(name, sizeof name, "%016llx.move", random);
    const std::filesystem::path note = notes / name;
    // Not flushed: a killed program's written pages stay, and a power cut loses the info file's
    // unflushed name together with the note.
    const int fd = claimInfo(note, info.string() + "\n" + file.string() + "\n" + text);
    if (fd < 0) return std::nullopt;
    if (::close(fd) != 0) {
        const int err = errno;
        ::unlink(note.c_str());
        errno = err;
        return std::nullopt;
    }
    return note;
}

std::optional<std::string> smallFile(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::string text;
    char buffer[4096];
    ssize_t n = 0;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0 && text.size() < 65536) text.append(buffer, static_cast<std::size_t>(n));
    ::close(fd);
    if (n < 0) return std::nullopt;
    return text;
}

// Whether `name` is `stem` or one of its numbered names ("stem.N").
bool numberedFrom(std::string_view name, std::string_view stem) {
    if (!name.starts_with(stem)) return false;
    name.remove_prefix(stem.size());
    if (name.empty()) return true;
    if (name.size() < 2 || name[0] != '.') return false;
    for (const char c : name.substr(1)) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

// Removes the info files of the noted move whose file never arrived: under the noted name or a
// later number of it, holding exactly the noted text.
void settleNote(const std::filesystem::path& note, std::uint64_t& removed) {
    const std::optional<std::string> text = smallFile(note);
    if (!text) return;
    const std::size_t first = text->find('\n');
    const std::size_t second = first == std::string::npos ? first : text->find('\n', first + 1);
    if (second != std::string::npos) {
        const std::filesystem::path info = text->substr(0, first);
        const std::filesystem::path file = text->substr(first + 1, second - first - 1);
        const std::string noted = text->substr(second + 1);
        const std::string stem = file.filename().string();
        constexpr std::string_view kSuffix = ".trashinfo";
        std::error_code ec;
        for (auto it = std::filesystem::directory_iterator(info.parent_path(), ec);
             !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
            const std::string name = it->path().filename().string();
            if (!name.ends_with(kSuffix)) continue;
            const std::string candidate = name.substr(0, name.size() - kSuffix.size());
            if (!numberedFrom(candidate, stem)) continue;
            const bool arrived = entryOf(file.parent_path() / candidate).has_value() || errno != ENOENT;
            if (!arrived && smallFile(it->path()) == noted && ::unlink(it->path().c_str()) == 0) ++removed;
        }
    }
    ::unlink(note.c_str());
}

}  // namespace

std::filesystem::path homeTrashFolder() {
    const char* data = ::getenv("XDG_DATA_HOME");
    if (data != nullptr && *data == '/') return std::filesystem::path(data) / "Trash";
    const char* home = ::getenv("HOME");
    if (home == nullptr || *home != '/') return {};
    return std::filesystem::path(home) / ".local" / "share" / "Trash";
}

std::uint64_t settlePendingTrashMoves(const std::filesystem::path& notes) {
    std::uint64_t removed = 0;
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator(notes, ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        if (it->path().extension() == ".move") settleNote(it->path(), removed);
    }
    return removed;
}

bool moveToRecycleBin(const std::filesystem::path& path, const std::filesystem::path& notes,
                      const std::function<void()>& betweenSteps, TrashFailure* failure) {
    const auto fail = [failure](int err, const std::filesystem::path& where) {
        if (failure != nullptr) *failure = {std::error_code(err != 0 ? err : EIO, std::system_category()), where};
        return false;
    };
    if (path.empty()) return fail(ENOENT, {});
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    if (ec || !absolute.has_filename()) return fail(ec ? ec.value() : EINVAL, {});
    const auto st = entryOf(absolute);
    if (!st) return fail(errno, {});
    if (!S_ISREG(st->st_mode)) return fail(EINVAL, {});
    // The folder resolved (the file itself is not followed); the top is found from there.
    const std::filesystem::path folder = std::filesystem::canonical(absolute.parent_path(), ec);
    if (ec) return fail(ec.value(), {});
    const std::filesystem::path source = folder / absolute.filename();
    const std::optional<TrashPlace> trash = trashFor(folder, st->st_dev);
    if (!trash) return fail(EXDEV, {});

    const std::string original =
        trash->top.empty() ? source.string() : source.lexically_relative(trash->top).string();
    const std::string info = "[Trash Info]\nPath=" + percentEncoded(original) +
                             "\nDeletionDate=" + deletionDate() + "\n";
    const std::string base = absolute.filename().string();
    const std::filesystem::path infoFolder = trash->folder / "info";
    const std::filesystem::path filesFolder = trash->folder / "files";
    std::optional<std::filesystem::path> note;
    if (!notes.empty() &&
        !(note = writeNote(notes, infoFolder / (base + ".trashinfo"), filesFolder / base, info))) {
        return fail(errno, notes / "note.move");
    }
    const auto failAndDropNote = [&](int err, const std::filesystem::path& where) {
        if (note) ::unlink(note->c_str());
        return fail(err, where);
    };
    constexpr unsigned kNames = 10000;
    for (unsigned n = firstFreeGuess(infoFolder, base, kNames); n <= kNames; ++n) {
        const std::string name = candidateName(base, n);
        const std::filesystem::path infoPath = infoFolder / (name + ".trashinfo");
        const std::filesystem::path target = filesFolder / name;
        const int fd = claimInfo(infoPath, info);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return failAndDropNote(errno, infoPath);
        }
        if (!flushInfo(fd, infoPath)) return failAndDropNote(errno, infoPath);
        if (betweenSteps) betweenSteps();
        if (!renameInto(source, target)) {
            const int err = errno;
            ::unlink(infoPath.c_str());
            if (err == EEXIST) continue;
            return failAndDropNote(err, err == EACCES || err == EPERM ? target : std::filesystem::path());
        }
        if (note) ::unlink(note->c_str());
        struct stat left {};
        const bool gone = ::lstat(source.c_str(), &left) != 0 && errno == ENOENT;
        const auto there = entryOf(target);
        if (gone && there && S_ISREG(there->st_mode)) return true;
        return fail(EIO, {});
    }
    return failAndDropNote(EEXIST, filesFolder / base);
}

}  // namespace ddd::platform
