// The real card downloads of the corpus: their spans come out in canonical order, without
// overlap inside one source, and the same whatever DDD_MAX_THREADS says.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <variant>

#include "ddd/common/FileRead.h"
#include "ddd/report/timeline/ActivityProjection.h"
#include "ddd/report/timeline/CardMerge.h"
#include "ddd/tacho/CardDownload.h"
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
