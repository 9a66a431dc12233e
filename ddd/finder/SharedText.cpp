#include "ddd/finder/SharedText.h"

#include <utility>

namespace ddd::finder {

SharedText::SharedText(std::string_view text) {
    if (!text.empty()) rep_ = new Rep{1, std::string(text)};
}

SharedText& SharedText::operator=(const SharedText& other) noexcept {
    if (rep_ != other.rep_) {
        other.retain();
        release();
        rep_ = other.rep_;
    }
    return *this;
}

SharedText& SharedText::operator=(SharedText&& other) noexcept {
    if (this != &other) {
        release();
        rep_ = std::exchange(other.rep_, nullptr);
    }
    return *this;
}

void SharedText::clear() noexcept {
    release();
    rep_ = nullptr;
}

const std::string& SharedText::none() noexcept {
    static const std::string none;
    return none;
}

void SharedText::release() noexcept {
    if (rep_ != nullptr && rep_->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete rep_;
}

SharedText TextInterner::intern(std::string_view text) {
    if (text.empty()) return {};
    const auto found = texts_.find(text);
    if (found != texts_.end()) return found->second.builderCopy();
    SharedText shared(text);
    // The key views the shared text's own bytes, which stay put while the map holds it.
    const std::string_view key = shared.str();
    return texts_.emplace(key, std::move(shared)).first->second.builderCopy();
}

}  // namespace ddd::finder
