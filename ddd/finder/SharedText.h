#pragma once

#include <atomic>
#include <compare>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "ddd/common/IndexSlots.h"

// Immutable texts that many trips share: a trip of a large index names the same driver, card,
// vehicle and file as hundreds of others, so each text is kept once and a trip holds handles.
namespace ddd::finder {

// One immutable text held by reference count; copies share it. Safe to copy and read on
// several threads at once. An empty text holds nothing.
class SharedText {
  public:
    SharedText() noexcept = default;
    SharedText(std::string_view text);  // NOLINT: a text converts implicitly, as a string would
    SharedText(const std::string& text) : SharedText(std::string_view(text)) {}
    SharedText(const char* text) : SharedText(std::string_view(text)) {}
    SharedText(const SharedText& other) noexcept : rep_(other.rep_) { retain(); }
    SharedText(SharedText&& other) noexcept : rep_(other.rep_) { other.rep_ = nullptr; }
    SharedText& operator=(const SharedText& other) noexcept;
    SharedText& operator=(SharedText&& other) noexcept;
    ~SharedText() { release(); }

    const std::string& str() const noexcept { return rep_ != nullptr ? rep_->text : none(); }
    operator const std::string&() const noexcept { return str(); }  // NOLINT
    operator std::string_view() const noexcept { return str(); }    // NOLINT
    bool empty() const noexcept { return rep_ == nullptr; }
    std::size_t size() const noexcept { return str().size(); }
    const char* c_str() const noexcept { return str().c_str(); }
    // Equal for two handles of one text; texts of one interner are equal exactly when this is.
    const void* identity() const noexcept { return rep_; }
    void clear() noexcept;
    // A copy for the one builder that can reach this text: no other thread holds a handle of it
    // yet (an interner's texts until its builder hands them over). The count then grows by a
    // plain store instead of an atomic instruction, which a seed making millions of handles
    // feels. Any other copy is the ordinary one.
    SharedText builderCopy() const noexcept {
        SharedText copy;
        copy.rep_ = rep_;
        if (rep_ != nullptr) {
            rep_->refs.store(rep_->refs.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
        }
        return copy;
    }

    friend bool operator==(const SharedText& a, const SharedText& b) noexcept {
        return a.rep_ == b.rep_ || a.str() == b.str();
    }
    friend std::strong_ordering operator<=>(const SharedText& a, const SharedText& b) noexcept {
        return a.str() <=> b.str();
    }
    friend bool operator==(const SharedText& a, std::string_view b) noexcept { return a.str() == b; }
    friend bool operator==(const SharedText& a, const std::string& b) noexcept { return a.str() == b; }
    friend bool operator==(const SharedText& a, const char* b) noexcept { return a.str() == b; }

  private:
    struct Rep {
        std::atomic<std::size_t> refs{1};
        std::string text;
    };
    static const std::string& none() noexcept;
    void retain() const noexcept {
        if (rep_ != nullptr) rep_->refs.fetch_add(1, std::memory_order_relaxed);
    }
    void release() noexcept;

    Rep* rep_ = nullptr;
};

// Gives each distinct text one SharedText, so that the texts of one build compare and hash by
// identity. Not thread-safe; used by one builder at a time, which alone reaches the texts until
// it hands them over (the interner's copies are builder copies).
class TextInterner {
  public:
    SharedText intern(std::string_view text);

  private:
    // Each text once, found through a table of their indices by hash: a scan interns millions of
    // texts, nearly all of them met before, and a table of nodes cost a pointer chase more at each.
    std::vector<SharedText> texts_;
    IndexSlots slots_;
};

}  // namespace ddd::finder
