// A card that answers with the fuzzer's bytes: each exchange takes one control byte (success,
// card removed, or another failure), a 2-byte length (up to 4,096) and that many answer bytes.
// Reading both applications must never crash, hang or read out of bounds, and a result must be
// a valid card download of the listed EFs with values of at most 65,534 bytes.
#include <cstddef>
#include <cstdint>
#include <set>
#include <span>
#include <variant>

#include "ddd/platform/Pcsc.h"
#include "ddd/tacho/CardContainer.h"
#include "ddd/tacho/CardReader.h"
#include "fuzz/FuzzCheck.h"
#include "fuzz/FuzzTargets.h"

namespace card_reader_fuzz {

class FuzzLink final : public ddd::cardreader::CardLink {
  public:
    explicit FuzzLink(std::span<const std::uint8_t> data) : data_(data) {}
    std::uint32_t transmit(std::span<const std::uint8_t> command,
                           std::vector<std::uint8_t>& response) override {
        fuzzCheck(command.size() >= 4 && command.size() <= 16);
        response.clear();
        if (data_.size() < 3) return 0x80100016;
        const std::uint8_t control = data_[0];
        std::size_t length = (static_cast<std::size_t>(data_[1]) << 8 | data_[2]) % 4097;
        data_ = data_.subspan(3);
        length = std::min(length, data_.size());
        response.assign(data_.begin(), data_.begin() + static_cast<std::ptrdiff_t>(length));
        data_ = data_.subspan(length);
        if (control == 0xFF) return ddd::platform::kPcscRemovedCard;
        if (control == 0xFE) return 0x8010002F;
        return ddd::platform::kPcscSuccess;
    }
    bool cardGone() override { return !data_.empty() && data_[0] % 2 == 1; }

  private:
    std::span<const std::uint8_t> data_;
};

int run(const std::uint8_t* data, std::size_t size) {
    FuzzLink link({data, size});
    const auto result = ddd::cardreader::readCardApplications(link);
    if (const auto* failure = std::get_if<ddd::ParseError>(&result)) {
        fuzzCheck(failure->offset == 0 && !failure->message.empty());
        return 0;
    }
    const auto& bytes = std::get<std::vector<std::uint8_t>>(result);
    const auto split = ddd::readTlvRecords(bytes);
    fuzzCheck(std::holds_alternative<ddd::TlvContainer>(split));
    std::set<std::uint16_t> listed;
    for (const auto& e : ddd::cardreader::gen1EfList()) listed.insert(e.fid);
    for (const auto& e : ddd::cardreader::gen2EfList()) listed.insert(e.fid);
    for (const auto& r : std::get<ddd::TlvContainer>(split).records) {
        fuzzCheck(r.appendix <= 3 && r.length <= 0xFFFE && r.length > 0);
        fuzzCheck(listed.count(r.fid) == 1);
    }
    return 0;
}

}  // namespace card_reader_fuzz
