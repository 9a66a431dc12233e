/*
 * Checks which page sentence an exception turns into. A filesystem_error that names a path gives a
 * cause picked by its error code, with the path appended; bad_alloc has a sentence of its own, and
 * the other exceptions tried here end in the one for an unknown error.
 */
#include "ddd/common/FailureSentence.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <new>
#include <stdexcept>
#include <string>
#include <system_error>

#include "ddd/common/PageSentences.h"

namespace {

using ddd::app::exceptionSentence;
namespace fs = std::filesystem;

fs::filesystem_error fileError(std::errc code, const std::string& path) {
    return fs::filesystem_error("cannot copy file", fs::path(path), std::make_error_code(code));
}

// The page shows a sentence of its table, never the library's English text.
TEST(FailureSentence, FileFailuresNameTheirCauseAndFileOthersTheirKind) {
    namespace s = ddd::sentence;
    const std::string path = "/media/usb/2023/a.ddd";
    const struct {
        std::errc code;
        std::string want;
    } files[] = {
        {std::errc::permission_denied, s::kCauseAccessDenied + path},
        {std::errc::read_only_file_system, s::kCauseAccessDenied + path},
        {std::errc::no_such_file_or_directory, s::kCauseNotFound + path},
        {std::errc::no_space_on_device, s::kCauseDiskFull + path},
        {std::errc::filename_too_long, s::kCauseNameTooLong + path},
        {std::errc::io_error, s::kCauseFileError + path},
    };
    for (const auto& c : files) EXPECT_EQ(exceptionSentence(fileError(c.code, path)), c.want) << path;

    // The first path is empty here, so the sentence has to name the second one.
    const fs::filesystem_error secondPathOnly("cannot copy", fs::path(), fs::path("/t/b.ddd"),
                                              std::make_error_code(std::errc::permission_denied));
    EXPECT_EQ(exceptionSentence(secondPathOnly), s::kCauseAccessDenied + std::string("/t/b.ddd"));
    // Without a path there is no file to name, so io_error gives the unknown error here although
    // it gives kCauseFileError in the table above.
    EXPECT_EQ(exceptionSentence(fs::filesystem_error("x", std::make_error_code(std::errc::io_error))),
              s::kUnknownError);
    EXPECT_EQ(exceptionSentence(std::bad_alloc()), s::kNotEnoughMemory);
    EXPECT_EQ(exceptionSentence(std::runtime_error("vector::_M_range_check")), s::kUnknownError);
    // system_error is the base of filesystem_error; a code alone does not earn a file cause.
    EXPECT_EQ(exceptionSentence(std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again))),
              s::kUnknownError);
}

}  // namespace
