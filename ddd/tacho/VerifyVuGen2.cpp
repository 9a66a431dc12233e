/*
 * Checks a second-generation vehicle-unit download in two passes. The scan looks for block starts,
 * walks the typed arrays of each block and collects the certificates, a reference time and the
 * signed and signature ranges. The second pass checks the member-state certificate against the
 * store, the unit certificate against the member-state one, and each block against the unit's
 * public key. Blocks need only a parsed unit certificate, not a verified one: a broken chain shows
 * on the certificate lines and reaches the verdict when all lines are combined.
 */
#include <cstdio>
#include <string>

#include "ddd/tacho/Sha.h"
#include "ddd/tacho/VerifyVu.h"

namespace ddd::sign {
namespace {

using V = SignatureVerdict;

// Also ends the array walk inside a block, so no array can have this type.
constexpr std::uint8_t kBlockStart = 0x76;
constexpr std::size_t kMaxGen2Blocks = 8192;

std::uint32_t readU16(const std::uint8_t* p) { return (std::uint32_t{p[0]} << 8) | p[1]; }

// Each byte is widened before the shift, because a promoted signed int could not hold a first byte
// of 0x80 or more shifted by 24.
std::uint32_t readU32(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
           std::uint32_t{p[3]};
}

// Works out the signed range once the arrays are known. signatureOffset points past the 5-byte
// array header, so the range ends 5 bytes earlier: data from 102 and a signature at 507 give 502 -
// 102 = 400 bytes. With no data array before the signature the length is 0, which blockLine
// reports as an empty signed range.
void finishBlock(VuGen2Block& b) {
    if (!b.isSigned) return;
    const std::uint64_t sigHeader = b.signatureOffset - 5;
    b.signedLength =
        b.signedOffset != 0 && b.signedOffset < b.signatureOffset && sigHeader >= b.signedOffset
            ? sigHeader - b.signedOffset
            : 0;
}

// Reads the arrays of the block that starts at q; returns where the walk goes on.
std::uint64_t frameBlock(std::span<const std::uint8_t> bytes, std::uint64_t q,
                         Gen2Certificate& memberState, Gen2Certificate& vuCertificate,
                         std::vector<VuGen2Block>& blocks, std::int64_t& t) {
    const std::uint64_t size = bytes.size();
    VuGen2Block b;
    b.trep = bytes[q + 1];
    std::uint64_t p = q + 2;
    // An array header is one type byte, then record size and record count in two bytes each. Fewer
    // than 5 bytes left end the block quietly.
    while (p + 5 <= size) {
        const std::uint8_t type = bytes[p];
        if (type == kBlockStart) break;
        const std::uint64_t recordSize = readU16(&bytes[p + 1]);
        const std::uint64_t count = readU16(&bytes[p + 3]);
        // Two 16-bit factors cannot overflow 64 bits. At p = 100, 3 records of 4 bytes end at 100
        // + 5 + 12 = 117.
        const std::uint64_t end = p + 5 + recordSize * count;
        if (end > size) {
            b.framingError = true;
            finishBlock(b);
            blocks.push_back(b);
            // Going on from the bad header, not from its claimed end, lets the scan find a later
            // block start.
            return p;
        }
        // Only the first record of an array is used for certificates; an empty array gives an
        // empty span.
        const std::span<const std::uint8_t> first =
            bytes.subspan(p + 5, count > 0 ? recordSize : 0);
        if (type == 0x04 && count > 0) {
            // A certificate that failed to parse is replaced by the next one of its type; once one
            // parses, later ones are ignored.
            if (!memberState.ok) memberState = parseGen2Certificate(first);
        } else if (type == 0x0F && count > 0) {
            if (!vuCertificate.ok) vuCertificate = parseGen2Certificate(first);
        } else if (type == 0x08 && count > 0) {
            // If a block holds several signature arrays, the last one counts, and the signed range
            // then reaches up to it.
            b.signatureOffset = p + 5;
            b.signatureSize = recordSize;
            b.isSigned = true;
        } else {
            // 0 can mean "none yet" because p is at least 2 here. Certificates with records are
            // not data, so those ahead of the first data array stay outside the signed range.
            if (b.signedOffset == 0) b.signedOffset = p;
            if (type == 0x03 && recordSize == 4 && count > 0 && t == 0) {
                const std::uint32_t v = readU32(&bytes[p + 5]);
                if (v != 0 && v != 0xFFFFFFFFu) t = v;
            }
        }
        p = end;
    }
    finishBlock(b);
    // A chance 0x76 or a block holding only certificates has neither data nor signature and is
    // dropped, so it gets no "unsigned data" line.
    if (b.isSigned || b.signedOffset != 0) blocks.push_back(b);
    return p;
}

// A unit certificate that does not verify under the member-state certificate beside it shows
// certificates of different units or states: a changed or put-together file.
CheckLine vuLine(const Gen2Certificate& vu, const Gen2Certificate& member, bool anyPresent,
                 bool anyBlock, std::int64_t t, VuVerificationReport& report) {
    CheckLine line{"VU certificate", V::NOT_CHECKED, ""};
    if (!vu.ok) {
        // ABSENT is kept for a file with neither certificates nor blocks; any trace of either
        // makes a missing unit certificate MALFORMED.
        line.verdict = anyPresent || anyBlock ? V::MALFORMED : V::ABSENT;
    } else if (!member.ok) {
        line.verdict = V::MALFORMED;
    } else if (member.chr != vu.car) {
        line.verdict = V::SIGNATURE_INVALID, line.detail = "VU.CAR != MS.CHR (broken chain link)";
        report.certificatesMismatched = true;
    } else {
        if (vu.curve != nullptr) line.detail = vu.curve->name;
        // Both curves must be known before the signature is tried, so an unknown curve gives
        // UNSUPPORTED and not a false sign of mismatched certificates.
        if (member.curve == nullptr || vu.curve == nullptr) {
            line.verdict = V::UNSUPPORTED;
        } else if (!verifyGen2CertificateSignature(vu, member)) {
            line.verdict = V::SIGNATURE_INVALID;
            report.certificatesMismatched = true;
        } else {
            line.verdict = V::VERIFIED;
            if (outsideValidity(vu, t)) {
                line.verdict = V::CERTIFICATE_EXPIRED,
                line.detail = "VU cert outside validity window";
            }
        }
    }
    return line;
}

CheckLine blockLine(std::span<const std::uint8_t> bytes, std::size_t index, const VuGen2Block& b,
                    const Gen2Certificate& vu) {
    char item[48];
    std::snprintf(item, sizeof item, "block[%zu] TREP 0x%02x", index, b.trep & 0xFFu);
    CheckLine line{item, V::NOT_CHECKED, ""};
    // Tested first, since the ranges of a badly framed block are unreliable. The over-limit marker
    // also lands here, shown with TREP 0x00.
    if (b.framingError) {
        line.verdict = V::MALFORMED, line.detail = "unparseable or over-limit block framing";
    } else if (!b.isSigned) {
        line.verdict = V::SIGNATURE_INVALID;
        line.detail = "data block has no signature (unsigned data)";
    } else if (!vu.ok || vu.curve == nullptr) {
        line.verdict = V::MALFORMED;
    } else if (b.signedLength == 0) {
        line.verdict = V::MALFORMED, line.detail = "empty signed range";
    } else {
        // Bytes per signature half, rounded up: 256 bits give 32, 521 bits give 66. The signature
        // is r followed by s, so it must be exactly twice that, 64 or 132 bytes, before it is
        // split.
        const std::size_t len = (vu.curve->bits + 7) / 8;
        if (b.signatureSize != 2 * len) {
            line.verdict = V::UNSUPPORTED;
        } else {
            const auto sig = bytes.subspan(b.signatureOffset, 2 * len);
            const bool ok = ecdsaVerify(
                *vu.curve, vu.publicKey,
                hashForBits(vu.curve->bits, bytes.subspan(b.signedOffset, b.signedLength)),
                bigFromBytes(sig.first(len)), bigFromBytes(sig.subspan(len)));
            line.verdict = ok ? V::VERIFIED : V::SIGNATURE_INVALID;
        }
    }
    return line;
}

}  // namespace

void scanVuGen2Blocks(std::span<const std::uint8_t> bytes, Gen2Certificate& memberState,
                      Gen2Certificate& vuCertificate, std::vector<VuGen2Block>& blocks,
                      std::int64_t& t) {
    const std::uint64_t size = bytes.size();
    std::uint64_t q = 0;
    while (q < size) {
        if (bytes[q] != kBlockStart) {
            // Bytes outside a block are stepped over one at a time until the next 0x76.
            ++q;
            continue;
        }
        // A block needs its 2-byte head and one 5-byte array header. A shorter tail is skipped by
        // its head alone. frameBlock also moves at least 2 bytes on, so the loop ends.
        if (q + 7 > size) {
            q += 2;
        } else {
            q = frameBlock(bytes, q, memberState, vuCertificate, blocks, t);
        }
        if (blocks.size() >= kMaxGen2Blocks) {
            // The marker turns into a MALFORMED line, so stopping early is visible in the report.
            VuGen2Block marker;
            marker.framingError = true;
            blocks.push_back(marker);
            return;
        }
    }
}

VuVerificationReport verifyVuGen2(std::span<const std::uint8_t> bytes,
                                  const Gen2TrustStore& store) {
    VuVerificationReport report;
    Gen2Certificate member, vu;
    std::vector<VuGen2Block> blocks;
    std::int64_t t = 0;
    scanVuGen2Blocks(bytes, member, vu, blocks, t);

    report.noSignedContent = true;
    for (const VuGen2Block& b : blocks) {
        if (b.isSigned) report.noSignedContent = false;
    }
    // A certificate that was found but did not parse still counts as present if it left a body.
    report.vuCertificatePresent = vu.ok || !vu.body.empty();
    report.memberStateCertificatePresent = member.ok || !member.body.empty();
    if (vu.ok) report.vuCertificate = summarizeGen2Certificate(vu);
    if (member.ok) report.memberStateCertificate = summarizeGen2Certificate(member);

    // Must run before the verdict below, which reads report.anchored; nothing else in this
    // function sets it.
    report.lines.push_back(memberStateCheckLine(member, report.memberStateCertificatePresent, store,
                                                t, report.anchored));
    report.lines.push_back(
        vuLine(vu, member, report.vuCertificatePresent || report.memberStateCertificatePresent,
               !blocks.empty(), t, report));
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        report.lines.push_back(blockLine(bytes, i, blocks[i], vu));
    }

    V combined = V::VERIFIED;
    bool anyResult = false;
    for (const CheckLine& l : report.lines) {
        combined = combineVerdicts(combined, l.verdict);
        if (l.verdict != V::ABSENT && l.verdict != V::NOT_CHECKED) anyResult = true;
    }
    if (!anyResult) {
        report.verdict = V::ABSENT;
    } else if (combined == V::VERIFIED) {
        // Lines that combine to VERIFIED without an anchor in the store prove only that the file
        // agrees with itself.
        report.verdict = report.anchored ? V::VERIFIED : V::CHAIN_VALID_NOT_ANCHORED;
    } else {
        report.verdict = combined;
    }
    return report;
}

}  // namespace ddd::sign
