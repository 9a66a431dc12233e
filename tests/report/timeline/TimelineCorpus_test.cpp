// The real card downloads of the corpus: their spans come out in canonical order, without
// overlap inside one source, and the same whatever DDD_MAX_THREADS says.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <variant>

#include "ddd/common/FileRead.h"
#include "ddd/report/timeline/ActivityProjection.h"
#include "ddd/report/timeline/CardMerge.h"
#include "ddd/tacho/CardDownload.h"
#include "tests/report/timeline/ProjectedDays.h"
#include "tests/support/CardWriter.h"
#include "tests/support/Corpus.h"
#include "tests/support/ScopedEnv.h"

namespace ddd::report {
namespace {

struct Card {
    std::vector<std::uint8_t> bytes;
    DriverCardFile file;
};

std::vector<Card> corpusCards() {
    std::vector<Card> cards;
    for (const auto& path : testing::corpusFiles({".ddd", ".tgd"})) {
        Card c;
        std::error_code ec;
        if (!readFileBytes(path, c.bytes, ec, 128u << 20) || c.bytes.empty() ||
            c.bytes[0] == 0x76) {
            continue;  // unreadable, or a vehicle-unit download
        }
        auto parsed = parseCardDownload(c.bytes);
        if (!std::holds_alternative<DriverCardFile>(parsed)) continue;
        c.file = std::move(std::get<DriverCardFile>(parsed));
        cards.push_back(std::move(c));
    }
    return cards;
}

// The corpus's anonymized record sets of real cards, each put together again as one download:
// every data record of the set in its order, under its file id and generation.
std::vector<Card> reassembledCards() {
    namespace fs = std::filesystem;
    static const std::map<std::string, std::uint16_t> fids = {
        {"EF_ICC", 0x0002},
        {"EF_IC", 0x0005},
        {"EF_APPLICATION_IDENTIFICATION", 0x0501},
        {"EF_IDENTIFICATION", 0x0520},
        {"EF_CARD_DOWNLOAD_DRIVER", 0x050E},
        {"EF_DRIVING_LICENCE_INFO", 0x0521},
        {"EF_EVENTS_DATA", 0x0502},
        {"EF_FAULTS_DATA", 0x0503},
        {"EF_DRIVER_ACTIVITY_DATA", 0x0504},
        {"EF_VEHICLES_USED", 0x0505},
        {"EF_PLACES", 0x0506},
        {"EF_CURRENT_USAGE", 0x0507},
        {"EF_CONTROL_ACTIVITY_DATA", 0x0508},
        {"EF_SPECIFIC_CONDITIONS", 0x0522},
        {"EF_VEHICLE_UNITS_USED", 0x0523},
        {"EF_GNSS_PLACES", 0x0524},
    };
    std::vector<Card> cards;
    const fs::path root = *testing::corpusDir() / "Trackysat-SRL_tachograph-go" / "card-records";
    if (!fs::is_directory(root)) return cards;
    std::vector<fs::path> sets;
    for (const auto& entry : fs::directory_iterator(root)) sets.push_back(entry.path());
    std::sort(sets.begin(), sets.end());
    for (const fs::path& set : sets) {
        std::vector<fs::path> names;
        for (const auto& entry : fs::directory_iterator(set)) {
            const std::string name = entry.path().filename().string();
            if (name.size() > 13 && name.ends_with("-DATA.hexdump")) names.push_back(entry.path());
        }
        std::sort(names.begin(), names.end());
        std::vector<testing::CardRecord> records;
        for (const fs::path& path : names) {
            // "NNN-EF_NAME-GENERATION_g-DATA.hexdump"
            const std::string name = path.filename().string();
            const std::size_t ef = name.find('-') + 1;
            const std::size_t generation = name.find("-GENERATION_");
            const auto fid = fids.find(name.substr(ef, generation - ef));
            if (fid == fids.end()) continue;
            const bool gen2 = name.compare(generation + 12, 1, "2") == 0;
            std::ifstream in(path, std::ios::binary);
            std::ostringstream text;
            text << in.rdbuf();
            const bool common = fid->second < 0x0500;  // the chip's files are outside the blocks
            records.push_back({fid->second, static_cast<std::uint8_t>(gen2 && !common ? 2 : 0),
                               testing::bytesOfHexdump(text.str())});
        }
        Card c;
        c.bytes = testing::writeCardDownload(records);
        auto parsed = parseCardDownload(c.bytes);
        if (!std::holds_alternative<DriverCardFile>(parsed)) continue;
        c.file = std::move(std::get<DriverCardFile>(parsed));
        cards.push_back(std::move(c));
    }
    return cards;
}

bool orderedWithoutOverlap(const std::vector<ActivitySpan>& spans) {
    for (std::size_t i = 1; i < spans.size(); ++i) {
        if (spans[i - 1].end > spans[i].start || spans[i - 1].start >= spans[i].start) return false;
    }
    return true;
}

TEST(TimelineCorpus, SpansOfRealCards) {
    if (!testing::corpusDir()) GTEST_SKIP() << "DDD_TEST_CORPUS not set";
    std::vector<Card> cards = corpusCards();
    if (cards.empty()) GTEST_SKIP() << "no card downloads in the corpus";

    std::size_t withSpans = 0;
    for (const Card& c : cards) {
        const std::vector<const DriverCardFile*> one = {&c.file};
        const Projection p = buildReportProjection(one, 1);
        EXPECT_TRUE(std::is_sorted(p.allSpans.begin(), p.allSpans.end(), detail::CanonicalLess{}));
        EXPECT_TRUE(std::is_sorted(p.spans.begin(), p.spans.end(), detail::CanonicalLess{}));
        // One file is one source: its distinct spans do not overlap unless its days hold
        // changes out of minute order.
        const bool inOrder = !c.file.gen1 || !c.file.gen1->driverActivityData ||
                             c.file.gen1->driverActivityData->nonIncreasingDays == 0;
        if (inOrder) {
            EXPECT_TRUE(orderedWithoutOverlap(p.spans));
        }

        const MergedCardData m = mergeCardFiles(one);
        EXPECT_TRUE(orderedWithoutOverlap(m.spans));
        for (std::size_t i = 1; i < m.spans.size(); ++i) {
            EXPECT_EQ(m.spans[i - 1].end, m.spans[i].start);  // the merged days leave no hole
        }
        if (!m.spans.empty()) {
            EXPECT_EQ(m.spans.front().start % 86400, 0);
            EXPECT_EQ(m.spans.back().end % 86400, 0);
            ++withSpans;
        }
    }
    EXPECT_GT(withSpans, 0u);
}

TEST(TimelineCorpus, AnalysedDaysAreTheUnionOfBothActivityBlocks) {
    if (!testing::corpusDir()) GTEST_SKIP() << "DDD_TEST_CORPUS not set";
    std::vector<Card> cards = corpusCards();
    for (Card& c : reassembledCards()) cards.push_back(std::move(c));
    if (cards.empty()) GTEST_SKIP() << "no card downloads in the corpus";

    std::size_t withGen2 = 0;
    std::size_t gen2OnlyDays = 0;
    for (const Card& c : cards) {
        const std::set<std::int64_t> gen1 = testing::daysOfRecords(c.file.gen1);
        std::set<std::int64_t> both = gen1;
        both.merge(testing::daysOfRecords(c.file.gen2));
        const Projection p = buildReportProjection({&c.file}, 1);
        EXPECT_EQ(testing::recordedDays(p.spans), both);
        if (c.file.gen2) ++withGen2;
        gen2OnlyDays += both.size() - gen1.size();
    }
    EXPECT_GT(withGen2, 0u);
    std::cout << cards.size() << " cards, " << withGen2 << " of the second generation, "
              << gen2OnlyDays << " days only in a second-generation block\n";
}

TEST(TimelineCorpus, SameResultWhateverTheThreadCount) {
    if (!testing::corpusDir()) GTEST_SKIP() << "DDD_TEST_CORPUS not set";
    std::vector<Card> cards = corpusCards();
    if (cards.empty()) GTEST_SKIP() << "no card downloads in the corpus";
    std::vector<const DriverCardFile*> all;
    for (const Card& c : cards) all.push_back(&c.file);

    std::vector<ActivitySpan> spans, allSpans, merged;
    {
        testing::ScopedEnv env("DDD_MAX_THREADS", "1");
        const Projection p = buildReportProjection(all, 0);
        spans = p.spans;
        allSpans = p.allSpans;
        merged = mergeCardFiles(all).spans;
    }
    for (const char* threads : {"2", "8"}) {
        testing::ScopedEnv env("DDD_MAX_THREADS", threads);
        const Projection p = buildReportProjection(all, 0);
        EXPECT_EQ(p.spans, spans) << threads;
        EXPECT_EQ(p.allSpans, allSpans) << threads;
        EXPECT_EQ(mergeCardFiles(all).spans, merged) << threads;
    }
    // The file order does not matter either.
    std::reverse(all.begin(), all.end());
    EXPECT_EQ(buildReportProjection(all, 1).spans, spans);
    EXPECT_EQ(mergeCardFiles(all).spans, merged);
}

}  // namespace
}  // namespace ddd::report
