// Reading the page's query text, matching trips and writing the activity object.
#include <gtest/gtest.h>

#include "ddd/finder/Query.h"
#include "ddd/tz/Calendar.h"

namespace {

using namespace ddd::finder;

// One hour ahead of UTC, with summer time: local midnight of 2024-05-17 is 22:00 UTC on the 16th.
constexpr ddd::tz::Zone kBerlin{1, true};

// Without hours the range is the whole day. A start alone gives one hour (8 to 9), an end alone
// counts from midnight, and an end that is not after the start becomes start + 1, so 8 and -3 also
// give 8 to 9. Starts are held to 23 and ends to 24, which keeps the range at least an hour long.
// A date with a part that is zero, absent, quoted or not a number leaves the query without a time.
TEST(FinderQuery, ParseTable) {
    struct Case {
        const char* text;
        bool hasTime;
        int h1, h2;  // local hours of 2024-05-17 (24: the next midnight)
    };
    const Case cases[] = {
        {R"({"y":2024,"mo":5,"d":17})", true, 0, 24},
        {R"({"y":2024, "mo" :5,"d":	17,"hStart":8})", true, 8, 9},
        {R"({"y":2024,"mo":5,"d":17,"hEnd":10})", true, 0, 10},
        {R"({"y":2024,"mo":5,"d":17,"hStart":8,"hEnd":-3})", true, 8, 9},
        // Hours beyond the day are bounded (the largest start once overflowed).
        {R"({"y":2024,"mo":5,"d":17,"hStart":99999999999})", true, 23, 24},
        {R"({"y":2024,"mo":5,"d":17,"hStart":30,"hEnd":99})", true, 23, 24},
        {R"({"y":0,"mo":5,"d":17})", false, 0, 0},
        {R"({"y":2024,"mo":5})", false, 0, 0},
        {R"({"y":"2024","mo":5,"d":17})", false, 0, 0},
        {R"({"y":-,"mo":5,"d":17})", false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const FinderQuery q = FinderQuery::parse(c.text, kBerlin);
        EXPECT_EQ(q.hasTime, c.hasTime);
        EXPECT_EQ(q.limit, 500u);
        // Without a time, from and to are not checked; the limit of 500 holds for these queries
        // too.
        if (!c.hasTime) continue;
        EXPECT_EQ(q.from, ddd::localToUtc(kBerlin, 2024, 5, 17, c.h1, 0));
        EXPECT_EQ(q.to, ddd::localToUtc(kBerlin, 2024, 5, 17, c.h2, 0));
    }
    // "name" inside the array is skipped because a bracket follows it, not a colon; the nested key
    // is then taken before the outer one. Unescaping drops the backslash and keeps the next
    // character as it is, so \n becomes the letter n and not a line break.
    const FinderQuery q =
        FinderQuery::parse(R"({"x":["name"],"o":{"name" :"a\"b\\c\n"},"name":"outer","vin":7})", kBerlin);
    // The first quoted key that a colon follows wins, wherever it stands.
    EXPECT_EQ(q.name, "a\"b\\cn");
    // The value 7 is not quoted, so a text field stays empty.
    EXPECT_EQ(q.vin, "");
    // The text ends right after the backslash, without a closing quote: what was read so far
    // counts, and the backslash with nothing to escape is kept.
    EXPECT_EQ(FinderQuery::parse(R"({"plate":"ab\)", kBerlin).plate, "ab\\");
}

// Splits the name at its first space. A name without a space ends up whole in both fields, because
// npos + 1 wraps to 0. The trips share one VIN of 17 characters, so a search by VIN finds them
// all.
Trip trip(const std::string& plate, std::int64_t start, std::int64_t end, const std::string& name = "Anna-Lena Meyerhoff") {
    Trip t;
    t.firstNames = name.substr(0, name.find(' '));
    t.surname = name.substr(name.find(' ') + 1);
    t.plate = plate;
    t.vin = "WDB1234567890ABCD";
    t.start = start;
    t.end = end;
    return t;
}

TEST(FinderQuery, MatchingAndOrder) {
    const std::vector<Trip> trips = {
        trip("XAB 1234", 5000, 9000), trip("AB 12", 100, 200), trip("XAB-123", 1000, 0),
        trip("XAB 123", 4000, -1),    trip("XAB 123", 5000, 6000, "Otto Meyer"), trip("XAB 123", 4000, 4500),
    };
    const auto plates = [&](const FinderQuery& q) {
        std::vector<std::string> out;
        for (const TripMatch& m : matchTrips(trips, q)) {
            // Writes a match as plate@start, with "!" when the match is exact in time, so one list
            // comparison checks selection, order and that flag.
            out.push_back(m.trip.plate.str() + "@" + std::to_string(m.trip.start) + (m.timeExact ? "!" : ""));
        }
        return out;
    };
    FinderQuery q;
    // The key AB123 is looked for anywhere in a plate's key: XAB1234 contains it, AB12 does not.
    // Results come by start time. The tie at 5000 does not follow the list, where XAB 1234 stands
    // first but is returned last.
    q.plate = "ab-12 3";
    EXPECT_EQ(plates(q), (std::vector<std::string>{"XAB-123@1000", "XAB 123@4000", "XAB 123@4000", "XAB 123@5000",
                                                   "XAB 1234@5000"}));
    q.plate = "";
    // Each word has to be found in the name, whatever the spacing and case. Otto Meyer's trip from
    // 5000 to 6000 covers the time asked for but lacks "anna"; the trip from 4000 to 4500 has the
    // name but ended too early.
    q.name = "  anna   meyer ";
    q.hasTime = true;
    q.from = 5500;
    q.to = 5600;
    // An open trip never matches a time; an end below 0 counts ten years from the start.
    EXPECT_EQ(plates(q), (std::vector<std::string>{"XAB 123@4000!", "XAB 1234@5000!"}));
    q.name = "";
    q.plate = "wdb1234567890abcd";  // a VIN typed as plate
    q.hasTime = false;
    EXPECT_EQ(matchTrips(trips, q).size(), trips.size());
    // These nine characters begin every trip's VIN, so the empty result shows that a text this
    // short is not compared with VINs.
    q.plate = "WDB123456";  // nine bytes: plates only
    EXPECT_TRUE(matchTrips(trips, q).empty());
}

TEST(FinderQuery, TextHelpers) {
    EXPECT_EQ(plateKey("ab-12 3"), "AB123");
    EXPECT_EQ(plateKey("mü-ab 1"), "MUAB1");
    Trip t;
    // With one part of the name missing, no stray space is left at either end.
    EXPECT_EQ(displayName(t), "");
    t.surname = "Muster";
    EXPECT_EQ(displayName(t), "Muster");
    t.firstNames = "Max";
    EXPECT_EQ(displayName(t), "Max Muster");
}

// Names and plates are found however they are typed, with or without diacritics, over the
// letters the cards' code pages hold: Latin with its accents, Greek and Cyrillic. What a match
// shows keeps the card's spelling.
TEST(FinderQuery, NamesAndPlatesMatchWithoutRegardToCaseAndDiacritics) {
    struct Case {
        const char* stored;  // the card holder's surname, and the plate
        const char* typed;
        bool found;
    };
    // The typed text may be just the start of the stored one (łukasz finds ŁUKASZEWSKI), but not
    // longer than it (lodzk does not find ŁÓDŹ). Folding can change the length, as ß equals SS,
    // and the Greek final ς has to equal the capital Σ.
    const Case cases[] = {
        // German
        {"MÜLLER", "müller", true},
        {"müller", "MÜLLER", true},
        {"MÜLLER", "muller", true},
        {"MULLER", "Müller", true},
        {"STRAUSS", "strauß", true},
        {"MÜLLER", "möller", false},
        // Polish
        {"ŁÓDŹ", "lodz", true},
        {"ŁÓDŹ", "Łódź", true},
        {"LODZ", "łódź", true},
        {"ŁUKASZEWSKI", "łukasz", true},
        {"ŁUKASZEWSKI", "lukasz", true},
        {"WĄSOWSKI", "wasowski", true},
        {"ŁÓDŹ", "lodzk", false},
        // Greek, as written with its accents and without
        {"ΠΑΠΑΔΟΠΟΥΛΟΣ", "Παπαδόπουλος", true},
        {"ΠΑΠΑΔΟΠΟΥΛΟΣ", "παπαδοπουλος", true},
        {"ΠΑΠΑΔΌΠΟΥΛΟΣ", "Παπαδοπουλος", true},
        {"ΆΓΓΕΛΟΣ", "άγγελος", true},
        {"ΆΓΓΕΛΟΣ", "αγγελος", true},
        {"ΠΑΠΑΔΟΠΟΥΛΟΣ", "Παπαδάκης", false},
        // The other alphabets and accents
        {"ŠŤASTNÝ", "stastny", true},
        {"ȘERBAN", "serban", true},
        {"ИВАНОВ", "иванов", true},
        {"ЁЛКИН", "елкин", true},
        {"ҐОНЧАР", "ґончар", true},
        {"ИВАНОВ", "petrov", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.stored) + " / " + c.typed);
        // The stored text serves as surname and as plate, so each row tests both searches on one
        // trip.
        std::vector<Trip> trips{trip(c.stored, 100, 200, std::string("Hans ") + c.stored)};
        FinderQuery byName;
        byName.name = c.typed;
        const std::vector<TripMatch> named = matchTrips(trips, byName);
        // This has to be an ASSERT: front() below must not run on an empty result.
        ASSERT_EQ(named.size(), c.found ? 1u : 0u);
        if (c.found) {
            EXPECT_EQ(displayName(named.front().trip), std::string("Hans ") + c.stored);
        }
        // A fresh query, so that the name does not narrow the search by plate.
        FinderQuery byPlate;
        byPlate.plate = c.typed;
        EXPECT_EQ(matchTrips(trips, byPlate).size(), c.found ? 1u : 0u);
    }
}

TEST(FinderQuery, ActivityJson) {
    VehicleUnitDetail d;
    d.file = "/v/a\"b.ddd";
    d.files = {{"/v/a.ddd", 10, 20}};
    // The fields are start, end, activity, slot, crew and card, as the expected text shows.
    // Activity 5 gets the same name as activity 3.
    d.rows = {{0, 60, 3, 0, false, true}, {60, 120, 5, 1, true, false}};
    EXPECT_EQ(activityJson(d),
              R"({"file":"/v/a\"b.ddd","files":[{"path":"/v/a.ddd","start":10,"end":20}],"found":false,"day":[)"
              R"({"activity":3,"name":"Lenken","start":0,"end":60,"slot":0,"crew":false,"card":true},)"
              R"({"activity":5,"name":"Lenken","start":60,"end":120,"slot":1,"crew":true,"card":false}]})");
    // Row 0 is a real hit, so "no hit" cannot be stored as 0. The hit's from and to are written as
    // given, even outside the row's 0 to 60.
    d.hitRow = 0;
    d.hitFrom = -5;
    d.hitTo = 99;
    d.rows.pop_back();
    d.files.clear();
    EXPECT_EQ(activityJson(d),
              R"({"file":"/v/a\"b.ddd","files":[],"found":true,"at":{"activity":3,"name":"Lenken","start":0,"end":60,)"
              R"("slot":0,"crew":false,"card":true,"from":-5,"to":99},"day":[{"activity":3,"name":"Lenken","start":0,)"
              R"("end":60,"slot":0,"crew":false,"card":true}]})");
}

}  // namespace
