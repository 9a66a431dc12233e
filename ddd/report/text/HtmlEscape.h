#pragma once

// Escaping of inserted data for HTML, the one escaper of every HTML text the program writes.

#include <string>
#include <string_view>

namespace ddd::report {

// Appends `text` escaped for HTML text and for double-quoted attribute values: "&", "<", ">" and
// the double quote become entities; every other byte is copied, except that a byte that starts no
// well-formed UTF-8 sequence becomes U+FFFD. An empty text appends nothing.
void htmlEscape(std::string& document, std::string_view text);

// The escaped copy of `text`.
std::string htmlEscaped(std::string_view text);

}  // namespace ddd::report
