/*
 * Reads, writes and removes the file that holds the install id and the day counters. Reading uses
 * a small parser for just the JSON that storeJson() writes, and a text that departs from it is
 * refused as a whole. Results are built aside and handed over only on success, so a failed read
 * leaves the caller's id and days as they were. There is no locking here; callers must keep reads,
 * writes and removal apart.
 */
#include "ddd/app/usage/Store.h"

#include <cstdlib>
#include <optional>
#include <system_error>

#include "ddd/common/FileRead.h"
#include "ddd/common/FileWrite.h"
#include "ddd/common/Paths.h"

namespace ddd::app::usage {
namespace {

namespace fs = std::filesystem;

// Ten digits reach at most 9999999999, so the 64-bit value in number() cannot overflow.
constexpr std::size_t kMaxCounterDigits = 10;

std::string nonEmptyEnv(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::string(value) : std::string();
}

// A cursor over the text with the few tokens of the store's grammar.
class Reader {
  public:
    explicit Reader(std::string_view text) : text_(text) {}

    void skipBlanks() {
        while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t' ||
                                       text_[pos_] == '\n' || text_[pos_] == '\r'))
            ++pos_;
    }
    // Moves past c only on a match; otherwise just blanks are skipped and the caller can try
    // another token.
    bool take(char c) {
        skipBlanks();
        if (pos_ >= text_.size() || text_[pos_] != c) return false;
        ++pos_;
        return true;
    }
    bool peek(char c) {
        skipBlanks();
        return pos_ < text_.size() && text_[pos_] == c;
    }
    bool atEnd() {
        skipBlanks();
        return pos_ == text_.size();
    }
    // The view points into the parsed text without its quotes and lives only as long as that text.
    // For "days" in quotes at position 0, start is 1, the closing quote is at 5, the length is 4
    // and reading goes on at 6. Backslashes are refused, as escapes are not decoded.
    std::optional<std::string_view> string() {
        if (!take('"')) return std::nullopt;
        const std::size_t start = pos_;
        for (; pos_ < text_.size(); ++pos_) {
            const char c = text_[pos_];
            if (c == '"') return text_.substr(start, pos_++ - start);
            if (c == '\\' || static_cast<unsigned char>(c) < 0x20) return std::nullopt;
        }
        return std::nullopt;
    }
    std::optional<std::uint64_t> number() {
        skipBlanks();
        std::size_t digits = 0;
        std::uint64_t value = 0;
        while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') {
            if (++digits > kMaxCounterDigits) return std::nullopt;
            value = value * 10 + static_cast<std::uint64_t>(text_[pos_++] - '0');
        }
        if (digits == 0) return std::nullopt;
        return value;
    }
    // Members of an object whose "{" was taken: calls member(name) for each, which reads the value.
    template <class F>
    bool members(F&& member) {
        // Handles the empty object. After a comma the loop demands another name, so a trailing
        // comma is refused.
        if (take('}')) return true;
        do {
            const auto name = string();
            if (!name || !take(':') || !member(*name)) return false;
        } while (take(','));
        return take('}');
    }

  private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

bool readCounters(Reader& in, Counters& counters) {
    if (!in.take('{')) return false;
    return in.members([&](std::string_view name) {
        const auto value = in.number();
        if (!value) return false;
        // A number must end at a blank, "," or "}": a fraction, exponent or sign is refused.
        if (!in.peek(',') && !in.peek('}')) return false;
        // An unknown name is read and ignored, so it does not cost the other counts. Larger
        // numbers are clipped before the cast to 32 bits: 12000 becomes 10000.
        if (const int event = eventIndex(name); event >= 0)
            counters[event] =
                static_cast<std::uint32_t>(std::min<std::uint64_t>(*value, kMaxCount));
        return true;
    });
}

bool readDays(Reader& in, Days& days) {
    if (!in.take('{')) return false;
    return in.members([&](std::string_view key) {
        // Starts at zero because countersJson() leaves out counters that are 0. One bad key or
        // counter fails the whole read, and a repeated day replaces the earlier one.
        Counters counters{};
        if (!isDayKey(key) || !readCounters(in, counters)) return false;
        days[std::string(key)] = counters;
        return true;
    });
}

}  // namespace

fs::path usageFolder() {
    fs::path root;
    if (std::string local = nonEmptyEnv("LOCALAPPDATA"); !local.empty()) {
        root = local;
    } else if (std::string xdg = nonEmptyEnv("XDG_DATA_HOME"); !xdg.empty() && xdg.front() == '/') {
        root = xdg;
    } else {
        root = fs::path(homeDirectory()) / ".local" / "share";
    }
    return root / "QUORVELIN DDD" / "usage";
}

fs::path statsFilePath() { return usageFolder() / "stats.json"; }

std::string storeJson(std::string_view installId, const Days& days) {
    std::string out = "{\"install\":\"";
    if (isInstallId(installId)) out += installId;
    out += "\",\"days\":{";
    // Days are members of an object here, keyed by date, while the report sends them as a list.
    out += joinValidDays(days, [](const std::string& key, const Counters& counters) {
        return '"' + key + "\":" + countersJson(counters);
    });
    return out + "}}";
}

bool parseStore(std::string_view text, std::string& installId, Days& days) {
    Reader in(text);
    std::optional<std::string> id;
    Days parsed;
    if (!in.take('{')) return false;
    const bool ok = in.members([&](std::string_view name) {
        if (name == "install") {
            const auto value = in.string();
            if (!value || !isInstallId(*value)) return false;
            id = std::string(*value);
            return true;
        }
        if (name == "days") {
            parsed.clear();
            return readDays(in, parsed);
        }
        return false;
    });
    // "install" and "days" may come in either order. The id is required, "days" may be absent and
    // gives no days, and text after the last brace is refused.
    if (!ok || !in.atEnd() || !id) return false;
    installId = std::move(*id);
    days = std::move(parsed);
    return true;
}

bool readStore(const fs::path& file, std::string& installId, Days& days) {
    std::string text;
    std::error_code ec;
    if (!readFileText(file, text, ec, kMaxStoreBytes)) return false;
    return parseStore(text, installId, days);
}

bool writeStore(const fs::path& file, std::string_view installId, const Days& days) {
    // Without this check storeJson() would write an empty id, which parseStore() refuses, and the
    // counts would be lost on the next read.
    if (!isInstallId(installId)) return false;
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    return writeFileAtomic(file, storeJson(installId, days), ec);
}

void removeStore(const fs::path& file) {
    std::error_code ec;
    fs::remove(file, ec);
    // Files beside it whose names begin with the store's name and ".tmp" go too, for example
    // "stats.json.tmp1".
    const std::string tempStart = file.filename().string() + ".tmp";
    for (fs::directory_iterator it(file.parent_path(), ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // A separate error code, because the loop ends as soon as ec is set: one file that cannot
        // be removed must not keep the rest in place.
        std::error_code removeError;
        if (name.rfind(tempStart, 0) == 0) fs::remove(it->path(), removeError);
    }
}

}  // namespace ddd::app::usage
