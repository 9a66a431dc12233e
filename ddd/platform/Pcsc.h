#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

// The smart-card service (pcsc-lite). Results are the service's own codes; 0 is success.
namespace ddd::platform {

inline constexpr std::uint32_t kPcscSuccess = 0;
inline constexpr std::uint32_t kPcscTimeout = 0x8010000A;
inline constexpr std::uint32_t kPcscSharingViolation = 0x8010000B;
inline constexpr std::uint32_t kPcscNoSmartcard = 0x8010000C;
inline constexpr std::uint32_t kPcscRemovedCard = 0x80100069;

// One context with the service, released on destruction. Move-only.
class PcscContext {
  public:
    PcscContext() = default;
    PcscContext(PcscContext&& other) noexcept;
    PcscContext& operator=(PcscContext&& other) noexcept;
    PcscContext(const PcscContext&) = delete;
    PcscContext& operator=(const PcscContext&) = delete;
    ~PcscContext();

    // Opens a context of system scope.
    std::uint32_t establish();
    bool valid() const { return valid_; }
    long handle() const { return handle_; }

    // The reader names (UTF-8) in the service's order; an empty list with success when there
    // is no reader.
    std::uint32_t listReaders(std::vector<std::string>& names) const;

    // Waits up to timeoutMs until the reader holds a card (present) or holds none (!present).
    // Success when that state was reached, kPcscTimeout when not.
    std::uint32_t waitForCard(const std::string& reader, bool present, int timeoutMs) const;

    // Waits up to timeoutMs until the service lists the reader.
    std::uint32_t waitForReader(const std::string& reader, int timeoutMs) const;

  private:
    long handle_ = 0;
    bool valid_ = false;
};

// One connection to the card in a reader, disconnected (card left as it is) on destruction.
class PcscCard {
  public:
    PcscCard() = default;
    PcscCard(const PcscCard&) = delete;
    PcscCard& operator=(const PcscCard&) = delete;
    ~PcscCard();

    // Connects with T=0 or T=1, shared or exclusive. The context must outlive the card.
    std::uint32_t connect(const PcscContext& context, const std::string& reader, bool exclusive);
    std::uint32_t beginTransaction();
    std::uint32_t endTransaction();
    // Sends one command APDU under the connection's protocol; response receives every byte the
    // card answered (data and status word), at most 4,096.
    std::uint32_t transmit(std::span<const std::uint8_t> command,
                           std::vector<std::uint8_t>& response);
    void disconnect() noexcept;

  private:
    long handle_ = 0;
    unsigned long protocol_ = 0;
    bool connected_ = false;
};

}  // namespace ddd::platform
