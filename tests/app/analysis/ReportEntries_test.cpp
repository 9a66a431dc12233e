// The settings-reading entries of the documents: the driver report straight from card files and
// the options of the analysis JSON.

#include <gtest/gtest.h>

#include <functional>

#include "ddd/app/analysis/DriverReportEntry.h"
#include "ddd/app/settings/JsonOptionsSettings.h"
#include "ddd/app/settings/SettingsStore.h"
#include "ddd/report/json/AnalysisJson.h"
#include "ddd/report/model/ReportBuild.h"
#include "ddd/tz/Clock.h"
#include "tests/support/CardWriter.h"
#include "tests/support/JsonRead.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"

namespace ddd::app {
namespace {

using namespace ddd::testing;

bool has(const std::string& text, std::string_view part) {
    return text.find(part) != std::string::npos;
}

// Settings in a folder of their own and one synthetic card download of January 2024 that lacks
// one of its days (a period that cannot be assessed).
class ReportEntries : public ::testing::Test {
  protected:
    TempDir temp;
    ScopedEnv appData{"APPDATA", (temp.path() / "appdata").string()};
    std::string card;

    void SetUp() override {
        DriverCardSpec spec;
        spec.days.erase(spec.days.begin() + 3);
        const Bytes bytes = driverCardDownload(spec);
        card = temp.write("card.ddd", std::string(bytes.begin(), bytes.end())).string();
    }
    void TearDown() override { tz::applyClock(tz::ClockSetting{}); }

    static void store(const std::function<void(AppSettings&)>& edit) {
        AppSettings s;
        edit(s);
        ASSERT_TRUE(saveSettings(s));
    }
};

TEST_F(ReportEntries, DriverReportFollowsTheSettings) {
    store([](AppSettings&) {});  // German, legal counting, gaps shown
    const std::string german = renderDriverReport({card}, "");
    EXPECT_TRUE(has(german, "<title>Bericht: ")) << german.substr(0, 400);
    EXPECT_TRUE(has(german, "Auswertung Fahrerkarte · Prüfung nach"));
    EXPECT_TRUE(has(german, "<div class=\"rp-gen\">Erstellt am "));
    EXPECT_FALSE(has(german, "content=\"one-page\""));
    EXPECT_TRUE(has(german, "<div class=\"rp-gap\">"));

    store([](AppSettings& s) {
        s.uiLang = "en";
        s.counting = "common";
        s.showCoverageGaps = false;
    });
    const std::string english = renderDriverReport({card}, "2024/01");
    EXPECT_TRUE(has(english, "<title>Report: "));
    EXPECT_TRUE(has(english, "Driver card analysis · counting of common analysis programs"));
    EXPECT_TRUE(has(english, "<div class=\"rp-gen\">Created on "));
    EXPECT_TRUE(has(english, "<meta name=\"quorvelin-pdf\" content=\"one-page\">"));
    EXPECT_FALSE(has(english, "<div class=\"rp-gap\">"));
}

TEST_F(ReportEntries, DriverReportOfAFailedAnalysisIsTheErrorPage) {
    store([](AppSettings& s) { s.uiLang = "en"; });
    const std::string html = renderDriverReport({(temp.path() / "missing.ddd").string()}, "");
    EXPECT_TRUE(has(html, "Analysis failed"));
    // The refusal says what is wrong, in the report's language and without the file's path,
    // which goes to the log only.
    EXPECT_TRUE(has(html, "<s>The file cannot be read.</s>"));
    EXPECT_FALSE(has(html, temp.path().string()));
}

TEST_F(ReportEntries, JsonOptionsFromTheSettings) {
    store([](AppSettings& s) {
        s.bussgeldRates = "eu.561.daily_driving,45,135";
        s.bussgeldDisclaimer = "  ";
    });
    const report::ModelJsonOptions off = modelJsonOptionsFromSettings();
    EXPECT_FALSE(off.showFines);
    EXPECT_TRUE(off.catalogue.rules.empty());
    EXPECT_EQ(off.caveat, "  ");
    EXPECT_FALSE(off.clock.has_value());  // the default clock is not stated
    EXPECT_FALSE(off.view.has_value());

    store([](AppSettings& s) {
        s.showBussgeld = true;
        s.bussgeldRates = "eu.561.daily_driving,45,135|nope,1,2";
    });
    tz::ClockSetting utc;
    utc.zone = tz::Zone{0, false};
    utc.utc = true;
    tz::applyClock(utc);
    const report::ModelJsonOptions on = modelJsonOptionsFromSettings();
    EXPECT_TRUE(on.showFines);
    EXPECT_EQ(on.catalogue.rules.at("eu.561.daily_driving").r1, 45);
    EXPECT_EQ(on.catalogue.rules.at("eu.561.daily_driving").r2, 135);
    EXPECT_EQ(on.catalogue.rules.size(), report::fineCatalogue().rules.size());
    ASSERT_TRUE(on.clock.has_value());
    EXPECT_EQ(*on.clock, utc);
    EXPECT_FALSE(on.view.has_value());

    // The documents written with them have neither view members nor members in UTC seconds.
    const DriverCardFile file =
        std::get<DriverCardFile>(parseCardDownload(driverCardDownload(DriverCardSpec{})));
    const std::string json = report::writeModelJson(report::buildReportModel({&file}, {}), on);
    EXPECT_FALSE(has(json, "Utc\":"));
    EXPECT_FALSE(has(json, "\"view\":"));
    EXPECT_TRUE(has(json, "\"clock\":"));
}

}  // namespace
}  // namespace ddd::app
