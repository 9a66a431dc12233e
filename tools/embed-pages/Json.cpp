/*
 * Turns JSON text into a tree of Value nodes and writes such a tree back in two layouts. parseJson
 * runs a Reader whose methods share one cursor and one error text, and each returns false to stop
 * the whole descent. Numbers and booleans are held as text, so both writers copy them out
 * unchanged. writeJson uses a Writer, which tracks indentation and may collect a list's pieces
 * before choosing its layout, while writeCompactJson recurses through free functions that append
 * to one string. Both writers decode strings with nextCodePoint before escaping them.
 */
#include "tools/embed-pages/Json.h"

#include <cstdint>

#include "ddd/common/Text.h"

namespace embed {

// A value that is not an object and a key that is absent both give nullptr, so callers cannot tell
// them apart here. The pointer refers into this object's own members, so it must not outlive them.
const Value* Value::member(const std::string& key) const {
    if (kind != Kind::object) return nullptr;
    const auto it = members.find(key);
    return it == members.end() ? nullptr : &it->second;
}

const char* Value::typeName() const {
    switch (kind) {
        case Kind::null: return "NULL";
        case Kind::boolean: return "BOOLEAN";
        case Kind::number: return "NUMBER";
        case Kind::string: return "STRING";
        case Kind::array: return "ARRAY";
        case Kind::object: return "OBJECT";
    }
    // Reached only when kind holds something other than the six cases above.
    return "NULL";
}

namespace {

// A recursive descent over the text; comments (// and /* */) count as white space, as the
// tables have always been read.
class Reader {
  public:
    explicit Reader(std::string_view text) : text_(text) {}

    // Text left over after the root value is an error, though trailing white space and comments
    // are not. error is written only on failure; its offset counts bytes to where reading stopped,
    // which can be just past the offending character.
    std::optional<Value> document(std::string& error) {
        Value root;
        bool ok = value(root, 0);
        if (ok) {
            skipSpace();
            ok = pos_ == text_.size() || fail("text after the value");
        }
        if (ok) return root;
        error = error_ + " at offset " + std::to_string(pos_);
        return std::nullopt;
    }

  private:
    bool fail(const char* why) {
        // The first reason recorded wins. Returning false lets callers write "return fail(...)" or
        // chain it with ||.
        if (error_.empty()) error_ = why;
        return false;
    }

    void skipSpace() {
        while (pos_ < text_.size()) {
            const char c = text_[pos_];
            if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
                ++pos_;
            } else if (text_.compare(pos_, 2, "//") == 0) {
                while (pos_ < text_.size() && text_[pos_] != '\n') ++pos_;
            } else if (text_.compare(pos_, 2, "/*") == 0) {
                const auto end = text_.find("*/", pos_ + 2);
                pos_ = end == std::string_view::npos ? text_.size() : end + 2;
            } else {
                return;
            }
        }
    }

    bool literal(std::string_view word) {
        if (text_.compare(pos_, word.size(), word) != 0) return fail("an unknown word");
        pos_ += word.size();
        return true;
    }

    bool value(Value& out, int depth) {
        // The root has depth 0 and each list or object adds one, so a value at depth 200 is still
        // read and one at 201 is refused. This bounds the recursion, and so the stack, for any
        // input.
        if (depth > 200) return fail("nesting too deep");
        skipSpace();
        if (pos_ >= text_.size()) return fail("a value is missing");
        const char c = text_[pos_];
        if (c == '{') return object(out, depth);
        if (c == '[') return array(out, depth);
        if (c == '"') {
            out.kind = Value::Kind::string;
            return string(out.text);
        }
        if (c == 't' || c == 'f') {
            out.kind = Value::Kind::boolean;
            // The full word is stored first and then serves as the pattern to match, so after
            // success text holds exactly what the writers copy out.
            out.text = c == 't' ? "true" : "false";
            return literal(out.text);
        }
        // out stays as its caller default-constructed it; no kind is set here, so the null result
        // rests on Value's default.
        if (c == 'n') return literal("null");
        if (c == '-' || (c >= '0' && c <= '9')) return number(out);
        return fail("no value starts here");
    }

    // Keeps the number's spelling instead of converting it, so 1.50 stays 1.50 and long digit
    // strings lose no precision.
    bool number(Value& out) {
        const std::size_t start = pos_;
        while (pos_ < text_.size() && std::string_view("+-0123456789.eE").find(text_[pos_]) != std::string_view::npos)
            ++pos_;
        out.kind = Value::Kind::number;
        out.text = std::string(text_.substr(start, pos_ - start));
        return true;
    }

    bool hex4(std::uint32_t& out) {
        // Checked once up front so that the loop can index four characters without testing the end
        // each time.
        if (pos_ + 4 > text_.size()) return fail("a short \\u escape");
        out = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = text_[pos_++];
            out <<= 4;
            if (c >= '0' && c <= '9') out |= static_cast<std::uint32_t>(c - '0');
            else if (c >= 'a' && c <= 'f') out |= static_cast<std::uint32_t>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F') out |= static_cast<std::uint32_t>(c - 'A' + 10);
            else return fail("a bad \\u escape");
        }
        return true;
    }

    bool escape(std::string& out) {
        if (pos_ >= text_.size()) return fail("an unfinished escape");
        const char c = text_[pos_++];
        switch (c) {
            case '"': out += '"'; return true;
            case '\\': out += '\\'; return true;
            case '/': out += '/'; return true;
            case 'b': out += '\b'; return true;
            case 'f': out += '\f'; return true;
            case 'n': out += '\n'; return true;
            case 'r': out += '\r'; return true;
            case 't': out += '\t'; return true;
            case 'u': break;
            default: return fail("an unknown escape");
        }
        std::uint32_t unit = 0;
        if (!hex4(unit)) return false;
        std::u16string units(1, static_cast<char16_t>(unit));
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            if (text_.compare(pos_, 2, "\\u") != 0) return fail("a lone high surrogate");
            pos_ += 2;
            if (!hex4(unit)) return false;
            if (unit < 0xDC00 || unit > 0xDFFF) return fail("a bad low surrogate");
            units += static_cast<char16_t>(unit);
        }
        out += ddd::wideToUtf8(units);
        return true;
    }

    // Expects the cursor on the opening quote and leaves it after the closing one. It appends to
    // out without clearing it, so callers pass an empty string.
    bool string(std::string& out) {
        ++pos_;
        while (pos_ < text_.size()) {
            const char c = text_[pos_++];
            if (c == '"') return true;
            if (c != '\\') {
                out += c;
            } else if (!escape(out)) {
                return false;
            }
        }
        return fail("an unfinished string");
    }

    bool array(Value& out, int depth) {
        out.kind = Value::Kind::array;
        ++pos_;
        skipSpace();
        if (pos_ < text_.size() && text_[pos_] == ']') {
            ++pos_;
            return true;
        }
        for (;;) {
            // The item is read in place. The reference stays valid during the call because deeper
            // levels grow only their own lists, not this one.
            out.items.emplace_back();
            if (!value(out.items.back(), depth + 1)) return false;
            skipSpace();
            if (pos_ >= text_.size()) return fail("an unfinished list");
            const char c = text_[pos_++];
            if (c == ']') return true;
            if (c != ',') return fail("a list needs , or ]");
        }
    }

    bool object(Value& out, int depth) {
        out.kind = Value::Kind::object;
        ++pos_;
        skipSpace();
        if (pos_ < text_.size() && text_[pos_] == '}') {
            ++pos_;
            return true;
        }
        for (;;) {
            skipSpace();
            std::string key;
            // This check also runs after a comma, so {"a":1,} is refused.
            if (pos_ >= text_.size() || text_[pos_] != '"') return fail("a key must be a string");
            if (!string(key)) return false;
            skipSpace();
            if (pos_ >= text_.size() || text_[pos_++] != ':') return fail("a key needs a :");
            Value member;
            if (!value(member, depth + 1)) return false;
            // With a repeated key the last value replaces the earlier one.
            out.members[key] = std::move(member);
            skipSpace();
            if (pos_ >= text_.size()) return fail("an unfinished object");
            const char c = text_[pos_++];
            if (c == '}') return true;
            if (c != ',') return fail("an object needs , or }");
        }
    }

    std::string_view text_;
    std::size_t pos_ = 0;
    std::string error_;
};

// The next character of UTF-8 text as a code point, 0xFFFD for a broken or overlong sequence;
// moves c to the sequence's last byte.
std::uint32_t nextCodePoint(const char*& c, const char* end) {
    // Takes the low six bits of the i-th byte after c. The length checks below must come before
    // its use.
    const auto byte = [&](int i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(c[i])) & 0x3F; };
    const std::uint32_t first = static_cast<unsigned char>(*c);
    if (first < 0x80) return first;
    if (first < 0xE0) {
        // When the text ends too early c stays put, so only the lead byte is replaced and the
        // caller goes on with the next byte.
        if (end - c < 2) return 0xFFFD;
        // For the bytes C3 A9 this is (3 << 6) | 0x29, which is 0xE9.
        const std::uint32_t cp = ((first & 0x1F) << 6) | byte(1);
        c += 1;
        return cp < 0x80 ? 0xFFFD : cp;
    }
    if (first < 0xF0) {
        if (end - c < 3) return 0xFFFD;
        const std::uint32_t cp = ((first & 0x0F) << 12) | (byte(1) << 6) | byte(2);
        c += 2;
        // UTF-8 may not encode surrogate halves, so they count as broken.
        if (cp >= 0xD800 && cp <= 0xDFFF) return 0xFFFD;
        return cp < 0x800 ? 0xFFFD : cp;
    }
    if (first < 0xF8) {
        if (end - c < 4) return 0xFFFD;
        const std::uint32_t cp = ((first & 0x07) << 18) | (byte(1) << 12) | (byte(2) << 6) | byte(3);
        c += 3;
        return cp < 0x10000 ? 0xFFFD : cp;
    }
    return 0xFFFD;
}

void appendEscape(std::string& out, std::uint32_t unit) {
    static const char digits[] = "0123456789abcdef";
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) out += digits[(unit >> shift) & 0xF];
}

std::string quoted(const std::string& text) {
    std::string out = "\"";
    const char* end = text.data() + text.size();
    for (const char* c = text.data(); c != end; ++c) {
        switch (*c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default: {
                std::uint32_t cp = nextCodePoint(c, end);
                if (cp >= 0x20 && cp < 0x80) {
                    out += static_cast<char>(cp);
                } else if (cp < 0x10000) {
                    appendEscape(out, cp);
                } else {
                    // For U+1F600 the remainder is 0xF600; its upper ten bits, 0x3D, give D83D and
                    // its lower ten, 0x200, give DE00.
                    cp -= 0x10000;
                    appendEscape(out, 0xD800 + ((cp >> 10) & 0x3FF));
                    appendEscape(out, 0xDC00 + (cp & 0x3FF));
                }
            }
        }
    }
    return out + "\"";
}

void appendUtf8(std::string& out, std::uint32_t cp) {
    std::u16string units;
    if (cp < 0x10000) {
        units += static_cast<char16_t>(cp);
    } else {
        units += static_cast<char16_t>(0xD800 + (((cp - 0x10000) >> 10) & 0x3FF));
        units += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
    }
    out += ddd::wideToUtf8(units);
}

// A string as the page reads it: UTF-8 as it is, escaped only where JSON needs it and where the
// text would end its script ("<" as \u003c) or a script line (U+2028, U+2029).
void appendCompactString(std::string& out, const std::string& text) {
    out += '"';
    const char* end = text.data() + text.size();
    for (const char* c = text.data(); c != end; ++c) {
        switch (*c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\t': out += "\\t"; break;
            default: {
                const std::uint32_t cp = nextCodePoint(c, end);
                if (cp < 0x20 || cp == '<' || cp == 0x2028 || cp == 0x2029)
                    appendEscape(out, cp);
                else
                    appendUtf8(out, cp);
            }
        }
    }
    out += '"';
}

// Numbers and booleans are copied without a check, so a Value built by hand must already hold a
// valid token in text.
void appendCompact(std::string& out, const Value& v) {
    switch (v.kind) {
        case Value::Kind::null: out += "null"; break;
        case Value::Kind::boolean:
        case Value::Kind::number: out += v.text; break;
        case Value::Kind::string: appendCompactString(out, v.text); break;
        case Value::Kind::array: {
            out += '[';
            for (std::size_t i = 0; i < v.items.size(); ++i) {
                if (i > 0) out += ',';
                appendCompact(out, v.items[i]);
            }
            out += ']';
            break;
        }
        case Value::Kind::object: {
            out += '{';
            bool first = true;
            for (const auto& [key, member] : v.members) {
                if (!first) out += ',';
                first = false;
                appendCompactString(out, key);
                out += ':';
                appendCompact(out, member);
            }
            out += '}';
            break;
        }
    }
}

// Short lists of plain values stay on one line ("[ a, b ]"); a list of 25 or more values, one
// holding a non-empty list or object, or one whose line would reach 74 characters takes a line
// per value.
class Writer {
  public:
    std::string take(const Value& root) {
        value(root);
        return std::move(out_);
    }

  private:
    // While a list is being measured, pieces go to children_ and out_ stays untouched.
    void push(const std::string& text) {
        if (collecting_) children_.push_back(text);
        else out_ += text;
    }

    void newLine() {
        out_ += '\n';
        out_ += indent_;
    }

    // Starts a new line unless the cursor already stands where the text belongs, then clears that
    // state so the next call breaks the line.
    void withIndent(const std::string& text) {
        if (!indented_) newLine();
        out_ += text;
        indented_ = false;
    }

    void value(const Value& v) {
        switch (v.kind) {
            case Value::Kind::null: push("null"); break;
            case Value::Kind::boolean:
            case Value::Kind::number: push(v.text); break;
            case Value::Kind::string: push(quoted(v.text)); break;
            case Value::Kind::array: array(v); break;
            case Value::Kind::object: object(v); break;
        }
    }

    void object(const Value& v) {
        if (v.members.empty()) {
            push("{}");
            return;
        }
        withIndent("{");
        indent_ += "  ";
        std::size_t left = v.members.size();
        for (const auto& [key, member] : v.members) {
            withIndent(quoted(key));
            out_ += " : ";
            value(member);
            if (--left > 0) out_ += ",";
        }
        indent_.resize(indent_.size() - 2);
        withIndent("}");
    }

    // Decides the layout and, as a side effect, fills children_ with one finished piece per item,
    // or leaves it empty when the first two tests already force several lines. The list must not
    // be empty, since size - 1 would wrap around.
    bool multiLine(const Value& v) {
        const std::size_t size = v.items.size();
        bool multi = size * 3 >= kRightMargin;
        children_.clear();
        for (std::size_t i = 0; i < size && !multi; ++i) {
            const Value& item = v.items[i];
            multi = (item.kind == Value::Kind::array && !item.items.empty()) ||
                    (item.kind == Value::Kind::object && !item.members.empty());
        }
        if (multi) return true;
        collecting_ = true;
        // Counts "[ " and " ]" plus ", " between items: for 1, 2, 3 that is 4 + 4 + 3 = 11, the
        // length of "[ 1, 2, 3 ]". Indentation and a preceding key are not counted.
        std::size_t length = 4 + (size - 1) * 2;
        for (std::size_t i = 0; i < size; ++i) {
            value(v.items[i]);
            length += children_[i].size();
        }
        collecting_ = false;
        return length >= kRightMargin;
    }

    void array(const Value& v) {
        if (v.items.empty()) {
            push("[]");
            return;
        }
        if (!multiLine(v)) {
            out_ += "[ ";
            for (std::size_t i = 0; i < children_.size(); ++i) out_ += (i > 0 ? ", " : "") + children_[i];
            out_ += " ]";
            return;
        }
        withIndent("[");
        indent_ += "  ";
        // Read before the loop because nested lists refill children_ while their parent is still
        // being written.
        const bool written = !children_.empty();
        for (std::size_t i = 0; i < v.items.size(); ++i) {
            if (written) {
                withIndent(children_[i]);
            } else {
                if (!indented_) newLine();
                // Tells a nested list or object that its line is already begun, so its opening
                // bracket does not start another.
                indented_ = true;
                value(v.items[i]);
                indented_ = false;
            }
            if (i + 1 < v.items.size()) out_ += ",";
        }
        indent_.resize(indent_.size() - 2);
        withIndent("]");
    }

    static constexpr std::size_t kRightMargin = 74;
    std::string out_;
    std::string indent_;
    // Starts true so that the output does not open with a line break.
    bool indented_ = true;
    bool collecting_ = false;
    std::vector<std::string> children_;
};

}  // namespace

std::optional<Value> parseJson(std::string_view text, std::string& error) {
    return Reader(text).document(error);
}

std::string writeJson(const Value& value) {
    // A string at the root is returned raw, without quotes or escapes; only strings inside a list
    // or object are quoted.
    if (value.kind == Value::Kind::string) return value.text;
    return Writer().take(value);
}

std::string writeCompactJson(const Value& value) {
    std::string out;
    appendCompact(out, value);
    return out;
}

}  // namespace embed
