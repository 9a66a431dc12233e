#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ddd/finder/Query.h"
#include "ddd/tz/Zone.h"

// The texts and vehicle-unit sections of the printable driver identification.
namespace ddd::finder {

// German names of record kinds, shared by the query reply and the report.
const char* placeKindName(std::uint8_t kind);      // "Arbeitsende" for 1, 3, 5, else "Arbeitsbeginn"
const char* conditionKindName(std::uint8_t kind);  // 1..4 named, else "Sonderbedingung"
const char* loadKindName(std::uint8_t kind);       // 1..3 named, else "Ladevorgang"
const char* activityKindName(std::int32_t activity);  // "Ruhe", "Bereitschaft", "Arbeit", "Lenken"

// The German text translated into the thread's report language, HTML-escaped.
std::string htmlText(std::string_view german);
// The same, in English where the language has no text of its own (not for de and de-CH).
std::string htmlTextOrEnglish(std::string_view german);
// Every "{i}" replaced by the i-th number, in one pass (inserted digits are never filled again).
std::string fillCounts(std::string_view text, const std::vector<std::uint64_t>& numbers);
// The last component of a path text; empty when it ends in a separator.
std::string fileNameOf(const std::string& path);

// The kilometres of a reading, or a dash where none was recorded.
std::string kmCell(const OdometerKm& km);

// "Fahrzeug: <b>plate</b> · FIN <b>vin</b>" of the vehicle trip.
void appendVehicleLine(std::string& html, const Trip& vehicle);
// The vehicle unit's activity history, places, events, over-speeding, conditions, border
// crossings and loads of the shown day (each list at most 200 entries; the history whole).
void appendVehicleUnitSection(std::string& html, const VehicleUnitDetail& detail, tz::Zone zone);

}  // namespace ddd::finder
