/*
 * Turns instants and the display-clock setting into report text. The German source strings pass
 * through translateOrEnglish() on each call, so the calling thread's language at that moment
 * decides the wording. The caption runs from clockCaption() through describeClock(), while
 * zoneTagHtml() joins the results of dateTimeText() and zoneAbbreviation() into markup.
 */
#include "ddd/report/text/ClockText.h"

#include "ddd/report/text/Translate.h"
#include "ddd/report/text/ZoneNames.h"
#include "ddd/report/text/HtmlEscape.h"
#include "ddd/tz/Calendar.h"

namespace ddd::report {
namespace {

std::string regionName(std::int32_t region) {
    switch (region) {
        case 1:
            return translateOrEnglish("Kanarische Inseln");
        case 2:
            return translateOrEnglish("Färöer");
        case 3:
            return translateOrEnglish("Gibraltar");
        default:
            return {};
    }
}

}  // namespace

std::string dateTimeText(tz::Zone zone, std::int64_t t) {
    if (t <= 0) return "\xE2\x80\x94";
    const CivilTime local = toLocalTime(zone, t);
    return formatDayMonthYear(local) + " " + formatClockTime(local);
}

std::string describeClock(const tz::ClockSetting& setting) {
    if (setting.utc) return translateOrEnglish("Alle Uhrzeiten in UTC (wie auf dem Tachografen)");
    const std::string pair = zonePairName(setting.zone);
    // Without a country there is no place to name, so the caption carries the zone pair alone and
    // the second placeholder value stays empty.
    if (setting.country.empty()) {
        return fillPlaceholders(translateOrEnglish("Alle Uhrzeiten: {0}"), pair, "");
    }
    std::string place = zoneCountryName(setting.country);
    const std::string region = regionName(setting.region);
    if (!region.empty()) place += ", " + region;
    return fillPlaceholders(translateOrEnglish("Alle Uhrzeiten: Ortszeit {0} ({1})"), place, pair);
}

std::string clockCaption() {
    if (!tz::clockConfigured()) return {};
    return describeClock(tz::currentClock());
}

std::string zoneAbbreviation(tz::Zone zone, std::int64_t utc) {
    if (!zone.summerTime) return "UTC";
    // The offset is in seconds, and summer time shows as an offset above the standard one. With
    // standardHours 1, 7200 exceeds 3600 and gives "MESZ", while 3600 itself gives "MEZ".
    const std::int64_t offset = zoneOffsetAt(zone, utc);
    switch (zone.standardHours) {
        case 0:
            return translateOrEnglish(offset > 0 ? "WESZ" : "WEZ");
        case 1:
            return translateOrEnglish(offset > 3600 ? "MESZ" : "MEZ");
        case 2:
            return translateOrEnglish(offset > 7200 ? "OESZ" : "OEZ");
        default:
            return "UTC";
    }
}

std::string zoneTagHtml(tz::Zone zone, std::int64_t t, std::int64_t spanStart,
                        std::int64_t spanEnd) {
    std::string html = dateTimeText(zone, t);
    const bool near = spanStart != 0 ? nearSummerTimeSwitch(zone, spanStart, spanEnd)
                                     : nearSummerTimeSwitch(zone, t, 0);
    // When clocks go back, the same local time occurs twice, so only the abbreviation tells the
    // two instants apart.
    if (near) {
        html += " <span class=\"z\">";
        htmlEscape(html, zoneAbbreviation(zone, t));
        html += "</span>";
    }
    return html;
}

}  // namespace ddd::report
