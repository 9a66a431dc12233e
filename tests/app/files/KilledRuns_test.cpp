#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <set>

#include "ddd/app/files/Sort.h"
#include "ddd/platform/Trash.h"
#include "tests/support/FaultSeam.h"
#include "tests/support/SortTree.h"

// Runs killed with SIGKILL in the middle leave hidden partial files; the next run into the same
// target completes and removes them.
namespace ddd::app {
namespace {

using KilledRun = testing::SortTree;

// Runs `job` in a child process, which the job kills with SIGKILL part way; the child's id.
pid_t killedChild(const std::function<void()>& job) {
    const pid_t child = ::fork();
    if (child == 0) {
        job();
        ::_exit(0);
    }
    int status = 0;
    EXPECT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    return child;
}

// The job killed right before its first rename, when the batch's partial copies are written and
// none has its name yet.
pid_t killedAtFirstRename(const std::function<void(platform::FileSeam&)>& job) {
    return killedChild([&job] {
        testing::FaultSeam seam;
        seam.before = [](testing::FileStep step, const std::filesystem::path&, int) {
            if (step == testing::FileStep::rename) ::kill(::getpid(), SIGKILL);
        };
        job(seam);
    });
}

// The hidden partial names below the folder, links not followed.
std::set<std::string> partialFiles(const std::filesystem::path& folder) {
    std::set<std::string> out;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.ends_with(".part")) out.insert(name);
    }
    return out;
}

TEST_F(KilledRun, SyncAfterAKilledSyncLeavesNoPartialFile) {
    for (int i = 0; i < 5; ++i) temp.write("src/d" + std::to_string(i) + ".ddd", "download " + std::to_string(i));
    std::filesystem::create_directory(dst());
    const pid_t child = killedAtFirstRename([&](platform::FileSeam& seam) {
        copyNewDddFiles(src().string(), dst().string(), seam);
    });
    const std::set<std::string> left = partialFiles(dst());
    ASSERT_EQ(left.size(), 5u);
    for (const std::string& name : left) {
        EXPECT_TRUE(name.starts_with(".brelvan-" + std::to_string(child) + "-")) << name;
    }
    // A partial file of a writer that still runs (this process) is never touched.
    temp.write("dst/.brelvan-" + std::to_string(::getpid()) + "-0123456789abcdef.part", "busy");

    const DddSyncResult again = copyNewDddFiles(src().string(), dst().string());
    EXPECT_TRUE(again.ok);
    EXPECT_EQ(again.copied, 5u);
    EXPECT_EQ(partialFiles(dst()),
              std::set<std::string>{".brelvan-" + std::to_string(::getpid()) + "-0123456789abcdef.part"});
    EXPECT_EQ(filesBelow(dst()).size(), 6u);
}

// Syncs of many downloads sharing a few names, killed one after another at other steps, then one
// that ends: each content lies in the target once, under its name or a numbered form of it, and no
// partial file is left.
TEST_F(KilledRun, KilledSyncsOfSameNamedDownloadsLoseNothing) {
    for (int i = 0; i < 12; ++i) {
        temp.write("src/f" + std::to_string(i % 4) + "/dl" + std::to_string(i / 4) + ".ddd", "content " + std::to_string(i));
    }
    temp.write("src/copy/dl0.ddd", "content 0");
    std::filesystem::create_directory(dst());
    const struct {
        testing::FileStep step;
        int call;
    } kills[] = {{testing::FileStep::rename, 2},
                 {testing::FileStep::writeNew, 5},
                 {testing::FileStep::flushFileSystem, 1},
                 {testing::FileStep::rename, 7},
                 {testing::FileStep::status, 3}};
    for (const auto& kill : kills) {
        killedChild([&] {
            testing::FaultSeam seam;
            seam.before = [&](testing::FileStep step, const std::filesystem::path&, int call) {
                if (step == kill.step && call == kill.call) ::kill(::getpid(), SIGKILL);
            };
            copyNewDddFiles(src().string(), dst().string(), seam);
        });
    }
    const DddSyncResult last = copyNewDddFiles(src().string(), dst().string());
    EXPECT_TRUE(last.ok) << syncReplyJson(last);
    EXPECT_TRUE(partialFiles(dst()).empty());
    std::multiset<std::string> held;
    for (const auto& [name, bytes] : filesBelow(dst())) {
        EXPECT_TRUE(name.starts_with("dl")) << name;
        held.insert(bytes);
    }
    std::multiset<std::string> wanted;
    for (int i = 0; i < 12; ++i) wanted.insert("content " + std::to_string(i));
    EXPECT_EQ(held, wanted);
    const DddSyncResult again = copyNewDddFiles(src().string(), dst().string());
    EXPECT_EQ(again.copied, 0u);
    EXPECT_EQ(again.skipped, 13u);
}

TEST_F(KilledRun, SortAfterAKilledSortLeavesNoPartialFile) {
    temp.write("src/a.ddd", testing::driverFile("Adler"));
    temp.write("src/b.ddd", testing::driverFile("Bauer", "DF00000123456790"));
    temp.write("src/x/c.ddd", testing::driverFile("Adler", "DF00000123456791"));
    killedAtFirstRename([&](platform::FileSeam& seam) {
        runSortApply(src().string(), dst().string(), {}, {}, {}, seam);
    });
    ASSERT_EQ(partialFiles(dst()).size(), 3u);

    const SortApplyResult again = runSortApply(src().string(), dst().string(), {}, {}, {});
    EXPECT_EQ(again.copied, 3u);
    EXPECT_EQ(again.failed, 0u);
    EXPECT_TRUE(partialFiles(dst()).empty());
    EXPECT_EQ(filesBelow(dst()).size(), 3u);
}

using KilledTrashRun = testing::TrashTree;

// A trash run killed after its batch's info files were flushed and before the first move leaves
// the info files without their files; the next trash run removes those info files and no other.
TEST_F(KilledTrashRun, NextTrashRunRemovesTheOrphanedInfoFile) {
    const std::string id = sortWithDuplicates();
    // Another program's entry whose file is missing is none of ours.
    temp.write("data/Trash/info/foreign.ddd.trashinfo", "[Trash Info]\nPath=/x/foreign.ddd\n");

    killedChild([&id] {
        const TrashAction killed = [](std::vector<platform::TrashMove>& moves) {
            platform::moveAllToRecycleBin(moves, trashNotesFolder(), [](platform::TrashStep step) {
                if (step == platform::TrashStep::rename) ::kill(::getpid(), SIGKILL);
            });
        };
        sortDuplicatesTrashJson(id, {}, platform::systemFileSeam(), killed);
    });
    std::set<std::string> orphaned;
    for (const auto& entry : std::filesystem::directory_iterator(trash() / "info")) {
        const std::string name = entry.path().stem().string();
        if (name != "foreign.ddd" && !std::filesystem::exists(trash() / "files" / name)) orphaned.insert(name);
    }
    ASSERT_EQ(orphaned.size(), 2u)
        << "the killed run wrote its batch's two info files and moved nothing";

    const std::string trashed = sortDuplicatesTrashJson(id, {});
    EXPECT_NE(trashed.find("\"trashed\":2,\"notRemoved\":0,"), std::string::npos) << trashed;
    std::set<std::string> infos;
    for (const auto& entry : std::filesystem::directory_iterator(trash() / "info")) {
        infos.insert(entry.path().filename().string());
    }
    EXPECT_EQ(infos, (std::set<std::string>{"a.ddd.trashinfo", "b.ddd.trashinfo", "foreign.ddd.trashinfo"}));
    for (const char* name : {"a.ddd", "b.ddd"}) {
        EXPECT_TRUE(std::filesystem::is_regular_file(trash() / "files" / name)) << name;
    }
    EXPECT_TRUE(std::filesystem::is_empty(trashNotesFolder()));
}

// Killed between the two moves of one batch, into a Trash that holds both names already: the
// first file lies in the Trash under a numbered name, the second's info file has no file. The
// next run removes only that info file and moves the second file; nothing is lost or replaced.
TEST_F(KilledTrashRun, KilledBetweenTheMovesOfABatch) {
    const std::string id = sortWithDuplicates();
    const std::map<std::string, std::string> originals = filesBelow(src() / "x");
    for (const std::string name : {"a.ddd", "b.ddd"}) {
        temp.write("data/Trash/files/" + name, "earlier " + name);
        temp.write("data/Trash/info/" + name + ".trashinfo",
                   "[Trash Info]\nPath=/earlier/" + name + "\n");
    }

    killedChild([&id] {
        const TrashAction killed = [](std::vector<platform::TrashMove>& moves) {
            int renames = 0;
            platform::moveAllToRecycleBin(moves, trashNotesFolder(), [&renames](platform::TrashStep step) {
                if (step == platform::TrashStep::rename && ++renames == 2) ::kill(::getpid(), SIGKILL);
            });
        };
        sortDuplicatesTrashJson(id, {}, platform::systemFileSeam(), killed);
    });
    ASSERT_EQ(filesBelow(src() / "x").size(), 1u) << "the first move of the batch was made";
    for (const char* name : {"a.ddd.2.trashinfo", "b.ddd.2.trashinfo"}) {
        ASSERT_TRUE(std::filesystem::exists(trash() / "info" / name)) << name;
    }

    const std::string trashed = sortDuplicatesTrashJson(id, {});
    EXPECT_NE(trashed.find("{\"ok\":true,\"trashed\":1,\"notRemoved\":0,"), std::string::npos)
        << "the other moves now: " << trashed;
    EXPECT_NE(trashed.find(",\"movedByOther\":1"), std::string::npos)
        << "the moved one lies in the Trash, moved by the killed run: " << trashed;
    std::set<std::string> infos;
    for (const auto& entry : std::filesystem::directory_iterator(trash() / "info")) {
        infos.insert(entry.path().filename().string());
    }
    EXPECT_EQ(infos, (std::set<std::string>{"a.ddd.trashinfo", "a.ddd.2.trashinfo",
                                            "b.ddd.trashinfo", "b.ddd.2.trashinfo"}))
        << "one info file each, under the name its file has";
    const std::map<std::string, std::string> inTrash = filesBelow(trash() / "files");
    EXPECT_EQ(inTrash.at("a.ddd"), "earlier a.ddd");
    EXPECT_EQ(inTrash.at("b.ddd"), "earlier b.ddd");
    EXPECT_EQ(inTrash.at("a.ddd.2"), originals.at("a.ddd"));
    EXPECT_EQ(inTrash.at("b.ddd.2"), originals.at("b.ddd"));
    EXPECT_TRUE(filesBelow(src() / "x").empty());
    EXPECT_TRUE(std::filesystem::is_empty(trashNotesFolder()));
}

// What a trash tool makes of the Trash: the original paths it lists and the info files it cannot
// read (trash-cli's "Parse Error" lines). Nothing when trash-cli is not installed.
struct TrashListing {
    bool installed = false;
    std::string listed;
    std::string errors;
};

TrashListing trashList(const std::filesystem::path& data) {
    TrashListing out;
    out.installed = ::access("/usr/bin/trash-list", X_OK) == 0;
    if (!out.installed) return out;
    const std::string command = "XDG_DATA_HOME='" + data.string() + "' trash-list 2>&1";
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[1024];
        while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
            const std::string line = buffer;
            (line.starts_with("Parse Error") ? out.errors : out.listed) += line;
        }
        ::pclose(pipe);
    }
    return out;
}

// The info files of the Trash that are empty or cut short (no trash tool reads them), and the
// temporary ones of runs.
std::set<std::string> unreadableInfoFiles(const std::filesystem::path& trash) {
    std::set<std::string> out;
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator(trash / "info", ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        std::ifstream in(it->path(), std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const bool whole = text.starts_with("[Trash Info]\nPath=") && text.find("\nDeletionDate=") != std::string::npos &&
                           text.ends_with("\n");
        if (!whole || !it->path().filename().string().ends_with(".trashinfo")) out.insert(it->path().filename().string());
    }
    return out;
}

// Trash runs killed with SIGKILL at each moment of their batch, one after another: the note
// written, an info text written under its temporary name, an info file given its name, the
// flush, a file about to be renamed into the Trash and just renamed. Each next run settles
// what the killed one left; some info files are then cut short behind its back (as a power cut
// or an earlier version could leave them), one whose file never arrived and one whose file did.
// After every run no info file is empty or cut and trash-list reads every entry; after the last
// one every duplicate lies in the Trash with its info file, and no note or temporary file is
// left.
TEST_F(KilledTrashRun, KilledAtEveryMomentLeavesNoCutInfoFile) {
    constexpr int kDuplicates = 20;
    std::set<std::string> originals;
    for (int i = 0; i < kDuplicates; ++i) {
        const std::string file = testing::driverFile("Fahrer" + std::to_string(i), "DF" + std::to_string(10000000000000 + i));
        temp.write("src/d" + std::to_string(i) + ".ddd", file);
        temp.write("src/alt/d" + std::to_string(i) + ".ddd", file);
        originals.insert((src() / "alt" / ("d" + std::to_string(i) + ".ddd")).string());
    }
    const std::string reply = sortApplyJson(src().string(), dst().string(), false, false, false, {}, false);
    const auto at = reply.find("\"duplicatesId\":\"") + 16;
    const std::string id = reply.substr(at, reply.find('"', at) - at);

    enum class Cut { none, unmoved, moved };
    const struct {
        platform::TrashStep step;
        int call;
        Cut cut;  // an info file cut short once the run was killed
    } kills[] = {
        {platform::TrashStep::noted, 1, Cut::none},
        {platform::TrashStep::infoWritten, 1, Cut::none},
        {platform::TrashStep::infoWritten, 4, Cut::none},
        {platform::TrashStep::infoNamed, 1, Cut::none},
        {platform::TrashStep::infoNamed, 5, Cut::unmoved},
        {platform::TrashStep::flushed, 1, Cut::none},
        {platform::TrashStep::rename, 1, Cut::none},
        {platform::TrashStep::renamed, 1, Cut::moved},
        {platform::TrashStep::rename, 3, Cut::none},
        {platform::TrashStep::renamed, 4, Cut::moved},
    };
    const auto trashFiles = [this] {
        std::set<std::string> names;
        std::error_code ec;
        for (auto it = std::filesystem::directory_iterator(trash() / "files", ec);
             !ec && it != std::filesystem::directory_iterator(); it.increment(ec))
            names.insert(it->path().filename().string());
        return names;
    };
    // Cuts the info file of a move of the killed run: one whose file it moved in, or one whose
    // file never arrived.
    const auto cutOne = [this](const std::set<std::string>& movedNow, bool moved) {
        for (const auto& entry : std::filesystem::directory_iterator(trash() / "info")) {
            const std::string name = entry.path().stem().string();
            if (moved ? !movedNow.contains(name) : std::filesystem::exists(trash() / "files" / name)) continue;
            std::filesystem::resize_file(entry.path(), moved ? 17 : 0);
            return name;
        }
        return std::string();
    };
    const auto expectReadable = [this](const std::string& when, pid_t running) {
        // Only the killed run's own temporary info file may be there until the next run.
        const std::string own = ".brelvan-" + std::to_string(running) + "-";
        std::set<std::string> unreadable = unreadableInfoFiles(trash());
        std::erase_if(unreadable, [&own](const std::string& name) { return name.starts_with(own); });
        EXPECT_EQ(unreadable, std::set<std::string>{}) << when;
        const TrashListing listing = trashList(temp.path() / "data");
        EXPECT_EQ(listing.errors, "") << when;
    };
    for (const auto& kill : kills) {
        const std::string when = "killed at moment " + std::to_string(static_cast<int>(kill.step)) + ", call " +
                                 std::to_string(kill.call);
        const std::set<std::string> before = trashFiles();
        const pid_t child = killedChild([&] {
            const TrashAction killed = [&kill](std::vector<platform::TrashMove>& moves) {
                std::map<platform::TrashStep, int> calls;
                platform::moveAllToRecycleBin(moves, trashNotesFolder(), [&](platform::TrashStep step) {
                    if (step == kill.step && ++calls[step] == kill.call) ::kill(::getpid(), SIGKILL);
                });
            };
            sortDuplicatesTrashJson(id, {}, platform::systemFileSeam(), killed);
        });
        // What an earlier kill left was settled by this run, before its own kill.
        expectReadable(when, child);
        if (kill.cut != Cut::none) {
            std::set<std::string> movedNow;
            for (const std::string& name : trashFiles())
                if (!before.contains(name)) movedNow.insert(name);
            ASSERT_FALSE(cutOne(movedNow, kill.cut == Cut::moved).empty()) << when;
        }
    }
    const std::string last = sortDuplicatesTrashJson(id, {});
    EXPECT_NE(last.find("\"ok\":true"), std::string::npos) << last;
    expectReadable("after the last run", 0);
    std::set<std::string> infos;
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(trash() / "info")) infos.insert(entry.path().stem().string());
    for (const auto& entry : std::filesystem::directory_iterator(trash() / "files")) {
        ++files;
        EXPECT_EQ(infos.erase(entry.path().filename().string()), 1u) << entry.path() << " without its info file";
    }
    EXPECT_EQ(files, static_cast<std::size_t>(kDuplicates));
    EXPECT_EQ(infos, std::set<std::string>{}) << "info files without their file";
    EXPECT_TRUE(filesBelow(src() / "alt").empty());
    EXPECT_TRUE(std::filesystem::is_empty(trashNotesFolder()));
    const TrashListing listing = trashList(temp.path() / "data");
    if (!listing.installed) return;
    for (const std::string& original : originals)
        EXPECT_NE(listing.listed.find(" " + original + "\n"), std::string::npos) << original << " in " << listing.listed;
}

}  // namespace
}  // namespace ddd::app
