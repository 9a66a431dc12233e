#include "ddd/app/files/SyncPairs.h"

#include <charconv>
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
// device, inode, modification and change time, and 1 when both held the same bytes, else 0.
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
    std::set<Key> read;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        // A line without its end is a file cut short: trust none of it.
        if (end == std::string_view::npos) return pairs;
        Key key;
        if (!parseSyncPairLine(rest.substr(0, end), key)) return pairs;
        read.insert(key);
        rest.remove_prefix(end + 1);
    }
    pairs.loaded_ = std::move(read);
    return pairs;
}

SyncPairs::Key SyncPairs::keyOf(const platform::FileState& source, const platform::FileState& target, bool same) {
    return {source.device, source.inode, source.size,    source.mtimeNs, source.ctimeNs,
            target.device, target.inode, target.mtimeNs, target.ctimeNs, same ? 1u : 0u};
}

std::optional<bool> SyncPairs::known(const platform::FileState& source, const platform::FileState& target) {
    if (!source.exists || !target.exists || source.size != target.size) return std::nullopt;
    for (const bool same : {true, false}) {
        const Key key = keyOf(source, target, same);
        if (loaded_.contains(key)) {
            kept_.insert(key);
            return same;
        }
    }
    return std::nullopt;
}

void SyncPairs::remember(const platform::FileState& source, const platform::FileState& target, bool same) {
    const auto settled = [this](const platform::FileState& state) {
        return state.mtimeNs < settledBeforeNs_ && state.ctimeNs < settledBeforeNs_;
    };
    if (source.size == target.size && settled(source) && settled(target)) {
        kept_.insert(keyOf(source, target, same));
    }
}

bool SyncPairs::save() const {
    if (file_.empty() || kept_ == loaded_) return true;
    std::string text(kSyncPairsHeader);
    for (const Key& key : kept_) appendSyncPairLine(text, key);
    std::error_code ec;
    std::filesystem::create_directories(file_.parent_path(), ec);
    return writeFileAtomic(file_, text, ec);
}

std::filesystem::path syncPairsFile() { return archive::utf8ToPath(settingsFolder()) / "sync_pairs"; }

}  // namespace ddd::app
