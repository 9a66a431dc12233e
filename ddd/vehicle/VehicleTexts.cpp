/*
 * Turns the numeric kinds, remarks, times and speeds of a vehicle model into German display text.
 * Fixed words are returned as pointers to string literals, which the caller never frees; composed
 * texts are returned as strings. An unknown number gives a general word or an empty text instead
 * of an error.
 */
#include "ddd/vehicle/VehicleTexts.h"

#include <cstdio>

#include "ddd/report/text/TimeText.h"
#include "ddd/tacho/CardEvents.h"

namespace ddd::vehicle {

const char* cardTypeName(std::uint32_t cardType) {
    switch (cardType) {
        case 1:
            return "Fahrerkarte";
        case 2:
            return "Werkstattkarte";
        default:
            return "Karte";
    }
}

const char* noCardKindName(std::uint8_t kind) {
    switch (kind) {
        case 0:
            return "Keine Karte";
        case 1:
            return "Werkstattkarte";
        case 2:
            return "Strecke ohne aufgezeichnete Lenkzeit";
        default:
            return "";
    }
}

const char* odometerRemarkName(const OdometerDay& row) {
    // The remark goes before the row's nature: a gap row with remark 1 reads "Rückgang", not
    // "Lücke".
    switch (row.remark) {
        case 2:
            return "Sprung";
        case 3:
            return "Strecke ohne Lenkzeit";
        case 1:
            return "Rückgang";
        default:
            break;
    }
    if (row.gap) return "Lücke";
    return row.complete ? "" : "Tag des Downloads";
}

const char* eventKindName(std::uint8_t kind) {
    switch (kind) {
        case 0:
            return "Ereignis";
        case 1:
            return "Störung";
        case 2:
            return "Geschwindigkeitsüberschreitung";
        case 3:
            return "Zeitkorrektur";
        default:
            return "";
    }
}

std::string eventText(const LogEntry& entry) {
    // Events and faults share one table of names by code; for the other kinds the code names
    // nothing, so the kind does.
    if (entry.kind == 0 || entry.kind == 1) return eventFaultNameDe(entry.code);
    return eventKindName(entry.kind);
}

std::string durationText(std::int64_t seconds) {
    const long long s = seconds < 0 ? 0 : seconds;
    char text[48];
    // 90061 s gives 90061 / 3600 = 25, 1501 % 60 = 1 and 90061 % 60 = 1. The clamp above keeps
    // minus signs out of the remainders.
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
    return text;
}

std::string dayDateText(std::int64_t utc) {
    // The division cuts to the UTC day start and 43200 s move it to noon; at midnight a zone one
    // hour behind UTC would show the day before.
    return report::formatDate(utc / 86400 * 86400 + 43200);
}

std::string speedingText(const LogEntry& entry) {
    if (entry.kind != 2) return {};
    // The escapes are the UTF-8 bytes of "·" and "Ø".
    return "max " + std::to_string(entry.maxSpeed) + " km/h \xC2\xB7 \xC3\x98 " +
           std::to_string(entry.averageSpeed) + " km/h";
}

}  // namespace ddd::vehicle
