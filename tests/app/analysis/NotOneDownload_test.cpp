// Bytes after a whole download, of any count and any value, and a unit's download with a card's
// after it: wherever such a file is met (opening it, a fleet row opening it, the identity reader
// of the scans, the sort, the fleet overviews, the signature check) it is followed by bytes of no
// record, or holds more than one download; never cut, damaged, tampered or analysed. Downloads
// that are whole each, appended, are never called changed.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "ddd/app/analysis/DriverAnalysis.h"
#include "ddd/app/analysis/VehicleOpen.h"
#include "ddd/app/settings/ArchiveInstance.h"
#include "ddd/archive/SortFacts.h"
#include "ddd/common/FileRead.h"
#include "ddd/common/PageSentences.h"
#include "ddd/report/fleet/FleetScan.h"
#include "ddd/report/model/AnalysisEntry.h"
#include "ddd/report/model/SourceFacts.h"
#include "ddd/report/render/SourceGapLines.h"
#include "ddd/tacho/CardDownload.h"
#include "ddd/tacho/CardFileShape.h"
#include "ddd/tacho/CardIdentity.h"
#include "ddd/tacho/VerifyDownload.h"
#include "ddd/tacho/VuParse.h"
#include "tests/support/CardWriter.h"
#include "tests/support/JsonRead.h"
#include "tests/support/Corpus.h"
#include "tests/support/OpenDownloads.h"
#include "tests/support/SanitizerRows.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/SignedDownloads.h"
#include "tests/support/TempDir.h"
#include "tests/support/VuWriter.h"

namespace ddd::app {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using testing::concat;

class NotOneDownload : public ::testing::Test {
  protected:
    testing::TempDir temp;
    testing::ScopedEnv appData{"APPDATA", (temp.path() / "appdata").string()};
    int files = 0;
    void SetUp() override { archive::setFileArchiveFolder({}); }
    void TearDown() override { archive::setFileArchiveFolder({}); }

    fs::path write(const Bytes& bytes) {
        const fs::path path = temp.path() / "files" / (std::to_string(++files) + ".ddd");
        testing::writeFileBytes(path, bytes);
        return path;
    }

    // Every place a card's file is met says `fault`, naming the driver `surname`.
    void expectCardFile(const Bytes& bytes, CardFileFault fault, const std::string& surname);
    // Every place a unit's file is met says `fault`.
    void expectUnitFile(const Bytes& bytes, CardFileFault fault);
};

const char* refusalOf(CardFileFault fault) {
    return fault == CardFileFault::trailingBytes ? sentence::kCardFileTrailing
           : fault == CardFileFault::strayBytes  ? sentence::kCardFileStray
                                                 : sentence::kCardFileSeveral;
}
const char* statusOf(CardFileFault fault) {
    return fault == CardFileFault::trailingBytes ? "trailing_bytes"
           : fault == CardFileFault::strayBytes  ? "stray_bytes"
                                                 : "several_downloads";
}

// What each place says of bytes of no record, by where they lie: only bytes after the download
// follow it.
struct StraySentences {
    const char* refusal;
    const char* sourceLine;
    const char* sortCause;
    const char* state;
};
StraySentences straySentencesOf(CardFileFault fault) {
    if (fault == CardFileFault::trailingBytes)
        return {"Auf den Download folgen Bytes, die zu keinem Datensatz gehören; die Datei wird nicht ausgewertet.",
                "x.ddd: auf den Download folgen Bytes, die zu keinem Datensatz gehören; nicht ausgewertet",
                "Auf den Download folgen Bytes, die zu keinem Datensatz gehören; nicht einsortiert: ", "trailing"};
    return {"Vor oder zwischen den Datensätzen des Downloads stehen Bytes, die zu keinem Datensatz gehören; die "
            "Datei wird nicht ausgewertet.",
            "x.ddd: vor oder zwischen den Datensätzen des Downloads stehen Bytes, die zu keinem Datensatz gehören; "
            "nicht ausgewertet",
            "Vor oder zwischen den Datensätzen des Downloads stehen Bytes, die zu keinem Datensatz gehören; nicht "
            "einsortiert: ",
            "stray"};
}

// The fault of bytes of no record at a place among a download's record ends: after the last one
// they follow it, anywhere else they stand before or among its records.
CardFileFault faultAt(const std::vector<std::size_t>& ends, std::size_t at) {
    return at == ends.back() ? CardFileFault::trailingBytes : CardFileFault::strayBytes;
}

void NotOneDownload::expectCardFile(const Bytes& bytes, CardFileFault fault, const std::string& surname) {
    const fs::path path = write(bytes);
    EXPECT_EQ(cardFileFault(bytes), fault);
    EXPECT_TRUE(std::holds_alternative<ParseError>(parseCardDownload(bytes))) << "analysed";
    // Opened: set aside beside its driver's usable downloads, and alone refused with its own
    // sentence, never as cut or damaged.
    EXPECT_EQ(classifyOpenedFile(path.string()), OpenedKind::setAsideCard);
    EXPECT_EQ(report::fileRefusal(path.string()), refusalOf(fault));
    if (fault != CardFileFault::severalDownloads) {
        // Said where the bytes lie, in the refusal, the set-aside line and the sort's cause.
        const StraySentences said = straySentencesOf(fault);
        EXPECT_EQ(report::fileRefusal(path.string()).rfind(said.refusal, 0), 0u);
        const std::optional<report::SourceState> state = report::setAsideState(fault);
        ASSERT_TRUE(state.has_value());
        EXPECT_EQ(std::string(report::sourceStateKey(*state)), said.state);
        EXPECT_EQ(report::setAsideLine("x.ddd", report::sourceStateKey(*state)), said.sourceLine);
        EXPECT_EQ(std::string(fault == CardFileFault::trailingBytes ? sentence::kCauseTrailingBytes
                                                                    : sentence::kCauseStrayBytes),
                  said.sortCause);
    }
    // The identity reader of the scans and the group: set aside with the driver its records name.
    for (const CutIdentity& read : {readCutDriverIdentity(path), readCutDriverIdentity(bytes)}) {
        EXPECT_EQ(read.fault, fault);
        EXPECT_FALSE(read.cut);
        ASSERT_TRUE(read.identity.has_value());
        EXPECT_EQ(read.identity->surname.text, surname);
    }
    EXPECT_TRUE(std::holds_alternative<ParseError>(readDriverIdentity(path)));
    EXPECT_TRUE(archive::labelOfUnnamedDownload(bytes).cut) << "the corpus label sets it aside";
    // The sort and the fleet overview of cards.
    EXPECT_EQ(archive::sortFactsOfDownload(bytes, parseVuDownload(bytes)).setAside, fault);
    const report::FleetCardFacts fleet = report::readFleetCardFacts(bytes.data(), bytes.size());
    EXPECT_FALSE(fleet.card);
    EXPECT_EQ(fleet.setAside, fault);
    // The signature check: neither authentic nor tampered, and says why.
    const FileVerification v = sign::verifyDownload(bytes);
    EXPECT_EQ(v.status, statusOf(fault));
    EXPECT_FALSE(v.damagedCard);
}

void NotOneDownload::expectUnitFile(const Bytes& bytes, CardFileFault fault) {
    const fs::path path = write(bytes);
    EXPECT_EQ(cardFileFault(bytes), fault);
    EXPECT_FALSE(parseVuDownload(bytes).framed) << "analysed";
    EXPECT_EQ(classifyOpenedFile(path.string()), OpenedKind::unreadable);
    EXPECT_EQ(report::fileRefusal(path.string()), refusalOf(fault));
    // A fleet row opens it as a vehicle.
    const OpenedVehicle vehicle = openVehicle(path.string(), {}, {}, nullptr);
    EXPECT_FALSE(vehicle.ok);
    EXPECT_EQ(vehicle.message, refusalOf(fault));
    EXPECT_EQ(archive::sortFactsOfDownload(bytes, parseVuDownload(bytes)).setAside, fault);
    // The fleet overview of units gives it no vehicle and names it apart.
    const fs::path folder = path.parent_path() / ("unit" + std::to_string(files));
    testing::writeFileBytes(folder / "unit.ddd", bytes);
    const report::FleetUnitScan units = report::scanFleetUnits({folder.string()});
    EXPECT_TRUE(units.units.empty());
    EXPECT_EQ(units.filesSetAside, 1u);
    EXPECT_EQ((fault == CardFileFault::trailingBytes ? units.files.trailing : units.files.several).size(), 1u);
    const FileVerification v = sign::verifyDownload(bytes);
    EXPECT_EQ(v.kind, "vu");
    EXPECT_EQ(v.status, statusOf(fault));
}

testing::DriverCardSpec driver(const char* surname, const char* number, bool gen2) {
    testing::DriverCardSpec spec;
    spec.gen2 = gen2;
    spec.identification.surname = surname;
    spec.identification.cardNumber = number;
    return spec;
}

// What follows the downloads: counts over every residue of the five-byte record header, powers of
// two and their neighbours, up to 4096 bytes, and the padding to the next 512-byte sector.
std::vector<std::size_t> counts(std::size_t download) {
    std::vector<std::size_t> out = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 15, 16, 64, 255, 256, 511, 512, 513, 1000, 1024, 4095, 4096};
    if (download % 512 != 0) out.push_back(512 - download % 512);
    return out;
}

// `count` bytes of a kind: zero, 0xFF, pseudo-random, text, and a card record's header cut short
// (repeated to the count, so the header never completes a record).
Bytes filler(int kind, std::size_t count) {
    Bytes out(count);
    std::uint32_t seed = 0x2545F491u + static_cast<std::uint32_t>(count);
    const std::string text = "kopiert am 3.5.2024\r\n";
    const Bytes header = {0x05, 0x04, 0x00, 0x01};
    for (std::size_t i = 0; i < count; ++i) {
        seed = seed * 1664525u + 1013904223u;
        out[i] = kind == 0   ? 0x00
                 : kind == 1 ? 0xFF
                 : kind == 2 ? static_cast<std::uint8_t>(seed >> 24)
                 : kind == 3 ? static_cast<std::uint8_t>(text[i % text.size()])
                             : header[i % header.size()];
    }
    return out;
}
const char* const kFillers[] = {"zero bytes", "0xFF bytes", "random bytes", "text", "a record header cut short"};

TEST_F(NotOneDownload, BytesOfAnyCountAndValueAfterACardDownload) {
    for (const bool gen2 : {false, true}) {
        const Bytes card = testing::driverCardDownload(driver("Erster", "DF00000111111111", gen2));
        for (int kind = 0; kind < 5; ++kind) {
            for (const std::size_t count : counts(card.size())) {
                // A header cut short of four bytes or fewer; a longer run of them is random bytes.
                if (kind == 4 && count > 4) continue;
                SCOPED_TRACE(std::string(gen2 ? "both generations, " : "first generation, ") + kFillers[kind] +
                             ", " + std::to_string(count));
                expectCardFile(concat({card, filler(kind, count)}), CardFileFault::trailingBytes, "Erster");
            }
        }
    }
}

TEST_F(NotOneDownload, BytesOfAnyCountAndValueAfterAUnitDownload) {
    testing::VuSpec spec;
    spec.vin = "WDB11111111111111";
    spec.plate = "B-AB 100";
    const std::pair<const char*, Bytes> units[] = {{"first generation", testing::writeVuGen1(spec)},
                                                   {"second generation", testing::writeVuGen2(spec)}};
    for (const auto& [generation, unit] : units) {
        for (int kind = 0; kind < 4; ++kind) {
            for (const std::size_t count : {std::size_t{1}, std::size_t{2}, std::size_t{4}, std::size_t{5},
                                            std::size_t{10}, std::size_t{512}, 512 - unit.size() % 512, std::size_t{4096}}) {
                SCOPED_TRACE(std::string(generation) + ", " + kFillers[kind] + ", " + std::to_string(count));
                expectUnitFile(concat({unit, filler(kind, count)}), CardFileFault::trailingBytes);
            }
        }
    }
}

// A unit's download and a card's in one file, in either order: more than one download, never a
// damaged unit file nor the unit's download in the fleet overview.
TEST_F(NotOneDownload, AUnitDownloadAndACardDownload) {
    testing::VuSpec spec;
    spec.vin = "WDB11111111111111";
    spec.plate = "B-AB 100";
    const Bytes card = testing::driverCardDownload(driver("Erster", "DF00000111111111", true));
    for (const Bytes& unit : {testing::writeVuGen1(spec), testing::writeVuGen2(spec)}) {
        SCOPED_TRACE(unit[1] < 0x10 ? "first generation" : "second generation");
        expectUnitFile(concat({unit, card}), CardFileFault::severalDownloads);
        expectCardFile(concat({card, unit}), CardFileFault::severalDownloads, "Erster");
    }
}

// Two signed downloads appended, each whole: the check says the file holds more than one
// download, never that it was changed. A changed byte in either still shows as tampering, as does
// an identification changed so that the file only looks like two cards' downloads.
TEST_F(NotOneDownload, TheCheckOfDownloadsAppendedToEachOther) {
    const auto signedCard = [](const char* surname, const char* number, bool gen2) {
        testing::DriverCardSpec spec = driver(surname, number, gen2);
        spec.signatures = false;
        std::vector<testing::CardRecord> records = testing::driverCardRecords(spec, false);
        if (gen2) {
            const auto second = testing::driverCardRecords(spec, true);
            records.insert(records.end(), second.begin(), second.end());
        }
        return testing::writeCardDownload(testing::signCardRecords(records));
    };
    const Bytes a = signedCard("Erster", "DF00000111111111", false);
    const Bytes b = signedCard("Zweiter", "DF00000222222222", true);
    ASSERT_EQ(sign::verifyDownload(a).status, "unknown_root");
    ASSERT_EQ(sign::verifyDownload(b).status, "unknown_root");
    // Where the second generation's signed identification of `b` holds a digit of its card number.
    std::size_t digit = 0;
    const auto split = readTlvRecords(b);
    for (const TlvRecord& r : std::get<TlvContainer>(split).records)
        if (r.fid == 0x0520 && r.appendix == 2) digit = r.headerOffset + 5 + 5;
    ASSERT_NE(digit, 0u);
    const Bytes c = signedCard("Dritter", "DF00000333333333", false);
    const std::pair<Bytes, std::size_t> files[] = {
        {concat({a, b}), a.size()}, {concat({b, a}), 0}, {concat({a, b, c}), a.size()}, {concat({c, a, b}), c.size() + a.size()}};
    for (const auto& [file, at] : files) {
        const FileVerification v = sign::verifyDownload(file);
        EXPECT_EQ(v.status, "several_downloads");
        EXPECT_EQ(sign::verificationSummaryDe(v), std::string(sentence::kVerifySeveralDownloads));
        const std::string json = sign::verificationJson(v);
        EXPECT_NE(json.find("\"authentic\":false,\"tamperEvidence\":false"), std::string::npos) << json;
        // A changed byte of a signed record of one of the downloads is tampering.
        Bytes changed = file;
        changed[at + digit] ^= 0x01;
        EXPECT_EQ(sign::verifyDownload(changed).status, "tampered") << at;
    }
    // The second generation's identification changed to another card's number: one set of
    // records whose generations name two cards, and its signature no longer fits.
    Bytes altered = b;
    altered[digit] ^= 0x01;
    EXPECT_EQ(cardFileFault(altered), CardFileFault::severalDownloads);
    EXPECT_EQ(sign::verifyDownload(altered).status, "tampered");
}

// Where bytes of no record can lie in a card's file: in front of the download, at the boundary
// after each of its records, and after it; and their counts, every residue of the five-byte
// header up to a run longer than the framing's block of copies.
std::vector<std::size_t> recordEnds(const Bytes& download) {
    std::vector<std::size_t> ends = {0};
    const auto split = readTlvRecords(download);
    for (const TlvRecord& r : std::get<TlvContainer>(split).records)
        ends.push_back(static_cast<std::size_t>(r.headerOffset + 5 + r.length));
    return ends;
}
// Under the sanitizers, each residue and the run longer than the block.
const std::vector<std::size_t> kStrayCounts =
    testing::rowsOfThisBuild<std::size_t>({1, 2, 3, 4, 5, 6, 7, 9, 10, 15, 100, 505, 4095, 4096}, {1, 2, 3, 4, 5, 4096});

Bytes insertedAt(const Bytes& download, std::size_t at, const Bytes& stray) {
    Bytes out(download.begin(), download.begin() + static_cast<std::ptrdiff_t>(at));
    out.insert(out.end(), stray.begin(), stray.end());
    out.insert(out.end(), download.begin() + static_cast<std::ptrdiff_t>(at), download.end());
    return out;
}

// A record of identifier 0000 holding something, as a tool that marks its files might write one.
const Bytes kRecord0000 = {0x00, 0x00, 0x00, 0x00, 0x04, 'T', 'A', 'C', 'H'};

// Zero bytes or a record of identifier 0000 before a card's download, between any two of its
// records, or after it: the file holds bytes of no record, wherever they lie. It is never
// analysed, never cut or damaged, and its check never says it was changed; beside its card's
// genuine download it is set aside with that reason, never as changed.
TEST_F(NotOneDownload, BytesOfNoRecordBeforeAndAmongACardsRecords) {
    for (const bool gen2 : {false, true}) {
        const Bytes card = testing::signCardDownload(testing::driverCardDownload(driver("Erster", "DF00000111111111", gen2)));
        ASSERT_EQ(sign::verifyDownload(card).status, "unknown_root");
        const std::vector<std::size_t> ends = recordEnds(card);
        // Every place and count is told by the shape, the parser, the identity reader and the check.
        std::vector<Bytes> strays = {kRecord0000, concat({Bytes(5, 0x00), kRecord0000, Bytes(10, 0x00)})};
        for (const std::size_t count : kStrayCounts) strays.emplace_back(count, 0x00);
        // The signature check verifies every record's signature again for each file; under the
        // sanitizers it runs at every place with one stray each, taking the strays in turn, so
        // that every place and every stray is still checked (the release build checks each pair).
        ASSERT_GE(ends.size(), strays.size());
        for (std::size_t k = 0; k < ends.size(); ++k) {
            const std::size_t at = ends[k];
            for (std::size_t s = 0; s < strays.size(); ++s) {
                const Bytes& stray = strays[s];
                SCOPED_TRACE(std::string(gen2 ? "both generations" : "first generation") + ", at " +
                             std::to_string(at) + ", " + std::to_string(stray.size()) + " bytes");
                const Bytes file = insertedAt(card, at, stray);
                const CardFileFault fault = faultAt(ends, at);
                EXPECT_EQ(cardFileFault(file), fault);
                EXPECT_TRUE(std::holds_alternative<ParseError>(parseCardDownload(file)));
                const CutIdentity read = readCutDriverIdentity(file);
                EXPECT_EQ(read.fault, fault);
                EXPECT_FALSE(read.cut);
                ASSERT_TRUE(read.identity.has_value());
                EXPECT_EQ(read.identity->surname.text, "Erster");
                if (!testing::kSanitizerBuild || k % strays.size() == s) {
                    EXPECT_EQ(sign::verifyDownload(file).status, statusOf(fault));
                }
            }
        }
        // Before, between the first two records, in the middle and after, at every place the
        // program meets a file.
        for (const std::size_t at : {ends.front(), ends[1], ends[ends.size() / 2], ends.back()}) {
            for (const std::size_t count : kStrayCounts) {
                SCOPED_TRACE(std::string(gen2 ? "both generations" : "first generation") + ", at " +
                             std::to_string(at) + ", " + std::to_string(count) + " zero bytes");
                expectCardFile(insertedAt(card, at, Bytes(count, 0x00)), faultAt(ends, at), "Erster");
            }
        }
        // Before and after at once (the bytes in front are named), and a record of identifier
        // 0000 in front.
        expectCardFile(concat({Bytes(10, 0x00), card, Bytes(5, 0x00)}), CardFileFault::strayBytes, "Erster");
        expectCardFile(concat({kRecord0000, card}), CardFileFault::strayBytes, "Erster");
        // A changed record is still changed, wherever the bytes of no record lie (the test
        // hierarchy's second-generation certificates carry their keys; a first-generation change
        // needs the European roots).
        if (!gen2) continue;
        Bytes changed = card;
        const auto records = readTlvRecords(card);
        for (const TlvRecord& r : std::get<TlvContainer>(records).records)
            if (r.fid == 0x0504 && r.appendix == 2) changed[r.headerOffset + 5 + r.length / 2] ^= 0x01;
        for (const std::size_t at : {ends.front(), ends[ends.size() / 2]})
            EXPECT_EQ(sign::verifyDownload(insertedAt(changed, at, Bytes(7, 0x00))).status, "tampered");
    }
}

// Beside the card's other download, a copy with bytes of no record in front or among its records
// is set aside with that reason; the analysis is that of the other download alone.
TEST_F(NotOneDownload, ACopyWithBytesOfNoRecordBesideTheCardsDownload) {
    testing::DriverCardSpec spec = driver("Erster", "DF00000111111111", true);
    spec.days = testing::sampleDays(testing::kDay2024, 5);
    const Bytes older = testing::signCardDownload(testing::driverCardDownload(spec));
    spec.days = testing::sampleDays(testing::kDay2024, 9);
    const Bytes newer = testing::signCardDownload(testing::driverCardDownload(spec));
    const std::vector<std::size_t> ends = recordEnds(newer);
    const fs::path alone = temp.path() / "alone" / "Alt.ddd";
    testing::writeFileBytes(alone, older);
    AnalysisRequest single;
    const auto genuine = testing::parseJson(gatherDriverFiles(alone.string(), false, &single, {}));
    ASSERT_TRUE(genuine && (*genuine)["ok"].boolean);
    int round = 0;
    for (const std::size_t at : {ends.front(), ends[1], ends[ends.size() / 2]}) {
        for (const std::size_t count : {std::size_t{5}, std::size_t{7}, std::size_t{505}}) {
            SCOPED_TRACE("at " + std::to_string(at) + ", " + std::to_string(count) + " zero bytes");
            const fs::path folder = temp.path() / ("group" + std::to_string(++round));
            testing::writeFileBytes(folder / "Alt.ddd", older);
            testing::writeFileBytes(folder / "Neu.ddd", insertedAt(newer, at, Bytes(count, 0x00)));
            for (const char* opened : {"Alt.ddd", "Neu.ddd"}) {
                AnalysisRequest r;
                const auto json = testing::parseJson(gatherDriverFiles((folder / opened).string(), false, &r, {}));
                ASSERT_TRUE(json && (*json)["ok"].boolean) << opened;
                EXPECT_EQ((*json)["filesMerged"].number, 1);
                EXPECT_EQ((*json)["period"].text, (*genuine)["period"].text);
                EXPECT_EQ((*json)["verify"]["code"].text, "unknown_root");
                const testing::JsonValue& files = (*json)["sourceFiles"];
                std::string state;
                for (std::size_t i = 0; i < files.size(); ++i)
                    if (files[i]["name"].text == "Neu.ddd") state = files[i]["state"].text;
                EXPECT_EQ(state, "stray") << opened;
            }
        }
    }
}

// What is put before and among a real card's records; under the sanitizers, a short and a long
// run of zero bytes and the record (the synthetic cards above go through every count).
const std::vector<Bytes> kRealCardStrays = testing::rowsOfThisBuild<Bytes>(
    {Bytes(5, 0x00), Bytes(7, 0x00), Bytes(505, 0x00), Bytes(4096, 0x00), kRecord0000},
    {Bytes(5, 0x00), Bytes(4096, 0x00), kRecord0000});

// The real card downloads of the corpus: padded to the next 512-byte sector, and by 1 to 5 bytes
// of zeros and of 0xFF, zero bytes or a record of identifier 0000 in front and among the records,
// each holds bytes of no record, and its check never says tampered; two appended say more than
// one download.
TEST_F(NotOneDownload, RealDownloadsPaddedAndAppended) {
    std::vector<Bytes> cards;
    std::vector<std::string> surnames;
    for (const fs::path& path : testing::corpusCardFiles({".ddd", ".tgd"})) {
        Bytes bytes = readFileOrEmpty(path.string());
        if (!std::holds_alternative<DriverCardFile>(parseCardDownload(bytes))) continue;
        const auto id = readDriverIdentity(std::span<const std::uint8_t>(bytes));
        if (!std::holds_alternative<DriverIdentity>(id)) continue;
        surnames.push_back(std::get<DriverIdentity>(id).surname.text);
        cards.push_back(std::move(bytes));
    }
    if (cards.empty()) GTEST_SKIP() << "no card downloads in the corpus (DDD_TEST_CORPUS)";
    for (std::size_t i = 0; i < cards.size(); ++i) {
        const Bytes& card = cards[i];
        std::vector<std::pair<std::string, Bytes>> padded;
        if (card.size() % 512 != 0) padded.emplace_back("sector", Bytes(512 - card.size() % 512, 0));
        for (std::size_t n = 1; n <= 5; ++n) {
            padded.emplace_back(std::to_string(n) + " zero bytes", Bytes(n, 0x00));
            padded.emplace_back(std::to_string(n) + " 0xFF bytes", Bytes(n, 0xFF));
        }
        // Zero bytes and a record of identifier 0000 before the download and at the boundary after
        // each of its records; every signature of the download is valid.
        const std::vector<std::size_t> ends = recordEnds(card);
        for (std::size_t k = 0; k < ends.size(); ++k) {
            for (const Bytes& stray : kRealCardStrays) {
                SCOPED_TRACE("real card " + std::to_string(i + 1) + ", at " + std::to_string(ends[k]) + ", " +
                             std::to_string(stray.size()) + " bytes");
                const Bytes file = insertedAt(card, ends[k], stray);
                const CardFileFault fault = faultAt(ends, ends[k]);
                if (k == 0 || k == 1 || k == ends.size() / 2) {
                    expectCardFile(file, fault, surnames[i]);
                    continue;
                }
                EXPECT_EQ(cardFileFault(file), fault);
                EXPECT_TRUE(std::holds_alternative<ParseError>(parseCardDownload(file)));
                EXPECT_EQ(readCutDriverIdentity(file).fault, fault);
                EXPECT_EQ(sign::verifyDownload(file).status, statusOf(fault));
            }
        }
        for (const auto& [what, tail] : padded) {
            SCOPED_TRACE("real card " + std::to_string(i + 1) + ", " + what);
            const Bytes file = concat({card, tail});
            expectCardFile(file, CardFileFault::trailingBytes, surnames[i]);
            EXPECT_NE(sign::verifyDownload(file).status, "tampered");
        }
        if (i + 1 < cards.size()) {
            SCOPED_TRACE("real cards " + std::to_string(i + 1) + " and " + std::to_string(i + 2));
            EXPECT_EQ(sign::verifyDownload(concat({card, cards[i + 1]})).status, "several_downloads");
            EXPECT_EQ(sign::verifyDownload(concat({cards[i + 1], card})).status, "several_downloads");
        }
    }
}

}  // namespace
}  // namespace ddd::app
