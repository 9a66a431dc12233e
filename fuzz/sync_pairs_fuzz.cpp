// The sync's memory of pairs found the same as the reader may find it: reading never crashes,
// and a memory that does not hold a pair never answers for it.
#include <cstddef>
#include <cstdint>

#include "ddd/app/files/SyncPairs.h"
#include "fuzz/FuzzCheck.h"
#include "fuzz/FuzzTargets.h"
#include "fuzz/ScratchFile.h"

namespace sync_pairs_fuzz {

int run(const std::uint8_t* data, std::size_t size) {
    static const ScratchFile scratch("sync_pairs_fuzz");
    ddd::app::SyncPairs pairs = ddd::app::SyncPairs::load(scratch.holding(data, size), 0);
    ddd::platform::FileState missing;
    fuzzCheck(!pairs.knownSame(missing, missing));
    ddd::platform::FileState one;
    one.exists = true;
    one.size = 1;
    ddd::platform::FileState two = one;
    two.size = 2;
    fuzzCheck(!pairs.knownSame(one, two));
    pairs.knownSame(one, one);
    const auto [first, last] = pairs.remembered(one);
    fuzzCheck(first <= last);
    for (std::size_t at = first; at != last; ++at) pairs.stillSame(at, one);
    return 0;
}

}  // namespace sync_pairs_fuzz
