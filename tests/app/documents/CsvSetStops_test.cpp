// A driver's CSV set whose program is stopped between the renames of its tables (a second process
// of the program, its renames slowed by strace, killed after the first, second or fifth table took
// its name): the next export into the folder completes the stopped set, so each set there is
// whole, or, when a table of it is gone meanwhile, removes what the stopped one wrote; it says
// which, and no hidden file of either is left.
#include <gtest/gtest.h>

#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>

#include "ddd/app/documents/ExportRequests.h"
#include "ddd/common/PageSentences.h"
#include "tests/report/model/BuiltModel.h"
#include "tests/support/Desktop.h"
#include "tests/support/OpenDownloads.h"
#include "tests/support/RoleProcess.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"
#include "tests/support/Waits.h"

namespace ddd::app {
namespace {

namespace fs = std::filesystem;

// The second process: the CSV export of March 2024 of the downloads to the base path.
TEST(CsvSetRoles, DISABLED_Export) {
    const testing::RoleVariables role = testing::roleVariables();
    ASSERT_TRUE(role.source != nullptr && role.target != nullptr) << "runs only as the second process";
    testing::writeRolePid();
    const std::string folder = role.source;
    exportDriverCsv({folder + "/a.ddd", folder + "/b.ddd"}, "2024/03", role.target, {});
}

// The CSV files of the folder by set name ("Fahrer 03.2024", "Fahrer 03.2024 (2)"), and the
// hidden files.
struct CsvFolder {
    std::map<std::string, std::set<std::string>> sets;
    std::set<std::string> hidden;
};
CsvFolder csvFolder(const fs::path& folder) {
    CsvFolder out;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with(".")) {
            out.hidden.insert(name);
            continue;
        }
        const std::size_t underscore = name.find('_');
        if (name.ends_with(".csv") && underscore != std::string::npos)
            out.sets[name.substr(0, underscore)].insert(name.substr(underscore));
    }
    return out;
}

TEST(CsvSetStops, ASetStoppedBetweenItsRenamesIsCompletedByTheNextExport) {
    if (!testing::haveStrace()) GTEST_SKIP() << "no strace";
    testing::TempDir temp;
    const testing::ScopedEnv home("HOME", temp.path().string());
    const testing::ScopedEnv config("XDG_CONFIG_HOME", (temp.path() / "config").string());
    const testing::DriverDownloads d = testing::fiveWeeksOfOneDriver();
    testing::writeFileBytes(temp.path() / "src" / "a.ddd", d.bytes[0]);
    testing::writeFileBytes(temp.path() / "src" / "b.ddd", d.bytes[1]);
    const std::vector<std::string> sources = {(temp.path() / "src" / "a.ddd").string(),
                                              (temp.path() / "src" / "b.ddd").string()};
    // A set exported whole, for its members.
    const fs::path whole = temp.path() / "whole";
    fs::create_directories(whole);
    ASSERT_TRUE(exportDriverCsv(sources, "2024/03", (whole / "Fahrer").string(), {}).ok);
    const CsvFolder wholeSet = csvFolder(whole);
    ASSERT_EQ(wholeSet.sets.size(), 1u);
    const std::set<std::string> members = wholeSet.sets.begin()->second;
    ASSERT_GE(members.size(), 6u);

    const struct {
        std::size_t placed;  // members under their names when the program is stopped
        int signal;
        bool tableGone;  // a table not yet under its name is removed before the next export
    } cases[] = {{1, SIGKILL, false}, {2, SIGKILL, false}, {5, SIGKILL, false}, {2, SIGTERM, false},
                 {2, SIGKILL, true}};
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE("stopped by signal " + std::to_string(c.signal) + " after " + std::to_string(c.placed));
        const fs::path folder = temp.path() / ("ziel" + std::to_string(++index));
        fs::create_directories(folder);
        const testing::RoleRun run = testing::startRole(
            "CsvSetRoles.DISABLED_Export",
            {"DDD_ROLE_SOURCE=" + (temp.path() / "src").string(), "DDD_ROLE_TARGET=" + (folder / "Fahrer").string(),
             "HOME=" + temp.path().string(), "XDG_CONFIG_HOME=" + (temp.path() / "config").string()},
            {"-e", "trace=renameat2", "-e", "inject=renameat2:delay_exit=300000"});
        ASSERT_GT(run.pid, 0);
        const int pid = testing::rolePid(run);
        ASSERT_GT(pid, 0);
        ASSERT_TRUE(testing::waitUntil([&] {
            const CsvFolder now = csvFolder(folder);
            return !now.sets.empty() && now.sets.begin()->second.size() >= c.placed;
        }));
        ::kill(pid, c.signal);
        testing::waitForExit(run.pid, testing::kPageWaitMs);
        const CsvFolder cut = csvFolder(folder);
        ASSERT_EQ(cut.sets.size(), 1u);
        ASSERT_LT(cut.sets.begin()->second.size(), members.size()) << "the set was whole before the stop";

        const std::string stopped = cut.sets.begin()->first;
        if (c.tableGone) {
            for (const std::string& name : cut.hidden) {
                if (name.ends_with(".part")) {
                    fs::remove(folder / name);
                    break;
                }
            }
        }

        const CsvExportResult next = exportDriverCsv(sources, "2024/03", (folder / "Fahrer").string(), {});
        ASSERT_TRUE(next.ok) << next.error;
        ASSERT_EQ(next.settled.size(), 1u);
        EXPECT_EQ(next.settled[0].completed, !c.tableGone);
        const std::string said = std::string(c.tableGone ? sentence::kCsvSetRemovedAfterStop
                                                         : sentence::kCsvSetCompletedAfterStop) +
                                 (folder / stopped).string();
        EXPECT_NE(csvReplyJson(next).find("\"stoppedRun\":[\"" + said + "\"]"), std::string::npos) << csvReplyJson(next);
        const CsvFolder after = csvFolder(folder);
        EXPECT_TRUE(after.hidden.empty()) << *after.hidden.begin();
        // Completed: the stopped set and the new one beside it; removed: the new one alone,
        // under the name the stopped one had.
        ASSERT_EQ(after.sets.size(), c.tableGone ? 1u : 2u);
        EXPECT_TRUE(after.sets.contains(stopped));
        for (const auto& [name, set] : after.sets) EXPECT_EQ(set, members) << name;
    }
}

}  // namespace
}  // namespace ddd::app
