#pragma once

// Page geometry of the printed reports for pages longer than one sheet: the height of one page's
// content at a CSS page width, and a script that plans where such a page breaks.

#include <cstddef>
#include <cstdint>
#include <string>

namespace ddd::report {

// The content height in CSS px of one A4 page (printable 180 mm x 273 mm) when the page is laid
// out `width` CSS px wide: width x 273 / 180, rounded down.
std::int32_t pageHeightForWidth(std::int32_t width);

// A negative count as 0.
std::size_t clampNonNegative(std::int32_t value);

// A script for the page: lays the document out at the width and answers, as JSON text,
// {"h":content height,"p":[[start,end,headTop,headBottom],...]} in CSS px of the document, one
// entry per page of pageHeightForWidth(width); headTop and headBottom name the table head the
// page repeats, -1 when none. Line boxes, table rows, replaced and inline-block boxes are not cut;
// forced breaks, break avoidance and keep-together boxes are honoured.
std::string pageBreakScript(std::int32_t width);

}  // namespace ddd::report
