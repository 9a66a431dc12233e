// Outside bytes as a card download: the full parser, the card-type test, the company and
// workshop identities, and every elementary-file decoder on the raw bytes. Nothing may crash,
// hang or read out of bounds; a successful parse must keep its invariants.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <variant>

#include "ddd/tacho/CardContainer.h"
#include "ddd/tacho/CardDownload.h"
#include "ddd/tacho/CardIdentity.h"
#include "ddd/tacho/CardVehicles.h"
#include "fuzz/FuzzCheck.h"
#include "fuzz/FuzzTargets.h"

namespace card_download_fuzz {

void checkCard(const ddd::DriverCardFile& card, std::span<const std::uint8_t> bytes) {
    fuzzCheck(card.gen1 || card.gen2);
    for (const auto& r : card.records)
        fuzzCheck(r.value >= bytes.data() && r.value + r.length <= bytes.data() + bytes.size());
    for (const auto* block : {&card.gen1, &card.gen2}) {
        if (!*block || !(*block)->driverActivityData) continue;
        for (const auto& day : (*block)->driverActivityData->days) {
            fuzzCheck(day.dayStart % 86400 == 0);
            fuzzCheck(!day.changes.empty() && day.changes.size() <= 1440);
        }
    }
}

// The framing pass (with its shortcut over repeated empty records) against a plain walk of
// the record headers, and the records read against both.
void checkFraming(std::span<const std::uint8_t> bytes) {
    std::uint64_t p = 0;
    std::size_t records = 0;
    bool gen2 = false;
    while (bytes.size() - p >= 5) {
        const std::uint32_t length = (std::uint32_t{bytes[p + 3]} << 8) | bytes[p + 4];
        if (bytes[p + 2] > 3 || length == 0xFFFF || length > bytes.size() - p - 5) break;
        gen2 = gen2 || bytes[p + 2] >= 2;
        ++records;
        p += 5 + length;
    }
    const ddd::TlvFraming framing = ddd::frameTlvRecords(bytes);
    fuzzCheck(framing.records == records && framing.hasGen2Appendix == gen2);
    fuzzCheck(framing.error.has_value() == (bytes.empty() || p != bytes.size()));
    if (framing.error && !bytes.empty())
        fuzzCheck(framing.error->offset >= p && framing.error->offset <= p + 5);
    const auto container = ddd::readTlvRecords(bytes);
    if (const auto* c = std::get_if<ddd::TlvContainer>(&container)) {
        fuzzCheck(!framing.error && c->records.size() == records && c->hasGen2Appendix == gen2);
        if (!c->records.empty()) {
            const auto& last = c->records.back();
            fuzzCheck(last.value + last.length == bytes.data() + bytes.size());
        }
    } else {
        fuzzCheck(framing.error &&
                  framing.error->offset == std::get<ddd::ParseError>(container).offset);
    }
}

int run(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    const auto parsed = ddd::parseCardDownload(bytes);
    if (const auto* card = std::get_if<ddd::DriverCardFile>(&parsed)) {
        checkCard(*card, bytes);
        (void)ddd::cardTypeFromTlv(card->records);
    }
    checkFraming(bytes);
    const ddd::TlvFraming framing = ddd::frameTlvRecords(bytes);
    if (framing.error || !framing.hasApplicationData)
        fuzzCheck(std::get_if<ddd::DriverCardFile>(&parsed) == nullptr);
    (void)ddd::companyCardIdentity(bytes);
    (void)ddd::workshopCardIdentity(bytes);
    (void)ddd::isGen1VuDownload(bytes);

    // The decoders straight on the bytes, so the fuzzer reaches them without a container.
    for (bool gen2 : {false, true}) {
        (void)ddd::decodeVehiclesUsed(bytes, gen2);
        (void)ddd::decodePlaces(bytes, gen2);
        (void)ddd::decodeSpecificConditions(bytes, gen2);
    }
    (void)ddd::decodeDriverActivityData(bytes);
    (void)ddd::decodeEventsOrFaults(bytes, size == 0 ? 0 : data[0] % 12);
    (void)ddd::decodeApplicationIdentification(bytes);
    (void)ddd::decodeIdentification(bytes);
    (void)ddd::decodeDrivingLicenceInfo(bytes);
    (void)ddd::decodeControlActivityData(bytes);
    (void)ddd::decodeCurrentUsage(bytes);
    (void)ddd::decodeCardDownload(bytes);
    return 0;
}

}  // namespace card_download_fuzz
