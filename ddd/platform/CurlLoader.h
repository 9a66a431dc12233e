#pragma once

// The system's HTTP library (libcurl), loaded at run time instead of linked: the program starts
// and works without it, and only its HTTP requests fail. No header of the library is used; the
// few prototypes and option numbers of its stable easy interface are declared here.

#include <cstddef>

namespace ddd::platform {

// Entry points of the easy interface, looked up by name. Handles are opaque.
struct CurlApi {
    void* (*easyInit)();
    int (*easySetopt)(void* handle, int option, ...);
    int (*easyPerform)(void* handle);
    int (*easyGetinfo)(void* handle, int info, ...);
    void (*easyCleanup)(void* handle);
    void* (*slistAppend)(void* list, const char* text);
    void (*slistFreeAll)(void* list);
};

// Option and information numbers of the library's interface (stable across its versions).
namespace curl {
inline constexpr int kOk = 0;
inline constexpr int kOptWriteData = 10001;
inline constexpr int kOptUrl = 10002;
inline constexpr int kOptLowSpeedLimit = 19;
inline constexpr int kOptLowSpeedTime = 20;
inline constexpr int kOptUserAgent = 10018;
inline constexpr int kOptHttpHeader = 10023;
inline constexpr int kOptPost = 47;
inline constexpr int kOptFollowLocation = 52;
inline constexpr int kOptPostFieldSize = 60;
inline constexpr int kOptSslVerifyPeer = 64;
inline constexpr int kOptCaInfo = 10065;
inline constexpr int kOptMaxRedirs = 68;
inline constexpr int kOptHttpGet = 80;
inline constexpr int kOptSslVerifyHost = 81;
inline constexpr int kOptNoSignal = 99;
inline constexpr int kOptTimeoutMs = 155;
inline constexpr int kOptConnectTimeoutMs = 156;
inline constexpr int kOptCopyPostFields = 10165;
inline constexpr int kOptWriteFunction = 20011;
inline constexpr int kOptProtocolsStr = 10318;
inline constexpr int kOptRedirProtocolsStr = 10319;
inline constexpr int kInfoResponseCode = 0x200002;
}  // namespace curl

// The signature of the body callback the library calls with each piece of the response.
using CurlWriteCallback = std::size_t (*)(char* data, std::size_t size, std::size_t count,
                                          void* user);

// Loads the library of this name (for example "libcurl.so.4") and looks up every entry point.
// Null when the library or any entry point is missing. A loaded library stays loaded for the
// run; its one-time global set-up runs once per process, before the first answer that is not
// null. Thread-safe.
const CurlApi* loadCurl(const char* libraryName);

}  // namespace ddd::platform
