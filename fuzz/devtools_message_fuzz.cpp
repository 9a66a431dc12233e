// Messages from the browser's pipe, split into NUL-ended pieces at any point, through the
// message reader: nothing may crash, and what is read keeps its invariants; each piece through
// base64 both ways too.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "ddd/app/engine/JsonScan.h"
#include "ddd/app/engine/Protocol.h"
#include "ddd/platform/BrowserPipe.h"
#include "fuzz/FuzzCheck.h"
#include "fuzz/FuzzTargets.h"

namespace devtools_message_fuzz {

int run(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // The first byte chooses the read size, so messages are cut at every kind of boundary.
    const std::size_t piece = 1 + data[0] % 64;
    const std::string_view stream(reinterpret_cast<const char*>(data + 1), size - 1);
    ddd::platform::NulFramer framer;
    std::size_t messages = 0;
    for (std::size_t at = 0; at < stream.size(); at += piece) {
        framer.feed(stream.substr(at, piece), [&](std::string&& text) {
            ++messages;
            fuzzCheck(text.find('\0') == std::string::npos);
            // A print's PDF arrives as base64: any text decodes or is refused, and bytes come back
            // whole through base64.
            if (const auto bytes = ddd::app::engine::decodeBase64(text)) fuzzCheck(bytes->size() <= text.size());
            fuzzCheck(ddd::app::engine::decodeBase64(ddd::app::engine::base64(text)) == text);
            const auto message = ddd::app::engine::readDevToolsMessage(text);
            if (!message) return;
            fuzzCheck(message->id.has_value() || !message->method.empty());
            fuzzCheck(ddd::app::engine::isJsonText(message->params));
            fuzzCheck(ddd::app::engine::isJsonText(message->result));
        });
    }
    std::size_t nuls = 0;
    for (const char c : stream) nuls += c == '\0';
    fuzzCheck(messages == nuls);
    return 0;
}

}  // namespace devtools_message_fuzz
