/*
 * Holds the text form of the settings to its rules: settingsText writes a record as key=value
 * lines, and parseSettingsText builds a record from such lines, starting from the defaults. The
 * tests send a full record round, fix the exact text of the defaults, give the writer values that
 * must not survive, and go through the reader's rules line by line. Input the reader refuses
 * raises no error: the field ends at its default or the entry is dropped. Whole records are
 * compared, so a line that disturbs an unrelated field fails too.
 */
#include "ddd/app/settings/SettingsFile.h"

#include <gtest/gtest.h>

#include <functional>

namespace ddd::app {
namespace {

// Every field away from its default, with values the reader keeps as they are.
AppSettings fullRecord() {
    AppSettings s;
    s.berichtFolder = "/home/office/Berichte";
    s.askEachTime = false;
    s.includeManifest = false;
    s.showCoverageGaps = false;
    s.showBussgeld = true;
    s.ruleSet = "ch_arv2";
    s.counting = "common";
    // The blank at the start belongs to the path and must survive the reader, which trims many
    // other values.
    s.cardRoots = {"/data/cards", " /data/leading blank"};
    s.vuRoots = {"/data/vu"};
    s.finderRoots = {"/data/finder", "/data/finder2"};
    s.syncRoots = {"/data/sync"};
    s.scanWholeDisk = false;
    s.uiLang = "fr";
    s.langChosen = true;
    s.tosVersion = 3;
    s.retentionMonths = 24;
    s.nightStartMin = 1380;
    s.nightEndMin = 300;
    s.belCompany = "Spedition = Nord";
    s.belAddress = "Hafenstr. 1";
    s.belPlace = "Kiel";
    s.belSignatory = "K. Mustermann";
    s.belRole = "Disposition";
    s.belLang = "pl";
    s.belTexts["de"] = {"Einleitung", "Belehrung", ""};
    s.belTexts["fr"] = {"", "Instruction", "Avertissement"};
    s.letterLangs = {{"DF00000123456789", "de-CH", "Anna Beispiel"}, {"C 2", "pl", ""}};
    s.belPhone = "+49 431 1";
    s.belFax = "+49 431 2";
    s.belEmail = "office@example.org";
    // No calendar has 31 February, yet the date is kept: the reader looks at the form and the
    // ranges, not at the length of the month.
    s.employedSince = {{"C1", "2023-02-31"}, {"C2", "1999-12-01"}};
    s.formSecondLang = {{"C1", "none"}, {"C2", "fr"}};
    s.belFleet = true;
    s.bussgeldRates = "{\"factor\":1.5}";
    s.bussgeldDisclaimer = "Ohne Gewähr";
    s.sortMonthly = true;
    s.sortRename = true;
    s.tourIntroDone = true;
    s.tourReportDone = true;
    s.onboardingDone = true;
    s.companyCountry = "ES";
    s.clockMode = "utc";
    s.theme = "dark";
    s.nightRegion = "ES-CN";
    s.nightEmployment = "self_employed";
    s.nightTransport = "passengers";
    // Zero is a real value here, midnight, and differs from the default -1; a reader that took 0
    // for unset would fail the round trip.
    s.nightBlockStart = 0;
    s.nightBlockMinutes = 60;
    s.nightAgreedStart = 1320;
    s.nightAgreedMinutes = 480;
    s.nightAgreedTrigger = 120;
    s.nightAgreedLimit = 0;
    s.nightListedCards = {"C1", "C3"};
    s.nightDrivers = {{"C1", "employee", "", "Jörg Ä"}, {"C4", "", "goods", ""}};
    s.fxSeen = "a,b";
    s.dismissedUpdateVersion = "2.1.0";
    s.usageStats = "no";
    s.updateFirstSeenVersion = "2.2.0";
    // Larger than 32 bits can hold, so a narrower type on either side would show.
    s.updateFirstSeenUnix = 5000000000;
    s.updateSeenCount = 7;
    return s;
}

TEST(SettingsFile, FullRecordRoundTrip) {
    const AppSettings record = fullRecord();
    // A record equal to the defaults would pass the round trip even if nothing were written. A new
    // field has to be set in fullRecord as well, or its loss goes unnoticed here.
    EXPECT_NE(record, AppSettings{});
    EXPECT_EQ(parseSettingsText(settingsText(record)), record);
}

TEST(SettingsFile, DefaultsWrittenInKeyOrder) {
    // Repeated keys such as cardRoot or letterLang have no line while their lists are empty,
    // whereas single values are written even when empty. The German texts use the bare keys
    // belIntro, belInstruction and belDisclaimer, without a language suffix.
    const std::string want =
        "berichtFolder=\naskEachTime=1\nincludeManifest=1\nshowCoverageGaps=1\nshowBussgeld=0\n"
        "ruleSet=eu\ncounting=law\nscanWholeDisk=1\nuiLang=de\nlangChosen=0\ntosVersion=0\n"
        "retentionMonths=12\nnightStartMin=1320\nnightEndMin=360\nbelCompany=\nbelAddress=\n"
        "belPlace=\nbelSignatory=\nbelRole=\nbelIntro=\nbelInstruction=\nbelDisclaimer=\n"
        "belLang=\nbelPhone=\nbelFax=\nbelEmail=\nbelFleet=0\nbussgeldRates=\n"
        "bussgeldDisclaimer=\nsortMonthly=0\nsortRename=0\ntourIntroDone=0\ntourReportDone=0\n"
        "fxSeen=\nonboardingDone=0\ncompanyCountry=\nclockMode=local\ntheme=\nnightRegion=\n"
        "nightEmployment=employee\nnightTransport=goods\nnightBlockStart=-1\n"
        "nightBlockMinutes=0\nnightAgreedStart=-1\nnightAgreedMinutes=0\n"
        "nightAgreedTrigger=-1\nnightAgreedLimit=-1\ndismissedUpdateVersion=\nusageStats=\n"
        "updateFirstSeenVersion=\nupdateFirstSeenUnix=0\nupdateSeenCount=0\n";
    EXPECT_EQ(settingsText(AppSettings{}), want);
    EXPECT_EQ(parseSettingsText(want), AppSettings{});
}

TEST(SettingsFile, WriterFiltersWhatTheReaderWouldRefuse) {
    AppSettings s;
    s.berichtFolder = "/a\ncardRoot=/injected";  // a line break must not start a new key
    // Each line break character becomes one blank, so the pair \r\n leaves two blanks in the text
    // expected below.
    s.belTexts["de"].intro = "Zeile 1\r\nZeile 2";
    s.belTexts["de-CH"].intro = "kept out: de-CH texts live under de";
    s.letterLangs = {{"bad-card", "fr", ""}, {"C1", "xx", ""}};
    s.employedSince = {{"C1", "2024-13-01"}};
    s.formSecondLang = {{"C1", "None"}};
    s.companyCountry = "de";
    s.clockMode = "UTC";
    s.theme = "Dark";
    s.nightRegion = "es-cn";
    s.nightEmployment = "boss";
    s.nightListedCards = {"C-1"};
    // A name alone is not enough: an entry with neither an employment nor a transport choice is
    // not written.
    s.nightDrivers = {{"C1", "", "", "no choice"}};
    s.usageStats = "maybe";
    const std::string text = settingsText(s);
    EXPECT_NE(text.find("berichtFolder=/a cardRoot=/injected\n"), std::string::npos);
    EXPECT_NE(text.find("belIntro=Zeile 1  Zeile 2\n"), std::string::npos);
    // These entries must be missing from the text itself. The refused single values, such as the
    // country "de" or the theme "Dark", are covered by the comparison after reading back.
    for (const char* absent : {"de-CH", "letterLang=", "employedSince=", "formSecondLang=",
                               "nightListedCard=", "nightDriver="}) {
        EXPECT_EQ(text.find(absent), std::string::npos) << absent;
    }
    AppSettings want;
    want.berichtFolder = "/a cardRoot=/injected";
    want.belTexts["de"].intro = "Zeile 1  Zeile 2";
    EXPECT_EQ(parseSettingsText(text), want);
}

// A piece of settings text and the edit that turns a default record into the expected one; an
// empty edit means that the text changes nothing.
struct LineCase {
    const char* text;
    std::function<void(AppSettings&)> expect;
};

TEST(SettingsFile, ReaderRulesLineByLine) {
    const LineCase cases[] = {
        {"", [](AppSettings&) {}},
        {"garbage\n=x\nnoEquals\nunknownKey=1\n\n", [](AppSettings&) {}},
        {"\xEF\xBB\xBFuiLang=fr\n", [](AppSettings&) {}},  // byte order mark: unknown key
        {"uiLang= fr \r\nlangChosen=1\r\n",
         [](AppSettings& s) {
             // Blanks and the carriage return of a Windows line end are trimmed from the value;
             // the next case shows the same for blanks around the key.
             s.uiLang = "fr";
             s.langChosen = true;
         }},
        {" uiLang =en", [](AppSettings& s) { s.uiLang = "en"; }},
        {"cardRoot=\ncardRoot= /a\ncardRoot= /a\ncardRoot=/b",
         [](AppSettings& s) {
             // Folder paths are not trimmed, since a name may begin with a blank. The empty entry
             // is dropped and the repeated one is stored once.
             s.cardRoots = {" /a", "/b"};
         }},
        {"belCompany=a=b ", [](AppSettings& s) { s.belCompany = "a=b "; }},
        {"ruleSet=EU\ncounting=Common", [](AppSettings&) {}},
        {"ruleSet= ch_arv1 \ncounting= common",
         [](AppSettings& s) {
             // Trimmed, but compared with case: "EU" and "Common" in the case before are refused
             // and leave the defaults.
             s.ruleSet = "ch_arv1";
             s.counting = "common";
         }},
        {"askEachTime=no\nlangChosen=yes\nsortMonthly=true\nshowBussgeld=x",
         [](AppSettings& s) { s.showBussgeld = true; }},
        {"askEachTime= 0\nshowCoverageGaps=0",
         [](AppSettings& s) {
             // Flags do not all read alike. In the case before, "no" leaves askEachTime on, "yes"
             // and "true" leave langChosen and sortMonthly off, yet "x" turns showBussgeld on. A
             // zero after a blank still switches askEachTime off.
             s.askEachTime = false;
             s.showCoverageGaps = false;
         }},
        {"tosVersion=2000000\nretentionMonths=-5",
         [](AppSettings& s) {
             // Numbers out of range are moved to the nearest limit here: 2000000 becomes 1000000
             // and -5 becomes 0. Text without digits, or a number as large as 99999999999, leaves
             // the default instead.
             s.tosVersion = 1000000;
             s.retentionMonths = 0;
         }},
        {"retentionMonths=abc\ntosVersion=99999999999", [](AppSettings&) {}},
        {"retentionMonths=24months", [](AppSettings& s) { s.retentionMonths = 24; }},
        {"nightStartMin=1440\nnightEndMin=-1", [](AppSettings&) {}},
        {"nightStartMin=0", [](AppSettings& s) { s.nightStartMin = 0; }},
        {"nightBlockStart=60\nnightBlockStart=1440\nnightBlockMinutes=-1\nnightAgreedLimit=x",
         [](AppSettings&) {}},
        {"nightAgreedTrigger=+15\nnightAgreedMinutes=1439",
         [](AppSettings& s) {
             // A plus sign is accepted, and 1439 is the last minute of a day. In the case before,
             // 60 followed by 1440 ends at the default -1: the refused later line does not leave
             // the earlier value standing.
             s.nightAgreedTrigger = 15;
             s.nightAgreedMinutes = 1439;
         }},
        {"updateSeenCount=-1\nupdateFirstSeenUnix=-1\nupdateSeenCount=1000001",
         [](AppSettings&) {}},
        {"updateFirstSeenUnix=99999999999\nupdateSeenCount=1000000",
         [](AppSettings& s) {
             // This field takes the eleven digits that tosVersion refuses. For updateSeenCount
             // 1000000 is the highest value; 1000001 in the case before is refused, not lowered to
             // the limit.
             s.updateFirstSeenUnix = 99999999999;
             s.updateSeenCount = 1000000;
         }},
        {"companyCountry=de\ntheme=Dark\nnightRegion=es-cn\nusageStats=YES", [](AppSettings&) {}},
        {"companyCountry= DE\ntheme=light\nnightRegion=PT-30\nusageStats=yes\nclockMode=utc",
         [](AppSettings& s) {
             s.companyCountry = "DE";
             s.theme = "light";
             s.nightRegion = "PT-30";
             s.usageStats = "yes";
             s.clockMode = "utc";
         }},
        {"nightEmployment=self_employed\nnightTransport=Passengers",
         [](AppSettings& s) { s.nightEmployment = "self_employed"; }},
        {"belLang=PL", [](AppSettings& s) { s.belLang = "pl"; }},
        {"belLang=xx", [](AppSettings&) {}},
        {"belIntro.de-CH=Hallo\nbelIntro.xx=Hi\nbelDisclaimer.FR=Note\nbelOther.fr=x",
         [](AppSettings& s) {
             // The suffix de-CH is stored under de, and FR is folded to fr. An unknown language or
             // an unknown part such as belOther is skipped.
             s.belTexts["de"].intro = "Hallo";
             s.belTexts["fr"].disclaimer = "Note";
         }},
        {"belIntro=Hallo\nbelIntro= \n", [](AppSettings&) {}},  // clearing the last part
        {"letterLang=C1; FR ;Ann\nletterLang=C2;de-CH\nletterLang=C3\nletterLang=C-4;fr",
         [](AppSettings& s) {
             // The name may be missing but the language may not, so C3 is dropped; C-4 fails
             // because of the hyphen in the card number.
             s.letterLangs = {{"C1", "fr", "Ann"}, {"C2", "de-CH", ""}};
         }},
        {"letterLang=C1;fr;Ann\nletterLang=C1;pl;",
         [](AppSettings& s) {
             s.letterLangs = {{"C1", "pl", "Ann"}};  // an empty name keeps the stored one
         }},
        {"employedSince=C1;2024-02-31\nemployedSince=C2;2024-13-01\nemployedSince=C3;2024-1-01"
         "\nemployedSince=C4;2024/01/01\nemployedSince=C5",
         [](AppSettings& s) {
             // Refused are month 13, a month with one digit, slashes as separators and a missing
             // date.
             s.employedSince = {{"C1", "2024-02-31"}};
         }},
        {"formSecondLang=C1;None\nformSecondLang=C2;none\nformSecondLang=C3;FR",
         [](AppSettings& s) {
             // The word "none" must be in lower case, while a language code may have any case:
             // "None" is dropped and "FR" becomes "fr".
             s.formSecondLang = {{"C2", "none"}, {"C3", "fr"}};
         }},
        {"nightListedCard=C-1\nnightListedCard= C1 \nnightListedCard=C1\nnightListedCard="
         "ABCDEFGHIJKLMNOPQRSTU",
         [](AppSettings& s) { s.nightListedCards = {"C1"}; }},
        {"nightDriver=C1;goods\nnightDriver=C2;;goods\nnightDriver=C3;self_employed;;Max M",
         [](AppSettings& s) {
             // The fields go by position: in "C1;goods" the transport word stands in the
             // employment field and the line is refused, while "C2;;goods" leaves that field
             // empty.
             s.nightDrivers = {{"C2", "", "goods", ""}, {"C3", "self_employed", "", "Max M"}};
         }},
        {"nightDriver=C1;employee;goods\nnightDriver=C1;;goods",
         [](AppSettings& s) {
             // The whole entry is replaced, so the earlier "employee" is gone; letterLang differs
             // in that it keeps a stored name.
             s.nightDrivers = {{"C1", "", "goods", ""}};  // a later line overrides
         }},
        {"nightDriver=C1;boss;;Name", [](AppSettings&) {}},
        {"tourIntroDone=1",
         [](AppSettings& s) {
             s.tourIntroDone = true;
             // A file with tourIntroDone=1 and no onboardingDone line counts as onboarded. The
             // next case shows that a written onboardingDone=0 wins over this.
             s.onboardingDone = true;
         }},
        {"onboardingDone=0\ntourIntroDone=1", [](AppSettings& s) { s.tourIntroDone = true; }},
    };
    for (const LineCase& c : cases) {
        AppSettings want;
        c.expect(want);
        EXPECT_EQ(parseSettingsText(c.text), want) << c.text;
    }
}

TEST(SettingsFile, SmallFunctions) {
    // The second argument is the lowest value allowed and the third the fallback. Reading stops at
    // the first character that is no digit, and a value out of range gives the fallback, not the
    // nearest limit.
    EXPECT_EQ(parseMinutes(" 90abc", 0, 7), 90);
    EXPECT_EQ(parseMinutes("1439", 0, 7), 1439);
    EXPECT_EQ(parseMinutes("1440", 0, 7), 7);
    EXPECT_EQ(parseMinutes("-1", -1, 7), -1);
    EXPECT_EQ(parseMinutes("-2", -1, 7), 7);
    // This is 2 to the power of 32: cut to 32 bits it would become 0 and pass as a valid minute.
    EXPECT_EQ(parseMinutes("4294967296", 0, 7), 7);
    EXPECT_EQ(parseMinutes("", 0, 7), 7);
    std::vector<std::string> list = {"b", "a", "b", "", ""};
    removeDuplicateEntries(list);
    // The first occurrence stays in its place; the two empty entries shrink to one but are not
    // removed.
    EXPECT_EQ(list, (std::vector<std::string>{"b", "a", ""}));
    // The case of the input does not matter; the result has the spelling of the table.
    EXPECT_EQ(optionalText("DE-ch"), "de-CH");
    EXPECT_FALSE(optionalText("").has_value());
    EXPECT_FALSE(optionalText("uk").has_value());  // a letter language, not a table language
}

}  // namespace
}  // namespace ddd::app
