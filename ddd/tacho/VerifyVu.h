#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "ddd/tacho/Certificates.h"
#include "ddd/tacho/Rsa.h"
#include "ddd/tacho/Verdict.h"

// Authenticity of vehicle-unit downloads. First generation: European key -> member-state
// certificate -> unit certificate (RSA), then the signature after every TREP block. Second
// generation: European root -> member-state -> unit certificate (ECDSA), then the signature
// array that closes every block. Bad input never throws; every problem becomes a result line.
namespace ddd::sign {

VuVerificationReport verifyVuGen1(std::span<const std::uint8_t> bytes, const Gen1KeyStore& store);

// One framed second-generation block.
struct VuGen2Block {
    std::uint32_t trep = 0;
    std::uint64_t signedOffset = 0;  // first data array; 0 while none was seen
    std::uint64_t signedLength = 0;  // up to the signature array's header; 0 when none
    std::uint64_t signatureOffset = 0;
    std::uint64_t signatureSize = 0;
    bool isSigned = false;
    bool framingError = false;  // an array runs past the end, or the over-limit marker
};

// Frames the download into blocks of record arrays, parses the first member-state (type 04)
// and unit (type 0F) certificates and takes the reference time t from the first usable
// current date-time record (type 03) while t is 0. At most 8192 blocks plus a marker.
void scanVuGen2Blocks(std::span<const std::uint8_t> bytes, Gen2Certificate& memberState,
                      Gen2Certificate& vuCertificate, std::vector<VuGen2Block>& blocks,
                      std::int64_t& t);

VuVerificationReport verifyVuGen2(std::span<const std::uint8_t> bytes, const Gen2TrustStore& store);

}  // namespace ddd::sign
