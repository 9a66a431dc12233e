#pragma once

// The pieces that every HTML report document shares: the start of the document head, the identity row and the summary tile of a report head, and the product mark.

#include <string>
#include <string_view>

#include "ddd/report/render/DocumentOptions.h"
#include "ddd/report/text/HtmlEscape.h"

namespace ddd::report {

// Appends "<!doctype html>", the html element with its lang attribute and the head up to the
// charset declaration, each followed by a line feed. The language is "de" unless
// `localizedHtmlLang` is set and the options' language names a full table language (ASCII case
// ignored), which is then written as the tables spell it.
void writeHtmlHead(std::string& document, const RenderOptions& options);

// Appends one identity row: the translated German label (escaped, as every text a table gives)
// above the escaped value, or "–" (U+2013)
// for an empty value; `numeric` gives the value tabular figures.
void appendIdentityRow(std::string& document, std::string_view germanLabel, std::string_view value,
                       bool numeric);

// Appends one summary tile: the value as it is (a number or duration the document made) above
// the translated German label, escaped; `alert` shows the value in red.
void appendSummaryTile(std::string& document, std::string_view value, std::string_view germanLabel,
                       bool alert);

// The product mark: one inline SVG element of class rp-mk.
std::string_view reportMarkSvg();

}  // namespace ddd::report
