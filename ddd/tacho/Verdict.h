#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The vocabulary of every signature check: verdicts, result lines, the reports of the card and
// vehicle-unit checks and the one record (FileVerification) that the rest of the system sees.
namespace ddd {

enum class SignatureVerdict : std::uint32_t {
    VERIFIED = 0,
    CHAIN_VALID_NOT_ANCHORED = 1,
    SIGNATURE_INVALID = 2,
    CERTIFICATE_EXPIRED = 3,
    MALFORMED = 4,
    UNSUPPORTED = 5,
    ABSENT = 6,
    NOT_CHECKED = 7,
};

struct FileVerification {
    std::string kind = "unknown";  // "card" or "vu" once recognised
    SignatureVerdict verdict = SignatureVerdict::ABSENT;
    bool rootAnchored = false;
    bool gen1Only = false;
    // "authentic", "tampered", "no_signatures", "unknown_root", "expired", "unreadable",
    // "unknown_file", or for a file that is not one download "several_downloads" (none of its
    // downloads' own signatures fails), "trailing_bytes" (bytes of no record follow it) and
    // "stray_bytes" (a card download's, before or among its records).
    std::string status = "unknown_file";
    // Signed records that every download of the card's generations holds but this one lacks,
    // named as the result lines name them ("EF 0x0504 (Gen1)", "EF 0x0504"). The verdict only
    // speaks for the records that are there; this says what was taken away.
    std::vector<std::string> missingRecords;
    // Not parsable, but begins like a card download: cut short or damaged (status stays
    // "unknown_file"; only the explanation differs).
    bool damagedCard = false;
    // A certificate of the file does not verify under the certificate above it in the file:
    // certificates of different cards or units, a changed or put-together file ("tampered",
    // with its own explanation).
    bool certificatesMismatched = false;
    // Of the verdict that speaks for a group's downloads (sign::groupVerdict): a download analysed
    // could not be checked while another's check confirmed it; the group's verdict never says
    // that nothing hints at a change.
    bool uncheckedBeside = false;

    friend bool operator==(const FileVerification&, const FileVerification&) = default;
};

}  // namespace ddd

namespace ddd::sign {

struct CheckLine {
    std::string item;
    SignatureVerdict verdict = SignatureVerdict::NOT_CHECKED;
    std::string detail;  // English; never shown to users
};

struct CertificateSummary {
    std::string curve;  // empty for first-generation certificates
    std::string car;    // 16 lowercase hex digits
    std::string chr;
    std::uint32_t equipmentType = 0;
    std::int64_t validFrom = 0;
    std::int64_t validUntil = 0;  // 0: no end of validity
};

struct CardVerificationReport {
    SignatureVerdict verdict = SignatureVerdict::NOT_CHECKED;
    bool gen2SigningCertificateParsed = false;
    bool gen2MemberStateCertificateParsed = false;
    bool gen2Anchored = false;
    bool gen1Only = false;
    bool noSignatureRecords = false;
    CertificateSummary signingCertificate;
    CertificateSummary memberStateCertificate;
    std::uint32_t gen2EfsChecked = 0;
    std::uint32_t gen2SignatureFailures = 0;
    std::vector<CheckLine> lines;
    bool gen1Ran = false;
    bool gen1ContentPresent = false;
    bool gen1RootKeyKnown = false;
    bool gen1Anchored = false;
    std::uint32_t gen1EfsChecked = 0;
    std::uint32_t gen1SignatureFailures = 0;
    std::vector<std::string> missingRecords;  // see FileVerification::missingRecords
    bool certificatesMismatched = false;      // see FileVerification::certificatesMismatched
};

struct VuVerificationReport {
    SignatureVerdict verdict = SignatureVerdict::NOT_CHECKED;
    bool vuCertificatePresent = false;
    bool memberStateCertificatePresent = false;
    bool anchored = false;
    CertificateSummary vuCertificate;
    CertificateSummary memberStateCertificate;
    std::vector<CheckLine> lines;
    bool noSignedContent = false;
    bool certificatesMismatched = false;  // see FileVerification::certificatesMismatched
};

// "VERIFIED" ... "NOT_CHECKED"; "?" for any other number.
const char* verdictName(SignatureVerdict verdict);
// The verdict that stands for both: ABSENT and NOT_CHECKED yield to a real result, otherwise the
// more severe wins (SIGNATURE_INVALID, MALFORMED, UNSUPPORTED, CERTIFICATE_EXPIRED,
// CHAIN_VALID_NOT_ANCHORED, VERIFIED); on a tie, a.
SignatureVerdict combineVerdicts(SignatureVerdict a, SignatureVerdict b);
// Sets v.status from its verdict and the two flags; touches nothing else.
void verificationStatus(FileVerification& v, bool anySignatureFailed, bool nothingSigned);
// German explanation of a status code; empty for anything else.
const char* statusExplanationDe(std::string_view status);
const char* statusExplanationOf(std::string_view status);
std::string checkDescriptionDe();
// The explanation a verification shows: that of its status, except for a card download that is
// cut short or damaged and for a file whose certificates do not belong together.
const char* verificationSummaryDe(const FileVerification& v);
// The note shown beside the verdict when signed records are missing; empty otherwise.
const char* missingRecordsNoteDe(const FileVerification& v);
// {"ok":true,"kind":...,"caveat":...,"missingRecords":[...],"missingSummary":...} without white
// space.
std::string verificationJson(const FileVerification& v);

}  // namespace ddd::sign
