#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ddd::report {

// A small streaming JSON writer that tracks separators and, when pretty, lays the text out with
// line breaks and two-space indentation. Nothing is built as a tree: everything goes straight
// into one growing string. Keys go through appendJsonString. Other scalars are appended by the caller
// to output() right after key() (a member) or beforeValue() (an array element); string values
// through appendJsonString as well.
//
// A member of an object is key() followed by exactly one value; an element of an array is
// beforeValue() followed by one value. beginObject() and beginArray() do not call
// beforeValue() themselves. Used by one thread.
class JsonWriter {
  public:
    explicit JsonWriter(bool pretty = false) : pretty_(pretty) {}

    // The separator step before a member or element: "," unless it is the container's first,
    // then (pretty only) a line feed and two spaces per open container.
    void beforeValue();
    // beforeValue(), the name as a JSON string, then ":" (": " when pretty).
    void key(std::string_view name);
    // key(), then the value in decimal.
    void field(std::string_view name, std::int64_t value);
    // key(), then the value as a JSON string.
    void text(std::string_view name, std::string_view value);
    // key(), then true or false.
    void flag(std::string_view name, bool value);
    // key(), then on one line an array of three "hh:mm" texts: first, second and their
    // difference (a negative difference shows as "00:00").
    void minutePair(std::string_view name, std::int64_t first, std::int64_t second);

    void beginObject() { open('{'); }
    void beginArray() { open('['); }
    // A container that had members closes on a line of its own when pretty; an empty one
    // closes right after its opening bracket ("{}", "[]").
    void endObject() { close('}'); }
    void endArray() { close(']'); }

    std::string& output() { return output_; }
    const std::string& output() const { return output_; }
    bool pretty() const { return pretty_; }
    std::int32_t depth() const { return depth_; }

  private:
    void open(char bracket);
    void close(char bracket);
    void newLine();

    std::string output_;
    bool pretty_ = false;
    std::int32_t depth_ = 0;
    std::vector<bool> levels_;  // per open container: true once it has a member or element
};

}  // namespace ddd::report
