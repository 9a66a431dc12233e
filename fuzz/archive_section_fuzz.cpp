// Outside bytes as an archive section file: the first byte picks the section, the rest is the
// file. Loading must never crash, over-allocate or read out of bounds; a loaded section's
// payloads go through every decoder and the section's pool-use function.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "ddd/archive/FileFacts.h"
#include "ddd/archive/FinderPayload.h"
#include "ddd/archive/FleetCardPayload.h"
#include "ddd/archive/Section.h"
#include "ddd/archive/SortFacts.h"
#include "fuzz/FuzzTargets.h"

namespace archive_section_fuzz {

using ddd::archive::Section;

// Holds the folder this process writes its inputs to. The random number in the name keeps fuzzers
// running in parallel from overwriting each other's file.
struct Scratch {
    std::filesystem::path folder;
    Scratch() {
        std::random_device random;
        folder = std::filesystem::temp_directory_path() /
                 ("archive_section_fuzz-" + std::to_string(random()));
        std::filesystem::create_directories(folder);
    }
    ~Scratch() {
        // With an error code, a folder that cannot be removed is ignored instead of throwing out
        // of the destructor.
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
};

const Scratch& scratch() {
    // Created on the first input and reused by all later ones, then removed at normal exit. An
    // abort runs no static destructors, so after a failed check the folder stays behind with the
    // last input.
    static const Scratch s;
    return s;
}

struct Kind {
    const char* name;
    std::uint32_t schema;
    Section::PoolUse poolUse;
};

const Kind kKinds[] = {{"corpus", 1, {}},
                       {"sort", 5, ddd::archive::sortPoolUse},
                       {"finder", 2, ddd::archive::finderPoolUse},
                       {"fleetcard", 1, ddd::archive::fleetCardPoolUse},
                       {"verify", 3, {}}};

// Runs each payload through all five decoders whatever the section's kind, so a decoder also meets
// payloads laid out for another section. Only the pool-use function depends on the kind.
void decodeAll(const Section& section, const Kind& kind) {
    // Held for the whole walk, because the decoders and the blob lookup below read the section's
    // pools through it.
    const Section::ReadLock lock(section);
    lock.forEach([&](const std::string&, const Section::Payload& payload) {
        ddd::archive::FileLabel label;
        ddd::archive::SortFacts sort;
        ddd::archive::FileFacts facts;
        ddd::archive::FleetCardFacts fleet;
        ddd::archive::VerifyFacts verify;
        std::vector<unsigned> used;
        const Section::BlobLookup blobOf = [&lock](unsigned i) { return lock.blob(i); };
        (void)ddd::archive::decodeCorpusPayload(payload.bytes, label);
        (void)ddd::archive::decodeSortPayload(payload, lock, sort);
        (void)ddd::archive::expandFinderPayload(payload, lock, facts);
        (void)ddd::archive::decodeFleetCardPayload(payload, lock, fleet);
        (void)ddd::archive::decodeVerifyPayload(payload.bytes, verify);
        if (kind.poolUse) (void)kind.poolUse(payload, blobOf, used);
    });
}

int run(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // The divisor must equal the number of rows in kKinds. A first byte of 7 gives 7 % 5 = 2, the
    // finder section.
    const Kind& kind = kKinds[data[0] % 5];
    const auto file = scratch().folder / "in.bin";
    {
        // The enclosing block closes the stream, which flushes it, before the section loads the
        // file. Truncation drops the rest of a longer earlier input, and a one-byte input leaves
        // an empty file.
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
        if (!out) std::abort();
    }
    Section section(kind.name, kind.schema);
    if (kind.poolUse) section.setPoolUse(kind.poolUse);
    if (!section.load(file)) {
        // A refused file must leave the section as if nothing had been read: no entries, no blobs
        // and no unsaved change.
        if (section.size() != 0 || section.blobCount() != 0 || section.dirty()) std::abort();
        return 0;
    }
    decodeAll(section, kind);
    return 0;
}

}  // namespace archive_section_fuzz
