#include "ddd/app/files/SyncPairs.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <string>
#include <string_view>

#include "ddd/app/settings/SettingsStore.h"
#include "ddd/archive/FileStat.h"
#include "ddd/common/FileRead.h"
#include "ddd/common/FileWrite.h"

namespace ddd::app {
namespace {

constexpr std::string_view kSyncPairsHeader = "sync pairs 1\n";
// Each line: the source's device, inode, size, modification and change time (ns), the target's
// device, inode, modification and change time, and 1 when both held the same bytes (0, a pair
// found to differ, is what earlier runs also kept; it is read and dropped).
// Far more than any sync keeps; a larger file is not one of ours.
constexpr std::uint64_t kSyncPairsReadLimit = 64u << 20;

template <typename Number>
bool takeSyncPairNumber(std::string_view& line, Number& out) {
    const auto [end, err] = std::from_chars(line.data(), line.data() + line.size(), out);
    if (err != std::errc() || end == line.data()) return false;
    line.remove_prefix(static_cast<std::size_t>(end - line.data()));
    if (!line.empty()) {
        if (line.front() != ' ') return false;
        line.remove_prefix(1);
    }
    return true;
}

template <typename Key>
bool parseSyncPairLine(std::string_view line, Key& key) {
    bool ok = true;
    std::apply([&](auto&... field) { ((ok = ok && takeSyncPairNumber(line, field)), ...); }, key);
    return ok && line.empty();
}

template <typename Key>
void appendSyncPairLine(std::string& text, const Key& key) {
    bool first = true;
    std::apply(
        [&](const auto&... field) {
            ((text += first ? "" : " ", text += std::to_string(field), first = false), ...);
        },
        key);
    text += '\n';
}

}  // namespace

SyncPairs SyncPairs::load(const std::filesystem::path& file, std::int64_t settledBeforeNs) {
    SyncPairs pairs;
    pairs.file_ = file;
    pairs.settledBeforeNs_ = settledBeforeNs;
    std::string text;
    std::error_code ec;
    if (file.empty() || !readFileText(file, text, ec, kSyncPairsReadLimit)) return pairs;
    std::string_view rest(text);
    if (!rest.starts_with(kSyncPairsHeader)) return pairs;
    rest.remove_prefix(kSyncPairsHeader.size());
    std::vector<Key> read;
    read.reserve(rest.size() / 64);  // a line is longer
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        // A line without its end is a file cut short: trust none of it.
        if (end == std::string_view::npos) return pairs;
        Key key;
        if (!parseSyncPairLine(rest.substr(0, end), key)) return pairs;
        // Pairs found to differ, which earlier runs kept, are no longer needed: a target's
        // content is compared through its digest, once per run.
        if (std::get<9>(key) == 1) read.push_back(key);
        rest.remove_prefix(end + 1);
    }
    // As this program writes it, the memory is sorted already.
    if (!std::is_sorted(read.begin(), read.end())) std::sort(read.begin(), read.end());
    read.erase(std::unique(read.begin(), read.end()), read.end());
    pairs.loaded_ = std::move(read);
    pairs.used_.assign(pairs.loaded_.size(), false);
    return pairs;
}

SyncPairs::Key SyncPairs::keyOf(const platform::FileState& source, const platform::FileState& target) {
    return {source.device, source.inode, source.size,    source.mtimeNs, source.ctimeNs,
            target.device, target.inode, target.mtimeNs, target.ctimeNs, 1u};
}

std::pair<std::size_t, std::size_t> SyncPairs::remembered(const platform::FileState& source) const {
    if (!source.exists) return {0, 0};
    const auto sourceOf = [](const Key& key) {
        return std::tie(std::get<0>(key), std::get<1>(key), std::get<2>(key), std::get<3>(key), std::get<4>(key));
    };
    const auto wanted = std::tie(source.device, source.inode, source.size, source.mtimeNs, source.ctimeNs);
    const auto first = std::lower_bound(loaded_.begin(), loaded_.end(), wanted,
                                        [&](const Key& key, const auto& w) { return sourceOf(key) < w; });
    auto last = first;
    while (last != loaded_.end() && sourceOf(*last) == wanted) ++last;
    return {static_cast<std::size_t>(first - loaded_.begin()), static_cast<std::size_t>(last - loaded_.begin())};
}

std::pair<std::uint64_t, std::uint64_t> SyncPairs::targetAt(std::size_t at) const {
    return {std::get<5>(loaded_[at]), std::get<6>(loaded_[at])};
}

bool SyncPairs::stillSame(std::size_t at, const platform::FileState& target) {
    const Key& key = loaded_[at];
    if (!target.exists || target.size != std::get<2>(key) || target.device != std::get<5>(key) ||
        target.inode != std::get<6>(key) || target.mtimeNs != std::get<7>(key) || target.ctimeNs != std::get<8>(key)) {
        return false;
    }
    used_[at] = true;
    return true;
}

bool SyncPairs::knownSame(const platform::FileState& source, const platform::FileState& target) {
    const auto [first, last] = remembered(source);
    for (std::size_t at = first; at != last; ++at) {
        if (stillSame(at, target)) return true;
    }
    return false;
}

void SyncPairs::remember(const platform::FileState& source, const platform::FileState& target) {
    const auto settled = [this](const platform::FileState& state) {
        return state.mtimeNs < settledBeforeNs_ && state.ctimeNs < settledBeforeNs_;
    };
    if (source.size == target.size && settled(source) && settled(target)) found_.push_back(keyOf(source, target));
}

bool SyncPairs::save() const {
    const bool allUsed = std::find(used_.begin(), used_.end(), false) == used_.end();
    if (file_.empty() || (found_.empty() && allUsed)) return true;
    std::vector<Key> kept = found_;
    for (std::size_t i = 0; i < loaded_.size(); ++i) {
        if (used_[i]) kept.push_back(loaded_[i]);
    }
    std::sort(kept.begin(), kept.end());
    kept.erase(std::unique(kept.begin(), kept.end()), kept.end());
    std::string text(kSyncPairsHeader);
    for (const Key& key : kept) appendSyncPairLine(text, key);
    std::error_code ec;
    std::filesystem::create_directories(file_.parent_path(), ec);
    return writeFileAtomic(file_, text, ec);
}

std::filesystem::path syncPairsFile() { return archive::utf8ToPath(settingsFolder()) / "sync_pairs"; }

}  // namespace ddd::app
