#include "ddd/platform/CurlLoader.h"

#include <dlfcn.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace ddd::platform {
namespace {

constexpr long kGlobalDefault = 3;  // set up TLS and everything else the library needs

template <class F>
bool lookUp(void* module, const char* name, F& out) {
    void* symbol = ::dlsym(module, name);
    out = reinterpret_cast<F>(symbol);
    return symbol != nullptr;
}

std::unique_ptr<CurlApi> openLibrary(const char* libraryName) {
    void* module = ::dlopen(libraryName, RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) return nullptr;
    auto api = std::make_unique<CurlApi>();
    int (*globalInit)(long) = nullptr;
    const bool complete = lookUp(module, "curl_easy_init", api->easyInit) &&
                          lookUp(module, "curl_easy_setopt", api->easySetopt) &&
                          lookUp(module, "curl_easy_perform", api->easyPerform) &&
                          lookUp(module, "curl_easy_getinfo", api->easyGetinfo) &&
                          lookUp(module, "curl_easy_cleanup", api->easyCleanup) &&
                          lookUp(module, "curl_slist_append", api->slistAppend) &&
                          lookUp(module, "curl_slist_free_all", api->slistFreeAll) &&
                          lookUp(module, "curl_global_init", globalInit);
    if (!complete) {
        ::dlclose(module);
        return nullptr;
    }
    // The global set-up is not thread-safe in the library itself, so it runs exactly once.
    static std::once_flag globalOnce;
    static bool globalOk = false;
    std::call_once(globalOnce, [&] { globalOk = globalInit(kGlobalDefault) == curl::kOk; });
    if (!globalOk) return nullptr;
    return api;
}

}  // namespace

const CurlApi* loadCurl(const char* libraryName) {
    // One entry per library name, kept for the run (also the failures, so a missing library is
    // looked for only once).
    static std::mutex mutex;
    static std::map<std::string, std::unique_ptr<CurlApi>> loaded;
    std::lock_guard lock(mutex);
    auto [it, fresh] = loaded.try_emplace(libraryName);
    if (fresh) it->second = openLibrary(libraryName);
    return it->second.get();
}

}  // namespace ddd::platform
