#pragma once

// The report the dashboard page shows, read out of the page and made into a printable document.

#include <string>

namespace ddd::app {

// The page script that returns the shown report as a small document: doctype, charset meta,
// every style element of the page, a body of class "printing" and the element printReport.
extern const char* const kShownReportScript;

// The element printReport of the page script's document has content before the last "</div>".
bool hasPrintableReport(const std::string& html);
// The page script's document made printable: the width meta of 748, the one-page meta when asked,
// the escaped title, and the closing tags; empty when there is no printable report.
std::string prepareShownReportForPdf(std::string&& html, bool onePage, const std::string& title);

}  // namespace ddd::app
