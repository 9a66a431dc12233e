// The order in which ctest starts the tests (cmake/TestCosts.cmake, tools/test-costs.txt): ctest
// starts a test the table lacks first, then the costliest, in a fresh build folder, whether a test
// is defined by the project or only when ctest reads the tests; this build's tests carry the
// table's figures; and tools/test-costs.py refreshes the table from a run's junit files. A suite
// the table makes long runs in shards (cmake/SuiteTests.cmake) that together run each of its cases
// once, and whose cases tools/test-counts.py counts.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "ddd/common/FileRead.h"
#include "ddd/platform/Process.h"
#include "tests/support/JsonRead.h"
#include "tests/support/SourceDir.h"
#include "tests/support/TempDir.h"
#include "tests/support/Waits.h"

namespace {

namespace fs = std::filesystem;
using ddd::testing::sourceDir;
using ddd::testing::TempDir;

bool installed(const std::string& tool) {
    return ddd::platform::runAndCapture({"sh", "-c", "command -v " + tool}).exitCode == 0;
}

std::string fileText(const fs::path& path) {
    std::string text;
    std::error_code ec;
    ddd::readFileText(path, text, ec, ddd::kNoReadLimit);
    return text;
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// The table's rows as name -> {release s, sanitizer s}.
std::map<std::string, std::pair<double, double>> tableRows(const std::string& text) {
    std::map<std::string, std::pair<double, double>> rows;
    for (const std::string& line : lines(text)) {
        if (line.empty() || line[0] == '#') continue;
        const auto first = line.find('\t');
        const auto second = line.find('\t', first + 1);
        rows[line.substr(second + 1)] = {std::stod(line.substr(0, first)),
                                         std::stod(line.substr(first + 1, second - first - 1))};
    }
    return rows;
}

// A project of five tests that each write their name to order.txt: four defined by the project
// (one named like an ordinary user's run, one the table lacks), one only when ctest reads the tests
// (as the page tests and the suites are); the table also names a test that no longer exists.
void writeProject(const TempDir& dir, int column) {
    const std::string source = sourceDir().string();
    dir.write("table.txt",
              "# release\tsanitizer\ttest\n"
              "1.0\t120.0\tSuite/Param.Case/1\n"
              "90.0\t80.0\tordinary user: Quick.Case\n"
              "5.0\t50.0\tslow\n"
              "60.0\t1.0\tfast\n"
              "99.0\t99.0\tgone.Test\n");
    dir.write("project/CMakeLists.txt",
              "cmake_minimum_required(VERSION 3.22)\nproject(costs NONE)\nenable_testing()\n"
              "set(log ${CMAKE_BINARY_DIR}/order.txt)\n"
              "foreach(name slow fast unlisted \"ordinary user: Quick.Case\")\n"
              "  add_test(NAME \"${name}\" COMMAND sh -c \"echo '${name}' >> '${log}'\")\n"
              "endforeach()\n"
              "file(WRITE ${CMAKE_BINARY_DIR}/late.cmake \"add_test([=[Suite/Param.Case/1]=] sh -c "
              "\\\"echo Suite/Param.Case/1 >> '${log}'\\\")\\n\")\n"
              "set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${CMAKE_BINARY_DIR}/late.cmake)\n"
              "file(WRITE ${CMAKE_BINARY_DIR}/costs.cmake \"include(" + source +
                  "/cmake/TestCosts.cmake)\\nddd_test_costs(" + dir.path().string() + "/table.txt " +
                  std::to_string(column) + ")\\n\")\n"
              "set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${CMAKE_BINARY_DIR}/costs.cmake)\n"
              "include(" + source + "/cmake/TestCosts.cmake)\n"
              "get_property(tests DIRECTORY PROPERTY TESTS)\n"
              "ddd_test_costs(" + dir.path().string() + "/table.txt " + std::to_string(column) +
                  " TESTS ${tests})\n");
}

struct Order {
    int column;
    std::vector<std::string> started;
};

TEST(TestCosts, CtestStartsTheCostliestFirstInAFreshFolder) {
    if (!installed("cmake") || !installed("ctest")) GTEST_SKIP() << "cmake and ctest are not installed";
    const Order cases[] = {
        {2, {"unlisted", "Suite/Param.Case/1", "ordinary user: Quick.Case", "slow", "fast"}},
        {1, {"unlisted", "ordinary user: Quick.Case", "fast", "slow", "Suite/Param.Case/1"}},
    };
    for (const Order& c : cases) {
        const TempDir dir;
        writeProject(dir, c.column);
        const fs::path build = dir.path() / "build";
        const auto configure = ddd::platform::runAndCapture(
            {"cmake", "-S", (dir.path() / "project").string(), "-B", build.string()}, true);
        ASSERT_EQ(configure.exitCode, 0) << configure.output << configure.errors;
        const auto run = ddd::platform::runAndCapture({"ctest", "--test-dir", build.string()}, true);
        ASSERT_EQ(run.exitCode, 0) << run.output << run.errors;
        EXPECT_EQ(lines(fileText(build / "order.txt")), c.started) << "column " << c.column;
    }
}

// Which kind of ctest test a name is, for the check that each kind carries its cost.
std::string kindOf(const std::string& name, bool page) {
    if (name.rfind("ordinary user: ", 0) == 0) return "ordinary user";
    if (name.find('/') != std::string::npos) return "parameterised case";
    if (name.rfind("suites ", 0) == 0) return "short suites together";
    if (name.find(" shard ") != std::string::npos) return "shard of a long suite";
    return page ? "page suite" : "suite";
}

TEST(TestCosts, ThisBuildsTestsCarryTheTablesFigures) {
    if (!installed("ctest")) GTEST_SKIP() << "ctest is not installed";
    const fs::path build = fs::path(ddd::platform::ownExecutable()).parent_path();
    const auto listing =
        ddd::platform::runAndCapture({"ctest", "--test-dir", build.string(), "--show-only=json-v1"}, true);
    ASSERT_EQ(listing.exitCode, 0) << listing.errors;
    const auto json = ddd::testing::parseJson(listing.output);
    ASSERT_TRUE(json.has_value());
    const auto table = tableRows(fileText(sourceDir() / "tools/test-costs.txt"));
    ASSERT_FALSE(table.empty());

    // The cost of a test the table lacks (cmake/TestCosts.cmake): above every figure of the table.
    const double unmeasured = 100000;
    std::map<std::string, int> costedByKind;
    const auto& tests = (*json)["tests"];
    for (std::size_t i = 0; i < tests.size(); ++i) {
        const std::string name = tests[i]["name"].text;
        double cost = 0;
        bool page = false;
        const auto& properties = tests[i]["properties"];
        for (std::size_t p = 0; p < properties.size(); ++p) {
            if (properties[p]["name"].text == "COST") cost = properties[p]["value"].number;
            if (properties[p]["name"].text != "LABELS") continue;
            const auto& labels = properties[p]["value"];
            for (std::size_t l = 0; l < labels.size(); ++l) page = page || labels[l].text == "page";
        }
        const auto row = table.find(name);
        if (row == table.end()) {
            EXPECT_EQ(cost, unmeasured) << name << " is not in the table and does not start first";
            continue;
        }
        const double expected = ddd::testing::kSanitizerBuild ? row->second.second : row->second.first;
        EXPECT_NEAR(cost, expected, 0.05) << name;
        if (std::abs(cost - expected) < 0.05) ++costedByKind[kindOf(name, page)];
    }
    for (const char* kind : {"suite", "short suites together", "page suite", "shard of a long suite",
                             "parameterised case", "ordinary user"}) {
        EXPECT_GT(costedByKind[kind], 0) << "no " << kind << " carries its cost";
    }
}

// A junit file of ctest's kind: name, seconds, and "passed", "failed" or "skipped".
std::string junit(const std::vector<std::tuple<std::string, std::string, std::string>>& cases) {
    std::string xml = "<?xml version=\"1.0\"?>\n<testsuite>\n";
    for (const auto& [name, seconds, verdict] : cases) {
        const std::string status = verdict == "skipped" ? "notrun" : verdict == "failed" ? "fail" : "run";
        xml += "<testcase name=\"" + name + "\" time=\"" + seconds + "\" status=\"" + status + "\">";
        if (verdict == "failed") xml += "<failure message=\"Failed\"/>";
        if (verdict == "skipped") xml += "<skipped message=\"Skipped\"/>";
        xml += "</testcase>\n";
    }
    return xml + "</testsuite>\n";
}

TEST(TestCosts, RefreshTakesThePassedTimesAndKeepsTheOthers) {
    if (!installed("python3")) GTEST_SKIP() << "python3 is not installed";
    const TempDir dir;
    const auto table = dir.write("table.txt",
                                 "# old\n"
                                 "10.0\t100.0\tpassedAgain\n"
                                 "20.0\t200.0\ttimedOut\n"
                                 "30.0\t300.0\tskippedNow\n"
                                 "40.0\t400.0\tremoved\n");
    const auto release = dir.write("release.xml", junit({{"passedAgain", "11.5", "passed"},
                                                         {"timedOut", "600", "failed"},
                                                         {"skippedNow", "0", "skipped"},
                                                         {"brandNew", "7.04", "passed"},
                                                         {"newAndFailing", "9", "failed"}}));
    const auto refresh = [&](const std::vector<std::string>& files) {
        std::vector<std::string> argv{"python3", (sourceDir() / "tools/test-costs.py").string(), "--table",
                                      table.string()};
        argv.insert(argv.end(), files.begin(), files.end());
        const auto run = ddd::platform::runAndCapture(argv, true);
        EXPECT_EQ(run.exitCode, 0) << run.output << run.errors;
        return tableRows(fileText(table));
    };
    // Only the release build's run: its column changes, the sanitizer column stays.
    const auto rows = refresh({"--release", release.string(), "--sanitizer", (dir.path() / "none.xml").string()});
    const std::map<std::string, std::pair<double, double>> expected{
        {"passedAgain", {11.5, 100.0}},  // passed: its time
        {"timedOut", {20.0, 200.0}},     // failed: a timeout is not its cost
        {"skippedNow", {30.0, 300.0}},   // not run: kept
        {"brandNew", {7.0, 0.0}},        // new: its time, to a tenth
        {"newAndFailing", {9.0, 0.0}},   // new and failed: its time is all there is
    };                                   // removed: in no run, so gone
    EXPECT_EQ(rows, expected);

    // Both builds' runs; the sanitizer's run has one test the release run lacks.
    const auto sanitizer = dir.write("asan.xml", junit({{"passedAgain", "90", "passed"},
                                                       {"onlyThere", "3", "passed"}}));
    const auto both = refresh({"--release", release.string(), "--sanitizer", sanitizer.string()});
    EXPECT_EQ(both.at("passedAgain"), std::make_pair(11.5, 90.0));
    EXPECT_EQ(both.at("onlyThere"), std::make_pair(0.0, 3.0));
    EXPECT_EQ(both.size(), 6U);
    // Sorted by the sanitizer build's figure, then the release build's, the longest first.
    std::vector<std::string> names;
    for (const std::string& line : lines(fileText(table))) {
        if (!line.empty() && line[0] != '#') names.push_back(line.substr(line.rfind('\t') + 1));
    }
    const std::vector<std::string> order{"skippedNow", "timedOut",      "passedAgain",
                                         "onlyThere",  "newAndFailing", "brandNew"};
    EXPECT_EQ(names, order);
}

// The text values of a property of a test in ctest's JSON listing (a list's items, or the one value).
std::vector<std::string> propertyTexts(const ddd::testing::JsonValue& test, const std::string& property) {
    std::vector<std::string> texts;
    const auto& properties = test["properties"];
    for (std::size_t p = 0; p < properties.size(); ++p) {
        if (properties[p]["name"].text != property) continue;
        const auto& value = properties[p]["value"];
        if (value.kind != ddd::testing::JsonValue::Kind::array) texts.push_back(value.text);
        for (std::size_t i = 0; i < value.size(); ++i) texts.push_back(value[i].text);
    }
    return texts;
}

std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::istringstream in(text);
    for (std::string part; std::getline(in, part, separator);) parts.push_back(part);
    return parts;
}

// cmake/SuiteTests.cmake on a stand-in program that lists three suites: one the table gives 450 s
// in one build, one whose two shards' rows add up to 260 s, one of exactly 200 s.
TEST(TestShards, ALongSuiteRunsInShardsThatHoldEachCaseOnce) {
    if (!installed("ctest")) GTEST_SKIP() << "ctest is not installed";
    const TempDir dir;
    const std::string folder = dir.path().string();
    const auto program = dir.write("program.sh",
                                   "#!/bin/sh\n"
                                   "printf 'Long.\\n  A\\n  B\\n  C\\n  D\\n  ThroughTheRealDialog\\n  F\\n  G\\n"
                                   "Split.\\n  X\\n  Y\\n  Z\\nEdge.\\n  One\\n  Two\\n'\n");
    fs::permissions(program, fs::perms::owner_all);
    dir.write("table.txt",
              "# release\tsanitizer\ttest\n"
              "1.0\t450.0\tLong\n"
              "150.0\t2.0\tSplit shard 1 of 2\n"
              "110.0\t2.0\tSplit shard 2 of 2\n"
              "5.0\t200.0\tEdge\n");
    dir.write("tests/CTestTestfile.cmake",
              "set(program \"" + program.string() + "\")\nset(workdir \"" + folder +
                  "\")\nset(unmeasured_cost 100000)\n"
                  "set(real_dialog_tests \"Long.ThroughTheRealDialog\")\nset(cost_table \"" + folder +
                  "/table.txt\")\nset(filter \"*\")\nset(timeout 60)\nset(labels page)\nset(batch_below 0)\n"
                  "include(\"" + sourceDir().string() + "/cmake/SuiteTests.cmake\")\n");
    const auto listing = ddd::platform::runAndCapture(
        {"ctest", "--test-dir", folder + "/tests", "--show-only=json-v1"}, true);
    ASSERT_EQ(listing.exitCode, 0) << listing.output << listing.errors;
    const auto json = ddd::testing::parseJson(listing.output);
    ASSERT_TRUE(json.has_value()) << listing.output;

    struct Expected {
        std::string test;
        std::vector<std::string> cases;  // the filter's, in order
        bool ownResultsName;
        bool dialogLock;
    };
    // Every n-th case to a shard; the shard that holds the real dialog's case takes its lock.
    const std::vector<Expected> expected{
        {"Long shard 1 of 3", {"Long.A", "Long.D", "Long.G"}, true, false},
        {"Long shard 2 of 3", {"Long.B", "Long.ThroughTheRealDialog"}, true, true},
        {"Long shard 3 of 3", {"Long.C", "Long.F"}, true, false},
        {"Split shard 1 of 2", {"Split.X", "Split.Z"}, true, false},
        {"Split shard 2 of 2", {"Split.Y"}, true, false},
        {"Edge", {"Edge.*"}, false, false},
    };
    const auto& tests = (*json)["tests"];
    ASSERT_EQ(tests.size(), expected.size()) << listing.output;
    for (std::size_t i = 0; i < tests.size(); ++i) {
        const std::string name = tests[i]["name"].text;
        const auto want = std::find_if(expected.begin(), expected.end(),
                                       [&](const Expected& e) { return e.test == name; });
        ASSERT_NE(want, expected.end()) << "unexpected test " << name;
        const std::string filter = tests[i]["command"][tests[i]["command"].size() - 1].text;
        EXPECT_EQ(split(filter.substr(filter.find('=') + 1), ':'), want->cases) << name;
        const auto environment = propertyTexts(tests[i], "ENVIRONMENT");
        EXPECT_EQ(environment, want->ownResultsName ? std::vector<std::string>{"DDD_TEST_RESULTS_NAME=" + name}
                                                    : std::vector<std::string>{})
            << name;
        const auto locks = propertyTexts(tests[i], "RESOURCE_LOCK");
        EXPECT_EQ(locks, want->dialogLock ? std::vector<std::string>{"real-dialog"} : std::vector<std::string>{})
            << name;
        EXPECT_EQ(propertyTexts(tests[i], "LABELS"), std::vector<std::string>{"page"}) << name;
    }
}

// GoogleTest's JSON results of one run: the cases of one suite, "passed" or "failed".
std::string gtestResults(const std::string& suite, const std::vector<std::pair<std::string, std::string>>& cases) {
    std::string json = "{\"testsuites\": [{\"name\": \"" + suite + "\", \"testsuite\": [";
    for (std::size_t i = 0; i < cases.size(); ++i) {
        json += std::string(i ? ", " : "") + "{\"name\": \"" + cases[i].first + "\", \"status\": \"RUN\"";
        if (cases[i].second == "failed") json += ", \"failures\": [{\"failure\": \"x\"}]";
        json += "}";
    }
    return json + "]}]}";
}

// tools/test-counts.py finds each shard's results under the shard's name, beside a suite's own.
TEST(TestShards, TheCountsHoldEveryShardsCases) {
    if (!installed("python3")) GTEST_SKIP() << "python3 is not installed";
    const TempDir dir;
    dir.write("results/Long_shard_1_of_2.json", gtestResults("Long", {{"A", "passed"}, {"C", "passed"}}));
    dir.write("results/Long_shard_2_of_2.json", gtestResults("Long", {{"B", "failed"}}));
    dir.write("results/Edge._.json", gtestResults("Edge", {{"One", "passed"}}));
    const auto ctestRun = dir.write("ctest.xml", junit({{"Long shard 1 of 2", "1", "passed"},
                                                        {"Long shard 2 of 2", "1", "failed"},
                                                        {"Edge", "1", "passed"}}));
    const auto run = ddd::platform::runAndCapture(
        {"python3", (sourceDir() / "tools/test-counts.py").string(),
         "run=" + (dir.path() / "results").string() + ":" + ctestRun.string()},
        true);
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(run.output, "run: 3 passed, 1 failed, 0 skipped\n    failed: Long.B\n");
}

}  // namespace
