#pragma once

#include <string>

namespace ddd::app {

// A successful analysis reply (one that holds "ok":true and ends in "}") with the signature
// check of the file at `path` (UTF-8) appended as its last member ,"verify":{...}. Every other
// reply comes back unchanged, and so does the reply when the check throws or gives no object.
std::string appendVerifyJson(std::string reply, const std::string& path);

}  // namespace ddd::app
