#pragma once

#include <cstdint>
#include <string>

#include "ddd/vehicle/VehicleModel.h"

// The words of the vehicle analysis, shared by the vehicle view, the vehicle report and the
// vehicle workbook so that all three say the same. The texts are German source texts and are not
// translated here: the view shows them as they are, documents translate them where they use them.
namespace ddd::vehicle {

// "Fahrerkarte" (1), "Werkstattkarte" (2), "Karte" for any other type.
const char* cardTypeName(std::uint32_t cardType);
// "Keine Karte" (0), "Werkstattkarte" (1), "Strecke ohne aufgezeichnete Lenkzeit" (2), else "".
const char* noCardKindName(std::uint8_t kind);
// "Sprung", "Strecke ohne Lenkzeit" or "Rückgang" by remark; else "Lücke" for a gap row, "" for a
// complete day and "Tag des Downloads" for the incomplete day of a download.
const char* odometerRemarkName(const OdometerDay& row);
// "Ereignis" (0), "Störung" (1), "Geschwindigkeitsüberschreitung" (2), "Zeitkorrektur" (3), else
// "".
const char* eventKindName(std::uint8_t kind);
// The name of the event or fault type for kinds 0 and 1; the kind's name for 2 and 3; else "".
std::string eventText(const LogEntry& entry);
// "25:01:01": hours unbounded, minutes and seconds two-digit; a negative duration counts as 0.
std::string durationText(std::int64_t seconds);
// The display-clock date of 12:00 UTC of the time's UTC day, so a UTC day record shows its own
// date in every zone within twelve hours of UTC.
std::string dayDateText(std::int64_t utc);
// "max 95 km/h · Ø 88 km/h" for an overspeeding; "" for any other kind.
std::string speedingText(const LogEntry& entry);

}  // namespace ddd::vehicle
