#include "ddd/app/engine/Protocol.h"

#include <gtest/gtest.h>

#include "ddd/app/engine/JsonScan.h"

namespace ddd::app::engine {
namespace {

// The browser's own texts follow the page language: its language list, a region first, then
// the language, a neighbour where the browser has no texts of it, English last.
TEST(Protocol, BrowserLanguageFollowsThePageLanguage) {
    const std::pair<const char*, const char*> cases[] = {
        {"de", "LANGUAGE=de:en_GB"},          {"de-CH", "LANGUAGE=de_CH:de:en_GB"}, {"en", "LANGUAGE=en"},
        {"pt", "LANGUAGE=pt_PT:pt:en_GB"},    {"lb", "LANGUAGE=lb:de:en_GB"},       {"mt", "LANGUAGE=mt:en_GB"},
        {"de-DE", "LANGUAGE=de_DE:de:en_GB"},
    };
    for (const auto& [page, entry] : cases) EXPECT_EQ(browserLanguageEntry(page), entry) << page;
}

TEST(Protocol, ReadsRepliesAndEvents) {
    auto reply = readDevToolsMessage(R"({"id":12,"result":{"sessionId":"S1"},"sessionId":"X"})");
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->id, 12);
    EXPECT_EQ(reply->result, R"({"sessionId":"S1"})");
    EXPECT_EQ(reply->sessionId, "X");
    EXPECT_FALSE(reply->failed);

    auto error = readDevToolsMessage(R"({"id":3,"error":{"code":-32000,"message":"No target"}})");
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->failed);
    EXPECT_EQ(error->errorCode, -32000);
    EXPECT_EQ(error->errorMessage, "No target");

    auto event = readDevToolsMessage(R"( {"method":"Page.loadEventFired","params":{"timestamp":1.5}} )");
    ASSERT_TRUE(event);
    EXPECT_FALSE(event->id);
    EXPECT_EQ(event->method, "Page.loadEventFired");
    EXPECT_EQ(event->params, R"({"timestamp":1.5})");
    EXPECT_EQ(event->result, "{}");

    for (const char* bad : {"", "[]", "{}", "{\"id\":1.5}", "{\"id\":\"1\"}", "{\"method\":7}",
                            "{\"id\":1,\"result\":[]}", "{\"id\":1,\"error\":\"x\"}", "{\"id\":1", "{\"id\":1}x",
                            "{\"method\":\"m\",\"params\":{\"a\":01}}", "{\"method\":\"\\u12\"}"})
        EXPECT_FALSE(readDevToolsMessage(bad)) << bad;
}

TEST(Protocol, SplitsPagePayloadsKeepingTheRawParams) {
    auto call = splitPayload(R"({"id":"4","method":"tachoAnalyze","params":["a\"b",5,{"k":"v"}]})");
    ASSERT_TRUE(call);
    EXPECT_EQ(call->id, "4");
    EXPECT_EQ(call->method, "tachoAnalyze");
    EXPECT_EQ(call->params, R"(["a\"b",5,{"k":"v"}])");
    for (const char* bad : {"", "null", R"({"id":4,"method":"m","params":[]})", R"({"id":"4","params":[]})",
                            R"({"id":"4","method":"m","params":{}})", R"({"id":"4","method":"m"})",
                            R"({"id":"4","method":"m","params":[1,]})"})
        EXPECT_FALSE(splitPayload(bad)) << bad;
}

TEST(Protocol, StringsAndNumbers) {
    EXPECT_EQ(jsonStringValue(R"("\u00e9\u20ac\ud83d\ude00\/\n")"), "é€😀/\n");
    EXPECT_EQ(jsonStringValue(R"("\ud83d")"), "\xEF\xBF\xBD");
    EXPECT_EQ(jsonStringValue(R"("\u0000")"), std::string(1, '\0'));
    EXPECT_FALSE(jsonStringValue(R"("\x")"));
    EXPECT_FALSE(jsonStringValue("\"a\tb\""));
    EXPECT_EQ(jsonIntValue("-9223372036854775808"), INT64_MIN);
    EXPECT_FALSE(jsonIntValue("9223372036854775808"));
    EXPECT_EQ(jsonMember(R"({"a":{"b":[1,2]} , "c" : "d" })", "c"), "\"d\"");
    EXPECT_EQ(jsonMember(R"({"a":{"c":1},"c":2})", "c"), "2");
    EXPECT_FALSE(jsonMember("[1]", "a"));
    EXPECT_FALSE(isJsonText(std::string(200, '[') + std::string(200, ']')));  // nested too deep
    EXPECT_EQ(base64("Grüße"), "R3LDvMOfZQ==");
    EXPECT_EQ(base64("ab"), "YWI=");
    EXPECT_EQ(commandText(7, "Page.navigate", R"({"url":"x"})", "S"),
              R"({"id":7,"method":"Page.navigate","params":{"url":"x"},"sessionId":"S"})");
}

// Base64 both ways at every length against three bytes (the padding cases), with every byte
// value, appended behind text already there; what is not base64 is refused.
TEST(Protocol, Base64BothWays) {
    std::string all;
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
    for (const std::string& bytes : {std::string(), std::string("f"), std::string("fo"), std::string("foo"),
                                     std::string("foob"), std::string("fooba"), std::string("foobar"), all}) {
        const std::string text = base64(bytes);
        EXPECT_EQ(text.size(), base64Size(bytes.size())) << bytes;
        EXPECT_EQ(decodeBase64(text), bytes) << text;
        std::string behind = "{\"body\":\"";
        appendBase64(behind, bytes);
        EXPECT_EQ(behind, "{\"body\":\"" + text) << bytes;
    }
    EXPECT_EQ(base64("foobar"), "Zm9vYmFy");
    EXPECT_EQ(base64("fooba"), "Zm9vYmE=");
    EXPECT_EQ(base64("foob"), "Zm9vYg==");
    EXPECT_EQ(decodeBase64("Zm9vYg"), "foob");  // padding optional
    for (const char* bad : {"Zm9vY", "Zm9v Yg==", "Zm9v\nYg==", "Zm9-Yg==", "Zm9vYg=a", "\xC3\xA9" "AAA"})
        EXPECT_FALSE(decodeBase64(bad)) << bad;
}

// A page served to the browser: its request, an HTML page kept in no cache, its bytes whole in the
// body (umlauts, quotes and every length around base64's padding), and one buffer of its final size.
TEST(Protocol, HtmlPageResponseCarriesThePageWhole) {
    for (const std::string& page : {std::string(), std::string("<p>\"M\xC3\xBCller\"</p>"),
                                    std::string("<p>a</p>\n"), std::string(70000, 'x')}) {
        const std::string params = htmlPageResponse("interception-7\"", page);
        EXPECT_EQ(jsonStringMember(params, "requestId"), "interception-7\"");
        EXPECT_EQ(jsonMember(params, "responseCode"), "200");
        EXPECT_EQ(jsonMember(params, "responseHeaders"),
                  "[{\"name\":\"Content-Type\",\"value\":\"text/html; charset=utf-8\"},"
                  "{\"name\":\"Cache-Control\",\"value\":\"no-store\"}]");
        const auto body = jsonStringMember(params, "body");
        ASSERT_TRUE(body) << params.substr(0, 200);
        EXPECT_EQ(decodeBase64(*body), page);
        EXPECT_EQ(params.capacity(), params.size()) << page.size();
    }
}

// A wiped text is empty, and the bytes it held are zeros.
TEST(Protocol, WipeZeroesTheBytes) {
    std::string text(100, 'x');
    const char* bytes = text.data();
    wipe(text);
    EXPECT_TRUE(text.empty());
    EXPECT_EQ(std::string(bytes, 100), std::string(100, '\0'));
}

// A string's plain runs and its escapes in every order: at the start, between runs, at the end,
// and runs that end at a quote inside a larger text.
TEST(Protocol, StringRunsAndEscapes) {
    const std::pair<const char*, const char*> cases[] = {
        {R"("")", ""},
        {R"("plain text")", "plain text"},
        {R"("\"quoted\" end")", "\"quoted\" end"},
        {R"("a\\b\/c\u00e9d")", "a\\b/c\xC3\xA9" "d"},
        {R"("line\n")", "line\n"},
        {R"("Grüße \ud83d\ude00 x")", "Grüße \xF0\x9F\x98\x80 x"},
    };
    for (const auto& [json, text] : cases) EXPECT_EQ(jsonStringValue(json), text) << json;
    EXPECT_EQ(jsonStringMember(R"({"a":"one","b":"two\"three"})", "b"), "two\"three");
    EXPECT_FALSE(jsonStringValue("\"run then control\x01\""));
    EXPECT_FALSE(jsonStringValue("\"unended run"));
}

}  // namespace
}  // namespace ddd::app::engine
