#include "ddd/app/print/PdfWriteFailure.h"

#include <map>
#include <mutex>

namespace ddd::app {
namespace {

// Prints finish on the window's thread and are asked about on a document worker.
std::mutex failuresMutex;
std::map<std::string, std::error_code>& failures() {
    static std::map<std::string, std::error_code> byTarget;
    return byTarget;
}

}  // namespace

void notePdfWriteFailure(const std::string& target, const std::error_code& ec) {
    const std::lock_guard lock(failuresMutex);
    if (ec) {
        failures()[target] = ec;
    } else {
        failures().erase(target);
    }
}

std::error_code takePdfWriteFailure(const std::string& target) {
    const std::lock_guard lock(failuresMutex);
    const auto found = failures().find(target);
    if (found == failures().end()) return {};
    const std::error_code ec = found->second;
    failures().erase(found);
    return ec;
}

}  // namespace ddd::app
