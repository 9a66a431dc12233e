#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "ddd/archive/Codec.h"
#include "ddd/archive/FileStat.h"
#include "ddd/common/IndexSlots.h"

// One named table of the file archive: per file key a FileStat and a payload of facts, with a
// string pool and a blob store shared by the payloads. Every member locks the section's own
// mutex unless it says otherwise; the mutex is not recursive, so nothing that holds a
// ReadLock or runs inside a builder may call a locking member of the same section.
namespace ddd::archive {

class FileArchive;
class Section;

namespace detail {
struct GoneCandidate;
std::uint64_t dropGone(Section& section, const std::vector<std::string>& roots,
                       const std::unordered_set<std::string>& seen,
                       const std::function<bool(const std::string&, const FileStat&)>& probe,
                       const std::function<std::string(const std::string&)>& normalizer,
                       const std::unordered_set<std::string>* listedFolders = nullptr);
}  // namespace detail

class Section {
  public:
    struct Payload {
        std::string bytes;     // the facts, written by a payload codec
        std::string blobRefs;  // the blob-reference list (see decodeBlobRefs)
        friend bool operator==(const Payload&, const Payload&) = default;
    };

    using BlobLookup = std::function<std::string_view(unsigned)>;
    // Lists the pool indices a payload uses (directly or through its blobs); false when the
    // payload does not decode.
    using PoolUse = std::function<bool(const Payload&, const BlobLookup&, std::vector<unsigned>&)>;

    // What a payload builder may touch inside build: the pools, under the section's lock.
    class Pools {
      public:
        explicit Pools(Section& section) : section_(section) {}
        std::uint32_t intern(std::string_view text);
        std::uint32_t addBlob(std::string_view bytes);
        // Adds the blobs laid end to end in bytes (ends: where each ends), as addBlob each in
        // turn; their indices in the same order.
        std::vector<std::uint32_t> addBlobs(std::string_view bytes, std::span<const std::uint32_t> ends);

      private:
        // Room in the look-up table for this many more blobs.
        void roomForBlobs(std::size_t more);
        std::uint32_t findOrAddBlob(std::string_view bytes, std::uint64_t hash);

        Section& section_;
    };

    // Several entries put or built under one hold of the section's lock: scans that store many
    // files from several threads take the lock once per batch instead of once per file.
    class Batch {
      public:
        explicit Batch(Section& section) : section_(section), pools_(section) {}
        Pools& pools() { return pools_; }
        void put(const std::string& key, const FileStat& stat, Payload payload);

      private:
        Section& section_;
        Pools pools_;
    };

    // Scoped read access holding the section's mutex. Pointers and views it hands out stay
    // valid while it lives.
    class ReadLock {
      public:
        explicit ReadLock(const Section& section) : lock_(section.mutex_), section_(section) {}
        const Payload* findFresh(const std::string& key, const FileStat& stat) const;
        const Payload* find(const std::string& key) const;
        void forEach(const std::function<void(const std::string&, const Payload&)>& visit) const;
        // Every entry's key and payload in key order, as the section's file lists them.
        std::vector<std::pair<std::string_view, const Payload*>> inKeyOrder() const;
        std::string_view string(std::uint64_t index) const;
        std::string_view blob(std::uint64_t index) const { return section_.blob(index); }
        std::uint64_t poolSize() const { return section_.pool_.size(); }
        std::uint64_t blobCount() const { return section_.blobOffsets_.size() - 1; }

      private:
        std::unique_lock<std::mutex> lock_;
        const Section& section_;
    };

    Section(std::string name, std::uint32_t schema);
    Section(const Section&) = delete;
    Section& operator=(const Section&) = delete;

    const std::string& name() const { return name_; }
    std::uint32_t schema() const { return schema_; }

    void put(const std::string& key, const FileStat& stat, Payload payload);
    void build(const std::string& key, const FileStat& stat,
               const std::function<Payload(Pools&)>& builder);
    // Runs fill under one hold of the lock; it puts the entries through the batch.
    void update(const std::function<void(Batch&)>& fill);
    // Room for this many more entries, so that a scan storing them does not grow the table
    // step by step.
    void reserve(std::size_t more);
    std::optional<Payload> get(const std::string& key, const FileStat& stat) const;
    // The file identity stored with the key; none without an entry.
    std::optional<FileStat> statOf(const std::string& key) const;
    void erase(const std::string& key);
    void eraseUnseenUnder(const std::vector<std::string>& folders,
                          const std::unordered_set<std::string>& seen);
    std::vector<std::string> keys() const;
    std::uint64_t size() const;
    bool dirty() const;
    bool loadFailed() const;
    // Why the last load failed, in words for the log; empty after a good load.
    std::string loadProblem() const;
    std::uint64_t blobCount() const;
    void clear();
    void setPoolUse(PoolUse poolUse);
    // No lock: for callers that hold it.
    std::string_view blob(std::uint64_t index) const;

    // Writes the section's file (temporary file, then one rename); true clears dirty. A
    // failure leaves the old file and dirty as they were.
    bool save(const std::filesystem::path& target) const;
    // Replaces the contents by the file's; false leaves the section empty. Always clean after.
    // `missing`, when given, tells whether the failure was that the file does not exist.
    bool load(const std::filesystem::path& file, bool* missing = nullptr);

  private:
    friend class FileArchive;
    friend std::uint64_t detail::dropGone(
        Section&, const std::vector<std::string>&, const std::unordered_set<std::string>&,
        const std::function<bool(const std::string&, const FileStat&)>&,
        const std::function<std::string(const std::string&)>&, const std::unordered_set<std::string>*);

    struct Entry {
        FileStat stat;
        Payload payload;
    };

    // An entry by key, for the writer's sorted order.
    using EntryRef = std::pair<std::string_view, const Entry*>;

    void emptyLocked();
    std::vector<EntryRef> sortedEntries() const;
    bool encodeLocked(std::string& file) const;
    bool decodeLocked(std::string_view file);

    std::string name_;
    std::uint32_t schema_ = 0;
    mutable std::mutex mutex_;
    std::unordered_map<std::string, Entry> entries_;
    std::vector<std::string> pool_;
    // Finds a text's first place in the pool by its hash: a scan interns millions of texts, nearly
    // all of them there already, and a table of nodes each holding a copy of its text cost a
    // pointer chase and a second copy of the pool.
    IndexSlots poolSlots_;
    // Makes the table anew for the pool's texts, at most half full; a text met twice is found at
    // its first place.
    void indexPool();
    std::string blobBytes_;
    std::vector<std::uint64_t> blobOffsets_{0};
    // Finds the stored blobs by their bytes. A scan stores millions of blobs, most of them met
    // before; a node per blob cost a cache miss or more at each.
    IndexSlots blobSlots_;
    // Each blob's hash while the table is built, so that the table made anew at twice the size
    // places them without reading and hashing every blob again.
    std::vector<std::uint64_t> blobHashes_;
    bool blobIndexBuilt_ = true;
    mutable bool dirty_ = false;
    bool loadFailed_ = false;
    std::string loadProblem_;
    PoolUse poolUse_;
    std::string generation_;
    std::optional<FileStat> fileStat_;
};

// Pool references inside payloads: resolved (false on a bad or out-of-range index) or only
// listed (no range check), as the decoders and the pool-use functions need them.
bool readPoolString(ByteReader& reader, const Section::ReadLock& lock, std::string& out);
bool readPoolRef(ByteReader& reader, std::vector<unsigned>& used);

}  // namespace ddd::archive
