/*
 * Turns text into JSON for replies, leaving the escaping to appendJsonString so that an error text
 * cannot end its literal early.
 */
#include "ddd/common/Json.h"

#include "ddd/common/JsonString.h"

namespace ddd::app {

std::string jsonString(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    report::appendJsonString(out, text);
    return out;
}

std::string errorReplyJson(std::string_view text) { return "{\"ok\":false,\"error\":" + jsonString(text) + "}"; }

}  // namespace ddd::app
