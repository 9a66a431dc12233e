#pragma once

// How a page call's arguments are read. A handler gets the call's arguments as the JSON text of
// an array, exactly as the page serialised it; the dashboard sends everything as strings, so the
// handlers read string literals only. None of these readers ever fails: a missing argument, a
// value that is not a string, an unterminated literal or a broken escape reads as what the rules
// below give (often the empty text). A decoded argument may hold any bytes, NUL included; whoever
// makes a path of it refuses that.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ddd::app {

// Decodes the JSON string literal that begins at `pos` and moves `pos` past it. Not a literal
// there: empty, `pos` at the end. Escapes: \" \\ \/ \b \f \n \r \t; \uXXXX as UTF-8 (a surrogate
// pair as one four-byte sequence, a lone surrogate as its three bytes); a broken \u gives "u";
// any other escaped byte stands for itself. Other bytes are copied unchecked. An unterminated
// literal gives what was decoded up to the end.
std::string readJsonString(std::string_view text, std::size_t& pos);

// The n-th string literal of the arguments (keys and values of an object count too; numbers,
// literals and brackets between them are passed over); empty when there are fewer.
std::string stringArg(std::string_view params, std::size_t n);

// Every string literal of the arguments, in order.
std::vector<std::string> stringArgs(std::string_view params);

// A short free text for a finder preset: control bytes and DEL dropped, cut to 200 bytes at the
// start of a character, blanks trimmed at both ends.
std::string splitText(std::string_view text);

// A flag from the page: true for exactly "1" or "true".
bool flagArg(std::string_view text);

// A number from the page, read as the C library's string-to-int does: leading white space and a
// sign, digits up to the first other byte; false without digits or outside the 32-bit range.
bool numberArg(std::string_view text, std::int32_t& value);

}  // namespace ddd::app
