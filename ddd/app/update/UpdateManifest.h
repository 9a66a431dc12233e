#pragma once

// Reading the update manifest (latest.json). The manifest comes from the network and is not
// trusted: this is a small text search for three things, not a JSON parser, and its version
// must match a strict pattern before anything else is taken.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace ddd::app {

// The name of this platform's download in the manifest.
inline constexpr std::string_view kLinuxDownloadName = "QUORVELIN-DDD-linux-x86_64.tar.gz";

struct UpdateManifest {
    bool valid = false;  // the version text was acceptable
    bool newer = false;  // the version is greater than the running one
    std::string version;
    std::string url;  // the download address for the platform; may be empty
    std::string notes;
};

// The string value of the key's first occurrence ("key" then ":" then a string), with the
// escapes \n, \r, \t read and any other escaped character standing for itself; empty when the
// first occurrence is not followed by a string, or the string never ends.
std::string jsonStringField(std::string_view text, std::string_view key);

// major, minor, patch and a fourth part; missing parts are 0. The text is cut at its first "+"
// or "-"; each part's value is made of its leading digits and stops growing at 100000000.
std::array<std::int32_t, 4> parseVersion(std::string_view text);

// Reads a manifest for the running version and the platform's download name.
UpdateManifest parseUpdateManifest(std::string_view text, std::string_view runningVersion,
                                   std::string_view downloadName);

}  // namespace ddd::app
