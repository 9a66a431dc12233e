// The test program's entry: GoogleTest, with what keeps a run honest about what it checked.
// - A prerequisite that is installed but does not work (a browser that ends while it starts) fails
//   the running test (tests/support/Prerequisites.h); only one that is not installed is a skip.
// - With CI=true the test command has installed every prerequisite, so a skipped test fails the
//   run: there a skip could only hide that the test checked nothing.
// - With DDD_TEST_RESULTS naming a folder, the run writes GoogleTest's results there as JSON,
//   named after its filter (or DDD_TEST_RESULTS_NAME); the test command counts the passed, failed
//   and skipped cases from them.

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tests/support/Prerequisites.h"

// The sanitizer runtime of Debian's clang takes a dynamic TLS block (a library the program loads
// at run time) that happens to begin 16 bytes into a page for a block of a glibc older than 2.25,
// reads a range from the two words before it, and its leak check then dies at exit ("Tracer caught
// signal 11") after tests that passed. Not tracking those blocks keeps the leak check whole: glibc
// allocates them on the heap, where the check still reaches them through each thread's own TLS.
#if defined(__SANITIZE_ADDRESS__)
#define DDD_TESTS_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define DDD_TESTS_ASAN 1
#endif
#endif
#ifdef DDD_TESTS_ASAN
extern "C" const char* __asan_default_options() { return "intercept_tls_get_addr=0"; }
#endif

namespace {

void failRunningTest(const std::string& what) { ADD_FAILURE() << what; }

std::string skipReason(const ::testing::TestResult& result) {
    for (int i = 0; i < result.total_part_count(); ++i) {
        const ::testing::TestPartResult& part = result.GetTestPartResult(i);
        if (part.skipped()) return part.message();
    }
    return {};
}

// Turns a skipped test into a failed one. Called before the framework's own printer hears of the
// test's end (the framework tells its listeners of an end in the reverse order of their joining),
// so the printed verdict, the exit code and the results file all say failed.
class SkipFailsInCi : public ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo& test) override {
        if (!test.result()->Skipped()) return;
        ADD_FAILURE() << "skipped in a CI run (CI=true), where the test command installs every prerequisite: "
                      << skipReason(*test.result());
    }
};

// The value of the last "--gtest_<name>=" argument, else the GTEST_<NAME> variable's; read before
// the framework takes its arguments, because it opens its results file while it does.
std::string flagValue(int argc, char** argv, const char* name, const char* variable) {
    const std::string prefix = std::string("--gtest_") + name + "=";
    std::string value;
    if (const char* set = std::getenv(variable)) value = set;
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], prefix.c_str(), prefix.size()) == 0) value = argv[i] + prefix.size();
    return value;
}

bool listsTests(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--gtest_list_tests") == 0) return true;
    return false;
}

// "json:<folder>/<filter>.json", the filter's characters other than letters, digits, ".", "_"
// and "-" as "_": each test of the test command runs its own filter.
std::string resultsOutput(const std::string& folder, std::string filter) {
    if (filter.empty()) filter = "*";
    for (char& c : filter)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '_' && c != '-') c = '_';
    return "json:" + folder + "/" + filter + ".json";
}

}  // namespace

int main(int argc, char** argv) {
    const char* results = std::getenv("DDD_TEST_RESULTS");
    if (results != nullptr && *results != '\0' && !listsTests(argc, argv) &&
        flagValue(argc, argv, "output", "GTEST_OUTPUT").empty()) {
        // A run of several suites together, or of a long suite's shard, is named by its test
        // (cmake/SuiteTests.cmake): its filter would be too long for a file name.
        const char* named = std::getenv("DDD_TEST_RESULTS_NAME");
        GTEST_FLAG_SET(output, resultsOutput(results, named != nullptr && *named != '\0'
                                                          ? std::string(named)
                                                          : flagValue(argc, argv, "filter", "GTEST_FILTER")));
    }
    ::testing::InitGoogleTest(&argc, argv);
    ddd::testing::setFailureReporter(failRunningTest);
    if (const char* ci = std::getenv("CI"); ci != nullptr && std::strcmp(ci, "true") == 0)
        ::testing::UnitTest::GetInstance()->listeners().Append(new SkipFailsInCi);
    return RUN_ALL_TESTS();
}
