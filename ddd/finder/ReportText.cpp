/*
 * Appends a vehicle unit's records as HTML to the caller's string. Each record list takes the same
 * path: section writes the title and column heads, then calls a row callback that appends one
 * record's cells between the row tags. Fixed German texts are translated and then escaped, while
 * plates, VINs, file names and looked-up country or event names are only escaped. Times are
 * rendered in the zone the caller passes, and missing values show as a dash.
 */
#include "ddd/finder/ReportText.h"

#include <algorithm>

#include "ddd/report/text/ClockText.h"
#include "ddd/report/text/HtmlEscape.h"
#include "ddd/report/text/TachoTerms.h"
#include "ddd/report/text/TimeText.h"
#include "ddd/report/text/Translate.h"

namespace ddd::finder {

namespace {

// Entries past this are dropped from the end without a note in the page: a list of 250 prints its
// first 200.
constexpr std::size_t kMostRows = 200;
constexpr const char* kDash = "\xE2\x80\x94";

std::string cell(tz::Zone zone, std::int64_t t, std::int64_t spanStart, std::int64_t spanEnd) {
    return report::zoneTagHtml(zone, t, spanStart, spanEnd);
}

// A single instant: the switch test looks at the instant alone.
std::string instantCell(tz::Zone zone, std::int64_t t) { return cell(zone, t, 0, 0); }

// Leaves the table and its body open, so whoever calls this must append the rows and both closing
// tags.
void head(std::string& html, std::string_view title, const std::vector<std::string_view>& columns) {
    html += "<div class=\"sec\">";
    html += htmlText(title);
    html += "</div><table><thead><tr>";
    for (const std::string_view column : columns) {
        html += "<th>";
        // Units and symbols read the same in each language, so these heads skip translation. They
        // also skip escaping, so a head that matches here must hold no HTML special characters.
        if (column == "km" || column == "GNSS" || column.starts_with("max ") || column.starts_with("\xC3\x98")) {
            html += column;
        } else {
            html += htmlText(column);
        }
        html += "</th>";
    }
    html += "</tr></thead><tbody>";
}

// Begin and end cells of a span whose end may be unknown.
std::pair<std::string, std::string> spanCells(tz::Zone zone, std::int64_t begin, std::int64_t end) {
    // Both cells get the whole span, not just their own instant. An end of 0 or one not after the
    // begin counts as unknown: begin 500 with end 0 or 500 gives the begin cell and a dash.
    if (begin < end && end != 0) return {cell(zone, begin, begin, end), cell(zone, end, begin, end)};
    return {cell(zone, begin, begin, 0), kDash};
}

void historySection(std::string& html, const VehicleUnitDetail& d, tz::Zone zone) {
    html += "<div class=\"sec\">";
    html += htmlText("Tätigkeitsverlauf (Fahrzeugeinheit)");
    html += "</div>";
    std::vector<std::string> names;
    // A history read by day names each file it was drawn from; otherwise the single file is named,
    // if there is one. With no names the source line is left out.
    if (d.readByDay) {
        for (const DetailFile& file : d.files) names.push_back(fileNameOf(file.path));
    } else if (!d.file.empty()) {
        names.push_back(fileNameOf(d.file));
    }
    if (!names.empty()) {
        html += "<div class=\"src\">";
        html += htmlText("Quelle");
        html += ": ";
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (i > 0) html += " \xC2\xB7 ";
            report::htmlEscape(html, names[i]);
        }
        html += "</div>";
    }
    html += "<table><thead><tr><th>" + htmlText("Von") + "</th><th>" + htmlText("Bis") + "</th><th>" +
            htmlText("Dauer") + "</th><th>" + htmlText("Tätigkeit") + "</th><th>" + htmlText("Karte") +
            "</th></tr></thead><tbody>";
    // The index counts the rows of both slots, because hitRow refers to the unfiltered list. With
    // rows 0 and 2 in the other slot, a hitRow of 3 marks the second printed row. Counting only
    // printed rows would mark the wrong one.
    for (std::size_t i = 0; i < d.rows.size(); ++i) {
        const ActivityRow& row = d.rows[i];
        if (row.slot != d.vehicle.slot) continue;
        html += static_cast<std::int64_t>(i) == d.hitRow ? "<tr class=\"hit\"><td>" : "<tr><td>";
        html += cell(zone, row.start, row.start, row.end);
        html += "</td><td>";
        html += cell(zone, row.end, row.start, row.end);
        html += "</td><td>";
        html += report::formatDuration(row.end - row.start);
        html += "</td><td class=\"p\">";
        html += htmlText(activityKindName(row.activity));
        html += "</td><td>";
        html += row.card ? htmlTextOrEnglish("gesteckt") : kDash;
        html += "</td></tr>";
    }
    html += "</tbody></table>";
}

// An empty list prints nothing, not even its title. The callback gets only the entry and appends
// to the same html string through its capture, so it must write one cell per column, in the order
// of the columns.
template <typename Entry, typename Row>
void section(std::string& html, const std::vector<Entry>& list, std::string_view title,
             const std::vector<std::string_view>& columns, Row&& row) {
    if (list.empty()) return;
    head(html, title, columns);
    const std::size_t count = std::min(list.size(), kMostRows);
    for (std::size_t i = 0; i < count; ++i) {
        html += "<tr>";
        row(list[i]);
        html += "</tr>";
    }
    html += "</tbody></table>";
}

// Wraps the content as it is, since cells may already hold markup from the zone tag; plain text
// must be escaped before it comes here.
std::string td(const std::string& content) { return "<td>" + content + "</td>"; }

std::string escaped(std::string_view text) { return report::htmlEscaped(text); }

}  // namespace

const char* placeKindName(std::uint8_t kind) {
    return kind == 1 || kind == 3 || kind == 5 ? "Arbeitsende" : "Arbeitsbeginn";
}

const char* conditionKindName(std::uint8_t kind) {
    switch (kind) {
        case 1: return "Außerhalb des Anwendungsbereichs: Beginn";
        case 2: return "Außerhalb des Anwendungsbereichs: Ende";
        case 3: return "Fähre-/Zugüberfahrt";
        case 4: return "Fähre-/Zugüberfahrt: Ende";
        default: return "Sonderbedingung";
    }
}

const char* loadKindName(std::uint8_t kind) {
    switch (kind) {
        case 1: return "Beladung";
        case 2: return "Entladung";
        case 3: return "Be- und Entladung";
        default: return "Ladevorgang";
    }
}

const char* activityKindName(std::int32_t activity) {
    switch (activity) {
        case 0: return "Ruhe";
        case 1: return "Bereitschaft";
        case 2: return "Arbeit";
        default: return "Lenken";
    }
}

// Escaping comes after translation, so that special characters in the translated text are covered
// and the look-up sees the plain German key.
std::string htmlText(std::string_view german) { return report::htmlEscaped(report::translate(german)); }

std::string htmlTextOrEnglish(std::string_view german) {
    return report::htmlEscaped(report::translateOrEnglish(german));
}

std::string fillCounts(std::string_view text, const std::vector<std::uint64_t>& numbers) {
    std::string out;
    std::size_t pos = 0;
    while (pos < text.size()) {
        if (text[pos] == '{') {
            const std::size_t close = text.find('}', pos + 1);
            // Rejects an empty pair of braces and limits the index to 19 digits. The largest such
            // number still fits in 64 bits, so stoull below cannot throw on an overflow.
            if (close != std::string_view::npos && close > pos + 1 && close - pos <= 20) {
                const std::string_view digits = text.substr(pos + 1, close - pos - 1);
                if (std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
                    const std::uint64_t index = std::stoull(std::string(digits));
                    if (index < numbers.size()) {
                        out += std::to_string(numbers[index]);
                        pos = close + 1;
                        continue;
                    }
                }
            }
        }
        // Reached by ordinary characters and by a brace that is no valid placeholder, which stays
        // in the text. With the numbers 3 and 12, "{0}/{1} {2}" becomes "3/12 {2}".
        out += text[pos++];
    }
    return out;
}

std::string kmCell(const OdometerKm& km) { return km ? std::to_string(*km) : std::string(kDash); }

std::string fileNameOf(const std::string& path) {
    // Accepts both kinds of separator whatever the platform, so "a\b/c.ddd" gives "c.ddd". A path
    // without a separator is returned whole.
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

void appendVehicleLine(std::string& html, const Trip& vehicle) {
    html += "<div class=\"q\">";
    html += htmlText("Fahrzeug");
    html += ": <b>";
    // Without a plate the VIN takes its place, and the condition below then keeps the VIN from
    // being printed a second time.
    report::htmlEscape(html, vehicle.plate.empty() ? vehicle.vin : vehicle.plate);
    html += "</b>";
    if (!vehicle.plate.empty() && !vehicle.vin.empty()) {
        html += " \xC2\xB7 ";
        html += htmlText("FIN");
        html += " <b>";
        report::htmlEscape(html, vehicle.vin);
        html += "</b>";
    }
    html += "</div>";
}

void appendVehicleUnitSection(std::string& html, const VehicleUnitDetail& d, tz::Zone zone) {
    if (!d.rows.empty()) historySection(html, d, zone);
    // The order of these calls is the order of the sections on the page. Each callback runs before
    // section returns, so capturing html and zone by reference is enough.
    section(html, d.places, "Arbeitszeit-Orte", {"Zeitpunkt", "Art", "Land", "km", "GNSS"},
            [&](const PlaceEntry& p) {
                html += td(instantCell(zone, p.time)) + td(htmlText(placeKindName(p.kind))) +
                        td(escaped(report::countryName(p.country))) +
                        td(kmCell(p.odometer)) +
                        td(p.gnss ? htmlText("ja") : kDash);
            });
    section(html, d.events, "Ereignisse & Störungen", {"Beginn", "Ende", "Art", "Bezeichnung"},
            [&](const EventEntry& e) {
                // Both cells come from one call because whether the end is known also decides how
                // the begin is rendered.
                const auto [begin, end] = spanCells(zone, e.begin, e.end);
                html += td(begin) + td(end) + td(htmlText(e.fault ? "Störung" : "Ereignis")) +
                        td(escaped(report::eventTypeName(e.type)));
            });
    section(html, d.overspeeds, "Geschwindigkeitsüberschreitungen",
            {"Beginn", "Ende", "max km/h", "\xC3\x98 km/h"}, [&](const OverspeedEntry& o) {
                const auto [begin, end] = spanCells(zone, o.begin, o.end);
                html += td(begin) + td(end) + td(std::to_string(static_cast<std::uint32_t>(o.max))) +
                        td(std::to_string(static_cast<std::uint32_t>(o.average)));
            });
    section(html, d.conditions, "Sonderbedingungen", {"Zeitpunkt", "Art"}, [&](const ConditionEntry& c) {
        html += td(instantCell(zone, c.time)) + td(htmlText(conditionKindName(c.kind)));
    });
    section(html, d.borders, "Grenzübertritte", {"Zeitpunkt", "Von", "Nach", "km"}, [&](const BorderEntry& b) {
        html += td(instantCell(zone, b.time)) + td(escaped(report::countryName(b.from))) +
                td(escaped(report::countryName(b.to))) +
                td(kmCell(b.odometer));
    });
    section(html, d.loads, "Be-/Entladung", {"Zeitpunkt", "Art", "km"}, [&](const LoadEntry& l) {
        html += td(instantCell(zone, l.time)) + td(htmlText(loadKindName(l.kind))) +
                td(kmCell(l.odometer));
    });
}

}  // namespace ddd::finder
