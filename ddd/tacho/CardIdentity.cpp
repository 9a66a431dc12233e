#include "ddd/tacho/CardIdentity.h"

#include <algorithm>
#include <unordered_set>
#include <vector>

#include "ddd/common/FileRead.h"

#include "ddd/tacho/CardControl.h"
#include "ddd/tacho/CardDownload.h"
#include "ddd/tacho/CardFileShape.h"
#include "ddd/tacho/CardVehicles.h"

namespace ddd {

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint64_t kMaxUsageValue = 16384;

struct UsageValue {
    Bytes bytes;
    bool isGen2 = false;
};

void raise(std::int64_t& latest, std::int64_t t) {
    if (!isEmptyCardTime(t)) latest = std::max(latest, t);
}

std::int64_t latestUsageTime(const std::vector<UsageValue>& values) {
    std::int64_t latest = 0;
    for (const UsageValue& v : values) {
        if (v.bytes.size() == 4) {
            const auto time = decodeCardDownload(v.bytes);
            if (auto* t = std::get_if<std::int64_t>(&time)) raise(latest, *t);
        } else if (v.bytes.size() == 19) {
            const auto usage = decodeCurrentUsage(v.bytes);
            if (auto* u = std::get_if<CardCurrentUsage>(&usage)) raise(latest, u->sessionOpenTime);
        } else if (const std::optional<std::int64_t> newest = newestVehicleUse(v.bytes, v.isGen2)) {
            raise(latest, *newest);
        }
    }
    return latest;
}

// A card download already in memory.
class BytesSource {
  public:
    explicit BytesSource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    std::uint64_t size() const { return bytes_.size(); }
    bool read(std::uint8_t* out, std::uint64_t n) {
        if (n > bytes_.size() - at_) return false;
        std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(at_), n, out);
        at_ += n;
        return true;
    }
    bool skip(std::uint64_t n) {
        if (n > bytes_.size() - at_) return false;
        at_ += n;
        return true;
    }

  private:
    std::span<const std::uint8_t> bytes_;
    std::uint64_t at_ = 0;
};

// What a walk over a card download's records found: the identification values, the usage
// values asked for, and where and why it stopped early.
struct IdentityScan {
    std::optional<Bytes> identification[2];  // appendix 0, appendix 2
    std::vector<Bytes> laterIdentifications;  // every further one: of a second download, when the file holds one
    std::vector<UsageValue> usage;
    std::optional<ParseError> error;
    bool cut = false;  // the file ends inside a record, after whole records
    bool repeats = false;  // a record's FID and appendix came before
    bool foreign = false;  // a whole record of no card's file (zero bytes frame as such)
    std::uint8_t firstHeader[5] = {};  // the header of the first record
    CardFileFault fault = CardFileFault::none;  // set by faultOfScan
};

// The walk over the records of a source; an unreadable or empty source is an "empty file".
template <class Source>
IdentityScan scanIdentityRecords(Source& in, bool wantUsage) {
    IdentityScan scan;
    const std::uint64_t size = in.size();
    if (size < 1) {
        scan.error = ParseError{0, "empty file"};
        return scan;
    }

    std::uint64_t p = 0;
    std::unordered_set<std::uint32_t> seen;
    // A file that ends inside its first record is as much a cut transfer as one that ends
    // later: whether it was a card download, the first record's header tells.
    auto stop = [&](std::uint64_t at, const char* message, bool cut) {
        scan.error = ParseError{at, message};
        scan.cut = cut;
    };
    while (p < size) {
        if (size - p <= 4) {
            stop(p, "truncated TLV header", true);
            return scan;
        }
        std::uint8_t h[5];
        if (!in.read(h, 5)) {
            stop(p, "read error", false);
            return scan;
        }
        const std::uint16_t fid = static_cast<std::uint16_t>((h[0] << 8) | h[1]);
        const std::uint8_t appendix = h[2];
        const std::uint32_t length = (std::uint32_t{h[3]} << 8) | h[4];
        if (p == 0) std::copy(h, h + 5, scan.firstHeader);
        if (appendix > 3) {
            stop(p + 2, "invalid appendix", false);
            return scan;
        }
        if (length == 0xFFFF) {
            stop(p + 3, "length FFFF reserved", false);
            return scan;
        }
        if (length > size - p - 5) {
            stop(p + 5, "TLV value truncated", true);
            return scan;
        }
        scan.foreign |= !isCardFileFid(fid);
        if (!scan.repeats && !seen.insert((std::uint32_t{fid} << 8) | appendix).second) scan.repeats = true;
        const bool data = appendix == 0 || appendix == 2;
        const bool wanted =
            data && (fid == 0x0520 || (wantUsage && length >= 1 && length <= kMaxUsageValue &&
                                       (fid == 0x0505 || fid == 0x0507 || fid == 0x050E)));
        if (wanted) {
            Bytes value(length);
            if (length != 0 && !in.read(value.data(), length)) {
                stop(p + 5, "read error", false);
                return scan;
            }
            if (fid == 0x0520) {
                auto& slot = scan.identification[appendix == 2 ? 1 : 0];
                if (!slot) slot = std::move(value);
                else scan.laterIdentifications.push_back(std::move(value));
            } else {
                scan.usage.push_back({std::move(value), appendix == 2});
            }
        } else {
            if (!in.skip(length)) {
                stop(p + 5, "read error", false);
                return scan;
            }
        }
        p += 5 + std::uint64_t{length};
    }
    return scan;
}

std::optional<DriverIdentity> identityOf(const IdentityScan& scan) {
    for (int i : {1, 0}) {
        if (!scan.identification[i]) continue;
        auto decoded = decodeIdentification(*scan.identification[i]);
        if (auto* id = std::get_if<CardIdentification>(&decoded)) return std::move(*id);
    }
    return std::nullopt;
}

bool identificationsDiffer(const IdentityScan& scan) {
    const auto& first = scan.identification[0];
    const auto& second = scan.identification[1];
    return first && second && identificationsNameTwoCards(*first, *second);
}

// Whether the file of the scan holds more than one download or bytes after its download that
// belong to no record. Only a file that looks so (a record repeats, the generations name two
// cards, or a card download stops framing) is read whole to tell, by `load()`.
template <class Load>
void faultOfScan(IdentityScan& scan, Load&& load) {
    // Zero bytes in front of a download frame as records of no card's file, or stop the walk.
    const bool zerosInFront = scan.firstHeader[0] == 0;
    const bool suspect = scan.repeats || scan.foreign || identificationsDiffer(scan) ||
                         (scan.error && (startsLikeCardDownload(scan.firstHeader) || zerosInFront));
    if (!suspect) return;
    scan.fault = cardFileFault(load());
    // What ends the file after whole downloads is no cut, also after more than one download.
    if (scan.fault != CardFileFault::none) scan.cut = false;
}

IdentityScan scanBytes(std::span<const std::uint8_t> bytes, bool wantUsage) {
    BytesSource source(bytes);
    IdentityScan scan = scanIdentityRecords(source, wantUsage);
    faultOfScan(scan, [bytes] { return bytes; });
    if (scan.fault == CardFileFault::strayBytes) {
        // Bytes of no record before or among the records stop the walk, or frame with the bytes
        // of records as other records: the records alone name the card of the file set aside.
        const CardRecordWalk walk = walkCardRecords(bytes);
        if (walk.strayAt) {
            const std::vector<std::uint8_t> own = cardRecordBytes(bytes, walk);
            BytesSource records(own);
            IdentityScan alone = scanIdentityRecords(records, wantUsage);
            alone.fault = scan.fault;
            alone.cut = false;
            return alone;
        }
    }
    return scan;
}

std::variant<DriverIdentity, ParseError> identityOfScan(const IdentityScan& scan, std::int64_t* latestUsage) {
    if (scan.fault == CardFileFault::severalDownloads) return severalDownloadsError(0);
    if (scan.error) return *scan.error;
    if (scan.fault == CardFileFault::trailingBytes) return trailingBytesError(0);
    if (scan.fault == CardFileFault::strayBytes) return strayBytesError(0);
    if (latestUsage != nullptr) *latestUsage = latestUsageTime(scan.usage);
    if (std::optional<DriverIdentity> id = identityOf(scan)) return std::move(*id);
    return ParseError{0, "no decodable driver identity"};
}

// The file's bytes within the read limit; none when it cannot be read, which every question
// answers as an empty file.
std::vector<std::uint8_t> bytesOfFile(const std::filesystem::path& path) {
    std::vector<std::uint8_t> bytes;
    std::error_code ec;
    readFileBytes(path, bytes, ec, kReadLimit);
    return bytes;
}

}  // namespace

std::variant<DriverIdentity, ParseError> readDriverIdentity(const std::filesystem::path& path,
                                                            std::int64_t* latestUsage) {
    return readDriverIdentity(bytesOfFile(path), latestUsage);
}

std::variant<DriverIdentity, ParseError> readDriverIdentity(std::span<const std::uint8_t> bytes,
                                                            std::int64_t* latestUsage) {
    return identityOfScan(scanBytes(bytes, latestUsage != nullptr), latestUsage);
}

namespace {

// One driver: the same issuing nation and the same first 14 characters of the card number, which
// a renewed or replaced card keeps (the last two count its renewals and replacements). A file is
// filed under its drivers by these, so a second card of one driver names no other driver.
bool sameDriver(const DriverIdentity& a, const DriverIdentity& b) {
    return a.issuingNation == b.issuingNation &&
           std::equal(a.cardNumber.begin(), a.cardNumber.begin() + kCardDriverDigits, b.cardNumber.begin());
}

// The drivers' cards of a file of several downloads besides the first one's driver: every
// identification its records hold names the card of one of its downloads.
std::vector<DriverIdentity> otherCardsOf(const IdentityScan& scan, const DriverIdentity& first) {
    std::vector<DriverIdentity> out;
    const auto add = [&](const Bytes& value) {
        auto decoded = decodeIdentification(value);
        auto* id = std::get_if<CardIdentification>(&decoded);
        if (id == nullptr || sameDriver(*id, first)) return;
        for (const DriverIdentity& known : out)
            if (sameDriver(known, *id)) return;
        out.push_back(std::move(*id));
    };
    for (const auto& value : scan.identification)
        if (value) add(*value);
    for (const Bytes& value : scan.laterIdentifications) add(value);
    return out;
}

CutIdentity cutIdentityOfScan(const IdentityScan& scan) {
    CutIdentity out;
    out.cut = scan.cut && startsLikeCardDownload(scan.firstHeader);
    out.fault = scan.fault;
    if (out.setAside()) out.identity = identityOf(scan);
    if (out.fault == CardFileFault::severalDownloads && out.identity) out.otherCards = otherCardsOf(scan, *out.identity);
    return out;
}

}  // namespace

CutIdentity readCutDriverIdentity(const std::filesystem::path& path) {
    return readCutDriverIdentity(bytesOfFile(path));
}

CutIdentity readCutDriverIdentity(std::span<const std::uint8_t> bytes) {
    return cutIdentityOfScan(scanBytes(bytes, false));
}

DownloadIdentities readDownloadIdentities(std::span<const std::uint8_t> bytes, std::int64_t* latestUsage) {
    const IdentityScan scan = scanBytes(bytes, latestUsage != nullptr);
    return {identityOfScan(scan, latestUsage), cutIdentityOfScan(scan)};
}

namespace {

const TlvRecord* firstRecord(const std::vector<TlvRecord>& records, std::uint16_t fid,
                             std::uint8_t appendix) {
    for (const TlvRecord& r : records)
        if (r.fid == fid && r.appendix == appendix) return &r;
    return nullptr;
}

// The card's identity from its identification EF (appendix 2 first), whose size and tail
// depend on the kind of card.
std::optional<CardHolderIdentity> holderOf(const std::vector<TlvRecord>& records,
                                           std::uint64_t size, std::uint64_t tail) {
    for (std::uint8_t appendix : {2, 0}) {
        const TlvRecord* r = firstRecord(records, 0x0520, appendix);
        if (r == nullptr || r->length != size) continue;
        ByteCursor c(r->bytes());
        CardHolderIdentity id;
        id.nation = static_cast<std::uint8_t>(c.readU8());
        id.cardNumber = readBytes16(c);
        readName(c);  // issuing authority
        c.skip(12);   // issue, validity and expiry times
        id.name = readName(c).text;
        if (c.overrun || c.remaining() < tail) continue;
        return id;
    }
    return std::nullopt;
}

// The newest usable time at `offset` within records of `recordSize` bytes after a header.
void raiseOverRecords(std::int64_t& newest, const TlvRecord& r, std::uint64_t header,
                      std::uint64_t recordSize, std::uint64_t offset) {
    for (std::uint64_t start = header; start + recordSize <= r.length; start += recordSize) {
        ByteCursor c(r.bytes(), start + offset);
        raise(newest, c.readTime());
    }
}

std::optional<CardHolderIdentity> identityOfKind(std::span<const std::uint8_t> bytes,
                                                 std::uint8_t kind, std::uint64_t size,
                                                 std::uint64_t tail, TlvContainer& container) {
    auto split = readTlvRecords(bytes);
    if (!std::holds_alternative<TlvContainer>(split)) return std::nullopt;
    container = std::move(std::get<TlvContainer>(split));
    if (cardTypeFromTlv(container.records) != kind) return std::nullopt;
    return holderOf(container.records, size, tail);
}

std::uint64_t calibrationRecordSize(const std::vector<TlvRecord>& records, std::uint64_t body) {
    const TlvRecord* app = firstRecord(records, 0x0501, 2);
    if (app != nullptr && app->length >= 13) {
        const std::uint64_t n = (std::uint64_t{app->value[11]} << 8) | app->value[12];
        if (n != 0) {
            if (body == n * 178) return 178;
            if (body == n * 168) return 168;
        }
    }
    if (body % 178 == 0) return 178;
    if (body % 168 == 0) return 168;
    return 0;
}

}  // namespace

std::optional<CardHolderIdentity> companyCardIdentity(std::span<const std::uint8_t> bytes) {
    TlvContainer container;
    auto id = identityOfKind(bytes, 4, 139, 38, container);
    if (!id) return id;
    for (std::uint8_t appendix : {0, 2}) {
        const TlvRecord* r = firstRecord(container.records, 0x050D, appendix);
        if (r != nullptr && r->length >= 48 && (r->length - 2) % 46 == 0)
            raiseOverRecords(id->newestTime, *r, 2, 46, 1);
    }
    return id;
}

std::optional<CardHolderIdentity> workshopCardIdentity(std::span<const std::uint8_t> bytes) {
    TlvContainer container;
    auto id = identityOfKind(bytes, 2, 211, 110, container);
    if (!id) return id;
    const TlvRecord* gen1 = firstRecord(container.records, 0x050A, 0);
    if (gen1 != nullptr && gen1->length >= 108 && (gen1->length - 3) % 105 == 0)
        raiseOverRecords(id->newestTime, *gen1, 3, 105, 65);
    const TlvRecord* gen2 = firstRecord(container.records, 0x050A, 2);
    if (gen2 == nullptr || gen2->length <= 4) return id;
    const std::uint64_t body = gen2->length - 4;
    const std::uint64_t size = calibrationRecordSize(container.records, body);
    if (size != 0 && body % size == 0 && gen2->length >= size + 4)
        raiseOverRecords(id->newestTime, *gen2, 4, size, 65);
    return id;
}

}  // namespace ddd
