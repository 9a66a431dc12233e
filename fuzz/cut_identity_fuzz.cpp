// Outside bytes as a card download that may end inside a record, read by the reader that names
// a cut download from the whole records before the cut. Nothing may crash, hang or read out of
// bounds; a download it calls cut is one whose records do not frame to its end (so the analysis
// refuses it as cut or damaged), one it calls followed by foreign bytes or more than one download
// never parses, and only a download set aside is named by it (other cards only beside the first
// of a file of several downloads, each found again by its driver key).
#include <cstddef>
#include <cstdint>
#include <span>

#include "ddd/archive/FileFacts.h"
#include "ddd/tacho/CardContainer.h"
#include "ddd/tacho/CardDownload.h"
#include "ddd/tacho/CardIdentity.h"
#include "fuzz/FuzzCheck.h"
#include "fuzz/FuzzTargets.h"
#include "fuzz/ScratchFile.h"

namespace cut_identity_fuzz {

int run(const std::uint8_t* data, std::size_t size) {
    static const ScratchFile scratch("cut_identity_fuzz");
    const ddd::CutIdentity read = ddd::readCutDriverIdentity(scratch.holding(data, size));
    fuzzCheck(read.setAside() || !read.identity);
    // Other cards are named only beside the first card of a file of several downloads.
    fuzzCheck(read.otherCards.empty() || (read.fault == ddd::CardFileFault::severalDownloads && read.identity));
    // The reader over bytes in memory answers as the one over the file.
    const std::span<const std::uint8_t> bytes(data, size);
    const ddd::CutIdentity inMemory = ddd::readCutDriverIdentity(bytes);
    fuzzCheck(inMemory.cut == read.cut && inMemory.fault == read.fault &&
              inMemory.identity.has_value() == read.identity.has_value() &&
              inMemory.otherCards.size() == read.otherCards.size());
    // A row of each card the file names finds that card's own identity in it, no other one.
    for (const ddd::DriverIdentity& other : read.otherCards) {
        const std::optional<ddd::DriverIdentity> found = ddd::archive::identityOfKey(bytes, ddd::archive::driverKeyOf(other));
        fuzzCheck(found && found->cardNumber == other.cardNumber);
    }
    if (read.fault == ddd::CardFileFault::severalDownloads) {
        fuzzCheck(!read.cut && std::holds_alternative<ddd::ParseError>(ddd::parseCardDownload(bytes)));
        return 0;
    }
    if (read.fault == ddd::CardFileFault::trailingBytes) {
        fuzzCheck(!read.cut && std::holds_alternative<ddd::ParseError>(ddd::parseCardDownload(bytes)));
        return 0;
    }
    if (!read.cut) return 0;
    fuzzCheck(ddd::startsLikeCardDownload(bytes));
    const ddd::TlvFraming framing = ddd::frameTlvRecords(bytes);
    // The records before the cut (none when it is inside the first) frame; the file ends inside
    // the header or the value after them.
    fuzzCheck(framing.error.has_value() && framing.framedBytes < size);
    fuzzCheck(size - framing.framedBytes < 5 || framing.neededBytes > size);
    return 0;
}

}  // namespace cut_identity_fuzz
