/*
 * Builds vehicle models from synthetic unit downloads and checks the rules by which their contents
 * are merged into days, card sessions, gaps between cards, drives without a card, log entries and
 * speed days. A test describes downloads as specs, the fixtures turn these into files, and
 * buildVehicleModel reduces the list to one model whose fields are then compared. The tests share
 * only constants and helpers without state, so they can run in any order. Where downloads overlap,
 * their place in the list and their currentTime are set separately, because either can decide
 * which copy wins. ASSERT on a size comes before indexing, so a wrong count ends the test instead
 * of reading past the end.
 */
#include "ddd/vehicle/VehicleBuild.h"

#include <gtest/gtest.h>

#include "tests/vehicle/VehicleFixtures.h"

namespace ddd::vehicle {
namespace {

using namespace fixtures;

// Midnight at the start of the day the tests count from; a time of day is this plus seconds, so
// kDay1 + 8 * 3600 is 08:00.
const std::uint32_t kDay1 = utc(2024, 3, 4);
constexpr std::uint32_t kDaySeconds = 86400;

// A complete day (the download was made later) with the given 24:00 reading and words.
VuDaySpec day(std::uint32_t start, std::uint32_t odometer, std::vector<std::uint16_t> words = {},
              std::vector<VuCardIwSpec> cards = {}) {
    return {.date = start,
            .odometerMidnight = odometer,
            .cardIw = std::move(cards),
            .activityWords = std::move(words)};
}

TEST(VehicleBuild, NoUsableDownloadGivesAnEmptyModel) {
    // An empty list is valid input and is reported through ok.
    EXPECT_FALSE(buildVehicleModel({}).ok);
    // Cut short: not framed, so not counted either.
    testing::Bytes bytes = testing::writeVuGen1({.currentTime = kDay1, .days = {day(kDay1, 1)}});
    bytes.pop_back();
    const VehicleModel m = buildVehicleModel(files(fileOf(bytes)));
    EXPECT_FALSE(m.ok);
    EXPECT_EQ(m.downloads, 0);
    EXPECT_TRUE(m.vin.empty() && m.odometerDays.empty() && m.cardSessions.empty());
}

// A unit download holds the blocks its tool asked for: what no download holds is named as
// absent, never counted as none.
TEST(VehicleBuild, KindsOfDataNoDownloadHolds) {
    const testing::Bytes overviewOnly = testing::writeVuGen1({.currentTime = kDay1});
    testing::Bytes withDay = testing::writeVuGen1({.currentTime = kDay1 + kDaySeconds, .days = {day(kDay1, 1)}});
    // The absent flags belong to the whole model: one is set only while none of the given
    // downloads holds that kind of data. Adding withDay therefore clears absentActivities and
    // leaves the other three set.
    VehicleModel m = buildVehicleModel(files(fileOf(overviewOnly)));
    ASSERT_TRUE(m.ok);
    EXPECT_TRUE(m.absentActivities && m.absentEventsFaults && m.absentSpeed && m.absentTechnical);
    m = buildVehicleModel(files(fileOf(overviewOnly), fileOf(withDay)));
    EXPECT_FALSE(m.absentActivities);
    EXPECT_TRUE(m.absentEventsFaults && m.absentSpeed && m.absentTechnical);
}

TEST(VehicleBuild, IdentityAndCountsComeFromTheNewestUsableDownload) {
    // This download has the latest time of the three, so it would supply the VIN and
    // newestDownload if it were accepted. The one surplus byte at its end is enough to have it
    // left out, also from the download count of 2.
    testing::Bytes broken = testing::writeVuGen1({.vin = "BROKEN", .currentTime = kDay1 + 9000});
    broken.push_back(0);
    const VehicleModel m = buildVehicleModel(
        files(download({.plate = "OLD 1", .currentTime = kDay1 + 100}),
              download({.vin = "NEWVIN", .plate = "NEW 2", .currentTime = kDay1 + 200}, true),
              fileOf(broken)));
    ASSERT_TRUE(m.ok);
    EXPECT_EQ(m.downloads, 2);
    EXPECT_EQ(m.newestDownload, kDay1 + 200);
    EXPECT_EQ(m.vin, "NEWVIN");
    EXPECT_EQ(m.plate, "NEW 2");
    EXPECT_EQ(m.nation, 0x0Du);
    // Neither usable download holds a day, so there is no period and both ends stay 0 instead of
    // falling back to the download times.
    EXPECT_EQ(m.periodBegin, 0);
    EXPECT_EQ(m.periodEnd, 0);
    EXPECT_TRUE(m.odometerDays.empty() && m.cardlessGaps.empty());
}

// Which download's copy of an overlapping day counts.
TEST(VehicleBuild, OverlappingDaysComeFromTheRightDownload) {
    struct Case {
        const char* name;
        std::uint32_t firstTime, secondTime;
        std::size_t firstWords, secondWords;
        std::uint32_t expectedOdometer;
    };
    // The rules apply in this order: later download time, then more activity changes, then earlier
    // place in the list. In the first case the second copy has 1 change against 5 and still wins
    // by being a day later, so its 200 is expected. The first copy always reads 100 and the second
    // 200, which makes the reading tell which copy was taken.
    const Case cases[] = {
        {"later download wins over more changes", kDay1 + 5 * kDaySeconds, kDay1 + 6 * kDaySeconds,
         5, 1, 200},
        {"equal times: more changes win", kDay1 + 5 * kDaySeconds, kDay1 + 5 * kDaySeconds, 1, 3,
         200},
        {"equal times and counts: the first met stays", kDay1 + 5 * kDaySeconds,
         kDay1 + 5 * kDaySeconds, 2, 2, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Puts one change on each full hour from 00:00, so n may not exceed 24; the cases use at
        // most 5.
        auto words = [](std::size_t n) {
            std::vector<std::uint16_t> w;
            for (std::size_t i = 0; i < n; ++i)
                w.push_back(change(static_cast<unsigned>(i), 0, kWork));
            return w;
        };
        const VehicleModel m = buildVehicleModel(files(
            download({.currentTime = c.firstTime, .days = {day(kDay1, 100, words(c.firstWords))}}),
            download({.currentTime = c.secondTime, .days = {day(kDay1, 200, words(c.secondWords))}},
                     true)));
        // The two copies must collapse into one row, and the day counts once in daysDownloaded.
        ASSERT_EQ(m.odometerDays.size(), 1u);
        EXPECT_EQ(m.odometerDays[0].end, c.expectedOdometer);
        EXPECT_EQ(m.daysDownloaded, 1u);
    }
}

TEST(VehicleBuild, TheDayOfADownloadEndsAtTheDownload) {
    // At 10:15 the driving begun at 08:00 is still open. It is counted up to the download only: 2
    // h 15 min, or 135 minutes, not the 16 hours to midnight.
    const std::uint32_t at1015 = kDay1 + 10 * 3600 + 15 * 60;
    const VuSpec early{.currentTime = at1015,
                       .days = {day(kDay1, 5000, {change(0, 0, kRest), change(8, 0, kDriving)})}};
    VehicleModel m = buildVehicleModel(files(download(early)));
    ASSERT_EQ(m.odometerDays.size(), 1u);
    EXPECT_FALSE(m.odometerDays[0].complete);
    // The spec does carry a 24:00 reading of 5000, but the day was not over at the download, so
    // the reading is not used as its end.
    EXPECT_FALSE(m.odometerDays[0].endKnown);
    EXPECT_EQ(m.odometerDays[0].drivingMinutes, 135);
    EXPECT_EQ(m.periodEnd, at1015);

    // A later download of the same day completes it.
    const VuSpec later{
        .currentTime = kDay1 + kDaySeconds + 60,
        .days = {
            day(kDay1, 5300, {change(0, 0, kRest), change(8, 0, kDriving), change(12, 0, kRest)})}};
    m = buildVehicleModel(files(download(early), download(later)));
    ASSERT_EQ(m.odometerDays.size(), 1u);
    EXPECT_TRUE(m.odometerDays[0].complete);
    EXPECT_TRUE(m.odometerDays[0].endKnown);
    EXPECT_EQ(m.odometerDays[0].end, 5300u);
    // Taken from the later copy alone, 08:00 to 12:00. The 135 minutes of the early copy are
    // replaced, not added.
    EXPECT_EQ(m.odometerDays[0].drivingMinutes, 240);
    // The period ends with the last day held, not with the download made 60 seconds after it.
    EXPECT_EQ(m.periodEnd, kDay1 + kDaySeconds);
}

TEST(VehicleBuild, OdometerRemarks) {
    struct Case {
        const char* name;
        std::uint32_t secondDayOffset;  // in days after the first
        std::uint32_t first, second;
        bool drivingOnSecond;
        std::uint8_t remark;  // of the gap row when there is one, else of the second day
    };
    // Remark 0 is none, 1 a decrease, 2 a jump and 3 distance without driving. For one day 6280 -
    // 1000 = 5280 km still passes and 5281 is a jump. Across the gap 15000 km passes and 16000
    // does not, which fits three days of 5280 km, 15840 in all: the two missing days and the one
    // after them. Each limit has a case on both sides, so a changed limit or comparison shows up
    // here.
    const Case cases[] = {
        {"gap with a jump", 3, 1000, 17000, true, 2},
        {"gap with a decrease", 3, 1000, 900, true, 1},
        {"gap within the limit", 3, 1000, 16000, true, 0},
        {"distance without driving", 1, 1000, 1001, false, 3},
        {"no distance", 1, 1000, 1000, false, 0},
        {"jump", 1, 1000, 6281, true, 2},
        {"at the limit", 1, 1000, 6280, true, 0},
        {"at the limit without driving", 1, 1000, 6280, false, 3},
        {"decrease", 1, 1000, 999, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::uint32_t second = kDay1 + c.secondDayOffset * kDaySeconds;
        std::vector<std::uint16_t> words{change(0, 0, kRest)};
        if (c.drivingOnSecond) words.push_back(change(9, 0, kDriving));
        // The download is made two days after the start of the second day, so that day is complete
        // and its 24:00 reading counts as known.
        const VehicleModel m = buildVehicleModel(
            files(download({.currentTime = second + 2 * kDaySeconds,
                            .days = {day(kDay1, c.first), day(second, c.second, words)}})));
        // An offset of 3 leaves days 1 and 2 without data. They share one gap row, so the rows are
        // day, gap, day.
        const bool gap = c.secondDayOffset > 1;
        ASSERT_EQ(m.odometerDays.size(), gap ? 3u : 2u);
        // Row 1 is the gap row or, without a gap, the second day. In both cases it runs from the
        // first day's 24:00 reading to the second day's 24:00 reading. A gap row thus also takes
        // in the distance of the day after it, which is why that day gets neither a start nor a
        // remark of its own below.
        const OdometerDay& row = m.odometerDays[1];
        EXPECT_EQ(row.gap, gap);
        EXPECT_EQ(row.remark, c.remark);
        EXPECT_TRUE(row.startKnown);
        EXPECT_EQ(row.start, c.first);
        EXPECT_TRUE(row.endKnown);
        EXPECT_EQ(row.end, c.second);
        EXPECT_EQ(m.daysMissing, gap ? c.secondDayOffset - 1 : 0u);
        EXPECT_EQ(m.daysDownloaded, 2u);
        if (gap) {
            EXPECT_EQ(row.days, 2u);
            EXPECT_EQ(row.day, kDay1 + kDaySeconds);
            EXPECT_FALSE(m.odometerDays[2].startKnown);  // the day after a gap has no start
            EXPECT_EQ(m.odometerDays[2].remark, 0);
        }
    }
}

// A day's start is the 24:00 reading of the day before, so it is known only if that day is
// complete. The first day ends here at 01:00, hence its 1000 is no reading to start from and the
// second day has nothing to be compared with. The third day starts from 1500 again, and 9000 -
// 1500 is above the daily limit.
TEST(VehicleBuild, ADayAfterAnIncompleteDayHasNoStartReading) {
    // The older download ends on its own day; the newer one holds only the following days.
    const VehicleModel m = buildVehicleModel(files(
        download({.currentTime = kDay1 + 3600, .days = {day(kDay1, 1000)}}),
        download({.currentTime = kDay1 + 3 * kDaySeconds,
                  .days = {day(kDay1 + kDaySeconds, 1500), day(kDay1 + 2 * kDaySeconds, 9000)}})));
    ASSERT_EQ(m.odometerDays.size(), 3u);
    EXPECT_FALSE(m.odometerDays[0].complete);
    EXPECT_FALSE(m.odometerDays[1].startKnown);
    EXPECT_EQ(m.odometerDays[1].remark, 0);
    EXPECT_TRUE(m.odometerDays[2].startKnown);
    EXPECT_EQ(m.odometerDays[2].remark, 2);  // 7500 km in one day
}

TEST(VehicleBuild, CardSessionsKeepAKnownWithdrawal) {
    const std::uint32_t in = kDay1 + 6 * 3600;
    // The same card and insertion time as in closed, so both records describe one session. The
    // open one has no withdrawal reading, and its 0 must not replace 1090.
    const VuCardIwSpec open = card("Muster", "D123", in, kStillInserted, 1000, 0);
    const VuCardIwSpec closed = card("Muster", "D123", in, in + 3600, 1000, 1090);
    // Runs both ways round, because the rule is not that the newer copy wins: a known withdrawal
    // survives even when the newer download shows the card as still inserted.
    for (const bool newerHasWithdrawal : {true, false}) {
        SCOPED_TRACE(newerHasWithdrawal);
        const VehicleModel m = buildVehicleModel(
            files(download({.currentTime = kDay1 + 7 * 3600,
                            .days = {day(kDay1, 0, {}, {newerHasWithdrawal ? open : closed})}}),
                  download({.currentTime = kDay1 + 9 * 3600,
                            .days = {day(kDay1, 0, {}, {newerHasWithdrawal ? closed : open})}})));
        ASSERT_EQ(m.cardSessions.size(), 1u);
        EXPECT_EQ(m.cardSessions[0].withdrawnAt, in + 3600);
        EXPECT_EQ(m.cardSessions[0].odoOut, 1090u);
        EXPECT_EQ(m.cardSessions[0].holder, "Test Muster");
        EXPECT_EQ(m.cardSessions[0].cardNumber, "D123");
    }
}

// Two drivers and a co-driver on one day, and a card still inserted at the download.
TEST(VehicleBuild, SeveralDriversOnOneDay) {
    const std::uint32_t t = kDay1;
    const VehicleModel m = buildVehicleModel(files(download(
        {.currentTime = t + kDaySeconds + 3600,
         .days = {day(t, 2000, {change(0, 0, kRest)},
                      {card("Eins", "D1", t + 6 * 3600, t + 10 * 3600, 1000, 1200),
                       card("Zwei", "D2", t + 6 * 3600, t + 10 * 3600, 1000, 1200, 1),
                       card("Drei", "D3", t + 11 * 3600, t + 16 * 3600, 1210, 1500)}),
                  day(t + kDaySeconds, 0, {change(0, 0, kRest)},
                      {card("Drei", "D3", t + kDaySeconds + 1800, kStillInserted, 2000, 0)})}})));
    // The third card was inserted once on each day with different times, which makes two sessions.
    ASSERT_EQ(m.cardSessions.size(), 4u);
    EXPECT_EQ(m.cardSessions[0].cardNumber, "D1");
    EXPECT_EQ(m.cardSessions[1].cardNumber, "D2");  // same time, co-driver slot after
    // The still-inserted marker is turned into 0 in the model, so 0 has to be read as open and not
    // as a time.
    EXPECT_EQ(m.cardSessions[3].withdrawnAt, 0);

    // Gaps: before the first insertion, between the drivers (km known: 10), and the night.
    ASSERT_EQ(m.cardlessGaps.size(), 3u);
    // The first gap opens with the first day held. No withdrawal comes before it, so there is no
    // reading to subtract and its distance stays unknown.
    EXPECT_EQ(m.cardlessGaps[0].begin, t);
    EXPECT_EQ(m.cardlessGaps[0].end, t + 6 * 3600);
    EXPECT_FALSE(m.cardlessGaps[0].kmKnown);
    EXPECT_EQ(m.cardlessGaps[1].beforeHolder, "Test Eins");
    EXPECT_EQ(m.cardlessGaps[1].beforeAt, t + 10 * 3600);
    EXPECT_TRUE(m.cardlessGaps[1].kmKnown);
    // 1210 at the insertion less 1200 at the withdrawal.
    EXPECT_EQ(m.cardlessGaps[1].km, 10u);
    EXPECT_EQ(m.cardlessGaps[2].begin, t + 16 * 3600);
    EXPECT_EQ(m.cardlessGaps[2].end, t + kDaySeconds + 1800);
    // This gap crosses midnight, from 16:00 to 00:30, and still has a distance because both days
    // were downloaded: 2000 - 1500. No fourth gap follows, as the last card is still inserted.
    EXPECT_EQ(m.cardlessGaps[2].km, 500u);
    // Both gaps with distance and no drive in them stand as distance without driving time.
    ASSERT_EQ(m.noCardDrives.size(), 2u);
    // Kind 2 stands for distance the odometer counted in a gap without recorded driving. Gap 0
    // gives no such entry because its distance is unknown. These entries are left out of
    // noCardSessions, so that count is 0 although the list has two.
    EXPECT_EQ(m.noCardDrives[0].kind, 2);
    EXPECT_EQ(m.noCardDrives[0].gapIndex, 1);
    EXPECT_EQ(m.noCardDrives[1].gapIndex, 2);
    EXPECT_EQ(m.noCardSessions(), 0);
}

// Varies the gap between two cards: whether driving was recorded in it, and the odometer at the
// second insertion. The distance of the gap is odoIn - 5000.
struct GapCase {
    bool driveInGap;
    std::uint32_t odoIn;
};

// Gives one complete day with three gaps: 00:00 to 01:00, 07:30 to 10:00 and 12:00 to midnight.
// Index 1 is therefore the gap under test. Extra cards are meant for the co-driver slot; one in
// the driver slot would change the gaps and their numbering.
VehicleModel gapScenario(const GapCase& c, std::vector<VuCardIwSpec> extraCards = {}) {
    // Withdrawal at 07:30 at 5000 km, next insertion at 10:00; drive 08:00-09:00 without a card.
    const std::uint32_t t = kDay1;
    std::vector<VuCardIwSpec> cards{
        card("Eins", "D1", t + 3600, t + 7 * 3600 + 1800, 4900, 5000),
        card("Zwei", "D2", t + 10 * 3600, t + 12 * 3600, c.odoIn, 5200)};
    for (auto& extra : extraCards) cards.push_back(std::move(extra));
    std::vector<std::uint16_t> words{change(0, 0, kRest)};
    if (c.driveInGap) {
        // The last argument, false, records the change as made without a card in the driver slot.
        // The rest change at 09:00 ends the drive and needs the same mark, since the next card
        // comes only at 10:00.
        words.push_back(change(8, 0, kDriving, false));
        words.push_back(change(9, 0, kRest, false));
    }
    return buildVehicleModel(files(
        download({.currentTime = t + kDaySeconds + 60, .days = {day(t, 5200, words, cards)}})));
}

TEST(VehicleBuild, DrivingWithoutACardFallsIntoItsGap) {
    const VehicleModel m = gapScenario({true, 5080});
    ASSERT_EQ(m.cardlessGaps.size(), 3u);
    EXPECT_TRUE(m.cardlessGaps[1].kmKnown);
    EXPECT_EQ(m.cardlessGaps[1].km, 80u);
    // The recorded drive already accounts for the 80 km, so the gap must not be listed a second
    // time as kind 2.
    ASSERT_EQ(m.noCardDrives.size(), 1u);  // no distance-only entry for the gap
    const NoCardDrive& d = m.noCardDrives[0];
    EXPECT_EQ(d.kind, 0);
    EXPECT_EQ(d.from, kDay1 + 8 * 3600);
    EXPECT_EQ(d.to, kDay1 + 9 * 3600);
    EXPECT_EQ(d.gapIndex, 1);
    EXPECT_EQ(m.noCardMinutes(), 60);
    std::uint32_t km = 0;
    // gapKm finds the distance through the drive's gapIndex and reports by its result whether it
    // is known. The 80 km belong to the whole gap from 07:30 to 10:00, not to the hour of driving
    // alone.
    EXPECT_TRUE(m.gapKm(d, km));
    EXPECT_EQ(km, 80u);
}

TEST(VehicleBuild, GapDistanceWithoutDriving) {
    VehicleModel m = gapScenario({false, 5080});
    ASSERT_EQ(m.noCardDrives.size(), 1u);
    EXPECT_EQ(m.noCardDrives[0].kind, 2);
    // With no driving time to go by, the entry spans the whole gap, from the withdrawal to the
    // next insertion.
    EXPECT_EQ(m.noCardDrives[0].from, kDay1 + 7 * 3600 + 1800);
    EXPECT_EQ(m.noCardDrives[0].to, kDay1 + 10 * 3600);
    EXPECT_EQ(m.noCardDrives[0].gapIndex, 1);
    EXPECT_EQ(m.noCardSessions(), 0);

    m = gapScenario({false, 5000});  // no distance: known 0, no entry
    EXPECT_TRUE(m.cardlessGaps[1].kmKnown);
    EXPECT_EQ(m.cardlessGaps[1].km, 0u);
    EXPECT_TRUE(m.noCardDrives.empty());

    // The readings are unsigned, so 4990 - 5000 would wrap to a huge distance if it were
    // calculated without comparing them first.
    m = gapScenario({false, 4990});  // odometer went back: unknown
    EXPECT_FALSE(m.cardlessGaps[1].kmKnown);
}

TEST(VehicleBuild, GapDistanceNeedsFullyCoveredDays) {
    // The withdrawal is on the first day, the next insertion two days later, and the day between
    // was not downloaded.
    const std::uint32_t t = kDay1;
    // Both readings beside the gap exist, and 1300 - 1000 would give 300 km. The missing day could
    // hold other cards and their driving, though, so the distance may not be credited to time
    // without a card.
    const VehicleModel m = buildVehicleModel(files(
        download({.currentTime = t + 3 * kDaySeconds,
                  .days = {day(t, 1000, {}, {card("Eins", "D1", t + 3600, t + 7200, 900, 1000)}),
                           day(t + 2 * kDaySeconds, 1400, {},
                               {card("Eins", "D1", t + 2 * kDaySeconds + 3600,
                                     t + 2 * kDaySeconds + 7200, 1300, 1400)})}})));
    ASSERT_GE(m.cardlessGaps.size(), 2u);
    EXPECT_EQ(m.cardlessGaps[1].begin, t + 7200);
    EXPECT_FALSE(m.cardlessGaps[1].kmKnown);
    EXPECT_EQ(m.daysMissing, 1u);
}

TEST(VehicleBuild, NoClosingGapWhileTheLastCardIsInserted) {
    const std::uint32_t t = kDay1;
    const VehicleModel m = buildVehicleModel(files(download(
        {.currentTime = t + kDaySeconds + 60,
         .days = {day(t, 100, {}, {card("Eins", "D1", t + 3600, kStillInserted, 0, 0)})}})));
    // The one gap lies before the insertion at 01:00. After it the card covers the rest of the
    // day, so no gap may run from there to midnight.
    ASSERT_EQ(m.cardlessGaps.size(), 1u);
    EXPECT_EQ(m.cardlessGaps[0].end, t + 3600);
}

TEST(VehicleBuild, CoDriverAndWorkshopCards) {
    // Start of the drive in gapScenario, repeated here so the cards can be placed relative to it;
    // the two must stay equal.
    const std::uint32_t drive = kDay1 + 8 * 3600;
    struct Case {
        const char* name;
        VuCardIwSpec extra;
        const char* codriver;
    };
    // Activity changes are given to the minute, so a card inserted at 08:00:30 still counts as
    // present when the drive begins at 08:00, while one at 08:01:00 does not. The third card is in
    // the slot ten minutes early, yet its card type 2 keeps its holder from being named as
    // co-driver.
    const Case cases[] = {
        {"co-driver 30 s late", card("Beifahrer", "D9", drive + 30, kStillInserted, 0, 0, 1),
         "Test Beifahrer"},
        {"co-driver 60 s late", card("Beifahrer", "D9", drive + 60, kStillInserted, 0, 0, 1), ""},
        {"workshop card as co-driver",
         card("Werkstatt", "W1", drive - 600, kStillInserted, 0, 0, 1, 2), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const VehicleModel m = gapScenario({true, 5080}, {c.extra});
        // A card in the co-driver slot does not close the gap, so the drive stays one drive
        // without a card in each case.
        ASSERT_EQ(m.noCardDrives.size(), 1u);
        EXPECT_EQ(m.noCardDrives[0].codriver, c.codriver);
    }

    // A workshop card in the driver slot makes its driving a drive of kind 1; a driver card
    // makes nothing.
    for (const std::uint8_t type : {std::uint8_t{2}, std::uint8_t{1}}) {
        const std::uint32_t t = kDay1;
        const VehicleModel m = buildVehicleModel(files(download(
            {.currentTime = t + kDaySeconds + 60,
             .days = {day(t, 0, {change(0, 0, kRest), change(8, 0, kDriving), change(9, 0, kRest)},
                          {card("W", "W1", t + 7 * 3600, t + 10 * 3600, 0, 0, 0, type)})}})));
        if (type == 2) {
            // The drive is listed although a card was inserted. It lies in no gap, hence index -1,
            // and like kind 2 it is not counted by noCardSessions.
            ASSERT_EQ(m.noCardDrives.size(), 1u);
            EXPECT_EQ(m.noCardDrives[0].kind, 1);
            EXPECT_EQ(m.noCardDrives[0].gapIndex, -1);
            EXPECT_EQ(m.noCardSessions(), 0);
        } else {
            EXPECT_TRUE(m.noCardDrives.empty());
        }
    }
}

TEST(VehicleBuild, DrivingJoinsAcrossMidnight) {
    const std::uint32_t t = kDay1;
    // The first day ends while driving and the second begins with a driving change at 00:00. The
    // two parts touch at midnight and must become one drive from 23:00 to 01:00; the day rows
    // still split it into 60 minutes each.
    const VehicleModel m = buildVehicleModel(files(
        download({.currentTime = t + 2 * kDaySeconds + 60,
                  .days = {day(t, 1000, {change(0, 0, kRest), change(23, 0, kDriving, false)}),
                           day(t + kDaySeconds, 1100,
                               {change(0, 0, kDriving, false), change(1, 0, kRest, false)})}})));
    ASSERT_EQ(m.noCardDrives.size(), 1u);
    EXPECT_EQ(m.noCardDrives[0].from, t + 23 * 3600);
    EXPECT_EQ(m.noCardDrives[0].to, t + kDaySeconds + 3600);
    EXPECT_EQ(m.noCardMinutes(), 120);
    EXPECT_EQ(m.odometerDays[0].drivingMinutes, 60);
    EXPECT_EQ(m.odometerDays[1].drivingMinutes, 60);
}

TEST(VehicleBuild, LogMergesEventsFaultsOverspeedingAndTimeAdjustments) {
    const std::uint32_t t = kDay1 + 3600;
    // The two events of type 0x01 differ only in purpose and must become one entry that keeps the
    // first purpose, 2. The overspeedings share their begin but differ in maximum speed, so both
    // stay. An end or control time of 0xFFFFFFFF means unset and appears as 0 in the model.
    const VuEventsSpec events{
        .faults = {{.type = 0x31, .purpose = 1, .begin = t, .end = t + 90061}},
        .events = {{.type = 0x01, .purpose = 2, .begin = t + 50, .end = 0xFFFFFFFF},
                   {.type = 0x01, .purpose = 3, .begin = t + 50, .end = 0xFFFFFFFF},
                   {.type = 0x02, .purpose = 1, .begin = 0, .end = t}},  // no begin: dropped
        .lastControlTime = 0xFFFFFFFF,
        .firstOverspeedSince = t + 10,
        .overspeedCountSince = 4,
        .overspeeds = {{.begin = t + 10, .end = t + 70, .maxSpeed = 95, .averageSpeed = 88},
                       {.begin = t + 10, .end = t + 70, .maxSpeed = 99, .averageSpeed = 88}},
        .timeAdjustments = {{t + 20, 0}}};
    // Same records, but with another average speed and count. This variant goes into the oldest
    // download, which stands last in the list, so the test fails if the last one read wins instead
    // of the newest.
    VuEventsSpec otherAverage = events;
    otherAverage.overspeeds[0].averageSpeed = 80;
    otherAverage.overspeedCountSince = 9;
    const VehicleModel m =
        buildVehicleModel(files(download({.currentTime = t + 100, .events = events}),
                                download({.currentTime = t + 200, .events = events}, true),
                                download({.currentTime = t + 50, .events = otherAverage})));
    // Three downloads repeat the same records, and five entries remain: one fault, two
    // overspeedings, one time adjustment and one event. They are ordered by begin, and the two at
    // t + 10 by maximum speed.
    ASSERT_EQ(m.log.size(), 5u);
    EXPECT_EQ(m.log[0].kind, 1);  // fault at t
    EXPECT_EQ(m.log[0].end, t + 90061);
    EXPECT_EQ(m.log[1].kind, 2);  // two overspeedings at t+10, by maximum speed
    EXPECT_EQ(m.log[1].maxSpeed, 95u);
    EXPECT_EQ(m.log[1].averageSpeed, 88u);  // the newest download's copy
    EXPECT_EQ(m.log[2].maxSpeed, 99u);
    EXPECT_EQ(m.log[3].kind, 3);  // time adjustment to 0 is kept
    EXPECT_EQ(m.log[3].begin, t + 20);
    EXPECT_EQ(m.log[3].end, 0);
    EXPECT_EQ(m.log[4].kind, 0);  // one event despite two purposes
    EXPECT_EQ(m.log[4].end, 0);
    EXPECT_EQ(m.log[4].purpose, 2);
    EXPECT_TRUE(m.hasOverspeedControl);
    EXPECT_EQ(m.lastControlTime, 0);
    EXPECT_EQ(m.firstOverspeedSince, t + 10);
    // The control data is taken whole from the newest download: 4, neither the 9 of the oldest nor
    // a sum.
    EXPECT_EQ(m.overspeedCountSince, 4u);
}

TEST(VehicleBuild, SpeedDaysTakeTheNewestBlockAndTheFirstMaximum) {
    const std::uint32_t t = kDay1 + 23 * 3600 + 59 * 60;  // last minute of the day
    // The top speed occurs at seconds 10 and 20, so the earlier one has to be reported.
    testing::VuSpeedSpec peak = testing::vuSpeedMinute(t, 80);
    peak.speeds[10] = 90;
    peak.speeds[20] = 90;
    // Both downloads hold the minute at t. The newer block replaces the older one completely; if
    // the maximum were taken over both, the day would show 120 instead of 90. The minute before
    // comes from the older download alone, which gives the day its 2 minutes.
    const VehicleModel m = buildVehicleModel(files(
        download({.currentTime = t + 3600,
                  .speed = {{testing::vuSpeedMinute(t - 60, 50), testing::vuSpeedMinute(t, 120)}}}),
        download({.currentTime = t + 7200, .speed = {{peak, testing::vuSpeedMinute(t + 60, 0)}}})));
    ASSERT_EQ(m.speedDays.size(), 2u);
    EXPECT_EQ(m.speedDays[0].day, kDay1);
    EXPECT_EQ(m.speedDays[0].minutes, 2u);
    EXPECT_EQ(m.speedDays[0].maxSpeed, 90u);
    EXPECT_EQ(m.speedDays[0].maxAt, t + 10);
    // A day that never moved still has its first second as the time of its maximum.
    EXPECT_EQ(m.speedDays[1].maxSpeed, 0u);
    // The minute at t + 60 is 00:00 of the next day, so it opens a second speed day.
    EXPECT_EQ(m.speedDays[1].maxAt, t + 60);
}

TEST(VehicleBuild, CardOdometersOfTheFirstAndLastDay) {
    // The first day has no start reading, the last day no end reading (the day of a download).
    const std::uint32_t t = kDay1;
    // Made at 12:00 on the second day, so that day is incomplete and its 24:00 reading does not
    // count.
    const VehicleModel m = buildVehicleModel(files(download(
        {.currentTime = t + kDaySeconds + 12 * 3600,
         .days = {day(t, 1200, {}, {card("Eins", "D1", t + 8 * 3600, t + 9 * 3600, 1000, 1050)}),
                  day(t + kDaySeconds, 0, {},
                      {card("Eins", "D1", t + kDaySeconds + 3600, t + kDaySeconds + 7200, 1200,
                            1300)})}})));
    ASSERT_EQ(m.odometerDays.size(), 2u);
    // The card readings stand in for the missing ones at either end: the first insertion for the
    // start, the last withdrawal for the end.
    EXPECT_TRUE(m.odometerDays[0].firstCardOdoKnown);
    EXPECT_EQ(m.odometerDays[0].firstCardOdo, 1000u);
    EXPECT_TRUE(m.odometerDays[1].lastCardOdoKnown);
    EXPECT_EQ(m.odometerDays[1].lastCardOdo, 1300u);
    // From 1000 at the first insertion over 1200 at midnight to 1300 at the last withdrawal.
    // Without the two card readings neither day would have a distance.
    EXPECT_EQ(m.drivenKm(), 300);
}

}  // namespace
}  // namespace ddd::vehicle
