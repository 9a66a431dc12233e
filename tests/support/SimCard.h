#pragma once

// A simulated tachograph card for the virtual reader (vpcd): it connects to the reader's port
// on 127.0.0.1, speaks vpcd's framing (2-byte big-endian length; one-byte control messages) and
// answers SELECT by name and FID, READ BINARY (B0 and B1 with the 54/53 objects), PERFORM HASH
// and PSO signature from its elementary files, with scripted faults.

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "tests/support/CardWriter.h"

namespace ddd::testing {

struct SimEf {
    Bytes data;
    std::optional<Bytes> signature;  // answered to PSO after the EF was selected
};
using SimApplication = std::map<std::uint16_t, SimEf>;

struct SimCardScript {
    std::optional<SimApplication> gen1;  // 0xFF "TACHO"
    std::optional<SimApplication> gen2;  // 0xFF "SMRDT"
    // Answers with more data than this come in pieces, each but the last with 61xx (0: never).
    std::size_t responseChunk = 0;
    // A READ BINARY (B0) asking for more than the file still holds is first answered 6Cxx.
    bool wrongLength = false;
    // The last part of a file comes with 6282 instead of 9000.
    bool endOfFile6282 = false;
    // The card leaves the reader (its connection closes) when command N+1 arrives (0: never).
    std::size_t pullAfter = 0;
    // The card stays in the reader but answers nothing from command N+1 on (0: never).
    std::size_t silentAfter = 0;
};

// The EFs of a card download: appendix 0/1 records become the first-generation application,
// 2/3 the second.
SimCardScript simScriptFromDownload(const Bytes& download);

class SimCard {
  public:
    // Connects to vpcd's port on 127.0.0.1 and serves on a thread of its own; throws when
    // nothing listens.
    SimCard(SimCardScript script, std::uint16_t port);
    SimCard(const SimCard&) = delete;
    SimCard& operator=(const SimCard&) = delete;
    ~SimCard();

    // Pulls the card: closes the connection.
    void remove();
    // Serves another script from the next command on, as if another card were in the reader
    // (the reader is not told; each read selects its applications anew).
    void load(SimCardScript script);
    // False once the connection has closed.
    bool inserted() const { return !closed_; }
    // The command APDUs received so far (control messages not included).
    std::vector<Bytes> commands() const;

  private:
    void serve();
    void serveFrames();
    Bytes answer(const Bytes& command);
    Bytes respond(Bytes data, std::uint16_t status);

    SimCardScript script_;
    int fd_ = -1;
    std::thread thread_;
    std::atomic<bool> closed_{false};
    mutable std::mutex mutex_;
    std::vector<Bytes> commands_;
    const SimApplication* application_ = nullptr;
    const SimEf* ef_ = nullptr;
    Bytes pending_;  // data still to fetch with GET RESPONSE
    std::uint16_t pendingStatus_ = 0;
};

}  // namespace ddd::testing
