#include "ddd/app/documents/LedgerFile.h"

#include <map>
#include <memory>
#include <mutex>
#include <system_error>

#include "ddd/app/documents/ExportRequests.h"
#include "ddd/common/CsvSeparator.h"
#include "ddd/common/FileRead.h"
#include "ddd/common/FileWrite.h"

namespace ddd::app {

namespace {

// One mutex per ledger path, for the life of the process.
std::mutex& ledgerMutex(const std::string& path) {
    static std::mutex guard;
    static std::map<std::string, std::unique_ptr<std::mutex>> mutexes;
    const std::lock_guard<std::mutex> lock(guard);
    auto& slot = mutexes[path];
    if (!slot) slot = std::make_unique<std::mutex>();
    return *slot;
}

}  // namespace

LedgerRead readLedgerAt(const std::string& path) {
    LedgerRead result;
    std::string text;
    std::error_code ec;
    if (!readFileText(path, text, ec, kNoReadLimit)) {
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
    const std::lock_guard<std::mutex> lock(ledgerMutex(path));
    LedgerRead current = readLedgerAt(path);
    if (current.state == LedgerState::unreadable) {
        error = "Das Belehrungsprotokoll konnte nicht gelesen werden: " + path;
        return false;
    }
    for (const auto& row : fresh) {
        const std::string key = row.empty() ? std::string{} : row[0];
        if (!current.table.keys.insert(key).second) continue;
        current.table.rows.push_back(row);
        ++added;
    }
    if (added == 0) return true;
    std::error_code ec;
    WriteFailure failure = WriteFailure::none;
    if (!writeFileAtomic(path, report::formatLedgerCsv(current.table, report::csvSeparator()), ec,
                         failure)) {
        error = writeError(failure, path, "write failed: ");
        added = 0;
        return false;
    }
    return true;
}

}  // namespace ddd::app
