/*
 * Reads one flat JSON object into a preset by moving a shared position through the text. The
 * helpers each step past what they accept, and the reader goes from key to colon to value to
 * separator, giving up at the first thing out of place. On a false return, members read before the
 * fault stay in the preset and the position stays where reading broke off.
 */
#include "ddd/app/finder/FinderPreset.h"

#include "ddd/app/shell/CallArgs.h"

namespace ddd::app {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

void skipPresetBlanks(std::string_view text, std::size_t& pos) {
    while (pos < text.size() && isBlank(text[pos])) ++pos;
}

bool at(std::string_view text, std::size_t pos, char c) { return pos < text.size() && text[pos] == c; }

// A bare value up to the next blank, "," or "}"; false when it is empty or holds a quote or a
// bracket.
bool skipBareValue(std::string_view text, std::size_t& pos) {
    const std::size_t start = pos;
    while (pos < text.size() && !isBlank(text[pos]) && text[pos] != ',' && text[pos] != '}') {
        const char c = text[pos];
        // A value such as [1] or {"a":1} fails here on its first character, which is how nesting
        // is refused.
        if (c == '"' || c == '[' || c == ']' || c == '{') return false;
        ++pos;
    }
    return pos > start;
}

}  // namespace

bool readPresetJson(std::string_view text, std::size_t& pos, FinderPreset& preset) {
    skipPresetBlanks(text, pos);
    if (!at(text, pos, '{')) return false;
    ++pos;
    skipPresetBlanks(text, pos);
    if (at(text, pos, '}')) {
        ++pos;
        return true;
    }
    for (;;) {
        skipPresetBlanks(text, pos);
        if (!at(text, pos, '"')) return false;
        const std::string key = readJsonString(text, pos);
        skipPresetBlanks(text, pos);
        if (!at(text, pos, ':')) return false;
        ++pos;
        skipPresetBlanks(text, pos);
        if (at(text, pos, '"')) {
            std::string value = readJsonString(text, pos);
            if (key == "plate") preset.plate = std::move(value);
            if (key == "vin") preset.vin = std::move(value);
            if (key == "name") preset.name = std::move(value);
        } else if (!skipBareValue(text, pos)) {
            return false;
        }
        skipPresetBlanks(text, pos);
        if (at(text, pos, ',')) {
            // The loop's next pass demands a quoted key, so {"vin":"X",} fails on the brace after
            // the comma.
            ++pos;
            continue;
        }
        if (at(text, pos, '}')) {
            ++pos;
            return true;
        }
        return false;
    }
}

}  // namespace ddd::app
