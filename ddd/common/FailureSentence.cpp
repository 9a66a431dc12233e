/*
 * Turns an exception or an error code into a sentence for the page: exceptionSentence logs the raw
 * text, sorts by dynamic type and hands file system errors to fileCauseSentence.
 */
#include "ddd/common/FailureSentence.h"

#include <cerrno>
#include <filesystem>
#include <new>
#include <system_error>

#include "ddd/common/Diag.h"
#include "ddd/common/PageSentences.h"

namespace ddd::app {

std::string fileCauseSentence(const std::error_code& ec, const std::string& path) {
    // The cause sentences end in the path, so without one even a known code gives the general
    // sentence.
    if (path.empty()) return sentence::kUnknownError;
    if (ec == std::errc::permission_denied || ec == std::errc::operation_not_permitted ||
        ec == std::errc::read_only_file_system)
        return sentence::kCauseAccessDenied + path;
    if (ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory)
        return sentence::kCauseNotFound + path;
    if (ec == std::errc::filename_too_long) return sentence::kCauseNameTooLong + path;
    // std::errc has no quota value, so EDQUOT is compared by number.
    if (ec == std::errc::no_space_on_device || ec.value() == EDQUOT) return sentence::kCauseDiskFull + path;
    return sentence::kCauseFileError + path;
}

std::string exceptionSentence(const std::exception& e) {
    logDiag((std::string("failure: ") + e.what()).c_str());
    if (const auto* fs = dynamic_cast<const std::filesystem::filesystem_error*>(&e)) {
        // When an operation names two paths, as a rename does, the first is shown.
        const std::filesystem::path& named = fs->path1().empty() ? fs->path2() : fs->path1();
        return fileCauseSentence(fs->code(), named.string());
    }
    if (dynamic_cast<const std::bad_alloc*>(&e) != nullptr) return sentence::kNotEnoughMemory;
    return sentence::kUnknownError;
}

}  // namespace ddd::app
