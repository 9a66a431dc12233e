#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "ddd/tacho/CardContainer.h"
#include "ddd/tacho/Certificates.h"
#include "ddd/tacho/Rsa.h"
#include "ddd/tacho/Verdict.h"

// The one entry through which the system checks a download's authenticity against the built-in
// European trust roots. Safe to call from several threads at once: the trust stores are built
// once on first use and only read afterwards.
namespace ddd::sign {

// Recognises a driver-card or vehicle-unit download and condenses its check; what it cannot
// recognise keeps kind "unknown" and status "unknown_file". Never fails on bad input.
FileVerification verifyDownload(std::span<const std::uint8_t> bytes);

// The signed records that a card download of its generations holds but these records lack,
// named as the result lines name them ("EF 0x0504 (Gen1)", "EF 0x0504"), in download order. A
// first-generation card may lack card download, licence and specific conditions; a
// second-generation card holds them in both its applications. The second application counts as
// there when any record of it is (a stripped part shows by its master-file copies, certificates
// or signatures), and a card that has it always has the first one too; a download cut before it
// looks like a first-generation card.
std::vector<std::string> missingRecords(const std::vector<TlvRecord>& records);

// The verification JSON of a file, or {"ok":false,"error":"cannot read file: <path>"} when the
// file cannot be read; an empty file is checked as what it is, no download ("unknown_file").
std::string verifyFileJson(const std::string& utf8Path);
std::string verifyBytesJson(std::span<const std::uint8_t> bytes);

CardVerificationReport verifyCardWithStores(std::span<const std::uint8_t> bytes,
                                            const Gen2TrustStore& store,
                                            const Gen1KeyStore* gen1Store);
CardVerificationReport verifyCardGen2Only(std::span<const std::uint8_t> bytes,
                                          const Gen2TrustStore& store);
// With an empty second-generation store and no first-generation store.
CardVerificationReport verifyCardDefault(std::span<const std::uint8_t> bytes);
VuVerificationReport verifyVuGen2Default(std::span<const std::uint8_t> bytes);

}  // namespace ddd::sign
