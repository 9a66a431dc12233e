#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ddd/archive/Section.h"
#include "ddd/tacho/CardDownload.h"
#include "ddd/tacho/CardFileShape.h"
#include "ddd/tacho/Verdict.h"

// The payloads of the two smaller sections: "fleetcard" (a card's identity, its last card
// download and its newest recorded activity, for the deadline and retention overviews) and "verify"
// (the outcome of a signature check, kept under the file's change time).
namespace ddd::archive {

// The schema of the "fleetcard" section. 2: a file of more than one download is no card's
// download (it was stored before as the card it begins with). 3: such a file, and a download
// followed by bytes of no record, keeps why it gives no card. 4: zero bytes after a download, of
// any count, make it so too (read before as the card's download). 5: the entries are kept under
// a mark that holds the change time, and a card's entry keeps whether its check fails; zero
// bytes or records of identifier 0000 before or among its records set a file aside too. 6: such
// a file keeps that its bytes of no record stand before or among its records (kept before as
// bytes after it).
inline constexpr std::uint32_t kFleetCardSchema = 6;

struct FleetCardFacts {
    bool card = false;
    std::string driverKey;
    std::string surname;
    std::string firstNames;
    std::string cardNumber;
    std::optional<std::int64_t> lastCardDownload;
    // The newest activity change the download records (of either generation): the card was
    // read no earlier than that, whatever time it stores for its last download.
    std::optional<std::int64_t> newestActivity;
    // Why a file that gives no card is set aside: it holds more than one download, or bytes of no
    // record follow the download; none for a file that is simply no card's download.
    CardFileFault setAside = CardFileFault::none;
    // A card's download whose signature check fails (sign::checkFails): changed after it was
    // made. Beside a download of the card whose check does not fail it is set aside.
    bool checkFails = false;
    friend bool operator==(const FleetCardFacts&, const FleetCardFacts&) = default;
};

// The fleet facts of a parsed card: the second-generation identification when present, else
// the first-generation one; the last card download under the same preference, 0 and
// 0xFFFFFFFF meaning none; the newest activity over both generations.
FleetCardFacts fleetCardFactsOf(const DriverCardFile& card);

// The later of the stored last card download and the newest recorded activity; none when the
// download holds neither.
std::optional<std::int64_t> lastDownloadShown(const FleetCardFacts& facts);

Section::Payload encodeFleetCardFacts(const FleetCardFacts& facts, Section::Pools& pools);
bool decodeFleetCardPayload(const Section::Payload& payload, const Section::ReadLock& lock,
                            FleetCardFacts& facts);
bool fleetCardPoolUse(const Section::Payload& payload, const Section::BlobLookup& blobOf,
                      std::vector<unsigned>& used);

struct VerifyFacts {
    std::string kind;
    std::string status;
    std::uint32_t verdict = 0;
    bool rootAnchored = false;
    bool gen1Only = false;
    bool damagedCard = false;
    std::vector<std::string> missingRecords;
    bool certificatesMismatched = false;
    friend bool operator==(const VerifyFacts&, const VerifyFacts&) = default;
};

VerifyFacts verifyFactsOf(const FileVerification& verification);
// The verification the facts were taken from: all that its reply shows.
FileVerification verificationOfFacts(const VerifyFacts& facts);
std::string encodeVerifyPayload(const VerifyFacts& facts);
bool decodeVerifyPayload(std::string_view bytes, VerifyFacts& facts);
// A decoded record that may be answered from: a known verdict and a status with an
// explanation.
bool isUsableVerdict(const VerifyFacts& facts);

}  // namespace ddd::archive
