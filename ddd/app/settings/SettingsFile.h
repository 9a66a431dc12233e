#pragma once

// The text form of the settings (settings.txt): one "key=value" line per setting, LF line ends,
// no escaping, keys in a fixed order, list keys once per entry. Reading starts from the
// defaults and applies the lines one by one; a line that cannot be used is skipped, so reading
// never fails as a whole.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ddd/app/settings/SettingsRecord.h"

namespace ddd::app {

// The record that the text describes (the defaults for an empty text).
AppSettings parseSettingsText(std::string_view text);

// The file text of a record. Values that a reader would refuse are left out, written empty or
// written as the default word; line breaks inside texts are written as blanks.
std::string settingsText(const AppSettings& settings);

// The trimmed text as a decimal number (leading sign allowed, anything after the digits
// ignored), taken when it lies in lowerBound..1439; otherwise the fallback.
std::int32_t parseMinutes(std::string_view text, std::int32_t lowerBound, std::int32_t fallback);

// Each CR and each LF replaced by a blank.
std::string flattenLineBreaks(std::string_view text);

// The first of each group of byte-identical entries, in order.
void removeDuplicateEntries(std::vector<std::string>& list);

// The translation-table language that the text names (any ASCII case); none for an empty text
// or one that names no language.
std::optional<std::string> optionalText(std::string_view text);

}  // namespace ddd::app
