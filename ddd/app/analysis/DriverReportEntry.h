#pragma once

// The one-page driver-card report straight from card files, with the user's settings.

#include <string>
#include <string_view>
#include <vector>

namespace ddd::app {

// The report HTML of one driver's card downloads at `files` (UTF-8 paths) for `periodKey`
// (empty, "all" or a month key "2026/03"): analysed with the settings, in the report language
// `uiLang`, created now, with the coverage-gap section and the counting mode of the settings.
// Holds the display clock for the whole call. A failed analysis gives the error page; nothing
// is thrown but on memory.
std::string renderDriverReport(const std::vector<std::string>& files, std::string_view periodKey);

// The driver report of the card files and the period key (renderDriverReport) printed to pdfPath
// by the synchronous print job, page scripts off, 30 seconds at most; blocks the calling thread.
// False with the reason in *error when given.
bool renderDriverReportPdf(const std::vector<std::string>& files, const std::string& periodKey,
                           const std::string& pdfPath, std::string* error = nullptr);

}  // namespace ddd::app
