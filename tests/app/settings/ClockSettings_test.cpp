/*
 * Saves settings through updateSettings and checks what the clock and the interface language make
 * of them. The clock takes up a change when applyClockSettings runs after the save, while
 * uiLanguage is asked directly and needs no such step.
 */
#include "ddd/app/settings/ClockSettings.h"

#include <gtest/gtest.h>

#include "ddd/app/settings/SettingsStore.h"
#include "ddd/app/shell/UiLanguage.h"
#include "ddd/tz/Clock.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"

namespace ddd::app {
namespace {

// The callers that read the stored settings, each in a settings folder of its own.
class StoredSettingsCallers : public ::testing::Test {
  protected:
    testing::TempDir temp;
    testing::ScopedEnv appData{"APPDATA", temp.path().string()};
    void TearDown() override {
        // The clock outlives the fixture, so both parts of it are put back here; otherwise a later
        // test would start with this one's mode.
        tz::applyClock(tz::ClockSetting{});
        tz::setComputerZone(std::nullopt);
    }
};

TEST_F(StoredSettingsCallers, ClockFollowsTheSettings) {
    ASSERT_TRUE(updateSettings([](AppSettings& s) {
        s.clockMode = "utc";
        s.companyCountry = "FI";
        return true;
    }));
    applyClockSettings();
    EXPECT_TRUE(tz::currentClock().utc);
    EXPECT_EQ(tz::currentClock().country, "FI");
    ASSERT_TRUE(updateSettings([](AppSettings& s) {
        s.clockMode = "local";
        return true;
    }));
    applyClockSettings();
    EXPECT_FALSE(tz::currentClock().utc);
    // The second update touched clockMode alone, so FI is still stored and decides the zone.
    EXPECT_EQ(tz::currentClock().zone, (tz::Zone{2, true}));
}

TEST_F(StoredSettingsCallers, UiLanguageFromTheSettings) {
    EXPECT_EQ(uiLanguage(), "de");
    ASSERT_TRUE(updateSettings([](AppSettings& s) {
        s.uiLang = "FR";
        return true;
    }));
    EXPECT_EQ(uiLanguage(), "fr");
}

}  // namespace
}  // namespace ddd::app
