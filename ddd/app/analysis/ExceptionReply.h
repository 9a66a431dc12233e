#pragma once

// The answer of an analysis or a card read that stopped on an exception. An exception's own text
// is a library's or a parser's words, often English and technical: it goes to the DIAG log, and
// the page gets a German sentence of its text tables, which it shows in its language.

#include <exception>
#include <string>
#include <string_view>

#include "ddd/common/PageSentences.h"

namespace ddd::app {

// The sentence for `e`: running out of memory says so, anything else is `failed`.
std::string exceptionSentence(const std::exception& e, const char* failed);

// Logs "<step> failed: <what>" and answers {"ok":false,"error":<exceptionSentence>}.
std::string exceptionReply(std::string_view step, const std::exception& e, const char* failed);

}  // namespace ddd::app
