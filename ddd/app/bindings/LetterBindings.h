#pragma once

// The page calls of the instruction letters and attestation forms: the letter dialog's data, the
// default letter texts of a language and the check whether a letter would name anything new.

#include <string>

#include "ddd/app/shell/AsyncJobs.h"
#include "ddd/app/bindings/LetterRequests.h"

namespace ddd::app {

namespace engine {
class Engine;
}
struct ShellState;
class ShellHost;

// tachoLetterInfo on the document worker: the dialog data of the driver on screen, or
// {"ok":false} (also without a driver on screen and on any failure); busy while a document job
// runs.
void letterInfoHandler(engine::Engine& engine, ShellState& shell, const ThreadStart& start, const std::string& id);
// tachoBelehrungDefaults: the default letter texts of the language argument.
std::string letterDefaultsReply(const std::string& params);

// tachoBelehrungCheck on the document worker: {"nothingNew":true} or {"nothingNew":false}, the
// latter also without a driver on screen, while another document job runs and on any failure.
void letterCheckHandler(engine::Engine& engine, ShellState& shell, const ThreadStart& start,
                        const std::string& id, const std::string& params);

// The target of a letter or form PDF: the report PDF target choice of the printing calls.
ChooseLetterPdfTarget letterPdfChooser(ShellHost& host);

}  // namespace ddd::app
