#pragma once

namespace ddd::app {

// Writes one diagnostic line "DIAG: <text>\n" to standard error and flushes it, so the line is
// out before the call returns. The text is English, begins with a lower-case topic and a
// colon ("report build: ..."). Nothing reads these lines back; failures are not reported.
void logDiag(const char* text) noexcept;

}  // namespace ddd::app
