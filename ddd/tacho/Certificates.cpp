/*
 * Parses second-generation certificates from their BER-TLV bytes, checks their ECDSA signatures
 * and ties them to the root certificates of a store. A parsed certificate carries an `ok` flag,
 * and the signature check refuses one without it. Roots enter the store through addGen2Root only
 * when they are self-signed. A member state certificate is then matched to a root by reference,
 * verified with that root's key and compared with its validity dates, and the outcome becomes one
 * report line.
 */
#include "ddd/tacho/Certificates.h"

#include <algorithm>

#include "ddd/tacho/Rsa.h"
#include "ddd/tacho/Sha.h"
#include "ddd/tacho/TrustRoots.h"

namespace ddd::sign {
namespace {

// Big-endian seconds. A value that is not 4 bytes long gives 0, which outsideValidity treats as an
// unknown date, so it does not fail the parse. The bytes are widened to unsigned first, so a date
// with the top bit set stays positive.
std::int64_t readDate(std::span<const std::uint8_t> v) {
    if (v.size() != 4) return 0;
    return static_cast<std::int64_t>((std::uint32_t{v[0]} << 24) | (std::uint32_t{v[1]} << 16) |
                                     (std::uint32_t{v[2]} << 8) | std::uint32_t{v[3]});
}

// Reads the next element of `within` at pos and checks its tag; on success pos moves past it.
bool expect(std::span<const std::uint8_t> within, std::uint64_t& pos, std::uint32_t tag,
            std::span<const std::uint8_t>& value) {
    // On a failure pos stays where it was and value is left untouched.
    BerTlvElement e;
    if (!readBerTlv(within, pos, e) || e.tag != tag) return false;
    value = within.subspan(e.valueOffset, e.valueLength);
    pos = e.endOffset;
    return true;
}

// The elements must come in exactly this order, as each is expected right where the last one
// ended. A failure may leave `c` partly filled, which is why the caller sets `ok` only later.
bool parseBody(std::span<const std::uint8_t> body, Gen2Certificate& c) {
    std::uint64_t pos = 0;
    std::span<const std::uint8_t> v;
    if (!expect(body, pos, 0x5F29, v) || v.size() != 1) return false;
    c.profile = v[0];
    if (!expect(body, pos, 0x42, v) || v.size() != 8) return false;
    std::copy(v.begin(), v.end(), c.car.begin());
    if (!expect(body, pos, 0x5F4C, v)) return false;
    c.cha.assign(v.begin(), v.end());
    std::span<const std::uint8_t> key;
    if (!expect(body, pos, 0x7F49, key)) return false;
    // The key is a nested template with its own position; pos already stands behind it in the
    // body.
    std::uint64_t keyPos = 0;
    if (!expect(key, keyPos, 0x06, v)) return false;
    c.curve = curveByOid(v);
    if (!expect(key, keyPos, 0x86, v)) return false;
    // A curve that curveByOid does not find is no parse error: the key stays undecoded and the
    // curve null. Such a certificate can still be checked against its issuer, but cannot act as an
    // issuer itself.
    if (c.curve != nullptr && !decodeEcPoint(*c.curve, v, c.publicKey)) return false;
    if (!expect(body, pos, 0x5F20, v) || v.size() != 8) return false;
    std::copy(v.begin(), v.end(), c.chr.begin());
    if (!expect(body, pos, 0x5F25, v)) return false;
    c.validFrom = readDate(v);
    if (!expect(body, pos, 0x5F24, v)) return false;
    c.validUntil = readDate(v);
    return true;
}

}  // namespace

// Reads one element header with a tag of one or two bytes. `out` is written only once the whole
// value is known to lie within bytes.
bool readBerTlv(std::span<const std::uint8_t> bytes, std::uint64_t pos, BerTlvElement& out) {
    const std::uint64_t n = bytes.size();
    if (pos >= n || pos + 1 >= n) return false;
    std::uint32_t tag = bytes[pos++];
    // Five set low bits announce a second tag byte: 0x42 stands alone, while 0x7F goes on, as in
    // 0x7F21.
    if ((tag & 0x1F) == 0x1F) {
        tag = tag * 256 + bytes[pos++];
        if (pos >= n) return false;
    }
    const std::uint8_t first = bytes[pos++];
    std::uint64_t length = first;
    // From 0x80 up, the low seven bits count the length bytes that follow: 0x81 0x90 means 144. A
    // count of 0, the indefinite form, and counts above 4 are refused.
    if (first >= 0x80) {
        const std::uint64_t k = first & 0x7F;
        if (k < 1 || k > 4 || n - pos < k) return false;
        length = 0;
        for (std::uint64_t i = 0; i < k; ++i) length = (length << 8) | bytes[pos++];
    }
    // Compared with what remains instead of adding to pos, so the sum cannot overflow.
    if (length > n - pos) return false;
    out.tag = tag;
    out.valueOffset = pos;
    out.valueLength = length;
    out.endOffset = pos + length;
    return true;
}

// Each early return hands back a certificate with `ok` unset and possibly some fields filled, so
// callers must test `ok` before using the rest.
Gen2Certificate parseGen2Certificate(std::span<const std::uint8_t> bytes) {
    Gen2Certificate c;
    BerTlvElement outer;
    if (!readBerTlv(bytes, 0, outer) || outer.tag != 0x7F21) return c;
    const std::span<const std::uint8_t> cert = bytes.subspan(outer.valueOffset, outer.valueLength);
    BerTlvElement body;
    if (!readBerTlv(cert, 0, body) || body.tag != 0x7F4E) return c;
    // The copy starts at the body's own tag and length, not at its value, because the signature is
    // verified over those bytes too.
    c.body.assign(cert.begin(), cert.begin() + static_cast<std::ptrdiff_t>(body.endOffset));
    if (!parseBody(cert.subspan(body.valueOffset, body.valueLength), c)) return c;
    BerTlvElement sig;
    if (!readBerTlv(cert, body.endOffset, sig) || sig.tag != 0x5F37) return c;
    c.signature.assign(cert.begin() + static_cast<std::ptrdiff_t>(sig.valueOffset),
                       cert.begin() + static_cast<std::ptrdiff_t>(sig.endOffset));
    c.ok = true;
    return c;
}

bool verifyGen2CertificateSignature(const Gen2Certificate& certificate,
                                    const Gen2Certificate& issuer) {
    if (!certificate.ok || !issuer.ok || issuer.curve == nullptr) return false;
    // Rounded up to whole bytes: 521 bits give 66, so the signature must have 132 bytes, r in the
    // first half and s in the second.
    const std::size_t len = (issuer.curve->bits + 7) / 8;
    if (certificate.signature.size() != 2 * len) return false;
    const std::span<const std::uint8_t> sig(certificate.signature);
    // The issuer's curve chooses the hash, since it is the issuer's key that signed; the
    // certificate's own curve plays no part.
    const std::vector<std::uint8_t> hash = hashForBits(issuer.curve->bits, certificate.body);
    return ecdsaVerify(*issuer.curve, issuer.publicKey, hash, bigFromBytes(sig.first(len)),
                       bigFromBytes(sig.subspan(len)));
}

// A root names itself as its issuer (CAR equals CHR) and must verify with its own key. One with an
// unknown curve is refused, as the signature check needs the curve.
bool addGen2Root(Gen2TrustStore& store, std::span<const std::uint8_t> bytes) {
    Gen2Certificate c = parseGen2Certificate(bytes);
    if (!c.ok || c.car != c.chr || !verifyGen2CertificateSignature(c, c)) return false;
    store.roots.push_back(std::move(c));
    return true;
}

bool ercaRootStore(Gen2TrustStore& store) {
    return addGen2Root(store, builtInGen2RootCertificate());
}

// The result points into store.roots, so adding another root may invalidate it.
const Gen2Certificate* findGen2Root(const Gen2TrustStore& store,
                                    std::span<const std::uint8_t> reference) {
    // std::equal reads as many bytes from the reference as the root's CHR has, so the length must
    // be settled first.
    if (reference.size() != 8) return nullptr;
    for (const Gen2Certificate& root : store.roots) {
        if (std::equal(root.chr.begin(), root.chr.end(), reference.begin())) return &root;
    }
    return nullptr;
}

CertificateSummary summarizeGen2Certificate(const Gen2Certificate& certificate) {
    CertificateSummary s;
    if (certificate.curve != nullptr) s.curve = certificate.curve->name;
    s.car = hexOf(certificate.car);
    s.chr = hexOf(certificate.chr);
    // The equipment type is the seventh byte of the CHA; a shorter one reports 0.
    s.equipmentType = certificate.cha.size() >= 7 ? certificate.cha[6] : 0;
    s.validFrom = certificate.validFrom;
    s.validUntil = certificate.validUntil;
    return s;
}

// Several roots may share a CHR, so a failed signature does not end the search. signatureInvalid
// thus means that at least one root matched by name but none verified.
RootMatch anchorGen2Certificate(const Gen2TrustStore& store, const Gen2Certificate& certificate) {
    RootMatch match = RootMatch::noRoot;
    for (const Gen2Certificate& root : store.roots) {
        if (root.chr != certificate.car) continue;
        if (verifyGen2CertificateSignature(certificate, root)) return RootMatch::verified;
        match = RootMatch::signatureInvalid;
    }
    return match;
}

// An unknown time or date counts as not outside. Both limits belong to the window.
bool outsideValidity(const Gen2Certificate& certificate, std::int64_t t) {
    if (t == 0 || certificate.validFrom <= 0 || certificate.validUntil <= 0) return false;
    return t < certificate.validFrom || t > certificate.validUntil;
}

// `anchored` is only ever set to true here, so the caller must initialise it.
CheckLine memberStateCheckLine(const Gen2Certificate& member, bool present,
                               const Gen2TrustStore& store, std::int64_t t, bool& anchored) {
    CheckLine line{"MemberState certificate", SignatureVerdict::NOT_CHECKED, ""};
    if (!member.ok) {
        // A certificate that is there but does not parse fails the check.
        line.verdict = present ? SignatureVerdict::SIGNATURE_INVALID : SignatureVerdict::ABSENT;
        line.detail = present ? "does not parse" : "";
        return line;
    }
    switch (anchorGen2Certificate(store, member)) {
        case RootMatch::noRoot:
            line.verdict = SignatureVerdict::CHAIN_VALID_NOT_ANCHORED;
            line.detail = "no trusted ERCA root for CAR " + hexOf(member.car);
            break;
        case RootMatch::signatureInvalid:
            line.verdict = SignatureVerdict::SIGNATURE_INVALID,
            line.detail = "MS<-ERCA signature invalid";
            return line;
        case RootMatch::verified:
            line.verdict = SignatureVerdict::VERIFIED, line.detail = "anchored to ERCA root";
            anchored = true;
            break;
    }
    // Reached with or without a matching root, so an expired certificate replaces either verdict
    // and its detail. `anchored` stays set in that case.
    if (outsideValidity(member, t)) {
        line.verdict = SignatureVerdict::CERTIFICATE_EXPIRED,
        line.detail = "MS cert outside validity window";
    }
    return line;
}

}  // namespace ddd::sign
