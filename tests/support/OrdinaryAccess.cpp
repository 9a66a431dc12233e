#include "tests/support/OrdinaryAccess.h"

#include <sys/fsuid.h>
#include <unistd.h>

namespace ddd::testing {

namespace {
constexpr unsigned kNobody = 65534;
}  // namespace

// The file-system identity is the calling thread's alone (unlike the user id, which the C library
// changes for every thread); leaving uid 0 drops the rights to read and search every folder, and
// coming back gives them back.
OrdinaryFileAccess::OrdinaryFileAccess() {
    if (::geteuid() != 0) return;
    previousGid_ = static_cast<unsigned>(::setfsgid(kNobody));
    previousUid_ = static_cast<unsigned>(::setfsuid(kNobody));
    changed_ = true;
}

OrdinaryFileAccess::~OrdinaryFileAccess() {
    if (!changed_) return;
    ::setfsuid(previousUid_);
    ::setfsgid(previousGid_);
}

}  // namespace ddd::testing
