// The model and the view JSON of every vehicle unit of the real-file corpus: all downloads of one
// unit go into one model, and the whole view and each month view parse as JSON with exactly the
// members of the view document, in order. Only counts, orders and flags are checked, so no plate,
// VIN or name appears here.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "ddd/common/FileRead.h"
#include "ddd/common/Text.h"
#include "ddd/report/export/VehicleWorkbook.h"
#include "ddd/report/render/VuReport.h"
#include "ddd/tacho/VuParse.h"
#include "ddd/tz/Clock.h"
#include "ddd/vehicle/VehicleBuild.h"
#include "ddd/vehicle/VehicleJson.h"
#include "ddd/vehicle/VehicleMonth.h"
#include "tests/support/Corpus.h"
#include "tests/support/JsonRead.h"
#include "tests/support/VuWriter.h"
#include "tests/support/ZipRead.h"

namespace ddd::vehicle {
namespace {

using testing::JsonValue;

// The downloads of the corpus grouped by unit (VIN, else plate, compared loosely).
std::map<std::string, std::vector<VehicleUnitFile>> corpusUnits() {
    std::map<std::string, std::vector<VehicleUnitFile>> units;
    for (const auto& path : testing::corpusFiles({".ddd", ".tgd", ".v1b", ".esm"})) {
        std::vector<std::uint8_t> bytes;
        std::error_code ec;
        if (!readFileBytes(path, bytes, ec, kReadLimit) || bytes.empty() || bytes[0] != 0x76)
            continue;  // driver cards start with their first file identifier
        VehicleUnitFile file(bytes, parseVuDownload(bytes));
        const std::string key =
            app::identKey(file.download.vin.empty() ? file.download.plate : file.download.vin);
        units[key].push_back(std::move(file));
    }
    return units;
}

void expectMembers(const JsonValue& object, const std::vector<std::string>& keys) {
    ASSERT_EQ(object.kind, JsonValue::Kind::object);
    EXPECT_EQ(object.keys, keys);
}

void expectItems(const JsonValue& list, const std::vector<std::string>& keys) {
    ASSERT_EQ(list.kind, JsonValue::Kind::array);
    for (const JsonValue& item : list.items) expectMembers(item, keys);
}

void checkView(const std::string& json) {
    const auto doc = testing::parseJson(json);
    ASSERT_TRUE(doc) << json.substr(0, 200);
    expectMembers(*doc, {"ok",
                         "kind",
                         "plate",
                         "vin",
                         "nation",
                         "downloads",
                         "newestDownload",
                         "periodFrom",
                         "periodTo",
                         "month",
                         "months",
                         "daysDownloaded",
                         "daysMissing",
                         "absent",
                         "counts",
                         "noCard",
                         "odometer",
                         "sessions",
                         "log",
                         "overspeedControl",
                         "speed"});
    expectMembers((*doc)["counts"],
                  {"noCard", "noCardTime", "km", "sessions", "log", "odoRemarks", "speedDays"});
    expectItems((*doc)["noCard"], {"date", "from", "to", "toDate", "dur", "kind", "kindText", "km",
                                   "before", "beforeAt", "codriver"});
    expectItems((*doc)["odometer"], {"date", "gap", "days", "start", "end", "km", "driving",
                                     "complete", "flag", "remark"});
    expectItems((*doc)["sessions"], {"holder", "card", "type", "typeText", "slot", "in", "out",
                                     "open", "odoIn", "odoOut", "km", "back"});
    expectItems((*doc)["log"],
                {"kind", "kindText", "name", "purpose", "begin", "end", "dur", "detail"});
    if (!(*doc)["overspeedControl"].isNull())
        expectMembers((*doc)["overspeedControl"], {"last", "first", "count"});
    expectItems((*doc)["speed"], {"date", "minutes", "max", "at", "atDate"});
}

// The orders and cross-references that every reader of a built model relies on.
void checkInvariants(const VehicleModel& m) {
    std::uint32_t dayRows = 0, missing = 0;
    for (std::size_t i = 0; i < m.odometerDays.size(); ++i) {
        const OdometerDay& row = m.odometerDays[i];
        if (i > 0) {
            EXPECT_LT(m.odometerDays[i - 1].day, row.day);
        }
        if (row.gap) {
            missing += row.days;
            ASSERT_LT(i + 1, m.odometerDays.size());
            EXPECT_FALSE(m.odometerDays[i + 1].gap);
        } else {
            ++dayRows;
        }
    }
    EXPECT_EQ(dayRows, m.daysDownloaded);
    EXPECT_EQ(missing, m.daysMissing);
    for (std::size_t i = 1; i < m.noCardDrives.size(); ++i)
        EXPECT_LE(m.noCardDrives[i - 1].from, m.noCardDrives[i].from);
    for (const NoCardDrive& d : m.noCardDrives) {
        EXPECT_GE(d.gapIndex, -1);
        EXPECT_LT(d.gapIndex, static_cast<std::int32_t>(m.cardlessGaps.size()));
    }
    for (std::size_t i = 1; i < m.cardSessions.size(); ++i)
        EXPECT_LE(m.cardSessions[i - 1].insertedAt, m.cardSessions[i].insertedAt);
    for (std::size_t i = 1; i < m.log.size(); ++i) EXPECT_LE(m.log[i - 1].begin, m.log[i].begin);
    for (std::size_t i = 1; i < m.speedDays.size(); ++i)
        EXPECT_LT(m.speedDays[i - 1].day, m.speedDays[i].day);
}

TEST(VehicleCorpus, EveryUnitGivesAModelAndItsViews) {
    const auto units = corpusUnits();
    if (units.empty()) GTEST_SKIP() << "DDD_TEST_CORPUS not set or without vehicle-unit files";
    const tz::ClockHold hold;
    std::size_t index = 0;
    for (const auto& [key, files] : units) {
        SCOPED_TRACE("unit " + std::to_string(index++));
        const VehicleModel model = buildVehicleModel(files);
        ASSERT_TRUE(model.ok);
        EXPECT_EQ(model.downloads, static_cast<std::int64_t>(files.size()));
        EXPECT_GT(model.daysDownloaded, 0u);
        EXPECT_LT(model.periodBegin, model.periodEnd);
        checkInvariants(model);
        checkView(vehicleViewJson(model, ""));
        const std::vector<std::string> months = monthKeys(model);
        EXPECT_FALSE(months.empty());
        std::uint32_t days = 0;
        for (const std::string& month : months) {
            SCOPED_TRACE(month);
            const VehicleModel view = monthOf(model, month);
            days += view.daysDownloaded;
            checkView(vehicleViewJson(model, month));
        }
        EXPECT_EQ(days, model.daysDownloaded);  // every day in exactly one month view
    }
}

// Units whose own log holds "driving without an appropriate card" events, or whose odometer
// counted distance with no card in the driver slot, never get the green status, neither over the
// whole period nor in a month that holds such records; the status names the count.
TEST(VehicleCorpus, NoGreenStatusBesideTheUnitsOwnNoCardRecords) {
    const auto units = corpusUnits();
    if (units.empty()) GTEST_SKIP() << "DDD_TEST_CORPUS not set or without vehicle-unit files";
    const tz::ClockHold hold;
    std::size_t flagged = 0;
    for (const auto& [key, files] : units) {
        const VehicleModel model = buildVehicleModel(files);
        std::vector<std::string> keys = monthKeys(model);
        keys.push_back("");
        for (const std::string& month : keys) {
            SCOPED_TRACE(month);
            report::VehicleReportOptions options;
            options.periodKey = month;
            const VehicleModel view = monthOf(model, month);
            const std::string html = report::renderVehicleHtml(model, options);
            const bool green = html.find("<span class=\"rp-status ok\">") != std::string::npos;
            if (view.noCardEvents() == 0 && view.unexplainedKm() == 0 &&
                view.noCardSessions() == 0) {
                EXPECT_TRUE(green);
                continue;
            }
            ++flagged;
            EXPECT_FALSE(green);
            if (view.noCardSessions() == 0 && view.noCardEvents() > 0) {
                EXPECT_NE(html.find("Ereignis „Fahren ohne geeignete Karte“: " +
                                    std::to_string(view.noCardEvents()) + "</span>"),
                          std::string::npos);
            }
        }
    }
    EXPECT_GT(flagged, 0u);  // the corpus holds such units
}

// Every real unit download cut the way a download tool leaves it when asked for some blocks
// only: to its overview, to overview and detailed speed, or with the speed block in a file of
// its own beside the overview. None reads as "no driving without card" or shows 0 for the
// activities, events and faults it lacks: not the report, the workbook or the view's JSON.
TEST(VehicleCorpus, DownloadsCutToSomeBlocksShowNoCleanResult) {
    std::vector<std::vector<std::uint8_t>> downloads;
    for (const auto& path : testing::corpusFiles({".ddd", ".tgd", ".v1b", ".esm"})) {
        std::vector<std::uint8_t> bytes = readFileOrEmpty(path);
        if (bytes.size() >= 2 && bytes[0] == 0x76) downloads.push_back(std::move(bytes));
    }
    if (downloads.empty()) GTEST_SKIP() << "DDD_TEST_CORPUS not set or without vehicle-unit files";
    const tz::ClockHold hold;
    std::size_t checked = 0;
    for (std::size_t i = 0; i < downloads.size(); ++i) {
        const testing::Bytes overview = testing::keepVuBlocks(downloads[i], {1});
        const testing::Bytes withSpeed = testing::keepVuBlocks(downloads[i], {1, 4});
        const testing::Bytes speed = testing::keepVuBlocks(downloads[i], {4});
        ASSERT_FALSE(overview.empty()) << "download " << i;
        std::vector<std::pair<std::string, std::vector<testing::Bytes>>> cases{{"overview", {overview}}};
        if (!speed.empty()) {
            cases.push_back({"overview and speed", {withSpeed}});
            cases.push_back({"speed block alone", {overview, speed}});
        }
        for (const auto& [what, bytes] : cases) {
            SCOPED_TRACE("download " + std::to_string(i) + ", " + what);
            std::vector<VehicleUnitFile> files;
            for (const testing::Bytes& b : bytes) files.emplace_back(b, parseVuDownload(b));
            const VehicleModel m = buildVehicleModel(files);
            ASSERT_TRUE(m.ok);
            EXPECT_TRUE(m.absentActivities && m.absentEventsFaults);
            EXPECT_EQ(m.absentSpeed, speed.empty() || what == "overview");
            report::VehicleReportOptions options;
            const std::string html = report::renderVehicleHtml(m, options);
            EXPECT_EQ(html.find("Kein Fahren ohne Karte"), std::string::npos);
            EXPECT_EQ(html.find("rp-status ok"), std::string::npos);
            EXPECT_EQ(html.find("<div class=\"n num\">0"), std::string::npos);
            EXPECT_NE(html.find("Keine Tätigkeitsdaten in diesem Download"), std::string::npos);
            const std::string strings =
                testing::zipPart(report::buildVehicleWorkbook(m, options), "xl/sharedStrings.xml");
            EXPECT_EQ(strings.find("Kein Fahren ohne Karte"), std::string::npos);
            EXPECT_NE(strings.find(">nicht im Download<"), std::string::npos);
            const std::string json = vehicleViewJson(m, "");
            checkView(json);
            EXPECT_NE(json.find(R"("counts":{"noCard":null,"noCardTime":"","km":null,"sessions":null,"log":null,)"),
                      std::string::npos);
            ++checked;
        }
    }
    EXPECT_GT(checked, 0u);
}

}  // namespace
}  // namespace ddd::vehicle
