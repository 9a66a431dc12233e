#pragma once

// The JSON of the page tables: a reader into a tree, a readable writer for the checks' messages
// (two-space steps, " : " between key and value, an object or a long list on the line after its
// key, keys in byte order, every character beyond ASCII as \u escapes) and the compact writer of
// the served table (the readable layout's spaces and escapes were a third of its bytes).
// Objects keep one value per key, the last one read.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace embed {

struct Value {
    enum class Kind { null, boolean, number, string, array, object };
    Kind kind = Kind::null;
    // A string's text; the literal of a number or a boolean.
    std::string text;
    std::vector<Value> items;
    std::map<std::string, Value> members;

    const Value* member(const std::string& key) const;
    // The type's name as the checks report it: NULL, BOOLEAN, NUMBER, STRING, ARRAY, OBJECT.
    const char* typeName() const;
};

// The tree of the text; none with the reason in error when it is no JSON.
std::optional<Value> parseJson(std::string_view text, std::string& error);

// The value in the table's layout; a string as its own text.
std::string writeJson(const Value& value);

// The value as the page is served it: no spaces, keys in byte order, UTF-8 unescaped.
std::string writeCompactJson(const Value& value);

}  // namespace embed
