#pragma once

#include <string>
#include <string_view>

namespace ddd::report {

// Appends the text to out as one JSON string literal in valid UTF-8: \" \\ \n \r \t, every
// other byte below 0x20 as \u00XX (lower-case hexadecimal), 0x20 to 0x7F unchanged (the slash
// and DEL included), well-formed UTF-8 sequences unchanged, and "\uFFFD" for every other byte
// from 0x80 up (one per byte, so a valid sequence after a broken lead byte is kept). The
// text's length bounds it: a NUL byte inside is escaped like any control byte.
void appendJsonString(std::string& out, std::string_view text);

}  // namespace ddd::report
