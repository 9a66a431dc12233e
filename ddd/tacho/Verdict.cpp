/*
 * Reduces signature verdicts to one verdict, a status code, an explanation and a JSON report.
 * combineVerdicts merges two verdicts by severity, and verificationStatus translates the verdict
 * in a FileVerification into its status string. The explanation and JSON functions read that
 * status, so it has to be set before they are called.
 */
#include "ddd/tacho/Verdict.h"

#include "ddd/common/Json.h"
#include "ddd/common/PageSentences.h"

namespace ddd::sign {
namespace {

// These two verdicts say nothing about a signature, so they are kept out of the severity ranking.
bool isNoResult(SignatureVerdict v) {
    return v == SignatureVerdict::ABSENT || v == SignatureVerdict::NOT_CHECKED;
}

// Lower is more severe; indexed by the verdict's number (the first six).
int severityRank(SignatureVerdict v) {
    // Entries follow the enum's numbers: SIGNATURE_INVALID is number 2 and has rank 0, the most
    // severe. Reordering the enum means reordering this table.
    static constexpr int kRank[] = {5, 4, 0, 3, 1, 2};
    const auto i = static_cast<std::uint32_t>(v);
    return i < 6 ? kRank[i] : 6;
}

}  // namespace

const char* verdictName(SignatureVerdict verdict) {
    // Also in enum order; the bound below must grow with the list.
    static constexpr const char* kNames[] = {"VERIFIED",
                                             "CHAIN_VALID_NOT_ANCHORED",
                                             "SIGNATURE_INVALID",
                                             "CERTIFICATE_EXPIRED",
                                             "MALFORMED",
                                             "UNSUPPORTED",
                                             "ABSENT",
                                             "NOT_CHECKED"};
    const auto i = static_cast<std::uint32_t>(verdict);
    return i < 8 ? kNames[i] : "?";
}

SignatureVerdict combineVerdicts(SignatureVerdict a, SignatureVerdict b) {
    const bool aNone = isNoResult(a), bNone = isNoResult(b);
    if (aNone && !bNone) return b;
    if (bNone && !aNone) return a;
    // With no real result on either side, ABSENT wins over NOT_CHECKED, whichever comes first.
    if (aNone && bNone) {
        return a == SignatureVerdict::ABSENT || b == SignatureVerdict::ABSENT
                   ? SignatureVerdict::ABSENT
                   : SignatureVerdict::NOT_CHECKED;
    }
    // The strict comparison keeps a on a tie. CERTIFICATE_EXPIRED (3) with MALFORMED (1) gives
    // MALFORMED.
    return severityRank(b) < severityRank(a) ? b : a;
}

// The order of the tests decides. A failed signature outranks even a VERIFIED verdict, and
// nothingSigned counts only once VERIFIED is ruled out but before an unanchored chain or an
// expired certificate.
void verificationStatus(FileVerification& v, bool anySignatureFailed, bool nothingSigned) {
    if (anySignatureFailed) {
        v.status = "tampered";
    } else if (v.verdict == SignatureVerdict::VERIFIED) {
        v.status = "authentic";
    } else if (v.verdict == SignatureVerdict::ABSENT || nothingSigned) {
        v.status = "no_signatures";
    } else if (v.verdict == SignatureVerdict::CHAIN_VALID_NOT_ANCHORED) {
        v.status = "unknown_root";
    } else if (v.verdict == SignatureVerdict::CERTIFICATE_EXPIRED) {
        v.status = "expired";
    } else {
        v.status = "unreadable";
    }
}

const char* statusExplanationDe(std::string_view status) {
    struct Entry {
        std::string_view code;
        const char* text;
    };
    // Covers more codes than verificationStatus sets, including the default "unknown_file".
    static constexpr Entry kTexts[] = {
        {"tampered", sentence::kVerifyTampered},         {"authentic", sentence::kVerifyAuthentic},
        {"no_signatures", sentence::kVerifyNoSignatures}, {"unknown_root", sentence::kVerifyUnknownRoot},
        {"expired", sentence::kVerifyExpired},           {"unreadable", sentence::kVerifyUnreadable},
        {"unknown_file", sentence::kVerifyUnknownFile},  {"several_downloads", sentence::kVerifySeveralDownloads},
        {"trailing_bytes", sentence::kVerifyTrailingBytes}, {"stray_bytes", sentence::kVerifyStrayBytes},
    };
    for (const Entry& e : kTexts) {
        if (e.code == status) return e.text;
    }
    return "";
}

const char* statusExplanationOf(std::string_view status) { return statusExplanationDe(status); }

std::string checkDescriptionDe() {
    return sentence::kVerifyCaveat;
}

// Each special sentence needs both its flag and a fitting status, so a flag that is set beside
// another status leaves the ordinary explanation in place.
const char* verificationSummaryDe(const FileVerification& v) {
    if (v.damagedCard && v.status == "unknown_file")
        return sentence::kVerifyDamagedCard;
    if (v.certificatesMismatched && v.status == "tampered")
        return sentence::kVerifyMixedCertificates;
    if (v.uncheckedBeside && v.status != "tampered" && v.status != "authentic")
        return sentence::kVerifyUncheckedBeside;
    return statusExplanationDe(v.status);
}

const char* missingRecordsNoteDe(const FileVerification& v) {
    return v.missingRecords.empty() ? "" : sentence::kVerifyMissingRecords;
}

// Exactly one of authentic, tamperEvidence and notVerifiable is true. Status "expired", for
// instance, gives false, false, true. These three come from the status, while level comes from the
// verdict.
std::string verificationJson(const FileVerification& v) {
    const auto flag = [](bool b) { return b ? "true" : "false"; };
    const bool authentic = v.status == "authentic";
    const bool tampered = v.status == "tampered";
    std::string out = "{\"ok\":true,\"kind\":";
    out += app::jsonString(v.kind);
    out += ",\"authentic\":";
    out += flag(authentic);
    out += ",\"tamperEvidence\":";
    out += flag(tampered);
    out += ",\"notVerifiable\":";
    out += flag(!authentic && !tampered);
    out += ",\"level\":";
    out += app::jsonString(verdictName(v.verdict));
    out += ",\"rootAnchored\":";
    out += flag(v.rootAnchored);
    out += ",\"gen1Only\":";
    out += flag(v.gen1Only);
    out += ",\"code\":";
    out += app::jsonString(v.status);
    out += ",\"summary\":";
    out += app::jsonString(verificationSummaryDe(v));
    out += ",\"caveat\":";
    out += app::jsonString(checkDescriptionDe());
    out += ",\"missingRecords\":[";
    for (std::size_t i = 0; i < v.missingRecords.size(); ++i) {
        // The comma goes before each element but the first, so an empty list yields [].
        if (i != 0) out += ",";
        out += app::jsonString(v.missingRecords[i]);
    }
    out += "],\"missingSummary\":";
    out += app::jsonString(missingRecordsNoteDe(v));
    out += "}";
    return out;
}

}  // namespace ddd::sign
