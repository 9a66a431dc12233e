/*
 * Appends JSON text to one string while a stack of flags, one per open container, decides where
 * commas go. Members pass through key() and so through beforeValue(), which reads and sets the
 * innermost flag. Each open must be matched by a close, since depth_ and levels_ change together.
 */
#include "ddd/report/json/JsonWriter.h"

#include <limits>

#include "ddd/common/JsonString.h"
#include "ddd/report/text/Minutes.h"

namespace ddd::report {

void JsonWriter::newLine() {
    output_ += '\n';
    output_.append(static_cast<std::size_t>(depth_) * 2, ' ');
}

void JsonWriter::beforeValue() {
    if (!levels_.empty()) {
        if (levels_.back()) output_ += ',';
        // Set on the first member, so the second call in the same container writes the comma.
        levels_.back() = true;
    }
    if (pretty_) newLine();
}

void JsonWriter::key(std::string_view name) {
    beforeValue();
    appendJsonString(output_, name);
    output_ += pretty_ ? ": " : ":";
}

void JsonWriter::field(std::string_view name, std::int64_t value) {
    key(name);
    output_ += std::to_string(value);
}

void JsonWriter::text(std::string_view name, std::string_view value) {
    key(name);
    appendJsonString(output_, value);
}

void JsonWriter::flag(std::string_view name, bool value) {
    key(name);
    output_ += value ? "true" : "false";
}

void JsonWriter::minutePair(std::string_view name, std::int64_t first, std::int64_t second) {
    // The difference saturates instead of overflowing; any negative one shows as "00:00".
    std::int64_t difference = 0;
    // The bound is tested before subtracting, as signed overflow is undefined. With second = -1
    // and first at the maximum, first exceeds maximum - 1 and the result is held at the maximum.
    if (second < 0 && first > std::numeric_limits<std::int64_t>::max() + second) {
        difference = std::numeric_limits<std::int64_t>::max();
    } else if (second > 0 && first < std::numeric_limits<std::int64_t>::min() + second) {
        difference = std::numeric_limits<std::int64_t>::min();
    } else {
        difference = first - second;
    }
    key(name);
    // The separators are written by hand, since beforeValue() would put each element on its own
    // line when pretty.
    const char* separator = pretty_ ? ", " : ",";
    output_ += '[';
    appendJsonString(output_, formatMinutes(first));
    output_ += separator;
    appendJsonString(output_, formatMinutes(second));
    output_ += separator;
    appendJsonString(output_, formatMinutes(difference));
    output_ += ']';
}

void JsonWriter::open(char bracket) {
    output_ += bracket;
    levels_.push_back(false);
    ++depth_;
}

void JsonWriter::close(char bracket) {
    if (!levels_.empty()) {
        const bool hadMembers = levels_.back();
        levels_.pop_back();
        // Lowered before newLine(), so the bracket is indented like the line that opened the
        // container.
        --depth_;
        if (hadMembers && pretty_) newLine();
    }
    output_ += bracket;
}

}  // namespace ddd::report
