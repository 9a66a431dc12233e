#pragma once

// The two page calls that print a letter or a form of the driver on screen to PDF: tachoBelehrung
// (instruction letter, then the ledger) and tachoBescheinigung (attestation of activities). Both
// build the document on the document worker (DocumentJobs.h), which hands the save dialog and the
// PDF to the window's thread and waits for them, and answer from there; the letter is recorded in
// the ledger on the worker too. A call while a document job runs is answered busy.

#include <functional>
#include <string>

#include "ddd/app/shell/AsyncJobs.h"

namespace ddd::app {

namespace engine {
class Engine;
}
struct ShellState;
class ShellHost;

// Where a PDF goes: a path, or an error (German) when the name is refused or no free name is
// left; neither when the save dialog was cancelled. `automatic` names never replace a file.
struct LetterPdfTarget {
    std::string path;
    bool automatic = false;
    std::string error;
};
using ChooseLetterPdfTarget = std::function<LetterPdfTarget(const std::string& baseName)>;

void letterPdfHandler(engine::Engine& engine, ShellState& shell, ShellHost& host,
                      const ChooseLetterPdfTarget& choose, const ThreadStart& start, const std::string& id,
                      const std::string& params);
void formPdfHandler(engine::Engine& engine, ShellState& shell, ShellHost& host,
                    const ChooseLetterPdfTarget& choose, const ThreadStart& start, const std::string& id,
                    const std::string& params);

}  // namespace ddd::app
