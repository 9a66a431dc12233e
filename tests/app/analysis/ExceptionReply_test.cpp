/*
 * Checks the reply made when an analysis throws. Each row's exception is rethrown, caught and
 * handed to exceptionReply while stderr is captured; then the reply, the log and the page's German
 * table are compared with the row. The table is read from the source tree, so a sentence changed
 * on one side only fails here.
 */
#include "ddd/app/analysis/ExceptionReply.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <new>
#include <stdexcept>
#include <string>
#include <system_error>

#include "ddd/common/Json.h"
#include "ddd/common/PageSentences.h"
#include "tests/support/SourceDir.h"

namespace ddd::app {
namespace {

std::string germanPageTable() {
    // A file that cannot be opened gives an empty string, which the test rules out before it
    // searches the table.
    std::ifstream in(testing::sourceDir() / "ui" / "i18n" / "de.json", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Whatever an analysis throws, the page gets a sentence of its German table, which it shows in
// its own language, and the exception's words reach only the log.
TEST(ExceptionReply, ThePageGetsASentenceOfItsTablesAndTheLogTheWords) {
    struct Row {
        const char* name;
        std::exception_ptr thrown;
        const char* failed;
        const char* sentence;
    };
    // The offered sentence stands for ordinary errors. For bad_alloc and length_error the one
    // about memory replaces it, whichever the caller offered.
    const Row rows[] = {
        {"parser words", std::make_exception_ptr(std::runtime_error("unexpected tag 0x0522 at /home/x/a.ddd")),
         sentence::kAnalysisFailed, sentence::kAnalysisFailed},
        {"system error", std::make_exception_ptr(std::system_error(std::make_error_code(std::errc::io_error), "read")),
         sentence::kCardReadFailed, sentence::kCardReadFailed},
        {"memory", std::make_exception_ptr(std::bad_alloc()), sentence::kAnalysisFailed, sentence::kOutOfMemory},
        {"container too large", std::make_exception_ptr(std::length_error("vector::_M_realloc_insert")),
         sentence::kCardReadFailed, sentence::kOutOfMemory},
    };
    const std::string table = germanPageTable();
    ASSERT_FALSE(table.empty());
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        try {
            // Rethrowing keeps the exception's real type, by which the memory cases can be told
            // apart.
            std::rethrow_exception(row.thrown);
        } catch (const std::exception& e) {
            ::testing::internal::CaptureStderr();
            const std::string reply = exceptionReply("analysis", e, row.failed);
            const std::string log = ::testing::internal::GetCapturedStderr();
            // Comparing the whole reply leaves no room for the exception's own words.
            EXPECT_EQ(reply, "{\"ok\":false,\"error\":" + jsonString(row.sentence) + "}");
            EXPECT_NE(log.find(std::string("DIAG: analysis failed: ") + e.what()), std::string::npos) << log;
            // The colon before and the comma and line end after make this match a value of the
            // table, not a key.
            EXPECT_NE(table.find(": " + jsonString(row.sentence) + ",\n"), std::string::npos)
                << row.sentence << " is no text of the page";
        }
    }
}

}  // namespace
}  // namespace ddd::app
