/*
 * Checks first-generation signatures and certificates: 1024-bit RSA with SHA-1. makeGen1Key
 * validates a modulus and exponent and prepares the Montgomery context, without which rsaPublicOp
 * refuses to run. Trust starts from the root keys in a Gen1KeyStore, found by their 8-byte
 * reference; openGen1Certificate uses an issuer's key to open a certificate and yields the key
 * inside, which can open the next certificate or a data signature. The detailed check results are
 * finally condensed into a SignatureVerdict.
 */
#include "ddd/tacho/Rsa.h"

#include <algorithm>

#include "ddd/common/Text.h"
#include "ddd/tacho/Sha.h"
#include "ddd/tacho/TrustRoots.h"

namespace ddd::sign {
namespace {

constexpr std::size_t kModulusSize = 128;
// 128 bytes of signature, 58 bytes of content in the clear and the 8-byte reference of the
// issuer's key.
constexpr std::size_t kCertificateSize = 194;

// 00 01, ninety FF, 00, then the DER prefix of a SHA-1 DigestInfo.
std::array<std::uint8_t, 108> pkcs1Sha1Prefix() {
    std::array<std::uint8_t, 108> p{};
    p[0] = 0x00;
    p[1] = 0x01;
    // Fills indexes 2 to 91. With the 00 at 92 and the 15 bytes from 93 the prefix ends at 108,
    // which leaves exactly 20 of the 128 bytes for the SHA-1 digest.
    std::fill(p.begin() + 2, p.begin() + 92, 0xFF);
    p[92] = 0x00;
    static constexpr std::uint8_t kDigestInfo[] = {0x30, 0x21, 0x30, 0x09, 0x06, 0x05, 0x2B, 0x0E,
                                                   0x03, 0x02, 0x1A, 0x05, 0x00, 0x04, 0x14};
    std::copy(std::begin(kDigestInfo), std::end(kDigestInfo), p.begin() + 93);
    return p;
}

// Steps shared by the data-signature check and the digest recovery: key, length, range, padding.
SignatureCheck openSignatureBlock(const Gen1Key& key, std::span<const std::uint8_t> signature,
                                  std::array<std::uint8_t, 128>& em) {
    if (!key.usable) return SignatureCheck::KEY_UNUSABLE;
    if (signature.size() != kModulusSize) return SignatureCheck::BAD_LENGTH;
    if (!rsaPublicOp(key, signature, em)) return SignatureCheck::OUT_OF_RANGE;
    static const std::array<std::uint8_t, 108> kPrefix = pkcs1Sha1Prefix();
    // The whole prefix is compared at fixed positions instead of being parsed, so the padding has
    // one accepted length and the digest can only start at byte 108.
    if (!std::equal(kPrefix.begin(), kPrefix.end(), em.begin())) {
        return SignatureCheck::BAD_ENCODING;
    }
    return SignatureCheck::VALID;
}

// Big-endian: 00 00 00 3C gives 60. All bits set gives 0, so a caller cannot tell that from a
// field holding zero. The bytes are widened before the shift to keep it unsigned.
std::int64_t readSeconds(const std::uint8_t* p) {
    const std::uint32_t v = (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) |
                            (std::uint32_t{p[2]} << 8) | std::uint32_t{p[3]};
    return v == 0xFFFFFFFFu ? 0 : static_cast<std::int64_t>(v);
}

}  // namespace

// Every refusal returns the key without setting usable, which the other functions test before any
// arithmetic. After a wrong value, unlike a wrong size, the bytes and numbers are still filled in.
Gen1Key makeGen1Key(std::span<const std::uint8_t> modulus, std::span<const std::uint8_t> exponent) {
    Gen1Key key;
    if (modulus.size() != kModulusSize || exponent.size() != 8) return key;
    key.modulusBytes.assign(modulus.begin(), modulus.end());
    key.exponentBytes.assign(exponent.begin(), exponent.end());
    key.modulus = bigFromBytes(modulus);
    key.exponent = bigFromBytes(exponent);
    // Exactly 1024 bits means the top bit of the first byte is set; the modulus must be odd for
    // makeMontContext.
    const bool nOk = bigBitLength(key.modulus) == 1024 && bigTestBit(key.modulus, 0) == 1;
    // An exponent of 1 would return the input unchanged, so anyone could write a block that
    // verifies; an even one cannot belong to an RSA key pair.
    const bool eOk =
        bigTestBit(key.exponent, 0) == 1 && bigCompare(key.exponent, bigFromU64(3)) >= 0;
    if (!nOk || !eOk) return key;
    MontContext mont;
    if (!makeMontContext(key.modulus, mont)) return key;
    key.montgomery = mont;
    key.usable = true;
    return key;
}

bool rsaPublicOp(const Gen1Key& key, std::span<const std::uint8_t> input,
                 std::array<std::uint8_t, 128>& out) {
    if (!key.usable || !key.montgomery || input.size() != kModulusSize) return false;
    const BigInt s = bigFromBytes(input);
    // The input must be below the modulus, both for montEnter and because s and s + modulus would
    // otherwise open to the same block.
    if (bigCompare(s, key.modulus) >= 0) return false;
    const MontContext& ctx = *key.montgomery;
    // The exponent is 8 bytes at most, so montPow takes its square-and-multiply branch and builds
    // no table.
    const MontNum result =
        montLeave(ctx, montPow(ctx, montEnter(ctx, montFromBig(s)), key.exponent));
    for (std::size_t i = 0; i < kModulusSize; ++i) {
        // Limbs run from the least significant, the output is big-endian: i = 0 puts the low byte
        // of result[0] into out[127], i = 127 the top byte of result[15] into out[0].
        out[kModulusSize - 1 - i] = static_cast<std::uint8_t>(result[i / 8] >> (8 * (i % 8)));
    }
    return true;
}

std::span<const std::uint8_t> europeanPublicKeyBytes() { return builtInEuropeanPublicKey(); }

// Layout of the 144 bytes: key reference (8), modulus (128), exponent (8). A reference already in
// the store is refused, so a key cannot be replaced this way.
bool addEuropeanKey(Gen1KeyStore& store, std::span<const std::uint8_t> key144) {
    if (key144.size() != 144) return false;
    Gen1KeyStoreEntry entry;
    std::copy(key144.begin(), key144.begin() + 8, entry.keyReference.begin());
    entry.key = makeGen1Key(key144.subspan(8, 128), key144.subspan(136, 8));
    if (!entry.key.usable || findGen1Key(store, entry.keyReference) != nullptr) return false;
    store.entries.push_back(std::move(entry));
    return true;
}

// A second call on the same store returns false, since the reference is then taken.
bool europeanKeyStore(Gen1KeyStore& store) {
    return addEuropeanKey(store, europeanPublicKeyBytes());
}

// The pointer leads into the store's own entries: do not keep it once the store is changed or
// gone.
const Gen1Key* findGen1Key(const Gen1KeyStore& store, std::span<const std::uint8_t> reference) {
    if (reference.size() != 8) return nullptr;
    for (const Gen1KeyStoreEntry& e : store.entries) {
        if (std::equal(e.keyReference.begin(), e.keyReference.end(), reference.begin())) {
            return &e.key;
        }
    }
    return nullptr;
}

// Reads the issuer's reference from the last 8 bytes without opening the certificate, so that the
// issuer's key can be looked up first. Nothing is verified yet; openGen1Certificate later compares
// it with the signed copy.
std::optional<KeyReference> gen1CertificateCar(std::span<const std::uint8_t> certificate) {
    if (certificate.size() != kCertificateSize) return std::nullopt;
    KeyReference car{};
    std::copy(certificate.begin() + 186, certificate.end(), car.begin());
    return car;
}

// out is written only after every check has passed, so on any other result it keeps its former
// content.
CertificateCheck openGen1Certificate(std::span<const std::uint8_t> certificate,
                                     const Gen1Key& issuer, Gen1Certificate& out) {
    if (certificate.size() != kCertificateSize) return CertificateCheck::BAD_LENGTH;
    if (!issuer.usable) return CertificateCheck::KEY_UNUSABLE;
    std::array<std::uint8_t, 128> sr{};
    if (!rsaPublicOp(issuer, certificate.first(kModulusSize), sr)) {
        return CertificateCheck::OUT_OF_RANGE;
    }
    // The opened block is one header byte, 106 bytes of content, a 20-byte hash and one trailer
    // byte: 128 in all.
    if (sr[0] != 0x6A || sr[127] != 0xBC) return CertificateCheck::BAD_ENCODING;
    // C' = Cr' (recovered, 106 bytes) || Cn' (58 bytes in the clear).
    std::array<std::uint8_t, 164> content{};
    std::copy(sr.begin() + 1, sr.begin() + 107, content.begin());
    std::copy(certificate.begin() + 128, certificate.begin() + 186, content.begin() + 106);
    // The hash covers all 164 bytes, so the 58 in the clear are protected as well as the recovered
    // ones.
    const std::vector<std::uint8_t> hash = sha1(content);
    if (!std::equal(hash.begin(), hash.end(), sr.begin() + 107)) {
        return CertificateCheck::HASH_MISMATCH;
    }
    // The trailing reference at 186 lies outside the hashed content, so it has to equal the signed
    // one at content[1].
    if (content[0] != 0x01 ||
        !std::equal(content.begin() + 1, content.begin() + 9, certificate.begin() + 186)) {
        return CertificateCheck::BAD_CONTENT;
    }
    out.profile = 1;
    std::copy(content.begin() + 1, content.begin() + 9, out.car.begin());
    std::copy(content.begin() + 9, content.begin() + 16, out.cha.begin());
    out.endOfValidity = readSeconds(&content[16]);
    std::copy(content.begin() + 20, content.begin() + 28, out.chr.begin());
    // The modulus spans both parts: 78 bytes were recovered and 50 come from the clear part,
    // followed by the 8-byte exponent. A key that makeGen1Key refuses still leaves the certificate
    // VALID; using it later gives KEY_UNUSABLE.
    out.key = makeGen1Key(std::span(content).subspan(28, 128), std::span(content).subspan(156, 8));
    return CertificateCheck::VALID;
}

SignatureCheck verifyGen1Signature(const Gen1Key& key, std::span<const std::uint8_t> data,
                                   std::span<const std::uint8_t> signature) {
    std::array<std::uint8_t, 128> em{};
    const SignatureCheck opened = openSignatureBlock(key, signature, em);
    if (opened != SignatureCheck::VALID) return opened;
    const std::vector<std::uint8_t> hash = sha1(data);
    // Reached only with the prefix confirmed, so the last 20 bytes are the signed digest.
    if (!std::equal(hash.begin(), hash.end(), em.begin() + 108)) {
        return SignatureCheck::HASH_MISMATCH;
    }
    return SignatureCheck::VALID;
}

// Hands out the signed digest for a caller that has no data to hash here; VALID therefore says
// only that the block is well formed, not that any data matches. The checks and their order equal
// those of openSignatureBlock, so change both together.
SignatureCheck recoverGen1Digest(const Gen1Key& key, std::span<const std::uint8_t> signature,
                                 std::array<std::uint8_t, 20>& digest) {
    if (!key.usable) return SignatureCheck::KEY_UNUSABLE;
    if (signature.size() != kModulusSize) return SignatureCheck::BAD_LENGTH;
    std::array<std::uint8_t, kModulusSize> em{};
    if (!rsaPublicOp(key, signature, em)) return SignatureCheck::OUT_OF_RANGE;
    static const std::array<std::uint8_t, 108> kPrefix = pkcs1Sha1Prefix();
    if (!std::equal(kPrefix.begin(), kPrefix.end(), em.begin())) {
        return SignatureCheck::BAD_ENCODING;
    }
    std::copy(em.begin() + 108, em.end(), digest.begin());
    return SignatureCheck::VALID;
}

// Compares the first six bytes of cha; the seventh is the equipment type that
// summarizeGen1Certificate reads.
bool isTachographCha(const Gen1Certificate& certificate) {
    static constexpr std::uint8_t kTacho[] = {0xFF, 0x54, 0x41, 0x43, 0x48, 0x4F};
    return std::equal(std::begin(kTacho), std::end(kTacho), certificate.cha.begin());
}

CertificateSummary summarizeGen1Certificate(const Gen1Certificate& certificate) {
    CertificateSummary s;
    s.car = hexOf(certificate.car);
    s.chr = hexOf(certificate.chr);
    s.equipmentType = certificate.cha[6];
    // The opened content carries an end of validity but no start, hence 0.
    s.validFrom = 0;
    s.validUntil = certificate.endOfValidity;
    return s;
}

std::string hexOf(std::span<const std::uint8_t, 8> bytes) {
    return app::hexLower(bytes.data(), bytes.size());
}

// The enumerator's value indexes the table, so the names must stay in the order of the enum. The
// unsigned cast sends a negative value to "?" too.
const char* signatureCheckName(SignatureCheck check) {
    static constexpr const char* kNames[] = {"VALID",        "KEY_UNUSABLE", "BAD_LENGTH",
                                             "OUT_OF_RANGE", "BAD_ENCODING", "HASH_MISMATCH"};
    const auto i = static_cast<std::uint32_t>(check);
    return i < 6 ? kNames[i] : "?";
}

// The order differs from the table above: here BAD_LENGTH comes before KEY_UNUSABLE.
const char* certificateCheckName(CertificateCheck check) {
    static constexpr const char* kNames[] = {"VALID",        "BAD_LENGTH",   "KEY_UNUSABLE",
                                             "OUT_OF_RANGE", "BAD_ENCODING", "HASH_MISMATCH",
                                             "BAD_CONTENT"};
    const auto i = static_cast<std::uint32_t>(check);
    return i < 7 ? kNames[i] : "?";
}

SignatureVerdict verdictOf(CertificateCheck check) {
    switch (check) {
        case CertificateCheck::VALID:
            return SignatureVerdict::VERIFIED;
        case CertificateCheck::KEY_UNUSABLE:
            return SignatureVerdict::UNSUPPORTED;
        case CertificateCheck::OUT_OF_RANGE:
        case CertificateCheck::BAD_ENCODING:
        case CertificateCheck::HASH_MISMATCH:
            return SignatureVerdict::SIGNATURE_INVALID;
        // BAD_LENGTH and BAD_CONTENT end here, as would a newly added enumerator.
        default:
            return SignatureVerdict::MALFORMED;
    }
}

SignatureVerdict verdictOf(SignatureCheck check) {
    switch (check) {
        case SignatureCheck::VALID:
            return SignatureVerdict::VERIFIED;
        case SignatureCheck::KEY_UNUSABLE:
            return SignatureVerdict::UNSUPPORTED;
        // A wrong length counts as an invalid signature here, whereas for a certificate it is
        // MALFORMED.
        default:
            return SignatureVerdict::SIGNATURE_INVALID;
    }
}

}  // namespace ddd::sign
