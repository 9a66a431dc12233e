#include "ddd/common/Json.h"

#include "ddd/common/JsonString.h"

namespace ddd::app {

std::string jsonString(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    report::appendJsonString(out, text);
    return out;
}

}  // namespace ddd::app
