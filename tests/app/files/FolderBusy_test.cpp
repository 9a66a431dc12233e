#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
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

// One copy of the program sorting `source` into `target` through the sort worker's entry; it
// waits at each file until `go` exists. The reply goes to `replies`/<pid>.json.
[[noreturn]] void sortingProcess(const std::filesystem::path& source, const std::filesystem::path& target,
                                 const std::filesystem::path& go, const std::filesystem::path& replies) {
    const SortProgressFn waitForGo = [&go](const walk::Progress&) {
        return testing::waitUntil([&go] { return std::filesystem::exists(go); });
    };
    const std::string reply = sortRequestReply(SortRequestKind::apply,
                                               {source.string(), target.string(), "0", "0", "1", "0"}, waitForGo);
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
            if (child == 0) sortingProcess(source, target, go, replies);
        }
        const auto answered = [&replies](pid_t child) {
            return std::filesystem::exists(replies / (std::to_string(child) + ".json"));
        };
        const bool oneAnswered =
            testing::waitUntil([&] { return answered(children[0]) || answered(children[1]); });
        // The busy one answers at once; the running one waits for `go`.
        const pid_t busy = answered(children[0]) ? children[0] : children[1];
        EXPECT_FALSE(answered(children[0]) && answered(children[1])) << "both ran";
        std::ofstream(go.string()) << "";
        for (const pid_t child : children) {
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        }
        ASSERT_TRUE(oneAnswered);
        const pid_t running = busy == children[0] ? children[1] : children[0];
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

}  // namespace
}  // namespace ddd::app
