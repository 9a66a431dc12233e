#pragma once

// What the statistics send: the report of the install id and the day counters, the endpoint it
// goes to, and one upload. No value is escaped: each is checked against a fixed pattern and
// replaced by a fixed fallback when it fails.

#include <string>
#include <string_view>

#include "ddd/app/http/HttpClient.h"
#include "ddd/app/usage/Events.h"

namespace ddd::app::usage {

// The system name the reports carry.
inline constexpr std::string_view kOsName = "linux";
// Time-out of the upload and the deletion request.
inline constexpr std::uint32_t kRequestTimeoutMs = 8000;

// 32 lower-case hexadecimal digits from 16 random bytes; empty when the system gives none.
std::string newInstallId();

// DDD_USAGE_URL when set and not empty, else the built-in base; the paths are appended as text.
std::string endpoint();

// "install":…,"app":…,"os":…,"lang":…,"days":[{"d":DAY,"c":COUNTERS},...] (no braces).
std::string reportJson(std::string_view installId, const Days& days, std::string_view app,
                       std::string_view os, std::string_view lang);
// "{" + reportJson + "}".
std::string reportBody(std::string_view installId, const Days& days, std::string_view app,
                       std::string_view os, std::string_view lang);

// One upload to base + "/v1/stats": nothing is sent without a sending function, days or a valid
// install id. True when the answer had status 200 and contains "ok":true; noMore is set when a
// status-200 answer contains "send":false.
bool postReport(const http::PostFunction& send, const std::string& base, std::string_view installId,
                const Days& days, std::string_view lang, bool& noMore);

// The deletion request for an install id, to base + "/v1/stats/delete"; its outcome is not
// looked at. Nothing is sent for an id that is not valid.
void sendDelete(const http::PostFunction& send, const std::string& base,
                const std::string& installId);

}  // namespace ddd::app::usage
