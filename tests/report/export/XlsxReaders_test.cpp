// The written workbooks as other programs read them: a strict XLSX reader (openpyxl), the ZIP
// test of Python and one headless LibreOffice conversion of all workbooks per run. Skips when
// the tools are not installed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "ddd/common/FileRead.h"
#include "ddd/report/export/DriverWorkbook.h"
#include "ddd/report/export/VehicleWorkbook.h"
#include "ddd/report/model/ReportBuild.h"
#include "ddd/tacho/CardDownload.h"
#include "ddd/tacho/VuParse.h"
#include "ddd/tz/Clock.h"
#include "ddd/vehicle/VehicleBuild.h"
#include "tests/report/export/DriverFixture.h"
#include "tests/report/export/VehicleFixture.h"
#include "tests/support/Corpus.h"
#include "tests/support/SourceDir.h"
#include "tests/support/TempDir.h"
#include "tests/support/ZipRead.h"

namespace {

namespace fs = std::filesystem;
using namespace ddd::report;

// Reads in binary mode so that line ends stay as written. A file that cannot be opened gives an
// empty string, which lets the failure messages below call this without a check.
std::string readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Wraps a path for the shell, so that spaces in it do not split the argument. The path itself must
// not contain a single quote.
std::string quoted(const fs::path& path) { return "'" + path.string() + "'"; }

// Asks for the module with the same interpreter path that the test runs later; another python3 on
// the search path could have other modules.
bool toolsPresent() {
    return std::system("/usr/bin/python3 -c 'import openpyxl' >/dev/null 2>&1") == 0 &&
           std::system("command -v soffice >/dev/null 2>&1") == 0;
}

// One workbook on its way through the readers. The name becomes the file name and, after the
// conversion, the start of the CSV names, so it must be unique within the run.
struct Book {
    std::string name;  // file name without ".xlsx"
    std::string bytes;
    std::vector<std::string> sheets;  // expected tab names; empty: those of the package
};

// The whole-period workbook of every real card and the workbook of every real vehicle unit of
// the corpus, when there is one.
void addCorpusBooks(std::vector<Book>& books) {
    // Collects the downloads of one vehicle first, as its model is built from all of them
    // together. The sorted map also gives the units a fixed order and thereby stable numbers.
    std::map<std::string, std::vector<ddd::VehicleUnitFile>> units;
    int cards = 0;
    for (const auto& path : ddd::testing::corpusFiles({".ddd", ".tgd", ".v1b", ".esm"})) {
        std::vector<std::uint8_t> bytes;
        std::error_code ec;
        // Unreadable and empty files are passed over. The check for empty must come before the
        // look at the first byte.
        if (!ddd::readFileBytes(path, bytes, ec, ddd::kReadLimit) || bytes.empty()) continue;
        // Files that begin with 0x76 go to the vehicle unit parser; the rest is tried as a card
        // and dropped if it is no driver card.
        if (bytes[0] == 0x76) {
            ddd::VehicleUnitFile file(bytes, ddd::parseVuDownload(bytes));
            // The VIN groups the files, with the plate as a substitute when it is empty. The key
            // has to be taken before the file is moved into the map.
            const std::string key =
                file.download.vin.empty() ? file.download.plate : file.download.vin;
            units[key].push_back(std::move(file));
            continue;
        }
        auto parsed = ddd::parseCardDownload(bytes);
        if (!std::holds_alternative<ddd::DriverCardFile>(parsed)) continue;
        const auto& card = std::get<ddd::DriverCardFile>(parsed);
        // The model is built from a pointer to the card, which lives until the end of this pass.
        // The workbook is therefore finished in the same pass and only its bytes are kept.
        const ReportModel model = buildReportModel({&card}, RuleSet::eu, 1, nullptr, 0);
        WorkbookRequest whole;
        whole.wholePeriod = true;
        books.push_back({"card" + std::to_string(cards++), buildDriverWorkbook(model, whole), {}});
    }
    int index = 0;
    for (const auto& [key, files] : units) {
        books.push_back(
            {"unit" + std::to_string(index++),
             buildVehicleWorkbook(ddd::vehicle::buildVehicleModel(files), {"", "de", 0}),
             {}});
    }
}

class XlsxReaders : public ::testing::Test {
  protected:
    void SetUp() override {
        // The skip leaves SetUp at once, so neither the clock is fixed nor the test body run.
        // TearDown is still called.
        if (!toolsPresent()) GTEST_SKIP() << "python3-openpyxl or libreoffice-calc-nogui missing";
        ddd::testing::useFixedClock(0);
    }
    void TearDown() override { ddd::testing::restoreDisplayClock(); }
};

TEST_F(XlsxReaders, WorkbooksOpenInOpenpyxlAndLibreOffice) {
    const ddd::testing::TempDir dir;
    const ReportModel model = ddd::testing::threeMonthModel();
    WorkbookRequest whole;
    whole.wholePeriod = true;
    whole.generatedAt = ddd::testing::utc(2024, 6, 1);
    std::vector<Book> books = {
        {"driver",
         buildDriverWorkbook(model, whole),
         {"Bericht", "Arbeitsschichten", "Verstöße", "Nicht bewertbare Zeiträume", "Prognose",
          "Tätigkeiten", "Fahrzeuge", "Länder", "Ereignisse", "Kontrollen", "Sonderfälle"}},
        {"failed", buildDriverWorkbook(failedModel("x"), whole), {"Bericht"}},
        {"vehicle",
         buildVehicleWorkbook(ddd::testing::marchVehicle(true), {"", "de", whole.generatedAt}),
         {"Fahrzeug-Auswertung", "Fahren ohne Karte", "Kilometerstand", "Kartensitzungen",
          "Ereignisse und Störungen", "Geschwindigkeit"}},
    };
    addCorpusBooks(books);
    for (Book& book : books) {
        // Corpus books have no known tab list. They take the one from their own package, which
        // turns the later checks into a comparison of what was written with what the other
        // programs see.
        if (book.sheets.empty()) book.sheets = ddd::testing::xlsxSheetNames(book.bytes);
        EXPECT_FALSE(book.sheets.empty()) << book.name;
    }
    std::string paths;
    for (const Book& book : books) {
        const fs::path path = dir.write(book.name + ".xlsx", book.bytes);
        // The paths are gathered into one argument list with a leading blank each, so that the
        // script and LibreOffice start once and not per book.
        paths += " " + quoted(path);
        EXPECT_EQ(
            std::system(("/usr/bin/python3 -m zipfile -t " + quoted(path) + " >/dev/null").c_str()),
            0)
            << book.name;
    }

    const fs::path facts = dir.path() / "facts.txt";
    const fs::path script = ddd::testing::sourceDir() / "tests/report/export/xlsx_facts.py";
    // Error output goes to the same file as the facts, so a traceback of the script shows up in
    // the failure message. The run ends here on failure because the checks below read that file.
    ASSERT_EQ(
        std::system(("/usr/bin/python3 " + quoted(script) + paths + " >" + quoted(facts) + " 2>&1")
                        .c_str()),
        0)
        << readAll(facts);
    const std::string seen = readAll(facts);
    // The report sheet has no frozen rows and no filter, unlike the table sheet in the next check,
    // which is frozen at A9 and filtered from A8 on.
    EXPECT_NE(seen.find("sheet Bericht|None|None|None|"), std::string::npos) << seen;
    EXPECT_NE(seen.find("sheet Arbeitsschichten|A9|A8:O"), std::string::npos) << seen;
    EXPECT_NE(seen.find("|$8:$8|"), std::string::npos) << seen;
    EXPECT_NE(seen.find("fmt [$-407]mmmm yyyy"), std::string::npos) << seen;
    EXPECT_NE(seen.find("fmt [hh]:mm"), std::string::npos) << seen;
    // The stored value is a fraction of a day; together with the format it must be read as a
    // duration of 7 hours 45 minutes.
    EXPECT_NE(seen.find("cell Arbeitsschichten!E10 [hh]:mm 7:45:00"), std::string::npos) << seen;
    for (const Book& book : books) {
        for (const std::string& sheet : book.sheets) {
            EXPECT_NE(seen.find("sheet " + sheet + "|"), std::string::npos) << sheet;
        }
    }

    const fs::path out = dir.path() / "csv";
    // A profile of its own keeps the conversion apart from the user's settings and from an
    // instance that is already running, which could otherwise take over the call.
    const fs::path profile = dir.path() / "profile";
    // The last value of the filter options, -1, asks for one CSV file per sheet, named after
    // workbook and tab. The loop below depends on that naming.
    const std::string convert =
        "cd " + quoted(dir.path()) + " && soffice --headless -env:UserInstallation=file://" +
        profile.string() +
        " --convert-to 'csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,true,false,"
        "false,-1' --outdir " +
        quoted(out) + paths + " >" + quoted(dir.path() / "soffice.txt") + " 2>&1";
    ASSERT_EQ(std::system(convert.c_str()), 0) << readAll(dir.path() / "soffice.txt");
    for (const Book& book : books) {
        for (const std::string& sheet : book.sheets) {
            EXPECT_TRUE(fs::exists(out / (book.name + "-" + sheet + ".csv")))
                << book.name << "-" << sheet << "\n"
                << readAll(dir.path() / "soffice.txt");
        }
    }
    // The CSV holds the displayed text, not the stored number, so this also proves that
    // LibreOffice applies the format.
    EXPECT_NE(readAll(out / "driver-Arbeitsschichten.csv").find(",07:45,"), std::string::npos);
    // The difference can be followed in the row itself: 1050 - 1100 = -50. A negative distance
    // must survive the export.
    EXPECT_NE(readAll(out / "vehicle-Kilometerstand.csv").find("31.03.2024,1100,1050,-50,01:35"),
              std::string::npos)
        << readAll(out / "vehicle-Kilometerstand.csv");
    EXPECT_NE(readAll(out / "vehicle-Kartensitzungen.csv").find("noch gesteckt"),
              std::string::npos);
}

}  // namespace
