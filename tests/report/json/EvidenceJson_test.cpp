/*
 * Checks the "evidence" member that explains a finding: how far it is beyond its limit, which
 * window applied, and which times, rests, allowances or averages stand behind it. Most tests build
 * a finding with hand-made details or averaging windows, write it through one helper and read the
 * parsed result back. Others write a single span directly, or compare a writer kept for a whole
 * document with one call per finding. Details and windows are matched to a finding by its key, so
 * the tests put near misses in front of the right entry. Clock and language are shared state that
 * some tests set first.
 */
#include "ddd/report/json/EvidenceJson.h"

#include <gtest/gtest.h>

#include "ddd/report/rules/RuleReferences.h"
#include "ddd/report/text/Languages.h"
#include "ddd/report/text/Translate.h"
#include "ddd/tz/Clock.h"
#include "tests/support/JsonRead.h"
#include "tests/support/ScenarioBuilder.h"

namespace {

using namespace ddd::report;
using ddd::testing::hms;
using ddd::testing::utc;

// The function under test writes a member, not a value, so an object must be open around it. A
// failed EXPECT does not stop the test, which is why unparsable text returns an empty value
// instead of reading an empty optional.
ddd::testing::JsonValue evidenceOf(const std::vector<ViolationDetail>& details,
                                   const std::vector<AverageWindow>& windows, const Violation& v) {
    JsonWriter w;
    w.beginObject();
    writeEvidenceJson(w, details, windows, v);
    w.endObject();
    auto parsed = ddd::testing::parseJson(w.output());
    EXPECT_TRUE(parsed.has_value()) << w.output();
    return parsed ? (*parsed)["evidence"] : ddd::testing::JsonValue{};
}

TEST(EvidenceJson, ExcessInSecondsOrCounts) {
    struct Case {
        std::int64_t val;
        std::int64_t lim;
        std::int32_t direction;
        std::int32_t unit;
        const char* beyond;
    };
    // The direction decides the subtraction: a minimum of 11:00 with 9:15 reached gives 1:45, a
    // maximum of 10:00 with 10:30 gives 0:30. Counts appear as plain numbers. A value on the
    // permitted side, 9:00 under a maximum of 10:00, gives zero and not a negative time.
    const Case cases[] = {
        {hms("10:30"), hms("10:00"), LimitDirection::max, ValueUnit::seconds, "00:30"},
        {hms("9:15"), hms("11:00"), LimitDirection::min, ValueUnit::seconds, "01:45"},
        {4, 3, LimitDirection::max, ValueUnit::count, "1"},
        {3, 3, LimitDirection::max, ValueUnit::count, "0"},
        {hms("9:00"), hms("10:00"), LimitDirection::max, ValueUnit::seconds, "00:00"},
    };
    for (const Case& c : cases) {
        Violation v = buildViolation(refs::euDailyRest, "eu.561.daily_rest.x", c.val, c.lim,
                                     c.direction, 1000, 2000, 2000);
        // Set after building, so the same finding can be read as a duration or as a count.
        v.unit = c.unit;
        const auto e = evidenceOf({}, {}, v);
        EXPECT_EQ(e["beyond"].text, c.beyond);
        // The window members are there although the period is just 1000 seconds long, and "rule"
        // drops the finding's ".x" ending.
        EXPECT_EQ(e.keys, (std::vector<std::string>{"rule", "instrument", "article", "beyond",
                                                    "windowHours", "multiManning"}));
        EXPECT_EQ(e["rule"].text, "eu.561.daily_rest");
    }
}

TEST(EvidenceJson, DailyRestFindingsNameTheirWindow) {
    const std::int64_t end = utc(2024, 1, 15, 6);
    const struct {
        const RuleReference* ref;
        const char* rule;
        std::int64_t window;
        std::int64_t hours;  // 0: no window members
    } cases[] = {
        {&refs::euDailyRest, "eu.561.daily_rest.reduced_too_short", 86400, 24},
        {&refs::euDailyRest, "eu.561.daily_rest.reduced_too_short", 108000, 30},
        {&refs::euDailyRest, "eu.561.daily_rest.split_second_part_short", 108000, 30},
        {&refs::chArv1DailyRest, "ch.arv1.daily_rest.reduced_too_short", 108000, 30},
        {&refs::chArv1DailyRest, "ch.arv1.daily_rest.regular_required_too_short", 86400, 24},
        {&refs::euDailyDriving, "eu.561.daily_driving", 108000, 0},
    };
    for (const auto& c : cases) {
        const Violation v =
            buildViolation(*c.ref, c.rule, hms("8:00"), hms("9:00"), LimitDirection::min, end,
                           end + c.window, end + c.window);
        const auto e = evidenceOf({}, {}, v);
        if (c.hours == 0) {
            EXPECT_TRUE(e["windowHours"].isNull()) << c.rule;
            continue;
        }
        EXPECT_EQ(e["windowHours"].number, c.hours) << c.rule;
        EXPECT_EQ(e["multiManning"].boolean, c.hours == 30) << c.rule;
    }
}

TEST(EvidenceJson, DetailMembersInOrder) {
    const std::int64_t beg = utc(2024, 1, 15, 6);
    const Violation v =
        buildViolation(refs::euDailyDriving, "eu.561.daily_driving.x", hms("10:30"), hms("10:00"),
                       LimitDirection::max, beg, beg + hms("14:00"), beg + hms("12:00"));
    ViolationDetail d;
    // Rule, period and time are copied from the finding, because a detail is found by these and
    // not by its position.
    d.rule = v.rule;
    d.periodBeg = v.periodBeg;
    d.periodEnd = v.periodEnd;
    d.time = v.when;
    d.drive = hms("10:30");
    d.rest = hms("2:00");
    d.noData = hms("1:30");
    d.restBefore =
        RestEvidence{beg - hms("11:00"), beg, hms("11:00"), "regular_daily", false, true};
    d.rests = {RestEvidence{beg + hms("4:30"), beg + hms("5:15"), hms("0:45"), "", true, false}};
    d.restsNotListed = 3;
    AllowanceEvidence a;
    a.kind = AllowanceKind::extension;
    a.allowed = 2;
    a.used = {{beg - 86400, beg - 86400 + hms("10:00")}};
    d.allowance = a;
    ViolationDetail other = d;
    // One second off is enough to miss the finding. This detail goes first in the list, so taking
    // the first entry unchecked would show its one second of driving.
    other.time += 1;
    other.drive = 1;

    const auto e = evidenceOf({other, d}, {}, v);
    EXPECT_EQ(e.keys,
              (std::vector<std::string>{"rule", "instrument", "article", "beyond", "time",
                                        "restBefore", "rests", "restsNotListed", "allowance"}));
    EXPECT_EQ(e["time"].keys,
              (std::vector<std::string>{"drive", "work", "avail", "rest", "unknown", "noData"}));
    EXPECT_EQ(e["time"]["drive"].text, "10:30");
    EXPECT_EQ(e["time"]["noData"].text, "01:30");
    const auto& before = e["restBefore"];
    // There is no zone name among the keys, as a rest in January lies far from any clock change.
    EXPECT_EQ(before.keys, (std::vector<std::string>{"beg", "end", "dur", "whole", "kind",
                                                     "inferred", "assumed"}));
    // 06:00 UTC less 11:00 is 19:00 UTC on the day before, shown as 20:00 because the clock is one
    // hour ahead in winter.
    EXPECT_EQ(before["beg"].text, "14.01.2024 · 20:00");
    EXPECT_EQ(before["whole"].text, "11:00");
    EXPECT_EQ(before["kind"].text, "regular_daily");
    EXPECT_TRUE(before["assumed"].boolean);
    EXPECT_TRUE(e["rests"][0]["inferred"].boolean);
    EXPECT_EQ(e["rests"][0]["dur"].text, "00:45");
    EXPECT_EQ(e["restsNotListed"].number, 3);
    const auto& allowance = e["allowance"];
    EXPECT_EQ(allowance.keys, (std::vector<std::string>{"kind", "allowed", "count", "used"}));
    EXPECT_EQ(allowance["kind"].text, "extension");
    // Counts the entries in "used", one here, and not the two that are allowed.
    EXPECT_EQ(allowance["count"].number, 1);
    EXPECT_EQ(allowance["used"][0]["dur"].text, "10:00");

    // The reduced-rest kind has "since", empty for a start of 0.
    d.allowance->kind = AllowanceKind::reducedRest;
    d.allowance->since = 0;
    EXPECT_EQ(evidenceOf({d}, {}, v)["allowance"]["since"].text, "");
    // For an extension this index holds "used"; the reduced-rest kind puts "since" there.
    EXPECT_EQ(evidenceOf({d}, {}, v)["allowance"].keys[3], "since");
}

TEST(EvidenceJson, AveragingWindowOfThe48HourAverage) {
    const std::int64_t week = utc(2023, 4, 24);
    Violation v =
        buildViolation(refs::euWeeklyWorkingTime, "eu.2002_15.weekly_working_time.over_48h_average",
                       1, 0, LimitDirection::max, week, week + 7 * 86400, week + 7 * 86400);
    AverageWindow window;
    window.week = week;
    window.windowStart = utc(2023, 1, 1);
    // Day 119 counted from 1 January is 29 April, so "to" names the last day inside the window,
    // not the day after it.
    window.days = 119;
    window.work = hms("850:00");
    window.driving = hms("400:00");
    // The allowance is kept at seven times its value, which is 48 hours for each day: 119 x 48 =
    // 5712 = 7 x 816. The writer divides by seven, and 850:00 worked is then 34:00 over.
    window.allowance = 7 * hms("816:00");
    AverageWindow elsewhere = window;
    // The window of the week before stands first in the list and must be passed over.
    elsewhere.week = week - 7 * 86400;
    const auto e = evidenceOf({}, {elsewhere, window}, v);
    EXPECT_EQ(e.keys.back(), "average");
    const auto& a = e["average"];
    EXPECT_EQ(a.keys, (std::vector<std::string>{"from", "to", "days", "worked", "driving",
                                                "allowed", "over"}));
    EXPECT_EQ(a["from"].text, "01.01.2023");
    EXPECT_EQ(a["to"].text, "29.04.2023");
    EXPECT_EQ(a["days"].number, 119);
    EXPECT_EQ(a["allowed"].text, "816:00");
    EXPECT_EQ(a["over"].text, "34:00");
    // The finding's period must begin exactly at the window's week; one second later there is no
    // average at all.
    v.periodBeg += 1;
    EXPECT_TRUE(evidenceOf({}, {window}, v)["average"].isNull());
}

// The writer of a whole document shares texts between findings; each finding's evidence stays
// what it is alone, in both layouts, zone names around the autumn switch included.
TEST(EvidenceJson, DocumentWriterGivesWhatEachFindingGivesAlone) {
    // The clock is shared by the whole process, so it is set here rather than left as an earlier
    // test had it.
    ddd::tz::applyClock(ddd::tz::ClockSetting{});
    const std::vector<ddd::ActivitySpan> spans =
        ddd::testing::roughWorkingLife(utc(2024, 9, 2), 12, 3);
    const EuRuleResult eu = checkEuRules(spans, EuRuleOptions{});
    std::vector<Violation> findings = eu.violations;
    ASSERT_GT(findings.size(), 20u);
    // Repeated findings make the shared writer meet texts it has already produced; the pair around
    // the clock change does the same for zone names.
    findings.push_back(findings.front());
    Violation aroundSwitch = findings.front();  // 27.10.2024 01:00 UTC ends summer time
    aroundSwitch.periodBeg = utc(2024, 10, 27, 1);
    aroundSwitch.periodEnd = aroundSwitch.when = utc(2024, 10, 29);
    findings.push_back(aroundSwitch);
    findings.push_back(aroundSwitch);
    // Built after the extra findings are added, so that they take part in the matching too.
    const auto details = buildViolationDetails(findings, spans, eu.timeline, true, eu.allowances);
    const std::vector<AverageWindow>& windows = eu.averageWindows;
    for (bool pretty : {false, true}) {
        JsonWriter shared(pretty);
        JsonWriter alone(pretty);
        // One writer serves all findings of a layout. Creating it inside the loop would leave
        // nothing to share and make the comparison pointless.
        EvidenceWriter evidence(details, windows);
        for (const Violation& v : findings) {
            shared.beginObject();
            evidence.write(shared, v);
            shared.endObject();
            alone.beginObject();
            writeEvidenceJson(alone, details, windows, v);
            alone.endObject();
        }
        // Equal output alone could also mean that both left the rests out, so the next two checks
        // require rests and zone names in the text.
        EXPECT_EQ(shared.output(), alone.output());
        EXPECT_NE(shared.output().find("\"whole\""), std::string::npos);  // rests were written
        EXPECT_NE(shared.output().find("\"begZ\""), std::string::npos);
    }
}

TEST(EvidenceJson, ZoneNamesNearTheAutumnSwitchInGerman) {
    // 27.10.2024 01:00 UTC ends summer time.
    const std::int64_t before = utc(2024, 10, 27, 0, 30);
    // Runs from 00:30 to 11:30 UTC across the change at 01:00, so begin and end carry different
    // zone names.
    const RestEvidence rest{before, before + hms("11:00"), hms("11:00"), "", false, false};
    const auto write = [&](const RestEvidence& r) {
        JsonWriter w;
        writeSpanJson(w, r);
        return *ddd::testing::parseJson(w.output());
    };
    ddd::tz::ClockSetting clock;
    ddd::tz::applyClock(clock);
    // French is active, yet the zone names are expected in German. The language must be French
    // again after writing.
    LanguageScope french("fr");
    const auto near = write(rest);
    EXPECT_EQ(near["begZ"].text, "MESZ");
    EXPECT_EQ(near["endZ"].text, "MEZ");
    EXPECT_EQ(currentLanguage(), "fr");
    // A span without length needs one zone name, so the end gets none.
    const auto instant = write(RestEvidence{before, before, 0, "", false, false});
    EXPECT_EQ(instant["begZ"].text, "MESZ");
    EXPECT_TRUE(instant["endZ"].isNull());
    const auto far = write(RestEvidence{utc(2024, 8, 1), utc(2024, 8, 2), 0, "", false, false});
    EXPECT_TRUE(far["begZ"].isNull());
}

}  // namespace
