// The export of all drivers in a second process of the program whose chosen system call fails
// (strace): a full disk or a quota at one CSV table's write, a read-only file system or a folder
// refused at one table's creation, a full disk at the "not finished" mark. A failure that fails
// every later write ends the run as a PDF's does; any other is named and the run goes on; either
// way the reply names the file with its cause, is not ok, and the folder keeps its mark.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "ddd/app/documents/ExportAllBatch.h"
#include "ddd/app/print/PdfWriteFailure.h"
#include "ddd/common/PageSentences.h"
#include "ddd/report/export/BatchFiles.h"
#include "tests/report/model/BuiltModel.h"
#include "tests/support/Desktop.h"
#include "tests/support/OpenDownloads.h"
#include "tests/support/RoleProcess.h"
#include "tests/support/TempDir.h"
#include "tests/support/Waits.h"

namespace ddd::app {
namespace {

namespace fs = std::filesystem;

// The second process: the whole export of the source folder into the target, the PDFs written
// as small files, the reply written to a file. Run only by name, from the test below.
TEST(ExportRoles, DISABLED_ExportAll) {
    const testing::RoleVariables role = testing::roleVariables();
    ASSERT_TRUE(role.source != nullptr && role.target != nullptr && role.reply != nullptr)
        << "runs only as the second process";
    const char* source = role.source;
    const char* target = role.target;
    const std::string reply = role.reply;
    auto state = std::make_unique<BatchRenderState>();
    state->plan = report::scanDriverReports(source, "", "", report::RuleSet::eu, {});
    state->now = 1735787040;
    state->outlet.windowGone = [] { return false; };
    state->outlet.printPdf = [](const std::string&, const std::string& path, bool, PrintDone done) {
        std::error_code ec;
        const bool ok = report::writeTextFile(path, "%PDF-1.4\n", ec);
        if (!ok) notePdfWriteFailure(path, ec);
        done(ok, path);
    };
    state->outlet.answer = [reply](const std::string& answer) { testing::writeRoleReply(reply, answer); };
    prepareBatch(*state, target, BatchSettings{}, {});
    renderNextBatch(std::move(state));
}

std::vector<std::string> logLines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// From a log of `strace -f -y -e trace=CALL`: the number of CALLs its thread had made when it
// made the `occurrence`-th one (from 1) whose line holds `file`, and that line's path text; 0
// when there is none.
std::pair<int, std::string> nthCall(const std::string& log, const std::string& call, const std::string& file,
                                    int occurrence) {
    std::map<std::string, int> perThread;
    for (const std::string& line : logLines(log)) {
        // "PID  call(": strace pads the process id to five places.
        const std::size_t space = line.find(' ');
        const std::size_t at = line.find_first_not_of(' ', space);
        if (at == std::string::npos || line.compare(at, call.size() + 1, call + "(") != 0) continue;
        const int n = ++perThread[line.substr(0, space)];
        if (line.find(file) != std::string::npos && --occurrence == 0) return {n, line};
    }
    return {0, {}};
}

// The lines of the log that name the text, for a failure's message.
std::string callsNaming(const std::string& log, const std::string& text) {
    std::string out;
    for (const std::string& line : logLines(log)) {
        if (line.find(text) != std::string::npos) out += line.substr(0, 300) + "\n";
    }
    return out;
}

std::set<std::string> writtenBelow(const fs::path& folder) {
    std::set<std::string> names;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (it->is_regular_file()) names.insert(fs::relative(it->path(), folder).string());
    }
    return names;
}

TEST(ExportAllWriteFails, AFileNotWrittenIsNamedKeepsTheMarkAndAFullDiskEndsTheRun) {
    if (!testing::haveStrace()) GTEST_SKIP() << "no strace";
    testing::TempDir temp;
    const testing::DriverDownloads d = testing::fiveWeeksOfOneDriver();  // March and April 2024
    testing::writeFileBytes(temp.path() / "src" / "a.ddd", d.bytes[0]);
    testing::writeFileBytes(temp.path() / "src" / "b.ddd", d.bytes[1]);
    const auto run = [&](const fs::path& target, const std::vector<std::string>& strace) {
        const fs::path reply = target.string() + ".reply";
        const testing::RoleRun role = testing::startRole(
            "ExportRoles.DISABLED_ExportAll",
            {"DDD_ROLE_SOURCE=" + (temp.path() / "src").string(), "DDD_ROLE_TARGET=" + target.string(),
             "DDD_ROLE_REPLY=" + reply.string(), "HOME=" + temp.path().string(),
             // One thread: which thread reads which download would otherwise vary from run to run,
             // and with it the count of the calls that chooses the one to fail.
             "DDD_MAX_THREADS=1",
             "XDG_CONFIG_HOME=" + (temp.path() / "config").string()},
            strace);
        EXPECT_EQ(testing::waitForExit(role.pid, testing::kPageWaitMs), 0);
        return testing::fileText(reply.string());
    };
    // A run without a fault: the calls of each kind, counted per thread, to choose from.
    const fs::path whole = temp.path() / "whole";
    const fs::path log = temp.path() / "calls.log";
    const std::string clean = run(whole, {"-y", "-o", log.string(), "-e", "trace=write,openat"});
    ASSERT_NE(clean.find("\"ok\":true"), std::string::npos) << clean;
    ASSERT_FALSE(fs::exists(whole / report::kUnfinishedMarkName));
    const std::set<std::string> wholeFiles = writtenBelow(whole);
    const std::string calls = testing::fileText(log.string());
    const std::string mark = report::kUnfinishedMarkName;

    const struct {
        const char* name;
        const char* call;
        const char* file;  // a part of the path the call names
        int occurrence;
        const char* error;
        bool ends;  // the run ends there: nothing of April is written after a March failure
        bool markFails;
    } cases[] = {
        {"a full disk at the second table of March", "write", "/2024/03_", 2, "ENOSPC", true, false},
        {"a quota at the first table of March", "write", "/2024/03_", 1, "EDQUOT", true, false},
        {"a read-only file system at a table of March", "openat", "/2024/03_", 3, "EROFS", true, false},
        {"a folder refusing one table of March", "openat", "/2024/03_", 2, "EACCES", false, false},
        {"a full disk at the unfinished-run mark", "write", mark.c_str(), 1, "ENOSPC", true, true},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto [n, line] = nthCall(calls, c.call, c.file, c.occurrence);
        ASSERT_GT(n, 0) << "no such call in the clean run:\n" << callsNaming(calls, ".csv");
        const fs::path target = temp.path() / ("ziel" + std::to_string(++index));
        const std::string reply = run(target, {"-e", std::string("trace=") + c.call, "-e",
                                               std::string("inject=") + c.call + ":error=" + c.error +
                                                   ":when=" + std::to_string(n)});
        EXPECT_NE(reply.find("\"ok\":false"), std::string::npos) << reply;
        EXPECT_EQ(reply.find("\"error\":\"\""), std::string::npos) << reply;
        if (c.markFails) {
            EXPECT_NE(reply.find(std::string(sentence::kCauseDiskFull) + (target / mark).string()), std::string::npos)
                << reply;
            EXPECT_TRUE(writtenBelow(target).empty());
            continue;
        }
        EXPECT_TRUE(fs::exists(target / report::kUnfinishedMarkName)) << reply;
        // The file not written is named, with its cause, in the reply's list and as its error.
        const std::string full = std::string(c.error) == "ENOSPC" || std::string(c.error) == "EDQUOT"
                                     ? sentence::kCauseDiskFull
                                     : sentence::kCauseFolderNotWritable;
        EXPECT_NE(reply.find("\"notWritten\":[\"" + full), std::string::npos) << reply;
        EXPECT_NE(reply.find("\"error\":\"" + full), std::string::npos) << reply;
        EXPECT_EQ(reply.find("\"csvFail\":0"), std::string::npos) << reply;
        std::set<std::string> missing;
        const std::set<std::string> written = writtenBelow(target);
        for (const std::string& file : wholeFiles) {
            if (!written.contains(file)) missing.insert(file);
        }
        EXPECT_FALSE(missing.empty());
        bool aprilMissing = false;
        for (const std::string& file : missing) aprilMissing = aprilMissing || file.find("/2024/04") != std::string::npos;
        EXPECT_EQ(aprilMissing, c.ends) << reply;
        if (!c.ends) {
            EXPECT_EQ(missing.size(), 1u) << reply;
        }
    }
}

}  // namespace
}  // namespace ddd::app
