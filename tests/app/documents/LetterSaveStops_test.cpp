// A letter saved on its own, with the program killed at each step of its placing: no letter ever
// lies under its name without its ledger rows, and the next save beside the ledger settles what
// the stopped one left.
#include "ddd/app/documents/LetterPlacing.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <set>

#include "ddd/app/documents/LedgerFile.h"
#include "ddd/app/documents/Letters.h"
#include "ddd/platform/FileReplace.h"
#include "tests/report/model/BuiltModel.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"
#include "tests/support/Waits.h"

namespace ddd::app {
namespace {

namespace fs = std::filesystem;

constexpr std::int64_t kRequest = 1714564800;  // 2024-05-01 12:00 UTC
constexpr const char* kLetter = "Belehrung Max Muster 03.2024.pdf";

// The real steps of one save of March's letter into `folder`, its ledger beside it.
LetterSave marchLetter(const std::vector<std::string>& files, const fs::path& folder) {
    LetterSave save;
    save.final = folder / kLetter;
    save.replace = true;
    save.print = [](const fs::path& pending) -> std::optional<bool> {
        std::error_code ec;
        return writeFileAtomic(pending.string(), "%PDF-1.4\n", ec);
    };
    save.record = [files, folder] {
        return recordInstructions(files, "2024/03", folder.string(), kLetter, kRequest, {"de"}).rfind("{\"ok\":true", 0) ==
               0;
    };
    return save;
}

// The PDFs under their names that no ledger row names, and the pending letters, in the folder.
struct Looked {
    std::vector<std::string> withoutRows;
    std::vector<std::string> pending;
    std::size_t rows = 0;
};
Looked look(const fs::path& folder) {
    Looked looked;
    std::set<std::string> named;
    const LedgerRead ledger = readLedgerAt(ledgerPath(folder.string()));
    for (const auto& row : ledger.table.rows)
        if (row.size() > 11) named.insert(row[11]);
    looked.rows = ledger.table.rows.size();
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (parsePendingLetterName(name)) {
            looked.pending.push_back(name);
        } else if (name.ends_with(".pdf") && !named.contains(name)) {
            looked.withoutRows.push_back(name);
        }
    }
    return looked;
}

TEST(LetterSaveStops, ALetterIsNeverOnDiskWithoutItsLedgerRowsWhereverTheSaveIsKilled) {
    testing::TempDir temp;
    testing::ScopedEnv appData("APPDATA", (temp.path() / "settings").string());
    const testing::DriverDownloads d = testing::fiveWeeksOfOneDriver();
    std::vector<std::string> files;
    for (std::size_t i = 0; i < d.bytes.size(); ++i)
        files.push_back(temp.write("d" + std::to_string(i) + ".ddd", std::string(d.bytes[i].begin(), d.bytes[i].end()))
                            .string());
    struct Case {
        const char* step;         // killed right after it
        bool pendingLeft;         // the stopped save left its letter under the pending name
        bool letterAfterSettling; // the next save beside the ledger finds the letter under its name
    };
    const Case cases[] = {{"printed", true, false}, {"recorded", true, true}, {"placed", false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        const fs::path folder = temp.path() / c.step;
        const fs::path stopped = temp.path() / (std::string(c.step) + ".angehalten");
        fs::create_directories(folder);
        const pid_t child = ::fork();
        ASSERT_NE(child, -1);
        if (child == 0) {
            LetterSave save = marchLetter(files, folder);
            save.step = [&](std::string_view step) {
                if (step != c.step) return;
                std::error_code ec;
                writeFileAtomic(stopped.string(), "", ec);
                for (;;) ::pause();
            };
            saveLetterInOrder(save);
            ::_exit(3);
        }
        const bool reached = testing::waitUntil([&] { return fs::exists(stopped); });
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(reached);
        ASSERT_TRUE(WIFSIGNALED(status));

        const Looked after = look(folder);
        EXPECT_EQ(after.withoutRows, std::vector<std::string>{}) << "after the kill";
        EXPECT_EQ(after.pending.size(), c.pendingLeft ? 1u : 0u);

        const LedgerRead ledger = readLedgerAt(ledgerPath(folder.string()));
        const std::vector<std::string> said = settlePendingLetters(
            folder, ledger.table, [](const fs::path& letter) { return letter.filename().string(); }, true);
        EXPECT_EQ(said.size(), c.pendingLeft ? 1u : 0u);
        const Looked settled = look(folder);
        EXPECT_EQ(settled.withoutRows, std::vector<std::string>{}) << "after the next save";
        EXPECT_EQ(settled.pending, std::vector<std::string>{});
        EXPECT_EQ(fs::exists(folder / kLetter), c.letterAfterSettling);
        EXPECT_EQ(settled.rows > 0, c.letterAfterSettling) << "a letter's rows name it, and only then";
    }
}

}  // namespace
}  // namespace ddd::app
