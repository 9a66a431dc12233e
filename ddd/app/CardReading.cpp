/*
 * Reads a driver card through a named reader, saves its bytes as a temporary file and runs the
 * caller's analysis on that file. Read errors and exceptions become a JSON error reply. A folder
 * still named in the result remains on disk; an empty name means that nothing was saved or that
 * the folder has been removed.
 */
#include "ddd/app/CardReading.h"

#include <exception>
#include <variant>

#include "ddd/app/TempCardFiles.h"
#include "ddd/common/Json.h"
#include "ddd/tacho/CardReader.h"

namespace ddd::app {
namespace {

std::string errorReply(std::string_view message) {
    return "{\"ok\":false,\"error\":" + jsonString(message) + "}";
}

// The read and the saving; the saved download is named in result.
std::string readAndAnalyse(const std::string& reader,
                           const std::function<std::string(const std::string&)>& analyse,
                           CardReadResult& result) {
    auto read = cardreader::readDriverCard(reader);
    if (const auto* failed = std::get_if<ParseError>(&read)) return errorReply(failed->message);
    const auto saved = saveTempCardFile(std::get<std::vector<std::uint8_t>>(read));
    if (!saved) return errorReply("Kartendaten konnten nicht gespeichert werden.");
    // Set before the analysis runs, so that runCardRead still knows which folder to remove when
    // analyse throws.
    result.folder = saved->folder;
    result.file = saved->file;
    return analyse(result.file);
}

}  // namespace

std::string readerListJson() {
    std::string out = "[";
    for (const auto& name : cardreader::listReaders()) {
        // Anything beyond the opening bracket means a name is already there; no readers gives [].
        if (out.size() > 1) out += ',';
        out += jsonString(name);
    }
    return out + "]";
}

// An empty stillCurrent counts as current. It is asked after the analysis, so a read overtaken in
// the meantime is noticed.
CardReadResult runCardRead(const std::string& reader,
                           const std::function<std::string(const std::string& file)>& analyse,
                           const std::function<bool()>& stillCurrent) {
    CardReadResult result;
    // Set by exceptions only: an error reply that analyse returns normally keeps its folder.
    bool failed = false;
    try {
        result.reply = readAndAnalyse(reader, analyse, result);
    } catch (const std::exception& e) {
        result.reply = errorReply(std::string("Kartenlesen fehlgeschlagen: ") + e.what());
        failed = true;
    } catch (...) {
        result.reply = errorReply("Kartenlesen fehlgeschlagen.");
        failed = true;
    }
    // A failed read shows nothing, and an overtaken one is never shown: neither keeps a folder.
    if (!result.folder.empty() && (failed || (stillCurrent && !stillCurrent()))) {
        removeTempCardFolder(result.folder);
        result.folder.clear();
        result.file.clear();
    }
    return result;
}

}  // namespace ddd::app
