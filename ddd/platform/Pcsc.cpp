/*
 * Wraps the smart-card service in two owners: a context, which lists readers and waits for
 * changes, and a card connection, which exchanges commands. A context must be established before
 * it is used, and a card connected through it before transactions or transmit. The waits turn
 * their timeout into one fixed deadline, so repeated status changes do not extend it.
 */
#include "ddd/platform/Pcsc.h"

#include <winscard.h>
#include <wintypes.h>

#include <chrono>
#include <cstring>
#include <utility>

namespace ddd::platform {
namespace {

// LONG is 64 bits wide on 64-bit Linux; keeping the low 32 bits makes the codes compare equal to
// the kPcsc constants.
std::uint32_t code(LONG rc) { return static_cast<std::uint32_t>(rc); }

using Clock = std::chrono::steady_clock;

DWORD remainingMs(Clock::time_point until) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
    // A passed deadline gives 0, as a negative count would turn into a huge unsigned wait.
    return left > 0 ? static_cast<DWORD>(left) : 0;
}

}  // namespace

// The source is left invalid, so its destructor does not release the context a second time.
PcscContext::PcscContext(PcscContext&& other) noexcept
    : handle_(std::exchange(other.handle_, 0)), valid_(std::exchange(other.valid_, false)) {}

PcscContext& PcscContext::operator=(PcscContext&& other) noexcept {
    if (this != &other) {
        if (valid_) SCardReleaseContext(handle_);
        handle_ = std::exchange(other.handle_, 0);
        valid_ = std::exchange(other.valid_, false);
    }
    return *this;
}

PcscContext::~PcscContext() {
    if (valid_) SCardReleaseContext(handle_);
}

std::uint32_t PcscContext::establish() {
    // A second call keeps the context already held.
    if (valid_) return kPcscSuccess;
    SCARDCONTEXT context = 0;
    const LONG rc = SCardEstablishContext(SCARD_SCOPE_SYSTEM, nullptr, nullptr, &context);
    if (rc != SCARD_S_SUCCESS) return code(rc);
    handle_ = context;
    valid_ = true;
    return kPcscSuccess;
}

std::uint32_t PcscContext::listReaders(std::vector<std::string>& names) const {
    names.clear();
    DWORD length = 0;
    // The first call only asks for the length of the list, the second fills the buffer.
    LONG rc = SCardListReaders(handle_, nullptr, nullptr, &length);
    if (rc == SCARD_E_NO_READERS_AVAILABLE) return kPcscSuccess;
    if (rc != SCARD_S_SUCCESS) return code(rc);
    if (length == 0) return kPcscSuccess;
    std::string buffer(length, '\0');
    rc = SCardListReaders(handle_, nullptr, buffer.data(), &length);
    // The last reader may have gone between the two calls.
    if (rc == SCARD_E_NO_READERS_AVAILABLE) return kPcscSuccess;
    if (rc != SCARD_S_SUCCESS) return code(rc);
    // A multi-string: names ended by NUL, the list by an empty name.
    buffer.resize(std::min<std::size_t>(length, buffer.size()));
    std::size_t at = 0;
    while (at < buffer.size()) {
        const std::size_t end = buffer.find('\0', at);
        const std::size_t stop = end == std::string::npos ? buffer.size() : end;
        // "A", NUL, "B", NUL, NUL gives names at 0 and 2; at 4 the name is empty and the list
        // ends.
        if (stop == at) break;
        names.push_back(buffer.substr(at, stop - at));
        at = stop + 1;
    }
    return kPcscSuccess;
}

std::uint32_t PcscContext::waitForCard(const std::string& reader, bool present,
                                       int timeoutMs) const {
    const auto until = Clock::now() + std::chrono::milliseconds(timeoutMs);
    SCARD_READERSTATE state{};
    state.szReader = reader.c_str();
    // With the state given as unknown, the first call reports the current one at once instead of
    // waiting for a change.
    state.dwCurrentState = SCARD_STATE_UNAWARE;
    for (;;) {
        const LONG rc = SCardGetStatusChange(handle_, remainingMs(until), &state, 1);
        if (rc == SCARD_E_TIMEOUT) return kPcscTimeout;
        if (rc != SCARD_S_SUCCESS) return code(rc);
        const bool hasCard = (state.dwEventState & SCARD_STATE_PRESENT) != 0;
        const bool empty = (state.dwEventState & SCARD_STATE_EMPTY) != 0;
        // An empty reader is recognised by its own flag, not by the lack of a card flag, so a
        // state with neither flag keeps the wait going.
        if (present ? hasCard : empty) return kPcscSuccess;
        if (remainingMs(until) == 0) return kPcscTimeout;
        // The state just seen becomes the known one, so the next call blocks until it differs. The
        // changed bit only marks a result and is taken out.
        state.dwCurrentState = state.dwEventState & ~static_cast<DWORD>(SCARD_STATE_CHANGED);
    }
}

std::uint32_t PcscContext::waitForReader(const std::string& reader, int timeoutMs) const {
    const auto until = Clock::now() + std::chrono::milliseconds(timeoutMs);
    // The special reader name that reports changes of the reader list.
    SCARD_READERSTATE state{};
    state.szReader = "\\\\?PnP?\\Notification";
    state.dwCurrentState = SCARD_STATE_UNAWARE;
    for (;;) {
        std::vector<std::string> names;
        // The list is read before the deadline is checked, so a reader already present is found
        // even with a timeout of 0. After each notification it is read afresh.
        const std::uint32_t listed = listReaders(names);
        if (listed != kPcscSuccess) return listed;
        for (const auto& name : names)
            if (name == reader) return kPcscSuccess;
        if (remainingMs(until) == 0) return kPcscTimeout;
        const LONG rc = SCardGetStatusChange(handle_, remainingMs(until), &state, 1);
        if (rc == SCARD_E_TIMEOUT) return kPcscTimeout;
        if (rc != SCARD_S_SUCCESS) return code(rc);
        state.dwCurrentState = state.dwEventState;
    }
}

PcscCard::~PcscCard() { disconnect(); }

std::uint32_t PcscCard::connect(const PcscContext& context, const std::string& reader,
                                bool exclusive) {
    // An earlier connection ends first, so a failed connect leaves the object unconnected.
    disconnect();
    SCARDHANDLE card = 0;
    DWORD active = 0;
    const LONG rc = SCardConnect(context.handle(), reader.c_str(),
                                 exclusive ? SCARD_SHARE_EXCLUSIVE : SCARD_SHARE_SHARED,
                                 SCARD_PROTOCOL_T0 | SCARD_PROTOCOL_T1, &card, &active);
    if (rc != SCARD_S_SUCCESS) return code(rc);
    handle_ = card;
    // The protocol agreed with the card; transmit picks its request header by it.
    protocol_ = active;
    connected_ = true;
    return kPcscSuccess;
}

std::uint32_t PcscCard::beginTransaction() { return code(SCardBeginTransaction(handle_)); }

std::uint32_t PcscCard::endTransaction() {
    return code(SCardEndTransaction(handle_, SCARD_LEAVE_CARD));
}

std::uint32_t PcscCard::transmit(std::span<const std::uint8_t> command,
                                 std::vector<std::uint8_t>& response) {
    const SCARD_IO_REQUEST* pci = protocol_ == SCARD_PROTOCOL_T1 ? SCARD_PCI_T1 : SCARD_PCI_T0;
    response.resize(4096);
    // Goes in as the buffer's capacity and comes back as the number of bytes received. On failure
    // the response is left empty.
    DWORD received = static_cast<DWORD>(response.size());
    const LONG rc = SCardTransmit(handle_, pci, command.data(), static_cast<DWORD>(command.size()),
                                  nullptr, response.data(), &received);
    response.resize(rc == SCARD_S_SUCCESS ? std::min<std::size_t>(received, 4096) : 0);
    return code(rc);
}

void PcscCard::disconnect() noexcept {
    // The flag makes repeated calls harmless, which connect and the destructor rely on.
    if (connected_) SCardDisconnect(handle_, SCARD_LEAVE_CARD);
    connected_ = false;
    handle_ = 0;
}

}  // namespace ddd::platform
