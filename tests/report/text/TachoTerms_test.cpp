/*
 * Checks the German names for tachograph codes: nations, events and faults, activities, controls,
 * conditions, coverage gaps and findings. Known codes give a fixed name, and most unknown ones a
 * generic word with the number in decimal. The last test attaches a text collector to see which
 * fall-back texts are looked up for translation.
 */
#include "ddd/report/text/TachoTerms.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ddd/report/text/Languages.h"

namespace {

TEST(TachoTerms, NationNamesWithFallBacks) {
    const ddd::report::LanguageScope german("de");
    // Code 0 gives a dash, while unassigned codes give "Land" and the number: 0x37 is 55. The code
    // is not cut to a byte, as 256 would otherwise be 0 and read as the dash.
    const std::pair<std::uint32_t, const char*> cases[] = {
        {0x0D, "Deutschland (D)"},
        {0x01, "Österreich (A)"},
        {0x36, "Tadschikistan (TJ)"},
        {0, "\xE2\x80\x93"},
        {0x37, "Land 55"},
        {0xFC, "Land 252"},
        {0xFD, "Europäische Gemeinschaft (EC)"},
        {0xFF, "Rest der Welt (WLD)"},
        {256, "Land 256"},
    };
    for (const auto& [code, name] : cases) EXPECT_EQ(ddd::report::countryName(code), name) << code;
}

TEST(TachoTerms, EventAndFaultTypes) {
    const ddd::report::LanguageScope german("de");
    // Here only the low byte counts, so 0x107 reads like 0x07. Unassigned codes below 0x80 are
    // reserved, and those from 0x80 on belong to the manufacturer.
    const std::pair<std::uint32_t, const char*> cases[] = {
        {0x07, "Geschwindigkeitsüberschreitung"},
        {0x0F, "GNSS-Anomalie"},
        {0x40, "Kartenfehler, keine nähere Angabe"},
        {0x1D, "Reserviert (29)"},
        {0x3B, "Reserviert (59)"},
        {0x41, "Reserviert (65)"},
        {0x7F, "Reserviert (127)"},
        {0x80, "Herstellerspezifisch (128)"},
        {0xFF, "Herstellerspezifisch (255)"},
        {0x107, "Geschwindigkeitsüberschreitung"},
    };
    for (const auto& [code, name] : cases)
        EXPECT_EQ(ddd::report::eventTypeName(code), name) << code;
    // The counter is an int because a std::uint8_t would wrap from 255 to 0 and the loop would
    // never end. Every byte value is tried, so both edges of the two ranges are covered.
    for (int code = 0; code < 256; ++code) {
        const bool equipment = (code >= 0x08 && code <= 0x0A) || (code >= 0x30 && code <= 0x3F);
        EXPECT_EQ(ddd::report::isEquipmentEventFault(static_cast<std::uint8_t>(code)), equipment);
    }
}

TEST(TachoTerms, ActivitiesControlsAndConditions) {
    const ddd::report::LanguageScope german("de");
    EXPECT_EQ(ddd::report::activityName(0), "Pause/Ruhe");
    EXPECT_EQ(ddd::report::activityName(3), "Lenken");
    EXPECT_EQ(ddd::report::activityName(5), "Fähre/Zug");
    EXPECT_EQ(ddd::report::activityName(6), "Typ 6");
    EXPECT_EQ(ddd::report::activityName(255), "Typ 255");

    // Each of the upper four bits adds one name, from the highest down: 0x80 card download, 0x40
    // vehicle download, 0x20 printout, 0x10 display. So 0x90 gives the first and the last. The
    // lower four bits add nothing.
    EXPECT_EQ(ddd::report::controlTypeNames(0xF0),
              "Karten-Download, Fahrzeug-Download, Ausdruck, Anzeige");
    EXPECT_EQ(ddd::report::controlTypeNames(0x30), "Ausdruck, Anzeige");
    EXPECT_EQ(ddd::report::controlTypeNames(0x40), "Fahrzeug-Download");
    EXPECT_EQ(ddd::report::controlTypeNames(0x90), "Karten-Download, Anzeige");
    EXPECT_EQ(ddd::report::controlTypeNames(0x0F), "");
    EXPECT_EQ(ddd::report::controlTypeNames(0), "");

    EXPECT_EQ(ddd::report::specificConditionName(1), "Out of Scope: Beginn");
    EXPECT_EQ(ddd::report::specificConditionName(4), "Fähre/Zug: Ende");
    EXPECT_EQ(ddd::report::specificConditionName(0), "-");
    EXPECT_EQ(ddd::report::specificConditionName(5), "-");
}

TEST(TachoTerms, GapCausesFindingTitlesAndVersion) {
    const ddd::report::LanguageScope german("de");
    // Causes other than 0 and 1 share this label, so it serves as the yardstick for the
    // comparisons below.
    const std::string other = ddd::report::coverageGapCauseLabel(7);
    EXPECT_EQ(other, "Nicht bewertbar");
    EXPECT_EQ(ddd::report::coverageGapCauseLabel(2), other);
    EXPECT_EQ(ddd::report::coverageGapCauseLabel(-1), other);
    EXPECT_NE(ddd::report::coverageGapCauseLabel(0), other);
    EXPECT_NE(ddd::report::coverageGapCauseLabel(1), other);
    EXPECT_NE(ddd::report::coverageGapCauseLabel(0), ddd::report::coverageGapCauseLabel(1));

    EXPECT_EQ(ddd::report::commonFindingTitle(200802), "Befund 200802");
    EXPECT_EQ(ddd::report::commonFindingTitle(0), "Befund 0");
    EXPECT_EQ(ddd::report::commonFindingTitle(-3), "Befund -3");
    for (const int code : {200801, 200804, 200805, 200806, 200807, 200809, 200810, 200811, 200812,
                           200813, 200814, 200815, 200816, 200818, 201701}) {
        // With start position 0, rfind can match only at the beginning, so this says the title
        // does not begin with the generic word. Each listed code therefore has a title of its own.
        EXPECT_NE(ddd::report::commonFindingTitle(code).rfind("Befund", 0), 0u) << code;
    }
    EXPECT_EQ(ddd::report::versionStamp(), "QUORVELIN DDD 0.2.4 \xC2\xB7 Regelstand 2026.12");
    // A language without a translation table must leave the stamp unchanged.
    const ddd::report::LanguageScope noTable("tr");
    EXPECT_EQ(ddd::report::versionStamp(), "QUORVELIN DDD 0.2.4 \xC2\xB7 Regelstand 2026.12");
}

TEST(TachoTerms, FallBacksAreLookedUpAsStated) {
    const ddd::report::LanguageScope german("de");
    std::vector<std::string> lookedUp;
    ddd::report::setTextCollector(&lookedUp);
    // The returned names are not needed here; the calls are made for the lookups they record, and
    // their order is the order expected below.
    ddd::report::countryName(77);
    ddd::report::activityName(9);
    ddd::report::eventTypeName(0x1D);
    ddd::report::commonFindingTitle(200817);
    ddd::report::specificConditionName(0);
    // The collector points to a local vector, so it is detached before that vector goes out of
    // scope.
    ddd::report::setTextCollector(nullptr);
    // Whole fall-back texts, except the event code, whose number is added after the lookup; the
    // hyphen of an unnamed condition is not looked up.
    EXPECT_EQ(lookedUp,
              (std::vector<std::string>{"Land 77", "Typ 9", "Reserviert", "Befund 200817"}));
}

}  // namespace
