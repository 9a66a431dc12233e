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

std::filesystem::path homeTrash() {
    const char* data = ::getenv("XDG_DATA_HOME");
    if (data != nullptr && *data == '/') return std::filesystem::path(data) / "Trash";
    const char* home = ::getenv("HOME");
    if (home == nullptr || *home != '/') return {};
    return std::filesystem::path(home) / ".local" / "share" / "Trash";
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
    const std::filesystem::path home = homeTrash();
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

}  // namespace

bool moveToRecycleBin(const std::filesystem::path& path) {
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
        if (!writeInfo(infoPath, info)) {
            if (errno == EEXIST) continue;
            return false;
        }
        const std::filesystem::path target = trash->folder / "files" / name;
        if (!renameInto(source, target)) {
            const int err = errno;
            ::unlink(infoPath.c_str());
            if (err == EEXIST) continue;
            return false;
        }
        struct stat left {};
        const bool gone = ::lstat(source.c_str(), &left) != 0 && errno == ENOENT;
        const auto there = entryOf(target);
        return gone && there && S_ISREG(there->st_mode);
    }
    return false;
}

}  // namespace ddd::platform
