/*
 * Holds a table of payloads by file key, each with the file stat it was made from, beside a pool
 * of texts and a run of blobs that payloads refer to by index. put, build and update take the
 * mutex; Pools and Batch take none and work under the lock of the build or update that made them.
 * Look-ups go through a ReadLock and hand out pointers and views into the table, not copies. The
 * hash slots only speed up finding a text or blob and can be rebuilt from the stored data.
 */
#include "ddd/archive/Section.h"

#include <algorithm>
#include <utility>

namespace ddd::archive {

Section::Section(std::string name, std::uint32_t schema) : name_(std::move(name)), schema_(schema) {}

void Section::indexPool() {
    poolSlots_.reset(pool_.size());
    // In pool order: of a text met twice, a look-up's probe meets the first place first.
    for (std::size_t i = 0; i < pool_.size(); ++i)
        poolSlots_.place(IndexSlots::hashOf(pool_[i]), static_cast<std::uint32_t>(i));
}

// Gives the index of a text, adding it when it is new. Texts are only appended here, so indices
// already written into payloads stay right.
std::uint32_t Section::Pools::intern(std::string_view text) {
    Section& s = section_;
    const std::uint64_t hash = IndexSlots::hashOf(text);
    // The hash only narrows the search; the comparison of the texts decides, so two texts with one
    // hash stay apart.
    const std::uint32_t found = s.poolSlots_.find(hash, [&](std::uint32_t index) { return s.pool_[index] == text; });
    if (found != IndexSlots::kNone) return found;
    const auto index = static_cast<std::uint32_t>(s.pool_.size());
    s.pool_.emplace_back(text);
    // The text is already in the pool, so a rebuild places it with all the others; placing it
    // again would leave it in the slots twice.
    if (s.poolSlots_.tooFullFor(s.pool_.size())) {
        s.indexPool();
    } else {
        s.poolSlots_.place(hash, index);
    }
    return index;
}

// Must run before findOrAddBlob, which places into the slots without checking for room.
void Section::Pools::roomForBlobs(std::size_t more) {
    Section& s = section_;
    // The offsets hold one more element than there are blobs: three blobs have four offsets, the
    // first being 0.
    const std::uint64_t blobs = s.blobOffsets_.size() - 1;
    // Rebuilt after a load, and at twice the size or more whenever it would be more than half full.
    if (s.blobIndexBuilt_ && !s.blobSlots_.tooFullFor(static_cast<std::size_t>(blobs + more))) return;
    // The hashes are taken from the blobs' bytes only when the index is not built; when the slots
    // merely grow, the kept hashes are placed again.
    if (!s.blobIndexBuilt_) {
        s.blobHashes_.clear();
        s.blobHashes_.reserve(static_cast<std::size_t>(blobs + more));
        for (std::uint64_t i = 0; i < blobs; ++i) s.blobHashes_.push_back(IndexSlots::hashOf(s.blob(i)));
    }
    s.blobSlots_.reset(static_cast<std::size_t>(blobs + more));
    for (std::uint64_t i = 0; i < blobs; ++i) s.blobSlots_.place(s.blobHashes_[i], static_cast<std::uint32_t>(i));
    s.blobIndexBuilt_ = true;
}

// Expects room made by roomForBlobs and the hash that IndexSlots gives for these bytes.
std::uint32_t Section::Pools::findOrAddBlob(std::string_view bytes, std::uint64_t hash) {
    Section& s = section_;
    const std::uint32_t found = s.blobSlots_.find(hash, [&](std::uint32_t index) { return s.blob(index) == bytes; });
    if (found != IndexSlots::kNone) return found;
    const auto index = static_cast<std::uint32_t>(s.blobOffsets_.size() - 1);
    // Bytes, end offset and hash must grow together. With offsets {0, 5}, a blob of 3 bytes gets
    // index 1 and leaves {0, 5, 8}.
    s.blobBytes_.append(bytes);
    s.blobOffsets_.push_back(s.blobBytes_.size());
    s.blobHashes_.push_back(hash);
    s.blobSlots_.place(hash, index);
    return index;
}

std::uint32_t Section::Pools::addBlob(std::string_view bytes) {
    roomForBlobs(1);
    return findOrAddBlob(bytes, IndexSlots::hashOf(bytes));
}

// Each element of ends is where a blob stops in bytes, so they must not descend: {4, 4, 9} means
// bytes 0 to 3, an empty blob and bytes 4 to 8. The result holds one index for each, in the same
// order; a blob that occurs twice gets the same index twice.
std::vector<std::uint32_t> Section::Pools::addBlobs(std::string_view bytes, std::span<const std::uint32_t> ends) {
    Section& s = section_;
    const std::size_t count = ends.size();
    const auto blobAt = [&](std::size_t j) {
        const std::uint32_t begin = j == 0 ? 0 : ends[j - 1];
        return bytes.substr(begin, ends[j] - begin);
    };
    // All hashes come first, since the reads ahead need those of later blobs.
    std::vector<std::uint64_t> hashes(count);
    for (std::size_t j = 0; j < count; ++j) hashes[j] = IndexSlots::hashOf(blobAt(j));
    // Room is made as if all the blobs were new, so the slots are not rebuilt during the loop.
    roomForBlobs(count);
    // Most blobs of a scan were stored before, and each look-up waits for three reads far apart
    // in memory: the slot, the blob's offset, its bytes. Each is asked for some blobs ahead, the
    // later ones once the read before them is in.
    constexpr std::size_t kSlotAhead = 12;
    constexpr std::size_t kOffsetAhead = 6;
    constexpr std::size_t kBytesAhead = 3;
    const auto offsetAhead = [&](std::size_t j) {
        // The first candidate may be the wrong blob. That costs only a useless read, as
        // findOrAddBlob still compares the bytes.
        if (const std::uint32_t index = s.blobSlots_.firstCandidate(hashes[j]); index != IndexSlots::kNone)
            __builtin_prefetch(&s.blobOffsets_[index]);
    };
    const auto bytesAhead = [&](std::size_t j) {
        // Reads the blob's offset itself, which offsetAhead asked for three blobs earlier.
        if (const std::uint32_t index = s.blobSlots_.firstCandidate(hashes[j]); index != IndexSlots::kNone)
            __builtin_prefetch(s.blobBytes_.data() + s.blobOffsets_[index]);
    };
    // The first blobs' reads all asked for at once: one wait for them instead of one each.
    for (std::size_t j = 0; j < std::min(count, kSlotAhead); ++j) s.blobSlots_.prefetch(hashes[j]);
    for (std::size_t j = 0; j < std::min(count, kOffsetAhead); ++j) offsetAhead(j);
    for (std::size_t j = 0; j < std::min(count, kBytesAhead); ++j) bytesAhead(j);
    std::vector<std::uint32_t> indices(count);
    for (std::size_t j = 0; j < count; ++j) {
        // At j = 0 this asks for the slot of blob 12, the offset of blob 6 and the bytes of blob
        // 3; the ones before them were asked for above the loop.
        if (j + kSlotAhead < count) s.blobSlots_.prefetch(hashes[j + kSlotAhead]);
        if (j + kOffsetAhead < count) offsetAhead(j + kOffsetAhead);
        if (j + kBytesAhead < count) bytesAhead(j + kBytesAhead);
        indices[j] = findOrAddBlob(blobAt(j), hashes[j]);
    }
    return indices;
}

// Null both for an unknown key and for a file whose stat has changed, so the caller reads the file
// again in either case. The pointer leads into the table and must not outlive the lock.
const Section::Payload* Section::ReadLock::findFresh(const std::string& key,
                                                     const FileStat& stat) const {
    const auto it = section_.entries_.find(key);
    if (it == section_.entries_.end() || !(it->second.stat == stat)) return nullptr;
    return &it->second.payload;
}

const Section::Payload* Section::ReadLock::find(const std::string& key) const {
    const auto it = section_.entries_.find(key);
    return it == section_.entries_.end() ? nullptr : &it->second.payload;
}

// Visits in the table's own order. The callback must not add or erase entries, as the loop is
// running over them.
void Section::ReadLock::forEach(
    const std::function<void(const std::string&, const Payload&)>& visit) const {
    for (const auto& [key, entry] : section_.entries_) visit(key, entry.payload);
}

// The keys are views into the table, so the result is good only while the lock is held.
std::vector<std::pair<std::string_view, const Section::Payload*>> Section::ReadLock::inKeyOrder() const {
    const std::vector<EntryRef> order = section_.sortedEntries();
    std::vector<std::pair<std::string_view, const Payload*>> out;
    out.reserve(order.size());
    for (const EntryRef& entry : order) out.emplace_back(entry.first, &entry.second->payload);
    return out;
}

std::string_view Section::ReadLock::string(std::uint64_t index) const {
    // An index out of range gives an empty view, which looks like a stored empty text;
    // readPoolString checks the range first to tell them apart.
    if (index >= section_.pool_.size()) return {};
    return section_.pool_[static_cast<std::size_t>(index)];
}

std::string_view Section::blob(std::uint64_t index) const {
    // With four offsets, index 2 passes and index 3 is refused. The second test catches the
    // greatest 64-bit index, whose sum wraps to 0.
    if (index + 1 >= blobOffsets_.size() || index + 1 == 0) return {};
    const std::uint64_t begin = blobOffsets_[static_cast<std::size_t>(index)];
    const std::uint64_t end = blobOffsets_[static_cast<std::size_t>(index + 1)];
    // A view without a copy; adding a blob may move the bytes and leave it dangling.
    return std::string_view(blobBytes_).substr(static_cast<std::size_t>(begin),
                                               static_cast<std::size_t>(end - begin));
}

void Section::put(const std::string& key, const FileStat& stat, Payload payload) {
    const std::lock_guard lock(mutex_);
    // Replaces an entry of the same key. Texts and blobs that only the old payload referred to
    // stay in the pools.
    entries_.insert_or_assign(key, Entry{stat, std::move(payload)});
    dirty_ = true;
}

// The builder runs under the lock, so the indices it gets and the payload that holds them enter
// the section together. It must use the given pools and not call the section's locking methods.
void Section::build(const std::string& key, const FileStat& stat,
                    const std::function<Payload(Pools&)>& builder) {
    const std::lock_guard lock(mutex_);
    Pools pools(*this);
    Payload payload = builder(pools);
    entries_.insert_or_assign(key, Entry{stat, std::move(payload)});
    dirty_ = true;
}

// Takes no lock, as update holds it around the whole batch.
void Section::Batch::put(const std::string& key, const FileStat& stat, Payload payload) {
    section_.entries_.insert_or_assign(key, Entry{stat, std::move(payload)});
    section_.dirty_ = true;
}

// One lock for many entries: it saves locking for each, and other locking calls see the batch
// whole or not at all.
void Section::update(const std::function<void(Batch&)>& fill) {
    const std::lock_guard lock(mutex_);
    Batch batch(*this);
    fill(batch);
}

void Section::reserve(std::size_t more) {
    const std::lock_guard lock(mutex_);
    // Counts on top of the present entries: 1000 stored and 200 more make room for 1200.
    entries_.reserve(entries_.size() + more);
}

std::optional<Section::Payload> Section::get(const std::string& key, const FileStat& stat) const {
    const ReadLock lock(*this);
    const Payload* payload = lock.findFresh(key, stat);
    if (payload == nullptr) return std::nullopt;
    // A copy, so the caller may use it after the lock is gone.
    return *payload;
}

std::optional<FileStat> Section::statOf(const std::string& key) const {
    const std::lock_guard lock(mutex_);
    const auto it = entries_.find(key);
    if (it == entries_.end()) return std::nullopt;
    return it->second.stat;
}

void Section::erase(const std::string& key) {
    const std::lock_guard lock(mutex_);
    // Erasing an unknown key changes nothing and does not mark the section for saving.
    if (entries_.erase(key) != 0) dirty_ = true;
}

void Section::eraseUnseenUnder(const std::vector<std::string>& folders,
                               const std::unordered_set<std::string>& seen) {
    const std::lock_guard lock(mutex_);
    for (auto it = entries_.begin(); it != entries_.end();) {
        bool under = false;
        for (const std::string& folder : folders) under = under || isUnder(it->first, folder);
        // Being unseen is enough here and no probe asks the file system, so the folders passed
        // must have been walked completely.
        if (under && seen.count(it->first) == 0) {
            // erase gives the next entry, so the iterator moves on only in the other branch.
            it = entries_.erase(it);
            dirty_ = true;
        } else {
            ++it;
        }
    }
}

std::vector<std::string> Section::keys() const {
    const std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    out.reserve(entries_.size());
    for (const auto& entry : entries_) out.push_back(entry.first);
    return out;
}

std::uint64_t Section::size() const {
    const std::lock_guard lock(mutex_);
    return entries_.size();
}

bool Section::dirty() const {
    const std::lock_guard lock(mutex_);
    return dirty_;
}

bool Section::loadFailed() const {
    const std::lock_guard lock(mutex_);
    return loadFailed_;
}

std::string Section::loadProblem() const {
    const std::lock_guard lock(mutex_);
    return loadProblem_;
}

std::uint64_t Section::blobCount() const {
    const std::lock_guard lock(mutex_);
    return blobOffsets_.size() - 1;
}

void Section::clear() {
    const std::lock_guard lock(mutex_);
    // Asked before emptying: clearing a section without entries leaves it not dirty, whatever it
    // was before.
    const bool hadEntries = !entries_.empty();
    emptyLocked();
    blobIndexBuilt_ = false;
    dirty_ = hadEntries;
}

void Section::setPoolUse(PoolUse poolUse) {
    const std::lock_guard lock(mutex_);
    poolUse_ = std::move(poolUse);
}

// The caller must hold the mutex.
void Section::emptyLocked() {
    entries_.clear();
    pool_.clear();
    poolSlots_.release();
    blobBytes_.clear();
    // The single 0 must stay, as the blob count is the number of offsets less one and would wrap
    // below zero without it.
    blobOffsets_.assign(1, 0);
    blobSlots_.release();
    // Swapping with an empty vector gives the memory back, which clear() would not have to do.
    std::vector<std::uint64_t>().swap(blobHashes_);
    blobIndexBuilt_ = false;
}

bool readPoolString(ByteReader& reader, const Section::ReadLock& lock, std::string& out) {
    std::uint32_t index = 0;
    // An index outside the pool is a damaged payload and fails here.
    if (!reader.readVarint32(index) || index >= lock.poolSize()) return false;
    out.assign(lock.string(index));
    return true;
}

bool readPoolRef(ByteReader& reader, std::vector<unsigned>& used) {
    std::uint32_t index = 0;
    if (!reader.readVarint32(index)) return false;
    // Added unchecked and as met, so the same index may appear more than once.
    used.push_back(index);
    return true;
}

}  // namespace ddd::archive
