// Outside bytes as archive payloads: the input is cut at the first two 0xFF bytes into pool
// and blob material, payload bytes and a blob-reference list. Every decoder, every pool-use
// function and the blob-reference reader must reject bad input without crashing or reading
// out of bounds.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ddd/archive/FileFacts.h"
#include "ddd/archive/FinderPayload.h"
#include "ddd/archive/FleetCardPayload.h"
#include "ddd/archive/SortFacts.h"
#include "fuzz/FuzzCheck.h"
#include "fuzz/FuzzTargets.h"

namespace archive_payload_fuzz {

using ddd::archive::Section;

std::string_view cut(std::string_view& rest) {
    const std::size_t at = rest.find('\xFF');
    const std::string_view piece = rest.substr(0, at);
    rest = at == std::string_view::npos ? std::string_view() : rest.substr(at + 1);
    return piece;
}

int run(const std::uint8_t* data, std::size_t size) {
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    const std::string_view material = cut(rest);
    const Section::Payload payload{std::string(cut(rest)), std::string(rest)};

    // Pool strings are the material's bytes one by one; blobs are its halves and the payload.
    const auto seed = [&](Section& section) {
        section.build("seed", {}, [&](Section::Pools& pools) {
            for (const char c : material) pools.intern(std::string_view(&c, 1));
            pools.addBlob(material.substr(0, material.size() / 2));
            pools.addBlob(material.substr(material.size() / 2));
            pools.addBlob(payload.bytes);
            return Section::Payload{};
        });
    };
    Section section("finder", 2);
    seed(section);

    // The material as blobs laid end to end (each ends after a byte that is a multiple of seven),
    // added together, gets the indices the same blobs get added one by one.
    {
        std::vector<std::uint32_t> ends;
        for (std::size_t i = 0; i < material.size(); ++i)
            if (static_cast<unsigned char>(material[i]) % 7 == 0) ends.push_back(static_cast<std::uint32_t>(i + 1));
        std::vector<std::uint32_t> single;
        Section oneByOne("finder", 2);
        seed(oneByOne);
        oneByOne.build("blobs", {}, [&](Section::Pools& pools) {
            for (std::size_t j = 0; j < ends.size(); ++j) {
                const std::uint32_t begin = j == 0 ? 0 : ends[j - 1];
                single.push_back(pools.addBlob(material.substr(begin, ends[j] - begin)));
            }
            return Section::Payload{};
        });
        Section together("finder", 2);
        seed(together);
        together.build("blobs", {}, [&](Section::Pools& pools) {
            fuzzCheck(pools.addBlobs(material, ends) == single);
            return Section::Payload{};
        });
        fuzzCheck(together.blobCount() == oneByOne.blobCount());
    }

    std::vector<std::uint32_t> refs;
    (void)ddd::archive::decodeBlobRefs(payload.blobRefs, refs);
    ddd::archive::FileLabel label;
    (void)ddd::archive::decodeCorpusPayload(payload.bytes, label);
    ddd::archive::VerifyFacts verify;
    (void)ddd::archive::decodeVerifyPayload(payload.bytes, verify);

    const Section::ReadLock lock(section);
    ddd::archive::SortFacts sort;
    (void)ddd::archive::decodeSortPayload(payload, lock, sort);
    ddd::archive::FileFacts facts;
    (void)ddd::archive::expandFinderPayload(payload, lock, facts);
    ddd::archive::FleetCardFacts fleet;
    (void)ddd::archive::decodeFleetCardPayload(payload, lock, fleet);
    ddd::archive::VehicleUseRefs use;
    (void)ddd::archive::decodeFinderCard(payload.bytes, lock, use);
    ddd::archive::CardInsertionRefs trip;
    (void)ddd::archive::decodeFinderTrips(payload.bytes, lock, trip);
    bool card = false;
    fuzzCheck(ddd::archive::finderRecordCount(payload, card) <= payload.blobRefs.size());
    const Section::BlobLookup blobOf = [&lock](unsigned i) { return lock.blob(i); };
    std::vector<unsigned> used;
    (void)ddd::archive::finderPoolUse(payload, blobOf, used);
    (void)ddd::archive::sortPoolUse(payload, blobOf, used);
    (void)ddd::archive::fleetCardPoolUse(payload, blobOf, used);
    return 0;
}

}  // namespace archive_payload_fuzz
