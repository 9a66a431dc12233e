#pragma once

// What Debian 12's zenity (3.44) accepts, per dialog kind the program uses, as its
// `--help-<kind>` and `--help-general` list them. The stand-in zenity of the page tests refuses
// anything else the way the real one does (a line on standard error, exit 255), so an option
// the real dialog refuses cannot pass a stand-in unnoticed.

#include <string>
#include <vector>

namespace ddd::testing {

struct ZenityKind {
    std::string name;                         // "file-selection": --help-file-selection
    std::vector<std::string> options;         // the kind's own options
    std::vector<std::string> refusedGeneral;  // general options this kind refuses
};

// The kinds the program shows: file selection (open, folder, save), question, warning.
const std::vector<ZenityKind>& zenityKinds();
// The general options (--help-general).
const std::vector<std::string>& zenityGeneralOptions();

// The option names ("--title") of a zenity help text.
std::vector<std::string> helpOptionNames(const std::string& helpText);

// A shell snippet for the stand-in: refuses an option its kind does not accept.
std::string zenityOptionCheckScript();

// The options of `gdbus call` (`gdbus call --help`), and the stand-in's check of them.
const std::vector<std::string>& gdbusCallOptions();
std::string gdbusOptionCheckScript();

// The stand-in's check of xdg-open's one argument, a file or an address (never an option).
std::string xdgOpenCheckScript();

}  // namespace ddd::testing
