#pragma once

namespace ddd::report {

// True exactly for the 30 characters that may separate CSV fields: printable ASCII punctuation
// (0x21 to 0x7E without letters and digits) other than the double quote and the apostrophe.
bool isCsvSeparatorChar(char c) noexcept;

}  // namespace ddd::report
