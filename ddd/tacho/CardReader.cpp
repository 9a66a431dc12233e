#include "ddd/tacho/CardReader.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "ddd/common/PageSentences.h"
#include "ddd/platform/Pcsc.h"

namespace ddd::cardreader {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint16_t kOk = 0x9000;
constexpr std::uint16_t kEndOfFile = 0x6282;
// The largest value a record's 2-byte length can carry as an EF; longer values are not written.
constexpr std::size_t kMaxRecordValue = 0xFFFE;
// Reading with the odd instruction stops once the file has grown beyond this.
constexpr std::size_t kMaxEfBytes = 0xFFFFF;
constexpr std::size_t kEvenBlock = 255;
constexpr std::uint32_t kLastEvenOffset = 0x7FFF;
constexpr int kMaxTransmissions = 32;
// How long a failed exchange waits for the reader to report the card gone.
constexpr int kRemovalWaitMs = 2000;

constexpr std::array<std::uint8_t, 6> kGen1Aid = {0xFF, 'T', 'A', 'C', 'H', 'O'};
constexpr std::array<std::uint8_t, 6> kGen2Aid = {0xFF, 'S', 'M', 'R', 'D', 'T'};

// The card download file (050E) is read and signed like the others, as a download holds it; it
// is never written: the read leaves the card as it was.
constexpr EfEntry kGen1List[] = {
    {0xC100, false}, {0xC108, false}, {0x0501, true}, {0x0520, true}, {0x050E, true},
    {0x0521, true},  {0x0502, true},  {0x0503, true}, {0x0504, true}, {0x0505, true},
    {0x0506, true},  {0x0507, true},  {0x0508, true}, {0x0522, true},
};
constexpr EfEntry kGen2List[] = {
    {0xC100, false}, {0xC101, false}, {0xC108, false}, {0xC109, false}, {0x0501, true},
    {0x0525, true},  {0x0520, true},  {0x050E, true},  {0x0521, true},  {0x0502, true},
    {0x0503, true},  {0x0504, true},  {0x0505, true},  {0x0506, true},  {0x0507, true},
    {0x0508, true},  {0x0522, true},  {0x0523, true},  {0x0524, true},  {0x0526, true},
    {0x0527, true},  {0x0528, true},  {0x0529, true},  {0x0530, true},
};

struct CommandResponse {
    Bytes data;
    std::uint16_t status = 0;  // SW1 SW2; 0 when none came
};

// One command with the card's follow-ups: 61xx fetches the rest with GET RESPONSE, 6Cxx sends
// the command again with the length the card asked for. A failed exchange or one without a
// status word may be a card pulled out, so the reader is asked before the link counts as
// failed; an empty answer is never data.
CommandResponse transmitApdu(CardLink& link, std::span<const std::uint8_t> command,
                             ReadFlags& flags) {
    CommandResponse response;
    Bytes current(command.begin(), command.end());
    Bytes raw;
    for (int sent = 0; sent < kMaxTransmissions; ++sent) {
        const std::uint32_t rc = link.transmit(current, raw);
        if (rc == platform::kPcscRemovedCard || rc == platform::kPcscNoSmartcard) {
            flags.cardRemoved = true;
            return response;
        }
        if (rc != platform::kPcscSuccess || raw.size() < 2) {
            (link.cardGone() ? flags.cardRemoved : flags.linkFailed) = true;
            return response;
        }
        const std::uint8_t sw1 = raw[raw.size() - 2];
        const std::uint8_t sw2 = raw[raw.size() - 1];
        if (sw1 == 0x6C) {
            response.data.clear();
            current.back() = sw2;
            continue;
        }
        response.data.insert(response.data.end(), raw.begin(), raw.end() - 2);
        if (sw1 == 0x61) {
            current = {0x00, 0xC0, 0x00, 0x00, sw2};
            continue;
        }
        response.status = static_cast<std::uint16_t>(sw1 << 8 | sw2);
        return response;
    }
    flags.linkFailed = true;
    return response;
}

CommandResponse selectApplication(CardLink& link, std::span<const std::uint8_t, 6> aid,
                                  ReadFlags& flags) {
    Bytes command = {0x00, 0xA4, 0x04, 0x0C, 0x06};
    command.insert(command.end(), aid.begin(), aid.end());
    return transmitApdu(link, command, flags);
}

void appendTlvRecord(Bytes& out, std::uint16_t fid, std::uint8_t appendix,
                     std::span<const std::uint8_t> value) {
    if (value.size() > kMaxRecordValue) return;
    out.push_back(static_cast<std::uint8_t>(fid >> 8));
    out.push_back(static_cast<std::uint8_t>(fid));
    out.push_back(appendix);
    out.push_back(static_cast<std::uint8_t>(value.size() >> 8));
    out.push_back(static_cast<std::uint8_t>(value.size()));
    out.insert(out.end(), value.begin(), value.end());
}

ParseError readFailure(const char* message) { return ParseError{0, message}; }

// The content of one odd-instruction answer: tag 53 with a length of one byte, 81 xx or
// 82 xx xx, cut to what the answer holds. Empty when the answer has no such object.
std::span<const std::uint8_t> offsetDataObject(const Bytes& data) {
    if (data.size() < 2 || data[0] != 0x53) return {};
    std::size_t length = 0, header = 0;
    if (data[1] < 0x80) {
        length = data[1];
        header = 2;
    } else if (data[1] == 0x81 && data.size() >= 3) {
        length = data[2];
        header = 3;
    } else if (data[1] == 0x82 && data.size() >= 4) {
        length = static_cast<std::size_t>(data[2]) << 8 | data[3];
        header = 4;
    } else {
        return {};
    }
    length = std::min(length, data.size() - header);
    return {data.data() + header, length};
}

// Reads the selected EF from offset 0: 255-byte blocks with the even instruction up to offset
// 32,767, then the odd instruction with an offset data object. False when the flags stopped it.
bool readBinary(CardLink& link, Bytes& buffer, ReadFlags& flags) {
    std::uint32_t offset = 0;
    for (;;) {
        if (offset > kLastEvenOffset) break;
        const std::uint8_t command[] = {0x00, 0xB0, static_cast<std::uint8_t>(offset >> 8),
                                        static_cast<std::uint8_t>(offset), 0xFF};
        const CommandResponse r = transmitApdu(link, command, flags);
        if (flags.stopped()) return false;
        if (r.status == kEndOfFile) {
            buffer.insert(buffer.end(), r.data.begin(), r.data.end());
            return true;
        }
        if (r.status != kOk || r.data.empty()) return true;
        buffer.insert(buffer.end(), r.data.begin(), r.data.end());
        if (r.data.size() != kEvenBlock) return true;
        offset += kEvenBlock;
    }
    while (buffer.size() <= kMaxEfBytes) {
        std::uint8_t offsetBytes = offset > 0xFFFF ? 3 : offset > 0xFF ? 2 : 1;
        Bytes command = {0x00, 0xB1,       0x00, 0x00, static_cast<std::uint8_t>(offsetBytes + 2),
                         0x54, offsetBytes};
        for (int shift = (offsetBytes - 1) * 8; shift >= 0; shift -= 8)
            command.push_back(static_cast<std::uint8_t>(offset >> shift));
        command.push_back(0x00);
        const CommandResponse r = transmitApdu(link, command, flags);
        if (flags.stopped()) return false;
        if (r.status != kOk && r.status != kEndOfFile) return true;
        const auto content = offsetDataObject(r.data);
        if (content.empty()) return true;
        buffer.insert(buffer.end(), content.begin(), content.end());
        if (r.status == kEndOfFile) return true;
        offset += static_cast<std::uint32_t>(content.size());
    }
    return true;
}

// Reads one application's list after its selection; true when the list was read.
bool readApplication(CardLink& link, std::span<const std::uint8_t, 6> aid,
                     std::span<const EfEntry> list, std::uint8_t dataAppendix, Bytes& out,
                     ReadFlags& flags) {
    const CommandResponse selected = selectApplication(link, aid, flags);
    if (selected.status != kOk || flags.stopped()) return false;
    readEfList(link, list, dataAppendix, static_cast<std::uint8_t>(dataAppendix + 1), out, flags);
    return true;
}

// What the caller of a read and the thread that talks to the service share: the stop request,
// how far the read got, and its result once there is one.
struct ReadState {
    std::atomic<bool> stop{false};
    std::atomic<bool> awaitingTransaction{false};
    std::mutex mutex;
    std::condition_variable done;
    std::optional<std::variant<Bytes, ParseError>> result;
};

// The card behind the service's connection. A failed exchange waits for the reader's state; a
// stopped read sends nothing more.
class PcscLink final : public CardLink {
  public:
    PcscLink(platform::PcscContext& context, platform::PcscCard& card, const std::string& reader,
             const ReadState& state)
        : context_(context), card_(card), reader_(reader), state_(state) {}
    std::uint32_t transmit(std::span<const std::uint8_t> command, Bytes& response) override {
        if (state_.stop.load()) return platform::kPcscTimeout;
        return card_.transmit(command, response);
    }
    bool cardGone() override {
        if (state_.stop.load()) return false;
        return context_.waitForCard(reader_, false, kRemovalWaitMs) == platform::kPcscSuccess;
    }

  private:
    platform::PcscContext& context_;
    platform::PcscCard& card_;
    const std::string& reader_;
    const ReadState& state_;
};

// The read itself, on the thread that talks to the service.
std::variant<Bytes, ParseError> readInReader(const std::string& reader, ReadState& state) {
    platform::PcscContext context;
    if (context.establish() != platform::kPcscSuccess)
        return readFailure(sentence::kNoCardService);
    platform::PcscCard card;
    // The service holds a connection back while another program's transaction runs.
    state.awaitingTransaction = true;
    const std::uint32_t connected = card.connect(context, reader, false);
    state.awaitingTransaction = false;
    if (connected == platform::kPcscNoSmartcard || connected == platform::kPcscRemovedCard)
        return readFailure(sentence::kInsertCard);
    if (connected == platform::kPcscSharingViolation)
        return readFailure(sentence::kCardInUse);
    if (connected != platform::kPcscSuccess)
        return readFailure(sentence::kCardUnreadable);
    // Keeps other programs that share the reader from sending commands between our steps. The
    // service waits as long as another program holds the card; the caller's time limit ends that.
    state.awaitingTransaction = true;
    card.beginTransaction();
    state.awaitingTransaction = false;
    if (state.stop.load()) return readFailure("Kartenlesen fehlgeschlagen.");
    PcscLink link(context, card, reader, state);
    auto result = readCardApplications(link);
    card.endTransaction();
    return result;
}

// Starts the read on its own thread: a call into the service may not return (a reader that
// stops answering, a transaction held elsewhere), and the caller must answer the office anyway.
// The thread owns what it uses and ends by itself once the call returns.
std::shared_ptr<ReadState> startRead(const std::string& reader) {
    auto state = std::make_shared<ReadState>();
    std::thread([state, reader] {
        std::variant<Bytes, ParseError> result = readFailure("Kartenlesen fehlgeschlagen.");
        try {
            result = readInReader(reader, *state);
        } catch (...) {
        }
        const std::lock_guard<std::mutex> lock(state->mutex);
        state->result = std::move(result);
        state->done.notify_all();
    }).detach();
    return state;
}

}  // namespace

std::span<const EfEntry> gen1EfList() { return kGen1List; }
std::span<const EfEntry> gen2EfList() { return kGen2List; }

void readEfList(CardLink& link, std::span<const EfEntry> list, std::uint8_t dataAppendix,
                std::uint8_t signatureAppendix, Bytes& out, ReadFlags& flags) {
    for (const EfEntry& entry : list) {
        if (flags.stopped()) return;
        const std::uint8_t select[] = {0x00,
                                       0xA4,
                                       0x02,
                                       0x0C,
                                       0x02,
                                       static_cast<std::uint8_t>(entry.fid >> 8),
                                       static_cast<std::uint8_t>(entry.fid)};
        const CommandResponse selected = transmitApdu(link, select, flags);
        if (flags.stopped()) return;
        if (selected.status != kOk) continue;
        if (entry.hashAndSign) {
            const std::uint8_t hash[] = {0x80, 0x2A, 0x90, 0x00};
            transmitApdu(link, hash, flags);
            if (flags.stopped()) return;
        }
        Bytes buffer;
        if (!readBinary(link, buffer, flags)) return;
        if (buffer.empty()) continue;
        appendTlvRecord(out, entry.fid, dataAppendix, buffer);
        if (!entry.hashAndSign) continue;
        const std::uint8_t sign[] = {0x00, 0x2A, 0x9E, 0x9A, 0x00};
        const CommandResponse signature = transmitApdu(link, sign, flags);
        if (flags.stopped()) return;
        if (signature.status == kOk && !signature.data.empty())
            appendTlvRecord(out, entry.fid, signatureAppendix, signature.data);
    }
}

std::variant<Bytes, ParseError> readCardApplications(CardLink& link) {
    Bytes out;
    ReadFlags flags;
    bool listRead = readApplication(link, kGen1Aid, kGen1List, 0, out, flags);
    if (!flags.stopped()) listRead |= readApplication(link, kGen2Aid, kGen2List, 2, out, flags);
    if (flags.cardRemoved) return readFailure(sentence::kCardRemoved);
    // The files read before the link broke are part of the card only: analysed alone they would
    // show a driver without the days that were not read.
    if (flags.linkFailed) {
        return readFailure(listRead ? sentence::kCardReadIncomplete : sentence::kCardUnreadable);
    }
    if (!listRead) return readFailure(sentence::kNoDriverCard);
    if (out.empty()) return readFailure(sentence::kCardWithoutDriverData);
    return out;
}

std::vector<std::string> listReaders() {
    platform::PcscContext context;
    std::vector<std::string> names;
    if (context.establish() != platform::kPcscSuccess) return names;
    if (context.listReaders(names) != platform::kPcscSuccess) names.clear();
    return names;
}

bool cardServiceRunning() {
    platform::PcscContext context;
    return context.establish() == platform::kPcscSuccess;
}

std::variant<Bytes, ParseError> readDriverCard(const std::string& reader,
                                               const ReadLimits& limits) {
    if (reader.empty()) return readFailure(sentence::kNoReaderChosen);
    using Clock = std::chrono::steady_clock;
    constexpr auto kPoll = std::chrono::milliseconds(100);
    const Clock::time_point deadline = Clock::now() + limits.timeLimit;
    const std::shared_ptr<ReadState> state = startRead(reader);
    std::unique_lock<std::mutex> lock(state->mutex);
    while (!state->result) {
        const Clock::time_point now = Clock::now();
        if (now >= deadline) {
            state->stop = true;
            return readFailure(state->awaitingTransaction.load()
                                   ? sentence::kCardInUse
                                   : sentence::kReaderSilent);
        }
        if (limits.cancelled && limits.cancelled()) {
            state->stop = true;
            return readFailure("Kartenlesen fehlgeschlagen.");
        }
        state->done.wait_until(lock, std::min(deadline, now + kPoll));
    }
    return std::move(*state->result);
}

}  // namespace ddd::cardreader
