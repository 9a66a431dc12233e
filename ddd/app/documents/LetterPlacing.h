#pragma once

// A letter is evidence, and the instruction ledger is what says it was handed over: no letter
// (of the export of all drivers, or saved on its own) may lie under its name without its ledger
// rows, whenever the program is stopped (a close, a logout's SIGTERM, a kill, a power cut). So a
// letter is printed under a hidden pending name beside its final name, its rows are written
// (flushed) naming the final name, and only then is it renamed into place. A run stopped between
// those steps leaves the pending letter, which the next run or save into the folder settles by the
// ledger.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "ddd/platform/FolderList.h"
#include "ddd/report/fleet/Ledger.h"

namespace ddd::app {

// ".<final name>.<process id>.offen" beside `final` (FreeName.h): hidden, no ".pdf", the writer
// named; ".lauf.offen" for a letter of the export of all drivers, so that each settles only its own.
std::filesystem::path pendingLetterPath(const std::filesystem::path& final, bool ofRun = false);

// The final name (a PDF's) and the writer of a pending letter's name; none for any other name.
struct PendingLetterName {
    std::string finalName;
    std::int64_t pid = 0;
    bool ofRun = false;  // a letter of the export of all drivers
};
std::optional<PendingLetterName> parsePendingLetterName(std::string_view name);

// The first free name for a letter meant for `wanted` ("name (2).pdf" and on); empty with `ec`
// when none is free or a name cannot be looked at.
std::filesystem::path freeLetterPath(const std::filesystem::path& wanted, std::error_code& ec);

// Whether a file name is a letter's ("…_Belehrung.pdf", "…_Belehrung (2).pdf").
bool isLetterName(std::string_view name);

// What runs stopped before left below `target`, settled against the ledger as read now: a pending
// letter whose rows the ledger holds goes to its final name (when that name is free; else it is
// named, waiting under its pending name); any other pending letter of a run is removed, since no
// row names it (the run writes it again while it is due); a letter saved on its own that this
// ledger does not name is its own save's (whose rows may be in another ledger) and is left alone; a
// letter under its own name that no row names is left where it is. One German sentence per file,
// "cause: path". Pending letters of a writer that still runs are left alone.
std::vector<std::string> settleStoppedLetters(const std::filesystem::path& target, const report::LedgerTable& ledger);

// Appends ,"stoppedRun":[sentences…] to a reply when there are any.
void appendStoppedRun(std::string& out, const std::vector<std::string>& said);

// What stopped saves left in `folder` (not below it), settled against `ledger` as read now, whose
// rows name a letter by `evidence(final path)`: a pending letter they name goes to its final name
// (when that name is free; else it is named, waiting under its pending name); a letter saved on its
// own that they do not name is removed when `ledgerHere` (the ledger lies in this folder, so no
// other ledger names a letter here by its bare name), else left to the save that reads its ledger;
// a run's letter they do not name is left to its run. Pending letters of a writer that still runs are left alone. Sentences
// as settleStoppedLetters.
std::vector<std::string> settlePendingLetters(const std::filesystem::path& folder, const report::LedgerTable& ledger,
                                              const std::function<std::string(const std::filesystem::path&)>& evidence,
                                              bool ledgerHere);

// One letter saved on its own, in the order that keeps it from lying under its name without its
// rows: printed under its pending name, its rows written, then renamed to `final`.
struct LetterSave {
    std::filesystem::path final;
    // The user chose `final` and may replace the file there; else the rename never replaces one.
    bool replace = false;
    // Prints the letter to the pending path: true printed, false failed, none when the printing
    // ended without an answer (the window closed).
    std::function<std::optional<bool>(const std::filesystem::path& pending)> print;
    // Writes the letter's ledger rows naming `final`, flushed; false when they were not written.
    std::function<bool()> record;
    // Whether the folder the save holds (its ledger's) is still at its path; asked before the
    // print, before the rows and before the placement. False ends the save there (`folderMoved`),
    // its pending letter removed. Empty: always.
    std::function<bool()> stillHeld;
    // The held folder opened, when the letter lies in it: the pending letter is removed and
    // placed by its name in that folder, wherever its path leads meanwhile. fd -1: by path.
    platform::FolderAt folder;
    // Tests only: called after each step ("printed", "recorded", "placed") so that a test can stop
    // the program there. Empty: nothing.
    std::function<void(std::string_view step)> step;
};
enum class LetterSaveEnd { unanswered, notPrinted, notRecorded, notPlaced, folderMoved, placed };
struct LetterSaved {
    LetterSaveEnd end = LetterSaveEnd::unanswered;
    std::filesystem::path pending;
    std::error_code ec;  // notPlaced: why the rename failed
};
// Runs the save's steps. Not recorded, or the held folder moved before the rows: the pending
// letter is removed. Not placed, or the folder moved after the rows: the pending letter stays (its
// rows name `final`) for the next save or run to settle.
LetterSaved saveLetterInOrder(const LetterSave& save);

}  // namespace ddd::app
