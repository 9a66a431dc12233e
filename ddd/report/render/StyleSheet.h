#pragma once

#include <string_view>

namespace ddd::report {

// The style sheet of every report document, copied whole between <style> and </style>. It begins
// and ends with a line feed, holds no page rule (the printer sets the page size) and names fonts
// that Debian ships at the end of its font stack.
std::string_view driverReportCss();

}  // namespace ddd::report
