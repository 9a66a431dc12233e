#pragma once

namespace ddd::report {

// True exactly for the 30 characters that may separate CSV fields: printable ASCII punctuation
// (0x21 to 0x7E without letters and digits) other than the double quote and the apostrophe.
bool isCsvSeparatorChar(char c) noexcept;

// The process-wide CSV separator: ";" until set. Set once at start (from the locale) before
// any export runs, read by every CSV writer on any thread.
char csvSeparator() noexcept;
// Stores c when it is an allowed separator, else ";".
void setCsvSeparator(char c) noexcept;

}  // namespace ddd::report
