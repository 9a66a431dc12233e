#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ddd/report/fleet/Ledger.h"

// The instruction ledger on disk: the one read and the one write that letter runs and the
// export-all batch use. A ledger that exists but cannot be read whole is never replaced.
namespace ddd::app {

inline constexpr const char* kLedgerFileName = "Belehrungen.csv";

enum class LedgerState { missing, read, unreadable };

struct LedgerRead {
    LedgerState state = LedgerState::missing;
    report::LedgerTable table;  // empty unless read (missing: empty with the new-ledger clock)
};

// The ledger file at the path ("<folder>/Belehrungen.csv").
LedgerRead readLedgerAt(const std::string& path);

// Adds the rows of `fresh` whose keys the ledger at the path lacks and rewrites it (temporary
// file flushed to disk, then rename). Per path, one writer at a time in the process; the file is
// read again right before writing, so rows another writer added meanwhile are kept. Returns the
// number of rows added; false with the error text when the existing ledger could not be read
// ("Das Belehrungsprotokoll konnte nicht gelesen werden: " + path) or the write failed
// ("cannot write: " / "write failed: " + path).
bool recordLedgerRows(const std::string& path, const std::vector<std::vector<std::string>>& fresh,
                      int& added, std::string& error);

// Where each driver's ledger lives: the folder of the ledger that recorded the card's last
// letter, kept in "ledger_folders.txt" beside settings.txt (one "card;folder" line per card), so
// a later letter finds the driver's ledger wherever that letter is saved. Empty when none is
// kept or the kept folder is gone.
std::string rememberedLedgerFolder(const std::string& card);
// Keeps the folder for the card (the file rewritten whole through a temporary file); false when
// it could not be written.
bool rememberLedgerFolder(const std::string& card, const std::string& folder);

}  // namespace ddd::app
