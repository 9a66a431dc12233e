/*
 * Plays the card's side of a vpcd connection: a thread reads length-prefixed frames from a
 * loopback socket, turns each command into status-terminated bytes and sends them back. The script
 * supplies both the file contents and the faults. Selecting an application and then an EF leaves
 * pointers into that script, which later reads and signature requests use. One mutex covers the
 * script, the selection, the unfetched data and the command log, so a test can swap cards or read
 * the log between two commands.
 */
#include "tests/support/SimCard.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>

#include "ddd/tacho/CardContainer.h"

namespace ddd::testing {
namespace {

// T=1 only, no historical bytes.
const Bytes kAtr = {0x3B, 0x80, 0x80, 0x01, 0x01};
const Bytes kGen1Aid = {0xFF, 'T', 'A', 'C', 'H', 'O'};
const Bytes kGen2Aid = {0xFF, 'S', 'M', 'R', 'D', 'T'};
// Content bytes per odd-instruction answer: with the 53 81 xx header it fills 256 bytes.
constexpr std::size_t kOddChunk = 253;

// Loops because TCP may deliver a frame in fragments. False means the peer closed, the socket
// failed or remove() shut it down, and this is how the serving thread learns to end.
bool readAll(int fd, std::uint8_t* out, std::size_t length) {
    std::size_t done = 0;
    while (done < length) {
        // Delayed acknowledgements would hold every exchange back by tens of milliseconds, and
        // the kernel turns quick acknowledgement off again by itself.
        const int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_QUICKACK, &one, sizeof one);
        const ssize_t n = ::recv(fd, out + done, length - done, 0);
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Sends length and payload in one call: a full odd read of 256 bytes plus status is 258 bytes,
// prefixed 01 02. MSG_NOSIGNAL turns a write to a closed connection into a failed send instead of
// a SIGPIPE that would kill the test process.
bool sendFrame(int fd, const Bytes& payload) {
    Bytes frame = {static_cast<std::uint8_t>(payload.size() >> 8),
                   static_cast<std::uint8_t>(payload.size())};
    frame.insert(frame.end(), payload.begin(), payload.end());
    return ::send(fd, frame.data(), frame.size(), MSG_NOSIGNAL) ==
           static_cast<ssize_t>(frame.size());
}

Bytes withStatus(Bytes data, std::uint16_t status) {
    data.push_back(static_cast<std::uint8_t>(status >> 8));
    data.push_back(static_cast<std::uint8_t>(status));
    return data;
}

}  // namespace

SimCardScript simScriptFromDownload(const Bytes& download) {
    auto split = readTlvRecords(download);
    if (!std::holds_alternative<TlvContainer>(split))
        throw std::runtime_error("the served download does not split into records");
    SimCardScript script;
    // Appendix 0 and 2 carry data, 1 and 3 the signature of the same FID, so both land in one
    // SimEf whichever comes first. A repeated record replaces the earlier one. A generation
    // without records stays unset, and selecting it later fails with 6A82.
    for (const TlvRecord& record : std::get<TlvContainer>(split).records) {
        auto& application = record.appendix < 2 ? script.gen1 : script.gen2;
        if (!application) application.emplace();
        SimEf& ef = (*application)[record.fid];
        const auto bytes = record.bytes();
        if (record.appendix % 2 == 0)
            ef.data.assign(bytes.begin(), bytes.end());
        else
            ef.signature = Bytes(bytes.begin(), bytes.end());
    }
    return script;
}

SimCard::SimCard(SimCardScript script, std::uint16_t port) : script_(std::move(script)) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) throw std::runtime_error("socket");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The destructor does not run when a constructor throws, so the descriptor is closed here by
    // hand.
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd_);
        throw std::runtime_error("no virtual reader listens on port " + std::to_string(port));
    }
    const int one = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    // Started last, since the thread uses the connected socket and the members at once.
    thread_ = std::thread([this] { serve(); });
}

// The order matters: the shutdown wakes a blocked recv, the join waits for the thread to finish,
// and only then is the descriptor closed, so the thread can't touch a number already reused.
SimCard::~SimCard() {
    remove();
    if (thread_.joinable()) thread_.join();
    ::close(fd_);
}

// Takes no lock, because serveFrames calls it while holding the mutex. inserted() turns false only
// once the serving thread has noticed the shutdown.
void SimCard::remove() { ::shutdown(fd_, SHUT_RDWR); }

// The selection points into the old script's maps, so it is cleared together with them. The log
// restarts too, which makes pullAfter and silentAfter count from the new card.
void SimCard::load(SimCardScript script) {
    std::lock_guard lock(mutex_);
    script_ = std::move(script);
    commands_.clear();
    application_ = nullptr;
    ef_ = nullptr;
    pending_.clear();
}

std::vector<Bytes> SimCard::commands() const {
    std::lock_guard lock(mutex_);
    return commands_;
}

void SimCard::serve() {
    serveFrames();
    closed_ = true;
}

void SimCard::serveFrames() {
    for (;;) {
        std::uint8_t header[2];
        if (!readAll(fd_, header, 2)) return;
        Bytes message(static_cast<std::size_t>(header[0]) << 8 | header[1]);
        if (!readAll(fd_, message.data(), message.size())) return;
        // Taken only after a whole frame has arrived, so load() and commands() never wait for the
        // reader to send something.
        std::lock_guard lock(mutex_);
        if (message.size() == 1) {
            // Control messages: 0 off, 1 on, 2 reset, 4 asks for the ATR.
            if (message[0] == 4 && !sendFrame(fd_, kAtr)) return;
            // Power off and reset lose the selection, as on a real card; neither is answered.
            if (message[0] == 0 || message[0] == 2) application_ = nullptr, ef_ = nullptr;
            continue;
        }
        // Logged before the fault checks, so the command that pulls the card or goes unanswered
        // still shows in commands(). With pullAfter 2, the third command is logged and closes the
        // connection.
        commands_.push_back(message);
        if (script_.pullAfter != 0 && commands_.size() > script_.pullAfter) {
            remove();
            return;
        }
        if (script_.silentAfter != 0 && commands_.size() > script_.silentAfter) continue;
        if (!sendFrame(fd_, answer(message))) return;
    }
}

// Splits long answers into 61xx pieces when the script asks for it.
Bytes SimCard::respond(Bytes data, std::uint16_t status) {
    // With a responseChunk of 100, 250 bytes go out as 100 with 6196, as 150 (0x96) remain. The
    // real status is kept for the last piece. More than 255 remaining bytes are announced as 61FF.
    if (script_.responseChunk == 0 || data.size() <= script_.responseChunk)
        return withStatus(std::move(data), status);
    pending_.assign(data.begin() + static_cast<std::ptrdiff_t>(script_.responseChunk), data.end());
    pendingStatus_ = status;
    data.resize(script_.responseChunk);
    return withStatus(std::move(data), static_cast<std::uint16_t>(
                                           0x6100 | std::min<std::size_t>(pending_.size(), 0xFF)));
}

Bytes SimCard::answer(const Bytes& c) {
    if (c.size() < 4) return withStatus({}, 0x6700);
    const std::uint8_t cla = c[0], ins = c[1], p1 = c[2], p2 = c[3];
    if (cla == 0x00 && ins == 0xC0) {
        // Le 0 or no Le asks for 256 bytes. The size of this piece follows Le, not responseChunk.
        const std::size_t want = c.size() > 4 && c[4] != 0 ? c[4] : 256;
        const std::size_t take = std::min(want, pending_.size());
        Bytes part(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(take));
        pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(take));
        if (!pending_.empty())
            return withStatus(
                std::move(part),
                static_cast<std::uint16_t>(0x6100 | std::min<std::size_t>(pending_.size(), 0xFF)));
        return withStatus(std::move(part), pendingStatus_);
    }
    // Any command other than GET RESPONSE gives up the rest of an earlier answer.
    pending_.clear();
    if (cla == 0x00 && ins == 0xA4 && p1 == 0x04) {
        const Bytes aid(c.begin() + 5, c.end());
        const std::optional<SimApplication>* wanted = aid == kGen1Aid   ? &script_.gen1
                                                      : aid == kGen2Aid ? &script_.gen2
                                                                        : nullptr;
        // Selecting an application drops the EF even when the name is unknown, so a later read
        // can't reach the previous application's file.
        ef_ = nullptr;
        application_ = wanted && *wanted ? &**wanted : nullptr;
        return withStatus({}, application_ ? 0x9000 : 0x6A82);
    }
    if (cla == 0x00 && ins == 0xA4 && p1 == 0x02 && c.size() >= 7) {
        ef_ = nullptr;
        if (!application_) return withStatus({}, 0x6A82);
        const auto found = application_->find(static_cast<std::uint16_t>(c[5] << 8 | c[6]));
        if (found == application_->end()) return withStatus({}, 0x6A82);
        ef_ = &found->second;
        return withStatus({}, 0x9000);
    }
    // Nothing is hashed: the command succeeds whenever an EF is selected, and the signature
    // request below answers the stored bytes without requiring it first.
    if (cla == 0x80 && ins == 0x2A) return withStatus({}, ef_ ? 0x9000 : 0x6985);
    if (cla == 0x00 && ins == 0x2A && p1 == 0x9E) {
        if (!ef_ || !ef_->signature) return withStatus({}, 0x6A88);
        return respond(*ef_->signature, 0x9000);
    }
    if (cla == 0x00 && (ins == 0xB0 || ins == 0xB1)) {
        if (!ef_) return withStatus({}, 0x6986);
        std::size_t offset = 0, want = 0;
        if (ins == 0xB0) {
            // P1 and P2 give 15 bits, so B0 reaches offsets up to 32767; B1 carries one to three
            // offset bytes in a 54 object, such as 54 02 80 00 for 32768.
            offset = static_cast<std::size_t>(p1 & 0x7F) << 8 | p2;
            want = c.size() > 4 && c[4] != 0 ? c[4] : 256;
        } else {
            if (c.size() < 7 || c[5] != 0x54 || c[6] < 1 || c[6] > 3 || c.size() < 7u + c[6])
                return withStatus({}, 0x6A80);
            for (std::size_t i = 0; i < c[6]; ++i) offset = offset << 8 | c[7 + i];
            want = kOddChunk;
        }
        const Bytes& data = ef_->data;
        // An empty file answers this even at offset 0.
        if (offset >= data.size()) return withStatus({}, 0x6B00);
        const std::size_t left = data.size() - offset;
        // With 40 bytes left, a read with Le 0 gets 6C28, and its repetition with Le 28 is served.
        // As want is at most 256, the remainder here always fits the status's low byte.
        if (ins == 0xB0 && script_.wrongLength && want > left && c[4] != left)
            return withStatus({}, static_cast<std::uint16_t>(0x6C00 | (left & 0xFF)));
        const std::size_t take = std::min(want, left);
        Bytes part(data.begin() + static_cast<std::ptrdiff_t>(offset),
                   data.begin() + static_cast<std::ptrdiff_t>(offset + take));
        const std::uint16_t status = script_.endOfFile6282 && take == left ? 0x6282 : 0x9000;
        if (ins == 0xB0) return respond(std::move(part), status);
        Bytes object = {0x53};
        // Lengths from 128 need the 81 prefix: 100 bytes start 53 64, 200 bytes 53 81 C8.
        if (take >= 0x80) object.push_back(0x81);
        object.push_back(static_cast<std::uint8_t>(take));
        object.insert(object.end(), part.begin(), part.end());
        return respond(std::move(object), status);
    }
    return withStatus({}, 0x6D00);
}

}  // namespace ddd::testing
