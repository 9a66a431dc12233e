#pragma once

// A browser's own error output, kept in its private profile folder (removed with it): the last
// lines say why a browser ended while it started.

#include <string>

namespace ddd::app::engine {

// The file a browser with this profile folder writes its standard error to; empty without one.
std::string browserErrorLog(const std::string& profile);

// The last three lines of that file joined by blanks (the last 600 characters at most); empty
// when it wrote nothing.
std::string lastWords(const std::string& errorLog);

}  // namespace ddd::app::engine
