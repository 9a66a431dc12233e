#pragma once

// Why the last PDF meant for a target could not be written there. A print answers its caller only
// whether a file was written; the caller that must say why asks here afterwards, so a full disk
// reads as a full disk in a PDF's failure as it does in a workbook's.

#include <string>
#include <system_error>

namespace ddd::app {

// Keeps the error of the failed write of the PDF for `target`.
void notePdfWriteFailure(const std::string& target, const std::error_code& ec);

// The error kept for `target`, forgotten once taken; none when its last print met none.
std::error_code takePdfWriteFailure(const std::string& target);

}  // namespace ddd::app
