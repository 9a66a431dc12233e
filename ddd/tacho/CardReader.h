#pragma once

// Reading a driver card in a smart-card reader into the bytes of a card download: per card
// generation the tachograph application is selected, then every elementary file is selected,
// hashed, read and signed, and written as (FID, appendix, length, value) records.

#include <chrono>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "ddd/tacho/CardContainer.h"

namespace ddd::cardreader {

// The way to one card: the service behind it is not seen by the command logic.
class CardLink {
  public:
    virtual ~CardLink() = default;
    // Sends one command APDU; response receives every byte answered (data and status word).
    // Returns the smart-card service's code, 0 on success.
    virtual std::uint32_t transmit(std::span<const std::uint8_t> command,
                                   std::vector<std::uint8_t>& response) = 0;
    // Asked after an exchange that failed or came back without a status word: true when the
    // card has left the reader (may wait a moment for the reader to notice).
    virtual bool cardGone() = 0;
};

// Status of the commands of one card read; both stop all further commands.
struct ReadFlags {
    bool cardRemoved = false;
    bool linkFailed = false;
    bool stopped() const { return cardRemoved || linkFailed; }
};

// One elementary file of an application: its FID and whether it is hashed and signed.
struct EfEntry {
    std::uint16_t fid = 0;
    bool hashAndSign = false;
};
std::span<const EfEntry> gen1EfList();
std::span<const EfEntry> gen2EfList();

// Reads every EF of the list into `out` as records of the data appendix, each signed one
// followed by its signature record under the signature appendix.
void readEfList(CardLink& link, std::span<const EfEntry> list, std::uint8_t dataAppendix,
                std::uint8_t signatureAppendix, std::vector<std::uint8_t>& out, ReadFlags& flags);

// Both applications of the card behind the link: the download bytes, or a German message for
// the office (offset 0). A read that lost the link part-way is a failure, never the files read
// until then.
std::variant<std::vector<std::uint8_t>, ParseError> readCardApplications(CardLink& link);

// The names of the readers of the computer in the service's order; empty when there is none or
// the service cannot be reached.
std::vector<std::string> listReaders();

// Whether the smart-card service answers (no readers and no service are different troubles).
bool cardServiceRunning();


// The bounds of one card read.
struct ReadLimits {
    // From the start of the read: a transaction another program holds, or a reader that stops
    // answering, ends the read with a message once this has passed.
    std::chrono::milliseconds timeLimit{30000};
    // Asked a few times a second while the read runs; true ends it at once (the window closes,
    // a newer request takes over).
    std::function<bool()> cancelled;
};

// Reads the driver card in the named reader. Blocks until the read ends, at the latest at its
// time limit or soon after `cancelled` says so: the service's calls run on a thread of their
// own, which is left to end by itself when one of them does not return in time.
std::variant<std::vector<std::uint8_t>, ParseError> readDriverCard(const std::string& reader,
                                                                   const ReadLimits& limits = {});

}  // namespace ddd::cardreader
