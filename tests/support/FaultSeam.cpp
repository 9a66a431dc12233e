/*
 * Puts a fault check in front of the real file steps. Each override first passes its step and path
 * to one shared check, which counts the call, runs the hook and looks for a planned fault; only
 * without one does the base class do the work. Path steps and open-folder steps share one counter
 * per kind, so a status followed by a statusIn is calls 1 and 2 of the same step.
 */
#include "tests/support/FaultSeam.h"

namespace ddd::testing {

// Counts the call before anything else, so numbers start at 1 and failed calls count too. The hook
// runs before the faults are searched, so a fault it adds for this very call still takes effect.
// Without a match, ec is left untouched.
bool FaultSeam::fails(FileStep step, const std::filesystem::path& path, std::error_code& ec) {
    const int call = ++calls_[step];
    if (before) before(step, path, call);
    for (const Fault& fault : faults) {
        if (fault.step == step && fault.call == call) {
            ec = {fault.error, std::system_category()};
            return true;
        }
    }
    return false;
}

bool FaultSeam::read(const std::filesystem::path& path, std::vector<std::uint8_t>& bytes,
                     std::error_code& ec, std::uint64_t limit) {
    return !fails(FileStep::read, path, ec) && FileSeam::read(path, bytes, ec, limit);
}

bool FaultSeam::writeNew(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                         std::int64_t mtimeNs, std::error_code& ec) {
    if (fails(FileStep::writeNew, path, ec)) {
        // The disk filled up inside the copy: part of it was written, then the write failed.
        std::error_code ignored;
        // The base call gets its own error code, so the planned error in ec survives. Half the
        // bytes are written, 2 of 5 for example, and removed again only if that write succeeded.
        // The qualified remove bypasses the override here, so this cleanup does not count as a
        // remove step.
        if (FileSeam::writeNew(path, bytes.first(bytes.size() / 2), mtimeNs, ignored)) {
            FileSeam::remove(path, ignored);
        }
        return false;
    }
    return FileSeam::writeNew(path, bytes, mtimeNs, ec);
}

bool FaultSeam::flushFileSystem(const std::filesystem::path& folder, std::error_code& ec) {
    return !fails(FileStep::flushFileSystem, folder, ec) && FileSeam::flushFileSystem(folder, ec);
}

bool FaultSeam::renameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to,
                                std::error_code& ec) {
    // The fault check sees the source path, while the hook after a successful rename gets the
    // target.
    if (fails(FileStep::rename, from, ec) || !FileSeam::renameNoReplace(from, to, ec)) return false;
    if (afterRename) afterRename(to);
    return true;
}

bool FaultSeam::remove(const std::filesystem::path& path, std::error_code& ec) {
    return !fails(FileStep::remove, path, ec) && FileSeam::remove(path, ec);
}

platform::FileState FaultSeam::status(const std::filesystem::path& path, std::error_code& ec) {
    // A failed status returns a default state, so the caller has to look at ec to tell it apart
    // from a real answer.
    if (fails(FileStep::status, path, ec)) return {};
    return FileSeam::status(path, ec);
}

platform::FileState FaultSeam::statusIn(const platform::FolderAt& folder, const char* name, std::error_code& ec) {
    if (fails(FileStep::status, *folder.path / name, ec)) return {};
    return FileSeam::statusIn(folder, name, ec);
}

bool FaultSeam::writeNewIn(const platform::FolderAt& folder, const char* name, std::span<const std::uint8_t> bytes,
                           std::int64_t mtimeNs, std::error_code& ec) {
    // The path is joined only for the hook and the check; the work itself stays on the open folder
    // and the bare name.
    if (fails(FileStep::writeNew, *folder.path / name, ec)) {
        std::error_code ignored;
        if (FileSeam::writeNewIn(folder, name, bytes.first(bytes.size() / 2), mtimeNs, ignored)) {
            FileSeam::removeIn(folder, name, ignored);
        }
        return false;
    }
    return FileSeam::writeNewIn(folder, name, bytes, mtimeNs, ec);
}

bool FaultSeam::flushFileSystemIn(const platform::FolderAt& folder, std::error_code& ec) {
    return !fails(FileStep::flushFileSystem, *folder.path, ec) && FileSeam::flushFileSystemIn(folder, ec);
}

bool FaultSeam::renameNoReplaceIn(const platform::FolderAt& folder, const char* from, const char* to,
                                  std::error_code& ec) {
    if (fails(FileStep::rename, *folder.path / from, ec) || !FileSeam::renameNoReplaceIn(folder, from, to, ec)) {
        return false;
    }
    if (afterRename) afterRename(*folder.path / to);
    return true;
}

bool FaultSeam::removeIn(const platform::FolderAt& folder, const char* name, std::error_code& ec) {
    return !fails(FileStep::remove, *folder.path / name, ec) && FileSeam::removeIn(folder, name, ec);
}

}  // namespace ddd::testing
