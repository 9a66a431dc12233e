// Writers of the program stopped (SIGKILL, SIGTERM) while a temporary file of theirs lies beside its
// target: the next run of the same writer removes what the stopped one left, never the temporary
// file of a writer that still runs, never a link or a name of another form.
#include "ddd/common/FileWrite.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "ddd/app/engine/BrowserProfiles.h"
#include "ddd/app/engine/PrintBrowser.h"
#include "ddd/app/print/PdfJob.h"
#include "ddd/app/settings/ArchiveInstance.h"
#include "ddd/app/settings/SettingsStore.h"
#include "ddd/archive/FileArchive.h"
#include "ddd/archive/Replace.h"
#include "ddd/platform/EndedWrites.h"
#include "ddd/platform/ProcessProbe.h"
#include "ddd/report/export/BatchFiles.h"
#include "tests/support/Desktop.h"
#include "tests/support/PageHarness.h"
#include "tests/support/Patterns.h"
#include "tests/support/RoleProcess.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"
#include "tests/support/Waits.h"

extern char** environ;

namespace ddd {
namespace {

namespace fs = std::filesystem;

constexpr const char* kKindVar = "DDD_STOPPED_WRITER";
constexpr const char* kFolderVar = "DDD_STOPPED_FOLDER";

// A process id that no process has: a child that has ended and was reaped.
pid_t endedPid() {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
}

std::string nowNanos(long long hoursBack = 0) {
    const auto now = std::chrono::system_clock::now() - std::chrono::hours(hoursBack);
    return std::to_string(std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch()).count());
}

std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Only an ended writer's temporary files go: every form of name beside it stays.
TEST(StoppedWriters, OnlyTheTemporaryFilesOfEndedWritersGo) {
    testing::TempDir dir;
    const std::string ended = std::to_string(endedPid());
    const std::string self = std::to_string(::getpid());
    const std::string parent = std::to_string(::getppid());
    struct Case {
        std::string name;
        bool goes;
        const char* why;
    };
    const std::vector<Case> cases = {
        {"Anna.xlsx.tmp-" + ended + "-" + nowNanos() + "-3", true, "its writer ended"},
        {"settings.txt.tmp-" + ended + "-" + nowNanos() + "-0", true, "its writer ended"},
        {"Anna.xlsx.tmp-" + self + "-" + nowNanos() + "-4", false, "this process writes it"},
        {"Anna.xlsx.tmp-" + parent + "-" + nowNanos() + "-5", false, "another running process writes it"},
        {"Alt.xlsx.tmp-" + nowNanos(30) + "-2", true, "the earlier form, named more than a day ago"},
        {"Neu.xlsx.tmp-" + nowNanos(1) + "-2", false, "the earlier form, named an hour ago"},
        {"Anna.xlsx.tmp-" + ended + "-12-3", false, "no time of the writer's form"},
        {"Notizen.tmp-" + ended, false, "a name of another form"},
        {"Anna.xlsx.tmp-" + ended + "-" + nowNanos() + "-x", false, "a name of another form"},
        {"Anna.xlsx", false, "the target"},
    };
    for (const Case& c : cases) dir.write(c.name, "bytes");
    // A link named as an ended writer's file is neither followed nor removed; nor is its target.
    const fs::path kept = dir.write("elsewhere.txt", "keep");
    const std::string linkName = "Link.xlsx.tmp-" + ended + "-" + nowNanos() + "-1";
    fs::create_symlink(kept, dir.path() / linkName);
    // A file an ended writer's name carries but that a running writer holds locked.
    const std::string lockedName = "Locked.xlsx.tmp-" + ended + "-" + nowNanos() + "-1";
    const int locked = ::open((dir.path() / lockedName).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(locked, 0);
    ASSERT_EQ(::flock(locked, LOCK_EX), 0);

    EXPECT_EQ(removeEndedTemps(dir.path()), 3u);
    for (const Case& c : cases) EXPECT_EQ(fs::exists(dir.path() / c.name), !c.goes) << c.name << ": " << c.why;
    EXPECT_TRUE(fs::is_symlink(dir.path() / linkName));
    EXPECT_EQ(testing::fileText(kept.string()), "keep");
    EXPECT_TRUE(fs::exists(dir.path() / lockedName)) << "a writer holds it";
    ::close(locked);
    EXPECT_EQ(removeEndedTemps(dir.path()), 1u) << "its lock is free now";

    // A folder that is a link is not looked into.
    testing::TempDir other;
    other.write("x.tmp-" + ended + "-" + nowNanos() + "-1", "");
    fs::create_symlink(other.path(), dir.path() / "linked");
    EXPECT_EQ(removeEndedTemps(dir.path() / "linked"), 0u);
    EXPECT_EQ(namesIn(other.path()).size(), 1u);
}

TEST(StoppedWriters, OnlyTheArchivesAndProfilesOfEndedWritersGo) {
    testing::TempDir dir;
    const std::string ended = std::to_string(endedPid());
    const std::string self = std::to_string(::getpid());
    for (const std::string& name : std::vector<std::string>{"corpus.bin." + ended + "-3.tmp", "generation." + ended + "-0.tmp",
                                    "corpus.bin." + self + "-1.tmp", "notes." + ended + "-1.tmp", std::string("corpus.bin")})
        dir.write(name, "x");
    EXPECT_EQ(archive::removeEndedSectionTemps(dir.path()), 2u);
    EXPECT_EQ(namesIn(dir.path()),
              (std::vector<std::string>{"corpus.bin", "corpus.bin." + self + "-1.tmp", "notes." + ended + "-1.tmp"}));

    testing::TempDir places;
    testing::ScopedEnv runtime("XDG_RUNTIME_DIR", places.path().string());
    const std::vector<std::string> profiles = {"brelvan-print-p" + ended + "-a1B2c3", "brelvan-browser-p" + ended + "-Zz9yX8",
                                               "brelvan-print-p" + self + "-a1B2c3", "brelvan-print-qwerty",
                                               "brelvan-print-p" + ended + "-toolong"};
    for (const std::string& name : profiles) {
        fs::create_directories(places.path() / name / "Default");
        places.write(name + "/Default/Preferences", "{}");
    }
    // A link named as an ended print's profile: removed as a link, its folder kept.
    fs::create_symlink(dir.path(), places.path() / ("brelvan-print-p" + ended + "-LiNk00"));
    EXPECT_EQ(app::engine::removeEndedProfiles(), 2u);
    std::vector<std::string> kept = {"brelvan-print-p" + ended + "-LiNk00", "brelvan-print-p" + ended + "-toolong",
                                     "brelvan-print-p" + self + "-a1B2c3", "brelvan-print-qwerty"};
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(namesIn(places.path()), kept);
    EXPECT_TRUE(fs::exists(dir.path() / "corpus.bin"));
}

// The writer of one kind, run as a process of its own by the tests below (the test binary with
// this test, its kind and folder in the environment).
TEST(StoppedWriterRole, DISABLED_Writes) {
    const char* kind = std::getenv(kKindVar);
    const char* where = std::getenv(kFolderVar);
    ASSERT_TRUE(kind != nullptr && where != nullptr);
    const std::string k = kind;
    const fs::path folder = where;
    std::error_code ec;
    if (k == "settings") {
        app::AppSettings settings;
        settings.uiLang = "de";
        ASSERT_TRUE(app::saveSettings(settings));
    } else if (k == "workbook") {
        ASSERT_TRUE(writeFileAtomic(folder / "Anna Fahrer.xlsx", std::string(2 << 20, 'x'), ec));
    } else if (k == "mark") {
        ASSERT_TRUE(report::writeUnfinishedMark(folder.string(), 1714564800));
    } else if (k == "pdf") {
        std::string error;
        ASSERT_FALSE(app::placePdf("%PDF-1.4\n" + std::string(1 << 20, ' '), (folder / "Bericht.pdf").string(), true, error)
                         .empty());
    } else if (k == "archive") {
        archive::setFileArchiveFolder(folder);
        auto section = archive::fileArchive().open("finder", 2);
        section->put("/a.ddd", {}, {std::string(4096, 'a'), {}});
        ASSERT_TRUE(archive::fileArchive().save(*section));
    } else if (k == "print") {
        app::engine::removeEndedProfiles();
        app::engine::PrintBrowser browser;
        ASSERT_EQ(browser.start(), 0);
        std::ofstream(folder / "started") << browser.pid();
        // A print in progress: stopped here by the test, or ended as a run ends.
        if (std::getenv("DDD_STOPPED_HOLD") != nullptr)
            for (;;) ::pause();
    } else {
        FAIL() << k;
    }
}

struct Started {
    pid_t pid = -1;  // the process started: strace, when it runs the writer
};

// Starts the writer of `kind`; under strace with `inject` (the system calls it slows) when given.
Started startWriter(const std::string& kind, const fs::path& folder, const std::string& inject,
                    const std::vector<std::string>& env = {}) {
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    std::vector<std::string> args;
    if (!inject.empty()) args = {"strace", "-f", "-o", "/dev/null", "-e", "inject=" + inject};
    args.insert(args.end(), {self, "--gtest_filter=StoppedWriterRole.DISABLED_Writes", "--gtest_also_run_disabled_tests"});
    std::vector<std::string> vars = {std::string(kKindVar) + "=" + kind, std::string(kFolderVar) + "=" + folder.string()};
    vars.insert(vars.end(), env.begin(), env.end());
    if (!inject.empty()) {
        vars.push_back(testing::tracedSanitizerOptions());  // before this process's own
        // One thread: strace's delay of one thread's call can be lost to another thread's event,
        // and the writer would not be held where the test stops it.
        vars.emplace_back("DDD_MAX_THREADS=1");
    }
    for (char** e = environ; *e != nullptr; ++e) vars.emplace_back(*e);
    std::vector<char*> argv, envp;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& v : vars) envp.push_back(v.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    Started started;
    if (posix_spawnp(&started.pid, argv[0], &quiet, nullptr, argv.data(), envp.data()) != 0) started.pid = -1;
    posix_spawn_file_actions_destroy(&quiet);
    return started;
}

// Stops the writer that strace holds in a system call with the signal, then strace: SIGKILL ends
// the writer where it is held; SIGTERM is taken once the held call has returned, when the writer
// goes on without its tracer.
void stopUnder(const Started& strace, pid_t writer, int signal) {
    ::kill(writer, signal);
    ::kill(strace.pid, SIGKILL);
    int status = 0;
    ::waitpid(strace.pid, &status, 0);
    testing::waitUntil([&] { return !platform::isProcessRunning(writer); });
}

bool endedWell(pid_t pid) {
    int status = 0;
    return ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The writer's process id a temporary name carries (either form), none for another name.
std::optional<pid_t> writerOf(const std::string& name) {
    static const testing::Pattern write(R"(.*\.tmp-([0-9]+)-[0-9]{19}-[0-9]+)");
    static const testing::Pattern section(R"((.*\.bin|generation)\.([0-9]+)-[0-9]+\.tmp)");
    if (const auto m = testing::matchWhole(name, write)) return pid_t(std::stol((*m)[1]));
    if (const auto m = testing::matchWhole(name, section)) return pid_t(std::stol((*m)[2]));
    return std::nullopt;
}

// The temporary files in the folder, by the writer's process id.
std::vector<std::pair<pid_t, std::string>> tempsIn(const fs::path& folder) {
    std::vector<std::pair<pid_t, std::string>> temps;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec))
        if (const auto pid = writerOf(entry.path().filename().string())) temps.emplace_back(*pid, entry.path().filename());
    return temps;
}

// Waits for a temporary file of a writer other than those in `known`; its writer, or -1.
pid_t waitForNewWriter(const fs::path& folder, const std::vector<pid_t>& known) {
    pid_t found = -1;
    testing::waitUntil([&] {
        for (const auto& [pid, name] : tempsIn(folder))
            if (std::find(known.begin(), known.end(), pid) == known.end()) found = pid;
        return found > 0;
    });
    return found;
}

// Each writer stopped while its temporary file lies beside its target, by SIGKILL as it renames it
// and by SIGTERM as it flushes it (the signal is taken on the flush's return, before the rename),
// beside a writer of the same kind that still runs, held at its rename. The stopped writer's file
// stays until the next run of that writer, which removes it and leaves the running writer's.
TEST(StoppedWriters, TheNextRunOfAWriterRemovesWhatAStoppedOneLeft) {
    if (!testing::haveTools({"strace"})) GTEST_SKIP() << "no strace";
    testing::TempDir dir;
    const std::string renames = "rename,renameat,renameat2:delay_enter=60000000";
    const std::string flushes = "fsync,fdatasync:delay_enter=60000000";
    struct Case {
        const char* kind;
        const char* folder;  // where its temporary files lie, below the writer's folder
        bool beside;         // a second writer writes at the same time (else a lock across processes waits)
    };
    const Case cases[] = {{"settings", "QUORVELIN DDD", false},
                          {"workbook", "", true},
                          {"mark", "", true},
                          {"pdf", "", true},
                          {"archive", "", false}};
    for (const Case& c : cases) {
        for (const int signal : {SIGKILL, SIGTERM})
        // strace now and then loses the delay of a held call (it says "delayed wait data set
        // already"), and the writer ends before the test stops it: such a try proves nothing of
        // the program and is made again, up to three times.
        for (int attempt = 1; attempt <= 3; ++attempt) {
            SCOPED_TRACE(std::string(c.kind) + (signal == SIGKILL ? " SIGKILL" : " SIGTERM"));
            const fs::path folder =
                dir.path() / (std::string(c.kind) + std::to_string(signal) + "-" + std::to_string(attempt));
            fs::create_directories(folder);
            const fs::path temps = folder / c.folder;
            const std::vector<std::string> env = {"APPDATA=" + folder.string()};
            const Started stopped = startWriter(c.kind, folder, signal == SIGKILL ? renames : flushes, env);
            ASSERT_GT(stopped.pid, 0);
            const pid_t stoppedWriter = waitForNewWriter(temps, {});
            ASSERT_GT(stoppedWriter, 0);
            Started running;
            pid_t runningWriter = -1;
            if (c.beside) {
                running = startWriter(c.kind, folder, renames, env);
                runningWriter = waitForNewWriter(temps, {stoppedWriter});
                ASSERT_GT(runningWriter, 0);
            }

            stopUnder(stopped, stoppedWriter, signal);
            if (tempsIn(temps).size() != (c.beside ? 2u : 1u) && attempt < 3) {
                if (c.beside) stopUnder(running, runningWriter, SIGKILL);
                continue;
            }
            ASSERT_EQ(tempsIn(temps).size(), c.beside ? 2u : 1u) << "the stopped writer left its file";

            const Started next = startWriter(c.kind, folder, "", env);
            ASSERT_TRUE(endedWell(next.pid));
            const auto left = tempsIn(temps);
            if (!c.beside) {
                EXPECT_EQ(left.size(), 0u);
                break;
            }
            ASSERT_EQ(left.size(), 1u);
            EXPECT_EQ(left[0].first, runningWriter) << "the running writer's file stays";

            stopUnder(running, runningWriter, SIGKILL);
            ASSERT_TRUE(endedWell(startWriter(c.kind, folder, "", env).pid));
            EXPECT_EQ(tempsIn(temps).size(), 0u);
            break;
        }
    }
}

// A print stopped while its browser runs leaves the browser's private profile; the next start
// removes it, and never the profile of a print that still runs.
TEST(StoppedWriters, TheNextStartRemovesTheProfileOfAStoppedPrint) {
    if (app::engine::PrintBrowser::program().empty()) GTEST_SKIP() << "no print browser";
    testing::TempDir dir;
    testing::TempDir places;
    const std::vector<std::string> env = {"XDG_RUNTIME_DIR=" + places.path().string(), "DDD_STOPPED_HOLD=1"};
    testing::ScopedEnv runtime("XDG_RUNTIME_DIR", places.path().string());
    // The browser processes of a program's print, by the profile folder its name carries.
    const auto browsersOf = [&](pid_t program) {
        return testing::processesMentioning(places.path().string() + "/" + std::string(app::engine::kPrintProfile) + "p" +
                                            std::to_string(program) + "-");
    };
    const auto profiles = [&] {
        std::vector<std::string> names;
        for (const std::string& name : namesIn(places.path()))
            if (name.starts_with(app::engine::kPrintProfile)) names.push_back(name);
        return names;
    };
    for (const int signal : {SIGKILL, SIGTERM}) {
        SCOPED_TRACE(signal == SIGKILL ? "SIGKILL" : "SIGTERM");
        const fs::path folder = dir.path() / std::to_string(signal);
        fs::create_directories(folder);
        const Started stopped = startWriter("print", folder, "", env);
        ASSERT_TRUE(testing::waitUntil([&] { return fs::exists(folder / "started"); }));
        ASSERT_EQ(profiles().size(), 1u);
        const fs::path running = dir.path() / ("running" + std::to_string(signal));
        fs::create_directories(running);
        const Started other = startWriter("print", running, "", env);
        ASSERT_TRUE(testing::waitUntil([&] { return fs::exists(running / "started"); }));
        ASSERT_EQ(profiles().size(), 2u);
        ASSERT_EQ(::kill(stopped.pid, signal), 0);
        int status = 0;
        ::waitpid(stopped.pid, &status, 0);
        // The stopped program's browser ends with its pipe.
        ASSERT_TRUE(testing::waitUntil([&] { return browsersOf(stopped.pid).empty(); }));
        EXPECT_EQ(profiles().size(), 2u) << "the stopped print left its profile";
        EXPECT_GT(app::engine::removeEndedProfiles(), 0u);
        const auto left = profiles();
        ASSERT_EQ(left.size(), 1u);
        EXPECT_NE(left[0].find("p" + std::to_string(other.pid) + "-"), std::string::npos) << "the running print's stays";
        ::kill(other.pid, SIGTERM);
        ::waitpid(other.pid, &status, 0);
        ASSERT_TRUE(testing::waitUntil([&] { return browsersOf(other.pid).empty(); }));
        app::engine::removeEndedProfiles();
        EXPECT_EQ(profiles().size(), 0u);
    }
}

}  // namespace
}  // namespace ddd
