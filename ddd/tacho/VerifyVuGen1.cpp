/*
 * Checks a first-generation vehicle-unit download from the top of the chain down. The parser
 * supplies the framing, the European key found in the store opens the member-state certificate,
 * that certificate's key opens the unit certificate, and the unit's key checks the signature after
 * each framed block. The order is fixed because every step needs the key the step before it
 * yields; when one is missing, the lines that depend on it stay NOT_CHECKED. Each step adds a
 * result line, and the lines are folded into one verdict at the end.
 */
#include <cstdio>
#include <optional>
#include <string>

#include "ddd/tacho/VerifyVu.h"
#include "ddd/tacho/VuParse.h"

namespace ddd::sign {
namespace {

using V = SignatureVerdict;

// Used for both certificates in the overview block, the member-state one as well as the unit's.
constexpr std::uint64_t kVuCertificateSize = 194;
constexpr std::size_t kMaxBlocks = 8192;  // the parser's limit

// An end of validity of 0 or less counts as no limit. The end second itself is still valid, and an
// unknown download time of 0 can never be past a positive end, so it expires nothing.
bool expiredAt(std::int64_t endOfValidity, std::int64_t downloadTime) {
    return endOfValidity > 0 && downloadTime > endOfValidity;
}

}  // namespace

VuVerificationReport verifyVuGen1(std::span<const std::uint8_t> bytes, const Gen1KeyStore& store) {
    VuVerificationReport report;
    VuGen1Framing framing;
    const VuDownload download = parseVuDownloadGen1(bytes, &framing);
    const bool content = !framing.blocks.empty() || !bytes.empty();
    // An all-ones time means none was recorded. It becomes 0 so that expiredAt does not take it
    // for a date far in the future and report every dated certificate as expired.
    const std::int64_t downloadTime =
        download.currentTime == 0xFFFFFFFFll ? 0 : download.currentTime;
    // Both certificates sit in the overview block, so they are present or absent together. Their
    // offsets are used only when that block was found.
    report.vuCertificatePresent = report.memberStateCertificatePresent = framing.hasOverview;
    const std::span<const std::uint8_t> memberBytes =
        framing.hasOverview ? bytes.subspan(framing.memberStateCertOffset, kVuCertificateSize)
                            : std::span<const std::uint8_t>{};
    const std::span<const std::uint8_t> vuBytes =
        framing.hasOverview ? bytes.subspan(framing.vuCertOffset, kVuCertificateSize)
                            : std::span<const std::uint8_t>{};

    // Member-state certificate under the European key.
    std::optional<Gen1Certificate> member;
    CheckLine ms{"MemberState certificate", V::NOT_CHECKED, ""};
    if (!framing.hasOverview) {
        ms.verdict = V::ABSENT;
    } else if (const Gen1Key* key = findGen1Key(store, *gen1CertificateCar(memberBytes));
               key == nullptr) {
        // Without a matching European key nothing can be opened, so member stays empty and the
        // unit certificate and blocks cannot be checked either. The CAR in the detail tells which
        // key was looked for.
        ms.verdict = V::CHAIN_VALID_NOT_ANCHORED;
        ms.detail =
            "no first generation European key for CAR " + hexOf(*gen1CertificateCar(memberBytes));
    } else {
        Gen1Certificate cert;
        const CertificateCheck check = openGen1Certificate(memberBytes, *key, cert);
        if (check != CertificateCheck::VALID) {
            ms.verdict = verdictOf(check);
            ms.detail =
                std::string("does not open under the European key: ") + certificateCheckName(check);
        } else if (!isTachographCha(cert) || cert.cha[6] != 0) {
            // The CHA byte at index 6 must be 0 here and 6 for the unit below, so a certificate
            // that opens correctly still cannot stand in the other one's place.
            ms.verdict = V::MALFORMED, ms.detail = "not a member state certificate (CHA)";
        } else {
            // Anchoring depends on the certificate opening under the European key, not on its
            // dates: an expired one still counts as anchored.
            report.anchored = true;
            report.memberStateCertificate = summarizeGen1Certificate(cert);
            ms.verdict = V::VERIFIED, ms.detail = "anchored to the first generation European key";
            if (expiredAt(cert.endOfValidity, downloadTime)) {
                ms.verdict = V::CERTIFICATE_EXPIRED, ms.detail = "MS cert past its end of validity";
            }
            // Kept even when expired, so the unit certificate and the blocks still get their own
            // results. The move comes last because the summary and the expiry test read cert
            // first.
            member = std::move(cert);
        }
    }
    report.lines.push_back(std::move(ms));

    // Unit certificate under the member-state key.
    std::optional<Gen1Key> vuKey;
    CheckLine vu{"VU certificate", V::NOT_CHECKED, ""};
    if (!framing.hasOverview) {
        vu.verdict = content ? V::MALFORMED : V::ABSENT;
        if (content) vu.detail = "no overview with the certificates";
    } else if (!member) {
        vu.detail = "the member state key is not available";
    } else if (*gen1CertificateCar(vuBytes) != member->chr) {
        // Certificates of different units or states: a changed or put-together file.
        vu.verdict = V::SIGNATURE_INVALID, vu.detail = "VU.CAR != MS.CHR (broken chain link)";
        // Set here and when the unit certificate's signature fails under the member-state key, but
        // not for other failures such as a wrong CHA, which do not show that the two certificates
        // belong apart.
        report.certificatesMismatched = true;
    } else {
        Gen1Certificate cert;
        const CertificateCheck check = openGen1Certificate(vuBytes, member->key, cert);
        if (check != CertificateCheck::VALID) {
            vu.verdict = verdictOf(check);
            vu.detail = std::string("does not open under the member state key: ") +
                        certificateCheckName(check);
            if (vu.verdict == V::SIGNATURE_INVALID) report.certificatesMismatched = true;
        } else if (!isTachographCha(cert) || cert.cha[6] != 6) {
            vu.verdict = V::MALFORMED, vu.detail = "not a vehicle unit certificate (CHA)";
        } else {
            report.vuCertificate = summarizeGen1Certificate(cert);
            vu.verdict = V::VERIFIED;
            if (expiredAt(cert.endOfValidity, downloadTime)) {
                vu.verdict = V::CERTIFICATE_EXPIRED, vu.detail = "VU cert past its end of validity";
            }
            // Stays set for an expired certificate too: the line above reports the expiry, while
            // the block signatures are still checked.
            vuKey = std::move(cert.key);
        }
    }
    report.lines.push_back(std::move(vu));

    // Blocks are numbered from 0 in file order, so the first might read "block[0] TREP 0x01". Each
    // gets a line even without a unit key, which leaves it NOT_CHECKED.
    for (std::size_t i = 0; i < framing.blocks.size(); ++i) {
        const VuBlockFrame& b = framing.blocks[i];
        char item[40];
        std::snprintf(item, sizeof item, "block[%zu] TREP 0x%02x", i, unsigned{b.trep});
        CheckLine line{item, V::NOT_CHECKED, ""};
        if (!vuKey) {
            line.detail = "the vehicle unit key is not available";
        } else {
            // The signature covers only the data range the parser framed, and its 128 bytes are
            // read from the separate signature offset.
            const SignatureCheck check =
                verifyGen1Signature(*vuKey, bytes.subspan(b.dataOffset, b.dataLength),
                                    bytes.subspan(b.signatureOffset, 128));
            line.verdict = verdictOf(check);
            if (check == SignatureCheck::KEY_UNUSABLE) {
                line.detail = "KEY_UNUSABLE";
            } else if (check != SignatureCheck::VALID) {
                line.detail = signatureCheckName(check);
            }
        }
        report.lines.push_back(std::move(line));
    }
    // A block that starts where the framing stopped but cannot be read whole (a count inside
    // it was changed, or the file was cut short) is signed data whose signature cannot be
    // matched: it counts as a failed signature, not merely as a framing problem.
    if (!framing.framed && !framing.blocks.empty() && framing.blocks.size() < kMaxBlocks) {
        // The next block should start right after the last signature: with that signature at 1000,
        // stop is 1128. A line is added only if 0x76 and a TREP from 0x01 to 0x05 stand at 1128
        // and 1129, hence the test that stop + 1 is inside the file. At the block limit this is
        // skipped, since framing may have stopped there without damage.
        const std::uint64_t stop = framing.blocks.back().signatureOffset + 128;
        if (stop + 1 < bytes.size() && bytes[stop] == 0x76 && bytes[stop + 1] >= 0x01 &&
            bytes[stop + 1] <= 0x05) {
            char item[40];
            std::snprintf(item, sizeof item, "block[%zu] TREP 0x%02x", framing.blocks.size(),
                          unsigned{bytes[stop + 1]});
            // Takes the number the unread block would have had, one past the last framed block.
            report.lines.push_back({item, V::SIGNATURE_INVALID, "block cannot be read whole"});
        }
    }
    if (!framing.framed && content) {
        report.lines.push_back(
            {"framing", V::MALFORMED,
             "the file does not frame to its end as a first generation download"});
    }

    V combined = V::VERIFIED;
    bool anyResult = false, anyOpen = false;
    for (const CheckLine& l : report.lines) {
        combined = combineVerdicts(combined, l.verdict);
        // ABSENT and NOT_CHECKED say nothing about authenticity, so they do not count as results.
        // An empty input yields only ABSENT lines and so ends as ABSENT.
        if (l.verdict != V::ABSENT && l.verdict != V::NOT_CHECKED) anyResult = true;
        if (l.verdict == V::NOT_CHECKED) anyOpen = true;
    }
    if (!anyResult) {
        report.verdict = V::ABSENT;
    } else if (combined == V::VERIFIED) {
        // Full VERIFIED needs the European anchor and no line left NOT_CHECKED; otherwise lines
        // that combine to VERIFIED are reported as CHAIN_VALID_NOT_ANCHORED.
        report.verdict = report.anchored && !anyOpen ? V::VERIFIED : V::CHAIN_VALID_NOT_ANCHORED;
    } else {
        report.verdict = combined;
    }
    return report;
}

}  // namespace ddd::sign
