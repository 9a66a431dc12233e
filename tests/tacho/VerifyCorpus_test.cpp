// Real downloads with genuine signatures verify as authentic; a changed byte in signed data
// makes them tampered.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "ddd/tacho/CardContainer.h"
#include "ddd/tacho/VerifyCard.h"
#include "ddd/tacho/VerifyDownload.h"
#include "ddd/tacho/VuParse.h"
#include "ddd/tz/Calendar.h"
#include "tests/support/Corpus.h"

namespace {

using namespace ddd::sign;

std::vector<std::uint8_t> verifyCorpusReadFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The real downloads whose signatures are genuine (the anonymised record sets are not).
std::vector<std::filesystem::path> genuineDownloads() {
    std::vector<std::filesystem::path> out;
    for (const auto& p : ddd::testing::corpusFiles({".ddd", ".tgd"})) {
        if (p.string().find("anonymized") == std::string::npos) out.push_back(p);
    }
    return out;
}

TEST(VerifyCorpus, GenuineDownloadsAreAuthentic) {
    const auto files = genuineDownloads();
    if (files.empty()) GTEST_SKIP() << "DDD_TEST_CORPUS not set";
    int cards = 0, units = 0;
    for (const auto& p : files) {
        SCOPED_TRACE(p.filename().string());
        const auto bytes = verifyCorpusReadFile(p);
        const ddd::FileVerification v = verifyDownload(bytes);
        EXPECT_EQ(v.status, "authentic");
        EXPECT_EQ(v.verdict, ddd::SignatureVerdict::VERIFIED);
        EXPECT_TRUE(v.rootAnchored);
        EXPECT_TRUE(v.missingRecords.empty());
        (v.kind == "card" ? cards : units) += 1;
    }
    EXPECT_GE(cards, 3);
    EXPECT_GE(units, 2);
}

// The bytes of a card download without the records of one FID and generation (data and
// signature).
std::vector<std::uint8_t> withoutRecord(std::span<const std::uint8_t> bytes, std::uint16_t fid,
                                        std::uint8_t appendix) {
    std::vector<std::uint8_t> out;
    const auto parsed = ddd::readTlvRecords(bytes);
    for (const auto& r : std::get<ddd::TlvContainer>(parsed).records) {
        if (r.fid == fid && (r.appendix & 2) == appendix) continue;
        const auto* header = bytes.data() + r.headerOffset;
        out.insert(out.end(), header, r.value + r.length);
    }
    return out;
}

TEST(VerifyCorpus, RealCardsWithoutTheirActivityStayAuthenticButIncomplete) {
    const auto files = genuineDownloads();
    if (files.empty()) GTEST_SKIP() << "DDD_TEST_CORPUS not set";
    int cards = 0;
    for (const auto& p : files) {
        SCOPED_TRACE(p.filename().string());
        const auto bytes = verifyCorpusReadFile(p);
        if (verifyDownload(bytes).kind != "card") continue;
        ++cards;
        const ddd::FileVerification v = verifyDownload(withoutRecord(bytes, 0x0504, 0));
        EXPECT_EQ(v.status, "authentic");
        EXPECT_EQ(v.missingRecords, std::vector<std::string>{"EF 0x0504 (Gen1)"});
    }
    EXPECT_GE(cards, 3);
}


using Bytes = std::vector<std::uint8_t>;

// The records of a card download that the keep function keeps, written again in file order.
template <typename Keep>
Bytes keptRecords(std::span<const std::uint8_t> bytes, Keep keep) {
    Bytes out;
    const auto parsed = ddd::readTlvRecords(bytes);
    for (const auto& r : std::get<ddd::TlvContainer>(parsed).records) {
        if (!keep(r)) continue;
        const auto* header = bytes.data() + r.headerOffset;
        out.insert(out.end(), header, r.value + r.length);
    }
    return out;
}

// Where the value of the first record with this FID and appendix begins and ends.
std::pair<std::size_t, std::size_t> valueRange(std::span<const std::uint8_t> bytes,
                                               std::uint16_t fid, std::uint8_t appendix) {
    const auto parsed = ddd::readTlvRecords(bytes);
    for (const auto& r : std::get<ddd::TlvContainer>(parsed).records) {
        if (r.fid != fid || r.appendix != appendix) continue;
        const auto begin = static_cast<std::size_t>(r.value - bytes.data());
        return {begin, begin + static_cast<std::size_t>(r.length)};
    }
    throw std::runtime_error("no such record");
}

std::string listJson(const std::vector<std::string>& names) {
    std::string list;
    for (const std::string& m : names) list += (list.empty() ? "\"" : ",\"") + m + "\"";
    return "\"missingRecords\":[" + list + "]";
}

struct GapCase {
    std::string name;
    Bytes bytes;
    std::string kind;
    std::string status;
    std::vector<std::string> missing;
    bool damaged = false;
};

std::vector<GapCase> cardCases(const Bytes& card) {
    const auto parsed = ddd::readTlvRecords(card);
    const bool gen2 = std::get<ddd::TlvContainer>(parsed).hasGen2Appendix;
    const std::vector<std::string> afterActivity = {"EF 0x0505 (Gen1)", "EF 0x0506 (Gen1)",
                                                    "EF 0x0507 (Gen1)", "EF 0x0508 (Gen1)"};
    const auto activityEnd = static_cast<std::ptrdiff_t>(valueRange(card, 0x0504, 1).second);
    const auto [vehiclesBegin, vehiclesEnd] = valueRange(card, 0x0505, 0);
    const auto insideVehicles = static_cast<std::ptrdiff_t>((vehiclesBegin + vehiclesEnd) / 2);
    std::vector<GapCase> cases = {
        {"activity removed", withoutRecord(card, 0x0504, 0), "card", "authentic",
         {"EF 0x0504 (Gen1)"}},
        {"cut at the record boundary after the activity", Bytes(card.begin(), card.begin() + activityEnd),
         "card", "authentic", afterActivity},
        {"cut inside the vehicles used", Bytes(card.begin(), card.begin() + insideVehicles),
         "unknown", "unknown_file", afterActivity, true},
        {"every signature record removed",
         keptRecords(card, [](const ddd::TlvRecord& r) { return (r.appendix & 1) == 0; }), "card",
         "no_signatures", {}},
        {"signature of the card download removed",
         keptRecords(card, [](const ddd::TlvRecord& r) { return !(r.fid == 0x050E && r.appendix == 1); }),
         "card", "tampered", {}},
    };
    if (!gen2) {
        // Older first-generation cards and tools lack these: never incomplete.
        cases.push_back({"first generation without card download, licence and specific conditions",
                         keptRecords(card, [](const ddd::TlvRecord& r) {
                             return r.fid != 0x050E && r.fid != 0x0521 && r.fid != 0x0522;
                         }),
                         "card", "authentic", {}});
        return cases;
    }
    cases.push_back({"second-generation licence removed", withoutRecord(card, 0x0521, 2), "card",
                     "authentic", {"EF 0x0521"}});
    cases.push_back({"first-generation card download removed", withoutRecord(card, 0x050E, 0),
                     "card", "authentic", {"EF 0x050E (Gen1)"}});
    // The master-file copies under the second generation's appendix show the part was there.
    cases.push_back({"second-generation part stripped, master-file copies left",
                     keptRecords(card, [](const ddd::TlvRecord& r) {
                         return r.appendix < 2 || r.fid == 0x0002 || r.fid == 0x0005;
                     }),
                     "card", "unreadable",
                     {"EF 0x0501", "EF 0x0520", "EF 0x050E", "EF 0x0521", "EF 0x0502", "EF 0x0503",
                      "EF 0x0504", "EF 0x0505", "EF 0x0506", "EF 0x0507", "EF 0x0508", "EF 0x0522",
                      "EF 0x0523", "EF 0x0524"}});
    // A download tool that reads only the second-generation application: every record there is
    // genuine, but the card's first-generation days are gone.
    const std::vector<std::string> firstPart = {
        "EF 0x0501 (Gen1)", "EF 0x0520 (Gen1)", "EF 0x050E (Gen1)", "EF 0x0521 (Gen1)",
        "EF 0x0502 (Gen1)", "EF 0x0503 (Gen1)", "EF 0x0504 (Gen1)", "EF 0x0505 (Gen1)",
        "EF 0x0506 (Gen1)", "EF 0x0507 (Gen1)", "EF 0x0508 (Gen1)", "EF 0x0522 (Gen1)"};
    cases.push_back({"first-generation part stripped",
                     keptRecords(card, [](const ddd::TlvRecord& r) { return r.appendix >= 2; }),
                     "card", "authentic", firstPart});
    cases.push_back({"first-generation part stripped, master-file records left",
                     keptRecords(card, [](const ddd::TlvRecord& r) {
                         return r.appendix >= 2 || r.fid == 0x0002 || r.fid == 0x0005;
                     }),
                     "card", "authentic", firstPart});
    // Stripped whole, nothing left shows the second generation: it reads as a first-generation
    // card (no record of the first generation tells the card's generation).
    cases.push_back({"second-generation part stripped whole",
                     keptRecords(card, [](const ddd::TlvRecord& r) { return r.appendix < 2; }),
                     "card", "authentic", {}});
    return cases;
}

std::vector<GapCase> unitCases(const Bytes& unit) {
    const ddd::VuGen1Framing framing = ddd::frameVuDownloadGen1(unit);
    const auto blockEnd = [](const ddd::VuBlockFrame& b) {
        return static_cast<std::ptrdiff_t>(b.signatureOffset + 128);
    };
    std::vector<const ddd::VuBlockFrame*> days;
    const ddd::VuBlockFrame* events = nullptr;
    for (const auto& b : framing.blocks) {
        if (b.trep == 2) days.push_back(&b);
        if (b.trep == 3) events = &b;
    }
    EXPECT_GE(days.size(), 3u);
    EXPECT_NE(events, nullptr);
    if (days.size() < 3 || events == nullptr) return {};
    const auto without = [&](const ddd::VuBlockFrame& b) {
        Bytes out(unit.begin(), unit.begin() + static_cast<std::ptrdiff_t>(b.blockOffset));
        out.insert(out.end(), unit.begin() + blockEnd(b), unit.end());
        return out;
    };
    // The day the removed block held.
    const ddd::VuBlockFrame& middle = *days[days.size() / 2];
    const std::int64_t dayTime = (std::int64_t{unit[middle.dataOffset]} << 24) |
                                 (unit[middle.dataOffset + 1] << 16) |
                                 (unit[middle.dataOffset + 2] << 8) | unit[middle.dataOffset + 3];
    const ddd::CivilDate date = ddd::civilFromDays(dayTime / 86400);
    char day[32];
    std::snprintf(day, sizeof day, "TREP 0x02 %04d-%02u-%02u", date.year, date.month, date.day);
    return {
        {"cut after the overview", Bytes(unit.begin(), unit.begin() + blockEnd(framing.blocks[0])),
         "vu", "authentic", {"TREP 0x02"}},
        {"one activity day removed inside the range", without(middle), "vu", "authentic", {day}},
        // A unit download holds the blocks its tool asked for: no events is no gap.
        {"events and faults removed", without(*events), "vu", "authentic", {}},
    };
}

// Parts removed the way a broken download tool, a cut transfer or a pulled card leaves them: the
// verification names what is missing, in its reply too.
TEST(VerifyCorpus, IncompleteDownloadsNameWhatTheyLack) {
    const auto files = genuineDownloads();
    if (files.empty()) GTEST_SKIP() << "DDD_TEST_CORPUS not set";
    int cards = 0, units = 0;
    for (const auto& p : files) {
        const Bytes bytes = verifyCorpusReadFile(p);
        const std::string kind = verifyDownload(bytes).kind;
        (kind == "card" ? cards : units) += 1;
        for (const GapCase& c : kind == "card" ? cardCases(bytes) : unitCases(bytes)) {
            SCOPED_TRACE(p.filename().string() + ": " + c.name);
            const ddd::FileVerification v = verifyDownload(c.bytes);
            EXPECT_EQ(v.kind, c.kind);
            EXPECT_EQ(v.status, c.status);
            EXPECT_EQ(v.damagedCard, c.damaged);
            EXPECT_EQ(v.missingRecords, c.missing);
            const std::string json = verifyBytesJson(c.bytes);
            EXPECT_NE(json.find(listJson(c.missing)), std::string::npos) << json;
            EXPECT_NE(json.find(c.missing.empty() ? "\"missingSummary\":\"\""
                                                  : "\"missingSummary\":\"unvollständiger Download\""),
                      std::string::npos);
        }
    }
    EXPECT_GE(cards, 3);
    EXPECT_GE(units, 2);
}

// The first-generation member-state certificate of a card download (C108) or a unit download
// (in its overview); empty when it has none.
Bytes gen1MemberCertificate(std::span<const std::uint8_t> bytes) {
    if (ddd::isGen1VuDownload(bytes)) {
        const ddd::VuGen1Framing f = ddd::frameVuDownloadGen1(bytes);
        if (!f.hasOverview) return {};
        const auto at = bytes.begin() + static_cast<std::ptrdiff_t>(f.memberStateCertOffset);
        return Bytes(at, at + 194);
    }
    const auto [begin, end] = valueRange(bytes, 0xC108, 0);
    return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(begin),
                 bytes.begin() + static_cast<std::ptrdiff_t>(end));
}

// A real download whose member-state certificate was replaced by another genuine one:
// every certificate is valid on its own, but the card's or unit's does not verify under the one
// beside it. Tampered, with the text that the certificates do not belong together.
TEST(VerifyCorpus, AnotherStatesCertificateIsTampered) {
    const auto files = genuineDownloads();
    if (files.empty()) GTEST_SKIP() << "DDD_TEST_CORPUS not set";
    std::vector<Bytes> downloads, members;
    for (const auto& p : files) {
        downloads.push_back(verifyCorpusReadFile(p));
        members.push_back(gen1MemberCertificate(downloads.back()));
    }
    int swapped = 0;
    for (std::size_t i = 0; i < downloads.size(); ++i) {
        SCOPED_TRACE(files[i].filename().string());
        // Another member-state certificate (the corpus's downloads come from several states).
        const auto other = std::find_if(members.begin(), members.end(), [&](const Bytes& m) {
            return m.size() == 194 && members[i].size() == 194 && m != members[i];
        });
        if (other == members.end()) continue;
        Bytes changed = downloads[i];
        const auto at = std::search(changed.begin(), changed.end(), members[i].begin(), members[i].end());
        ASSERT_NE(at, changed.end());
        std::copy(other->begin(), other->end(), at);
        const ddd::FileVerification v = verifyDownload(changed);
        EXPECT_EQ(v.status, "tampered");
        EXPECT_TRUE(v.certificatesMismatched);
        const std::string json = verifyBytesJson(changed);
        EXPECT_NE(json.find("\"tamperEvidence\":true"), std::string::npos) << json;
        EXPECT_NE(json.find("\"summary\":\"Zertifikate passen nicht zusammen: "), std::string::npos) << json;
        ++swapped;
    }
    EXPECT_GE(swapped, 3);
}

// Signed byte ranges of a download: card EF values that have a signature record, and the
// signed ranges of first-generation unit blocks.
std::vector<std::pair<std::size_t, std::size_t>> signedRanges(std::span<const std::uint8_t> bytes) {
    std::vector<std::pair<std::size_t, std::size_t>> out;
    if (ddd::isGen1VuDownload(bytes)) {
        const ddd::VuGen1Framing f = ddd::frameVuDownloadGen1(bytes);
        for (const auto& b : f.blocks) out.emplace_back(b.dataOffset, b.dataLength);
        return out;
    }
    auto parsed = ddd::readTlvRecords(bytes);
    const auto& records = std::get<ddd::TlvContainer>(parsed).records;
    for (const auto& r : records) {
        if (r.appendix != 0 && r.appendix != 2) continue;
        for (const auto& s : records) {
            if (s.fid == r.fid && s.appendix == r.appendix + 1 && r.length > 0) {
                out.emplace_back(static_cast<std::size_t>(r.value - bytes.data()), r.length);
                break;
            }
        }
    }
    return out;
}

TEST(VerifyCorpus, AnyChangedSignedByteIsTampered) {
    const auto files = genuineDownloads();
    if (files.empty()) GTEST_SKIP() << "DDD_TEST_CORPUS not set";
    for (const auto& p : files) {
        SCOPED_TRACE(p.filename().string());
        auto bytes = verifyCorpusReadFile(p);
        const auto ranges = signedRanges(bytes);
        ASSERT_FALSE(ranges.empty());
        // First, middle and last byte of every signed range.
        for (const auto& [offset, length] : ranges) {
            for (std::size_t at : {offset, offset + length / 2, offset + length - 1}) {
                bytes[at] ^= 0x01;
                const ddd::FileVerification v = verifyDownload(bytes);
                EXPECT_EQ(v.status, "tampered") << "offset " << at;
                bytes[at] ^= 0x01;
            }
        }
    }
}

}  // namespace
