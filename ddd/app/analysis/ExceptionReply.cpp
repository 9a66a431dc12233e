#include "ddd/app/analysis/ExceptionReply.h"

#include <new>
#include <stdexcept>

#include "ddd/common/Diag.h"
#include "ddd/common/Json.h"
#include "ddd/common/PageSentences.h"

namespace ddd::app {

std::string exceptionSentence(const std::exception& e, const char* failed) {
    // A container asked for more than it may hold is memory running out as much as bad_alloc.
    if (dynamic_cast<const std::bad_alloc*>(&e) != nullptr || dynamic_cast<const std::length_error*>(&e) != nullptr)
        return sentence::kOutOfMemory;
    return failed;
}

std::string exceptionReply(std::string_view step, const std::exception& e, const char* failed) {
    logDiag((std::string(step) + " failed: " + e.what()).c_str());
    return "{\"ok\":false,\"error\":" + jsonString(exceptionSentence(e, failed)) + "}";
}

}  // namespace ddd::app
