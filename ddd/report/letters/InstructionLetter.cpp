/*
 * Builds the driver's instruction letter as one HTML string with a part for each of one or two
 * languages. chooseLetterLanguages() settles the list first, and the rest relies on it not being
 * empty. The same list shapes the running texts in the head, the title and the acknowledgement.
 * renderLetterPage() appends each part, and the acknowledgement, rendered once for all languages,
 * goes to the last part only.
 */
#include "ddd/report/letters/InstructionLetter.h"

#include <algorithm>

#include "ddd/report/letters/LetterText.h"
#include "ddd/report/print/PdfPage.h"
#include "ddd/report/text/HtmlEscape.h"
#include "ddd/report/text/Translate.h"

namespace ddd::report {
namespace {

// Plain boxes only: the PDF renderer turns shadows and rounded corners into image tiles.
constexpr std::string_view kLetterStyle =
    ":root{--ink:#141414;--muted:#565656;--line:#c9c9c9;--soft:#efefef;"
    "--font:Georgia,\"Times New Roman\",\"Nimbus Roman\",\"Liberation Serif\",serif}\n"
    "*{box-sizing:border-box}\n"
    "html,body{margin:0}\n"
    "body{background:#fff;color:var(--ink);font-family:var(--font);font-size:12.5px;line-height:1.55}\n"
    ".page{max-width:820px;margin:0 auto;background:#fff;padding:52px 0}\n"
    "@media screen and (min-width:900px){.page{padding:52px 60px}}\n"
    ".page+.page{margin-top:26px}\n"
    ".lh{display:flex;justify-content:space-between;align-items:flex-start;"
    "border-bottom:1.5px solid var(--ink);padding-bottom:10px}\n"
    ".lh .co{font-weight:700;font-size:15px;min-height:1.55em}\n"
    ".lh .co s{display:block;font-weight:400;font-size:11px;color:var(--muted);text-decoration:none;"
    "margin-top:3px}\n"
    ".lh .kind{font-size:10.5px;letter-spacing:.08em;text-transform:uppercase;color:var(--muted);"
    "text-align:right;padding-top:3px}\n"
    ".trn{border:1px solid var(--line);padding:10px 14px;margin:0 0 22px;font-size:11.5px}\n"
    ".trn p{margin:0}\n"
    ".trn p+p{margin-top:6px}\n"
    ".t2{color:var(--muted)}\n"
    ".to{margin:30px 0 4px}\n"
    ".to .l{font-size:10px;letter-spacing:.07em;text-transform:uppercase;color:var(--muted);"
    "margin-bottom:3px}\n"
    ".to .who{font-size:13px}\n"
    ".datum{text-align:right;color:var(--muted);margin:6px 0 24px}\n"
    ".betreff{font-weight:700;margin:0 0 16px}\n"
    ".body p{margin:0 0 12px;text-align:justify}\n"
    ".vtab{width:100%;border-collapse:collapse;margin:14px 0 18px;font-size:11.5px}\n"
    ".vtab th{text-align:left;border-bottom:1px solid var(--ink);padding:7px 8px;font-size:9.5px;"
    "letter-spacing:.04em;text-transform:uppercase;color:var(--muted)}\n"
    ".vtab th.r,.vtab td.r{text-align:right}\n"
    ".vtab td{border-bottom:1px solid var(--line);padding:7px 8px;vertical-align:top}\n"
    ".vtab td.num{font-variant-numeric:tabular-nums;white-space:nowrap}\n"
    ".disc{margin-top:26px;padding-top:12px;border-top:1px solid var(--soft);font-size:10.5px;"
    "color:var(--muted);text-align:justify}\n"
    ".ack{margin-top:30px;border:1px solid var(--ink);padding:14px 16px}\n"
    ".ack .h{font-weight:700;margin-bottom:7px}\n"
    ".ack p{margin:0}\n"
    ".ack p+p{margin-top:5px}\n"
    ".ack .rem{margin-top:14px;font-size:10.5px;color:var(--muted)}\n"
    ".ack .ln{border-bottom:1px solid var(--line);height:24px}\n"
    ".sig{margin-top:8px;display:flex;justify-content:space-between;gap:48px}\n"
    ".sig .box{flex:1}\n"
    ".sig .rule{border-top:1px solid var(--ink);margin-top:44px;padding-top:5px;font-size:10.5px;"
    "color:var(--muted)}\n"
    ".foot{margin-top:22px;font-size:9.5px;color:var(--muted);text-align:right}\n"
    "@media print{.page{max-width:none;margin:0;padding:var(--quorvelin-pdf-pad,52px 60px)}"
    ".page+.page{margin-top:0;break-before:page}"
    ".vtab tr,.sig,.ack,.trn,.lh,.end{break-inside:avoid}"
    ".foot{break-before:avoid}}";

// Swiss German counts as German, because letters in "de" and "de-CH" would say the same thing
// twice. Only this pair is folded; other regional codes are compared as they stand.
bool sameLanguage(const std::string& a, const std::string& b) {
    const auto plain = [](const std::string& code) { return code == "de-CH" ? std::string("de") : code; };
    return plain(a) == plain(b);
}

}  // namespace

RunningTexts letterRunningTexts(const ReportModel& model, const std::vector<std::string>& languages) {
    RunningTexts texts;
    texts.header = model.driver;
    // The middle dot separates driver and card only when there is a driver; otherwise the card
    // stands alone. The parentheses matter: without them the card would join the second branch and
    // be lost whenever the driver is empty.
    if (!model.card.empty()) texts.header += (texts.header.empty() ? "" : " \xC2\xB7 ") + model.card;
    for (const std::string& language : languages) {
        if (!texts.pages.empty()) texts.pages += " \xC2\xB7 ";
        // The German sentence is the key for the translation, and {n} and {m} are placeholders for
        // the page number and the page count. With two languages both versions share one line,
        // separated by a middle dot.
        texts.pages += translateIn(knownLanguageCode(language), "Seite {n} von {m}");
    }
    texts.atFoot = true;
    return texts;
}

std::vector<std::string> chooseLetterLanguages(const std::vector<std::string>& codes) {
    std::vector<std::string> chosen;
    for (const std::string& code : codes) {
        // Two is the limit because renderInstructionLetter() lays out one or two languages; later
        // codes are not looked at.
        if (chosen.size() == 2) break;
        const std::optional<std::string> match = matchLetterLanguage(code);
        if (!match) continue;
        // The comparison uses the matched code, not the requested one, so two spellings of one
        // language count once. The matches "de", "de-CH" and "fr" leave "de" and "fr": the earlier
        // one wins and the duplicate takes no place.
        const bool seen = std::any_of(chosen.begin(), chosen.end(),
                                      [&](const std::string& have) { return sameLanguage(have, *match); });
        if (!seen) chosen.push_back(*match);
    }
    // Callers read element 0 without a test, so German fills an empty list.
    if (chosen.empty()) chosen.emplace_back("de");
    return chosen;
}

std::string renderInstructionLetter(const ReportModel& model, const std::vector<Violation>& violations,
                                    const LetterSettings& settings) {
    const std::vector<std::string> languages = chooseLetterLanguages(settings.languages);
    std::string doc;
    // About 8 KiB per language, so 16384 bytes for two; a hint that spares regrowth, not a limit.
    doc.reserve(8192 * languages.size());
    doc += "<!doctype html>\n<html lang=\"";
    // The code needs no escaping: it is a result of matchLetterLanguage() or the constant "de",
    // not the raw setting.
    doc += languages[0];
    doc += "\">\n<head>\n<meta charset=\"utf-8\"><meta name=\"viewport\" "
           "content=\"width=device-width, initial-scale=1\">\n";
    doc += pdfWidthMeta(kLetterWidthPx);
    doc += "\n";
    // The running texts are built from the chosen languages, not from the settings, so they agree
    // with the parts that follow. They are meta elements and have to stand inside the head.
    doc += runningTextMetas(letterRunningTexts(model, languages));
    doc += "\n<title>";
    htmlEscape(doc, translateIn(languages[0], "Fahrerbelehrung"));
    // The colon belongs to the name, so a letter without a driver has the bare title.
    if (!model.driver.empty()) {
        doc += ": ";
        htmlEscape(doc, model.driver);
    }
    doc += "</title>\n<style>\n";
    doc += kLetterStyle;
    doc += "\n</style>\n</head>\n<body>\n";
    // Rendered before the parts, as finished HTML that covers every chosen language.
    const std::string acknowledgement = renderLetterAcknowledgement(settings, languages);
    if (languages.size() == 1) {
        // A single part carries the acknowledgement itself and has no other language to be given.
        renderLetterPage(doc, model, violations, settings, languages[0], "", acknowledgement);
    } else {
        // With two languages the first part gets an empty acknowledgement. The second gets the
        // first language beside its own and the acknowledgement, which therefore appears once, in
        // the last part. Passing it to both would print it twice.
        renderLetterPage(doc, model, violations, settings, languages[0], "", "");
        renderLetterPage(doc, model, violations, settings, languages[1], languages[0], acknowledgement);
    }
    doc += "\n</body>\n</html>\n";
    return doc;
}

}  // namespace ddd::report
