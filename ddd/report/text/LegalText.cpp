/*
 * Builds the display text of legal citations from an instrument name and an article string.
 * formatLegalReference() gets the act from actPart() and the article from formatArticle(), which
 * takes the numbers out and fills them into a translated pattern, so one translation serves every
 * article of the same shape. Articles of another shape go through articleFallback(), which looks
 * up the whole string as one text. The parsing works on views into the caller's strings, and the
 * results are new strings.
 */
#include "ddd/report/text/LegalText.h"

#include <initializer_list>
#include <utility>
#include <vector>

#include "ddd/report/text/Translate.h"

namespace ddd::report {

namespace {

using Fill = std::initializer_list<std::pair<std::string_view, std::string_view>>;

// Copies the template and replaces each "{name}" of a listed name by its value. Values are not
// scanned again; unknown or unclosed markers stay as they are.
std::string fillNamedPlaceholders(std::string_view text, Fill fill) {
    std::string out;
    out.reserve(text.size() + 16);
    std::size_t pos = 0;
    while (pos < text.size()) {
        bool filled = false;
        if (text[pos] == '{') {
            const std::string_view rest = text.substr(pos + 1);
            for (const auto& [name, value] : fill) {
                // The size test comes first so that the index of the closing brace stays in range.
                // Requiring the brace right after the name keeps "art" from matching "{art2}".
                if (rest.size() > name.size() && rest.starts_with(name) &&
                    rest[name.size()] == '}') {
                    out += value;
                    // Skips the name and its two braces; for "{art}" that is 3 + 2 = 5 characters.
                    pos += name.size() + 2;
                    filled = true;
                    break;
                }
            }
        }
        if (!filled) out += text[pos++];
    }
    return out;
}

// The pieces between single blanks: two blanks in a row give an empty piece, and an empty text
// gives one empty piece.
std::vector<std::string_view> splitAtBlanks(std::string_view text) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    for (;;) {
        const std::size_t blank = text.find(' ', start);
        if (blank == std::string_view::npos) {
            pieces.push_back(text.substr(start));
            return pieces;
        }
        pieces.push_back(text.substr(start, blank - start));
        start = blank + 1;
    }
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isLetter(char c) { return c >= 'a' && c <= 'z'; }

// The run of characters from `pos` on that pass `test`.
template <typename Test>
std::string_view runAt(std::string_view text, std::size_t pos, Test test) {
    // pos may equal the text's size, which gives an empty run, but must not exceed it, since
    // substr() would throw.
    std::size_t end = pos;
    while (end < text.size() && test(text[end])) ++end;
    return text.substr(pos, end - pos);
}

// The point letter in the report language: its position in "a b c d" picks the letter of the
// translated list; a letter outside the list, or an empty translation, keeps the letter.
std::string localisePoint(std::string_view point) {
    // The pieces in `local` are views into this string, so it has to stay alive until the chosen
    // letter is copied.
    const std::string translated = translate("a b c d");
    const std::vector<std::string_view> german = splitAtBlanks("a b c d");
    const std::vector<std::string_view> local = splitAtBlanks(translated);
    for (std::size_t i = 0; i < german.size() && i < local.size(); ++i) {
        if (german[i] == point && !local[i].empty()) return std::string(local[i]);
    }
    return std::string(point);
}

// The act named before the article: empty under Regulation 561/2006, whose articles are cited
// alone.
std::string actPart(std::string_view instrument) {
    // This act needs the exact name, while the tests below accept their marker anywhere in the
    // instrument.
    if (instrument == "Directive 2002/15/EC") return translate("RL 2002/15/EG");
    if (instrument.find("ARV 1") != std::string_view::npos) return "ARV 1";
    if (instrument.find("ARV 2") != std::string_view::npos) return "ARV 2";
    if (instrument.find("561/2006") != std::string_view::npos) return {};
    // Both names that shortActName() shortens have returned by now, so the instrument's own name
    // is the text looked up.
    return translate(shortActName(instrument));
}

std::string articleFallback(std::string_view article) {
    return translate(formatSubparagraph(article));
}

}  // namespace

std::string formatSubparagraph(std::string_view article) {
    constexpr std::string_view kSubpara = " subpara ";
    // The marker is nine characters long with its blanks, so a text of eight or fewer cannot
    // contain it.
    if (article.size() <= 8) return std::string(article);
    std::string out;
    out.reserve(article.size());
    std::size_t pos = 0;
    for (;;) {
        const std::size_t hit = article.find(kSubpara, pos);
        if (hit == std::string_view::npos) break;
        out.append(article.substr(pos, hit - pos));
        out += " UAbs. ";
        pos = hit + kSubpara.size();
    }
    out.append(article.substr(pos));
    return out;
}

// Accepts "Art. 6", "Art. 6(1)", "Art. 6(a)", "Art. 6 Abs. 1", "Art. 6 Abs. 1/2" and "Art. 6
// i.V.m. Art. 7". Each shape must match to the end of the string; any remainder leads to the
// fallback, so no part of a citation is dropped.
std::string formatArticle(std::string_view article) {
    constexpr std::string_view kArt = "Art. ";
    if (article.empty() || article.find(" subpara ") != std::string_view::npos ||
        !article.starts_with(kArt) || article.size() == kArt.size())
        return articleFallback(article);
    const std::string_view art = runAt(article, kArt.size(), isDigit);
    if (art.empty()) return articleFallback(article);
    const std::string_view rest = article.substr(kArt.size() + art.size());
    if (rest.empty()) return fillNamedPlaceholders(translate("Art. {art}"), {{"art", art}});

    if (rest.front() == '(') {
        const std::string_view para = runAt(rest, 1, isDigit);
        // The 2 stands for the parentheses. "(1)" has 1 + 2 = 3 characters and matches; "(1)(a)"
        // has 6, fails the letter test below too, and ends in the fallback.
        if (!para.empty() && rest.size() == para.size() + 2 && rest.back() == ')')
            return fillNamedPlaceholders(translate("Art. {art}({para})"),
                                         {{"art", art}, {"para", para}});
        const std::string_view point = runAt(rest, 1, isLetter);
        if (!point.empty() && rest.size() == point.size() + 2 && rest.back() == ')') {
            // Kept in a named string because the fill list holds only a view of it.
            const std::string local = localisePoint(point);
            return fillNamedPlaceholders(translate("Art. {art}({point})"),
                                         {{"art", art}, {"point", local}});
        }
        return articleFallback(article);
    }

    constexpr std::string_view kAbs = " Abs. ";
    if (rest.starts_with(kAbs)) {
        const std::string_view para = runAt(rest, kAbs.size(), isDigit);
        const std::string_view after = rest.substr(kAbs.size() + para.size());
        if (para.empty()) return articleFallback(article);
        if (after.empty())
            return fillNamedPlaceholders(translate("Art. {art} Abs. {para}"),
                                         {{"art", art}, {"para", para}});
        if (after.front() == '/') {
            const std::string_view para2 = runAt(after, 1, isDigit);
            // The 1 is the slash: "/2" has two characters and one digit, so nothing follows the
            // second number.
            if (!para2.empty() && after.size() == para2.size() + 1)
                return fillNamedPlaceholders(translate("Art. {art} Abs. {para}/{para2}"),
                                             {{"art", art}, {"para", para}, {"para2", para2}});
        }
        return articleFallback(article);
    }

    constexpr std::string_view kWith = " i.V.m. Art. ";
    if (rest.starts_with(kWith)) {
        const std::string_view art2 = runAt(rest, kWith.size(), isDigit);
        if (!art2.empty() && rest.size() == kWith.size() + art2.size())
            return fillNamedPlaceholders(translate("Art. {art} i.V.m. Art. {art2}"),
                                         {{"art", art}, {"art2", art2}});
    }
    return articleFallback(article);
}

// Returns the German source text untranslated; callers in this file pass it to translate().
std::string shortActName(std::string_view instrument) {
    if (instrument == "Directive 2002/15/EC") return "RL 2002/15/EG";
    if (instrument == "Regulation (EC) No 561/2006") return "VO (EG) 561/2006";
    return std::string(instrument);
}

std::string formatLegalReference(std::string_view instrument, std::string_view article) {
    std::string act = actPart(instrument);
    // Regulation 561/2006 has an empty act part, so without an article its short name is used to
    // keep the reference from being empty.
    if (article.empty()) return act.empty() ? translate(shortActName(instrument)) : act;
    std::string cited = formatArticle(article);
    // An article text that already begins with the act is returned as it is, so the act is not
    // named twice.
    if (act.empty() || cited.starts_with(act)) return cited;
    return fillNamedPlaceholders(translate("{act} {article}"), {{"act", act}, {"article", cited}});
}

// Both values are inserted as given; only the pattern that joins them is translated, which lets a
// language change their order.
std::string formatActCitation(std::string_view act, std::string_view article) {
    return fillNamedPlaceholders(translate("{act} {article}"),
                                 {{"act", act}, {"article", article}});
}

}  // namespace ddd::report
