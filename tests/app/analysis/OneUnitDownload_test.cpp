// A unit file is one download as a card file is. Every shape of a unit file that is not one
// download (the same unit again with other bytes, a cut copy of itself, another vehicle's download
// whole or cut, a card's, bytes of no block), and a damaged download beside its vehicle's genuine
// one, through every place that reads unit files: opening, the vehicle view (its reply, report and
// workbook lines), the fleet overview of units, the sort's label, the finder's facts and the
// signature check. The same blocks twice byte for byte read as one download.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "ddd/app/analysis/DriverAnalysis.h"
#include "ddd/app/analysis/VehicleOpen.h"
#include "ddd/app/files/Sort.h"
#include "ddd/archive/FileFacts.h"
#include "ddd/archive/SortFacts.h"
#include "ddd/common/FileRead.h"
#include "ddd/common/Json.h"
#include "ddd/common/PageSentences.h"
#include "ddd/report/fleet/Deadlines.h"
#include "ddd/report/fleet/FleetScan.h"
#include "ddd/report/fleet/Retention.h"
#include "ddd/report/model/AnalysisEntry.h"
#include "ddd/report/export/VehicleWorkbook.h"
#include "ddd/report/render/VuReport.h"
#include "ddd/tacho/CardFileShape.h"
#include "ddd/tacho/VerifyDownload.h"
#include "ddd/tacho/VuFileShape.h"
#include "ddd/tacho/VuParse.h"
#include "tests/support/CardWriter.h"
#include "tests/support/Corpus.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/SignedDownloads.h"
#include "tests/support/TempDir.h"
#include "tests/support/VuWriter.h"
#include "tests/support/ZipRead.h"
#include "tests/vehicle/VehicleFixtures.h"

namespace ddd::app::one_unit {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using testing::concat;
using vehicle::fixtures::change;
using vehicle::fixtures::utc;

constexpr const char* kVin = "WDB11111111111111";
constexpr const char* kOtherVin = "VF122222222222222";
const std::uint32_t kFirstDay = utc(2024, 3, 4);

// A download of `days` days from the first, read at the end of the last, in either generation.
// With `certified`, the overview holds the test hierarchy's certificates, for a download signed
// by it.
Bytes unit(const std::string& vin, const std::string& plate, int days, bool gen2, bool certified = false) {
    testing::VuSpec spec{.vin = vin, .nation = 0x0D, .plate = plate};
    if (certified) {
        const testing::TestHierarchy& h = testing::testHierarchy();
        spec.memberStateCertificate = gen2 ? h.gen2MemberCert : h.gen1MemberCert;
        spec.vuCertificate = gen2 ? h.gen2VuCert : h.gen1VuCert;
    }
    for (int n = 0; n < days; ++n) {
        const std::uint32_t day = kFirstDay + static_cast<std::uint32_t>(n) * 86400;
        spec.days.push_back({.date = day,
                             .odometerMidnight = 1000u + static_cast<std::uint32_t>(n) * 100,
                             .activityWords = {change(0, 0, 0), change(8, 0, 3), change(12, 0, 0)}});
    }
    const std::uint32_t end = kFirstDay + static_cast<std::uint32_t>(days) * 86400;
    spec.currentTime = end + 600;
    spec.lastDownloadTime = end + 600;
    spec.downloadableBegin = kFirstDay;
    spec.downloadableEnd = end;
    spec.events = testing::VuEventsSpec{};
    spec.calibrations = 1;
    return gen2 ? testing::writeVuGen2(spec) : testing::writeVuGen1(spec);
}

Bytes firstBytes(const Bytes& bytes, std::size_t n) { return Bytes(bytes.begin(), bytes.begin() + std::min(n, bytes.size())); }
Bytes percent(const Bytes& bytes, int p) { return firstBytes(bytes, bytes.size() * static_cast<std::size_t>(p) / 100); }

// One bit changed inside the first activities block, where its first count lies, so that its
// framing breaks.
Bytes framingBroken(const Bytes& download) {
    Bytes out = download;
    for (const VuBlockSpan& span : vuBlockSpans(download)) {
        if ((span.trep & 0x0F) != 2) continue;
        // First generation: the card insertions' count after date and odometer; second: the
        // record size of the date's array.
        const std::size_t at = span.trep <= 0x05 ? span.offset + 2 + 7 : span.offset + 2 + 1;
        out[at] ^= 0x40;
        return out;
    }
    return out;
}

// Whether the vehicle's report and workbook both carry the line.
bool documentsName(const vehicle::VehicleModel& model, const std::string& line) {
    if (report::renderVehicleHtml(model, {}).find(line) == std::string::npos) return false;
    const std::string book = report::buildVehicleWorkbook(model, {});
    for (const std::string& sheet : testing::xlsxSheetNames(book))
        for (const auto& row : testing::xlsxSheetRows(book, sheet))
            for (const std::string& cell : row)
                if (cell.find(line) != std::string::npos) return true;
    return false;
}

struct Shape {
    std::string name;
    Bytes bytes;
    CardFileFault fault;
    int vehicles;  // the vehicles the file names (each of them names it in its place)
};

class OneUnitDownload : public ::testing::Test {
  protected:
    testing::TempDir temp;
    testing::ScopedEnv appData{"APPDATA", (temp.path() / "appdata").string()};
    int files = 0;

    fs::path write(const fs::path& folder, const std::string& name, const Bytes& bytes) {
        const fs::path path = folder / name;
        testing::writeFileBytes(path, bytes);
        return path;
    }

    // An open against the test's own archive, read from its folder as a new program run would.
    OpenedVehicle open(const fs::path& path) {
        archive::FileArchive store(temp.path() / "archive");
        store.registerStandardPoolUses();
        return openVehicle(path.string(), {}, {}, &store);
    }

    // Every place that reads the file alone says `fault`; beside the genuine download of each of
    // its vehicles it is set aside and named, read afresh and from the archive alike, and the
    // fleet overview gives the vehicles the genuine downloads' figures.
    void expectSetAside(const Shape& shape, const Bytes& genuine, const Bytes& otherGenuine);
};

const char* refusalOf(CardFileFault fault) {
    return fault == CardFileFault::trailingBytes ? sentence::kCardFileTrailing : sentence::kCardFileSeveral;
}
const char* statusOf(CardFileFault fault) {
    return fault == CardFileFault::trailingBytes ? "trailing_bytes" : "several_downloads";
}
const char* reasonOf(CardFileFault fault) { return fault == CardFileFault::trailingBytes ? "trailing" : "multiple"; }

void OneUnitDownload::expectSetAside(const Shape& shape, const Bytes& genuine, const Bytes& otherGenuine) {
    const fs::path folder = temp.path() / ("shape" + std::to_string(++files));
    const fs::path alone = write(folder / "alone", "file.ddd", shape.bytes);
    const VuDownload parsed = parseVuDownload(shape.bytes);
    EXPECT_EQ(cardFileFault(shape.bytes), shape.fault);
    EXPECT_EQ(unitFileFault(shape.bytes, parsed), shape.fault);
    // Opened: refused with its own sentence.
    const OpenedKind kind = classifyOpenedFile(alone.string());
    if (parsed.framed && namesTwoVehicles(parsed)) {
        EXPECT_EQ(kind, OpenedKind::severalVehicles);
    } else {
        EXPECT_EQ(kind, OpenedKind::unreadable);
        EXPECT_EQ(report::fileRefusal(alone.string()), refusalOf(shape.fault));
    }
    const OpenedVehicle openedAlone = open(alone);
    EXPECT_FALSE(openedAlone.ok);
    EXPECT_NE(openedAlone.message, sentence::kVehicleFileUnreadable);
    // The sort's label sets it aside and names each vehicle; the finder takes nothing of it.
    const archive::SortFacts label = archive::sortFactsOfDownload(shape.bytes, parsed);
    EXPECT_EQ(label.setAside, shape.fault);
    EXPECT_EQ(label.otherVehicles.size() + 1, static_cast<std::size_t>(shape.vehicles));
    // The sort leaves it where it is and names it with why.
    const std::string plan = sortPlanJson(alone.parent_path().string(), {});
    const std::string cause = shape.fault == CardFileFault::trailingBytes ? sentence::kCauseTrailingBytes
                                                                          : sentence::kCauseSeveralDownloads;
    EXPECT_NE(plan.find(jsonString(cause + alone.string())), std::string::npos) << plan;
    EXPECT_NE(plan.find("\"unclassified\":0"), std::string::npos) << plan;
    const archive::FileFacts facts = archive::readCardFacts(shape.bytes, &parsed);
    EXPECT_TRUE(facts.vin.empty() && facts.plate.empty() && facts.cardInsertions.empty());
    // The signature check: never authentic, never changed.
    const FileVerification v = sign::verifyDownload(shape.bytes);
    EXPECT_EQ(v.kind, "vu");
    EXPECT_EQ(v.status, statusOf(shape.fault));

    // Beside the genuine downloads: the vehicle view of each vehicle names it, and analyses the
    // genuine download alone.
    const fs::path beside = folder / "beside";
    const fs::path first = write(beside, "genuine.ddd", genuine);
    const fs::path second = write(beside, "other.ddd", otherGenuine);
    write(beside, "shape.ddd", shape.bytes);
    for (const char* round : {"read", "from the archive"}) {
        SCOPED_TRACE(round);
        for (const fs::path& opened : {first, second}) {
            const bool named = opened == first || shape.vehicles == 2;
            const OpenedVehicle o = open(opened);
            ASSERT_TRUE(o.ok) << o.message;
            EXPECT_EQ(o.files.size(), 1u);
            EXPECT_EQ(o.model->downloads, 1);
            ASSERT_EQ(o.setAside.size(), named ? 1u : 0u) << opened;
            if (!named) continue;
            EXPECT_EQ(o.setAside[0].path, (beside / "shape.ddd").string());
            EXPECT_EQ(o.setAside[0].reason, reasonOf(shape.fault));
            const std::string line = shape.fault == CardFileFault::trailingBytes
                                         ? "shape.ddd: auf den Download folgen Bytes"
                                         : "shape.ddd: enthält mehr als einen Download, nicht ausgewertet";
            EXPECT_TRUE(documentsName(*o.model, line));
        }
    }
    // The fleet overview of units: each vehicle with its genuine download's figures, the file set
    // aside and named.
    const report::FleetUnitScan units = report::scanFleetUnits({beside.string()});
    EXPECT_EQ(units.filesSetAside, 1u);
    EXPECT_EQ((shape.fault == CardFileFault::trailingBytes ? units.files.trailing : units.files.several).size(), 1u);
    const VuDownload genuineParsed = parseVuDownload(genuine);
    ASSERT_EQ(units.units.count(genuineParsed.vin), 1u);
    EXPECT_EQ(units.units.at(genuineParsed.vin).lastDownload, genuineParsed.lastDownloadTime);
    EXPECT_EQ(units.units.at(genuineParsed.vin).currentTime, genuineParsed.currentTime);
    // The deadline and retention overviews: the vehicle's last download is its genuine one's, the
    // file set aside is counted and named, and what is shown is marked incomplete.
    const std::int64_t now = kFirstDay + 30 * 86400;
    const report::DeadlineReport deadlines = report::buildDeadlineReport({}, {beside.string()}, report::RuleSet::eu, now, nullptr);
    const report::RetentionReport retention = report::buildRetentionReport({}, {beside.string()}, 12, now, nullptr);
    for (const report::FleetScanTotals* scan : {&deadlines.scan, &retention.scan}) {
        EXPECT_EQ(scan->vuFilesSetAside, 1u);
        ASSERT_EQ(scan->setAsideFiles.size(), 1u);
        EXPECT_EQ(scan->setAsideFiles[0].path, (beside / "shape.ddd").string());
    }
    const auto deadline = std::find_if(deadlines.units.begin(), deadlines.units.end(),
                                       [&](const report::FleetDeadline& row) { return row.identifier == genuineParsed.vin; });
    ASSERT_NE(deadline, deadlines.units.end());
    EXPECT_EQ(deadline->lastDownload, genuineParsed.lastDownloadTime);
    const auto kept = std::find_if(retention.units.begin(), retention.units.end(),
                                   [&](const report::RetentionEntry& row) { return row.identifier == genuineParsed.vin; });
    ASSERT_NE(kept, retention.units.end());
    EXPECT_EQ(kept->lastDownload, genuineParsed.lastDownloadTime);
    EXPECT_EQ(deadlines.units.size(), 2u);
}

// The shapes of one vehicle's download `a` (of `days` days) and another's `b`.
std::vector<Shape> shapesOf(const Bytes& a, const Bytes& earlier, const Bytes& b, const Bytes& card) {
    std::vector<Shape> shapes = {
        {"an earlier download, then the unit", concat({earlier, a}), CardFileFault::severalDownloads, 1},
        {"the unit, then an earlier download", concat({a, earlier}), CardFileFault::severalDownloads, 1},
        {"the unit and its first half", concat({a, percent(a, 50)}), CardFileFault::severalDownloads, 1},
        {"the unit and its first 10 %", concat({a, percent(a, 10)}), CardFileFault::severalDownloads, 1},
        {"the unit and its first 90 %", concat({a, percent(a, 90)}), CardFileFault::severalDownloads, 1},
        {"the unit and another vehicle's", concat({a, b}), CardFileFault::severalDownloads, 2},
        {"the unit and another vehicle's first 1,000 bytes", concat({a, firstBytes(b, 1000)}),
         CardFileFault::severalDownloads, 2},
        {"the unit and another vehicle's first 50 %", concat({a, percent(b, 50)}), CardFileFault::severalDownloads, 2},
        {"the unit and another vehicle's first 90 %", concat({a, percent(b, 90)}), CardFileFault::severalDownloads, 2},
        {"the unit and a card's download", concat({a, card}), CardFileFault::severalDownloads, 1},
        {"the unit and 512 zero bytes", concat({a, Bytes(512, 0)}), CardFileFault::trailingBytes, 1},
        {"the unit and a line of text", concat({a, Bytes{'k', 'o', 'p', 'i', 'e', '\r', '\n'}}),
         CardFileFault::trailingBytes, 1},
    };
    // Another vehicle's first 10 %: named in its place when the cut holds its VIN.
    const Bytes tenth = percent(b, 10);
    shapes.push_back({"the unit and another vehicle's first 10 %", concat({a, tenth}), CardFileFault::severalDownloads,
                      parseVuDownload(tenth).vin.empty() ? 1 : 2});
    return shapes;
}

TEST_F(OneUnitDownload, EveryShapeOfASyntheticUnitFileIsSetAsideEverywhere) {
    const Bytes card = testing::driverCardDownload({});
    for (const bool gen2 : {false, true}) {
        const Bytes a = unit(kVin, "B-AB 100", 3, gen2);
        const Bytes earlier = unit(kVin, "B-AB 100", 2, gen2);
        const Bytes b = unit(kOtherVin, "M-XY 200", 3, gen2);
        for (const Shape& shape : shapesOf(a, earlier, b, card)) {
            SCOPED_TRACE(std::string(gen2 ? "second generation, " : "first generation, ") + shape.name);
            expectSetAside(shape, a, b);
        }
    }
}

// The project's signed second-generation test unit: another vehicle's signed download after it,
// whole or cut, is checked with its own certificates: more than one download, never changed.
TEST_F(OneUnitDownload, SignedDownloadsOfTwoVehiclesAreCheckedEachOnItsOwn) {
    const Bytes a = testing::signVuGen2(unit(kVin, "B-AB 100", 3, true, true));
    const Bytes b = testing::signVuGen2(unit(kOtherVin, "M-XY 200", 2, true, true));
    const Bytes a1 = testing::signVuGen1(unit(kVin, "B-AB 100", 3, false, true));
    const Bytes b1 = testing::signVuGen1(unit(kOtherVin, "M-XY 200", 2, false, true));
    for (const Bytes& download : {a, b, a1, b1}) ASSERT_EQ(sign::verifyDownload(download).status, "unknown_root");
    for (const Bytes& file : {concat({a, b}), concat({b, a}), concat({a, percent(b, 50)}), concat({a, firstBytes(b, 1000)}),
                              concat({a1, b1}), concat({a1, percent(b1, 50)})}) {
        EXPECT_EQ(sign::verifyDownload(file).status, "several_downloads");
    }
    // A changed byte inside the second download's signed data is tampering still.
    Bytes changed = concat({a, b});
    const VuBlockSpan last = vuBlockSpans(b).back();
    changed[a.size() + last.offset + 8] ^= 0x01;
    EXPECT_EQ(sign::verifyDownload(changed).status, "tampered");
}

// The same blocks twice byte for byte are one download, read as one everywhere.
TEST_F(OneUnitDownload, TheSameDownloadTwiceReadsAsOne) {
    for (const bool gen2 : {false, true}) {
        SCOPED_TRACE(gen2 ? "second generation" : "first generation");
        const Bytes a = unit(kVin, "B-AB 100", 3, gen2);
        const Bytes twice = concat({a, a});
        EXPECT_EQ(cardFileFault(twice), CardFileFault::none);
        EXPECT_FALSE(vuSecondDownloadAt(twice).has_value());
        const fs::path path = write(temp.path() / "twice", "twice.ddd", twice);
        EXPECT_EQ(classifyOpenedFile(path.string()), OpenedKind::vehicle);
        const OpenedVehicle o = open(path);
        ASSERT_TRUE(o.ok) << o.message;
        EXPECT_TRUE(o.setAside.empty());
        const OpenedVehicle once = open(write(temp.path() / "once", "once.ddd", a));
        ASSERT_TRUE(once.ok);
        EXPECT_EQ(o.model->daysDownloaded, once.model->daysDownloaded);
        EXPECT_EQ(o.model->odometerDays.size(), once.model->odometerDays.size());
        EXPECT_EQ(o.model->drivenKm(), once.model->drivenKm());
        EXPECT_EQ(o.model->cardSessions.size(), once.model->cardSessions.size());
        EXPECT_EQ(archive::sortFactsOfDownload(twice, parseVuDownload(twice)).setAside, CardFileFault::none);
    }
}

// A damaged download of the vehicle (its framing broken inside an activities block): alone
// refused as damaged; beside the genuine download set aside and named by the view, the report
// and the workbook.
TEST_F(OneUnitDownload, ADamagedDownloadBesideTheGenuineOneIsNamed) {
    for (const bool gen2 : {false, true}) {
        SCOPED_TRACE(gen2 ? "second generation" : "first generation");
        const Bytes a = unit(kVin, "B-AB 100", 3, gen2);
        const Bytes damaged = framingBroken(a);
        ASSERT_FALSE(parseVuDownload(damaged).framed);
        EXPECT_EQ(cardFileFault(damaged), CardFileFault::none);
        const fs::path folder = temp.path() / (gen2 ? "g2" : "g1");
        const fs::path alone = write(folder / "alone", "damaged.ddd", damaged);
        EXPECT_EQ(classifyOpenedFile(alone.string()), OpenedKind::damagedVehicle);
        const fs::path genuine = write(folder / "beside", "genuine.ddd", a);
        write(folder / "beside", "damaged.ddd", damaged);
        for (const char* round : {"read", "from the archive"}) {
            SCOPED_TRACE(round);
            const OpenedVehicle o = open(genuine);
            ASSERT_TRUE(o.ok) << o.message;
            EXPECT_EQ(o.model->downloads, 1);
            ASSERT_EQ(o.setAside.size(), 1u);
            EXPECT_EQ(o.setAside[0].reason, "damaged");
            EXPECT_TRUE(documentsName(*o.model, "damaged.ddd: beschädigt, nicht ausgewertet"));
        }
    }
}

// An unsigned second-generation download followed by bytes of any value says so.
TEST_F(OneUnitDownload, AnUnsignedSecondGenerationDownloadFollowedByBytes) {
    Bytes unsignedUnit;
    const Bytes whole = unit(kVin, "B-AB 100", 2, true);
    for (const VuBlockSpan& span : vuBlockSpans(whole)) {
        // The block without its signature array, the last one of every block.
        const std::size_t signature = 5 + 64;
        unsignedUnit.insert(unsignedUnit.end(), whole.begin() + static_cast<std::ptrdiff_t>(span.offset),
                            whole.begin() + static_cast<std::ptrdiff_t>(span.end - signature));
    }
    ASSERT_TRUE(parseVuDownload(unsignedUnit).framed);
    for (const Bytes& tail : {Bytes(1, 0x00), Bytes(7, 0xFF), Bytes(512, 0x00), Bytes{'t', 'e', 'x', 't', '\n'},
                              Bytes(100, 0x41), Bytes(3, 0x20)}) {
        SCOPED_TRACE(std::to_string(tail.size()) + " bytes of " + std::to_string(tail[0]));
        const Bytes file = concat({unsignedUnit, tail});
        EXPECT_EQ(cardFileFault(file), CardFileFault::trailingBytes);
        const fs::path path = write(temp.path() / "unsigned", std::to_string(++files) + ".ddd", file);
        EXPECT_EQ(report::fileRefusal(path.string()), sentence::kCardFileTrailing);
        EXPECT_EQ(open(path).message, sentence::kCardFileTrailing);
    }
    // Cut inside its last array: cut, not followed by bytes of no record.
    EXPECT_EQ(cardFileFault(firstBytes(unsignedUnit, unsignedUnit.size() - 3)), CardFileFault::none);
}

// Bytes in front of a unit's download: the file does not begin as a unit's download, so it is no
// download at all; nothing says bytes follow the download, and nothing of it is analysed.
TEST_F(OneUnitDownload, BytesInFrontOfAUnitDownloadAreNoBytesThatFollowIt) {
    for (const bool gen2 : {false, true}) {
        const Bytes a = unit(kVin, "B-AB 100", 3, gen2);
        for (const Bytes& front : {Bytes(1, 0x00), Bytes(5, 0x00), Bytes(512, 0x00), Bytes{'t', 'e', 'x', 't', '\n'}}) {
            SCOPED_TRACE(std::string(gen2 ? "second generation, " : "first generation, ") +
                         std::to_string(front.size()) + " bytes in front");
            const Bytes file = concat({front, a});
            EXPECT_NE(cardFileFault(file), CardFileFault::trailingBytes);
            EXPECT_FALSE(parseVuDownload(file).framed) << "analysed";
            const fs::path path = write(temp.path() / "front", std::to_string(++files) + ".ddd", file);
            const std::string refusal = report::fileRefusal(path.string());
            const std::string opened = open(path).message;
            for (const std::string& said : {refusal, opened}) {
                EXPECT_FALSE(said.empty());
                EXPECT_EQ(said.find("folgen"), std::string::npos) << said;
            }
            EXPECT_NE(sign::verifyDownload(file).status, "trailing_bytes");
        }
    }
}

// The real unit downloads of the corpus: alone and twice byte for byte one download; with
// another's appended (whole, its first 1,000 bytes, 10, 50 and 90 %), a cut copy of itself, zero
// bytes after it: set aside everywhere, the check never saying changed.
TEST_F(OneUnitDownload, RealUnitDownloads) {
    std::vector<Bytes> units;
    for (const fs::path& path : testing::corpusFiles({".ddd", ".tgd", ".v1b", ".esm"})) {
        Bytes bytes = readFileOrEmpty(path.string());
        if (bytes.size() < 2 || bytes[0] != 0x76) continue;
        const VuDownload d = parseVuDownload(bytes);
        if (!d.framed || d.vin.empty() || d.vinConflict) continue;
        units.push_back(std::move(bytes));
    }
    if (units.empty()) GTEST_SKIP() << "no unit downloads in the corpus (DDD_TEST_CORPUS)";
    for (std::size_t i = 0; i < units.size(); ++i) {
        const Bytes& a = units[i];
        SCOPED_TRACE("real unit " + std::to_string(i + 1));
        EXPECT_EQ(cardFileFault(a), CardFileFault::none);
        EXPECT_EQ(cardFileFault(concat({a, a})), CardFileFault::none);
        const std::string alone = sign::verifyDownload(a).status;
        for (const Bytes& file : {concat({a, percent(a, 50)}), concat({a, percent(a, 90)})})
            EXPECT_EQ(cardFileFault(file), CardFileFault::severalDownloads);
        EXPECT_EQ(cardFileFault(concat({a, Bytes(512, 0)})), CardFileFault::trailingBytes);
        const Bytes& b = units[(i + 1) % units.size()];
        if (&a == &b || parseVuDownload(b).vin == parseVuDownload(a).vin) continue;
        for (const Bytes& file : {concat({a, b}), concat({a, firstBytes(b, 1000)}), concat({a, percent(b, 10)}),
                                  concat({a, percent(b, 50)}), concat({a, percent(b, 90)})}) {
            EXPECT_EQ(cardFileFault(file), CardFileFault::severalDownloads);
            const std::string status = sign::verifyDownload(file).status;
            if (alone != "tampered" && sign::verifyDownload(b).status != "tampered") {
                EXPECT_EQ(status, "several_downloads");
            }
        }
        // Beside each other: each vehicle's place names the file of both.
        const fs::path folder = temp.path() / ("real" + std::to_string(i));
        const fs::path first = write(folder, "a.ddd", a);
        const fs::path second = write(folder, "b.ddd", b);
        write(folder, "ab.ddd", concat({a, percent(b, 50)}));
        for (const fs::path& opened : {first, second}) {
            // An anonymised copy whose VIN and plate are no text names no vehicle to search.
            const VuDownload own = parseVuDownload(readFileOrEmpty(opened.string()));
            const auto alnum = [](const std::string& t) { return std::any_of(t.begin(), t.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); }); };
            if (!alnum(own.vin) && !alnum(own.plate)) continue;
            const OpenedVehicle o = open(opened);
            ASSERT_TRUE(o.ok) << o.message;
            EXPECT_EQ(o.files.size(), 1u);
            ASSERT_EQ(o.setAside.size(), 1u) << opened;
            EXPECT_EQ(o.setAside[0].reason, "multiple");
        }
    }
}

}  // namespace
}  // namespace ddd::app::one_unit
