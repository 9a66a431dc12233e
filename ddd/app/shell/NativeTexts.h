#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

// The few texts that the operating system shows on the program's behalf: titles, button labels
// and file-type names of the file and folder dialogs, and the texts of an application menu, in
// 28 languages. Keyed by the German text; German itself has no entry.
namespace ddd::app {

// Language code -> (German text -> translation), both levels in byte order.
using NativeTextTable =
    std::map<std::string, std::map<std::string, std::string, std::less<>>, std::less<>>;

const NativeTextTable& dialogTextTable();
const NativeTextTable& menuTextTable();

// The translation of `german` in `language`, or a copy of `german` when the table has no such
// language or no such key. Exact, case-sensitive comparisons; no second language is tried.
std::string dialogText(std::string_view language, std::string_view german);
std::string menuText(std::string_view language, std::string_view german);

// The German keys in the order the program lists them (21 dialog keys, 15 menu keys).
const std::vector<std::string>& dialogTextKeys();
const std::vector<std::string>& menuTextKeys();

// The language codes of each table in table order (28 each).
const std::vector<std::string>& dialogLanguages();
const std::vector<std::string>& menuLanguages();

}  // namespace ddd::app
