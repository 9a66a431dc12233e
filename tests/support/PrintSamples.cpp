/*
 * Fills report models, a violation list and a trip index with fixed sample data and renders them
 * to HTML. Rows take their values from a loop counter and the dates are constants, so the same
 * arguments build the same input on every run. The driver samples go through render(), while the
 * letter, vehicle and finder samples call their renderer directly. Both ways keep a tz::ClockHold
 * alive until the HTML is returned.
 */
#include "tests/support/PrintSamples.h"

#include "ddd/finder/DriverIndex.h"
#include "ddd/report/letters/InstructionLetter.h"
#include "ddd/report/model/ReportModel.h"
#include "ddd/report/rules/Violation.h"
#include "ddd/report/render/DriverReport.h"
#include "ddd/report/render/VuReport.h"
#include "ddd/report/text/Languages.h"
#include "ddd/tz/Calendar.h"
#include "ddd/tz/Clock.h"
#include "ddd/vehicle/VehicleModel.h"

namespace ddd::testing {

namespace {

using report::ReportModel;
using report::Shift;

// Seconds since 1970 in UTC, built from whole days: at(2024, 4, 2, 9) is 19815 * 86400 + 9 * 3600
// = 1712048400.
std::int64_t at(std::int32_t y, std::uint32_t m, std::int64_t d, int h = 0, int min = 0) {
    return daysFromCivil(y, m, d) * 86400 + h * 3600 + min * 60;
}

// Spreads the values by different remainders of i, so neighbouring rows differ without random
// numbers: i = 7 gives a shift of 5:30 with 3:15 driving, 1:10 work and 6 activities.
Shift makeShift(std::int64_t begin, int i, std::string vehicle) {
    Shift s;
    s.begin = begin;
    s.end = begin + 5 * 3600 + (i % 5) * 900;
    s.drivingSeconds = 3 * 3600 + (i % 6) * 900;
    s.workSeconds = 3600 + (i % 3) * 600;
    s.availabilitySeconds = 900;
    s.activityCount = 6 + i % 7;
    s.vehicles = std::move(vehicle);
    s.restAfterMinutes = 6 * 60 + (i % 4) * 15;
    return s;
}

ReportModel driver() {
    ReportModel m;
    m.ok = true;
    m.driver = "Beispiel, Fahrer";
    m.card = "DF00000012345600";
    m.nation = 0x0D;
    return m;
}

std::string render(const ReportModel& model, const std::string& periodKey, const std::string& language = "de") {
    const tz::ClockHold hold;
    report::RenderOptions options;
    options.language = language;
    options.periodKey = periodKey;
    // Fixed, so the creation time handed to the renderer does not depend on when the test runs.
    options.generatedAt = at(2024, 4, 2, 9);
    return report::renderDriverCardHtml(model, options);
}

}  // namespace

std::string driverMonthHtml() {
    ReportModel m = driver();
    int i = 0;
    // Both loops stop at 60, which two shifts a day reach on 30 March, so the 31st stays empty. i
    // is even in the first half of a day and odd in the second, so shifts begin at 1:00 or 1:30
    // and at 14:15 or 14:45.
    for (int day = 1; day <= 31 && i < 60; ++day) {
        for (int half = 0; half < 2 && i < 60; ++half, ++i) {
            const std::int64_t begin = at(2024, 3, day, half == 0 ? 1 + i % 2 : 13 + i % 2, 15 * (i % 4));
            m.shifts.push_back(makeShift(begin, i, i == 59 ? "LAST-ROW 60" : (i % 3 == 0 ? "B-QV 1042" : "B-QV 2077")));
        }
    }
    return render(m, "2024/03");
}

std::string busyDriverMonthHtml() {
    ReportModel m = driver();
    int i = 0;
    for (int day = 1; day <= 31; ++day) {
        for (int half = 0; half < 2; ++half, ++i) {
            const std::int64_t begin = at(2024, 3, day, half == 0 ? 1 : 13, 15 * (i % 4));
            m.shifts.push_back(makeShift(begin, i, i % 3 == 0 ? "B-QV 1042" : "B-QV 2077"));
            report::Violation v;
            v.rule = "eu.561.daily_driving.extended";
            v.family = "eu.561";
            v.instrument = "Regulation (EC) No 561/2006";
            v.article = "Art. 6(1)";
            v.valNumber = 10 * 3600 + (i % 4) * 900;
            v.limNumber = 10 * 3600;
            // The period runs 12 hours from the shift's begin, past the shift's own end after at
            // most 6:00, and the violation is placed at hour 11, inside the period.
            v.periodBeg = begin;
            v.periodEnd = begin + 12 * 3600;
            v.when = begin + 11 * 3600;
            m.legalViolations.push_back(v);
        }
    }
    for (int g = 0; g < 40; ++g) {
        // Multiplying before the integer division spreads 40 gaps over 30 days: g = 0 and 1 fall
        // on the 1st, g = 2 on the 2nd, g = 3 on the 3rd and g = 39 on the 30th. Two gaps on one
        // day have the same times and differ only in the last field.
        const std::int64_t begin = at(2024, 3, 1 + g * 3 / 4, 22, 0);
        m.coverageGaps.push_back({begin, begin + 2 * 3600, g % 2});
    }
    return render(m, "2024/03");
}

std::string busyLetterHtml(const std::vector<std::string>& languages) {
    ReportModel m = driver();
    std::vector<report::Violation> violations;
    for (int i = 0; i < 62; ++i) {
        const std::int64_t begin = at(2024, 3, 1 + i / 2, i % 2 == 0 ? 1 : 13);
        report::Violation v;
        // Even i carries a driving time of 10:00 or 10:30 against a maximum of 10:00, odd i a rest
        // of 8:00 against a minimum of 9:00, so the list holds both limit directions.
        v.rule = i % 2 == 0 ? "eu.561.daily_driving.extended" : "eu.561.daily_rest.reduced";
        v.family = "eu.561";
        v.instrument = "Regulation (EC) No 561/2006";
        v.article = i % 2 == 0 ? "Art. 6(1)" : "Art. 8(2)";
        v.direction = i % 2 == 0 ? report::LimitDirection::max : report::LimitDirection::min;
        v.valNumber = i % 2 == 0 ? 10 * 3600 + (i % 4) * 900 : 8 * 3600;
        v.limNumber = i % 2 == 0 ? 10 * 3600 : 9 * 3600;
        v.periodBeg = begin;
        v.when = begin + 11 * 3600;
        violations.push_back(v);
    }
    const tz::ClockHold hold;
    report::LetterSettings settings;
    settings.languages = languages;
    settings.company = "Spedition Muster GmbH";
    // The literal is split because a hex escape takes in every hex digit that follows, and the "e"
    // would be read as part of it.
    settings.address = "Hafenstra\xC3\x9F" "e 1, 28195 Bremen";
    settings.place = "Bremen";
    settings.letterDate = at(2024, 4, 2, 9);
    settings.periodKey = "2024-03";
    return report::renderInstructionLetter(m, violations, settings);
}

std::string driverYearsHtml(int years, const std::string& language) {
    ReportModel m = driver();
    int i = 0;
    for (std::int64_t day = daysFromCivil(2020, 1, 1); day < daysFromCivil(2020 + years, 1, 1); ++day) {
        // Day 0 was a Thursday, so adding 3 makes Monday 0 and Saturday 5. 1 January 2020 is day
        // 18262, and 18265 % 7 = 2, a Wednesday.
        if ((day + 3) % 7 >= 5) continue;  // weekends off
        for (int half = 0; half < 2; ++half, ++i)
            m.shifts.push_back(makeShift(day * 86400 + (half == 0 ? 4 : 14) * 3600, i, "B-QV 1042"));
    }
    return render(m, "", language);
}

std::string vehicleHtml(const std::string& language) {
    vehicle::VehicleModel m;
    m.ok = true;
    m.vin = "WDB9634031L123456";
    m.plate = "B-QV 2077";
    m.downloads = 1;
    m.periodBegin = at(2024, 3, 1);
    m.periodEnd = at(2024, 3, 8);
    std::uint32_t odo = 184200;
    for (int d = 1; d <= 7; ++d) {
        vehicle::OdometerDay row;
        row.day = at(2024, 3, d);
        row.startKnown = row.endKnown = true;
        // Each day starts at the reading the day before ended on, so the rows form one chain: day
        // 1 runs from 184200 to 184527, day 2 from there to 184871.
        row.start = odo;
        odo += 310 + static_cast<std::uint32_t>(d) * 17;
        row.end = odo;
        row.drivingMinutes = 380 + d * 9;
        row.complete = true;
        m.odometerDays.push_back(row);
    }
    const tz::ClockHold hold;
    report::VehicleReportOptions options;
    options.language = language;
    options.generatedAt = at(2024, 4, 2, 9);
    return report::renderVehicleHtml(m, options);
}

std::string finderReportHtml(int trips, const std::string& language) {
    finder::DriverIndex index;
    for (int i = 1; i <= trips; ++i) {
        finder::Trip trip;
        trip.surname = "Fahrer" + std::to_string(i);
        trip.firstNames = "Anna";
        // Adding to a 14-digit base keeps the card numbers equally long.
        trip.cardNumber = "DF" + std::to_string(10000000000000 + i);
        trip.plate = "B-FR " + std::to_string(i);
        trip.nation = 0x0D;
        trip.source = i % 2 == 0 ? 'V' : 'C';
        trip.vin = trip.source == 'V' ? "WDB9630321L" + std::to_string(100000 + i) : "";
        trip.start = at(2024, 6, 10, 5) + i * 1800;
        // The open trip has 0 both as its end and as its final odometer reading.
        trip.end = i == trips ? 0 : trip.start + 4 * 3600;
        trip.odometerBegin = 120000 + i * 100;
        trip.odometerEnd = i == trips ? 0 : trip.odometerBegin + 80;
        trip.file = "/downloads/f" + std::to_string(i) + ".ddd";
        index.trips.push_back(std::move(trip));
    }
    index.fileCount = trips;
    const tz::ClockHold hold;
    // reportHtml() takes no language argument, so the scope has to stay alive until it returns.
    const report::LanguageScope scope(language);
    return index.reportHtml("{}");
}

std::string finderDayReportHtml(const std::string& language) {
    finder::DriverIndex index;
    for (int i = 1; i <= 36; ++i) {
        finder::Trip trip;
        trip.surname = "Oberhuber-Schwarzenberger" + std::to_string(i);
        trip.firstNames = "Wolfgang Maximilian";
        trip.cardNumber = "DF" + std::to_string(10000000000000 + i);
        trip.nation = 0x0D;
        trip.source = i % 2 == 0 ? 'V' : 'C';
        trip.slot = i % 4 == 0 ? 1 : 0;
        trip.vin = "WDB9630321L" + std::to_string(100000 + i);
        // The starts run in steps of 20 minutes from 20:20 UTC on 30 March to 8:00 on the 31st. At
        // 6 hours each, even the first trip ends at 2:20 on the 31st, so all 36 touch the day
        // asked for.
        trip.start = at(2024, 3, 30, 20) + i * 1200;
        trip.end = trip.start + 6 * 3600;
        trip.odometerBegin = 1120000 + i * 100;
        trip.odometerEnd = trip.odometerBegin + 480;
        trip.file = "/downloads/f" + std::to_string(i) + ".ddd";
        index.trips.push_back(std::move(trip));
    }
    index.fileCount = 36;
    const tz::ClockHold hold;
    const report::LanguageScope scope(language);
    return index.reportHtml(R"({"y":2024,"mo":3,"d":31})");
}

}  // namespace ddd::testing
