// Any bytes through the vehicle-unit download dispatch, both parsers, the block framing and
// the detailed-speed reader: nothing may crash or read outside the input, frames must lie
// inside it, and every decoded text must be valid UTF-8. Bytes of no block after a download lie
// inside it too, after whole blocks, and such a file never frames. The blocks of a file lie one
// after the other inside it; a second download begins at one of them, never at the first. The
// lean parse agrees with the full one on what it holds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "ddd/common/Text.h"
#include "ddd/tacho/CardContainer.h"
#include "ddd/tacho/VehicleUnitFile.h"
#include "ddd/tacho/VuFileShape.h"
#include "ddd/tacho/VuParse.h"
#include "ddd/tacho/VuSpeed.h"
#include "fuzz/FuzzCheck.h"
#include "fuzz/FuzzTargets.h"

namespace vu_download_fuzz {

bool validText(const std::string& text) { return ddd::validUtf8(text) == text; }

void checkTexts(const ddd::VuDownload& d) {
    fuzzCheck(validText(d.plate));
    for (const ddd::VuDayRecord& day : d.days)
        for (const ddd::VuCardIwRecord& card : day.cardIw)
            fuzzCheck(validText(card.surname) && validText(card.firstNames));
}

void checkFraming(std::span<const std::uint8_t> bytes) {
    ddd::VuGen1Framing framing;
    const ddd::VuDownload d = ddd::parseVuDownloadGen1(bytes, &framing);
    fuzzCheck(framing.framed == d.framed);
    fuzzCheck(framing.blocks.size() <= 8192);
    std::uint64_t end = 0;
    for (const ddd::VuBlockFrame& f : framing.blocks) {
        fuzzCheck(f.blockOffset == end);
        fuzzCheck(f.dataOffset + f.dataLength == f.signatureOffset);
        fuzzCheck(f.signatureOffset + 128 <= bytes.size());
        end = f.signatureOffset + 128;
    }
    fuzzCheck(!d.framed || end == bytes.size());
    fuzzCheck(d.days.size() == d.activityBlocks);
    checkTexts(d);
}

// The lean parse an index reads holds what the full parse holds, but the days' activity
// changes, places and conditions and the events; the framing walk frames as the parse does.
void checkLeanParse(std::span<const std::uint8_t> bytes, const ddd::VuDownload& full) {
    const ddd::VuDownload lean = ddd::parseVuInsertions(bytes);
    fuzzCheck(lean.vin == full.vin && lean.plate == full.plate && lean.vinConflict == full.vinConflict &&
              lean.plateConflict == full.plateConflict && lean.nation == full.nation &&
              lean.nationKnown == full.nationKnown && lean.currentTime == full.currentTime &&
              lean.lastDownloadTime == full.lastDownloadTime && lean.framed == full.framed &&
              lean.activityBlocks == full.activityBlocks && lean.eventBlocks == full.eventBlocks &&
              lean.days.size() == full.days.size());
    for (std::size_t i = 0; i < lean.days.size(); ++i) {
        const ddd::VuDayRecord& a = lean.days[i];
        const ddd::VuDayRecord& b = full.days[i];
        fuzzCheck(a.day == b.day && a.activityChangeCount == b.activityChangeCount &&
                  a.cardIw.size() == b.cardIw.size());
        for (std::size_t c = 0; c < a.cardIw.size(); ++c) {
            fuzzCheck(a.cardIw[c].cardNumber == b.cardIw[c].cardNumber && a.cardIw[c].surname == b.cardIw[c].surname &&
                      a.cardIw[c].insertionTime == b.cardIw[c].insertionTime &&
                      a.cardIw[c].withdrawalTime == b.cardIw[c].withdrawalTime);
        }
    }
    ddd::VuGen1Framing parsed;
    ddd::parseVuDownloadGen1(bytes, &parsed);
    const ddd::VuGen1Framing framed = ddd::frameVuDownloadGen1(bytes);
    fuzzCheck(framed.framed == parsed.framed && framed.blocks.size() == parsed.blocks.size() &&
              framed.hasOverview == parsed.hasOverview && framed.vuCertOffset == parsed.vuCertOffset);
    for (std::size_t i = 0; i < framed.blocks.size(); ++i)
        fuzzCheck(framed.blocks[i].signatureOffset == parsed.blocks[i].signatureOffset &&
                  framed.blocks[i].dataOffset == parsed.blocks[i].dataOffset);
}

void checkShape(std::span<const std::uint8_t> bytes) {
    const std::vector<ddd::VuBlockSpan> spans = ddd::vuBlockSpans(bytes);
    fuzzCheck(spans.size() <= ddd::kMaxVuBlockSpans);
    std::uint64_t end = 0;
    for (std::size_t i = 0; i < spans.size(); ++i) {
        fuzzCheck(spans[i].offset == end && spans[i].end > spans[i].offset && spans[i].end <= bytes.size());
        fuzzCheck(spans[i].whole || i + 1 == spans.size());
        end = spans[i].end;
    }
    if (const auto second = ddd::vuSecondDownloadAt(bytes)) {
        fuzzCheck(*second > 0 && *second < bytes.size());
        bool atBlock = false;
        for (const ddd::VuBlockSpan& span : spans) atBlock = atBlock || span.offset == *second;
        fuzzCheck(atBlock || *second == end);
        fuzzCheck(ddd::cardFileFault(bytes) == ddd::CardFileFault::severalDownloads);
    }
    fuzzCheck(ddd::unitFileVehicles(bytes).size() <= 8);
}

int run(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    ddd::VuDownload d = ddd::parseVuDownload(bytes);
    checkTexts(d);
    checkLeanParse(bytes, d);
    fuzzCheck(d.days.size() <= d.activityBlocks);
    fuzzCheck(!d.framed || size > 0);
    const bool gen2 = !ddd::isGen1VuDownload(bytes);
    fuzzCheck(!d.isGen2 || gen2);

    if (ddd::isSpeedOnlyVuDownload(bytes)) fuzzCheck(!d.framed);
    if (const auto trailing = ddd::vuTrailingBytesAt(bytes)) fuzzCheck(!d.framed && *trailing > 0 && *trailing < size);
    const ddd::VehicleUnitFile file(bytes, std::move(d));
    fuzzCheck(file.download.speedBlocks > 0 || file.speedBlocks.empty());

    checkFraming(bytes);
    checkShape(bytes);
    const ddd::VuDownload second = ddd::parseVuDownloadGen2(bytes);
    checkTexts(second);
    return 0;
}

}  // namespace vu_download_fuzz
