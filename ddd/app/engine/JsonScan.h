#pragma once

// Reading the JSON texts of the browser's protocol without building a tree: a value is
// validated and skipped in place, and members are found as the raw text of their value.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ddd::app::engine {

// Skips one JSON value (with surrounding white space) that begins at pos, validating it
// (RFC 8259 grammar, nesting up to 128 levels); false and pos unspecified when it is not one.
bool skipJsonValue(std::string_view text, std::size_t& pos);

// True when the whole text is one JSON value.
bool isJsonText(std::string_view text);

// The raw text of the member `key` of the object `object` (a valid JSON object text, white
// space allowed around it); none when it is not an object or has no such member. The first
// member of that name wins.
std::optional<std::string_view> jsonMember(std::string_view object, std::string_view key);

// The decoded bytes of a JSON string literal (the raw text of a string value); none for any
// other value. \u escapes become UTF-8; an unpaired surrogate becomes U+FFFD.
std::optional<std::string> jsonStringValue(std::string_view raw);

// A JSON number without fraction or exponent that fits in 64 bits; none otherwise.
std::optional<std::int64_t> jsonIntValue(std::string_view raw);

// The member as a string / integer, with none when missing or of another kind.
std::optional<std::string> jsonStringMember(std::string_view object, std::string_view key);
std::optional<std::int64_t> jsonIntMember(std::string_view object, std::string_view key);

}  // namespace ddd::app::engine
