/*
 * Checks how stored night settings become the options of the night report. Each case is a pair of
 * changes: one to the settings of a German company, one to a default set of options that already
 * carries the country. The loop applies both and compares the converted settings with the expected
 * options as a whole, so a field that a case does not mention must keep its default. Without a
 * known country nothing at all is taken over.
 */
#include "ddd/app/settings/SettingsNight.h"

#include <gtest/gtest.h>

#include <functional>

namespace ddd::app {
namespace {

struct NightCase {
    const char* name;
    std::function<void(AppSettings&)> settings;
    std::function<void(report::NightOptions&)> expect;
};

// A company in a known country; the cases change what they test.
AppSettings companySettings() {
    AppSettings s;
    s.companyCountry = "DE";
    return s;
}

TEST(SettingsNight, OptionsFromSettings) {
    const NightCase cases[] = {
        {"unknown country drops everything",
         [](AppSettings& s) {
             // The values below are valid by themselves; the unknown country alone discards them.
             // The expectation also resets the country that the loop has filled in.
             s.companyCountry = "XX";
             s.nightRegion = "ES-CN";
             s.nightBlockStart = 0;
             s.nightBlockMinutes = 60;
             s.nightListedCards = {"C1"};
             s.nightDrivers = {{"C1", "employee", "", ""}};
         },
         [](report::NightOptions& o) { o = {}; }},
        {"empty country", [](AppSettings& s) { s.companyCountry.clear(); },
         [](report::NightOptions& o) { o = {}; }},
        {"region whatever the country", [](AppSettings& s) { s.nightRegion = "ES-CN"; },
         [](report::NightOptions& o) { o.region = "ES-CN"; }},
        {"lower-case region", [](AppSettings& s) { s.nightRegion = "es-cn"; },
         [](report::NightOptions&) {}},
        {"kinds",
         [](AppSettings& s) {
             // The options hold kinds as numbers: self_employed and passengers are 1, and goods is
             // 0 in the driver list further down.
             s.nightEmployment = "self_employed";
             s.nightTransport = "passengers";
         },
         [](report::NightOptions& o) {
             o.employment = 1;
             o.transport = 1;
         }},
        {"block without length",
         [](AppSettings& s) {
             // A start without a length makes no block, so both fields stay at their defaults.
             s.nightBlockStart = 1320;
             s.nightBlockMinutes = 0;
         },
         [](report::NightOptions&) {}},
        {"block from midnight",
         [](AppSettings& s) {
             // Midnight is a real start: 0 must not be taken for "not set".
             s.nightBlockStart = 0;
             s.nightBlockMinutes = 60;
         },
         [](report::NightOptions& o) {
             o.blockStart = 0;
             o.blockMinutes = 60;
         }},
        {"agreed window, trigger 1 minute, limit 0",
         [](AppSettings& s) {
             // The window may pass midnight: 1380 + 420 = 1800, beyond the 1440 minutes of a day.
             // The trigger is stored in minutes and handed on in seconds, 1 to 60, while start and
             // length stay in minutes. A limit of 0 is a real limit.
             s.nightAgreedStart = 1380;
             s.nightAgreedMinutes = 420;
             s.nightAgreedTrigger = 1;
             s.nightAgreedLimit = 0;
         },
         [](report::NightOptions& o) {
             o.agreedStart = 1380;
             o.agreedMinutes = 420;
             o.agreedTrigger = 60;
             o.agreedLimit = 0;
         }},
        {"trigger 0 and limit -1 are none",
         [](AppSettings& s) {
             s.nightAgreedTrigger = 0;
             s.nightAgreedLimit = -1;
         },
         [](report::NightOptions&) {}},
        {"lists",
         [](AppSettings& s) {
             s.nightListedCards = {"C2", "C1"};
             // An empty employment becomes no value, and names are not carried over. C3 has an
             // unknown employment and no transport, so nothing is left to say and the driver gets
             // no entry.
             s.nightDrivers = {{"C1", "", "goods", "Max"},
                               {"C2", "self_employed", "passengers", ""},
                               {"C3", "boss", "", ""}};
         },
         [](report::NightOptions& o) {
             o.listedCards = {"C2", "C1"};
             o.drivers = {{"C1", std::nullopt, 0}, {"C2", 1, 1}};
         }},
    };
    for (const NightCase& c : cases) {
        AppSettings settings = companySettings();
        c.settings(settings);
        report::NightOptions want;
        // Read after the case has changed the settings, so it follows a changed country; the
        // expectation runs last and may still clear it.
        want.country = settings.companyCountry;
        c.expect(want);
        EXPECT_EQ(nightOptionsFromSettings(settings), want) << c.name;
    }
}

}  // namespace
}  // namespace ddd::app
