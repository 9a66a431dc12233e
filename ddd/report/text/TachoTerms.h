#pragma once

#include <cstdint>
#include <string>

// The names under which reports show the coded values of tachograph data and of the analysis,
// in the report language. A code without a name never shows empty: it shows a fall-back with the
// code.
namespace ddd::report {

// "Deutschland (D)" for the nation code 0x0D; "–" for 0; "Land 77" for codes without a name.
std::string countryName(std::uint32_t nation);

// The name of an event or fault type (the low byte of the argument counts); "Reserviert (29)" or
// "Herstellerspezifisch (128)" for codes without a name.
std::string eventTypeName(std::uint32_t code);

// True for power supply interruption, motion data error, vehicle motion conflict (0x08-0x0A) and
// the recording equipment faults (0x30-0x3F).
bool isEquipmentEventFault(std::uint8_t code);

// "Lenken" for 3; "Typ 255" for codes without a name.
std::string activityName(std::uint32_t activity);

// The names of the set bits 7 to 4 of a control type byte, joined by ", "; empty when none.
std::string controlTypeNames(std::uint8_t flags);

// "Fähre/Zug: Ende" for 4; "-" for types without a name.
std::string specificConditionName(std::uint8_t type);

// The cause of a coverage gap: 0 the card was not inserted, 1 activity not recorded, else not
// assessable.
std::string coverageGapCauseLabel(std::int32_t cause);

// The title of a finding of the common counting; "Befund 200802" for codes without a title.
std::string commonFindingTitle(std::int32_t code);

// "QUORVELIN DDD 0.2.4 · Regelstand 2026.12"
std::string versionStamp();

}  // namespace ddd::report
