// The real card downloads of the corpus: their spans come out in canonical order, without
// overlap inside one source, and the same whatever DDD_MAX_THREADS says.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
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

// The parsed records point into the bytes, so the two must live together. Moving a Card is fine,
// since a moved vector keeps its buffer.
struct Card {
    std::vector<std::uint8_t> bytes;
    DriverCardFile file;
};

std::vector<Card> corpusCards() {
    std::vector<Card> cards;
    for (const auto& path : testing::corpusFiles({".ddd", ".tgd"})) {
        Card c;
        std::error_code ec;
        // The test for empty has to come before the look at the first byte.
        if (!readFileBytes(path, c.bytes, ec, 128u << 20) || c.bytes.empty() ||
            c.bytes[0] == 0x76) {
            continue;  // unreadable, or a vehicle-unit download
        }
        auto parsed = parseCardDownload(c.bytes);
        // A file that does not parse as a driver card is passed over and fails no test here.
        if (!std::holds_alternative<DriverCardFile>(parsed)) continue;
        c.file = std::move(std::get<DriverCardFile>(parsed));
        cards.push_back(std::move(c));
    }
    return cards;
}

// Writes the records out as a download and parses that again, so edited records take the same way
// in as a real file. Returns nullopt if the result is not a driver card.
std::optional<Card> cardOf(const std::vector<testing::CardRecord>& records) {
    Card c;
    c.bytes = testing::writeCardDownload(records);
    auto parsed = parseCardDownload(c.bytes);
    if (!std::holds_alternative<DriverCardFile>(parsed)) return std::nullopt;
    c.file = std::move(std::get<DriverCardFile>(parsed));
    return c;
}

// Each record set put together again as one download.
std::vector<Card> reassembledCards() {
    std::vector<Card> cards;
    for (const auto& records : testing::reassembledRecordSets()) {
        if (std::optional<Card> c = cardOf(records)) cards.push_back(std::move(*c));
    }
    return cards;
}

// Spans are half-open, so one may start at the very second the last one ends. Two spans with the
// same start fail even if the first has no length. Comparing neighbours is enough once starts
// strictly rise, and a list of none or one passes.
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
        // Unlike the projection check above, this holds for files with changes out of minute order
        // too, because the merge settles overlapping segments.
        EXPECT_TRUE(orderedWithoutOverlap(m.spans));
        for (std::size_t i = 1; i < m.spans.size(); ++i) {
            EXPECT_EQ(m.spans[i - 1].end, m.spans[i].start);  // the merged days leave no hole
        }
        // Merged days are whole UTC days, so the first span starts and the last one ends on a
        // multiple of 86400, even where the latest day was still running.
        if (!m.spans.empty()) {
            EXPECT_EQ(m.spans.front().start % 86400, 0);
            EXPECT_EQ(m.spans.back().end % 86400, 0);
            ++withSpans;
        }
    }
    // Without this, a merge that returned nothing for every card would pass all the loops above.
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
        // Merging sets skips days already present, which gives the union. With first-generation
        // days {1, 2} and second-generation days {2, 3}, both becomes {1, 2, 3} and gen2OnlyDays
        // grows by 1.
        both.merge(testing::daysOfRecords(c.file.gen2));
        const Projection p = buildReportProjection({&c.file}, 1);
        EXPECT_EQ(testing::recordedDays(p.spans), both);
        if (c.file.gen2) ++withGen2;
        gen2OnlyDays += both.size() - gen1.size();
    }
    // A set of cards without any second-generation block fails here, since the union would then
    // prove nothing.
    EXPECT_GT(withGen2, 0u);
    std::cout << cards.size() << " cards, " << withGen2 << " of the second generation, "
              << gen2OnlyDays << " days only in a second-generation block\n";
}

// The minutes [from, to) of a day that its record tells: from its earliest change to the end
// of the day, or, on the download's latest day, only up to the start of the change still
// running (its last change). A day both blocks hold is told by the first-generation record.
struct ToldMinutes {
    std::int64_t day;
    unsigned from, to;
};

std::vector<ToldMinutes> toldMinutes(const DriverCardFile& card) {
    std::map<std::int64_t, const DailyActivityRecord*> days;
    // The first generation has to come first: try_emplace leaves a day that is already there
    // alone, so the second block only adds days the first lacks.
    for (const auto* app : {&card.gen1, &card.gen2}) {
        if (!*app || !(*app)->driverActivityData) continue;
        for (const DailyActivityRecord& r : (*app)->driverActivityData->days) {
            if (!r.changes.empty()) days.try_emplace(r.dayStart, &r);
        }
    }
    std::vector<ToldMinutes> out;
    for (const auto& [day, record] : days) {
        unsigned from = 1440;
        // The low 11 bits of a change word are its minute. The minimum is taken, not the first
        // change, because changes can go backwards: minutes 600 then 300 give 300.
        for (std::uint16_t w : record->changes) from = std::min(from, unsigned(w & 0x7FF));
        out.push_back({day, from, 1440});
    }
    // The map is sorted and out has one entry for each of its days, so both ends name the latest
    // day. If its last change is at minute 840, the told minutes stop there; a single change at
    // minute 0 leaves none to check.
    if (!out.empty()) out.back().to = days.rbegin()->second->changes.back() & 0x7FF;
    return out;
}

TEST(TimelineCorpus, ShownDaysCoverEveryToldMinuteOnce) {
    if (!testing::corpusDir()) GTEST_SKIP() << "DDD_TEST_CORPUS not set";
    std::vector<Card> cards = corpusCards();
    for (Card& c : reassembledCards()) cards.push_back(std::move(c));
    if (cards.empty()) GTEST_SKIP() << "no card downloads in the corpus";

    std::size_t days = 0, sameMinute = 0, backwards = 0;
    for (const Card& c : cards) {
        const Projection p = buildReportProjection({&c.file}, 1);
        // No minute under two shown spans.
        std::int64_t reached = 0;
        for (const ActivitySpan& s : p.spans) {
            // A span without length covers no minute. The latest change can come out like this,
            // ending where it starts.
            if (s.end == s.start) continue;
            EXPECT_GE(s.start, reached) << "overlap at " << s.start;
            reached = std::max(reached, s.end);
        }
        // Every minute a record tells is under a shown span.
        for (const ToldMinutes& told : toldMinutes(c.file)) {
            ++days;
            const std::int64_t from = told.day + 60 * static_cast<std::int64_t>(told.from);
            const std::int64_t to = told.day + 60 * static_cast<std::int64_t>(told.to);
            // One pass pushes covered forward through the ordered spans and stops at the first
            // hole. With told minutes 0 to 1440 and spans 0 to 300 and 360 to 1440, it stays at
            // 300 and the failure names that minute.
            std::int64_t covered = from;
            for (const ActivitySpan& s : p.spans) {
                if (s.start <= covered && s.end > covered) covered = s.end;
            }
            EXPECT_GE(covered, to) << "day " << told.day / 86400 << ": minute "
                                   << (covered - told.day) / 60 << " not shown";
        }
        for (const auto* app : {&c.file.gen1, &c.file.gen2}) {
            if (!*app || !(*app)->driverActivityData) continue;
            for (const DailyActivityRecord& r : (*app)->driverActivityData->days) {
                // Counts a record once however many such pairs it has. A day held by both blocks
                // is counted for each block.
                bool same = false, back = false;
                for (std::size_t i = 1; i < r.changes.size(); ++i) {
                    same = same || (r.changes[i] & 0x7FF) == (r.changes[i - 1] & 0x7FF);
                    back = back || (r.changes[i] & 0x7FF) < (r.changes[i - 1] & 0x7FF);
                }
                sameMinute += same;
                backwards += back;
            }
        }
    }
    std::cout << days << " days told, " << sameMinute << " with two changes at one minute, "
              << backwards << " with changes going back\n";
    // Two changes at one minute are the case most likely to lose or double a minute, so the cards
    // must contain some. Backward changes are only reported.
    EXPECT_GT(sameMinute, 0u);
}

// Adds up whole spans by the day they start in. That is correct for merged spans, which are split
// at midnight: a drive from 23:00 to 01:30 counts 60 minutes on the first day.
std::int64_t drivingSeconds(const std::vector<ActivitySpan>& spans, std::int64_t day) {
    std::int64_t seconds = 0;
    for (const ActivitySpan& s : spans) {
        if (s.start >= day && s.start < day + 86400 && s.activity == kActivityDriving) {
            seconds += s.end - s.start;
        }
    }
    return seconds;
}

// Packs the last four decimal digits, one to each half byte: 1234 becomes 0x1234, and 12345
// becomes 0x2345.
std::uint32_t bcdOf(std::uint32_t v) {
    return (v / 1000 % 10) << 12 | (v / 100 % 10) << 8 | (v / 10 % 10) << 4 | v % 10;
}

// A second-generation card used in a first-generation unit: its own block holds only "card not
// inserted, activity unknown" for a day its first-generation block records with driving. The
// recorded day is what the rule checks read.
TEST(TimelineCorpus, CardNotInsertedInTheSecondBlockLeavesTheRecordedDay) {
    if (!testing::corpusDir()) GTEST_SKIP() << "DDD_TEST_CORPUS not set";
    std::size_t built = 0;
    // The records are copied for each round because the activity record is replaced below, while
    // original keeps the parsed state from before.
    for (std::vector<testing::CardRecord> records : testing::reassembledRecordSets()) {
        const std::optional<Card> original = cardOf(records);
        if (!original || !original->file.gen1 || !original->file.gen2) continue;
        const auto& gen1 = original->file.gen1->driverActivityData;
        const auto& gen2 = original->file.gen2->driverActivityData;
        // The loop below never picks the last first-generation day, so at least two are needed.
        if (!gen1 || !gen2 || gen1->days.size() < 2) continue;
        // A day of both blocks with driving, not the latest of either.
        const MergedCardData gen1Only = [&] {
            // The same card without its second block gives the reference: what the
            // first-generation record tells on its own.
            DriverCardFile f = original->file;
            f.gen2.reset();
            return mergeCardFiles({&f});
        }();
        const std::set<std::int64_t> inGen2 = testing::daysOfRecords(original->file.gen2);
        // The day's stretches of a merge, without their change words.
        auto dayOf = [](const std::vector<ActivitySpan>& spans, std::int64_t day) {
            std::vector<std::tuple<std::int64_t, std::int64_t, std::uint32_t, std::int32_t>> out;
            for (const ActivitySpan& s : spans) {
                if (s.start >= day && s.start < day + 86400) {
                    out.emplace_back(s.start, s.end, s.activity, s.source);
                }
            }
            return out;
        };
        std::int64_t chosen = -1;
        // There is no break, so the last suitable day wins. The next day must be in the second
        // block as well, which keeps the chosen day from being the latest one there and so still
        // running.
        for (std::size_t i = 0; i + 1 < gen1->days.size(); ++i) {
            const std::int64_t day = gen1->days[i].dayStart;
            bool clear = true;  // the first-generation day alone has no unknown minute
            // Source 0 on every stretch means no gap, conflict or open tail. A day without
            // stretches would pass this, but fails the test for more than an hour of driving.
            for (const auto& stretch : dayOf(gen1Only.spans, day)) clear = clear && std::get<3>(stretch) == 0;
            if (clear && inGen2.count(day / 86400) && inGen2.count(day / 86400 + 1) &&
                drivingSeconds(gen1Only.spans, day) > 3600) {
                chosen = day;
            }
        }
        if (chosen < 0) continue;

        std::vector<testing::DaySpec> days;
        for (const DailyActivityRecord& r : gen2->days) {
            testing::DaySpec spec;
            spec.dayStart = r.dayStart;
            spec.presenceBcd = bcdOf(r.presenceCounter);
            spec.distanceKm = r.distanceKm;
            // The chosen day is reduced to one word at minute 0, card absent and activity unknown,
            // which then holds for the whole day. The other days keep their changes, and each day
            // keeps its presence counter and distance.
            spec.changes = r.dayStart == chosen ? std::vector<std::uint16_t>{0x2000} : r.changes;
            days.push_back(std::move(spec));
        }
        for (testing::CardRecord& r : records) {
            // Only the second-generation copy is replaced; the record of the same file in the
            // first generation keeps its driving. The new value is sized from the old one.
            if (r.fid == 0x0504 && r.appendix == 2) {
                r.value = testing::activityValue(days, r.value.size() - 4);
            }
        }
        const std::optional<Card> card = cardOf(records);
        ASSERT_TRUE(card);
        ASSERT_TRUE(card->file.gen2 && card->file.gen2->driverActivityData);
        const MergedCardData m = mergeCardFiles({&card->file});
        ++built;
        EXPECT_EQ(drivingSeconds(m.spans, chosen), drivingSeconds(gen1Only.spans, chosen));
        // Equal driving time could still hide shifted stretches, so starts, ends, activities and
        // sources are compared as well. As the chosen day was clear, this also demands source 0
        // throughout.
        EXPECT_EQ(dayOf(m.spans, chosen), dayOf(gen1Only.spans, chosen));
        std::cout << "day " << chosen / 86400 << ": " << drivingSeconds(m.spans, chosen) / 60
                  << " minutes of driving kept\n";
    }
    // If no record set had a suitable day, nothing was compared, and the test reports a skip
    // instead of a pass.
    if (built == 0) GTEST_SKIP() << "no second-generation card records in the corpus";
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
        // A count of 0 leaves the number of threads to DDD_MAX_THREADS; the explicit 1 used
        // elsewhere does not.
        const Projection p = buildReportProjection(all, 0);
        spans = p.spans;
        allSpans = p.allSpans;
        merged = mergeCardFiles(all).spans;
    }
    // All the cards go in together, so the work can really be divided, and each result must equal
    // the one from a single thread span for span.
    for (const char* threads : {"2", "8"}) {
        testing::ScopedEnv env("DDD_MAX_THREADS", threads);
        const Projection p = buildReportProjection(all, 0);
        EXPECT_EQ(p.spans, spans) << threads;
        EXPECT_EQ(p.allSpans, allSpans) << threads;
        EXPECT_EQ(mergeCardFiles(all).spans, merged) << threads;
    }
    // The file order does not matter either.
    std::reverse(all.begin(), all.end());
    // Ties between files have to be settled by their content, since reversing the list would
    // change any result that rested on position.
    EXPECT_EQ(buildReportProjection(all, 1).spans, spans);
    EXPECT_EQ(mergeCardFiles(all).spans, merged);
}

}  // namespace
}  // namespace ddd::report
