/*
 * Builds the printable HTML page of a driver search as one string. The query goes through the same
 * matching and vehicle unit detail as the JSON reply; then come the head, a line that repeats the
 * search, and one of three bodies: a note with the vehicle's record, a line that nothing matched,
 * or the table of trips. Elements opened in one piece are closed in a later one, so the pieces
 * must be appended in this order. Fixed texts are translated on the way, and values from the files
 * or the search are escaped.
 */
#include <algorithm>

#include "ddd/finder/DriverIndex.h"
#include "ddd/finder/ReportText.h"
#include "ddd/report/print/PdfPage.h"
#include "ddd/report/text/ClockText.h"
#include "ddd/report/text/HtmlEscape.h"
#include "ddd/report/text/TachoTerms.h"
#include "ddd/report/text/Translate.h"
#include "ddd/report/text/ZoneNames.h"
#include "ddd/tz/Calendar.h"

namespace ddd::finder {

namespace {

// Begins by closing the title and ends inside four open div elements: the page, the header, an
// inner block and the first doc line. identificationReport closes them, so a change of the nesting
// here needs one there. The class names hit, hits, p and n are those tripTable writes.
constexpr const char* kStyle =
    "</title><style>body{font-family:'Plus Jakarta Sans','Segoe UI','Liberation Sans',Arial,"
    "system-ui,'DejaVu Sans',sans-serif;color:#0c1512;margin:0;background:#fff;font-size:12px}"
    ".page{max-width:900px;margin:0 auto;padding:36px 44px}.hd{display:flex;align-items:flex-start;"
    "border-bottom:2px solid #0c1512;padding-bottom:16px}.wm{font-size:18px;font-weight:700}"
    ".doc{color:#5c6b66;font-size:12px;margin-top:2px}.q{margin:18px 0;color:#5c6b66}"
    ".q b{color:#0c1512}table{width:100%;border-collapse:collapse;font-size:11px;"
    "font-variant-numeric:tabular-nums}th{text-align:left;font-size:9.5px;text-transform:uppercase;"
    "letter-spacing:.03em;color:#93a29c;padding:0 8px 8px;border-bottom:1px solid #dde4e1}"
    "td{padding:6px 8px;border-bottom:1px solid #e9edeb;color:#5c6b66;white-space:nowrap}"
    "td.p{color:#0c1512;font-weight:600}tr.hit td{background:#e7f3ed}.z{font-size:9.5px;"
    "color:#93a29c}table.hits td,table.hits th{padding-left:5px;padding-right:5px}"
    ".foot{margin-top:26px;padding-top:12px;border-top:1px solid #e9edeb;color:#93a29c;"
    "font-size:10.5px}.none{color:#0f7a56;background:#e7f3ed;padding:12px 14px;border-radius:8px;"
    "font-weight:600}.note{color:#0c1512;background:#f4f7f6;border:1px solid #e9edeb;"
    "padding:12px 14px;border-radius:8px;line-height:1.5}.src{margin:-2px 0 8px;color:#5c6b66;"
    "font-size:10.5px}.sec{margin:24px 0 8px;font-size:13px;font-weight:700;color:#0c1512}"
    "@media print{.page{max-width:none;margin:0;padding:var(--quorvelin-pdf-pad,36px 44px)}"
    "tr{break-inside:avoid}.sec{break-after:avoid}.foot{break-before:avoid}"
    // On paper a wide row wraps inside its cells instead of running past the sheet, where the
    // engine would shrink the whole sheet below its type sizes.
    "td{white-space:normal}td.p{overflow-wrap:anywhere}td.n{white-space:nowrap}}</style></head><body>"
    "<div class=\"page\"><div class=\"hd\"><div><div class=\"wm\">QUORVELIN DDD</div>"
    "<div class=\"doc\">";

// The page is laid out for a PDF page of 732 CSS pixels.
constexpr const char* kPageWidthMeta = "<meta name=\"viewport\" content=\"width=732\">";

// The two notes are for a search that matched no trip although the vehicle unit has a record for
// it: this one when a card was seen in the period, the next one when none was.
constexpr const char* kNoteCardSeen =
    "Der Fahrer lässt sich noch nicht bestimmen. Im gesuchten Zeitraum war eine Fahrerkarte "
    "gesteckt, die Fahrt dazu ist in den eingelesenen Dateien aber noch nicht abgeschlossen. Meist "
    "nennt der nächste Download des Fahrzeugs den Fahrer.";
constexpr const char* kNoteNoCard =
    "Im gesuchten Zeitraum war keine Fahrerkarte gesteckt. Die Fahrzeugeinheit hat in dieser Zeit "
    "trotzdem aufgezeichnet, der Verlauf zeigt die Bewegungen des Fahrzeugs.";

// The language code as an attribute value: letters and hyphens, at most 8, else "de".
std::string languageAttribute(const std::string& code) {
    // The letter ranges are spelled out so that the locale has no say. "pt-BR" passes, while
    // "de_DE" fails on the underscore and becomes "de", as does an empty code or one of nine
    // letters.
    const bool plain = !code.empty() && code.size() <= 8 &&
                       std::all_of(code.begin(), code.end(), [](char c) {
                           return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-';
                       });
    return report::htmlEscaped(plain ? code : "de");
}

// The time of a trip edge, with the zone abbreviation near a summer-time switch.
std::string timeText(tz::Zone zone, std::int64_t t, bool near) {
    // The result is HTML and must not be escaped again by the caller. The caller also decides on
    // near, once for both ends of a range, so either both times name their zone or neither does.
    std::string text = report::dateTimeText(zone, t);
    if (near) {
        text += " <span class=\"z\">";
        report::htmlEscape(text, report::zoneAbbreviation(zone, t));
        text += "</span>";
    }
    return text;
}

// What every printed sheet repeats, so that a loose sheet names the query and its range.
report::RunningTexts runningTexts(const FinderQuery& query, const SearchLabels& labels) {
    // Uses translate and dateTimeText, not htmlText and timeText, so that no span or other markup
    // gets into these texts. An empty label adds neither text nor separator, and a query without a
    // time adds no range.
    std::string header = report::translate("Fahrerermittlung");
    for (const std::string* label : {&labels.plate, &labels.name})
        if (!label->empty()) header += " \xC2\xB7 " + *label;
    if (query.hasTime)
        header += " \xC2\xB7 " + report::formatRange(report::dateTimeText(query.zone, query.from),
                                                   report::dateTimeText(query.zone, query.to));
    // The placeholders {n} and {m} are left as they are, since the page numbers are not known
    // while the HTML is built.
    return {header, report::translate("Seite {n} von {m}"),
            report::versionStamp() + " \xC2\xB7 " + report::translate("Fahrerermittlung")};
}

// The header and the rows each write eight cells, and nothing but their order ties them together,
// so a column has to be added or moved in both.
void tripTable(std::string& html, const std::vector<TripMatch>& matches, const FinderQuery& query) {
    html += "<table class=\"hits\"><thead><tr><th>" + htmlText("Fahrer") + "</th><th>" + htmlText("Rolle") +
            "</th><th>" + htmlText("Kennzeichen / FIN") + "</th><th>" + htmlText("Von") + "</th><th>" +
            htmlText("Bis") + "</th><th>km</th><th>" + htmlText("Kartennr.") + "</th><th>" +
            htmlText("Quelle") + "</th></tr></thead><tbody>";
    const std::size_t shown = std::min<std::size_t>(matches.size(), query.limit);
    for (std::size_t i = 0; i < shown; ++i) {
        const Trip& t = matches[i].trip;
        // Marks the rows of trips whose timeExact is set; the style sheet gives them a tinted
        // background.
        html += matches[i].timeExact ? "<tr class=\"hit\">" : "<tr>";
        html += "<td class=\"p\">";
        report::htmlEscape(html, displayName(t));
        html += "</td><td>";
        // The slot matters only for trips that do not come from a card: slot 1 is then the
        // co-driver. A card trip in slot 1 still reads "Fahrer (Karte)".
        html += htmlText(t.source == 'C' ? "Fahrer (Karte)" : (t.slot == 1 ? "Beifahrer" : "Fahrer"));
        // A number, registration or VIN is never broken over two lines, names and words are.
        html += "</td><td class=\"n\">";
        report::htmlEscape(html, t.plate.empty() ? t.vin : t.plate);
        // An open trip can carry an end of 0 or less, which is passed on as 0. The one answer
        // serves both time cells of the row.
        const bool near = report::nearSummerTimeSwitch(query.zone, t.start, std::max<std::int64_t>(t.end, 0));
        html += "</td><td>";
        html += timeText(query.zone, t.start, near);
        html += "</td><td>";
        // Only an end above 0 is a time; anything else is shown as an open trip.
        html += t.end > 0 ? timeText(query.zone, t.end, near) : htmlText("offen");
        html += "</td><td class=\"n\">";
        html += kmCell(tripKm(t));
        html += "</td><td class=\"n\">";
        report::htmlEscape(html, t.cardNumber);
        html += "</td><td>";
        html += htmlText(t.source == 'V' ? "Fahrzeugeinheit" : "Fahrerkarte");
        html += "</td></tr>";
    }
    html += "</tbody></table>";
}

}  // namespace

std::string DriverIndex::reportHtml(std::string_view text) const {
    const FinderQuery query = FinderQuery::parse(text, displayZone());
    return identificationReport(query, SearchLabels{query.plate, query.name});
}

// The query alone decides what is found, and the labels are only what the page shows as searched
// for, so a caller may pass other wording than the query holds. The matches come first because the
// vehicle unit detail is derived from them.
std::string DriverIndex::identificationReport(const FinderQuery& query, const SearchLabels& labels) const {
    const QueryMatches matches = matchQuery(query);
    const VehicleUnitDetail detail = vehicleDayDetail(query, matches);
    const std::size_t count = matches.matches.size();

    std::string html = "<!doctype html><html lang=\"";
    html += languageAttribute(report::currentLanguage());
    html += "\"><head><meta charset=\"utf-8\">";
    html += kPageWidthMeta;
    html += report::runningTextMetas(runningTexts(query, labels));
    html += "<title>";
    html += htmlText("Fahrerermittlung");
    // Must follow the title text directly, as it starts with the closing title tag.
    html += kStyle;
    html += htmlText("Fahrerermittlung") + ": " + htmlText("Wer fuhr ein Fahrzeug zu einem Zeitpunkt?") + "</div>";
    const std::string caption = report::clockCaption();
    if (!caption.empty()) {
        html += "<div class=\"doc\">";
        report::htmlEscape(html, caption);
        html += "</div>";
    }
    // Ends the inner block and the header; the page element stays open until the last append.
    html += "</div></div>";

    html += "<div class=\"q\">" + htmlText("Suche:") + " ";
    if (!labels.plate.empty()) {
        html += htmlText("Kennzeichen") + " <b>";
        report::htmlEscape(html, labels.plate);
        html += "</b> ";
    }
    if (!labels.name.empty()) {
        html += htmlText("Fahrer") + " <b>";
        report::htmlEscape(html, labels.name);
        html += "</b> ";
    }
    if (query.hasTime) {
        const bool near = report::nearSummerTimeSwitch(query.zone, query.from, query.to);
        // formatRange gets finished HTML here, unlike in the running header, so its result is
        // appended without escaping.
        html += htmlText("Zeitraum") + " <b>" +
                report::formatRange(timeText(query.zone, query.from, near), timeText(query.zone, query.to, near)) +
                "</b>";
    }
    // The number is filled in after the translation, so each language can place {0} where its
    // sentence needs it.
    html += " \xC2\xB7 " + fillCounts(htmlText("{0} Treffer"), {count});
    // Appears only when the table is cut: 340 matches with a limit of 50 add the shown count of
    // 50, while 50 matches with the same limit add nothing.
    if (query.limit < count) html += " " + fillCounts(htmlText("(zeige {0})"), {query.limit});
    html += "</div>";

    // Without a trip, the vehicle's record is shown only if the detail is marked vehicleOnly; a
    // detail found in another way falls through to the line that nothing matched.
    if (count == 0 && detail.found && detail.vehicleOnly) {
        html += "<div class=\"note\">";
        html += htmlTextOrEnglish(detail.cardSeen ? kNoteCardSeen : kNoteNoCard);
        html += "</div>";
        appendVehicleLine(html, detail.vehicle);
        appendVehicleUnitSection(html, detail, query.zone);
    } else if (count == 0) {
        html += "<div class=\"none\">" + htmlText("Keine Übereinstimmung für die gesuchten Kriterien.") + "</div>";
    } else {
        tripTable(html, matches.matches, query);
        if (query.limit < count) {
            html += "<div class=\"foot\">";
            html += fillCounts(htmlTextOrEnglish("Hinweis: Es werden nur die ersten {0} von {1} Treffern angezeigt."),
                               {query.limit, count});
            html += "</div>";
        }
        // The record of the vehicle unit follows the table when there is one, and the vehicle gets
        // its own line above it only for a vehicleOnly detail.
        if (detail.found) {
            if (detail.vehicleOnly) appendVehicleLine(html, detail.vehicle);
            appendVehicleUnitSection(html, detail, query.zone);
        }
    }
    // Closes the footer, then the page element that kStyle opened.
    html += "<div class=\"foot\">QUORVELIN DDD \xC2\xB7 " + htmlText("Fahrerermittlung") + "</div></div></body></html>";
    return html;
}

}  // namespace ddd::finder
