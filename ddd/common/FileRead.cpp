#include "ddd/common/FileRead.h"

#include <limits>
#include <new>

#include "ddd/platform/InputFile.h"
#include "ddd/platform/ReadHook.h"

namespace ddd {

namespace {

// Bytes go through a piece on the stack into storage reserved from the file size: the
// buffer is never zero-filled first, which for many downloads costs as much as the read.
constexpr std::size_t kReadPiece = 65536;

std::error_code tooLarge() { return std::make_error_code(std::errc::file_too_large); }

// Reads until the end of the file, whatever size it reported at the start: a file that shrank
// gives what was read, one that grew is read on and checked against the limit piece by piece.
template <class Buffer>
bool readWhole(const std::filesystem::path& path, Buffer& out, std::error_code& ec,
               std::uint64_t limit, platform::FileStatus* opened = nullptr) {
    platform::InputFile file;
    if (!file.open(path, ec)) return false;
    if (opened != nullptr) *opened = file.statusAtOpen();
    const std::uint64_t size = file.statusAtOpen().size;
    if (size > limit) {
        ec = tooLarge();
        return false;
    }
    if (size > out.max_size()) throw std::bad_alloc();
    out.clear();
    out.reserve(static_cast<std::size_t>(size));

    char piece[kReadPiece];
    for (;;) {
        const std::int64_t got = file.read(piece, sizeof piece, ec);
        if (got < 0) return false;
        if (got == 0) {
            platform::testing::afterRead(path);
            return true;
        }
        const std::uint64_t total = out.size() + static_cast<std::uint64_t>(got);
        if (total > limit ||
            total > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            ec = tooLarge();
            return false;
        }
        const auto* bytes = reinterpret_cast<const typename Buffer::value_type*>(piece);
        out.insert(out.end(), bytes, bytes + got);
        // A read that stops short exactly at the size the open found is at the end: the read
        // that would only confirm it is left out (a fifth of the system calls of a small
        // download). A file that grew or shrank since the open is read on to its end.
        if (static_cast<std::uint64_t>(got) < sizeof piece && total == size) {
            platform::testing::afterRead(path);
            return true;
        }
    }
}

template <class Buffer>
bool readInto(const std::filesystem::path& path, Buffer& out, std::error_code& ec,
              std::uint64_t limit,
              bool (*worker)(const std::filesystem::path&, Buffer&, std::error_code&,
                             std::uint64_t)) {
    out.clear();
    ec.clear();
    if (worker(path, out, ec, limit)) return true;
    Buffer().swap(out);
    return false;
}

}  // namespace

namespace detail {

bool readWholeFileBytes(const std::filesystem::path& path, std::vector<std::uint8_t>& bytes,
                        std::error_code& ec, std::uint64_t limit) {
    return readWhole(path, bytes, ec, limit);
}

bool readWholeFile(const std::filesystem::path& path, std::string& text, std::error_code& ec,
                   std::uint64_t limit) {
    return readWhole(path, text, ec, limit);
}

}  // namespace detail

bool readFileBytes(const std::filesystem::path& path, std::vector<std::uint8_t>& bytes,
                   std::error_code& ec, std::uint64_t limit) {
    return readInto(path, bytes, ec, limit, &detail::readWholeFileBytes);
}

bool readFileText(const std::filesystem::path& path, std::string& text, std::error_code& ec,
                  std::uint64_t limit) {
    return readInto(path, text, ec, limit, &detail::readWholeFile);
}

bool readFileBytes(const std::filesystem::path& path, std::vector<std::uint8_t>& bytes,
                   std::error_code& ec, std::uint64_t limit, platform::FileStatus& opened) {
    bytes.clear();
    ec.clear();
    if (readWhole(path, bytes, ec, limit, &opened)) return true;
    std::vector<std::uint8_t>().swap(bytes);
    return false;
}

std::vector<std::uint8_t> readFileOrEmpty(const std::string& utf8Path) noexcept {
    try {
        std::vector<std::uint8_t> bytes;
        std::error_code ec;
        if (readFileBytes(std::filesystem::path(utf8Path), bytes, ec, kReadLimit)) return bytes;
    } catch (const std::exception&) {
        // A path that cannot be made, or memory running out: an unreadable file for the caller.
    }
    return {};
}

}  // namespace ddd
