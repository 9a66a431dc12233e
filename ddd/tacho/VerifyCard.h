#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "ddd/tacho/CardContainer.h"
#include "ddd/tacho/Certificates.h"
#include "ddd/tacho/Rsa.h"
#include "ddd/tacho/Verdict.h"

// Authenticity of driver-card downloads: the second-generation chain card signing certificate
// -> member-state certificate -> European root with ECDSA signatures over every EF, and the
// first-generation chain European key -> member-state -> card certificate with RSA signatures.
// Bad input never throws; every problem becomes a result line.
namespace ddd::sign {

// The first-generation part: fills the gen1 fields of the report and appends its lines; decides
// no overall verdict. downloadTime is UTC seconds, 0 when unknown.
void verifyCardGen1(const std::vector<TlvRecord>& records, std::int64_t downloadTime,
                    const Gen1KeyStore& store, CardVerificationReport& report);

// The whole card check. Without a first-generation store the RSA part is reported as not
// verifiable.
CardVerificationReport verifyCard(std::span<const std::uint8_t> bytes, const Gen2TrustStore& store,
                                  const Gen1KeyStore* gen1Store);

}  // namespace ddd::sign
