#pragma once

// The German source texts that the documents ask for: every document that exists, written for a
// rich synthetic driver and vehicle in one report language with the thread's text collector on.

#include <set>
#include <string>
#include <vector>

#include "ddd/report/text/Languages.h"

namespace ddd::testing {

// Every source text the documents look up while written in `language`: the driver report (every
// rule set, both countings, whole period, months and a range, every display clock), its error
// page and sources listing, the analysis JSON, the CSV sets, the driver workbook, the instruction
// letter, and the vehicle report, view and workbook.
std::set<std::string> documentTexts(const std::string& language);

// The texts of `texts` that `table` does not translate, in byte order.
std::vector<std::string> untranslatedTexts(const std::set<std::string>& texts,
                                           const report::TextTable& table);

// The 203 texts of the instruction letter, which uk and ru translate.
const std::vector<std::string>& letterTexts();

}  // namespace ddd::testing
