#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <set>
#include <sstream>

#include "ddd/app/files/SortBindings.h"
#include "ddd/app/shell/FolderRun.h"
#include "ddd/common/PageSentences.h"
#include "tests/support/SortTree.h"
#include "tests/support/Waits.h"

namespace ddd::app {
namespace {

using FolderBusy = testing::SortTree;

// A sort into a target and a sync into an archive that another run owns answer busy, name it
// and write nothing there; once it ended they run.
TEST_F(FolderBusy, SortAndSyncIntoAFolderAnotherRunOwnsAnswerBusy) {
    temp.write("src/a.ddd", testing::driverFile("Adler"));
    std::filesystem::create_directories(dst());
    FolderRunStart other = startFolderRun(dst(), kRunExportAll);
    ASSERT_TRUE(other.lock);
    const std::string heldBy = "{\"ok\":false,\"busy\":true,\"heldBy\":{\"run\":\"export\",\"pid\":" +
                               std::to_string(::getpid()) + ",";
    const std::string sorted = sortApplyJson(src().string(), dst().string(), false, false, false, {}, false);
    EXPECT_TRUE(sorted.starts_with(heldBy)) << sorted;
    const std::string synced = syncFoldersReply({src().string(), dst().string()});
    EXPECT_TRUE(synced.starts_with(heldBy)) << synced;
    const auto held = filesBelow(dst());
    EXPECT_EQ(held.size(), 1u) << "nothing but the other run's lock file";
    EXPECT_EQ(held.count(kFolderRunLockName), 1u);

    other.lock.reset();
    EXPECT_TRUE(syncFoldersReply({src().string(), dst().string()}).starts_with("{\"ok\":true,\"copied\":1,"));
    EXPECT_EQ(filesBelow(dst()).size(), 1u) << "the sync's lock is gone with its run";
}

std::string replyOf(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Waits until one of two sorting children has answered (the busy one answers at once, the running
// one waits for `go`), lets the running one go on and reaps both, each ended well. Answers the
// index of the busy child, or -1 when neither answered or both ran.
int busyOfTwo(const pid_t (&children)[2], const std::filesystem::path& replies, const std::filesystem::path& go) {
    const auto answered = [&replies](pid_t child) {
        return std::filesystem::exists(replies / (std::to_string(child) + ".json"));
    };
    const bool oneAnswered = testing::waitUntil([&] { return answered(children[0]) || answered(children[1]); });
    const int busy = answered(children[0]) ? 0 : 1;
    const bool bothRan = answered(children[0]) && answered(children[1]);
    std::ofstream(go.string()) << "";
    for (const pid_t child : children) {
        int status = 0;
        EXPECT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    EXPECT_FALSE(bothRan) << "both ran";
    return oneAnswered && !bothRan ? busy : -1;
}

// One copy of the program running a sort request through the sort worker's entry; it waits at
// each file until `go` exists. The reply goes to `replies`/<pid>.json.
[[noreturn]] void sortingProcess(SortRequestKind kind, const std::vector<std::string>& params,
                                 const std::filesystem::path& go, const std::filesystem::path& replies) {
    const SortProgressFn waitForGo = [&go](const walk::Progress&) {
        return testing::waitUntil([&go] { return std::filesystem::exists(go); });
    };
    const std::string reply = sortRequestReply(kind, params, waitForGo);
    const std::filesystem::path file = replies / (std::to_string(::getpid()) + ".json");
    std::ofstream(file.string() + ".tmp", std::ios::binary) << reply;
    std::filesystem::rename(file.string() + ".tmp", file);
    ::_exit(0);
}

// Two copies of the program sorting into one target folder, started together: one runs, the
// other answers busy at once and names it, also when the target is not there yet and the runs
// make it; every download lies there once.
TEST_F(FolderBusy, TwoSortsIntoOneFolderOneRunsTheOtherIsBusy) {
    for (const bool targetThere : {true, false}) {
        SCOPED_TRACE(targetThere ? "existing target" : "new target");
        const std::string name = targetThere ? "da" : "neu";
        const std::filesystem::path run = temp.path() / name;
        const std::filesystem::path source = run / "quelle";
        const std::filesystem::path target = run / "ziel" / "sortiert";
        const std::filesystem::path go = run / "weiter";
        const std::filesystem::path replies = run / "antworten";
        temp.write(name + "/quelle/a.ddd", testing::driverFile("Adler"));
        temp.write(name + "/quelle/b.ddd", testing::driverFile("Birke", "DF00000999999999"));
        std::filesystem::create_directories(replies);
        if (targetThere) std::filesystem::create_directories(target);

        pid_t children[2] = {-1, -1};
        for (pid_t& child : children) {
            child = ::fork();
            ASSERT_NE(child, -1);
            if (child == 0)
                sortingProcess(SortRequestKind::apply, {source.string(), target.string(), "0", "0", "1", "0"}, go,
                               replies);
        }
        const int busyIndex = busyOfTwo(children, replies, go);
        ASSERT_NE(busyIndex, -1);
        const pid_t busy = children[busyIndex];
        const pid_t running = children[1 - busyIndex];
        const std::string busyReply = replyOf(replies / (std::to_string(busy) + ".json"));
        EXPECT_TRUE(busyReply.starts_with("{\"ok\":false,\"busy\":true,\"heldBy\":{\"run\":\"sort\",\"pid\":" +
                                          std::to_string(running) + ","))
            << busyReply;
        const std::string ran = replyOf(replies / (std::to_string(running) + ".json"));
        EXPECT_TRUE(ran.starts_with("{\"ok\":true,\"copied\":2,\"skipped\":0,\"failed\":0,")) << ran;
        const auto placed = filesBelow(target);
        EXPECT_EQ(placed.size(), 2u) << "each download once, no lock file left";
        for (const auto& [name, bytes] : placed) EXPECT_EQ(name.find(" (2)"), std::string::npos) << name;
    }
}

// A sort whose target (or a folder above it) is moved away while it runs, into a target or in
// place, copying or moving: it ends naming the folder, makes nothing under the old path again,
// and no download is lost.
TEST_F(FolderBusy, ASortWhoseTargetIsMovedAwayEndsNamingIt) {
    int round = 0;
    for (const bool inPlace : {false, true}) {
        for (const bool move : {false, true}) {
            SCOPED_TRACE(std::string(inPlace ? "in place" : "into a target") + (move ? ", moving" : ", copying"));
            const std::string name = "lauf" + std::to_string(++round);
            const std::filesystem::path run = temp.path() / name;
            const std::filesystem::path source = run / "quelle";
            const std::filesystem::path away = inPlace ? source : run / "ablage";
            const std::filesystem::path target = inPlace ? source / "Sortiert" : away / "sortiert";
            const std::string files[] = {testing::driverFile("Adler"),
                                         testing::driverFile("Birke", "DF00000999999999"),
                                         testing::driverFile("Cedro", "DF00000777777777")};
            for (std::size_t i = 0; i < std::size(files); ++i)
                temp.write(name + "/quelle/" + std::to_string(i) + ".ddd", files[i]);
            bool moved = false;
            // Once the first driver's folder is made, the folder above the target goes elsewhere.
            const SortProgressFn progress = [&](const walk::Progress&) {
                if (!moved && std::filesystem::exists(target / "Fahrer")) {
                    std::filesystem::rename(away, run / "verschoben");
                    moved = true;
                }
                return true;
            };
            const std::string reply =
                inPlace ? sortInPlaceJson(source.string(), move, false, false, progress, false)
                        : sortApplyJson(source.string(), target.string(), move, false, false, progress, false);
            ASSERT_TRUE(moved);
            EXPECT_TRUE(reply.starts_with("{\"ok\":false,")) << reply;
            EXPECT_NE(reply.find("\"error\":\"" + std::string(sentence::kCauseFolderMoved) + target.string() + "\""),
                      std::string::npos)
                << reply;
            EXPECT_FALSE(std::filesystem::exists(away)) << "nothing made again under the old path";
            const std::multiset<std::string> held = downloadContents();
            for (const std::string& file : files) EXPECT_GE(held.count(file), 1u);
        }
    }
}

// A moving sort whose source is moved away while it runs, its path then leading to a backup of
// the same downloads, to nothing, or to a new empty folder: it ends naming the source, removes
// nothing from whatever the path leads to, and no download is lost.
TEST_F(FolderBusy, AMovingSortWhoseSourceIsMovedAwayRemovesNothingElse) {
    enum class Swap { linkToBackup, removed, madeAgain };
    int round = 0;
    for (const Swap swap : {Swap::linkToBackup, Swap::removed, Swap::madeAgain}) {
        SCOPED_TRACE(static_cast<int>(swap));
        const std::string name = "quellweg" + std::to_string(++round);
        const std::filesystem::path run = temp.path() / name;
        const std::filesystem::path source = run / "quelle";
        const std::filesystem::path backup = run / "sicherung";
        const std::filesystem::path target = run / "sortiert";
        const std::string files[] = {testing::driverFile("Adler"), testing::driverFile("Birke", "DF00000999999999"),
                                     testing::driverFile("Cedro", "DF00000777777777")};
        for (std::size_t i = 0; i < std::size(files); ++i) {
            temp.write(name + "/quelle/" + std::to_string(i) + ".ddd", files[i]);
            temp.write(name + "/sicherung/" + std::to_string(i) + ".ddd", files[i]);
        }
        bool moved = false;
        // Once the first driver's folder is made in the target, the source goes elsewhere.
        const SortProgressFn progress = [&](const walk::Progress&) {
            if (!moved && std::filesystem::exists(target / "Fahrer")) {
                std::filesystem::rename(source, run / "verschoben");
                if (swap == Swap::linkToBackup) std::filesystem::create_directory_symlink(backup, source);
                if (swap == Swap::madeAgain) std::filesystem::create_directory(source);
                moved = true;
            }
            return true;
        };
        const std::string reply = sortApplyJson(source.string(), target.string(), true, false, false, progress, false);
        ASSERT_TRUE(moved);
        EXPECT_TRUE(reply.starts_with("{\"ok\":false,")) << reply;
        EXPECT_NE(reply.find("\"error\":\"" + std::string(sentence::kCauseFolderMoved) + source.string() + "\""),
                  std::string::npos)
            << reply;
        EXPECT_EQ(filesBelow(backup).size(), std::size(files)) << "the backup keeps every download";
        const std::multiset<std::string> held = downloadContents();
        for (const std::string& file : files) EXPECT_GE(held.count(file), 2u) << "in the backup and the run's folders";
    }
}

// Two copies of the program sorting one source by move at once (into two targets, in place, or
// one of each): one runs, the other answers busy at once and names the run that holds the
// source; every download lies once in the running one's target and nowhere else.
TEST_F(FolderBusy, TwoMovesOfOneSourceOneRunsTheOtherIsBusy) {
    struct Run {
        SortRequestKind kind;
        const char* target;  // below the case's folder; empty: in place
    };
    const struct {
        const char* name;
        Run runs[2];
    } cases[] = {
        {"into two targets", {{SortRequestKind::apply, "ziel-a"}, {SortRequestKind::apply, "ziel-b"}}},
        {"both in place", {{SortRequestKind::inPlace, ""}, {SortRequestKind::inPlace, ""}}},
        {"in place and into a target", {{SortRequestKind::inPlace, ""}, {SortRequestKind::apply, "ziel"}}},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = "fall" + std::to_string(++n);
        const std::filesystem::path run = temp.path() / name;
        const std::filesystem::path source = run / "quelle";
        const std::filesystem::path go = run / "weiter";
        const std::filesystem::path replies = run / "antworten";
        const std::string adler = testing::driverFile("Adler");
        const std::string birke = testing::driverFile("Birke", "DF00000999999999");
        temp.write(name + "/quelle/a.ddd", adler);
        temp.write(name + "/quelle/b.ddd", birke);
        std::filesystem::create_directories(replies);

        pid_t children[2] = {-1, -1};
        for (int i = 0; i < 2; ++i) {
            const Run& r = c.runs[i];
            const std::vector<std::string> params =
                r.kind == SortRequestKind::apply
                    ? std::vector<std::string>{source.string(), (run / r.target).string(), "1", "0", "1", "0"}
                    : std::vector<std::string>{source.string(), "1", "0", "1", "0"};
            children[i] = ::fork();
            ASSERT_NE(children[i], -1);
            if (children[i] == 0) sortingProcess(r.kind, params, go, replies);
        }
        const int busy = busyOfTwo(children, replies, go);
        ASSERT_NE(busy, -1);
        const int running = 1 - busy;
        const std::string busyReply = replyOf(replies / (std::to_string(children[busy]) + ".json"));
        EXPECT_TRUE(busyReply.starts_with("{\"ok\":false,\"busy\":true,\"heldBy\":{\"run\":\"sort\",\"pid\":" +
                                          std::to_string(children[running]) + ","))
            << busyReply;
        const std::string ran = replyOf(replies / (std::to_string(children[running]) + ".json"));
        EXPECT_TRUE(ran.starts_with("{\"ok\":true,\"copied\":2,\"skipped\":0,\"failed\":0,")) << ran;
        // Where the downloads are now: each once, in the running sort's target.
        std::multiset<std::string> held;
        std::size_t inRunningTarget = 0;
        const std::filesystem::path target =
            *c.runs[running].target != '\0' ? run / c.runs[running].target : source / "Sortiert";
        for (const auto& entry : std::filesystem::recursive_directory_iterator(run)) {
            if (!entry.is_regular_file() || entry.path().extension() != ".ddd") continue;
            held.insert(replyOf(entry.path()));
            inRunningTarget += entry.path().string().starts_with(target.string() + "/");
        }
        EXPECT_EQ(held, (std::multiset<std::string>{adler, birke}));
        EXPECT_EQ(inRunningTarget, 2u);
        EXPECT_FALSE(std::filesystem::exists(source / kFolderRunLockName)) << "the source's lock went with its run";
    }
}

}  // namespace
}  // namespace ddd::app
