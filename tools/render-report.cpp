// Writes report HTML for a look at the printed page: a synthetic driver month, a synthetic
// vehicle, and (when DDD_TEST_CORPUS is set) the first driver card found there. Built and run by
// tools/render-report.sh; not part of the program.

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
#include "ddd/tz/Calendar.h"
#include "ddd/tz/Clock.h"

namespace {

using namespace ddd;
using namespace ddd::report;

std::int64_t at(std::int32_t y, std::uint32_t m, std::int64_t d, int h = 0, int min = 0) {
    return daysFromCivil(y, m, d) * 86400 + h * 3600 + min * 60;
}

ReportModel syntheticDriver() {
    ReportModel m;
    m.ok = true;
    m.driver = "Beispiel, Fahrer";
    m.card = "DF00000012345600";
    m.nation = 0x0D;
    int day = 2;
    for (int i = 0; i < 20; ++i, ++day) {
        if (day % 7 == 0) ++day;  // a day off now and then
        Shift s;
        s.begin = at(2026, 3, day, 5 + i % 3, 15 * (i % 4));
        s.end = s.begin + 9 * 3600 + (i % 5) * 1800;
        s.drivingSeconds = 6 * 3600 + (i % 6) * 1200;
        s.workSeconds = 3600 + (i % 3) * 900;
        s.availabilitySeconds = 1200;
        s.activityCount = 9 + i % 7;
        s.vehicles = i % 3 == 0 ? "B-QV 1042" : "B-QV 2077";
        s.restAfterMinutes = 11 * 60 + (i % 4) * 30;
        m.shifts.push_back(s);
    }
    Violation v;
    v.rule = "eu.561.daily_driving.extended";
    v.family = "eu.561.daily_driving";
    v.instrument = "Regulation (EC) No 561/2006";
    v.article = "Art. 6(1)";
    v.severity = Severity::serious;
    v.valNumber = 37800;
    v.limNumber = 36000;
    v.periodBeg = m.shifts[4].begin;
    v.periodEnd = m.shifts[4].end;
    v.when = v.periodBeg;
    m.legalViolations.push_back(v);
    v.rule = "eu.561.daily_rest.reduced";
    v.family = "eu.561.daily_rest";
    v.article = "Art. 8(2)";
    v.severity = Severity::verySerious;
    v.direction = LimitDirection::min;
    v.valNumber = 7 * 3600;
    v.limNumber = 9 * 3600;
    v.periodBeg = m.shifts[11].begin;
    v.periodEnd = m.shifts[11].begin + 86400;
    v.when = v.periodBeg;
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
    m.cardSessions.push_back({"Fahrer Beispiel", "DF00000012345600", 1, 0, at(2026, 3, 2, 5),
                              at(2026, 3, 3, 11), 184200, 184760});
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
    // A real driver card, when one is named: the month of its last shift.
    if (argc > 3) {
        const std::vector<std::uint8_t> bytes = readFileOrEmpty(argv[3]);
        auto parsed = parseCardDownload(bytes);
        if (const auto* card = std::get_if<DriverCardFile>(&parsed)) {
            const ReportModel model = buildReportModel({card}, BuildOptions{});
            RenderOptions real = options;
            if (!model.shifts.empty()) real.periodKey = monthKey(model.shifts.back().begin);
            write(out / ("card-" + language + ".html"), renderDriverCardHtml(model, real));
        }
    }
    return 0;
}
