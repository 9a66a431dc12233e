// Texts from downloads and from the user through the writers of the report vocabulary: CSV
// fields must stay valid UTF-8 and parse back to the (repaired) value, HTML blocks must hold no
// raw markup characters of the text, and article texts of any shape must be cited without a
// crash.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "ddd/common/Text.h"
#include "ddd/report/export/Csv.h"
#include "ddd/report/render/Bilingual.h"
#include "ddd/report/text/LegalText.h"
#include "ddd/report/text/MonthText.h"
#include "fuzz/FuzzCheck.h"
#include "fuzz/FuzzTargets.h"

namespace report_text_fuzz {

// Reads one quoted or plain CSV field back.
std::string unquote(const std::string& field) {
    if (field.size() < 2 || field.front() != '"' || field.back() != '"') return field;
    std::string value;
    for (std::size_t i = 1; i + 1 < field.size(); ++i) {
        value += field[i];
        if (field[i] == '"') {
            fuzzCheck(field[i + 1] == '"');
            ++i;
        }
    }
    return value;
}

int run(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const char separator = static_cast<char>(data[0]);
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::string valid = ddd::validUtf8(text);

    const std::string field = ddd::report::csvQuote(text, separator);
    fuzzCheck(ddd::validUtf8(field) == field);
    fuzzCheck(unquote(field) == valid);
    const std::string guarded = ddd::report::guardedCsvField(text, separator);
    fuzzCheck(ddd::validUtf8(guarded) == guarded);
    const std::string first = unquote(guarded).substr(0, 1);
    fuzzCheck(first != "=" && first != "+" && first != "-" && first != "@" && first != "\t" &&
              first != "\r");

    std::string html;
    ddd::report::appendBilingualHtml(html, {std::string(text), "de"}, text);
    fuzzCheck(ddd::validUtf8(html) == html);
    std::size_t markup = 0;
    for (const char c : html) markup += (c == '<' || c == '>') ? 1 : 0;
    fuzzCheck(markup == 10);  // the two spans, their closing tags and the line break only

    const std::size_t cut = text.find('|');
    const std::string_view instrument = text.substr(0, cut);
    const std::string_view article = cut == std::string_view::npos ? "" : text.substr(cut + 1);
    (void)ddd::report::formatArticle(text);
    (void)ddd::report::formatLegalReference(instrument, article);

    std::vector<std::string> keys;
    for (std::size_t pos = 0; pos < text.size(); pos += 7) keys.emplace_back(text.substr(pos, 7));
    (void)ddd::report::describeMonths(keys);
    return 0;
}

}  // namespace report_text_fuzz
