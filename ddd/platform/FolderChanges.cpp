/*
 * Turns inotify events into ChangeRecords and tells how a folder's file system suits such
 * watching. A FolderChanges is opened first, then given folders to watch; after that one thread
 * alternates wait and read, and signalStop makes wait return. The decoder and encoder share one
 * flag table, so they stay each other's inverse for the flags listed there.
 */
#include "ddd/platform/FolderChanges.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "ddd/platform/LastError.h"

namespace ddd::platform {

namespace {

// The last two flags are not events but conditions on adding the watch: only a folder, and not
// through a link. Overflow, ignored and unmount records arrive unasked, so they are missing here
// yet present in kFlags.
constexpr std::uint32_t kWatchMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                     IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB | IN_DELETE_SELF |
                                     IN_MOVE_SELF | IN_ONLYDIR | IN_DONT_FOLLOW;

struct FlagPair {
    std::uint32_t kernel;
    std::uint32_t ours;
};
// Read in both directions, by decoding and encoding. A kernel bit without a row here is dropped
// silently.
constexpr FlagPair kFlags[] = {
    {IN_CREATE, changeCreated},         {IN_DELETE, changeDeleted},
    {IN_MOVED_FROM, changeMovedFrom},   {IN_MOVED_TO, changeMovedTo},
    {IN_MODIFY, changeModified},        {IN_CLOSE_WRITE, changeClosedWrite},
    {IN_ATTRIB, changeAttributes},      {IN_DELETE_SELF, changeDeletedSelf},
    {IN_MOVE_SELF, changeMovedSelf},    {IN_ISDIR, changeIsFolder},
    {IN_Q_OVERFLOW, changeOverflow},    {IN_IGNORED, changeIgnored},
    {IN_UNMOUNT, changeUnmounted},
};

void closeFd(int& fd) {
    if (fd >= 0) ::close(fd);
    // The reset makes a second close harmless, as after a failed open followed by the destructor.
    fd = -1;
}

}  // namespace

std::vector<ChangeRecord> decodeChangeRecords(std::span<const std::uint8_t> bytes) {
    std::vector<ChangeRecord> records;
    std::size_t offset = 0;
    while (offset + sizeof(inotify_event) <= bytes.size()) {
        inotify_event head;
        // Copied out because the bytes may not be aligned for the struct.
        std::memcpy(&head, bytes.data() + offset, sizeof head);
        // The length includes the padding after the name: a 16-byte head with len 16 puts the next
        // record at 32.
        const std::size_t next = offset + sizeof head + head.len;
        if (next > bytes.size()) break;
        ChangeRecord record;
        record.watch = head.wd;
        record.cookie = head.cookie;
        for (const FlagPair& pair : kFlags) {
            if ((head.mask & pair.kernel) != 0) record.flags |= pair.ours;
        }
        const char* name = reinterpret_cast<const char*>(bytes.data() + offset + sizeof head);
        // The kernel pads names with NULs, so the name ends at the first one; a len of 0 gives an
        // empty name.
        record.name.assign(name, ::strnlen(name, head.len));
        records.push_back(std::move(record));
        offset = next;
    }
    return records;
}

std::vector<std::uint8_t> encodeChangeRecord(const ChangeRecord& record) {
    inotify_event head{};
    head.wd = record.watch;
    head.cookie = record.cookie;
    for (const FlagPair& pair : kFlags) {
        if ((record.flags & pair.ours) != 0) head.mask |= pair.kernel;
    }
    // Rounds up to a multiple of 16 with room for at least one NUL: 5 characters take 16 bytes, 15
    // take 16, and 16 take 32.
    head.len = record.name.empty() ? 0 : static_cast<std::uint32_t>((record.name.size() + 16) & ~15u);
    std::vector<std::uint8_t> bytes(sizeof head + head.len, 0);
    std::memcpy(bytes.data(), &head, sizeof head);
    std::memcpy(bytes.data() + sizeof head, record.name.data(), record.name.size());
    return bytes;
}

FolderChanges::~FolderChanges() {
    closeFd(notify_);
    closeFd(stop_);
}

bool FolderChanges::open(std::error_code& ec) {
    // Non-blocking mode is what lets read() drain the queue and stop at EAGAIN.
    notify_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (notify_ < 0) {
        ec = lastError();
        return false;
    }
    stop_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (stop_ < 0) {
        ec = lastError();
        closeFd(notify_);
        return false;
    }
    ec.clear();
    return true;
}

int FolderChanges::watchFolder(const std::string& path, std::error_code& ec) {
    const int watch = ::inotify_add_watch(notify_, path.c_str(), kWatchMask);
    if (watch < 0) {
        ec = lastError();
        return -1;
    }
    ec.clear();
    return watch;
}

// The kernel answers with an ignored record for this watch, so read may still deliver records
// under its number.
void FolderChanges::unwatch(int watch) { ::inotify_rm_watch(notify_, watch); }

FolderChanges::Wake FolderChanges::wait(int timeoutMs, std::error_code& ec) {
    pollfd fds[2] = {{stop_, POLLIN, 0}, {notify_, POLLIN, 0}};
    for (;;) {
        const int ready = ::poll(fds, 2, timeoutMs);
        // A signal restarts the wait with the full timeout.
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) {
            ec = lastError();
            return Wake::failed;
        }
        ec.clear();
        if (ready == 0) return Wake::timeout;
        // Tested before the changes so that a busy folder cannot delay the stop. Nothing reads
        // stop_ empty, so each later wait returns stop as well.
        if ((fds[0].revents & POLLIN) != 0) return Wake::stop;
        if ((fds[1].revents & POLLIN) != 0) return Wake::changes;
        ec = std::make_error_code(std::errc::io_error);
        return Wake::failed;
    }
}

bool FolderChanges::read(std::vector<ChangeRecord>& out, std::error_code& ec) {
    // One record must fit whole or the kernel refuses the read; a head and the longest name need
    // under 300 bytes. The buffer is a member so that later calls reuse its memory.
    buffer_.resize(64 * 1024);
    for (;;) {
        const ssize_t got = ::read(notify_, buffer_.data(), buffer_.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        if (got <= 0) {
            ec = got == 0 ? std::make_error_code(std::errc::io_error) : lastError();
            return false;
        }
        // The kernel hands out whole records only, so each read can be decoded by itself. Records
        // appended before a later error stay in out.
        for (ChangeRecord& record :
             decodeChangeRecords(std::span(buffer_.data(), static_cast<std::size_t>(got)))) {
            out.push_back(std::move(record));
        }
    }
    ec.clear();
    return true;
}

void FolderChanges::signalStop() {
    if (stop_ < 0) return;
    const std::uint64_t one = 1;
    // The result can be ignored: the write would block only with the counter near its maximum, and
    // then the descriptor is readable already.
    [[maybe_unused]] const ssize_t written = ::write(stop_, &one, sizeof one);
}

FileSystemKind fileSystemKind(const std::string& path) {
    struct statfs info {};
    if (::statfs(path.c_str(), &info) != 0) return FileSystemKind::unknown;
    // Inotify reports only what passes through this machine's kernel, so changes other hosts make
    // on the network types stay unseen, and pseudo file systems do not report theirs reliably.
    // FUSE counts as remote even for a local disk, as the type does not tell.
    switch (static_cast<std::uint64_t>(info.f_type)) {
        case 0x6969:      // NFS
        case 0x517B:      // SMB
        case 0xFF534D42:  // CIFS
        case 0xFE534D42:  // SMB2
        case 0x65735546:  // FUSE
        case 0x01021997:  // 9P
        case 0x00C36400:  // Ceph
        case 0x5346414F:  // AFS
        case 0x6B414653:  // kAFS
        case 0x564C:      // NCP
            return FileSystemKind::remote;
        case 0x9FA0:      // proc
        case 0x62656572:  // sysfs
        case 0x1CD1:      // devpts
        case 0x27E0EB:    // cgroup
        case 0x63677270:  // cgroup2
        case 0x64626720:  // debugfs
        case 0x74726163:  // tracefs
        case 0x73636673:  // securityfs
        case 0x42494E4D:  // binfmt_misc
        case 0x6E736673:  // nsfs
        case 0xCAFE4A11:  // bpf
            return FileSystemKind::pseudo;
        default:
            // Any type not listed above is taken as local.
            return FileSystemKind::local;
    }
}

bool folderDevice(const std::string& path, std::uint64_t& device) {
    struct stat info {};
    // lstat makes a link to a folder fail the check; device is then left unchanged.
    if (::lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
    device = static_cast<std::uint64_t>(info.st_dev);
    return true;
}

std::int64_t folderTime(const std::string& path) {
    struct stat info {};
    // Follows a link, unlike folderDevice. A folder's time moves when entries are added, removed
    // or renamed, not when a file inside is rewritten.
    if (::stat(path.c_str(), &info) != 0) return 0;
    return static_cast<std::int64_t>(info.st_mtim.tv_sec);
}

}  // namespace ddd::platform
