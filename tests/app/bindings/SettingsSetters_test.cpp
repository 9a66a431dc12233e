// The settings calls of the page, against a settings folder of their own.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "ddd/app/bindings/CompanyCalls.h"
#include "ddd/app/finder/FinderRoots.h"
#include "ddd/app/shell/LinuxShellHost.h"
#include "ddd/app/bindings/SettingsSetters.h"
#include "ddd/app/settings/SettingsStore.h"
#include "ddd/app/bindings/SetupCalls.h"
#include "ddd/app/shell/ShellState.h"
#include "ddd/tz/Clock.h"
#include "tests/support/JsonRead.h"
#include "tests/support/PageHarness.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"

namespace ddd::app {
namespace {

namespace fs = std::filesystem;

// Hands the settings calls the argument arrays a page would send, without an engine, and compares
// both the reply and what loadSettings reads back. As a write replaces settings.txt, a changed
// inode number shows that a call wrote, and an equal one that it left the file alone. APPDATA and
// HOME point into a temporary folder for the length of a test, and the process clock is put back
// afterwards. Where a call opens a folder dialog, a fake zenity is given its answer beforehand.
class SettingsCalls : public ::testing::Test {
  protected:
    // The identity of settings.txt's current version: every write replaces the file.
    ino_t fileId() const {
        struct stat st {};
        // A missing file gives 0, so the first write of a test also shows as a change.
        return ::stat(settingsFilePath().c_str(), &st) == 0 ? st.st_ino : 0;
    }
    testing::JsonValue parsed(const std::string& json) const {
        auto value = testing::parseJson(json);
        EXPECT_TRUE(value.has_value()) << json;
        // A broken reply is reported above, and the test goes on with an empty value instead of
        // reading an empty optional.
        return std::move(value).value_or(testing::JsonValue{});
    }

    // The company calls apply the chosen clock to the whole process, as the program does; the
    // clock before the test is put back, so that no later test reads this test's clock.
    void TearDown() override { tz::applyClock(clockBefore); }

    testing::TempDir dir;
    testing::ScopedEnv appData{"APPDATA", dir.path().string()};
    testing::ScopedEnv home{"HOME", (dir.path() / "home").string()};
    // Read while the fixture is constructed, before a test body can change the clock.
    const tz::ClockSetting clockBefore = tz::currentClock();
};

// Builds a JSON array of strings: a and b give ["a","b"], an empty list gives []. Nothing is
// escaped, so a test that wants a line break in the value writes the JSON escape with a doubled
// backslash.
std::string args(std::initializer_list<const char*> list) {
    std::string out = "[";
    for (const char* text : list) out += (out.size() > 1 ? ",\"" : "\"") + std::string(text) + "\"";
    return out + "]";
}

TEST_F(SettingsCalls, FlagsAreTrueOnlyForOneAndTrueAndAlwaysWritten) {
    // Only the exact strings 1 and true switch a flag on. The entry [true] holds a JSON boolean
    // instead of a string and counts as off, like the empty list.
    const std::pair<std::string, bool> cases[] = {{args({"true"}), true}, {args({"1"}), true},
                                                  {args({"True"}), false}, {args({" 1"}), false},
                                                  {args({"2"}), false},   {"[true]", false},
                                                  {"[]", false}};
    for (const auto& [params, expected] : cases) {
        const ino_t before = fileId();
        const auto json = parsed(flagSetterReply(&AppSettings::askEachTime, params));
        EXPECT_EQ(json["askEachTime"].boolean, expected) << params;
        EXPECT_EQ(loadSettings().askEachTime, expected) << params;
        // The second case stores the same value as the first, and the file is replaced all the
        // same.
        EXPECT_NE(fileId(), before) << params;
    }
    // The key order of the file and its LF line ends.
    std::string text;
    std::error_code ec;
    ASSERT_TRUE(fs::exists(settingsFilePath()));
    std::ifstream in(settingsFilePath(), std::ios::binary);
    text.assign(std::istreambuf_iterator<char>(in), {});
    EXPECT_EQ(text.find('\r'), std::string::npos);
    EXPECT_LT(text.find("berichtFolder="), text.find("askEachTime="));
    EXPECT_LT(text.find("askEachTime="), text.find("includeManifest="));
}

TEST_F(SettingsCalls, TextAndNumberSetters) {
    // The repeated b is stored once, X.Y_1 is lowered and loses its dot, and the empty id and the
    // one made of exclamation marks add nothing.
    for (const char* id : {"a", "b", "b", "ab", "X.Y_1", "", "!!"}) markFxSeenReply(args({id}));
    EXPECT_EQ(loadSettings().fxSeen, "a,b,ab,xy_1");
    EXPECT_EQ(fxSeenId(std::string(40, 'q')), std::string(32, 'q'));

    // Letters and the hyphen stay and other characters go, so de_CH becomes deCH. With nothing
    // left the code falls back to de, and ten letters are cut to eight.
    const std::pair<const char*, const char*> langs[] = {
        {"de_CH", "deCH"}, {"123", "de"}, {"fr-CA", "fr-CA"}, {"abcdefghij", "abcdefgh"}};
    for (const auto& [given, stored] : langs) EXPECT_EQ(uiLangCode(given), stored) << given;
    LinuxShellHost host;
    EXPECT_EQ(parsed(uiLangReply(host, args({"de_CH"})))["uiLang"].text, "deCH");

    // Values are compared with their case: the upper-case name is unknown and gives the default
    // eu.
    EXPECT_EQ(parsed(ruleSetReply(args({"CH_ARV1"})))["ruleSet"].text, "eu");
    EXPECT_EQ(parsed(ruleSetReply(args({"ch_arv2"})))["ruleSet"].text, "ch_arv2");
    EXPECT_EQ(parsed(countingReply(args({"Common"})))["counting"].text, "law");
    EXPECT_EQ(parsed(countingReply(args({"common"})))["counting"].text, "common");
    // The array carries JSON escapes for CR and LF; both are removed, which joins the parts to 1.2
    // and keeps the value on one line of the settings file.
    EXPECT_EQ(parsed(dismissedUpdateVersionReply(args({"1.\\r\\n2"})))["dismissedUpdateVersion"].text, "1.2");

    EXPECT_EQ(acceptTosReply(args({"3"})), "3");
    const ino_t afterThree = fileId();
    // The accepted version only rises: a lower number or plain letters return the stored 3 and do
    // not write.
    EXPECT_EQ(acceptTosReply(args({"2"})), "3");
    EXPECT_EQ(acceptTosReply(args({"letters"})), "3");
    EXPECT_EQ(fileId(), afterThree);
    // Five million is cut to the upper bound of one million.
    EXPECT_EQ(acceptTosReply(args({"5000000"})), "1000000");
    EXPECT_EQ(tosVersionReply(), "1000000");

    // Numbers are held between 0 and 600, so 900 becomes 600 and -1 becomes 0. Text without a
    // number gives the default of 24 months.
    const std::pair<const char*, int> months[] = {{"900", 600}, {"-1", 0}, {"24x", 24}, {"", 24}, {"x", 24}};
    for (const auto& [given, stored] : months) {
        EXPECT_EQ(parsed(retentionMonthsReply(args({given})))["retentionMonths"].number, stored) << given;
    }

    // Minutes of a day run from 0 to 1439, so 1440 is out of range and the start becomes 1320,
    // which is 22:00; the valid end of 300 is kept.
    auto night = parsed(nightWindowReply(args({"1440", "300"})));
    EXPECT_EQ(night["nightStartMin"].number, 1320);
    EXPECT_EQ(night["nightEndMin"].number, 300);
    // Zero is midnight and a real value, not a sign for unset, and an equal start and end are
    // accepted.
    night = parsed(nightWindowReply(args({"0", "0"})));
    EXPECT_EQ(night["nightStartMin"].number, 0);
    EXPECT_EQ(night["nightEndMin"].number, 0);

    langChosenReply();
    const ino_t chosen = fileId();
    EXPECT_TRUE(parsed(langChosenReply())["langChosen"].boolean);
    // The flag was already set by the first call, so the second one answers without writing.
    EXPECT_EQ(fileId(), chosen);
}

TEST_F(SettingsCalls, LetterFormAndFineChanges) {
    // A line break inside the text becomes a blank, so the stored value stays on one line.
    belehrungReply(args({"company", "A\\nB"}));
    EXPECT_EQ(loadSettings().belCompany, "A B");
    const ino_t before = fileId();
    // A field name in the wrong case and two unknown languages: each call is ignored without a
    // write.
    belehrungReply(args({"Company", "x"}));
    belehrungReply(args({"lang", "xx"}));
    belehrungReply(args({"intro", "t", "zz"}));
    EXPECT_EQ(fileId(), before);
    // The region is cut off, so the text is stored under de.
    belehrungReply(args({"intro", "Hallo", "de-CH"}));
    EXPECT_EQ(loadSettings().belTexts.at("de").intro, "Hallo");
    EXPECT_EQ(parsed(belehrungReply(args({"lang", "FR"})))["belLang"].text, "fr");

    EXPECT_EQ(keepFormChoiceReply(args({"C1", "since", "2024/01/02"})), "false");
    // A missing language is a choice of its own and is stored as none. The reply tells whether
    // something changed, so the same call again answers false.
    EXPECT_EQ(keepFormChoiceReply(args({"C1", "second"})), "true");
    EXPECT_EQ(loadSettings().formSecondLang.at("C1"), "none");
    EXPECT_EQ(keepFormChoiceReply(args({"C1", "second"})), "false");
    EXPECT_EQ(keepFormChoiceReply(args({"C1", "other", "x"})), "false");

    letterLanguageReply(args({"C1", "pl", "Nowak"}));
    // Without a third value only the language changes: the card keeps its single entry and the
    // name Nowak.
    letterLanguageReply(args({"C1", "fr"}));
    const auto langs = loadSettings().letterLangs;
    ASSERT_EQ(langs.size(), 1u);
    EXPECT_EQ(langs[0], (LetterLanguage{"C1", "fr", "Nowak"}));

    // CR and LF are replaced one by one, which is why two blanks stand between r and s.
    bussgeldReply(args({"rates", "r\\r\\ns"}));
    EXPECT_EQ(loadSettings().bussgeldRates, "r  s");
    const ino_t rates = fileId();
    bussgeldReply(args({"rate", "x"}));
    EXPECT_EQ(fileId(), rates);

    applySettingsChange(letterSavedChange("C2", "pl", "Kowalski"));
    // An empty second language is stored as none, while an empty date leaves no entry at all.
    applySettingsChange(formSavedChange("C2", "", ""));
    const AppSettings s = loadSettings();
    EXPECT_EQ(s.letterLangs.back(), (LetterLanguage{"C2", "pl", "Kowalski"}));
    EXPECT_EQ(s.formSecondLang.at("C2"), "none");
    EXPECT_EQ(s.employedSince.count("C2"), 0u);
}

TEST_F(SettingsCalls, FolderListsThroughTheDialog) {
    testing::FakeTools tools;
    LinuxShellHost host;
    const fs::path folder = dir.path() / "karten";
    fs::create_directories(folder);
    // The root folder is turned down with a reason for the user and a mark that it is too large.
    tools.answer("zenity", "/\n");
    auto json = parsed(folderListReply(host, FolderList::card, args({"add"})));
    EXPECT_EQ(json["cardRootStatus"].text, "rejected");
    EXPECT_EQ(json["cardRootReason"].text, "das Wurzelverzeichnis");
    EXPECT_TRUE(json["cardRootTooLarge"].boolean);
    // Exit code 1 is what zenity returns when the dialog is cancelled; the list then stays as it
    // was.
    tools.answer("zenity", "", 1);
    EXPECT_EQ(parsed(folderListReply(host, FolderList::card, args({"add"})))["cardRootStatus"].text, "unchanged");
    tools.answer("zenity", folder.string() + "\n");
    folderListReply(host, FolderList::card, args({"add"}));
    json = parsed(folderListReply(host, FolderList::card, args({""})));
    EXPECT_EQ(json["cardRootStatus"].text, "set");
    EXPECT_EQ(json["cardRoots"].size(), 1u);
    EXPECT_EQ(json["cardRoots"][0].text, folder.string());
    // Although x names no action, vuRoots holds one folder afterwards: the call worked as an add
    // and took the dialog's last answer.
    json = parsed(folderListReply(host, FolderList::vu, args({"x"})));
    EXPECT_EQ(json["vuRootStatus"].text, "set");
    json = parsed(folderListReply(host, FolderList::card, args({"remove", folder.c_str()})));
    EXPECT_EQ(json["cardRoots"].size(), 0u);
    // Removing from the card list leaves the same folder in the other list.
    EXPECT_EQ(json["vuRoots"].size(), 1u);
    json = parsed(folderListReply(host, FolderList::vu, args({"clear"})));
    EXPECT_EQ(json["vuRoots"].size(), 0u);
    // The status describes the call and not the content, so an emptied list still answers set.
    EXPECT_EQ(json["vuRootStatus"].text, "set");

    // The report folder: a chosen path with a line break is not stored.
    tools.answer("zenity", folder.string() + "\rx\n");
    EXPECT_EQ(parsed(chooseReportFolderReply(host))["berichtFolder"].text, "");
    tools.answer("zenity", folder.string() + "\n");
    EXPECT_EQ(parsed(chooseReportFolderReply(host))["berichtFolder"].text, folder.string());
    // Going back to the default also turns asking on again, since no folder is left for automatic
    // names.
    EXPECT_TRUE(parsed(resetReportFolderReply())["askEachTime"].boolean);
    EXPECT_EQ(loadSettings().berichtFolder, "");
}

TEST_F(SettingsCalls, UnsavedChangeStillAnswersAndIsLogged) {
    fs::create_directories(settingsFilePath());  // settings.txt is a folder: no read, no write
    ::testing::internal::CaptureStderr();
    const auto json = parsed(flagSetterReply(&AppSettings::sortMonthly, args({"1"})));
    const std::string err = ::testing::internal::GetCapturedStderr();
    // The reply shows what can be loaded, not what was asked for: the default false comes back for
    // a request of 1.
    EXPECT_FALSE(json["sortMonthly"].boolean);
    EXPECT_NE(err.find("DIAG: settings: "), std::string::npos) << err;
    EXPECT_TRUE(json["notSaved"].boolean);
    // Set back to its default, the reply's defaults equal the request: it still says not saved.
    ::testing::internal::CaptureStderr();
    const auto back = parsed(flagSetterReply(&AppSettings::sortMonthly, args({"0"})));
    ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(back["sortMonthly"].boolean);
    EXPECT_TRUE(back["notSaved"].boolean);
    // The folder is empty, so remove takes it away and the next write succeeds.
    fs::remove(settingsFilePath());
    const std::string saved = flagSetterReply(&AppSettings::sortMonthly, args({"0"}));
    // Looks in the raw text because the member has to be absent, which a parsed false would not
    // show.
    EXPECT_EQ(saved.find("notSaved"), std::string::npos) << saved;
}

TEST_F(SettingsCalls, CompanyAndNightRules) {
    setCompanyReply(args({"DE", "local"}));
    // The country set one line earlier is cleared by the word none.
    auto json = parsed(setCompanyReply(args({"none", "utc"})));
    EXPECT_EQ(json["companyCountry"].text, "");
    EXPECT_EQ(json["clockMode"].text, "utc");
    EXPECT_TRUE(json["clock"]["utc"].boolean);
    // Country codes are matched in capitals, so fr is not taken as France and the country stays
    // empty.
    json = parsed(setCompanyReply(args({"fr", "UTC"})));
    EXPECT_EQ(json["companyCountry"].text, "");

    struct Step {
        std::string params;
        std::string member;
        double expected;
    };
    // The rows run in order and build on each other. After 1320,480 is stored, a lone start, a
    // start of 1440 and a length of 0 are all refused, so 1320 and 480 remain. In the replies -1
    // stands for unset: a trigger of 0 becomes unset, while a limit of 0 is a real value and only
    // empty text clears it.
    const Step steps[] = {
        {args({"block", "1320,480"}), "nightBlockStart", 1320},
        {args({"block", "1320"}), "nightBlockMinutes", 480},
        {args({"block", "1440,10"}), "nightBlockStart", 1320},
        {args({"block", "1320,0"}), "nightBlockMinutes", 480},
        {args({"agreedTrigger", "0"}), "nightAgreedTrigger", -1},
        {args({"agreedLimit", "0"}), "nightAgreedLimit", 0},
        {args({"agreedLimit", ""}), "nightAgreedLimit", -1},
        {args({"block", ""}), "nightBlockStart", -1},
    };
    for (const Step& step : steps) {
        EXPECT_EQ(parsed(setNightRuleReply(step.params))[step.member].number, step.expected) << step.params;
    }
    // The 21 characters are too many for a card number and are not kept; C1 with a leading blank
    // and C1 sent twice end as one entry.
    setNightRuleReply(args({"listAdd", "123456789012345678901"}));
    setNightRuleReply(args({"listAdd", " C1"}));
    setNightRuleReply(args({"listAdd", "C1"}));
    setNightRuleReply(args({"listAdd", "C1"}));
    EXPECT_EQ(loadSettings().nightListedCards, std::vector<std::string>{"C1"});

    // The three calls fill one row for C2 bit by bit: a transport, then the same with a trimmed
    // name, then the employment, which leaves the other two in place.
    setNightRuleReply(args({"driverTransport", "C2", "passengers"}));
    setNightRuleReply(args({"driverTransport", "C2", "passengers", "  Ana  "}));
    setNightRuleReply(args({"driverEmployment", "C2", "self_employed"}));
    EXPECT_EQ(loadSettings().nightDrivers, (std::vector<NightDriver>{{"C2", "self_employed", "passengers", "Ana"}}));
    // Once the general employment equals the driver's own, the driver's value is redundant and is
    // emptied; the rest of the row stays.
    setNightRuleReply(args({"employment", "self_employed"}));
    EXPECT_EQ(loadSettings().nightDrivers, (std::vector<NightDriver>{{"C2", "", "passengers", "Ana"}}));
    setNightRuleReply(args({"Employment", "employee"}));
    EXPECT_EQ(loadSettings().nightEmployment, "self_employed");
    setNightRuleReply(args({"region", "ES-CN"}));
    // ES alone names no region, so the stored ES-CN is kept.
    setNightRuleReply(args({"region", "ES"}));
    EXPECT_EQ(loadSettings().nightRegion, "ES-CN");
}

TEST(NightRuleInfo, RowsOfOneCountry) {
    const auto de = testing::parseJson(nightRuleInfoReply(args({"DE"})));
    ASSERT_TRUE(de);
    EXPECT_EQ((*de)["country"].text, "DE");
    ASSERT_GT((*de)["entries"].size(), 0u);
    // The key list is compared as a whole, so it fixes the order of the members as well as their
    // names.
    const std::vector<std::string> members = {
        "employment", "transport", "shape", "driverList", "start", "end", "blockMinutes", "blockExact",
        "limit", "trigger", "measure", "ruleId", "instrument", "article", "url", "inForceFrom",
        "agreedWindow", "agreedFrameStart", "agreedFrameEnd", "agreedWindowMinutes", "agreedWindowExact",
        "agreedLimit", "agreedLimitMax", "agreedTrigger"};
    for (std::size_t i = 0; i < (*de)["entries"].size(); ++i) EXPECT_EQ((*de)["entries"][i].keys, members);
    // A code in small letters is not recognised and comes back empty, whereas FR is recognised and
    // returned with no rows.
    EXPECT_EQ(nightRuleInfoReply(args({"de"})), "{\"country\":\"\",\"entries\":[]}");
    EXPECT_EQ(nightRuleInfoReply(args({"FR"})), "{\"country\":\"FR\",\"entries\":[]}");
}

TEST_F(SettingsCalls, FirstRunFolders) {
    testing::FakeTools tools;
    LinuxShellHost host;
    ShellState shell;
    const fs::path picked = dir.path() / "Fahrer";
    const fs::path found = dir.path() / "Gefunden";
    fs::create_directories(picked);
    fs::create_directories(found);
    tools.answer("zenity", "/\n");
    EXPECT_EQ(setupPickFolderReply(shell, host),
              "{\"ok\":false,\"rejected\":\"das Wurzelverzeichnis\",\"tooLarge\":true}");
    tools.answer("zenity", "", 1);
    EXPECT_EQ(setupPickFolderReply(shell, host), "{\"ok\":false}");
    tools.answer("zenity", picked.string() + "\n");
    EXPECT_EQ(setupPickFolderReply(shell, host), "{\"ok\":true,\"path\":\"" + picked.string() + "\",\"display\":\"" +
                                                     picked.string() + "\",\"name\":\"Fahrer\"}");
    // This folder exists on disk but was neither picked nor found, and being there is not enough:
    // the call below leaves it out.
    const std::string never = (dir.path() / "never").string();
    fs::create_directories(never);
    // The array is read as words that switch the mode, followed by paths. The picked folder is
    // also given with a trailing /. and once more after whole, and still makes a single entry.
    auto json = parsed(setupApplyReply(
        shell, "[\"card\",\"" + picked.string() + "\",\"" + picked.string() + "/.\",\"" + never + "\",\"whole\",\"0\"," +
                   "\"" + picked.string() + "\"]"));
    EXPECT_EQ(json["cardRoots"].size(), 1u);
    EXPECT_EQ(json["cardRoots"][0].text, picked.string());
    EXPECT_FALSE(json["scanWholeDisk"].boolean);
    {
        // Enters a folder as one that was offered without a dialog; the set is guarded by this
        // mutex.
        const std::lock_guard lock(shell.setupMutex);
        shell.setupFolders.insert(found.string());
    }
    // Here whole comes last without a value, which does not switch the whole-disk search on.
    json = parsed(setupApplyReply(shell, args({"remove", picked.c_str(), "vu", found.c_str(), "whole"})));
    EXPECT_EQ(json["cardRoots"].size(), 0u);
    EXPECT_EQ(json["vuRoots"][0].text, found.string());
    EXPECT_FALSE(json["scanWholeDisk"].boolean);
}

TEST_F(SettingsCalls, SavedFinderFolders) {
    const fs::path homeFolder = dir.path() / "home";
    fs::create_directories(homeFolder);
    // Of /a/b and /a only the outer folder is kept, whatever their order. The relative path, the
    // root, the empty text and the path with a line break are dropped.
    rememberFinderRootsInSettings({"/a/b", "/a", "rel/x", "/", "", "/c\n"});
    EXPECT_EQ(loadSettings().finderRoots, std::vector<std::string>{"/a"});
    AppSettings s = loadSettings();
    s.cardRoots = {"/k"};
    ASSERT_TRUE(saveSettings(s));
    // Both paths already lie inside known folders, /k/x under the card root and /a/y under the
    // saved /a, so nothing is added.
    rememberFinderRootsInSettings({"/k/x", "/a/y"});
    EXPECT_EQ(loadSettings().finderRoots, std::vector<std::string>{"/a"});

    // Saved directly, past the filter of the call above, to get folders into the file that are too
    // large.
    s.finderRoots = {"/", "/a", homeFolder.string()};
    ASSERT_TRUE(saveSettings(s));
    ::testing::internal::CaptureStderr();
    dropTooLargeFinderRootsInSettings();
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(loadSettings().finderRoots, std::vector<std::string>{"/a"});
    // The root and the user folder make the 2 dropped ones, and the 1 at the end is /a, which
    // remains.
    EXPECT_NE(err.find("DIAG: settings: 2 saved folder(s) of the driver lookup too large (the user folder, a folder "
                       "above it or a whole drive), dropped; 1\n"),
              std::string::npos)
        << err;
    ::testing::internal::CaptureStderr();
    // With nothing left to drop, a second run stays silent.
    dropTooLargeFinderRootsInSettings();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

}  // namespace
}  // namespace ddd::app
