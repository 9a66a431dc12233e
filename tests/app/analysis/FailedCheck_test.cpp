// A download changed after it was made (its signature check fails) beside a genuine download of
// the same card or unit: opened at either file, the analysis is that of the genuine one alone, the
// changed one is named with its verdict in the view's reply, the printed report, the workbook, the
// sources listing and the export of all drivers, and the badge speaks for what was analysed.
// Opened on its own, the changed download is analysed under its own verdict.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "ddd/app/analysis/DriverAnalysis.h"
#include "ddd/app/analysis/DriverReportEntry.h"
#include "ddd/app/analysis/VehicleOpen.h"
#include "ddd/app/documents/ExportRequests.h"
#include "ddd/app/print/ReportPlanRun.h"
#include "ddd/app/print/ReportCache.h"
#include "ddd/app/settings/ArchiveInstance.h"
#include "ddd/app/settings/SettingsStore.h"
#include "ddd/archive/FileFacts.h"
#include "ddd/archive/FileStat.h"
#include "ddd/archive/FleetCardPayload.h"
#include "ddd/archive/VerifyStore.h"
#include "ddd/common/Text.h"
#include "ddd/platform/ReadHook.h"
#include "ddd/report/export/VehicleWorkbook.h"
#include "ddd/report/render/VuReport.h"
#include "ddd/vehicle/VehicleMonth.h"
#include "ddd/common/FileRead.h"
#include "ddd/common/PageSentences.h"
#include "ddd/report/model/SourceFacts.h"
#include "ddd/tacho/CardContainer.h"
#include "ddd/tacho/CardDownload.h"
#include "ddd/tacho/GroupVerdicts.h"
#include "ddd/tacho/VerifyDownload.h"
#include "ddd/tacho/VerifyVu.h"
#include "tests/support/CardWriter.h"
#include "tests/support/Corpus.h"
#include "tests/support/JsonRead.h"
#include "tests/support/OncePerInput.h"
#include "tests/support/OpenDownloads.h"
#include "tests/support/SanitizerRows.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/Settled.h"
#include "tests/support/Waits.h"
#include "tests/support/SignedDownloads.h"
#include "tests/support/TempDir.h"
#include "tests/support/VuWriter.h"
#include "tests/support/ZipRead.h"

namespace ddd::app::failed_check {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

const std::string kLine = "Neu.ddd: nach dem Download verändert (Signaturprüfung fehlgeschlagen), nicht ausgewertet";
// A download analysed although its check fails, since no other download of the driver passes.
const std::string kChangedLine =
    "Neu.ddd: Signatur ungültig, nach dem Download verändert oder beschädigt; trotzdem ausgewertet";

class FailedCheck : public ::testing::Test {
  protected:
    testing::TempDir temp;
    testing::ScopedEnv appData{"APPDATA", (temp.path() / "appdata").string()};
    int round = 0;
    void SetUp() override { archive::setFileArchiveFolder({}); }
    void TearDown() override {
        sign::setVerdictLookup({});
        archive::setFileArchiveFolder({});
    }

    // A folder with the genuine older download "Alt.ddd" and the changed newer one "Neu.ddd", and
    // one with each alone.
    struct Folders {
        fs::path group, genuine, changed;
    };
    Folders write(const Bytes& older, const Bytes& changed) {
        const fs::path base = temp.path() / ("r" + std::to_string(++round));
        testing::writeFileBytes(base / "group" / "Alt.ddd", older);
        testing::writeFileBytes(base / "group" / "Neu.ddd", changed);
        testing::writeFileBytes(base / "genuine" / "Alt.ddd", older);
        testing::writeFileBytes(base / "changed" / "Neu.ddd", changed);
        return {base / "group", base / "genuine", base / "changed"};
    }

    void expectDriverSetAside(const Bytes& older, const Bytes& changed, const std::string& genuineCode);
    void expectDriverNamedUnchecked(const Bytes& genuine, const Bytes& unchecked);
    // The report of the files the view holds and whether their workbook names the line looked for;
    // made once per distinct list of files of a group, whichever file it was opened at.
    struct GroupDocuments {
        std::string html;
        bool workbookNamed = false;
    };
    using DocumentsOfFiles = testing::OncePerInput<std::vector<std::string>, GroupDocuments>;
    // The documents of the group opened at `openedName` (report, workbook, sources listing) name
    // `line`; gives the report.
    std::string expectDocumentsName(const Folders& f, const char* openedName, const std::vector<std::string>& files,
                                    const std::string& line, DocumentsOfFiles& documents);
    // The export of all drivers of the group's folder names `line`.
    void expectExportNames(const Folders& f, const std::string& line);
    void expectVehicleSetAside(const Bytes& older, const Bytes& changed, const std::string& genuineCode);
    void expectVehicleNamedUnchecked(const Bytes& genuine, const Bytes& unchecked);
};

// True when the vehicle's report and workbook, of the whole model and of its first month, name
// `line`; a failure names the document.
void expectVehicleDocumentsName(const vehicle::VehicleModel& model, const std::string& line) {
    for (const std::string& period : {std::string(), vehicle::monthKeys(model).front()}) {
        report::VehicleReportOptions options;
        options.periodKey = period;
        EXPECT_NE(report::renderVehicleHtml(model, options).find(line), std::string::npos)
            << "the vehicle report does not name it " << period;
        const std::string book = report::buildVehicleWorkbook(model, options);
        bool named = false;
        for (const std::string& sheet : testing::xlsxSheetNames(book)) {
            for (const auto& row : testing::xlsxSheetRows(book, sheet))
                named = named || std::find(row.begin(), row.end(), line) != row.end();
        }
        EXPECT_TRUE(named) << "the vehicle workbook does not name it " << period;
    }
}

testing::JsonValue parsed(const std::string& text) {
    auto json = testing::parseJson(text);
    EXPECT_TRUE(json && (*json)["ok"].boolean) << text.substr(0, 300);
    return json ? std::move(*json) : testing::JsonValue{};
}

const testing::JsonValue* namedSource(const testing::JsonValue& json, const std::string& name) {
    const testing::JsonValue& files = json["sourceFiles"];
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (files[i]["name"].text == name) return &files[i];
    }
    return nullptr;
}

std::string contentsBelow(const fs::path& folder) {
    std::string all;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        all += text.str();
    }
    return all;
}

bool workbookNames(const std::vector<std::string>& files, const fs::path& target, const std::string& line) {
    const ExportResult result = exportXlsxWhole(files, target.string());
    EXPECT_TRUE(result.ok) << result.error;
    const Bytes bytes = readFileOrEmpty(target.string());
    for (const auto& row : testing::xlsxSheetRows(std::string(bytes.begin(), bytes.end()), "Bericht")) {
        if (std::find(row.begin(), row.end(), line) != row.end()) return true;
    }
    return false;
}

std::string FailedCheck::expectDocumentsName(const Folders& f, const char* openedName,
                                             const std::vector<std::string>& files, const std::string& line,
                                             DocumentsOfFiles& documents) {
    const GroupDocuments& made = documents(files, [&] {
        return GroupDocuments{renderDriverReport(files, ""),
                              workbookNames(files, f.group.parent_path() / (std::string(openedName) + ".xlsx"), line)};
    });
    EXPECT_NE(made.html.find(line), std::string::npos) << "the report does not name it";
    EXPECT_TRUE(made.workbookNamed) << "the workbook does not name it";
    const std::string sources = provenanceTextFor((f.group / openedName).string(), "", 0, &files, {});
    EXPECT_NE(sources.find(line), std::string::npos) << "the sources listing does not name it";
    return made.html;
}

// The export of all drivers of the folder into `out`, its documents as HTML.
report::DriverReportRun exportAllOf(const fs::path& folder, const fs::path& out) {
    report::DriverReportRunOptions options;
    options.writeHtml = true;
    return report::runDriverReportPlanWith(folder.string(), out.string(), options, {},
                                           [](const std::string&, const std::string&) { return true; });
}

void FailedCheck::expectExportNames(const Folders& f, const std::string& line) {
    const fs::path out = f.group.parent_path() / "export";
    const report::DriverReportRun run = exportAllOf(f.group, out);
    ASSERT_TRUE(run.ok) << run.error;
    EXPECT_NE(contentsBelow(out).find(line), std::string::npos) << "the export of all drivers does not name it";
}

void FailedCheck::expectDriverSetAside(const Bytes& older, const Bytes& changed, const std::string& genuineCode) {
    ASSERT_EQ(sign::verifyDownload(changed).status, "tampered") << "the fixture is no changed download";
    const Folders f = write(older, changed);
    AnalysisRequest single;
    const testing::JsonValue alone = parsed(gatherDriverFiles((f.genuine / "Alt.ddd").string(), false, &single, {}));
    DocumentsOfFiles documents;
    for (const char* openedName : {"Alt.ddd", "Neu.ddd"}) {
        SCOPED_TRACE(std::string("opened at ") + openedName);
        AnalysisRequest r;
        const testing::JsonValue json = parsed(gatherDriverFiles((f.group / openedName).string(), false, &r, {}));
        for (const char* key : {"driver", "card", "periodBeg", "periodEnd", "period"})
            EXPECT_EQ(json[key].text, alone[key].text) << key;
        EXPECT_EQ(json["filesMerged"].number, 1);
        EXPECT_EQ(json["shifts"].size(), alone["shifts"].size());
        EXPECT_EQ(json["coverageGaps"].size(), alone["coverageGaps"].size());
        const testing::JsonValue* set = namedSource(json, "Neu.ddd");
        ASSERT_NE(set, nullptr) << "the changed download is not named";
        EXPECT_EQ((*set)["state"].text, "tampered");
        EXPECT_FALSE((*set)["complete"].boolean);
        ASSERT_NE(namedSource(json, "Alt.ddd"), nullptr);
        EXPECT_EQ((*namedSource(json, "Alt.ddd"))["state"].text, "used");
        // The badge speaks for the download analysed.
        EXPECT_EQ(json["verify"]["code"].text, genuineCode);
        EXPECT_FALSE(json["verify"]["tamperEvidence"].boolean);

        ASSERT_EQ(r.files.size(), 2u) << "the view's documents read both files";
        const std::string html = expectDocumentsName(f, openedName, r.files, kLine, documents);
        EXPECT_NE(html.find("Die Auswertung ist möglicherweise unvollständig"), std::string::npos);
    }
    expectExportNames(f, kLine);

    // Alone, the changed download is analysed under its own verdict.
    AnalysisRequest r;
    const testing::JsonValue own = parsed(gatherDriverFiles((f.changed / "Neu.ddd").string(), false, &r, {}));
    EXPECT_EQ(own["verify"]["code"].text, "tampered");
    EXPECT_TRUE(own["verify"]["tamperEvidence"].boolean);
    EXPECT_EQ((*namedSource(own, "Neu.ddd"))["state"].text, "used");
    // Its verdict goes with everything written of it: the report, the workbook, the sources
    // listing and every file of the export of all drivers that speaks of its sources.
    ASSERT_EQ(r.files.size(), 1u);
    const std::string line = kChangedLine;
    EXPECT_NE(renderDriverReport(r.files, "").find(line), std::string::npos) << "the report does not name it";
    EXPECT_TRUE(workbookNames(r.files, f.changed.parent_path() / "changed.xlsx", line)) << "the workbook does not name it";
    EXPECT_NE(provenanceTextFor((f.changed / "Neu.ddd").string(), "", 0, &r.files, {}).find(line), std::string::npos)
        << "the sources listing does not name it";
    const fs::path changedOut = f.changed.parent_path() / "export-changed";
    const report::DriverReportRun changedRun = exportAllOf(f.changed, changedOut);
    ASSERT_TRUE(changedRun.ok) << changedRun.error;
    ASSERT_GT(changedRun.htmlWritten, 0u);
    for (const auto& entry : fs::recursive_directory_iterator(changedOut)) {
        const std::string name = entry.path().filename().string();
        if (!entry.is_regular_file() || !(name.ends_with("_Quellen.txt") || name.ends_with(".html"))) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        EXPECT_NE(text.str().find(line), std::string::npos) << entry.path() << " does not name the verdict";
    }
}

const std::map<std::string, std::string> kUncheckedWords = {
    {"no_signatures", "keine Signaturen"},
    {"unknown_root", "unbekanntes Wurzelzertifikat"},
    {"expired", "Zertifikat abgelaufen"},
    {"unreadable", "Zertifikat fehlt oder ist nicht verwendbar"},
};

void FailedCheck::expectDriverNamedUnchecked(const Bytes& genuine, const Bytes& unchecked) {
    const FileVerification v = sign::verifyDownload(unchecked);
    ASSERT_TRUE(sign::cannotBeChecked(v)) << v.status;
    ASSERT_EQ(sign::verifyDownload(genuine).status, "authentic");
    const std::string line = "Neu.ddd: Echtheit nicht prüfbar (" + kUncheckedWords.at(v.status) + "), mit ausgewertet";
    const Folders f = write(genuine, unchecked);
    DocumentsOfFiles documents;
    for (const char* openedName : {"Alt.ddd", "Neu.ddd"}) {
        SCOPED_TRACE(std::string("opened at ") + openedName);
        AnalysisRequest r;
        const testing::JsonValue json = parsed(gatherDriverFiles((f.group / openedName).string(), false, &r, {}));
        EXPECT_EQ(json["filesMerged"].number, 2) << "a download that cannot be checked is analysed";
        const testing::JsonValue* named = namedSource(json, "Neu.ddd");
        ASSERT_NE(named, nullptr);
        EXPECT_EQ((*named)["state"].text, "used");
        EXPECT_EQ((*named)["unchecked"].text, v.status);
        EXPECT_FALSE((*named)["complete"].boolean);
        EXPECT_EQ((*namedSource(json, "Alt.ddd"))["unchecked"].text, "");
        // The badge names the file's verdict and never says nothing hints at a change.
        EXPECT_EQ(json["verify"]["code"].text, v.status);
        EXPECT_EQ(json["verify"]["summary"].text, std::string(sentence::kVerifyUncheckedBeside));
        EXPECT_EQ(json["verify"]["summary"].text.find("kein Hinweis"), std::string::npos);
        ASSERT_EQ(r.files.size(), 2u);
        const std::string html = expectDocumentsName(f, openedName, r.files, line, documents);
        EXPECT_EQ(html.find("kein Hinweis auf eine Veränderung"), std::string::npos);
    }
    expectExportNames(f, line);
    // Alone, it is analysed under its own verdict, which names nothing beside it.
    AnalysisRequest r;
    const testing::JsonValue own = parsed(gatherDriverFiles((f.changed / "Neu.ddd").string(), false, &r, {}));
    EXPECT_EQ(own["verify"]["code"].text, v.status);
    EXPECT_EQ(own["verify"]["summary"].text, sign::verificationSummaryDe(v));
    EXPECT_EQ((*namedSource(own, "Neu.ddd"))["unchecked"].text, "");
}

// The vehicle of the download at `file`, which opens.
OpenedVehicle openedAt(const fs::path& file) {
    OpenedVehicle o = openVehicle(file.string(), {}, {}, nullptr);
    EXPECT_TRUE(o.ok && o.model) << file << ": " << o.message;
    return o;
}

void FailedCheck::expectVehicleSetAside(const Bytes& older, const Bytes& changed, const std::string& genuineCode) {
    ASSERT_EQ(sign::verifyDownload(changed).status, "tampered") << "the fixture is no changed download";
    const Folders f = write(older, changed);
    const OpenedVehicle alone = openedAt(f.genuine / "Alt.ddd");
    ASSERT_TRUE(alone.ok);
    for (const char* openedName : {"Alt.ddd", "Neu.ddd"}) {
        SCOPED_TRACE(std::string("opened at ") + openedName);
        const OpenedVehicle o = openedAt(f.group / openedName);
        ASSERT_TRUE(o.ok);
        EXPECT_EQ(o.files, std::vector<std::string>{(f.group / "Alt.ddd").string()});
        EXPECT_EQ(o.model->downloads, alone.model->downloads);
        EXPECT_EQ(o.model->daysDownloaded, alone.model->daysDownloaded);
        const testing::JsonValue json = parsed(vehicleOpenReply(o));
        const testing::JsonValue& set = json["search"]["setAside"];
        ASSERT_EQ(set.size(), 1u);
        EXPECT_EQ(set[0]["name"].text, "Neu.ddd");
        EXPECT_EQ(set[0]["reason"].text, "tampered");
        EXPECT_EQ(json["verify"]["code"].text, genuineCode);
        EXPECT_FALSE(json["verify"]["tamperEvidence"].boolean);
        // The vehicle's report and workbook, of the whole model and of a month.
        expectVehicleDocumentsName(*o.model, kLine);
        EXPECT_TRUE(o.model->namedSources.empty()) << "the genuine download analysed is named";
    }
    // Alone, the changed download is analysed under its own verdict, which its documents name.
    const OpenedVehicle own = openedAt(f.changed / "Neu.ddd");
    ASSERT_TRUE(own.ok);
    const testing::JsonValue json = parsed(vehicleOpenReply(own));
    EXPECT_EQ(json["verify"]["code"].text, "tampered");
    EXPECT_EQ(json["search"]["setAside"].size(), 0u);
    ASSERT_EQ(own.model->namedSources.size(), 1u);
    EXPECT_TRUE(own.model->namedSources[0].failedCheck);
    expectVehicleDocumentsName(*own.model, kChangedLine);
}

// The verdict of the download through the lookup in force, as the analysis asks for it.
FileVerification checkedAsTheAnalysisChecks(const Bytes& bytes) {
    return sign::downloadVerdicts({"download.ddd"}, {bytes}, {std::nullopt}).front();
}

void FailedCheck::expectVehicleNamedUnchecked(const Bytes& genuine, const Bytes& unchecked) {
    const FileVerification v = checkedAsTheAnalysisChecks(unchecked);
    ASSERT_TRUE(sign::cannotBeChecked(v)) << v.status;
    ASSERT_EQ(checkedAsTheAnalysisChecks(genuine).status, "authentic");
    const std::string line = "Neu.ddd: Echtheit nicht prüfbar (" + kUncheckedWords.at(v.status) + "), mit ausgewertet";
    const Folders f = write(genuine, unchecked);
    const OpenedVehicle alone = openedAt(f.genuine / "Alt.ddd");
    ASSERT_TRUE(alone.ok);
    for (const char* openedName : {"Alt.ddd", "Neu.ddd"}) {
        SCOPED_TRACE(std::string("opened at ") + openedName);
        const OpenedVehicle o = openedAt(f.group / openedName);
        ASSERT_TRUE(o.ok);
        EXPECT_EQ(o.files.size(), 2u) << "a download that cannot be checked is analysed";
        EXPECT_TRUE(o.setAside.empty());
        // The copy holds the genuine download's data: the figures are the genuine ones.
        EXPECT_EQ(o.model->daysDownloaded, alone.model->daysDownloaded);
        EXPECT_EQ(o.model->drivenKm(), alone.model->drivenKm());
        EXPECT_EQ(o.model->log.size(), alone.model->log.size());
        ASSERT_EQ(o.model->namedSources.size(), 1u);
        EXPECT_EQ(o.model->namedSources[0].name, "Neu.ddd");
        EXPECT_EQ(o.model->namedSources[0].unchecked, v.status);
        const testing::JsonValue json = parsed(vehicleOpenReply(o));
        const testing::JsonValue& named = json["search"]["sourceFiles"];
        ASSERT_EQ(named.size(), 1u);
        EXPECT_EQ(named[0]["name"].text, "Neu.ddd");
        EXPECT_EQ(named[0]["state"].text, "used");
        EXPECT_EQ(named[0]["unchecked"].text, v.status);
        // The badge names the file's verdict; its sentence, that the file is named among the
        // sources, is true.
        EXPECT_EQ(json["verify"]["code"].text, v.status);
        EXPECT_EQ(json["verify"]["summary"].text, std::string(sentence::kVerifyUncheckedBeside));
        expectVehicleDocumentsName(*o.model, line);
        EXPECT_EQ(report::renderVehicleHtml(*o.model, {}).find("kein Hinweis auf eine Veränderung"), std::string::npos);
    }
    // Alone, it is analysed under its own verdict, which names nothing beside it.
    const OpenedVehicle own = openedAt(f.changed / "Neu.ddd");
    ASSERT_TRUE(own.ok);
    EXPECT_TRUE(own.model->namedSources.empty());
    const testing::JsonValue json = parsed(vehicleOpenReply(own));
    EXPECT_EQ(json["verify"]["code"].text, v.status);
    EXPECT_EQ(json["search"]["sourceFiles"].size(), 0u);
}

// The bytes with one bit flipped at `offset` of the value of the first record (fid, appendix).
Bytes flippedInRecord(Bytes bytes, std::uint16_t fid, std::uint8_t appendix, std::size_t offset) {
    const auto split = readTlvRecords(bytes);
    const auto& container = std::get<TlvContainer>(split);
    for (const TlvRecord& record : container.records) {
        if (record.fid != fid || record.appendix != appendix) continue;
        const std::size_t at = static_cast<std::size_t>(record.value - bytes.data()) + offset;
        Bytes out = bytes;
        out[at] ^= 0x01;
        return out;
    }
    ADD_FAILURE() << "no record " << fid;
    return bytes;
}

Bytes flippedAt(Bytes bytes, std::size_t at) {
    bytes.at(at) ^= 0x01;
    return bytes;
}

std::size_t offsetOf(const Bytes& bytes, const std::string& text) {
    const auto it = std::search(bytes.begin(), bytes.end(), text.begin(), text.end());
    EXPECT_NE(it, bytes.end()) << text;
    return static_cast<std::size_t>(it - bytes.begin());
}

testing::DriverCardSpec cardSpec(bool gen2, std::size_t days) {
    testing::DriverCardSpec spec;
    spec.gen2 = gen2;
    spec.days = testing::sampleDays(testing::kDay2024, days);
    spec.lastDownload = testing::kDay2024 + static_cast<std::int64_t>(days + 1) * 86400;
    return spec;
}

// The test hierarchy's second-generation certificates carry their keys, so a changed record of the
// second application shows without the European roots; a first-generation change needs them, and
// the real downloads below show it.
TEST_F(FailedCheck, ChangedCardDownloadsBesideGenuineOnes) {
    struct Case {
        const char* name;
        std::uint16_t fid;
        std::size_t offset;
    };
    const Case cases[] = {
        {"activity", 0x0504, 19},     {"vehicles used", 0x0505, 20}, {"places", 0x0506, 10},
        {"events", 0x0502, 5},        {"identification", 0x0520, 100}, {"driving licence", 0x0521, 40},
    };
    const Bytes older = testing::signCardDownload(testing::driverCardDownload(cardSpec(true, 7)));
    const Bytes newer = testing::signCardDownload(testing::driverCardDownload(cardSpec(true, 14)));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectDriverSetAside(older, flippedInRecord(newer, c.fid, 2, c.offset), "unknown_root");
    }
}

testing::VuSpec unitSpec(bool gen2, int days) {
    const testing::TestHierarchy& pki = testing::testHierarchy();
    testing::VuSpec spec;
    spec.vin = "WDB96340310123456";
    spec.nation = 0x0D;
    spec.plate = "B-XY 4711";
    spec.memberStateCertificate = gen2 ? pki.gen2MemberCert : pki.gen1MemberCert;
    spec.vuCertificate = gen2 ? pki.gen2VuCert : pki.gen1VuCert;
    const std::uint32_t first = 1704067200;  // 2024-01-01
    spec.currentTime = first + static_cast<std::uint32_t>(days) * 86400 + 600;
    for (int d = 0; d < days; ++d) {
        spec.days.push_back({.date = first + static_cast<std::uint32_t>(d) * 86400,
                             .odometerMidnight = 1000u + static_cast<std::uint32_t>(d) * 100,
                             .activityWords = {testing::changeWord(0, 0), testing::changeWord(480, 3),
                                               testing::changeWord(720, 0)}});
    }
    return spec;
}

Bytes signedUnit(const testing::VuSpec& spec, bool gen2) {
    return gen2 ? testing::signVuGen2(testing::writeVuGen2(spec)) : testing::signVuGen1(testing::writeVuGen1(spec));
}

// Second generation: the test hierarchy's unit certificate carries its key (a first-generation
// change needs the European roots; the real downloads below show it).
TEST_F(FailedCheck, ChangedUnitDownloadsBesideGenuineOnes) {
    for (const bool gen2 : {true}) {
        const testing::VuSpec older = unitSpec(gen2, 2), newer = unitSpec(gen2, 4);
        const Bytes genuine = signedUnit(older, gen2), download = signedUnit(newer, gen2);
        const std::size_t overview =
            gen2 ? testing::vuGen2Overview(newer).size() : testing::vuGen1Overview(newer).size();
        {
            SCOPED_TRACE("activity");
            expectVehicleSetAside(genuine, flippedAt(download, overview + 40), "unknown_root");
        }
        {
            SCOPED_TRACE("plate");
            expectVehicleSetAside(genuine, flippedAt(download, offsetOf(download, "4711") + 1), "unknown_root");
        }
    }
}

// The verdicts as the program's, but with the test hierarchy's roots trusted beside the European
// ones: a unit download that the test hierarchy certifies whole is authentic.
void trustTestRoots() {
    sign::setVerdictLookup([](const std::vector<fs::path>&, const std::vector<std::span<const std::uint8_t>>& bytes,
                              const std::vector<sign::ReadMark>&) {
        std::vector<FileVerification> out = sign::checkDownloads(bytes);
        for (std::size_t i = 0; i < out.size(); ++i) {
            if (out[i].kind != "vu" || out[i].status != "unknown_root" || bytes[i].size() < 2) continue;
            const testing::TestHierarchy& pki = testing::testHierarchy();
            const sign::VuVerificationReport report = bytes[i][1] > 0x20 ? sign::verifyVuGen2(bytes[i], pki.gen2Store)
                                                                         : sign::verifyVuGen1(bytes[i], pki.gen1Store);
            if (report.verdict == SignatureVerdict::VERIFIED) out[i].status = "authentic";
        }
        return out;
    });
}

// A unit download beside a copy of it that cannot be checked, of both generations: the copy's
// member-state certificate naming an unknown root; of the second, also its signatures, its
// certificates, or both removed. The copy is analysed and named with its verdict.
TEST_F(FailedCheck, UnitDownloadsBesideACopyThatCannotBeChecked) {
    trustTestRoots();
    std::map<std::string, int> verdicts;
    for (const bool gen2 : {false, true}) {
        SCOPED_TRACE(gen2 ? "second generation" : "first generation");
        const Bytes genuine = signedUnit(unitSpec(gen2, 4), gen2);
        std::vector<std::pair<const char*, Bytes>> copies = {{"unknown root", testing::vuWithUnknownRoot(genuine, gen2)}};
        if (gen2) {
            copies.push_back({"signatures removed", testing::vuWithoutArrays(genuine, [](std::uint8_t type) { return type == 0x08; })});
            copies.push_back({"certificates removed", testing::vuWithoutArrays(genuine, [](std::uint8_t type) {
                                  return type == 0x04 || type == 0x0F;
                              })});
            copies.push_back({"signatures and certificates removed", testing::vuWithoutArrays(genuine, [](std::uint8_t type) {
                                  return type == 0x08 || type == 0x04 || type == 0x0F;
                              })});
        }
        for (const auto& [what, copy] : copies) {
            SCOPED_TRACE(what);
            ++verdicts[checkedAsTheAnalysisChecks(copy).status];
            expectVehicleNamedUnchecked(genuine, copy);
        }
    }
    // The table reaches each verdict a copy without a failed check can have but an expired one.
    EXPECT_EQ(verdicts, (std::map<std::string, int>{{"no_signatures", 2}, {"unknown_root", 2}, {"unreadable", 1}}));
}

// Re-opening a group answers every verdict from the archive while the files are unchanged; a
// file rewritten with the genuine bytes is checked again and joins the analysis.
TEST_F(FailedCheck, VerdictsAreKeptUntilTheFileChanges) {
    std::size_t checked = 0;
    sign::setVerdictLookup([&checked](const std::vector<fs::path>& paths,
                                      const std::vector<std::span<const std::uint8_t>>& bytes,
                                      const std::vector<sign::ReadMark>& marks) {
        return archive::archivedVerdicts(archive::fileArchive(), paths, bytes, marks, &checked);
    });
    const Bytes older = testing::signCardDownload(testing::driverCardDownload(cardSpec(true, 7)));
    const Bytes newer = testing::signCardDownload(testing::driverCardDownload(cardSpec(true, 14)));
    const Folders f = write(older, flippedInRecord(newer, 0x0504, 2, 19));
    ASSERT_TRUE(testing::waitUntilSettled(f.group));
    const std::string opened = (f.group / "Alt.ddd").string();
    AnalysisRequest r;
    parsed(gatherDriverFiles(opened, false, &r, {}));
    EXPECT_EQ(checked, 2u);
    checked = 0;
    const testing::JsonValue again = parsed(gatherDriverFiles(opened, false, &r, {}));
    EXPECT_EQ(checked, 0u) << "a group opened again is checked again";
    EXPECT_EQ((*namedSource(again, "Neu.ddd"))["state"].text, "tampered");
    testing::writeFileBytes(f.group / "Neu.ddd", newer);
    const testing::JsonValue mended = parsed(gatherDriverFiles(opened, false, &r, {}));
    EXPECT_EQ(checked, 1u);
    EXPECT_EQ((*namedSource(mended, "Neu.ddd"))["state"].text, "used");
    EXPECT_EQ(mended["filesMerged"].number, 2);
    // The verdict of a file written just now is kept only once its change lies clearly before
    // a read (a rewrite within the same tick of the clock that stamps change times would leave
    // its mark as it is).
    ASSERT_TRUE(testing::waitUntilSettled(f.group / "Neu.ddd"));
    parsed(gatherDriverFiles(opened, false, &r, {}));
    checked = 0;
    parsed(gatherDriverFiles(opened, false, &r, {}));
    EXPECT_EQ(checked, 0u);
}

// The real downloads of the corpus treated so: a copy with one bit changed in its activity
// records (or, for a unit, past its overview) beside the genuine download; the genuine one's
// verdict stands on the badge.
TEST_F(FailedCheck, RealDownloadsBesideAChangedCopy) {
    int cards = 0, units = 0;
    for (const fs::path& path : testing::corpusFiles({".ddd", ".tgd", ".ddd_"})) {
        const Bytes bytes = readFileOrEmpty(path.string());
        const FileVerification genuine = sign::verifyDownload(bytes);
        if (genuine.status != "authentic") continue;
        SCOPED_TRACE(path.filename().string());
        if (genuine.kind == "card" && cards < 3) {
            const auto split = readTlvRecords(bytes);
            if (!std::holds_alternative<TlvContainer>(split)) continue;
            const auto& records = std::get<TlvContainer>(split).records;
            const auto activity = std::find_if(records.begin(), records.end(),
                                               [](const TlvRecord& r) { return r.fid == 0x0504 && r.length > 200; });
            if (activity == records.end()) continue;
            // A bit whose change still decodes: the analysis would read the changed records.
            Bytes changed;
            for (std::size_t at = activity->length / 2; at < activity->length / 2 + 64 && changed.empty(); ++at) {
                Bytes candidate = flippedInRecord(bytes, 0x0504, activity->appendix, at);
                const auto card = parseCardDownload(candidate);
                if (std::holds_alternative<DriverCardFile>(card) && !report::cardDataDamaged(std::get<DriverCardFile>(card)))
                    changed = std::move(candidate);
            }
            if (changed.empty() || sign::verifyDownload(changed).status != "tampered") continue;
            ++cards;
            expectDriverSetAside(bytes, changed, "authentic");
        } else if (genuine.kind == "vu" && units < 3 && bytes.size() > 4096) {
            const Bytes changed = flippedAt(bytes, bytes.size() / 2);
            if (sign::verifyDownload(changed).status != "tampered") continue;
            ++units;
            expectVehicleSetAside(bytes, changed, "authentic");
        }
    }
    if (cards + units == 0) GTEST_SKIP() << "no authentic downloads in the corpus (DDD_TEST_CORPUS)";
    std::cout << "corpus: " << cards << " card and " << units << " unit downloads beside a changed copy\n";
}


// The bytes written over the file in place (its inode kept), its access and modification times
// put back as a restore or a copy that keeps times does: only its change time tells.
void rewriteKeepingTimes(const fs::path& path, const Bytes& bytes) {
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    {
        std::fstream out(path, std::ios::in | std::ios::out | std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        ASSERT_TRUE(out.good());
    }
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    struct stat after {};
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    ASSERT_EQ(after.st_ino, before.st_ino);
    ASSERT_EQ(after.st_size, before.st_size);
    ASSERT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    ASSERT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    ASSERT_FALSE(after.st_ctim.tv_sec == before.st_ctim.tv_sec && after.st_ctim.tv_nsec == before.st_ctim.tv_nsec)
        << "the fixture needs a change time that moved";
}

// The bytes written aside and renamed over the file, as a copy tool replaces a file.
void replaceByRename(const fs::path& path, const Bytes& bytes) {
    fs::path aside = path;
    aside += ".neu";
    testing::writeFileBytes(aside, bytes);
    fs::rename(aside, path);
}

// The settings' card folder is the folder: a driver is opened over its downloads there, and the
// archive keeps what it learned of them.
void searchCardsIn(const fs::path& folder) {
    AppSettings settings = loadSettings();
    settings.cardRoots = {folder.string()};
    settings.scanWholeDisk = false;
    ASSERT_TRUE(saveSettings(settings));
}

testing::DriverCardSpec otherDriver(bool gen2, std::size_t days) {
    testing::DriverCardSpec spec = cardSpec(gen2, days);
    spec.identification.cardNumber = "DF00000987654321";
    spec.identification.surname = "Beispiel";
    spec.identification.firstNames = "Berta";
    return spec;
}

// A driver's newer download rewritten in place by another driver's of the same size, its times
// put back: the archive's facts of the file no longer hold, so the file is read again and joins
// the other driver, never this one, in either generation.
TEST_F(FailedCheck, AnotherDriversDownloadWrittenInPlaceNeverJoins) {
    archive::keepVerdictsInArchive();
    for (const bool gen2 : {false, true}) {
        SCOPED_TRACE(gen2 ? "second generation" : "first generation");
        const fs::path folder = temp.path() / (gen2 ? "cards2" : "cards1");
        const Bytes older = testing::signCardDownload(testing::driverCardDownload(cardSpec(gen2, 7)));
        const Bytes newer = testing::signCardDownload(testing::driverCardDownload(cardSpec(gen2, 14)));
        const Bytes foreign = testing::signCardDownload(testing::driverCardDownload(otherDriver(gen2, 14)));
        ASSERT_EQ(foreign.size(), newer.size());
        testing::writeFileBytes(folder / "Alt.ddd", older);
        testing::writeFileBytes(folder / "Neu.ddd", newer);
        ASSERT_TRUE(testing::waitUntilSettled(folder));
        searchCardsIn(folder);
        const std::string opened = (folder / "Alt.ddd").string();
        AnalysisRequest r;
        const testing::JsonValue first = parsed(gatherDriverFiles(opened, true, &r, {}));
        ASSERT_EQ(first["filesMerged"].number, 2);
        ASSERT_EQ(first["driver"].text.find("Beispiel"), std::string::npos);

        rewriteKeepingTimes(folder / "Neu.ddd", foreign);
        const testing::JsonValue again = parsed(gatherDriverFiles(opened, true, &r, {}));
        EXPECT_EQ(r.fromArchive, 1) << "the unchanged download is answered from the archive";
        EXPECT_EQ(again["filesMerged"].number, 1);
        EXPECT_EQ(again["card"].text, first["card"].text);
        EXPECT_EQ(again["driver"].text, first["driver"].text);
        EXPECT_EQ(namedSource(again, "Neu.ddd"), nullptr);
        EXPECT_EQ(r.files, std::vector<std::string>{opened});

        AnalysisRequest other;
        const testing::JsonValue theirs = parsed(gatherDriverFiles((folder / "Neu.ddd").string(), true, &other, {}));
        EXPECT_NE(theirs["driver"].text.find("Beispiel"), std::string::npos);
        EXPECT_EQ(theirs["filesMerged"].number, 1);
    }
}

// A group made from labels kept before can hold a file whose records name another card now: the
// analysis reads it, and it is neither analysed nor named beside the driver's downloads.
TEST_F(FailedCheck, AFileOfAnotherCardInAGroupIsLeftOut) {
    const fs::path folder = temp.path() / "group";
    testing::writeFileBytes(folder / "Alt.ddd", testing::signCardDownload(testing::driverCardDownload(cardSpec(true, 7))));
    testing::writeFileBytes(folder / "Fremd.ddd",
                            testing::signCardDownload(testing::driverCardDownload(otherDriver(true, 14))));
    const std::optional<archive::FileLabel> label = archive::corpusFactsOfFile(folder / "Alt.ddd");
    ASSERT_TRUE(label && label->card);
    AnalysisRequest r;
    r.path = (folder / "Alt.ddd").string();
    r.files = {r.path, (folder / "Fremd.ddd").string()};
    r.cardKey = hexLower(label->key.data(), label->key.size());
    r.groupResolved = true;
    const testing::JsonValue json = parsed(runDriverReport(r));
    EXPECT_EQ(json["filesMerged"].number, 1);
    EXPECT_EQ(json["driver"].text.find("Beispiel"), std::string::npos);
    EXPECT_EQ(namedSource(json, "Fremd.ddd"), nullptr);
    EXPECT_EQ(r.files, std::vector<std::string>{r.path});
}

// The vehicle side: a unit's newer download rewritten in place by another unit's of the same
// size, its times put back, is read again and leaves the vehicle's downloads.
TEST_F(FailedCheck, AnotherVehiclesDownloadWrittenInPlaceNeverJoins) {
    archive::keepVerdictsInArchive();
    for (const bool gen2 : {false, true}) {
        SCOPED_TRACE(gen2 ? "second generation" : "first generation");
        const fs::path folder = temp.path() / (gen2 ? "units2" : "units1");
        testing::VuSpec other = unitSpec(gen2, 4);
        other.vin = "WDB96340310654321";
        other.plate = "B-AB 1234";
        const Bytes newer = signedUnit(unitSpec(gen2, 4), gen2);
        const Bytes foreign = signedUnit(other, gen2);
        ASSERT_EQ(foreign.size(), newer.size());
        testing::writeFileBytes(folder / "Alt.ddd", signedUnit(unitSpec(gen2, 2), gen2));
        testing::writeFileBytes(folder / "Neu.ddd", newer);
        const std::string opened = (folder / "Alt.ddd").string();
        const OpenedVehicle first = openVehicle(opened, {}, {}, nullptr);
        ASSERT_TRUE(first.ok) << first.message;
        ASSERT_EQ(first.files.size(), 2u);

        rewriteKeepingTimes(folder / "Neu.ddd", foreign);
        const OpenedVehicle again = openVehicle(opened, {}, {}, nullptr);
        ASSERT_TRUE(again.ok) << again.message;
        EXPECT_EQ(again.filesFromArchive, 0u) << "the archive's label of the rewritten file was taken";
        EXPECT_EQ(again.files, std::vector<std::string>{opened});
        EXPECT_EQ(again.model->downloads, first.model->downloads - 1);
    }
}

// A download replaced (written aside, renamed over, same size) after its bytes were read and
// before their verdict is kept: nothing is kept, so the next open, with nothing rewritten, checks
// the changed bytes and sets them aside, in the driver view and in the vehicle open.
TEST_F(FailedCheck, AVerdictIsKeptOnlyUnderTheMarkItsBytesWereReadUnder) {
    archive::keepVerdictsInArchive();
    const Bytes older = testing::signCardDownload(testing::driverCardDownload(cardSpec(true, 7)));
    const Bytes newer = testing::signCardDownload(testing::driverCardDownload(cardSpec(true, 14)));
    const Bytes changed = flippedInRecord(newer, 0x0504, 2, 19);
    const testing::VuSpec unitNewer = unitSpec(true, 4);
    const Bytes unitGenuine = signedUnit(unitNewer, true);
    const Bytes unitChanged = flippedAt(unitGenuine, offsetOf(unitGenuine, "4711") + 1);
    ASSERT_EQ(sign::verifyDownload(unitChanged).status, "tampered");

    // Replaces the newer download once, as soon as a read of it has all its bytes.
    const auto replacedAfterRead = [](const fs::path& file, const Bytes& by, std::atomic<bool>& done) {
        return platform::testing::ScopedReadHook({}, [file, &by, &done](const fs::path& path) {
            if (path == file && !done.exchange(true)) replaceByRename(file, by);
        });
    };

    {
        SCOPED_TRACE("driver view");
        const fs::path folder = temp.path() / "read-cards";
        testing::writeFileBytes(folder / "Alt.ddd", older);
        testing::writeFileBytes(folder / "Neu.ddd", newer);
        const std::optional<archive::FileLabel> label = archive::corpusFactsOfFile(folder / "Alt.ddd");
        ASSERT_TRUE(label);
        AnalysisRequest r;
        r.path = (folder / "Alt.ddd").string();
        r.files = {r.path, (folder / "Neu.ddd").string()};
        r.cardKey = hexLower(label->key.data(), label->key.size());
        std::atomic<bool> done{false};
        {
            const auto hook = replacedAfterRead(folder / "Neu.ddd", changed, done);
            parsed(runDriverReport(r));
        }
        ASSERT_TRUE(done.load());
        AnalysisRequest next;
        const testing::JsonValue again = parsed(gatherDriverFiles(r.path, false, &next, {}));
        ASSERT_NE(namedSource(again, "Neu.ddd"), nullptr);
        EXPECT_EQ((*namedSource(again, "Neu.ddd"))["state"].text, "tampered");
        EXPECT_EQ(again["filesMerged"].number, 1);
    }
    {
        SCOPED_TRACE("vehicle open");
        const fs::path folder = temp.path() / "read-units";
        testing::writeFileBytes(folder / "Alt.ddd", signedUnit(unitSpec(true, 2), true));
        testing::writeFileBytes(folder / "Neu.ddd", unitGenuine);
        const std::string opened = (folder / "Alt.ddd").string();
        std::atomic<bool> done{false};
        {
            const auto hook = replacedAfterRead(folder / "Neu.ddd", unitChanged, done);
            ASSERT_TRUE(openVehicle(opened, {}, {}, nullptr).ok);
        }
        ASSERT_TRUE(done.load());
        const OpenedVehicle again = openVehicle(opened, {}, {}, nullptr);
        ASSERT_TRUE(again.ok) << again.message;
        EXPECT_EQ(again.files, std::vector<std::string>{opened});
        ASSERT_EQ(again.setAside.size(), 1u);
        EXPECT_EQ(again.setAside[0].reason, "tampered");
    }
}

// The verdict the "verify" section keeps for the file under the mark, if any.
std::optional<archive::VerifyFacts> keptVerdict(const fs::path& path, const archive::FileStat& mark) {
    const std::shared_ptr<archive::Section> section = archive::fileArchive().open("verify", archive::kVerifySchema);
    const std::optional<archive::Section::Payload> payload = section->get(archive::pathToUtf8(path), mark);
    archive::VerifyFacts facts;
    if (!payload || !archive::decodeVerifyPayload(payload->bytes, facts)) return std::nullopt;
    return facts;
}

// Another thread keeps replacing the newer download (a changed copy of the same size written aside
// and renamed over it, then the genuine one put back), at random moments, while the driver is
// opened again and again through the page's own call. The writer notes each state it leaves the
// file in (its mark and whether it is the genuine download). After every open, the verdict the
// archive keeps for the file, under whichever of those marks, is the verdict of that state's bytes;
// after each round, with the writer stopped, the next open merges the newer file only when it is
// the genuine one.
TEST_F(FailedCheck, KeptVerdictsFollowTheirBytesUnderConcurrentRewrites) {
    archive::keepVerdictsInArchive();
    const Bytes older = testing::signCardDownload(testing::driverCardDownload(cardSpec(true, 7)));
    const Bytes newer = testing::signCardDownload(testing::driverCardDownload(cardSpec(true, 14)));
    const Bytes changed = flippedInRecord(newer, 0x0504, 2, 19);
    ASSERT_EQ(changed.size(), newer.size());
    const std::string genuineStatus = sign::verifyDownload(newer).status;
    ASSERT_EQ(sign::verifyDownload(changed).status, "tampered");
    const fs::path folder = temp.path() / "rewritten";
    testing::writeFileBytes(folder / "Alt.ddd", older);
    testing::writeFileBytes(folder / "Neu.ddd", newer);
    const fs::path file = folder / "Neu.ddd";
    const std::string opened = (folder / "Alt.ddd").string();

    struct State {
        archive::FileStat mark;
        bool genuine = true;
    };
    std::mutex statesMutex;
    std::vector<State> states = {{*archive::statFile(file), true}};
    int keptSeen = 0;
    const auto expectKeptVerdictFitsItsBytes = [&] {
        const std::lock_guard lock(statesMutex);
        for (const State& state : states) {
            if (const std::optional<archive::VerifyFacts> kept = keptVerdict(file, state.mark)) {
                ++keptSeen;
                EXPECT_EQ(kept->status, state.genuine ? genuineStatus : "tampered")
                    << "a verdict kept for other bytes than those under its mark";
                return;
            }
        }
    };

    const int rounds = testing::kSanitizerBuild ? 2 : 12;
    constexpr int kOpensPerRound = 8;
    std::mt19937 random(20240517u);
    for (int round = 0; round < rounds && !::testing::Test::HasFailure(); ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        std::atomic<bool> stop{false};
        const unsigned seed = random();
        // Mostly a rename within a few milliseconds, now and then a quiet spell longer than the
        // ticks a change time needs to settle, so that some verdicts are kept.
        std::thread writer([&, seed] {
            std::mt19937 pause(seed);
            bool genuine = true;
            while (!stop.load()) {
                const unsigned draw = pause();
                std::this_thread::sleep_for(std::chrono::microseconds(draw % 8 == 0 ? 15000 + draw % 20000 : draw % 2000));
                genuine = !genuine;
                replaceByRename(file, genuine ? newer : changed);
                if (const std::optional<archive::FileStat> mark = archive::statFile(file)) {
                    const std::lock_guard lock(statesMutex);
                    states.push_back({*mark, genuine});
                }
            }
        });
        for (int n = 0; n < kOpensPerRound; ++n) {
            AnalysisRequest request;
            parsed(gatherDriverFiles(opened, false, &request, {}));
            expectKeptVerdictFitsItsBytes();
        }
        stop = true;
        writer.join();
        expectKeptVerdictFitsItsBytes();

        Bytes now;
        std::error_code ec;
        ASSERT_TRUE(readFileBytes(file, now, ec, kReadLimit)) << ec.message();
        const bool isGenuine = now == newer;
        ASSERT_TRUE(isGenuine || now == changed);
        AnalysisRequest next;
        const testing::JsonValue again = parsed(gatherDriverFiles(opened, false, &next, {}));
        ASSERT_NE(namedSource(again, "Neu.ddd"), nullptr);
        EXPECT_EQ((*namedSource(again, "Neu.ddd"))["state"].text, isGenuine ? "used" : "tampered");
        EXPECT_EQ(again["filesMerged"].number, isGenuine ? 2 : 1);
    }
    std::cout << "rounds: " << rounds << " of " << kOpensPerRound << " opens; a verdict kept after " << keptSeen
              << " opens\n";
}

// The bytes without the records `drop` names.
template <class Drop>
Bytes withoutRecords(const Bytes& bytes, Drop drop) {
    const auto split = readTlvRecords(bytes);
    Bytes out;
    for (const TlvRecord& r : std::get<TlvContainer>(split).records) {
        if (drop(r)) continue;
        const auto begin = bytes.begin() + static_cast<std::ptrdiff_t>(r.headerOffset);
        out.insert(out.end(), begin, begin + static_cast<std::ptrdiff_t>(5 + r.length));
    }
    return out;
}

// A real download with a changed activity record, beside its genuine download: a certificate of
// it changed fails the check, so the file is set aside and the figures are the genuine ones; its
// certificate or every signature and certificate removed, it cannot be checked, is analysed, and
// is named with its verdict in the view, the report, the workbook, the sources listing and the
// export, and the badge never says that nothing hints at a change. A suite of its own: each real
// card's cases take as long as all the other cases of the suite together, and a suite runs as one
// test of the test command.
class FailedCheckCorpus : public FailedCheck {};

TEST_F(FailedCheckCorpus, RealDownloadsWithACertificateChangedOrRemoved) {
    int cards = 0;
    for (const fs::path& path : testing::corpusCardFiles({".ddd", ".tgd"})) {
        const Bytes bytes = readFileOrEmpty(path.string());
        if (sign::verifyDownload(bytes).status != "authentic") continue;
        const auto split = readTlvRecords(bytes);
        const auto& records = std::get<TlvContainer>(split).records;
        const bool gen2 = std::any_of(records.begin(), records.end(), [](const TlvRecord& r) { return r.appendix == 2; });
        const std::uint8_t appendix = gen2 ? 2 : 0;
        const std::uint16_t cardCertificate = gen2 ? 0xC101 : 0xC100;
        const auto activity = std::find_if(records.begin(), records.end(), [&](const TlvRecord& r) {
            return r.fid == 0x0504 && r.appendix == appendix && r.length > 200;
        });
        if (activity == records.end()) continue;
        Bytes changed;
        for (std::size_t at = activity->length / 2; at < activity->length / 2 + 64 && changed.empty(); ++at) {
            Bytes candidate = flippedInRecord(bytes, 0x0504, appendix, at);
            const auto card = parseCardDownload(candidate);
            if (std::holds_alternative<DriverCardFile>(card) && !report::cardDataDamaged(std::get<DriverCardFile>(card)))
                changed = std::move(candidate);
        }
        if (changed.empty()) continue;
        ++cards;
        SCOPED_TRACE(path.filename().string());
        // Each certificate changed at three places; under the sanitizers each place once, and each
        // certificate at least once.
        using Change = std::pair<std::uint16_t, std::size_t>;
        const std::uint16_t memberState = 0xC108;
        const std::vector<Change> changes = testing::rowsOfThisBuild<Change>(
            {{cardCertificate, 3}, {cardCertificate, 60}, {cardCertificate, 120},
             {memberState, 3}, {memberState, 60}, {memberState, 120}},
            {{cardCertificate, 3}, {cardCertificate, 60}, {memberState, 120}});
        for (const auto& [fid, at] : changes) {
            SCOPED_TRACE("certificate " + std::to_string(fid) + " changed at " + std::to_string(at));
            expectDriverSetAside(bytes, flippedInRecord(changed, fid, appendix, at), "authentic");
        }
        const std::pair<const char*, Bytes> unchecked[] = {
            {"the card certificate removed",
             withoutRecords(changed, [&](const TlvRecord& r) { return r.fid == cardCertificate && r.appendix == appendix; })},
            {"every certificate removed", withoutRecords(changed, [](const TlvRecord& r) { return (r.fid & 0xFF00) == 0xC100; })},
            {"every signature and certificate removed", withoutRecords(changed, [](const TlvRecord& r) {
                 return (r.fid & 0xFF00) == 0xC100 || (r.appendix & 1) != 0;
             })},
        };
        for (const auto& [what, file] : unchecked) {
            SCOPED_TRACE(what);
            expectDriverNamedUnchecked(bytes, file);
        }
    }
    if (cards == 0) GTEST_SKIP() << "no authentic card downloads in the corpus (DDD_TEST_CORPUS)";
}

// A real unit download beside a copy of it that cannot be checked: its signatures removed, its
// certificates removed, or its member-state certificate naming an unknown root. The copy is
// analysed (its figures are the genuine ones), named with its verdict in the vehicle's reply,
// report and workbook, and the badge's sentence, which says so, is true.
TEST_F(FailedCheckCorpus, RealUnitDownloadsBesideACopyThatCannotBeChecked) {
    int units = 0;
    for (const fs::path& path : testing::corpusFiles({".ddd", ".tgd", ".ddd_"})) {
        const Bytes bytes = readFileOrEmpty(path.string());
        const FileVerification genuine = sign::verifyDownload(bytes);
        if (genuine.kind != "vu" || genuine.status != "authentic" || bytes.size() < 2) continue;
        const bool gen2 = bytes[1] > 0x20;
        SCOPED_TRACE(path.filename().string() + (gen2 ? " (2nd generation)" : " (1st generation)"));
        ++units;
        std::vector<std::pair<const char*, Bytes>> copies = {{"unknown root", testing::vuWithUnknownRoot(bytes, gen2)}};
        if (gen2) {
            copies.push_back({"signatures removed", testing::vuWithoutArrays(bytes, [](std::uint8_t type) { return type == 0x08; })});
            copies.push_back({"certificates removed",
                              testing::vuWithoutArrays(bytes, [](std::uint8_t type) { return type == 0x04 || type == 0x0F; })});
            copies.push_back({"signatures and certificates removed", testing::vuWithoutArrays(bytes, [](std::uint8_t type) {
                                  return type == 0x08 || type == 0x04 || type == 0x0F;
                              })});
        }
        for (const auto& [what, copy] : copies) {
            SCOPED_TRACE(what);
            expectVehicleNamedUnchecked(bytes, copy);
        }
    }
    if (units == 0) GTEST_SKIP() << "no authentic unit downloads in the corpus (DDD_TEST_CORPUS)";
    std::cout << "corpus: " << units << " unit downloads beside copies that cannot be checked\n";
}

}  // namespace
}  // namespace ddd::app::failed_check
