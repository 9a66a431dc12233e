#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "ddd/tacho/Certificates.h"
#include "ddd/tacho/Rsa.h"
#include "tests/support/CardWriter.h"
#include "tests/support/SignTestPki.h"
#include "tests/support/VuWriter.h"

// Downloads signed by the test hierarchy of SignTestPki, with trust stores that hold its roots
// (never the real European ones): first generation European key -> member state -> card or
// unit; second generation root (brainpoolP256r1) -> member state (nistP256) -> card or unit
// (brainpoolP256r1).
namespace ddd::testing {

struct TestHierarchy {
    ddd::sign::Gen1KeyStore gen1Store;
    ddd::sign::Gen2TrustStore gen2Store;
    std::array<std::uint8_t, 8> gen1RootRef{}, gen1MemberRef{}, gen1EquipmentRef{};
    Bytes gen1MemberCert, gen1CardCert, gen1VuCert;
    TestEcKey gen2Root, gen2Member, gen2Card, gen2Vu;
    std::array<std::uint8_t, 8> gen2RootRef{}, gen2MemberRef{}, gen2EquipmentRef{};
    Bytes gen2RootCert, gen2MemberCert, gen2CardCert, gen2VuCert;
};
const TestHierarchy& testHierarchy();

// The records with certificates in front (C108/C100 for appendix-0 data, C101/C108 for
// appendix-2 data) and a valid signature record after every data record that carries one
// (all but 0002 and 0005); existing certificate and signature records are replaced.
std::vector<CardRecord> signCardRecords(const std::vector<CardRecord>& records);

// A card download re-signed by the test hierarchy (its records read back and signed as above).
Bytes signCardDownload(const Bytes& download);

// The index of the first record with this FID and appendix (the records must hold one).
std::size_t recordIndex(const std::vector<CardRecord>& records, std::uint16_t fid,
                        std::uint8_t appendix);

// A first-generation unit download whose block signatures are overwritten with valid ones.
Bytes signVuGen1(Bytes download);
// A second-generation unit download whose 64-byte block signatures are overwritten.
Bytes signVuGen2(Bytes download);

// A second-generation unit the test hierarchy certifies (VIN "WDB96340310123456", plate
// "B-XY 4711"), its current time `currentTime`: sign its download with signVuGen2.
VuSpec testHierarchyUnit(std::uint32_t currentTime);

// The download with the lowest bit of the first byte of `text` in it flipped: a signed download
// so changed fails its check (the text must lie in a record or block its signature covers).
Bytes flippedInText(Bytes download, std::string_view text);

// The second-generation unit download without its record arrays of the types `drop` takes:
// without signatures (0x08), certificates (0x04, 0x0F) or both, it frames as before.
Bytes vuWithoutArrays(const Bytes& download, const std::function<bool(std::uint8_t)>& drop);

// The unit download with the authority reference of its member-state certificate changed, so
// that the key it names is no known root's: it cannot be checked, and fails no check.
Bytes vuWithUnknownRoot(Bytes download, bool gen2);

}  // namespace ddd::testing
