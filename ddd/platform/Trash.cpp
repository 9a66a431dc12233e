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

bool writeInfo(const std::filesystem::path& info, const std::string& text) {
    const int fd = ::open(info.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ok = ::fsync(fd) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    if (!ok) ::unlink(info.c_str());
    return ok;
}

std::string candidateName(const std::string& name, unsigned n) {
    if (n == 1) return name;
    return name + "." + std::to_string(n);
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

// A note of one move: the info file's path, the trash file's path and the info text, one per
// line (the text's own lines follow). Written whole and flushed before the info file exists.
std::optional<std::filesystem::path> writeNote(const std::filesystem::path& notes,
                                               const std::filesystem::path& info,
                                               const std::filesystem::path& file, const std::string& text) {
    if (::mkdir(notes.c_str(), 0700) != 0 && errno != EEXIST) return std::nullopt;
    unsigned long long random = 0;
    fillRandomBytes(&random, sizeof random);
    char name[40];
    std::snprintf(name, sizeof name, "%016llx.move", random);
    const std::filesystem::path note = notes / name;
    if (!writeInfo(note, info.string() + "\n" + file.string() + "\n" + text)) return std::nullopt;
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

void settleNote(const std::filesystem::path& note, std::uint64_t& removed) {
    const std::optional<std::string> text = smallFile(note);
    if (!text) return;
    const std::size_t first = text->find('\n');
    const std::size_t second = first == std::string::npos ? first : text->find('\n', first + 1);
    if (second != std::string::npos) {
        const std::filesystem::path info = text->substr(0, first);
        const std::filesystem::path file = text->substr(first + 1, second - first - 1);
        const bool arrived = entryOf(file).has_value() || errno != ENOENT;
        if (!arrived && smallFile(info) == text->substr(second + 1) && ::unlink(info.c_str()) == 0) ++removed;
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
                      const std::function<void()>& betweenSteps) {
    if (path.empty()) return false;
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    if (ec || !absolute.has_filename()) return false;
    const auto st = entryOf(absolute);
    if (!st || !S_ISREG(st->st_mode)) return false;
    // The folder resolved (the file itself is not followed); the top is found from there.
    const std::filesystem::path folder = std::filesystem::canonical(absolute.parent_path(), ec);
    if (ec) return false;
    const std::filesystem::path source = folder / absolute.filename();
    const std::optional<TrashPlace> trash = trashFor(folder, st->st_dev);
    if (!trash) return false;

    const std::string original =
        trash->top.empty() ? source.string() : source.lexically_relative(trash->top).string();
    const std::string info = "[Trash Info]\nPath=" + percentEncoded(original) +
                             "\nDeletionDate=" + deletionDate() + "\n";
    const std::string base = absolute.filename().string();
    for (unsigned n = 1; n <= 10000; ++n) {
        const std::string name = candidateName(base, n);
        const std::filesystem::path infoPath = trash->folder / "info" / (name + ".trashinfo");
        const std::filesystem::path target = trash->folder / "files" / name;
        std::optional<std::filesystem::path> note;
        if (!notes.empty() && !(note = writeNote(notes, infoPath, target, info))) return false;
        const auto dropNote = [&] {
            if (note) ::unlink(note->c_str());
        };
        if (!writeInfo(infoPath, info)) {
            const int err = errno;
            dropNote();
            if (err == EEXIST) continue;
            return false;
        }
        if (betweenSteps) betweenSteps();
        if (!renameInto(source, target)) {
            const int err = errno;
            ::unlink(infoPath.c_str());
            dropNote();
            if (err == EEXIST) continue;
            return false;
        }
        dropNote();
        struct stat left {};
        const bool gone = ::lstat(source.c_str(), &left) != 0 && errno == ENOENT;
        const auto there = entryOf(target);
        return gone && there && S_ISREG(there->st_mode);
    }
    return false;
}

}  // namespace ddd::platform
