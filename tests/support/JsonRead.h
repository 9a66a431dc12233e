#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A small JSON reader for tests that compare with reference output of other tools. Not for
// the program: it keeps numbers as double and is as strict as those files need.

namespace ddd::testing {

struct JsonValue {
    enum class Kind { null, boolean, number, string, array, object };
    Kind kind = Kind::null;
    bool boolean = false;
    double number = 0;
    std::string text;
    std::vector<JsonValue> items;   // of an array; of an object, the member values
    std::vector<std::string> keys;  // of an object, one per item

    bool isNull() const { return kind == Kind::null; }
    // The member of an object, or a null value when there is none.
    const JsonValue& operator[](std::string_view key) const;
    // The item of an array, or a null value when there is none.
    const JsonValue& operator[](std::size_t index) const;
    // Items of an array, members of an object, else 0.
    std::size_t size() const;
};

// The value of a whole JSON text; empty when the text is not JSON.
std::optional<JsonValue> parseJson(std::string_view text);

// The JSON file at the path, read and parsed; empty when it cannot be read or parsed.
std::optional<JsonValue> readJsonFile(const std::string& path);

}  // namespace ddd::testing
