// Outside text (names, card numbers, page input) through the text helpers and the JSON
// escaper: nothing may crash, and everything written must be valid UTF-8.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "ddd/common/CaseFold.h"
#include "ddd/common/Json.h"
#include "ddd/common/JsonString.h"
#include "ddd/common/Text.h"
#include "fuzz/FuzzCheck.h"
#include "fuzz/FuzzTargets.h"

namespace text_fuzz {

// Treats text as valid when the repair leaves it unchanged, and run applies this test to what the
// helpers write. The input goes through them first as bytes, then as UTF-16 units, then as user
// text with both line-end settings.
bool isValidUtf8(std::string_view text) { return ddd::validUtf8(text) == text; }

int run(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    std::string json;
    ddd::report::appendJsonString(json, text);
    fuzzCheck(isValidUtf8(json));
    fuzzCheck(json.size() >= 2 && json.front() == '"' && json.back() == '"');
    // Without the cast, bytes from 0x80 up would be negative where char is signed and fail the
    // check.
    for (const char c : json) fuzzCheck(static_cast<unsigned char>(c) >= 0x20);
    fuzzCheck(ddd::app::jsonString(text) == json);

    const std::string valid = ddd::validUtf8(text);
    fuzzCheck(isValidUtf8(valid));
    const std::string capital = ddd::withCapitalFirst(valid);
    fuzzCheck(isValidUtf8(capital) && capital.size() == valid.size());
    // The way through wide text must repair broken input just as validUtf8 does.
    fuzzCheck(ddd::wideToUtf8(ddd::utf8ToWide(text)) == valid);

    // An odd last byte is left out, which keeps 2 * i + 1 inside data: 5 bytes give 2 units, low
    // byte first, possibly unpaired surrogates.
    std::u16string wide(size / 2, u'\0');
    for (std::size_t i = 0; i < wide.size(); ++i)
        wide[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
    fuzzCheck(isValidUtf8(ddd::wideToUtf8(wide)));

    for (const bool crlf : {false, true}) {
        const std::string clean = ddd::app::cleanUserText(text, crlf);
        fuzzCheck(clean.size() <= ddd::app::kCleanUserTextMax);
        fuzzCheck(isValidUtf8(clean));
    }
    (void)ddd::app::trimmed(text);
    (void)ddd::app::identKey(text);
    return 0;
}

}  // namespace text_fuzz
