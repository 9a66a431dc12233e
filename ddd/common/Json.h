#pragma once

#include <string>
#include <string_view>

namespace ddd::app {

// The text as one complete JSON string literal for page replies, quotes included. Escapes as
// ddd::report::appendJsonString does, so every reply is valid UTF-8: bytes that start no
// well-formed UTF-8 sequence become \uFFFD.
std::string jsonString(std::string_view text);

// {"ok":false,"error":"<text>"}: the reply of a call that failed, with the sentence the page shows.
std::string errorReplyJson(std::string_view text);

}  // namespace ddd::app
