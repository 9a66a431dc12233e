/*
 * Maps a failed file step to one fixed cause followed by the path or folder it concerns. After a
 * write, failedWriteSentence translates the error code when one is set and otherwise lets
 * probeWriteCause inspect the disk. Sources are checked separately, by existence alone.
 */
#include "ddd/app/documents/WriteCause.h"

#include <cerrno>
#include <climits>

#include "ddd/platform/FileStatus.h"

namespace ddd::app {

std::string writeCauseSentence(const std::error_code& ec, const std::filesystem::path& path) {
    const std::string folder = path.parent_path().string();
    if (ec == std::errc::permission_denied || ec == std::errc::operation_not_permitted ||
        ec == std::errc::read_only_file_system)
        return sentence::kCauseFolderNotWritable + folder;
    if (ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory)
        return sentence::kCauseFolderMissing + folder;
    if (ec == std::errc::filename_too_long) return sentence::kCauseNameTooLong + path.string();
    // The quota error is compared by its raw number because std::errc has no name for it.
    if (ec == std::errc::no_space_on_device || ec.value() == EDQUOT) return sentence::kCauseDiskFull + path.string();
    if (ec == std::errc::file_exists) return sentence::kCauseNoFreeName + path.string();
    return sentence::kCauseWriteFailed + path.string();
}

std::string failedWriteSentence(const std::error_code& ec, const std::filesystem::path& path) {
    // A code without a case of its own still ends here, with the general sentence; the disk is not
    // probed then.
    if (ec) return writeCauseSentence(ec, path);
    if (std::string cause = probeWriteCause(path); !cause.empty()) return cause;
    return sentence::kCauseWriteFailed + path.string();
}

std::string probeWriteCause(const std::filesystem::path& path) {
    // A bare name such as "a.csv" has an empty parent path, so the current folder is tested
    // instead.
    const std::filesystem::path folder = path.parent_path().empty() ? std::filesystem::path(".") : path.parent_path();
    if (path.filename().string().size() > NAME_MAX) return sentence::kCauseNameTooLong + path.string();
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec)) return sentence::kCauseFolderMissing + folder.string();
    if (platform::probeFolderWritable(folder) != 0) return sentence::kCauseFolderNotWritable + folder.string();
    return {};
}

std::string missingSourceSentence(const std::vector<std::string>& files) {
    for (const std::string& file : files) {
        // With an error code, exists does not throw; a file whose status cannot be read counts as
        // gone.
        std::error_code ec;
        if (!std::filesystem::exists(file, ec)) return sentence::kCauseSourceGone + file;
    }
    return {};
}

}  // namespace ddd::app
