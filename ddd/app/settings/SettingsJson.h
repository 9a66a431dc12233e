#pragma once

// The settings as the dashboard page sees them: one JSON object without blanks, members in a
// fixed order, with what the page cannot work out itself (whether each configured folder exists,
// the display clock, the computer's zone). Nearly every settings call answers with it, built
// from a fresh read after its change, so the page always shows what is stored.

#include <string>
#include <string_view>
#include <vector>

#include "ddd/app/settings/SettingsRecord.h"

namespace ddd::app {

std::string settingsJson(const AppSettings& settings);

// ["a","b"]; [] for an empty list.
std::string jsonStringArray(const std::vector<std::string>& list);

// One flag per entry: true when the entry is not empty and names no readable folder.
std::string missingFolderFlags(const std::vector<std::string>& list);

// [{"card":…,"employment":…,"transport":…,"name":…},…]
std::string nightDriversJson(const std::vector<NightDriver>& list);

// The outcome of a folder choice appended to a settings JSON: "cardRootStatus" (or
// "vuRootStatus"), "…Reason" and "…TooLarge" (true for the two too-broad reasons) inserted
// before the closing brace. A text of one byte or one not ending in "}" comes back unchanged.
std::string cardRootStatusJson(std::string json, std::string_view status, const std::string& reason);
std::string vuRootStatusJson(std::string json, std::string_view status, const std::string& reason);

}  // namespace ddd::app
