/*
 * Checks a file's archived entries by deriving the facts again from its present content and
 * comparing them with what the sections hold. verifyArchivedFile queries and reads the file, then
 * factsMatch goes through the sections that list the key and stops at the first difference. One
 * FileParses is shared, so the finder and fleet card checks use the same card parse.
 * recordedDevice looks only at stored stats.
 */
#include "ddd/archive/ArchiveCheck.h"

#include <optional>
#include <span>
#include <system_error>
#include <variant>
#include <vector>

#include "ddd/archive/FileFacts.h"
#include "ddd/archive/FinderPayload.h"
#include "ddd/archive/FleetCardPayload.h"
#include "ddd/archive/SortFacts.h"
#include "ddd/common/FileRead.h"
#include "ddd/tacho/VuParse.h"

namespace ddd::archive {
namespace {

// The parses of one file, each made at most once.
class FileParses {
  public:
    explicit FileParses(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    // Parses on the first call and returns a reference into this object. The bytes must outlive
    // the object, which keeps only a span of them.
    const std::variant<DriverCardFile, ParseError>& card() {
        if (!card_) card_.emplace(parseCardDownload(bytes_));
        return *card_;
    }
    const VuDownload& vu() {
        if (!vu_) vu_.emplace(parseVuDownload(bytes_));
        return *vu_;
    }

  private:
    std::span<const std::uint8_t> bytes_;
    std::optional<std::variant<DriverCardFile, ParseError>> card_;
    std::optional<VuDownload> vu_;
};

template <typename Facts, typename Decode>
bool storedEquals(const Section& section, const std::string& key, const FileStat& stat,
                  const Facts& derived, Decode decode) {
    // The payload points into the section, so the lock is held until decoding and comparing are
    // done. The caller built derived before this call, so no file is parsed under the lock.
    const Section::ReadLock lock(section);
    const Section::Payload* payload = lock.findFresh(key, stat);
    Facts stored;
    return payload != nullptr && decode(*payload, lock, stored) && stored == derived;
}

bool corpusHolds(const Section& section, const std::string& key, const FileStat& stat,
                 const std::filesystem::path& path) {
    const std::optional<FileLabel> derived = corpusFactsOfFile(path);
    if (!derived) return false;
    const std::optional<Section::Payload> payload = section.get(key, stat);
    FileLabel stored;
    return payload && decodeCorpusPayload(payload->bytes, stored) && stored == *derived;
}

SortFacts derivedSortFacts(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                           FileParses& parses) {
    DriverIdentity identity;
    std::int64_t latest = 0;
    // A file that names one driver is judged by its card identity and latest time; anything else
    // takes the facts of a unit download.
    if (identityOfBytes(path, identity, &latest)) return sortFactsOfIdentity(identity, latest);
    return sortFactsOfDownload(bytes, parses.vu());
}

FleetCardFacts derivedFleetFacts(FileParses& parses) {
    const auto* card = std::get_if<DriverCardFile>(&parses.card());
    // A file that is no card is compared as default facts, so an entry stored for it can still
    // match.
    return card != nullptr ? fleetCardFactsOf(*card) : FleetCardFacts{};
}

bool factsMatch(const CheckedSections& sections, const std::string& key, const FileStat& stat,
                const std::filesystem::path& path, std::span<const std::uint8_t> bytes, FileParses& parses) {
    if (sections.corpusKeys.count(key) != 0 && !corpusHolds(sections.corpus, key, stat, path)) {
        return false;
    }
    if (sections.sortKeys.count(key) != 0 &&
        !storedEquals(sections.sort, key, stat, derivedSortFacts(path, bytes, parses),
                      decodeSortPayload)) {
        return false;
    }
    // With the null, buildFileFacts parses the unit's insertions itself when the file is no card.
    if (sections.finderKeys.count(key) != 0 &&
        !storedEquals(sections.finder, key, stat, buildFileFacts(parses.card(), bytes, nullptr),
                      expandFinderPayload)) {
        return false;
    }
    if (sections.fleetcardKeys.count(key) != 0 &&
        !storedEquals(sections.fleetcard, key, stat, derivedFleetFacts(parses),
                      decodeFleetCardPayload)) {
        return false;
    }
    return true;
}

}  // namespace

std::optional<std::uint64_t> recordedDevice(const CheckedSections& sections, const std::string& key) {
    for (const Section* section : {&sections.corpus, &sections.sort, &sections.finder, &sections.fleetcard}) {
        const std::optional<FileStat> stat = section->statOf(key);
        // A zero identity1 counts as not recorded, and the search goes on to the next section.
        if (stat && stat->identity1 != 0) return static_cast<std::uint64_t>(stat->identity1);
    }
    return std::nullopt;
}

ArchivedFile verifyArchivedFile(const CheckedSections& sections, const std::string& key) {
    const std::filesystem::path path = utf8ToPath(key);
    const std::optional<FileStat> stat = statFile(path);
    if (!stat) return ArchivedFile::unreachable;
    std::vector<std::uint8_t> bytes;
    std::error_code ec;
    if (!readFileBytes(path, bytes, ec, kReadLimit)) {
        // Too large means that the file is there, so its entry is out of date rather than out of
        // reach.
        return ec == std::errc::file_too_large ? ArchivedFile::stale : ArchivedFile::unreachable;
    }
    FileParses parses(bytes);
    return factsMatch(sections, key, *stat, path, bytes, parses) ? ArchivedFile::fresh : ArchivedFile::stale;
}

}  // namespace ddd::archive
