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
// 2: each entry's file mark holds the file's change time.
constexpr std::uint64_t kVersion = 2;
constexpr std::size_t kTrailer = 8;
constexpr std::uint32_t kUnassigned = std::numeric_limits<std::uint32_t>::max();
// The smallest entry record: a one-byte key and seven one-byte fields.
constexpr std::uint64_t kMinEntryBytes = 8;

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

// Archive keys share long folder prefixes, so the sort compares them from the first byte in
// which they differ: the bytes after the common prefix are cached eight at a time, and only
// keys equal in those eight bytes are compared in full.
std::vector<Section::EntryRef> Section::sortedEntries() const {
    std::vector<EntryRef> order;
    order.reserve(entries_.size());
    std::string_view first;
    std::size_t common = std::string_view::npos;
    for (const auto& [key, entry] : entries_) {
        order.emplace_back(key, &entry);
        if (common == std::string_view::npos) {
            first = key;
            common = key.size();
        }
        std::size_t n = 0;
        const std::size_t limit = std::min(common, key.size());
        while (n < limit && key[n] == first[n]) ++n;
        common = n;
    }
    struct Sortable {
        std::uint64_t chunk;
        EntryRef ref;
    };
    std::vector<Sortable> items;
    items.reserve(order.size());
    for (const EntryRef& ref : order) {
        std::uint64_t chunk = 0;
        for (std::size_t i = 0; i < 8; ++i) {
            const std::size_t at = common + i;
            chunk = (chunk << 8) | (at < ref.first.size() ? static_cast<std::uint8_t>(ref.first[at]) : 0);
        }
        items.push_back({chunk, ref});
    }
    std::sort(items.begin(), items.end(), [](const Sortable& a, const Sortable& b) {
        if (a.chunk != b.chunk) return a.chunk < b.chunk;
        return a.ref.first < b.ref.first;
    });
    for (std::size_t i = 0; i < items.size(); ++i) order[i] = items[i].ref;
    return order;
}

bool Section::encodeLocked(std::string& file) const {
    const std::vector<EntryRef> order = sortedEntries();

    // Blobs get new numbers in the order of their first reference over the sorted entries;
    // each entry's list is decoded once and kept flat for the writing below.
    const std::uint64_t blobs = blobOffsets_.size() - 1;
    std::vector<std::uint32_t> newNumber(static_cast<std::size_t>(blobs), kUnassigned);
    std::vector<std::uint32_t> byNewNumber;
    std::vector<std::uint32_t> flat;
    std::vector<std::size_t> flatEnd;
    flatEnd.reserve(order.size());
    std::vector<std::uint32_t> refs;
    for (const EntryRef& entry : order) {
        if (!decodeBlobRefs(entry.second->payload.blobRefs, refs)) return false;
        for (const std::uint32_t index : refs) {
            if (index >= blobs) return false;
            if (newNumber[index] == kUnassigned) {
                newNumber[index] = static_cast<std::uint32_t>(byNewNumber.size());
                byNewNumber.push_back(index);
            }
            flat.push_back(newNumber[index]);
        }
        flatEnd.push_back(flat.size());
    }

    std::vector<bool> used;
    if (poolUse_ && !pool_.empty()) {
        used.assign(pool_.size(), false);
        const BlobLookup blobOf = [this](unsigned index) { return blob(index); };
        std::vector<unsigned> indices;
        for (const EntryRef& entry : order) {
            indices.clear();
            if (!poolUse_(entry.second->payload, blobOf, indices)) {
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
    std::string list;
    for (std::size_t i = 0; i < order.size(); ++i) {
        const Entry& entry = *order[i].second;
        putBytes(file, order[i].first);
        putVarint(file, entry.stat.size);
        putZigzag(file, entry.stat.lastWrite);
        putZigzag(file, entry.stat.changed);
        putZigzag(file, entry.stat.identity1);
        putVarint(file, entry.stat.identity2);
        putBytes(file, entry.payload.bytes);
        // The stored list in the file's numbering; an empty list stays empty.
        list.clear();
        if (!entry.payload.blobRefs.empty()) {
            const std::size_t begin = i == 0 ? 0 : flatEnd[i - 1];
            putVarint(list, flatEnd[i] - begin);
            for (std::size_t j = begin; j < flatEnd[i]; ++j) putVarint(list, flat[j]);
        }
        putBytes(file, list);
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
    if (!reader.readVarint(version) || version != kVersion) {
        loadProblem_ = "its file format is another (" + std::to_string(version) + ")";
        return false;
    }
    if (!reader.readView(name) || name != name_) return false;
    if (!reader.readVarint(schema) || schema != schema_) {
        loadProblem_ = "it holds schema " + std::to_string(schema) + ", this program reads " + std::to_string(schema_);
        return false;
    }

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
    // The blobs lie in the rest of the file: room for that rest at once, where growing by doubling
    // copied the blobs read so far at each step into fresh pages (a page fault each).
    blobBytes_.reserve(static_cast<std::size_t>(reader.size - reader.position));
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
            !reader.readZigzag(entry.stat.lastWrite) || !reader.readZigzag(entry.stat.changed) ||
            !reader.readZigzag(entry.stat.identity1) ||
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

    indexPool();
    return true;
}

bool Section::load(const std::filesystem::path& file, bool* missing) {
    const std::lock_guard lock(mutex_);
    emptyLocked();
    dirty_ = false;
    loadProblem_.clear();
    if (missing != nullptr) *missing = false;
    std::string bytes;
    std::error_code ec;
    if (!readFileText(file, bytes, ec, kNoReadLimit)) {
        if (missing != nullptr) *missing = ec == std::errc::no_such_file_or_directory;
        loadProblem_ = "its file could not be read (" + ec.message() + ")";
        return false;
    }
    if (!decodeLocked(bytes)) {
        emptyLocked();
        if (loadProblem_.empty()) loadProblem_ = "its file is damaged";
        return false;
    }
    return true;
}

}  // namespace ddd::archive
