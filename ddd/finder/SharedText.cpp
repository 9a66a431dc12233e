/*
 * Manages the reference counts behind shared text handles and looks up each interned text by hash,
 * so equal texts from one interner share one allocation. An empty text allocates nothing and is
 * never interned.
 */
#include "ddd/finder/SharedText.h"

#include <cstdint>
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

// Leaves rep_ pointing at a possibly deleted text, so callers that live on must overwrite it at
// once. The acquire-release order makes other threads' finished reads visible before the last
// holder deletes.
void SharedText::release() noexcept {
    if (rep_ != nullptr && rep_->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete rep_;
}

SharedText TextInterner::intern(std::string_view text) {
    if (text.empty()) return {};
    const std::uint64_t hash = IndexSlots::hashOf(text);
    const std::uint32_t found = slots_.find(hash, [&](std::uint32_t index) { return texts_[index].str() == text; });
    if (found != IndexSlots::kNone) return texts_[found].builderCopy();
    const auto index = static_cast<std::uint32_t>(texts_.size());
    texts_.emplace_back(text);
    // The new text is already in texts_, so the rebuild places it too; only the other branch adds
    // it singly.
    if (slots_.tooFullFor(texts_.size())) {
        slots_.reset(texts_.size());
        for (std::uint32_t i = 0; i < texts_.size(); ++i) slots_.place(IndexSlots::hashOf(texts_[i].str()), i);
    } else {
        slots_.place(hash, index);
    }
    return texts_[index].builderCopy();
}

}  // namespace ddd::finder
