// The settings JSON of the page.
#include <gtest/gtest.h>

#include <cstdlib>

#include "ddd/app/settings/SettingsFile.h"
#include "ddd/app/settings/SettingsJson.h"
#include "ddd/app/settings/SettingsStore.h"
#include "ddd/tz/Clock.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"

namespace ddd::app {
namespace {

// The text up to the clock members, which only a configured display clock adds.
std::string withoutClock(const std::string& json) {
    // The clock members come last in the object, so cutting at their leading comma and closing the
    // brace again leaves the text as it is without a clock. Quotes inside string values are
    // escaped, so a value holding the same characters cannot match.
    const std::size_t clock = json.find(",\"clock\":");
    return clock == std::string::npos ? json : json.substr(0, clock) + "}";
}

// Pins the text in front of the clock byte by byte, so a renamed, moved or added member fails
// here. The record mixes values that are written as they stand with values the writer must bring
// to a normal form; members not set here show their defaults.
TEST(SettingsJson, GoldenOfAFullRecord) {
    testing::TempDir dir;
    const std::string folder = dir.path().string();
    const std::string file = dir.write("plain.txt", "x").string();
    AppSettings s;
    // A quote and a backslash: each must come out with a backslash in front of it.
    s.berichtFolder = "/r\"\\";
    s.askEachTime = false;
    s.showBussgeld = true;
    s.ruleSet = "ch_arv2";
    s.counting = "common";
    // The missing flags come from the disk, so the temporary folder must still exist when the text
    // is made. The folder gives false, the plain file true because it is no folder, and the empty
    // entry false. The single cardRoot and cardRootMissing repeat the first entry.
    s.cardRoots = {folder, file, ""};
    s.vuRoots = {file};
    s.scanWholeDisk = false;
    s.uiLang = "fr";
    s.langChosen = true;
    s.tosVersion = 3;
    s.retentionMonths = 24;
    s.belCompany = "Firma";
    // Upper case is accepted for this language and written as "fr".
    s.belLang = "FR";
    // The three texts are intro, instruction and disclaimer. French is filled in first, yet German
    // is written first: the output is sorted by language, not by insertion.
    s.belTexts["fr"] = {"i", "", "d"};
    s.belTexts["de"] = {"", "x", ""};
    s.letterLangs = {{"C1", "pl", "Nowak"}};
    s.employedSince = {{"C2", "2024-01-31"}, {"C1", "2023-02-01"}};
    s.belFleet = true;
    s.bussgeldRates = "{}";
    s.fxSeen = "a,b";
    // Here case counts: "de" is no known country and is written as empty, "UTC" falls back to
    // "local", and "Dark" to an empty theme.
    s.companyCountry = "de";
    s.clockMode = "UTC";
    s.theme = "Dark";
    s.nightRegion = "PT-20";
    s.nightEmployment = "self_employed";
    // An unknown transport kind becomes "goods" for the company. The empty employment of the
    // driver below stays empty instead, because a driver may have no choice of their own.
    s.nightTransport = "x";
    s.nightBlockStart = 1320;
    s.nightBlockMinutes = 480;
    s.nightListedCards = {"C3"};
    s.nightDrivers = {{"C4", "", "passengers", "Ana"}};
    s.usageStats = "yes";
    s.updateFirstSeenVersion = "1.2";
    // Too large for 32 bits, so a narrower type anywhere on the way to the text would change the
    // number.
    s.updateFirstSeenUnix = 1700000000123;
    s.updateSeenCount = 4;
    const std::string expected =
        "{\"berichtFolder\":\"/r\\\"\\\\\",\"askEachTime\":false,\"includeManifest\":true,"
        "\"showCoverageGaps\":true,\"showBussgeld\":true,\"ruleSet\":\"ch_arv2\",\"counting\":\"common\","
        "\"cardRoots\":[\"" + folder + "\",\"" + file + "\",\"\"],\"cardRootsMissing\":[false,true,false],"
        "\"vuRoots\":[\"" + file + "\"],\"vuRootsMissing\":[true],\"scanWholeDisk\":false,"
        "\"cardRoot\":\"" + folder + "\",\"cardRootMissing\":false,\"vuRoot\":\"" + file + "\","
        "\"vuRootMissing\":true,\"uiLang\":\"fr\",\"langChosen\":true,\"tosVersion\":3,\"retentionMonths\":24,"
        "\"nightStartMin\":1320,\"nightEndMin\":360,\"belCompany\":\"Firma\",\"belAddress\":\"\","
        "\"belPlace\":\"\",\"belSignatory\":\"\",\"belRole\":\"\",\"belLang\":\"fr\","
        "\"belTexts\":{\"de\":{\"intro\":\"\",\"instruction\":\"x\",\"disclaimer\":\"\"},"
        "\"fr\":{\"intro\":\"i\",\"instruction\":\"\",\"disclaimer\":\"d\"}},"
        "\"belPhone\":\"\",\"belFax\":\"\",\"belEmail\":\"\","
        "\"letterLangs\":[{\"card\":\"C1\",\"lang\":\"pl\",\"name\":\"Nowak\"}],"
        "\"employedSince\":{\"C1\":\"2023-02-01\",\"C2\":\"2024-01-31\"},\"belFleet\":true,"
        "\"bussgeldRates\":\"{}\",\"bussgeldDisclaimer\":\"\",\"sortMonthly\":false,\"sortRename\":false,"
        "\"tourIntroDone\":false,\"tourReportDone\":false,\"fxSeen\":\"a,b\",\"onboardingDone\":false,"
        "\"companyCountry\":\"\",\"clockMode\":\"local\",\"theme\":\"\",\"nightRegion\":\"PT-20\","
        "\"nightEmployment\":\"self_employed\",\"nightTransport\":\"goods\",\"nightBlockStart\":1320,"
        "\"nightBlockMinutes\":480,\"nightAgreedStart\":-1,\"nightAgreedMinutes\":0,\"nightAgreedTrigger\":-1,"
        "\"nightAgreedLimit\":-1,\"nightListedCards\":[\"C3\"],"
        "\"nightDrivers\":[{\"card\":\"C4\",\"employment\":\"\",\"transport\":\"passengers\",\"name\":\"Ana\"}],"
        "\"dismissedUpdateVersion\":\"\",\"usageStats\":\"yes\",\"updateFirstSeenVersion\":\"1.2\","
        "\"updateFirstSeenUnix\":1700000000123,\"updateSeenCount\":4}";
    EXPECT_EQ(withoutClock(settingsJson(s)), expected);
}

TEST(SettingsJson, EmptyListsAndIllFormedText) {
    AppSettings s;
    s.belCompany = "a\xFF";
    const std::string json = withoutClock(settingsJson(s));
    // Without folders the lists are [] and the single cardRoot is still written, as an empty
    // string with false, so the page finds the same members in both situations.
    EXPECT_NE(json.find("\"cardRoots\":[],\"cardRootsMissing\":[]"), std::string::npos);
    EXPECT_NE(json.find("\"cardRoot\":\"\",\"cardRootMissing\":false"), std::string::npos);
    EXPECT_NE(json.find("\"belTexts\":{}"), std::string::npos);
    EXPECT_NE(json.find("\"belCompany\":\"a\\uFFFD\""), std::string::npos);
}

// In a fresh process no display clock is configured: the object ends with the last stored
// value; once a clock is applied, the clock and the computer's zone follow.
int checkClockMembers() {
    // The result becomes the exit code of the child process: 1 means the text did not end with the
    // last stored value, 2 that the clock members were wrong, 0 that both steps held.
    const std::string json = settingsJson(AppSettings{});
    const std::string end = "\"updateSeenCount\":0}";
    // The length is tested first because the subtraction would otherwise wrap round and compare
    // would throw for a position past the end.
    if (json.size() < end.size() || json.compare(json.size() - end.size(), end.size(), end) != 0) return 1;
    tz::applyClockChoice("utc", "", std::nullopt);
    const std::string configured = settingsJson(AppSettings{});
    // The caption is German because the record keeps its default page language. The closing brace
    // is part of the text looked for, so no member may follow the caption.
    const std::string tail = ",\"updateSeenCount\":0,\"clock\":" + tz::clockJson(tz::currentClock()) +
                             ",\"computerZone\":null,\"clockCaption\":\"Alle Uhrzeiten in UTC (wie auf dem Tachografen)\"}";
    if (configured.find(tail) == std::string::npos) return 2;
    return 0;
}

TEST(SettingsJsonDeathTest, ClockMembersOnlyWithAConfiguredClock) {
    // This style starts the test program again for the child instead of only forking it. A clock
    // set by an earlier test in this process therefore cannot reach checkClockMembers, whose first
    // step needs a process without one.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(checkClockMembers()), ::testing::ExitedWithCode(0), "");
}

// The page states the clock in the words of every other document (the company country's zone), in
// the page's language: the settings carry them, in three languages, for the company's local time
// and for UTC.
TEST(SettingsJson, ClockCaptionIsTheDocumentsWordsInThePageLanguage) {
    struct Case {
        const char* mode;
        const char* lang;
        const char* caption;
    } cases[] = {
        {"local", "de", "Alle Uhrzeiten: Ortszeit Deutschland (MEZ/MESZ)"},
        {"local", "en", "All times: local time Germany (CET/CEST)"},
        {"local", "fr", "Toutes les heures : heure locale Allemagne (CET/CEST)"},
        {"utc", "de", "Alle Uhrzeiten in UTC (wie auf dem Tachografen)"},
        {"utc", "en", "All times in UTC (as on the tachograph)"},
        {"utc", "fr", "Toutes les heures en UTC (comme sur le tachygraphe)"},
    };
    // The applied clock belongs to the whole process, so it is kept here and put back after the
    // loop. The expectations inside do not end the test when they fail, so the last line is still
    // reached.
    const tz::ClockSetting before = tz::currentClock();
    for (const Case& c : cases) {
        // The mode comes from the applied clock: the record's own clockMode is the same in all six
        // cases, and only its page language changes.
        tz::applyClock(tz::resolveClock(c.mode, "DE", std::nullopt));
        AppSettings s;
        s.uiLang = c.lang;
        const std::string json = settingsJson(s);
        EXPECT_NE(json.find(",\"clockCaption\":\"" + std::string(c.caption) + "\"}"), std::string::npos)
            << c.mode << " " << c.lang << ": " << json.substr(json.find("\"clock\""));
    }
    tz::applyClock(before);
}

TEST(SettingsJson, FolderChoiceFragment) {
    struct Case {
        std::string json;
        const char* status;
        std::string reason;
        std::string expected;
    };
    // The function reopens a finished object: it drops the last brace, adds three members and
    // closes it again. The same status gives a different cardRootTooLarge depending on the reason
    // text, so rewording that reason changes the flag. A lone brace and a text without a closing
    // brace are no complete objects and come back unchanged.
    const Case cases[] = {
        {"{\"a\":1}", "rejected", "das Wurzelverzeichnis",
         "{\"a\":1,\"cardRootStatus\":\"rejected\",\"cardRootReason\":\"das Wurzelverzeichnis\","
         "\"cardRootTooLarge\":true}"},
        {"{\"a\":1}", "rejected", "kein Ordner",
         "{\"a\":1,\"cardRootStatus\":\"rejected\",\"cardRootReason\":\"kein Ordner\",\"cardRootTooLarge\":false}"},
        {"}", "set", "", "}"},
        {"{\"a\":1", "set", "", "{\"a\":1"},
    };
    for (const Case& c : cases) EXPECT_EQ(cardRootStatusJson(c.json, c.status, c.reason), c.expected) << c.json;
    EXPECT_EQ(vuRootStatusJson("{\"a\":1}", "unchanged", ""),
              "{\"a\":1,\"vuRootStatus\":\"unchanged\",\"vuRootReason\":\"\",\"vuRootTooLarge\":false}");
}

// settings.txt written by hand with odd values reads to the page's normal forms.
TEST(SettingsJson, HandWrittenFileGivesTheNormalForms) {
    testing::TempDir dir;
    // Must be set before settingsFolder is called, so that the folder below is created under the
    // temporary directory and not in the user's own settings.
    testing::ScopedEnv appData("APPDATA", dir.path().string());
    std::filesystem::create_directories(settingsFolder());
    // The literal is split after the byte order mark because a hex escape takes in all hex digits
    // that follow, and the "ca" of cardRoot would be read as two more.
    dir.write("QUORVELIN DDD/settings.txt",
              "\xEF\xBB\xBF" "cardRoot=C\r\ncardRoot=C\r\nruleSet=CH_ARV1\r\ncounting=Common\r\n"
              "tosVersion=2000000\r\nretentionMonths=-5\r\nnightStartMin=1440\r\nnightBlockStart=1440\r\n");
    const std::string json = withoutClock(settingsJson(loadSettings()));
    // Odd values are treated in different ways. Two equal folders become one; wrong case falls
    // back to "eu" and "law"; 2000000 is cut to 1000000 and -5 raised to 0. A minute of 1440 is
    // already the next day, so the night start returns to 1320 and the block start to -1, meaning
    // none.
    for (const char* member : {"\"cardRoots\":[\"C\"]", "\"ruleSet\":\"eu\"", "\"counting\":\"law\"",
                               "\"tosVersion\":1000000", "\"retentionMonths\":0", "\"nightStartMin\":1320",
                               "\"nightBlockStart\":-1"}) {
        EXPECT_NE(json.find(member), std::string::npos) << member << "\n" << json;
    }
}

}  // namespace
}  // namespace ddd::app
