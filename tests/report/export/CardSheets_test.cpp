// The rows of the workbook's card sheets as a reader of the file sees them: activities,
// forecasts, events, vehicles, countries, controls and specific conditions.
#include "ddd/report/export/DriverWorkbook.h"

#include <gtest/gtest.h>

#include <cmath>

#include "ddd/report/text/Languages.h"
#include "tests/report/export/DriverFixture.h"
#include "tests/support/ZipRead.h"

namespace {

using namespace ddd::report;
using ddd::testing::utc;
using Rows = std::vector<std::vector<std::string>>;

constexpr double kSerial2024 = 45292;  // 1 January 2024 as a spreadsheet day number

class CardSheets : public ::testing::Test {
  protected:
    void SetUp() override { ddd::testing::useFixedClock(0); }
    void TearDown() override { ddd::testing::restoreDisplayClock(); }

    // The three months' card with one vehicle used from 1 to 3 April.
    static const ReportModel& model() {
        static const ddd::DriverCardFile file = [] {
            ddd::DriverCardFile card = ddd::testing::threeMonthCard();
            ddd::CardVehicleRecord vehicle;
            vehicle.odometerBegin = 10000;
            vehicle.odometerEnd = 10900;
            vehicle.firstUse = utc(2024, 4, 1, 6, 0);
            vehicle.lastUse = utc(2024, 4, 3, 14, 0);
            vehicle.registration.nation = 13;
            vehicle.registration.number = "M-XY 42";
            card.gen1->vehiclesUsed.emplace();
            card.gen1->vehiclesUsed->vehicles.push_back(vehicle);
            return card;
        }();
        static const ReportModel m = buildReportModel({&file}, RuleSet::eu, 1, nullptr, 0);
        return m;
    }

    // The data rows of a sheet of the workbook of the months: the rows under the header row
    // whose first cells are `header`, without the month column.
    static Rows dataRows(const std::string& xlsx, const std::string& sheet, const std::vector<std::string>& header,
                         bool monthColumn = true) {
        const Rows rows = ddd::testing::xlsxSheetRows(xlsx, sheet);
        Rows data;
        bool under = false;
        for (const auto& row : rows) {
            std::vector<std::string> cells(row.begin() + (row.empty() || !monthColumn ? 0 : 1), row.end());
            if (under && !cells.empty() && !cells.front().empty()) data.push_back(cells);
            if (cells.size() >= header.size() && std::equal(header.begin(), header.end(), cells.begin())) under = true;
        }
        return data;
    }

    static std::string workbook() {
        WorkbookRequest request;
        request.monthKeys = {"2024/04", "2024/05"};
        return buildDriverWorkbook(model(), request);
    }
};

// A day-number cell: days since 1 January 2024 plus the time of day.
double day(const std::string& cell) { return std::stod(cell) - kSerial2024; }

void expectTime(const std::string& cell, double days, const char* what) {
    EXPECT_NEAR(day(cell), days, 1e-9) << what << ": " << cell;
}

TEST_F(CardSheets, CountriesEventsControlsAndConditions) {
    ASSERT_TRUE(model().ok) << model().error;
    const std::string xlsx = workbook();

    const Rows places = dataRows(xlsx, "Länder", {"Zeitpunkt", "Art", "Land"});
    ASSERT_EQ(places.size(), 1u);
    expectTime(places[0][0], 92 + 6.0 / 24, "entry");  // 2 April 06:00
    EXPECT_EQ(places[0][1], "Beginn");
    EXPECT_EQ(places[0][2], "Deutschland (D)");
    EXPECT_EQ(places[0][3], "12345");

    // The vehicle of an event is text, never a formula.
    const Rows events = dataRows(xlsx, "Ereignisse", {"Typ", "Zweck", "Anfang"});
    ASSERT_EQ(events.size(), 1u);
    EXPECT_FALSE(events[0][0].empty());
    expectTime(events[0][2], 93 + 8.0 / 24, "event begin");  // 3 April 08:00
    EXPECT_EQ(events[0][3], "-");                              // no end recorded
    EXPECT_EQ(events[0][4], "=1+2");
    EXPECT_EQ(ddd::testing::zipPart(xlsx, "xl/worksheets/sheet9.xml").find("<f>"), std::string::npos);

    const Rows controls = dataRows(xlsx, "Kontrollen", {"Zeitpunkt", "Art", "Karte"});
    ASSERT_EQ(controls.size(), 1u);
    expectTime(controls[0][0], 127 + 9.5 / 24, "control");  // 7 May 09:30
    EXPECT_FALSE(controls[0][1].empty());
    EXPECT_NE(controls[0][1], "-");
    EXPECT_EQ(controls[0][3], "B-AB 123");

    const Rows conditions = dataRows(xlsx, "Sonderfälle", {"Zeitpunkt", "Art"});
    ASSERT_EQ(conditions.size(), 1u);
    expectTime(conditions[0][0], 100 + 12.0 / 24, "condition");  // 10 April 12:00
    EXPECT_FALSE(conditions[0][1].empty());
}

TEST_F(CardSheets, ActivitiesVehiclesAndForecasts) {
    const std::string xlsx = workbook();

    // Monday 1 April: rest, driving 06:00-10:00, rest, work 10:45-14:00, rest; all from the card.
    const Rows activities = dataRows(xlsx, "Tätigkeiten", {"Datum", "Start", "Ende"});
    Rows firstDay;
    for (const auto& row : activities)
        if (std::lround(day(row[0])) == 91) firstDay.push_back(row);
    ASSERT_EQ(firstDay.size(), 5u);
    const struct {
        double start, end;
        const char* type;
    } spans[] = {{0, 6, "Pause/Ruhe"}, {6, 10, "Lenken"}, {10, 10.75, "Pause/Ruhe"}, {10.75, 14, "Arbeit"},
                 {14, 24, "Pause/Ruhe"}};
    for (std::size_t i = 0; i < firstDay.size(); ++i) {
        EXPECT_NEAR(std::stod(firstDay[i][1]), spans[i].start / 24, 1e-9) << i;
        EXPECT_NEAR(std::stod(firstDay[i][2]), std::fmod(spans[i].end / 24, 1.0), 1e-9) << i;
        EXPECT_NEAR(std::stod(firstDay[i][3]), (spans[i].end - spans[i].start) / 24, 1e-9) << i;
        EXPECT_EQ(firstDay[i][4], spans[i].type) << i;
        EXPECT_EQ(firstDay[i][5], "Karte") << i;
    }

    // The vehicle sheet of two months has no month column: the first cell is the plate.
    const Rows all = ddd::testing::xlsxSheetRows(xlsx, "Fahrzeuge");
    const auto plate = std::find_if(all.begin(), all.end(), [](const auto& row) {
        return std::find(row.begin(), row.end(), "M-XY 42") != row.end();
    });
    ASSERT_NE(plate, all.end());
    std::vector<std::string> vehicle(std::find(plate->begin(), plate->end(), "M-XY 42"), plate->end());
    ASSERT_GE(vehicle.size(), 6u);
    EXPECT_EQ(vehicle[1], "Deutschland (D)");
    EXPECT_EQ(std::lround(day(vehicle[2])), 91);
    EXPECT_EQ(std::lround(day(vehicle[3])), 93);
    EXPECT_EQ(vehicle[4], "10000");
    EXPECT_EQ(vehicle[5], "10900");

    // The forecasts of the months, each under its limit, dated in the months.
    const Rows forecasts = dataRows(xlsx, "Prognose", {"Regeltyp", "Wert", "Grenzwert"});
    ASSERT_FALSE(forecasts.empty());
    for (const auto& row : forecasts) {
        EXPECT_EQ(row[0], "max");
        EXPECT_LE(std::stod(row[1]), std::stod(row[2]) + 1e-9);
        EXPECT_GE(day(row[3]), 91);
        EXPECT_LT(day(row[3]), 152);  // before June
    }
}

// Every tab of a workbook begins with a capital, whatever the translation of its name.
TEST_F(CardSheets, TabNamesAreCapitalisedInEveryLanguage) {
    for (const char* language : {"en", "fr", "pl"}) {
        const LanguageScope scope(language);
        WorkbookRequest request;
        request.monthKeys = {"2024/04"};
        for (const std::string& name : ddd::testing::xlsxSheetNames(buildDriverWorkbook(model(), request)))
            EXPECT_FALSE(name[0] >= 'a' && name[0] <= 'z') << language << ": " << name;
    }
}

}  // namespace
