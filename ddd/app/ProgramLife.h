#pragma once

// The life of one process of the program, from its command line to its exit code.

#include <string>
#include <vector>

namespace ddd::app {

// Runs the program with its arguments (program path first); answers the exit code.
int runProgram(const std::vector<std::string>& args);

// The message shown when the browser cannot start, in German when `language` begins with "de",
// else in English; it names the package to install.
std::string browserMissingMessage(const std::string& language, const std::string& package);

// The language of that message: uiLang when the settings say it was chosen, else the locale.
std::string startMessageLanguage();

}  // namespace ddd::app
