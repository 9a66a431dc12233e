// Second-generation certificate bytes through the BER-TLV reader, the parser, the signature
// check (under the built-in root and under the certificate itself) and the root store.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "ddd/tacho/Certificates.h"
#include "fuzz/FuzzCheck.h"
#include "fuzz/FuzzTargets.h"

namespace gen2_certificate_fuzz {

const ddd::sign::Gen2TrustStore& builtInStore() {
    static const ddd::sign::Gen2TrustStore store = [] {
        ddd::sign::Gen2TrustStore s;
        ddd::sign::ercaRootStore(s);
        return s;
    }();
    return store;
}

int run(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    ddd::sign::BerTlvElement e;
    for (std::uint64_t pos = 0; pos < size && pos < 64; ++pos) {
        if (ddd::sign::readBerTlv(bytes, pos, e)) fuzzCheck(e.endOffset <= size);
    }
    const ddd::sign::Gen2Certificate c = ddd::sign::parseGen2Certificate(bytes);
    fuzzCheck(c.body.size() <= size);
    (void)ddd::sign::summarizeGen2Certificate(c);
    (void)ddd::sign::anchorGen2Certificate(builtInStore(), c);
    if (c.ok) (void)ddd::sign::verifyGen2CertificateSignature(c, c);
    ddd::sign::Gen2TrustStore store;
    const bool added = ddd::sign::addGen2Root(store, bytes);
    fuzzCheck(added == (store.roots.size() == 1));
    return 0;
}

}  // namespace gen2_certificate_fuzz
