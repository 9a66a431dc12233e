// Writes report HTML for a look at the printed page: a synthetic driver month, a synthetic
// vehicle, and (when DDD_TEST_CORPUS is set) the first driver card and vehicle unit found there.
// Built and run by tools/render-report.sh; not part of the program.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "ddd/common/FileRead.h"
#include "ddd/report/model/ReportBuild.h"
#include "ddd/report/model/ReportModel.h"
#include "ddd/report/text/TimeText.h"
#include "ddd/report/render/DriverReport.h"
#include "ddd/report/render/VuReport.h"
#include "ddd/tacho/VuParse.h"
#include "ddd/vehicle/VehicleBuild.h"
#include "ddd/tz/Calendar.h"
#include "ddd/tz/Clock.h"
#include "tests/support/PrintSamples.h"

namespace {

using namespace ddd;
using namespace ddd::report;

std::int64_t at(std::int32_t y, std::uint32_t m, std::int64_t d, int h = 0, int min = 0) {
    return daysFromCivil(y, m, d) * 86400 + h * 3600 + min * 60;
}

// A month of two shifts a day, every day: the longest month the one-page print has to fit.
ReportModel syntheticDriver() {
    ReportModel m;
    m.ok = true;
    m.driver = "Beispiel, Fahrer";
    m.card = "DF00000012345600";
    m.nation = 0x0D;
    for (int day = 1; day <= 31; ++day) {
        for (int half = 0; half < 2; ++half) {
            const int i = 2 * day + half;
            Shift s;
            s.begin = at(2026, 3, day, half == 0 ? 1 + i % 2 : 13 + i % 2, 15 * (i % 4));
            s.end = s.begin + 5 * 3600 + (i % 5) * 900;
            s.drivingSeconds = 3 * 3600 + (i % 6) * 900;
            s.workSeconds = 3600 + (i % 3) * 600;
            s.availabilitySeconds = 900;
            s.activityCount = 6 + i % 7;
            s.vehicles = i % 3 == 0 ? "B-QV 1042" : "B-QV 2077";
            s.restAfterMinutes = half == 0 ? 5 * 60 + (i % 3) * 15 : 6 * 60 + (i % 4) * 15;
            m.shifts.push_back(s);
        }
    }
    Violation v;
    v.rule = "eu.561.daily_driving.extended";
    v.family = "eu.561.daily_driving";
    v.instrument = "Regulation (EC) No 561/2006";
    v.article = "Art. 6(1)";
    v.severity = Severity::serious;
    v.valNumber = 37800;
    v.limNumber = 36000;
    v.periodBeg = m.shifts[8].begin;
    v.periodEnd = m.shifts[9].end;
    v.when = v.periodEnd;
    m.legalViolations.push_back(v);
    // The reduced daily rest as the rest check reports it: the 24-hour window from the start of
    // the duty, dated at the window's end.
    v.rule = "eu.561.daily_rest.reduced_too_short";
    v.family = "eu.561.daily_rest";
    v.article = "Art. 8(2)";
    v.severity = Severity::verySerious;
    v.direction = LimitDirection::min;
    v.valNumber = 7 * 3600;
    v.limNumber = 9 * 3600;
    v.periodBeg = m.shifts[22].begin;
    v.periodEnd = m.shifts[22].begin + 86400;
    v.when = v.periodEnd;
    m.legalViolations.push_back(v);
    m.coverageGaps.push_back(CoverageGap{at(2026, 3, 14, 18), at(2026, 3, 16, 5), 0});
    CardEventRecord e;
    e.eventType = 0x08;
    e.beginTime = at(2026, 3, 9, 13, 2);
    e.endTime = at(2026, 3, 9, 13, 40);
    e.vehicle.number = "B-QV 2077";
    m.mergedCardData.events.push_back(e);
    return m;
}

vehicle::VehicleModel syntheticVehicle() {
    vehicle::VehicleModel m;
    m.ok = true;
    m.vin = "WDB9634031L123456";
    m.plate = "B-QV 2077";
    m.downloads = 2;
    m.periodBegin = at(2026, 3, 1);
    m.periodEnd = at(2026, 3, 8);
    // The card is out for an hour on the 3rd; the unit records the 23 km driven meanwhile, the
    // drive and its own event.
    m.cardlessGaps.push_back(
        {at(2026, 3, 3, 11), at(2026, 3, 3, 12), "Fahrer Beispiel", at(2026, 3, 3, 11), true, 23});
    m.noCardDrives.push_back({0, at(2026, 3, 3, 11, 10), at(2026, 3, 3, 11, 35), 0, ""});
    std::uint32_t odo = 184200;
    for (int d = 1; d <= 7; ++d) {
        vehicle::OdometerDay row;
        row.day = at(2026, 3, d);
        row.startKnown = row.endKnown = true;
        row.start = odo;
        odo += d == 6 ? 0 : 310 + d * 17;
        row.end = odo;
        row.drivingMinutes = d == 6 ? 0 : 380 + d * 9;
        row.complete = true;
        m.odometerDays.push_back(row);
    }
    // Card readings that agree with the day readings: 184527 at 00:00 on the 2nd, 184871 at 00:00
    // and 185232 at 24:00 on the 3rd, 186434 at 24:00 on the 7th.
    m.cardSessions.push_back({"Fahrer Beispiel", "DF00000012345600", 1, 0, at(2026, 3, 2, 5),
                              at(2026, 3, 3, 11), 184527, 185010});
    m.cardSessions.push_back({"Fahrer Beispiel", "DF00000012345600", 1, 0, at(2026, 3, 3, 12),
                              at(2026, 3, 7, 17, 30), 185033, 186434});
    m.log.push_back({0, 4, 0, at(2026, 3, 3, 11, 10), at(2026, 3, 3, 11, 35), 0, 0});
    m.log.push_back({2, 7, 0, at(2026, 3, 4, 14, 3), at(2026, 3, 4, 14, 5), 97, 91});
    m.speedDays.push_back({at(2026, 3, 4), 512, 97, at(2026, 3, 4, 14, 4)});
    return m;
}

void write(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
    std::cout << path.string() << '\n';
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: render-report OUTDIR [LANG]\n";
        return 2;
    }
    const std::filesystem::path out = argv[1];
    const std::string language = argc > 2 ? argv[2] : "de";
    tz::applyClock(tz::resolveClock("local", "DE", std::nullopt));
    const tz::ClockHold hold;
    RenderOptions options;
    options.periodKey = "2026/03";
    options.language = language;
    options.generatedAt = at(2026, 4, 5, 9);
    write(out / ("driver-" + language + ".html"), renderDriverCardHtml(syntheticDriver(), options));
    VehicleReportOptions vu;
    vu.language = language;
    vu.generatedAt = options.generatedAt;
    write(out / ("vehicle-" + language + ".html"), renderVehicleHtml(syntheticVehicle(), vu));
    // The finder's report of 20 trips, which has to fit one page.
    write(out / ("finder-" + language + ".html"), testing::finderReportHtml(20, language));
    // A real driver card, when one is named ("-" for none): the month of its last shift.
    if (argc > 3 && std::string(argv[3]) != "-") {
        const std::vector<std::uint8_t> bytes = readFileOrEmpty(argv[3]);
        auto parsed = parseCardDownload(bytes);
        if (const auto* card = std::get_if<DriverCardFile>(&parsed)) {
            const ReportModel model = buildReportModel({card}, BuildOptions{});
            RenderOptions real = options;
            if (!model.shifts.empty()) real.periodKey = monthKey(model.shifts.back().begin);
            write(out / ("card-" + language + ".html"), renderDriverCardHtml(model, real));
        }
    }
    // A real vehicle-unit download, when one is named: its whole period.
    if (argc > 4) {
        const std::vector<std::uint8_t> bytes = readFileOrEmpty(argv[4]);
        std::vector<VehicleUnitFile> files;
        files.emplace_back(bytes, parseVuDownload(bytes));
        write(out / ("unit-" + language + ".html"),
              renderVehicleHtml(vehicle::buildVehicleModel(files), vu));
    }
    return 0;
}
