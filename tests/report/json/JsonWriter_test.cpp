/*
 * Pins the exact text JsonWriter produces in compact and pretty layout. Members start with key()
 * and array elements with beforeValue(); these put separators and indentation in place, after
 * which the value is appended to output() by hand. field() and minutePair() do key and value in
 * one call.
 */
#include "ddd/report/json/JsonWriter.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "ddd/common/JsonString.h"
#include "ddd/report/text/Minutes.h"

namespace {

using ddd::report::JsonWriter;

std::string sample(bool pretty) {
    JsonWriter w(pretty);
    w.beginObject();
    w.key("a");
    w.output() += "1";
    w.key("b");
    w.beginArray();
    w.beforeValue();
    w.output() += "2";
    w.endArray();
    w.endObject();
    return w.output();
}

TEST(JsonWriter, CompactAndPrettyLayout) {
    EXPECT_EQ(sample(false), "{\"a\":1,\"b\":[2]}");
    EXPECT_EQ(sample(true), "{\n  \"a\": 1,\n  \"b\": [\n    2\n  ]\n}");
}

// Opening a container must not break the line yet, because an empty one closes right behind its
// bracket even in pretty layout.
TEST(JsonWriter, EmptyContainersCloseOnTheirLine) {
    for (const bool pretty : {false, true}) {
        JsonWriter w(pretty);
        w.beginObject();
        w.key("list");
        w.beginArray();
        w.endArray();
        w.key("obj");
        w.beginObject();
        w.endObject();
        w.endObject();
        EXPECT_EQ(w.output(),
                  pretty ? "{\n  \"list\": [],\n  \"obj\": {}\n}" : "{\"list\":[],\"obj\":{}}");
        EXPECT_EQ(w.depth(), 0);
    }
    JsonWriter empty(true);
    empty.beginObject();
    empty.endObject();
    EXPECT_EQ(empty.output(), "{}");
}

TEST(JsonWriter, FieldsStringsAndMinutePairs) {
    JsonWriter w;
    w.beginObject();
    w.field("min", std::numeric_limits<std::int64_t>::min());
    w.field("max", std::numeric_limits<std::int64_t>::max());
    // 0xFF is not valid UTF-8, so the key carries the replacement character instead of the raw
    // byte.
    w.key("n\xFF");
    ddd::report::appendJsonString(w.output(), "v\"");
    // The third text is first minus second: 600 - 90 = 510 minutes, or 08:30. A negative
    // difference is shown as 00:00.
    w.minutePair("pair", 600, 90);
    w.minutePair("neg", 90, 600);
    // The maximum minus -1 does not fit into 64 bits; the expected difference is the maximum
    // itself, 153722867280912930 hours and 7 minutes.
    w.minutePair("huge", std::numeric_limits<std::int64_t>::max(), -1);
    w.endObject();
    EXPECT_EQ(w.output(),
              "{\"min\":-9223372036854775808,\"max\":9223372036854775807,"
              "\"n\\uFFFD\":\"v\\\"\","
              "\"pair\":[\"10:00\",\"01:30\",\"08:30\"],"
              "\"neg\":[\"01:30\",\"10:00\",\"00:00\"],"
              "\"huge\":[\"153722867280912930:07\",\"00:00\",\"153722867280912930:07\"]}");

    JsonWriter pretty(true);
    pretty.beginArray();
    pretty.beforeValue();
    pretty.beginObject();
    // Even in pretty layout the pair stays on one line, with a space after each comma.
    pretty.minutePair("p", 61, 1);
    pretty.endObject();
    pretty.endArray();
    EXPECT_EQ(pretty.output(), "[\n  {\n    \"p\": [\"01:01\", \"00:01\", \"01:00\"]\n  }\n]");
}

TEST(Minutes, FormatsHoursWithoutBound) {
    EXPECT_EQ(ddd::report::formatMinutes(-5), "00:00");
    EXPECT_EQ(ddd::report::formatMinutes(0), "00:00");
    EXPECT_EQ(ddd::report::formatMinutes(59), "00:59");
    EXPECT_EQ(ddd::report::formatMinutes(1500), "25:00");
    EXPECT_EQ(ddd::report::formatMinutes(6000), "100:00");
    EXPECT_EQ(ddd::report::formatMinutes(std::numeric_limits<std::int64_t>::min()), "00:00");
}

}  // namespace
