#pragma once

// Serves the program's pages from memory: the browser is sent to the root of a host name under
// the reserved ".invalid" domain, and the engine answers that request itself, and those of the
// files added for the page to ask for later (the code of the views after the first one). Every
// other path of the host is 404 without body; every other address is failed (the pages need no
// network). When the address cannot be used the page is handed to the browser directly, and
// when that fails too an error page shows the failure code.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "ddd/app/engine/Engine.h"

namespace ddd::app::engine {

inline constexpr const char* kUiHost = "brelvan.invalid";
inline constexpr const char* kUiRoot = "https://brelvan.invalid/";

// The built-in error page with the failure code as "UI-LOAD 0x%08lX".
std::string builtinErrorPage(std::uint32_t code);

class UiLoader {
  public:
    explicit UiLoader(Engine& engine);
    UiLoader(const UiLoader&) = delete;
    UiLoader& operator=(const UiLoader&) = delete;
    // Wipes the pending page.
    ~UiLoader();

    // The page served when the root is asked for while nothing is pending (a reload).
    void setPage(const std::string& page);

    // Serves `text` at `path` (below the root, beginning with "/") with the content type, for
    // every request of it.
    void addFile(const std::string& path, const std::string& contentType, std::string_view text);

    // Takes the page over (the caller's text is wiped and emptied) and shows it; false when
    // the engine is not running (then the text is wiped as well).
    bool load(std::string& page);

    struct State;

  private:
    Engine& engine_;
    std::shared_ptr<State> state_;
};

}  // namespace ddd::app::engine
