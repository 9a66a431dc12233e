#pragma once

// A letter of the export of all drivers is evidence, and the instruction ledger is what says it
// was handed over: no letter may lie under its name without its ledger rows, whenever the program
// is stopped (a close, a logout's SIGTERM, a kill, a power cut). So a letter is printed under a
// hidden pending name beside its final name, its rows are written (flushed) naming the final name,
// and only then is it renamed into place. A run stopped between those steps leaves the pending
// letter, which the next run into the folder settles by the ledger.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "ddd/report/fleet/Ledger.h"

namespace ddd::app {

// ".<final name>.<process id>.offen" beside `final`: hidden, no ".pdf", the writer named.
std::filesystem::path pendingLetterPath(const std::filesystem::path& final);

// The final name and the writer of a pending letter's name; none for any other name.
struct PendingLetterName {
    std::string finalName;
    std::int64_t pid = 0;
};
std::optional<PendingLetterName> parsePendingLetterName(std::string_view name);

// The first free name for a letter meant for `wanted` ("name (2).pdf" and on); empty with `ec`
// when none is free or a name cannot be looked at.
std::filesystem::path freeLetterPath(const std::filesystem::path& wanted, std::error_code& ec);

// Whether a file name is a letter's ("…_Belehrung.pdf", "…_Belehrung (2).pdf").
bool isLetterName(std::string_view name);

// What runs stopped before left below `target`, settled against the ledger as read now: a pending
// letter whose rows the ledger holds goes to its final name (when that name is free), any other
// pending letter is removed, since no row names it (the run writes it again while it is due); a
// letter under its own name that no row names is left where it is. One German sentence per file,
// "cause: path". Pending letters of a writer that still runs are left alone.
std::vector<std::string> settleStoppedLetters(const std::filesystem::path& target, const report::LedgerTable& ledger);

}  // namespace ddd::app
