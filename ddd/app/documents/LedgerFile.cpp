/*
 * Adds rows to a ledger CSV without repeating keys, and remembers a ledger folder for each card in
 * a small text file in the settings folder. Both files are changed by reading them whole, altering
 * the content in memory and writing it back atomically, with a mutex held from the read to the
 * write. These mutexes order threads of this process only.
 */
#include "ddd/app/documents/LedgerFile.h"

#include <map>
#include <memory>
#include <filesystem>
#include <mutex>
#include <system_error>

#include "ddd/app/documents/ExportRequests.h"
#include "ddd/app/documents/WriteCause.h"
#include "ddd/app/settings/SettingsStore.h"
#include "ddd/common/CsvSeparator.h"
#include "ddd/common/FileRead.h"
#include "ddd/common/FileWrite.h"
#include "ddd/common/PageSentences.h"

namespace ddd::app {

namespace {

// One mutex per ledger path, for the life of the process.
std::mutex& ledgerMutex(const std::string& path) {
    // The guard protects the map, not the ledgers. Entries are not erased, so the returned
    // reference stays valid after the guard is released. The key is the path's text, so callers
    // must spell a ledger's path the same way each time.
    static std::mutex guard;
    static std::map<std::string, std::unique_ptr<std::mutex>> mutexes;
    const std::lock_guard<std::mutex> lock(guard);
    auto& slot = mutexes[path];
    if (!slot) slot = std::make_unique<std::mutex>();
    return *slot;
}

constexpr const char* kLedgerFoldersFile = "ledger_folders.txt";

std::filesystem::path ledgerFoldersPath() { return std::filesystem::path(settingsFolder()) / kLedgerFoldersFile; }

// card -> folder, as the file holds them.
std::map<std::string, std::string> readLedgerFolders() {
    std::map<std::string, std::string> folders;
    const std::string text = readTextFile(ledgerFoldersPath());
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(at, end - at);
        const std::size_t semi = line.find(';');
        // Only the first semicolon splits, so a folder may contain more: "A1;D:/x;y" maps A1 to
        // "D:/x;y". Lines with an empty side are skipped, and a later line for the same card wins.
        if (semi != std::string::npos && semi > 0 && semi + 1 < line.size())
            folders[line.substr(0, semi)] = line.substr(semi + 1);
        at = end + 1;
    }
    return folders;
}

// readLedgerFolders does not lock by itself; its callers hold this mutex.
std::mutex gFoldersMutex;

}  // namespace

std::string rememberedLedgerFolder(const std::string& card) {
    const std::lock_guard<std::mutex> lock(gFoldersMutex);
    const auto folders = readLedgerFolders();
    const auto found = folders.find(card);
    if (found == folders.end()) return {};
    std::error_code ec;
    // The error_code form does not throw. A folder that is gone or out of reach gives an empty
    // answer, but its entry stays and works again once the folder is back.
    return std::filesystem::is_directory(found->second, ec) ? found->second : std::string();
}

bool rememberLedgerFolder(const std::string& card, const std::string& folder) {
    // A semicolon in the card would shift the split on reading, and a line break in either would
    // cut the record in two.
    if (card.empty() || folder.empty() || card.find_first_of(";\r\n") != std::string::npos ||
        folder.find_first_of("\r\n") != std::string::npos)
        return false;
    const std::lock_guard<std::mutex> lock(gFoldersMutex);
    auto folders = readLedgerFolders();
    // An unknown card is inserted with an empty folder, which cannot equal the non-empty argument,
    // so it goes on to the write; an unchanged entry spares it.
    if (folders[card] == folder) return true;
    folders[card] = folder;
    std::string text;
    for (const auto& [c, f] : folders) text += c + ";" + f + "\n";
    std::error_code ec;
    std::filesystem::create_directories(ledgerFoldersPath().parent_path(), ec);
    return writeFileAtomic(ledgerFoldersPath(), text, ec);
}

LedgerRead readLedgerAt(const std::string& path) {
    LedgerRead result;
    std::string text;
    std::error_code ec;
    if (!readFileText(path, text, ec, kNoReadLimit)) {
        // The difference matters to recordLedgerRows: a missing ledger may be started anew, an
        // unreadable one must not be overwritten.
        result.state = ec == std::errc::no_such_file_or_directory ? LedgerState::missing
                                                                  : LedgerState::unreadable;
        result.table = report::readLedger({}, report::csvSeparator());
        return result;
    }
    result.state = LedgerState::read;
    result.table = report::readLedger(text, report::csvSeparator());
    return result;
}

bool recordLedgerRows(const std::string& path, const std::vector<std::vector<std::string>>& fresh,
                      int& added, std::string& error) {
    added = 0;
    // Held across read, merge and write; otherwise two recordings could start from the same
    // content and the later write would drop the other's rows.
    const std::lock_guard<std::mutex> lock(ledgerMutex(path));
    LedgerRead current = readLedgerAt(path);
    if (current.state == LedgerState::unreadable) {
        error = sentence::kLedgerUnreadablePrefix + path;
        return false;
    }
    for (const auto& row : fresh) {
        const std::string key = row.empty() ? std::string{} : row[0];
        // The insert fails for keys already in the file and for repeats within fresh: with b on
        // file, the rows a, b, a add one. Empty rows share the empty key, so at most one is kept.
        if (!current.table.keys.insert(key).second) continue;
        current.table.rows.push_back(row);
        ++added;
    }
    // With nothing new the file is left alone, and a missing one is not created.
    if (added == 0) return true;
    std::error_code ec;
    WriteFailure failure = WriteFailure::none;
    if (!writeFileAtomic(path, report::formatLedgerCsv(current.table, report::csvSeparator()), ec,
                         failure)) {
        error = failedWriteSentence(ec, path);
        // The rows were merged in memory only, so the count goes back to zero.
        added = 0;
        return false;
    }
    return true;
}

}  // namespace ddd::app
