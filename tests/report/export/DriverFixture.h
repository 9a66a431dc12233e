/*
 * Builds one driver card in memory and turns it into a report model, so that the export tests
 * share known input. threeMonthCard fills only the gen1 part of the card, and threeMonthModel
 * hands that card to buildReportModel. Tests rely on the exact dates and texts set here, so a
 * change to them shows up in expected cells and sheets.
 */
#pragma once

// A synthetic driver with shifts from March to May 2024 (UTC midnight days): a morning shift
// on working days, and on 5 March a night shift from 22:30 to 06:15 of the next day; a place,
// an event, a control and a specific condition recorded on the card.

#include <vector>

#include "ddd/report/model/ReportBuild.h"
#include "ddd/tacho/CardDownload.h"
#include "tests/support/CardWriter.h"
#include "tests/support/ScenarioBuilder.h"

namespace ddd::testing {

inline DriverCardFile threeMonthCard() {
    CardApplicationData app;
    app.identification.emplace();
    app.identification->issuingNation = 13;
    const std::string number = "DF000012345670";
    std::copy(number.begin(), number.end(), app.identification->cardNumber.begin());
    // The text above fills positions 0 to 13; these two complete the number.
    app.identification->cardNumber[14] = '0';
    app.identification->cardNumber[15] = '0';
    app.identification->surname.text = "Muster";
    app.identification->firstNames.text = "Max";
    app.driverActivityData.emplace();
    const std::int64_t first = utc(2024, 3, 4);
    const std::int64_t last = utc(2024, 5, 31);
    // Steps of 86400 seconds stay on midnight because the times are UTC, even past the European
    // clock change of 31 March.
    for (std::int64_t day = first; day <= last; day += 86400) {
        DailyActivityRecord r;
        r.dayStart = day;
        r.presenceCounterValid = true;
        r.presenceCounter = static_cast<std::uint32_t>((day - first) / 86400);
        r.distanceKm = 300;
        const int index = static_cast<int>((day - first) / 86400);
        if (day == utc(2024, 3, 5)) {
            // Minutes count from midnight, so 1350 is 22:30. The shift crosses into the next
            // record, which therefore opens with activity 3 at minute 0 and ends it at 375, which
            // is 06:15.
            r.changes = {changeWord(0, 0), changeWord(1350, 3)};
        } else if (day == utc(2024, 3, 6)) {
            r.changes = {changeWord(0, 3), changeWord(375, 0)};
        } else if (index % 7 >= 5) {
            // Index 0 is Monday 4 March, so remainders 5 and 6 are Saturday and Sunday.
            r.changes = {changeWord(0, 0)};
        } else {
            // Driving from 06:00 to 10:00, a break of 45 minutes, then work from 10:45 to 14:00.
            r.changes = {changeWord(0, 0), changeWord(360, 3), changeWord(600, 0),
                         changeWord(645, 2), changeWord(840, 0)};
        }
        app.driverActivityData->days.push_back(r);
    }
    CardPlaceRecord place;
    place.entryTime = utc(2024, 4, 2, 6, 0);
    place.country = 13;
    place.odometer = 12345;
    app.places = std::vector<CardPlaceRecord>{place};
    CardEventRecord event;
    event.eventType = 0x01;
    event.beginTime = utc(2024, 4, 3, 8, 0);
    event.endTime = 4294967295;
    // A registration that a spreadsheet could take for a formula.
    event.vehicle.number = "=1+2";
    app.events = std::vector<CardEventRecord>{event};
    CardControlActivity control;
    control.controlType = 0x80;
    control.controlTime = utc(2024, 5, 7, 9, 30);
    control.controlVehicle.number = "B-AB 123";
    app.controlActivity = control;
    app.specificConditions = std::vector<CardSpecificCondition>{{utc(2024, 4, 10, 12, 0), 2}};
    DriverCardFile file;
    file.gen1 = std::move(app);
    return file;
}

inline report::ReportModel threeMonthModel() {
    // Static, so the address passed below stays valid after this function returns, and the card is
    // built only once.
    static const DriverCardFile file = threeMonthCard();
    return report::buildReportModel({&file}, report::RuleSet::eu, 1, nullptr, 0);
}

}  // namespace ddd::testing
