#pragma once

// The German source texts that the documents ask for: every document that exists, written for a
// rich synthetic driver and vehicle in one report language with the thread's text collector on.

#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "ddd/report/text/Languages.h"

namespace ddd::testing {

// What a document says to its reader, as text: an HTML page, a CSV table, the sources listing, or
// one XML part of a workbook. `kind` names the document for a failure message.
using DocumentReader = std::function<void(std::string_view kind, std::string_view text)>;

// Every source text the documents look up while written in `language`: the driver report (every
// rule set, both countings, whole period, months and a range, every display clock), its error
// page and sources listing, the analysis JSON, the CSV sets, the driver workbook, the instruction
// letter, and the vehicle report, view and workbook. `read`, when given, receives every document
// that is wholly in `language` (not the JSON the pages translate, nor a letter beside another
// language).
std::set<std::string> documentTexts(const std::string& language, const DocumentReader& read = {});

// The texts of `texts` that `table` does not translate, in byte order.
std::vector<std::string> untranslatedTexts(const std::set<std::string>& texts,
                                           const report::TextTable& table);

// The 203 texts of the instruction letter, which uk and ru translate.
const std::vector<std::string>& letterTexts();

}  // namespace ddd::testing
