// Letters and forms on the application side: settings, dialog data, and the runs over a
// synthetic driver card with its ledger.
#include "ddd/app/documents/Letters.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "ddd/app/documents/LedgerFile.h"
#include "ddd/app/settings/SettingsStore.h"
#include "ddd/common/CsvSeparator.h"
#include "ddd/common/FileRead.h"
#include "ddd/common/FileWrite.h"
#include "ddd/platform/FileReplace.h"
#include "ddd/report/fleet/Ledger.h"
#include "tests/support/CardWriter.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using namespace ddd;
using namespace ddd::app;
using ddd::testing::Bytes;
using ddd::testing::DaySpec;
using ddd::testing::DriverCardSpec;
using ddd::testing::ScopedEnv;
using ddd::testing::TempDir;
using ddd::testing::changeWord;

// Both times are UTC seconds. Noon is far enough from midnight that the letter's date reads
// 15.03.2024 in UTC and in Central European time alike.
constexpr std::int64_t kMarch4 = 1709510400;  // 2024-03-04 00:00 UTC
constexpr std::int64_t kRequest = 1710504000;  // 2024-03-15 12:00 UTC

// Two days of twelve hours' driving with a week without card data between them.
DriverCardSpec overDrivenCard(const std::string& language = "de", std::uint8_t nation = 0x0D) {
    DriverCardSpec spec;
    spec.identification.language = language;
    spec.identification.nation = nation;
    // Drops whatever days a default spec brings, so the card holds just the ones added below.
    spec.days.clear();
    std::uint32_t counter = 1;
    // The offsets of 0, 1 and 9 days give 4, 5 and 13 March. The seven days from 6 to 12 March
    // have no record, and that is the gap AttestationOfTheGaps relies on.
    for (std::int64_t day : {kMarch4, kMarch4 + 86400, kMarch4 + 9 * 86400}) {
        DaySpec d;
        d.dayStart = day;
        // The counter runs from 1 to 3. Below 10 a number and its BCD form are the same, so no
        // conversion is needed; a tenth day would need one.
        d.presenceBcd = counter++;
        d.distanceKm = 900;
        // The first argument is the minute of the day: 300 is 05:00 and 300 + 720 = 1020 is 17:00,
        // so the driving lasts twelve hours without a break.
        d.changes = {changeWord(0, 0), changeWord(300, 3), changeWord(300 + 12 * 60, 0)};
        spec.days.push_back(d);
    }
    spec.lastDownload = kMarch4 + 12 * 86400;
    return spec;
}

std::string text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

std::string fileText(const fs::path& path) {
    std::string out;
    // The error is not passed on, so a failed read shows itself to a test only through the text
    // that comes back.
    std::error_code ec;
    readFileText(path.string(), out, ec, kNoReadLimit);
    return out;
}

// Gives each test a fresh temp folder with one card file in it. `temp` has to stay the first
// member: `appData` and `out` are initialised from its path, and members are built in the order
// they are declared.
class Letters : public ::testing::Test {
  protected:
    TempDir temp;
    ScopedEnv appData{"APPDATA", (temp.path() / "appdata").string()};
    std::vector<std::string> files;
    // Only the path is set here, the folder is not created. Tests that need something in it
    // beforehand create it themselves.
    fs::path out = temp.path() / "out";

    void SetUp() override { files = {temp.write("card.ddd", text(ddd::testing::driverCardDownload(overDrivenCard()))).string()}; }
    // The simulated disk state lives outside the fixture, so it is switched off here even when a
    // test leaves early; otherwise later writes in the same process would fail too.
    void TearDown() override { platform::simulateDiskFullAfter(-1); }
};

TEST(LetterSettingsFromApp, LanguagesAndTexts) {
    AppSettings settings;
    EXPECT_EQ(letterLanguageSetting(settings), "de");
    settings.uiLang = "pl";
    EXPECT_EQ(letterLanguageSetting(settings), "pl");
    settings.uiLang.clear();
    EXPECT_EQ(letterLanguageSetting(settings), "de");
    settings.belLang = "DE";
    // The setting is matched without regard to case, and the card's "de-CH" adds no second
    // language beside "de".
    EXPECT_EQ(letterLanguageFor(settings, "de-CH"), (std::vector<std::string>{"de"}));
    settings.belLang = "xx";
    // An unknown setting falls back to "de"; the driver's "fr" then follows as the second
    // language.
    EXPECT_EQ(letterLanguageFor(settings, "fr"), (std::vector<std::string>{"de", "fr"}));

    settings.belLang = "de";
    settings.belCompany = "Nord";
    settings.belTexts["de"] = LetterTexts{"Eigene", "", ""};
    // The own text is stored under "de" but is found for "de-CH". "pl" has no own text and gets no
    // entry, and the repeated "de-CH" adds none, so one entry remains.
    const report::LetterSettings letter = letterSettingsFromApp(settings, "2024/03", 5, {"de-CH", "pl", "de-CH"});
    EXPECT_EQ(letter.company, "Nord");
    EXPECT_EQ(letter.letterDate, 5);
    ASSERT_EQ(letter.texts.size(), 1u);
    EXPECT_EQ(letter.texts.at("de-CH").intro, "Eigene");
    EXPECT_EQ(letterSettingsFromApp(AppSettings{}, "", 0, {}).languages, (std::vector<std::string>{"de"}));

    // An unknown language gets the German default texts, and "EN" below is accepted in capitals.
    EXPECT_NE(letterDefaultTextsJson("xx").find("{\"lang\":\"de\",\"intro\":\"bei der Auswertung"), std::string::npos);
    EXPECT_EQ(letterDefaultTextsJson("EN").rfind("{\"lang\":\"en\",", 0), 0u);
}

TEST(LetterDialog, CardInfo) {
    AppSettings settings;
    LetterDriverIdentity swiss{true, "CH123", "Urs", 10, "de", "L-9"};
    const std::string info = letterCardInfoJson(settings, swiss);
    // The letter is preselected in the regional "de-CH", while the two forms further down use
    // plain "de".
    EXPECT_NE(info.find("\"fromCard\":\"de-CH\""), std::string::npos) << info;
    EXPECT_NE(info.find("\"remembered\":\"\",\"preselect\":\"de-CH\",\"standardText\":{}"), std::string::npos);
    EXPECT_NE(info.find("\"formLanguages\":[\"bg\",\"cs\",\"da\",\"de\""), std::string::npos);
    EXPECT_NE(info.find("\"companyForm\":\"de\",\"driverForm\":\"de\""), std::string::npos);
    EXPECT_NE(info.find("\"licence\":\"L-9\",\"employedSince\":\"\",\"formSecond\":\"\"}"), std::string::npos);
    EXPECT_EQ(letterCardInfoJson(settings, LetterDriverIdentity{}), "{\"ok\":false}");

    // With an own German text, entries appear for "pl" and "fr" but none for "de". The language
    // remembered for card CH123 also wins over the one read from the card, and the employment date
    // is looked up by the same card number.
    settings.belTexts["de"] = LetterTexts{"Eigene", "", ""};
    settings.letterLangs.push_back(LetterLanguage{"CH123", "fr", "Urs"});
    settings.employedSince["CH123"] = "2019-04-01";
    const std::string own = letterCardInfoJson(settings, swiss);
    EXPECT_NE(own.find("\"pl\":[\"pl\"]"), std::string::npos) << own;
    EXPECT_NE(own.find("\"fr\":[\"fr\"]"), std::string::npos);
    EXPECT_EQ(own.find("\"de\":["), std::string::npos);
    EXPECT_NE(own.find("\"remembered\":\"fr\",\"preselect\":\"fr\""), std::string::npos);
    EXPECT_NE(own.find("\"employedSince\":\"2019-04-01\""), std::string::npos);
}

TEST(LetterDialog, FormData) {
    AppSettings settings;
    struct Case {
        const char* second;
        std::vector<std::string> languages;
    };
    // The second language is lowercased, and dropped when unknown or empty. One equal to the first
    // is kept, so "de" gives the form twice in German.
    const Case cases[] = {{"PL", {"de", "pl"}}, {"xx", {"de"}}, {"de", {"de", "de"}}, {"", {"de"}}};
    for (const Case& c : cases) {
        EXPECT_EQ(attestationFormData(settings, 1, c.second, "", "").languages, c.languages) << c.second;
    }
    // Only the YYYY-MM-DD shape with two-digit month and day is kept; anything else becomes empty.
    // Month 13 and day 32 are refused, but the day is not measured against its month, so 30
    // February stays as given.
    const std::pair<const char*, const char*> dates[] = {
        {"2019-04-01", "2019-04-01"}, {"01.04.2019", ""}, {"2019-4-1", ""},
        {"2019-13-01", ""},           {"2019-04-32", ""}, {"2026-02-30", "2026-02-30"}};
    for (const auto& [given, kept] : dates) {
        EXPECT_EQ(attestationFormData(settings, 1, "", "", given).employedSince, kept) << given;
    }
    settings.uiLang = "pl";
    settings.belPhone = "+49 1";
    const report::AttestationFields fields = attestationFormData(settings, 7, "", "X 1", "");
    EXPECT_EQ(fields.languages, (std::vector<std::string>{"pl"}));
    EXPECT_EQ(fields.phone, "+49 1");
    EXPECT_EQ(fields.documentNumber, "X 1");
    EXPECT_EQ(fields.issuedAt, 7);
}

TEST_F(Letters, DialogReadsTheCardFiles) {
    // The same file given twice still counts as one driver's card.
    const std::string info = letterInfoFromFile({files[0], files[0]});
    EXPECT_NE(info.find("{\"ok\":true,\"card\":\"DF00000123456789\",\"name\":\"Max Muster\""), std::string::npos)
        << info;
    EXPECT_EQ(letterInfoFromFile({temp.write("broken.ddd", "xx").string()}), "{\"ok\":false}");
}

TEST_F(Letters, LedgerRoundTrip) {
    LetterDriverIdentity identity;
    const InstructionLetter letter = buildInstructionLetter(files, "2024/03", out.string(), kRequest, {"de", "pl"}, &identity);
    ASSERT_TRUE(letter.ok) << letter.error;
    ASSERT_FALSE(letter.html.empty());
    EXPECT_FALSE(letter.keys.empty());
    EXPECT_TRUE(identity.valid);
    EXPECT_EQ(identity.name, "Max Muster");
    EXPECT_NE(letter.html.find("<div class=\"page\" lang=\"pl\">"), std::string::npos);

    // Passing the letter's keys limits the recording to what the letter names, so `warned` equals
    // their number.
    const std::string first = recordInstructions(files, "2024/03", out.string(), "Belehrung.pdf", kRequest, {"de", "pl"},
                                                 &letter.keys);
    const std::string ledger = ledgerPath(out.string());
    EXPECT_EQ(first, "{\"ok\":true,\"warned\":" + std::to_string(letter.keys.size()) + ",\"path\":\"" + ledger + "\"}");
    const std::string written = fileText(ledger);
    EXPECT_NE(written.find("Belehrung.pdf"), std::string::npos);
    EXPECT_NE(written.find("15.03.2024"), std::string::npos);

    // Recording again without keys covers everything found in the month. All of it is already in
    // the ledger, so nothing is added and the file stays identical to the byte.
    EXPECT_EQ(recordInstructions(files, "2024/03", out.string(), "Belehrung.pdf", kRequest, {"de", "pl"}),
              "{\"ok\":true,\"warned\":0,\"path\":\"" + ledger + "\"}");
    EXPECT_EQ(fileText(ledger), written);
    // Nothing left to warn about is a success with empty html, not an error; callers have to check
    // both. Another folder has its own ledger, so there the letter is written again.
    const InstructionLetter again = buildInstructionLetter(files, "2024/03", out.string(), kRequest, {"de"});
    EXPECT_TRUE(again.ok);
    EXPECT_TRUE(again.html.empty());
    EXPECT_FALSE(buildInstructionLetter(files, "2024/03", (temp.path() / "other").string(), kRequest, {"de"})
                     .html.empty());
    // Nothing named by the letter: nothing recorded.
    const std::vector<std::string> none;
    // An empty key list differs from leaving the argument out: it records nothing and creates no
    // ledger file, though the reply still gives the path.
    EXPECT_EQ(recordInstructions(files, "2024/03", (temp.path() / "other").string(), "x", kRequest, {}, &none),
              "{\"ok\":true,\"warned\":0,\"path\":\"" + ledgerPath((temp.path() / "other").string()) + "\"}");
    EXPECT_FALSE(fs::exists(ledgerPath((temp.path() / "other").string())));
}

TEST_F(Letters, CheckConsultsTheReportFoldersLedger) {
    AppSettings settings;
    settings.berichtFolder = out.string();
    settings.askEachTime = false;
    // True means nothing is left to warn about. March has unrecorded findings until the ledger is
    // written, while February has no card data at all.
    EXPECT_FALSE(instructionCheck(files, "2024/03", settings));
    EXPECT_TRUE(instructionCheck(files, "2024/02", settings));
    recordInstructions(files, "2024/03", out.string(), "Belehrung.pdf", kRequest, {});
    EXPECT_TRUE(instructionCheck(files, "2024/03", settings));
    // When the folder is asked for each time, the ledger in `berichtFolder` no longer counts, so
    // the recorded month is open again. Unreadable card files also give false.
    settings.askEachTime = true;
    EXPECT_FALSE(instructionCheck(files, "2024/03", settings));
    EXPECT_FALSE(instructionCheck({temp.write("broken.ddd", "xx").string()}, "", settings));
}

TEST_F(Letters, UnreadableLedgerStopsTheLetter) {
    // A folder in the ledger's place makes reading fail, whatever rights the test runs with. A
    // missing ledger is no error, as LedgerRoundTrip starts without one.
    fs::create_directories(out / kLedgerFileName);
    const InstructionLetter letter = buildInstructionLetter(files, "2024/03", out.string(), kRequest, {});
    EXPECT_FALSE(letter.ok);
    EXPECT_EQ(letter.error, "Das Belehrungsprotokoll konnte nicht gelesen werden: " + ledgerPath(out.string()));
    EXPECT_TRUE(letter.html.empty());
    AppSettings settings;
    settings.berichtFolder = out.string();
    settings.askEachTime = false;
    // With an unreadable ledger nothing can be shown as already warned, so the check answers
    // false.
    EXPECT_FALSE(instructionCheck(files, "2024/03", settings));
}

TEST_F(Letters, ExistingUtcLedgerKeepsItsClock) {
    report::LedgerTable table = report::readLedger({}, ';');
    // Puts an empty ledger with a UTC clock on disk before the first recording. The reply then
    // names that clock, whereas the reply for a new ledger in LedgerRoundTrip ends after the path.
    table.clock = tz::Zone{0, false};
    fs::create_directories(out);
    std::error_code ec;
    ASSERT_TRUE(writeFileAtomic(ledgerPath(out.string()), report::formatLedgerCsv(table, report::csvSeparator()), ec));
    const std::string reply = recordInstructions(files, "2024/03", out.string(), "B.pdf", kRequest, {"de"});
    EXPECT_NE(reply.find(",\"ledgerClock\":\"UTC\"}"), std::string::npos) << reply;
    const std::string ledger = fileText(ledgerPath(out.string()));
    // Only the header line is searched, because the clock has to be stated there and not merely
    // somewhere in the rows.
    EXPECT_NE(ledger.substr(0, ledger.find('\n')).find("UTC"), std::string::npos) << ledger;
    EXPECT_NE(ledger.find("15.03.2024"), std::string::npos);
}

TEST_F(Letters, FaultsAreReported) {
    const std::vector<std::string> broken{temp.write("broken.ddd", "not a card").string()};
    const InstructionLetter letter = buildInstructionLetter(broken, "", out.string(), kRequest, {});
    EXPECT_FALSE(letter.ok);
    EXPECT_EQ(letter.error.rfind("Auswertung fehlgeschlagen", 0), 0u);
    EXPECT_EQ(recordInstructions(broken, "", out.string(), "x", kRequest, {}).rfind("{\"ok\":false,\"error\":", 0), 0u);
    EXPECT_FALSE(buildAttestation(broken, "", {}, kRequest, "", "", "").ok);

    // Writing fails after ten bytes. The simulation ends before the checks, and no partly written
    // ledger may remain under the final name.
    platform::simulateDiskFullAfter(10);
    const std::string full = recordInstructions(files, "2024/03", out.string(), "x", kRequest, {});
    platform::simulateDiskFullAfter(-1);
    EXPECT_EQ(full, "{\"ok\":false,\"error\":\"Datenträger voll: " + ledgerPath(out.string()) + "\"}");
    EXPECT_FALSE(fs::exists(ledgerPath(out.string())));
}

TEST_F(Letters, AttestationOfTheGaps) {
    LetterDriverIdentity identity;
    // The form covers the days without card data. The employment date goes in as 2019-04-01 and is
    // printed as 01.04.2019.
    const Attestation form =
        buildAttestation(files, "2024/03", report::AttestationChoice{"urlaub", "pl"}, kRequest, "pl", "", "2019-04-01",
                         &identity);
    ASSERT_TRUE(form.ok) << form.error;
    EXPECT_TRUE(identity.valid);
    EXPECT_NE(form.html.find("<div class=\"sheet\" lang=\"pl\">"), std::string::npos);
    EXPECT_NE(form.html.find("<span class=\"vl\">01.04.2019</span>"), std::string::npos);
    LetterDriverIdentity later;
    // A month without a gap to attest gives empty html, but the driver's identity is filled in all
    // the same.
    EXPECT_TRUE(buildAttestation(files, "2023/01", {}, kRequest, "", "", "", &later).html.empty());
    EXPECT_TRUE(later.valid);
}

}  // namespace
