#include "ddd/tacho/VerifyDownload.h"

#include <algorithm>

#include "ddd/tacho/CardFileShape.h"

#include <cstdio>
#include <set>
#include <variant>

#include "ddd/common/FileRead.h"
#include "ddd/common/Json.h"
#include "ddd/tacho/CardContainer.h"
#include "ddd/tacho/CardDownload.h"
#include "ddd/tacho/VerifyCard.h"
#include "ddd/tacho/VerifyVu.h"
#include "ddd/tacho/VuFileShape.h"
#include "ddd/tacho/VuParse.h"
#include "ddd/tz/Calendar.h"

namespace ddd::sign {
namespace {

using V = SignatureVerdict;

const Gen1KeyStore& gen1Store() {
    static const Gen1KeyStore store = [] {
        Gen1KeyStore s;
        europeanKeyStore(s);
        return s;
    }();
    return store;
}

const Gen2TrustStore& gen2Store() {
    static const Gen2TrustStore store = [] {
        Gen2TrustStore s;
        ercaRootStore(s);
        return s;
    }();
    return store;
}

bool anyLine(const std::vector<CheckLine>& lines, V verdict) {
    for (const CheckLine& l : lines) {
        if (l.verdict == verdict) return true;
    }
    return false;
}

constexpr std::int64_t kDaySeconds = 86400;

std::int64_t dayNumber(std::int64_t utc) {
    return utc >= 0 ? utc / kDaySeconds : (utc - kDaySeconds + 1) / kDaySeconds;
}

// A unit download holds only the blocks its download tool asked for, so a missing kind of data
// is no gap. Two things are: a file that holds nothing but the overview (the transfer stopped
// after it), and a day missing between the first and the last activity day the file holds
// (the unit keeps a record of every day).
std::vector<std::string> missingVuParts(const VuDownload& unit) {
    const char* activities = unit.isGen2 ? "TREP 0x32" : "TREP 0x02";
    if (unit.activityBlocks + unit.eventBlocks + unit.speedBlocks + unit.technicalBlocks == 0)
        return {activities};
    std::set<std::int64_t> days;
    for (const VuDayRecord& day : unit.days) days.insert(dayNumber(day.day));
    std::vector<std::string> missing;
    const auto dateText = [](std::int64_t d) {
        const CivilDate date = civilFromDays(d);
        char text[40];
        std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(date.year) % 10000,
                      date.month, date.day);
        return std::string(text);
    };
    // Each run of missing days is one entry ("first..last" for more than one day).
    std::int64_t previous = days.empty() ? 0 : *days.begin();
    for (const std::int64_t d : days) {
        if (d - previous > 1) {
            std::string entry = std::string(activities) + " " + dateText(previous + 1);
            if (d - previous > 2) entry += ".." + dateText(d - 1);
            missing.push_back(std::move(entry));
        }
        previous = d;
    }
    return missing;
}

void takeVuReport(FileVerification& v, const VuVerificationReport& r) {
    v.kind = "vu";
    v.verdict = r.verdict;
    v.rootAnchored = r.anchored;
    v.certificatesMismatched = r.certificatesMismatched;
    const bool nothingSigned = r.noSignedContent;
    const bool failed = !nothingSigned && anyLine(r.lines, V::SIGNATURE_INVALID);
    verificationStatus(v, failed, nothingSigned);
}

// What a card download that stops framing lacks: the records its whole records before the
// damage do not hold (a cut inside a record loses that record too).
std::vector<std::string> missingBeforeTheDamage(std::span<const std::uint8_t> bytes) {
    const TlvFraming framing = frameTlvRecords(bytes);
    const auto whole = readTlvRecords(bytes.first(static_cast<std::size_t>(framing.framedBytes)));
    const auto* container = std::get_if<TlvContainer>(&whole);
    return container != nullptr ? missingRecords(container->records) : std::vector<std::string>{};
}

}  // namespace

namespace {

bool cardCheckFailed(const CardVerificationReport& r) {
    return !r.noSignatureRecords && (r.gen2SignatureFailures != 0 || r.gen1SignatureFailures != 0 ||
                                     anyLine(r.lines, V::SIGNATURE_INVALID));
}

bool isUnitDownload(std::span<const std::uint8_t> bytes) { return bytes.size() >= 2 && bytes[0] == 0x76; }

// The downloads of a file that holds more than one, each as the bytes of its own: a unit's
// blocks up to a second set of them, and what follows its blocks; a card's records up to bytes that follow them; and the sets of a
// card's records, split where a second set begins. A set of records that repeats none (the two
// generations name two cards) stays one: only its own signatures can tell whether it was changed.
void splitDownloads(std::span<const std::uint8_t> bytes, std::vector<std::span<const std::uint8_t>>& parts);

// What follows a whole download: split further only when another download begins there. Other
// bytes (padding, whatever follows the records) are one part, which the check passes over;
// framed, zero padding would be millions of empty records.
void splitTail(std::span<const std::uint8_t> tail, std::vector<std::span<const std::uint8_t>>& parts) {
    if (tail.empty()) return;
    if (isUnitDownload(tail) || startsLikeCardDownload(tail)) {
        splitDownloads(tail, parts);
    } else {
        parts.push_back(tail);
    }
}

void splitDownloads(std::span<const std::uint8_t> bytes, std::vector<std::span<const std::uint8_t>>& parts) {
    if (bytes.empty()) return;
    if (isUnitDownload(bytes)) {
        // A second set of blocks: another download, its own certificates with it.
        if (const std::optional<std::uint64_t> second = vuSecondDownloadAt(bytes); second && *second > 0) {
            parts.push_back(bytes.first(static_cast<std::size_t>(*second)));
            splitDownloads(bytes.subspan(static_cast<std::size_t>(*second)), parts);
            return;
        }
        const std::optional<std::uint64_t> end = vuTrailingBytesAt(bytes);
        parts.push_back(bytes.first(static_cast<std::size_t>(end.value_or(bytes.size()))));
        if (end) splitTail(bytes.subspan(static_cast<std::size_t>(*end)), parts);
        return;
    }
    if (const std::optional<std::uint64_t> end = trailingBytesAt(bytes)) {
        splitDownloads(bytes.first(static_cast<std::size_t>(*end)), parts);
        splitTail(bytes.subspan(static_cast<std::size_t>(*end)), parts);
        return;
    }
    const auto split = readTlvRecords(bytes);
    const auto* container = std::get_if<TlvContainer>(&split);
    const std::optional<std::uint64_t> second =
        container != nullptr ? secondSetAt(container->records) : std::nullopt;
    if (!second || *second == 0) {
        parts.push_back(bytes);
        return;
    }
    parts.push_back(bytes.first(static_cast<std::size_t>(*second)));
    splitDownloads(bytes.subspan(static_cast<std::size_t>(*second)), parts);
}

// A file of more than one download: each is checked on its own (checked together, one's data
// would meet the other's signatures). One whose own signatures fail was changed; when none
// does, the file is no one authentic download, and says so.
FileVerification verifySeveral(std::span<const std::uint8_t> bytes) {
    FileVerification v;
    v.kind = isUnitDownload(bytes) ? "vu" : "card";
    std::vector<std::span<const std::uint8_t>> parts;
    splitDownloads(bytes, parts);
    for (const std::span<const std::uint8_t> part : parts) {
        if (isUnitDownload(part)) {
            // The last download, cut short by the file's end, is checked by its whole blocks: a
            // block the file cuts is cut, not changed.
            std::span<const std::uint8_t> checked = part;
            if (part.data() + part.size() == bytes.data() + bytes.size()) {
                const std::vector<VuBlockSpan> spans = vuBlockSpans(part);
                const auto whole = std::find_if(spans.rbegin(), spans.rend(), [](const VuBlockSpan& b) { return b.whole; });
                if (whole == spans.rend()) continue;
                checked = part.first(static_cast<std::size_t>(whole->end));
            }
            const FileVerification unit = verifyDownload(checked);
            if (unit.status != "tampered") continue;
            return unit;
        }
        if (!startsLikeCardDownload(part)) continue;
        const CardVerificationReport r = verifyCardWithStores(part, gen2Store(), &gen1Store());
        if (!cardCheckFailed(r)) continue;
        v.verdict = r.verdict;
        v.certificatesMismatched = r.certificatesMismatched;
        verificationStatus(v, true, false);
        return v;
    }
    v.status = "several_downloads";
    return v;
}

}  // namespace

FileVerification verifyDownload(std::span<const std::uint8_t> bytes) {
    FileVerification v;
    if (!isUnitDownload(bytes)) {
        // Bytes of no record before or among a card's records (identifier 0000 is no record):
        // the records alone are checked. Only their own signatures failing call them changed.
        const CardRecordWalk walk = walkCardRecords(bytes);
        if (walk.strayAt) {
            FileVerification records = verifyDownload(cardRecordBytes(bytes, walk));
            if (records.status == "tampered" || records.status == "several_downloads") return records;
            v.kind = "card";
            v.status = "stray_bytes";
            return v;
        }
    }
    // A file that is not one download is never called authentic, damaged or cut, and checked
    // together, one download's data would meet another's signatures: the download before bytes
    // of no record, and each of downloads appended to each other, is checked on its own. Only
    // its own signatures failing call it changed.
    switch (cardFileFault(bytes)) {
        case CardFileFault::trailingBytes: {
            const std::optional<std::uint64_t> end =
                isUnitDownload(bytes) ? vuTrailingBytesAt(bytes) : trailingBytesAt(bytes);
            if (end) {
                FileVerification download = verifyDownload(bytes.first(static_cast<std::size_t>(*end)));
                if (download.status == "tampered") return download;
            }
            v.kind = isUnitDownload(bytes) ? "vu" : "card";
            v.status = "trailing_bytes";
            return v;
        }
        case CardFileFault::strayBytes:  // met above, with the walk of the records
            v.kind = "card";
            v.status = "stray_bytes";
            return v;
        case CardFileFault::severalDownloads:
            return verifySeveral(bytes);
        case CardFileFault::none:
            break;
    }
    const bool parses = !std::holds_alternative<ParseError>(parseCardDownload(bytes));
    if (parses) {
        const Gen1KeyStore& g1 = gen1Store();
        const Gen2TrustStore& g2 = gen2Store();
        const CardVerificationReport r = verifyCardWithStores(bytes, g2, &g1);
        v.kind = "card";
        v.verdict = r.verdict;
        v.gen1Only = r.gen1Only;
        v.rootAnchored = r.gen1Only ? r.gen1Anchored
                                    : r.gen2Anchored && (!r.gen1ContentPresent || r.gen1Anchored);
        // Without any signature record nothing was signed, so nothing can have been changed:
        // the records' lines of "no signature" do not make it tampered.
        const bool failed = !r.noSignatureRecords &&
                            (r.gen2SignatureFailures != 0 || r.gen1SignatureFailures != 0 ||
                             anyLine(r.lines, V::SIGNATURE_INVALID));
        if (r.noSignatureRecords) v.verdict = V::ABSENT;
        verificationStatus(v, failed, r.noSignatureRecords);
        v.missingRecords = r.missingRecords;
        v.certificatesMismatched = r.certificatesMismatched;
        return v;
    }
    v.damagedCard = startsLikeCardDownload(bytes);
    if (v.damagedCard) {
        v.missingRecords = missingBeforeTheDamage(bytes);
        return v;
    }
    if (isGen1VuDownload(bytes)) {
        // A download that no longer frames because a count inside a block was changed is still
        // a vehicle-unit download: it is checked (and its framing reported) as long as at least
        // one whole block could be read, so that the change shows as tampering.
        if (frameVuDownloadGen1(bytes).blocks.empty()) return v;
        takeVuReport(v, verifyVuGen1(bytes, gen1Store()));
        v.missingRecords = missingVuParts(parseVuDownloadGen1(bytes));
        return v;
    }
    if (!frameVuDownloadGen2(bytes)) return v;
    takeVuReport(v, verifyVuGen2(bytes, gen2Store()));
    v.missingRecords = missingVuParts(parseVuDownloadGen2(bytes));
    return v;
}

std::string verifyFileJson(const std::string& utf8Path) {
    std::vector<std::uint8_t> bytes;
    std::error_code ec;
    // An empty file is no download: it is checked like any other bytes ("unknown_file").
    if (!readFileBytes(std::filesystem::path(utf8Path), bytes, ec, kReadLimit)) {
        return "{\"ok\":false,\"error\":" + app::jsonString("cannot read file: " + utf8Path) + "}";
    }
    return verificationJson(verifyDownload(bytes));
}

std::string verifyBytesJson(std::span<const std::uint8_t> bytes) {
    return verificationJson(verifyDownload(bytes));
}

CardVerificationReport verifyCardWithStores(std::span<const std::uint8_t> bytes,
                                            const Gen2TrustStore& store,
                                            const Gen1KeyStore* gen1Store) {
    return verifyCard(bytes, store, gen1Store);
}

CardVerificationReport verifyCardGen2Only(std::span<const std::uint8_t> bytes,
                                          const Gen2TrustStore& store) {
    return verifyCard(bytes, store, nullptr);
}

CardVerificationReport verifyCardDefault(std::span<const std::uint8_t> bytes) {
    static const Gen2TrustStore empty;
    return verifyCard(bytes, empty, nullptr);
}

VuVerificationReport verifyVuGen2Default(std::span<const std::uint8_t> bytes) {
    static const Gen2TrustStore empty;
    return verifyVuGen2(bytes, empty);
}

}  // namespace ddd::sign
