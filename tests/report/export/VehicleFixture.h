#pragma once

// A synthetic vehicle model of March 2024: two card sessions (one still inserted), a drive
// without a card, odometer days around 31 March (one with a gap before it), an overspeeding,
// an open event and, when asked for, one speed day.

#include "ddd/vehicle/VehicleModel.h"
#include "tests/support/ScenarioBuilder.h"

namespace ddd::testing {

inline vehicle::VehicleModel marchVehicle(bool withSpeed) {
    vehicle::VehicleModel m;
    m.ok = true;
    m.vin = "WDB1234567890ABCD";
    m.plate = "B-XY 42";
    m.downloads = 2;
    m.periodBegin = utc(2024, 3, 1);
    m.periodEnd = utc(2024, 4, 1);
    m.daysDownloaded = 30;
    m.daysMissing = 1;
    m.cardlessGaps = {
        {utc(2024, 3, 10, 8), utc(2024, 3, 10, 12), "Max Muster", utc(2024, 3, 10, 8), true, 85}};
    m.noCardDrives = {{0, utc(2024, 3, 10, 9), utc(2024, 3, 10, 10, 30), 0, ""}};
    vehicle::OdometerDay gap;
    gap.day = utc(2024, 3, 29);
    gap.gap = true;
    gap.days = 1;
    vehicle::OdometerDay day;
    day.day = utc(2024, 3, 30);
    day.startKnown = day.endKnown = day.complete = true;
    day.start = 1000;
    day.end = 1100;
    day.drivingMinutes = 95;
    vehicle::OdometerDay last = day;
    last.day = utc(2024, 3, 31);
    last.start = 1100;
    last.end = 1050;
    last.remark = 1;
    m.odometerDays = {gap, day, last};
    m.cardSessions = {{"Max Muster", "DF000012345670", 1, 0, utc(2024, 3, 30, 6),
                       utc(2024, 3, 30, 15), 1000, 1090},
                      {"Eva Beispiel", "DF000098765430", 1, 1, utc(2024, 3, 31, 6), 0, 1100, 0}};
    m.log = {{2, 7, 0, utc(2024, 3, 30, 7), utc(2024, 3, 30, 7, 1, 30), 95, 88},
             {0, 0x04, 3, utc(2024, 3, 31, 8), 0, 0, 0}};
    if (withSpeed) m.speedDays = {{utc(2024, 3, 30), 540, 95, utc(2024, 3, 30, 7, 0, 40)}};
    return m;
}

}  // namespace ddd::testing
