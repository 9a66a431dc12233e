#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Small text helpers shared by every subsystem. Inside the system every text is UTF-8 in a
// std::string; none of these functions interprets bytes from 0x80 up unless it says so.
// Letters and digits are the ASCII ones, whatever the locale.

namespace ddd {

// Length of the well-formed UTF-8 sequence that starts at text[pos] (by the Unicode table of
// well-formed byte sequences, complete within the text): 1 for an ASCII byte, 2 to 4 for a
// multi-byte sequence, 0 when the byte at pos starts no well-formed sequence (or pos is past
// the end).
std::size_t utf8SequenceLength(std::string_view text, std::size_t pos) noexcept;

// The text with every byte that starts no well-formed UTF-8 sequence replaced by U+FFFD
// (EF BF BD), one replacement per such byte. Well-formed text comes back unchanged. Writers of
// JSON, HTML, XML and CSV pass outside text through this (or an escaper that does the same).
std::string validUtf8(std::string_view text);

// UTF-8 to UTF-16 and back. Neither ever fails: every byte of an ill-formed UTF-8 sequence
// becomes U+FFFD, and an unpaired surrogate becomes U+FFFD (EF BF BD). Well-formed text
// converts exactly; empty in gives empty out.
std::u16string utf8ToWide(std::string_view text);
std::string wideToUtf8(std::u16string_view text);

// The key under which the archive keeps an entry: the kind byte, a 0 byte, then the text.
std::string archiveKey(std::uint8_t kind, std::string_view text);

// A holder's name as shown: the first names, one space when both parts are there, the surname.
std::string joinNames(std::string_view firstNames, std::string_view surname);

}  // namespace ddd

namespace ddd::app {

// A copy without the leading and trailing bytes 0x00 to 0x20 (space and every control byte).
std::string trimmed(std::string_view text);

// Two lower-case hexadecimal digits per byte, high nibble first.
std::string hexLower(const void* data, std::size_t size);

// Each ASCII letter or digit upper-cased and kept, each byte from 0x80 up kept, every other
// byte dropped: compares plates, VINs and card numbers regardless of spaces, dashes and case.
std::string identKey(std::string_view text);

// Every backslash replaced by a slash.
std::string forwardSlashes(std::string text);

// True when the text holds at least one ASCII letter or digit.
bool hasAlnum(std::string_view text) noexcept;

// Largest result of cleanUserText in bytes.
inline constexpr std::size_t kCleanUserTextMax = 16384;

// Text cleaned before it leaves the program (a mail link, the clipboard): every line break
// (CR LF, lone CR, lone LF) becomes "\r\n" when crlf is true, else "\n"; tab and printable
// ASCII are kept; other control bytes and DEL are dropped; well-formed UTF-8 sequences are
// kept whole and every other byte from 0x80 up is dropped. The result is cut before the piece
// that would make it longer than kCleanUserTextMax bytes, never inside a sequence or a break.
std::string cleanUserText(std::string_view text, bool crlf);

// The order of directory rows by (name, card), or (plate, VIN) for vehicles: a row with an
// empty name after every row with a name; names compared bytewise with A-Z lower-cased; equal
// names by the card bytewise.
bool lessByNameThenCard(std::string_view nameA, std::string_view cardA, std::string_view nameB,
                        std::string_view cardB);

// The same for two rows that have `name` and `card` texts.
template <class Row>
bool lessByNameThenCard(const Row& a, const Row& b) {
    return lessByNameThenCard(a.name, a.card, b.name, b.card);
}

}  // namespace ddd::app
