/*
 * Swaps one environment variable in the constructor and puts back what was there in the
 * destructor, both through one helper.
 */
#include "tests/support/ScopedEnv.h"

#include <stdlib.h>

namespace ddd::testing {

namespace {

void assign(const std::string& name, const std::optional<std::string>& value) {
    if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
    } else {
        ::unsetenv(name.c_str());
    }
}

}  // namespace

ScopedEnv::ScopedEnv(std::string name, const std::optional<std::string>& value)
    : name_(std::move(name)) {
    // Must run before the assignment, which would overwrite the old value.
    if (const char* old = ::getenv(name_.c_str())) previous_ = old;
    assign(name_, value);
}

ScopedEnv::~ScopedEnv() { assign(name_, previous_); }

}  // namespace ddd::testing
