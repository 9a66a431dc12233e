// Calls that a page posts through the binding, through the payload splitter and the JSON
// reading it uses: nothing may crash, and a split call carries an array of raw params.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "ddd/app/engine/JsonScan.h"
#include "ddd/app/engine/Protocol.h"
#include "ddd/app/shell/CallArgs.h"
#include "fuzz/FuzzCheck.h"
#include "fuzz/FuzzTargets.h"

namespace page_payload_fuzz {

int run(const std::uint8_t* data, std::size_t size) {
    const std::string_view payload(reinterpret_cast<const char*>(data), size);
    const auto call = ddd::app::engine::splitPayload(payload);
    if (call) {
        fuzzCheck(!call->params.empty() && call->params.front() == '[');
        fuzzCheck(ddd::app::engine::isJsonText(call->params));
        for (std::size_t n = 0; n < 3; ++n) (void)ddd::app::stringArg(call->params, n);
    }
    (void)ddd::app::stringArg(payload, 1);
    (void)ddd::app::engine::jsonStringValue(payload);
    (void)ddd::app::engine::jsonIntValue(payload);
    (void)ddd::app::engine::jsonMember(payload, "params");
    return 0;
}

}  // namespace page_payload_fuzz
