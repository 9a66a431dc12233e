#pragma once

// The update check: fetch the manifest, decide whether a newer version is offered for this
// platform, count the checks that offered it and make it mandatory once its grace period has
// run out; and the check that a download address lies on the maker's web domain before it is
// opened.

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "ddd/app/http/HttpClient.h"

namespace ddd::app {

// The sighting state of an offered version, as the settings keep it.
struct UpdateSeenState {
    std::string firstSeenVersion;
    std::int64_t firstSeenUnix = 0;
    std::int32_t seenCount = 0;
    bool mandatory = false;

    friend bool operator==(const UpdateSeenState&, const UpdateSeenState&) = default;
};

// The state after one more check. Nothing changes when no update is available or the version is
// empty. Another version than the stored one starts over (count 1, first seen now); the same one
// counts up to 1000000. Mandatory when the count is above `launches`, or when the version was
// first seen more than `days` days ago.
UpdateSeenState nextUpdateSeenState(const UpdateSeenState& stored, std::string_view offered,
                                    bool available, std::int64_t now, std::int64_t launches,
                                    std::int64_t days);

// The grace limit of an environment variable: its value read as a signed decimal (leading blanks
// and a sign allowed, reading stops at the first other character); the fallback when it is
// unset, not a number or out of range.
std::int64_t graceLimit(const char* variable, std::int64_t fallback);

// The manifest address: DDD_UPDATE_URL when set and not empty, else the built-in one.
std::string updateManifestAddress();

// One whole check with the given fetching function at the time `now`, as the page's reply:
// {"ok":true,"updateAvailable":…,"version":…,"url":…,"notes":…,"mandatory":…,"canAutoUpdate":…}
// or {"ok":false} on every failure (no response, a status other than 200, an unacceptable
// version, an exception). The sighting state in the settings changes only when an update is
// available.
std::string updateCheckReply(const http::GetFunction& fetch, bool canAutoUpdate, std::int64_t now);

// The worker of the check: the reply with the system's client and the current time; clears the
// busy flag, then hands the reply on (the binding resolves the page's call with it).
void runUpdateCheck(std::atomic<bool>& busy, bool canAutoUpdate,
                    const std::function<void(std::string)>& deliver);

// True when the address may be opened as a download: "https://" (lower case), no control
// character, blank, DEL or backslash, no user information, a port only of digits, and a host
// (lower-cased; a-z, 0-9, "-", "."; at least two characters; no leading "." and no "..") that
// is the domain or ends with "." and the domain.
bool isDownloadAddress(std::string_view address, std::string_view domain);

// The page's request to open a download: the address is opened only when it lies on the
// maker's web domain; the answer is always "null".
std::string openDownloadReply(const std::string& address,
                              const std::function<void(const std::string&)>& open);

}  // namespace ddd::app
