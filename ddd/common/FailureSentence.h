#pragma once

// The sentence the page shows for a step that ended in a standard exception.

#include <exception>
#include <string>
#include <system_error>

namespace ddd::app {

// An exception's own text is the library's English and names the call that failed rather than
// its cause, so the page gets a sentence of its table instead (PageSentences.h): a file system
// failure by its cause and the file it names ("Zugriff verweigert: /path"), a lack of memory as
// such, anything else as "unbekannter Fehler". The exception's text goes to the log.
std::string exceptionSentence(const std::exception& e);

// The sentence of a file step that failed with `ec` on `path`: its cause and the path
// ("Zugriff verweigert: /path").
std::string fileCauseSentence(const std::error_code& ec, const std::string& path);

}  // namespace ddd::app
