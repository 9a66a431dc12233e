#include "ddd/app/analysis/CardReading.h"
#include "ddd/app/analysis/ShownSubject.h"

#include <exception>
#include <variant>

#include "ddd/app/shell/CallArgs.h"
#include "ddd/app/analysis/DriverAnalysis.h"
#include "ddd/app/analysis/ExceptionReply.h"
#include "ddd/app/shell/ShellState.h"
#include "ddd/app/shell/TempCardFiles.h"
#include "ddd/app/engine/Engine.h"
#include "ddd/app/usage/Events.h"
#include "ddd/app/usage/Statistics.h"
#include "ddd/common/Json.h"
#include "ddd/common/PageSentences.h"
#include "ddd/common/Text.h"
#include "ddd/tacho/CardReader.h"

namespace ddd::app {
namespace {

std::string errorReply(std::string_view message) {
    return "{\"ok\":false,\"error\":" + jsonString(message) + "}";
}

// The read and the saving; the saved download is named in result.
std::string readAndAnalyse(const std::string& reader,
                           const std::function<std::string(const std::string&)>& analyse,
                           const std::function<bool()>& stillCurrent, CardReadResult& result) {
    cardreader::ReadLimits limits;
    // An overtaken read (a newer request, the window closing) stops at once.
    if (stillCurrent) limits.cancelled = [&stillCurrent] { return !stillCurrent(); };
    auto read = cardreader::readDriverCard(reader, limits);
    if (const auto* failed = std::get_if<ParseError>(&read)) return errorReply(failed->message);
    const auto saved = saveTempCardFile(std::get<std::vector<std::uint8_t>>(read));
    if (!saved) return errorReply(sentence::kCardNotSaved);
    result.folder = saved->folder;
    result.file = saved->file;
    return analyse(result.file);
}

}  // namespace

std::string readerListJson() {
    const std::vector<std::string> names = cardreader::listReaders();
    if (names.empty() && !cardreader::cardServiceRunning())
        return "{\"ok\":false,\"noService\":true,\"error\":" + jsonString(sentence::kNoCardService) + "}";
    std::string out = "[";
    for (const auto& name : names) {
        if (out.size() > 1) out += ',';
        out += jsonString(name);
    }
    return out + "]";
}

CardReadResult runCardRead(const std::string& reader,
                           const std::function<std::string(const std::string& file)>& analyse,
                           const std::function<bool()>& stillCurrent) {
    CardReadResult result;
    bool failed = false;
    try {
        result.reply = readAndAnalyse(reader, analyse, stillCurrent, result);
    } catch (const std::exception& e) {
        result.reply = exceptionReply("card read", e, sentence::kCardReadFailed);
        failed = true;
    } catch (...) {
        result.reply = errorReply(sentence::kCardReadFailed);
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

namespace {

// The card slot's worker: the read, the analysis of the saved download alone (no folder search,
// no progress), then the completion on the UI thread.
void cardWorker(engine::Engine& engine, ShellState& shell, const std::string& id, const std::string& reader,
                std::int64_t ticket, const PreviousWorker& previous) noexcept {
    joinPrevious(previous);
    ShellState* s = &shell;
    AnalysisRequest request;
    CardReadResult result;
    try {
        result = runCardRead(
            reader, [&request](const std::string& file) { return gatherDriverFiles(file, false, &request, {}); },
            [s, ticket] { return !s->closing.load() && s->analysisGeneration.load() == ticket; });
    } catch (...) {
        result = CardReadResult{errorReply(sentence::kCardReadFailed), {}, {}};
    }
    postReply(engine, id, std::move(result.reply),
              [s, ticket, folder = result.folder, file = forwardSlashes(result.file),
               request = std::move(request)](std::string& answer) mutable {
                  if (s->analysisGeneration.load() != ticket) {
                      if (!folder.empty()) removeTempCardFolder(folder);
                      answer = kSupersededReply;
                      return;
                  }
                  s->currentRequestInvalid = false;
                  if (folder.empty()) return;
                  // A read whose analysis failed is shown as a failure above the driver shown
                  // before, which stays the subject of the view's actions.
                  if (!showsResult(answer)) {
                      removeTempCardFolder(folder);
                      return;
                  }
                  // The previous read's download is no longer shown: it leaves the disk now.
                  if (!s->temporaryCardFile.empty() && s->temporaryCardFile != folder)
                      removeTempCardFolder(s->temporaryCardFile);
                  s->temporaryCardFile = folder;
                  showDriver(*s, file, std::move(request));
              });
}

}  // namespace

void readCardHandler(engine::Engine& engine, ShellState& shell, const ThreadStart& start, const std::string& id,
                     const std::string& params) {
    usage::count(usage::kCardReader);
    const std::string reader = stringArg(params, 0);
    const std::int64_t ticket = ++shell.analysisGeneration;
    // Exports and letters stay on the shown file until the card's analysis is delivered.
    shell.currentRequestInvalid = true;
    engine::Engine* e = &engine;
    ShellState* s = &shell;
    BusyWorkToken token = beginBusyWork(shell);
    // The token lives as long as the worker's closure: the program waits for the read to end.
    if (!startHandOver(shell.cardThread, start, [e, s, id, reader, ticket, token](PreviousWorker previous) {
            cardWorker(*e, *s, id, reader, ticket, previous);
            (void)token;
        })) {
        engine.resolve(id, 0, errorReply(sentence::kCardReadFailed));
    }
}

}  // namespace ddd::app
