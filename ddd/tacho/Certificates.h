#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "ddd/tacho/Ecc.h"
#include "ddd/tacho/Verdict.h"

// Second-generation card verifiable (CV) certificates: a small BER-TLV reader, a strict parser,
// the certificate signature check and the store of trusted European roots.
namespace ddd::sign {

struct BerTlvElement {
    std::uint32_t tag = 0;  // one byte as is, two bytes as first * 256 + second
    std::uint64_t valueOffset = 0;
    std::uint64_t valueLength = 0;
    std::uint64_t endOffset = 0;
};

struct Gen2Certificate {
    bool ok = false;
    std::uint32_t profile = 0;
    std::array<std::uint8_t, 8> car{};
    std::array<std::uint8_t, 8> chr{};
    std::vector<std::uint8_t> cha;
    const Curve* curve = nullptr;  // null: unknown curve identifier
    EcPoint publicKey;
    std::int64_t validFrom = 0;
    std::int64_t validUntil = 0;
    std::vector<std::uint8_t> signature;  // r || s
    std::vector<std::uint8_t> body;       // the encoded 7F4E element, the signed data
};

struct Gen2TrustStore {
    std::vector<Gen2Certificate> roots;
};

// Reads the element at pos; false when it does not fit or uses an unsupported form.
bool readBerTlv(std::span<const std::uint8_t> bytes, std::uint64_t pos, BerTlvElement& out);
Gen2Certificate parseGen2Certificate(std::span<const std::uint8_t> bytes);
// ECDSA over the certificate's body with the issuer's curve, key and hash size.
bool verifyGen2CertificateSignature(const Gen2Certificate& certificate,
                                    const Gen2Certificate& issuer);
// Appends a self-issued certificate whose self-signature verifies.
bool addGen2Root(Gen2TrustStore& store, std::span<const std::uint8_t> bytes);
bool ercaRootStore(Gen2TrustStore& store);
const Gen2Certificate* findGen2Root(const Gen2TrustStore& store,
                                    std::span<const std::uint8_t> reference);
CertificateSummary summarizeGen2Certificate(const Gen2Certificate& certificate);

// How a certificate meets the trust store. Roots are matched by key: every root whose reference
// equals the certificate's CAR is tried (a test hierarchy may reuse a real root's reference with
// another key), and the certificate is anchored when one of them verifies its signature.
enum class RootMatch { noRoot, verified, signatureInvalid };
RootMatch anchorGen2Certificate(const Gen2TrustStore& store, const Gen2Certificate& certificate);

// The validity window test at the reference time t: judged only when t and both dates are set.
bool outsideValidity(const Gen2Certificate& certificate, std::int64_t t);

// The check line of a member-state certificate under the store's roots at time t (UTC seconds):
// anchored, not anchored, a bad root signature or outside its validity. `present` tells a
// missing certificate (absent) from one that does not parse (which fails the check, as a bad
// signature does); `anchored` is set when a root verified it.
CheckLine memberStateCheckLine(const Gen2Certificate& member, bool present,
                               const Gen2TrustStore& store, std::int64_t t, bool& anchored);

}  // namespace ddd::sign
