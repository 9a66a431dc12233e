#pragma once

#include <string>
#include <string_view>

// Case-insensitive comparison of names and plates as the cards' code pages write them.
namespace ddd {

// The text with every capital letter of the Latin, Greek and Cyrillic alphabets that the cards'
// code pages hold made small (final sigma counts as sigma, so it matches a typed capital
// sigma); every other character, and every byte that starts no well-formed UTF-8 sequence,
// is kept as it is.
std::string caseFolded(std::string_view text);

// The one key by which a search compares names and plates: caseFolded, and every letter of
// those alphabets without its diacritics (ü as u, ł as l, ß as ss, Greek without its accents and
// diaeresis, ё as е), combining marks left out; other characters are kept as caseFolded keeps
// them. Only what is compared goes through it: what is shown keeps its own spelling.
std::string searchFolded(std::string_view text);

// The small letter of one code point by the same rule; other code points come back unchanged.
char32_t foldedCodePoint(char32_t c) noexcept;

// The capital of a small letter of those alphabets; other code points come back unchanged.
char32_t capitalCodePoint(char32_t c) noexcept;

// The text with its first letter made a capital by that rule.
std::string withCapitalFirst(std::string_view text);

}  // namespace ddd
