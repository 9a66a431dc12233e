// What a stopped save or run of letters left, settled by the next one: each settles only what its
// own ledger names or its own kind of writer left, names a letter whose name another file took,
// and the free-name search hands nobody the name a pending letter waits for.
#include "ddd/app/documents/LetterPlacing.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ddd/common/FreeName.h"
#include "ddd/common/PageSentences.h"
#include "tests/support/Desktop.h"
#include "tests/support/TempDir.h"

namespace ddd::app {
namespace {

namespace fs = std::filesystem;

constexpr const char* kPlacedLetter = "Anna_2024-03_Belehrung.pdf";

pid_t endedPid() {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

report::LedgerTable ledgerNaming(const std::string& evidence) {
    report::LedgerTable ledger;
    if (!evidence.empty()) {
        std::vector<std::string> row(12, "x");
        row[11] = evidence;
        ledger.rows.push_back(row);
    }
    return ledger;
}

TEST(LetterPlacing, EachSettlesOnlyWhatItsOwnLedgerOrItsOwnKindLeft) {
    enum class By { exportRun, save };
    enum class End { placed, removed, kept };
    struct Case {
        const char* what;
        bool ofRun;         // the pending letter is a run's (else a letter saved on its own)
        By by;              // who settles
        bool named;         // the settling ledger names the letter
        bool nameTaken;     // another file took the letter's name meanwhile
        End end;
        const char* said;   // the sentence's beginning, empty for none
    };
    const Case cases[] = {
        {"a run's letter its ledger names", true, By::exportRun, true, false, End::placed, sentence::kLetterPlacedAfterStop},
        {"a run's letter no row names", true, By::exportRun, false, false, End::removed, sentence::kLetterDroppedAfterStop},
        {"a saved letter the export's ledger does not name", false, By::exportRun, false, false, End::kept, ""},
        {"a saved letter the export's ledger names", false, By::exportRun, true, false, End::placed,
         sentence::kLetterPlacedAfterStop},
        {"a saved letter its ledger names", false, By::save, true, false, End::placed, sentence::kLetterPlacedAfterStop},
        {"a saved letter no row names", false, By::save, false, false, End::removed, sentence::kLetterDroppedAfterStop},
        {"a run's letter the save's ledger does not name", true, By::save, false, false, End::kept, ""},
        {"a run's letter whose name was taken", true, By::exportRun, true, true, End::kept, sentence::kLetterNameTaken},
        {"a saved letter whose name was taken", false, By::save, true, true, End::kept, sentence::kLetterNameTaken},
    };
    const pid_t gone = endedPid();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing::TempDir temp;
        const fs::path target = temp.path();
        const fs::path folder = target / "2024" / "Anna";
        fs::create_directories(folder);
        const fs::path pending = folder / pendingFileName(kPlacedLetter, gone, c.ofRun);
        temp.write(pending.lexically_relative(target).string(), "%PDF letter");
        if (c.nameTaken) temp.write(("2024/Anna/" + std::string(kPlacedLetter)), "another file");
        std::vector<std::string> said;
        if (c.by == By::exportRun) {
            said = settleStoppedLetters(target, ledgerNaming(c.named ? "2024/Anna/" + std::string(kPlacedLetter) : ""));
        } else {
            said = settlePendingLetters(folder, ledgerNaming(c.named ? kPlacedLetter : ""),
                                        [](const fs::path& letter) { return letter.filename().string(); }, true);
        }
        const fs::path final = folder / kPlacedLetter;
        EXPECT_EQ(fs::exists(pending), c.end == End::kept);
        if (c.nameTaken) {
            EXPECT_EQ(testing::fileText(final.string()), "another file");
        } else {
            EXPECT_EQ(fs::exists(final), c.end == End::placed);
        }
        const std::string expected = std::string(c.said).empty() ? ""
                                     : c.said == std::string(sentence::kLetterNameTaken) ? c.said + pending.string()
                                                                                          : c.said + final.string();
        std::vector<std::string> wanted;
        if (!expected.empty()) wanted.push_back(expected);
        EXPECT_EQ(said, wanted);
    }
}

// The name a pending letter waits for is taken for every search of a free name, of either kind of
// writer and whoever asks; its numbered forms are not.
TEST(LetterPlacing, ThePendingLettersNameIsTakenForTheNextSave) {
    for (const bool ofRun : {false, true}) {
        testing::TempDir temp;
        temp.write(pendingFileName(kPlacedLetter, 4242, ofRun), "%PDF");
        std::error_code ec;
        EXPECT_EQ(freeLetterPath(temp.path() / kPlacedLetter, ec), temp.path() / "Anna_2024-03_Belehrung (2).pdf");
        fs::path looked;
        EXPECT_EQ(firstFreeNameIn(temp.path(), kPlacedLetter, looked).number, 2u);
        EXPECT_EQ(firstFreeNameIn(temp.path(), "Anna_2024-04_Belehrung.pdf", looked).number, 1u);
        const auto parsed = parsePendingLetterName(pendingFileName(kPlacedLetter, 4242, ofRun));
        ASSERT_TRUE(parsed);
        EXPECT_EQ(parsed->finalName, kPlacedLetter);
        EXPECT_EQ(parsed->pid, 4242);
        EXPECT_EQ(parsed->ofRun, ofRun);
    }
    for (const char* name : {".x.pdf.12.offen.tmp", ".x.pdf.offen", "x.pdf.12.offen", ".x.pdf.012.offen", ".x.pdf.12a.offen"})
        EXPECT_FALSE(parsePendingName(name)) << name;
}

}  // namespace
}  // namespace ddd::app
