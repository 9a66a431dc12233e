/*
 * Pins down how single verdicts become the answer a user sees. Two verdicts combine into the
 * graver one, a verdict and two flags select a status code, and each code has a German
 * explanation. The JSON reply then carries verdict, status and text together.
 */
#include "ddd/tacho/Verdict.h"

#include <gtest/gtest.h>

namespace {

using ddd::FileVerification;
using ddd::SignatureVerdict;
using namespace ddd::sign;
using V = SignatureVerdict;

// The table fixes the ranking pair by pair: NOT_CHECKED gives way to ABSENT and VERIFIED, and
// SIGNATURE_INVALID outranks MALFORMED. Some pairs appear in both orders because the order of the
// arguments must not matter.
TEST(Verdict, CombineFollowsSeverityAndIgnoresNoResults) {
    struct Case {
        V a, b, expected;
    };
    const Case cases[] = {
        {V::ABSENT, V::NOT_CHECKED, V::ABSENT},
        {V::NOT_CHECKED, V::ABSENT, V::ABSENT},
        {V::NOT_CHECKED, V::NOT_CHECKED, V::NOT_CHECKED},
        {V::VERIFIED, V::NOT_CHECKED, V::VERIFIED},
        {V::ABSENT, V::MALFORMED, V::MALFORMED},
        {V::CERTIFICATE_EXPIRED, V::CHAIN_VALID_NOT_ANCHORED, V::CERTIFICATE_EXPIRED},
        {V::CHAIN_VALID_NOT_ANCHORED, V::CERTIFICATE_EXPIRED, V::CERTIFICATE_EXPIRED},
        {V::UNSUPPORTED, V::MALFORMED, V::MALFORMED},
        {V::MALFORMED, V::SIGNATURE_INVALID, V::SIGNATURE_INVALID},
        {V::VERIFIED, V::CHAIN_VALID_NOT_ANCHORED, V::CHAIN_VALID_NOT_ANCHORED},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(combineVerdicts(c.a, c.b), c.expected)
            << verdictName(c.a) << " + " << verdictName(c.b);
    }
    // A value with no named verdict yields "?", so the result can still be printed.
    EXPECT_STREQ(verdictName(static_cast<V>(8)), "?");
    EXPECT_STREQ(verdictName(V::CHAIN_VALID_NOT_ANCHORED), "CHAIN_VALID_NOT_ANCHORED");
}

TEST(Verdict, StatusCodes) {
    struct Case {
        V verdict;
        bool failed, nothingSigned;
        const char* status;
    };
    // The flags outrank the verdict: VERIFIED with failed set is "tampered", and MALFORMED with
    // nothingSigned set is "no_signatures". Without the failed flag, SIGNATURE_INVALID gives only
    // "unreadable", not tampering.
    const Case cases[] = {
        {V::VERIFIED, true, false, "tampered"},
        {V::VERIFIED, false, false, "authentic"},
        {V::SIGNATURE_INVALID, false, false, "unreadable"},
        {V::MALFORMED, false, true, "no_signatures"},
        {V::ABSENT, false, false, "no_signatures"},
        {V::CHAIN_VALID_NOT_ANCHORED, false, false, "unknown_root"},
        {V::CERTIFICATE_EXPIRED, false, false, "expired"},
        {V::UNSUPPORTED, false, false, "unreadable"},
    };
    for (const Case& c : cases) {
        FileVerification v;
        v.verdict = c.verdict;
        v.kind = "card";
        verificationStatus(v, c.failed, c.nothingSigned);
        EXPECT_EQ(v.status, c.status) << verdictName(c.verdict);
        // Deriving the status must leave a kind that is already set alone.
        EXPECT_EQ(v.kind, "card");
    }
    EXPECT_STREQ(statusExplanationDe("expired"),
                 "Nicht prüfbar: Ein Zertifikat der Datei war am Tag des Downloads abgelaufen. "
                 "Das ist kein Hinweis auf eine Veränderung.");
    // Codes match as whole strings, so a trailing space is an unknown code. The answer is then an
    // empty string, not null.
    EXPECT_STREQ(statusExplanationDe("expired "), "");
    EXPECT_STREQ(statusExplanationDe(""), "");
    EXPECT_STREQ(statusExplanationOf("unknown_file"),
                 "Nicht prüfbar: Die Datei ist weder eine Fahrerkarte noch eine Fahrzeugdatei.");
}

}  // namespace

namespace {

TEST(Verdict, JsonOfAnUnchangedVerification) {
    const std::string json = verificationJson(FileVerification{});
    // rfind with start position 0 returns 0 only if the text begins with this prefix, so the rest
    // of the caveat stays open. A default verification still says ok, with the code unknown_file.
    EXPECT_EQ(json.rfind("{\"ok\":true,\"kind\":\"unknown\",\"authentic\":false,"
                         "\"tamperEvidence\":false,\"notVerifiable\":true,\"level\":\"ABSENT\","
                         "\"rootAnchored\":false,\"gen1Only\":false,\"code\":\"unknown_file\","
                         "\"summary\":\"Nicht prüfbar: Die Datei ist weder eine Fahrerkarte noch "
                         "eine Fahrzeugdatei.\",\"caveat\":\"Kryptografische Prüfung",
                         0),
              0u);
    EXPECT_NE(json.find("„Nicht prüfbar“ bedeutet"), std::string::npos);
    EXPECT_EQ(json.back(), '}');
    FileVerification v;
    v.kind = "vu";
    v.verdict = SignatureVerdict::VERIFIED;
    v.rootAnchored = true;
    v.status = "authentic";
    const std::string ok = verificationJson(v);
    // A verified file sets authentic and clears both tamperEvidence and notVerifiable.
    EXPECT_NE(ok.find("\"authentic\":true,\"tamperEvidence\":false,\"notVerifiable\":false,"
                      "\"level\":\"VERIFIED\",\"rootAnchored\":true"),
              std::string::npos);
}

}  // namespace
