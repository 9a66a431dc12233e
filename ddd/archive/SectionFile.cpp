// The section's file: magic, version, name, schema, pool, referenced blobs, entries in key
// order and an FNV-1a trailer. Reading checks the checksum first and every count against the
// file size before anything is reserved.
#include <algorithm>
#include <limits>
#include <system_error>

#include "ddd/archive/Replace.h"
#include "ddd/archive/Section.h"
#include "ddd/common/FileRead.h"

namespace ddd::archive {
namespace {

constexpr std::string_view kMagic{"QUORVELIN-ARCHIVE\0", 18};
constexpr std::uint64_t kVersion = 1;
constexpr std::size_t kTrailer = 8;
constexpr std::uint32_t kUnassigned = std::numeric_limits<std::uint32_t>::max();
// The smallest entry record: a one-byte key and six one-byte fields.
constexpr std::uint64_t kMinEntryBytes = 7;

std::string placeholder(std::size_t index) { return "\xFF\xFE" + std::to_string(index); }

void putChecksum(std::string& file) {
    std::uint64_t sum = sectionChecksum(file);
    for (int i = 0; i < 8; ++i) {
        file.push_back(static_cast<char>(sum & 0xFF));
        sum >>= 8;
    }
}

std::uint64_t storedChecksum(std::string_view file) {
    std::uint64_t sum = 0;
    for (int i = 7; i >= 0; --i) {
        sum = (sum << 8) | static_cast<std::uint8_t>(file[file.size() - kTrailer + i]);
    }
    return sum;
}

// The reserve for a count read from a file: never more than the bytes could hold.
std::size_t boundedReserve(std::uint64_t count, std::uint64_t bytesLeft, std::uint64_t minBytes) {
    return static_cast<std::size_t>(std::min(count, bytesLeft / minBytes));
}

}  // namespace

bool Section::encodeLocked(std::string& file) const {
    using EntryRef = const std::pair<const std::string, Entry>*;
    std::vector<EntryRef> order;
    order.reserve(entries_.size());
    for (const auto& entry : entries_) order.push_back(&entry);
    std::sort(order.begin(), order.end(), [](EntryRef a, EntryRef b) { return a->first < b->first; });

    const std::uint64_t blobs = blobOffsets_.size() - 1;
    std::vector<std::uint32_t> newNumber(static_cast<std::size_t>(blobs), kUnassigned);
    std::vector<std::uint32_t> byNewNumber;
    std::vector<std::string> lists(order.size());
    std::vector<std::uint32_t> refs;
    for (std::size_t i = 0; i < order.size(); ++i) {
        const std::string& stored = order[i]->second.payload.blobRefs;
        if (!decodeBlobRefs(stored, refs)) return false;
        if (stored.empty()) continue;
        for (std::uint32_t& index : refs) {
            if (index >= blobs) return false;
            if (newNumber[index] == kUnassigned) {
                newNumber[index] = static_cast<std::uint32_t>(byNewNumber.size());
                byNewNumber.push_back(index);
            }
            index = newNumber[index];
        }
        lists[i] = encodeBlobRefs(refs);
    }

    std::vector<bool> used;
    if (poolUse_ && !pool_.empty()) {
        used.assign(pool_.size(), false);
        const BlobLookup blobOf = [this](unsigned index) { return blob(index); };
        std::vector<unsigned> indices;
        for (const EntryRef entry : order) {
            indices.clear();
            if (!poolUse_(entry->second.payload, blobOf, indices)) {
                used.clear();  // no usage information: every string is kept
                break;
            }
            for (const unsigned index : indices) {
                if (index < used.size()) used[index] = true;
            }
        }
    }

    file.clear();
    file.reserve(blobBytes_.size() + entries_.size() * 96 + pool_.size() * 16 + 64);
    file.append(kMagic);
    putVarint(file, kVersion);
    putBytes(file, name_);
    putVarint(file, schema_);
    putVarint(file, pool_.size());
    for (std::size_t i = 0; i < pool_.size(); ++i) {
        if (used.empty() || used[i]) {
            putBytes(file, pool_[i]);
        } else {
            putBytes(file, placeholder(i));
        }
    }
    putVarint(file, byNewNumber.size());
    for (const std::uint32_t index : byNewNumber) putBytes(file, blob(index));
    putVarint(file, order.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        const Entry& entry = order[i]->second;
        putBytes(file, order[i]->first);
        putVarint(file, entry.stat.size);
        putZigzag(file, entry.stat.lastWrite);
        putZigzag(file, entry.stat.identity1);
        putVarint(file, entry.stat.identity2);
        putBytes(file, entry.payload.bytes);
        putBytes(file, lists[i]);
    }
    putChecksum(file);
    return true;
}

bool Section::save(const std::filesystem::path& target) const {
    const std::lock_guard lock(mutex_);
    std::string file;
    if (!encodeLocked(file)) return false;
    if (target.has_parent_path()) {
        std::error_code ignored;
        std::filesystem::create_directories(target.parent_path(), ignored);
    }
    if (!detail::writeReplacing(target, file)) return false;
    dirty_ = false;
    return true;
}

bool Section::decodeLocked(std::string_view file) {
    if (file.size() < kMagic.size() + kTrailer) return false;
    const std::string_view body = file.substr(0, file.size() - kTrailer);
    if (sectionChecksum(body) != storedChecksum(file)) return false;
    if (body.substr(0, kMagic.size()) != kMagic) return false;
    ByteReader reader(body.substr(kMagic.size()));
    if (reader.atEnd()) return false;
    const std::uint64_t limit = file.size() - kTrailer;

    std::uint64_t version = 0;
    std::string_view name;
    std::uint64_t schema = 0;
    if (!reader.readVarint(version) || version != kVersion) return false;
    if (!reader.readView(name) || name != name_) return false;
    if (!reader.readVarint(schema) || schema != schema_) return false;

    std::uint64_t count = 0;
    if (!reader.readVarint(count) || count > limit) return false;
    pool_.reserve(boundedReserve(count, reader.size - reader.position, 1));
    for (std::uint64_t i = 0; i < count; ++i) {
        std::string_view text;
        if (!reader.readView(text)) return false;
        pool_.emplace_back(text);
    }

    if (!reader.readVarint(count) || count > limit) return false;
    blobOffsets_.reserve(boundedReserve(count, reader.size - reader.position, 1) + 1);
    for (std::uint64_t i = 0; i < count; ++i) {
        std::string_view bytes;
        if (!reader.readView(bytes)) return false;
        blobBytes_.append(bytes);
        blobOffsets_.push_back(blobBytes_.size());
    }
    const std::uint64_t blobs = count;

    if (!reader.readVarint(count) || count > limit) return false;
    entries_.reserve(boundedReserve(count, reader.size - reader.position, kMinEntryBytes));
    std::vector<std::uint32_t> refs;
    for (std::uint64_t i = 0; i < count; ++i) {
        std::string_view key;
        Entry entry;
        std::string_view payload;
        std::string_view list;
        if (!reader.readView(key) || !reader.readVarint(entry.stat.size) ||
            !reader.readZigzag(entry.stat.lastWrite) || !reader.readZigzag(entry.stat.identity1) ||
            !reader.readVarint(entry.stat.identity2) || !reader.readView(payload) ||
            !reader.readView(list) || !decodeBlobRefs(list, refs)) {
            return false;
        }
        for (const std::uint32_t index : refs) {
            if (index >= blobs) return false;
        }
        entry.payload.bytes.assign(payload);
        entry.payload.blobRefs.assign(list);
        entries_.try_emplace(std::string(key), std::move(entry));  // the first record wins
    }
    if (!reader.atEnd()) return false;

    poolIndex_.reserve(pool_.size());
    for (std::size_t i = 0; i < pool_.size(); ++i) {
        poolIndex_.try_emplace(pool_[i], static_cast<std::uint32_t>(i));
    }
    return true;
}

bool Section::load(const std::filesystem::path& file) {
    const std::lock_guard lock(mutex_);
    emptyLocked();
    dirty_ = false;
    std::string bytes;
    std::error_code ec;
    if (!readFileText(file, bytes, ec, kNoReadLimit) || !decodeLocked(bytes)) {
        emptyLocked();
        return false;
    }
    return true;
}

}  // namespace ddd::archive
