/*
 * Runs an update check from the fetched manifest to the JSON reply for the page, and guards the
 * opening of download addresses. The manifest decides whether an update is available; only then
 * are the stored sightings advanced and the grace limits applied. Failures inside the check,
 * exceptions included, become the same short reply, so the page needs to handle just one failed
 * form. Opening a download is a separate request, and its address is tested again there instead of
 * relying on the earlier reply.
 */
#include "ddd/app/update/UpdateCheck.h"

#include <cerrno>
#include <cstdlib>
#include <ctime>

#include "ddd/app/engine/MakerAddresses.h"
#include "ddd/app/settings/SettingsStore.h"
#include "ddd/app/update/UpdateManifest.h"
#include "ddd/common/Json.h"
#include "ddd/common/Version.h"

namespace ddd::app {
namespace {

constexpr std::uint32_t kManifestTimeoutMs = 4000;
constexpr std::int32_t kMaxSeenCount = 1000000;
constexpr std::int64_t kMaxGraceDays = 106751991167300;  // days * 86400 still fits in 64 bits
constexpr std::int64_t kDefaultLaunches = 10;
constexpr std::int64_t kDefaultDays = 14;
constexpr const char* kFailed = "{\"ok\":false}";

const char* word(bool value) { return value ? "true" : "false"; }

}  // namespace

UpdateSeenState nextUpdateSeenState(const UpdateSeenState& stored, std::string_view offered,
                                    bool available, std::int64_t now, std::int64_t launches,
                                    std::int64_t days) {
    // Starts from the stored values but never from a stored mandatory flag, which is worked out
    // anew on each call.
    UpdateSeenState next = stored;
    next.mandatory = false;
    if (!available || offered.empty()) return next;
    if (offered != stored.firstSeenVersion) {
        next.firstSeenVersion = std::string(offered);
        next.seenCount = 1;
        // The grace period belongs to one version, so a different offer restarts both the count
        // and the clock.
        next.firstSeenUnix = now;
    } else if (next.seenCount < kMaxSeenCount) {
        // A negative stored count is treated as 0, so this sighting makes it 1.
        next.seenCount = std::max(next.seenCount, 0) + 1;
    }
    // With a limit of 10, checks 1 to 10 stay optional and the 11th is mandatory. A limit of 0
    // makes the first sighting mandatory.
    next.mandatory = launches < next.seenCount;
    // The time rule needs a usable first sighting and a limit within range; otherwise the count
    // alone decides. With 14 days, the update becomes mandatory once more than 1209600 seconds
    // have passed, not at exactly that number.
    if (!next.mandatory && next.firstSeenUnix > 0 && days >= -kMaxGraceDays &&
        days <= kMaxGraceDays) {
        // In 128 bits, so a clock or a stored time far off cannot overflow the difference.
        next.mandatory =
            static_cast<__int128>(days) * 86400 < static_cast<__int128>(now) - next.firstSeenUnix;
    }
    return next;
}

std::int64_t graceLimit(const char* variable, std::int64_t fallback) {
    const char* text = std::getenv(variable);
    if (text == nullptr) return fallback;
    char* end = nullptr;
    // strtoll reports overflow only through errno and does not reset it, so an old ERANGE would
    // otherwise reject a good value.
    errno = 0;
    const long long value = std::strtoll(text, &end, 10);
    // end == text means that no digits were read. "12abc" gives 12, since reading stops at the
    // first other character.
    if (end == text || errno == ERANGE) return fallback;
    return value;
}

std::string updateManifestAddress() {
    return addressOrOverride("DDD_UPDATE_URL", kUpdateManifestAddress);
}

std::string updateCheckReply(const http::GetFunction& fetch, bool canAutoUpdate, std::int64_t now) {
    try {
        int status = 0;
        std::string body;
        // An empty function counts as a failed fetch. The status is looked at only after the fetch
        // has succeeded.
        if (!fetch || !fetch(updateManifestAddress(), kManifestTimeoutMs, status, body) ||
            status != 200)
            return kFailed;
        const UpdateManifest manifest =
            parseUpdateManifest(body, kProgramVersion, kLinuxDownloadName);
        if (!manifest.valid) return kFailed;
        // A newer version without a download for this platform is not offered, though the reply
        // still carries its version and notes.
        const bool available = manifest.newer && !manifest.url.empty();
        bool mandatory = false;
        if (available) {
            const std::int64_t launches = graceLimit("DDD_UPDATE_GRACE_LAUNCHES", kDefaultLaunches);
            const std::int64_t days = graceLimit("DDD_UPDATE_GRACE_DAYS", kDefaultDays);
            // The old state is read and the new one written within the same callback, so both work
            // on the settings object handed in; the mandatory flag is carried out by reference for
            // the reply.
            updateSettings([&](AppSettings& s) {
                const UpdateSeenState next = nextUpdateSeenState(
                    {s.updateFirstSeenVersion, s.updateFirstSeenUnix, s.updateSeenCount, false},
                    manifest.version, true, now, launches, days);
                s.updateFirstSeenVersion = next.firstSeenVersion;
                s.updateFirstSeenUnix = next.firstSeenUnix;
                s.updateSeenCount = next.seenCount;
                mandatory = next.mandatory;
                return true;
            });
        }
        return std::string("{\"ok\":true,\"updateAvailable\":") + word(available) +
               ",\"version\":" + jsonString(manifest.version) +
               ",\"url\":" + jsonString(manifest.url) + ",\"notes\":" + jsonString(manifest.notes) +
               ",\"mandatory\":" + word(mandatory) + ",\"canAutoUpdate\":" + word(canAutoUpdate) +
               "}";
    } catch (...) {
        return kFailed;
    }
}

void runUpdateCheck(std::atomic<bool>& busy, bool canAutoUpdate,
                    const std::function<void(std::string)>& deliver) {
    std::string reply = updateCheckReply(
        [](const std::string& address, std::uint32_t timeoutMs, int& status, std::string& body) {
            return http::get(address, timeoutMs, status, body);
        },
        canAutoUpdate, static_cast<std::int64_t>(std::time(nullptr)));
    // Cleared before delivery, so a new check started in response to the reply does not find the
    // flag still set.
    busy = false;
    deliver(std::move(reply));
}

bool isDownloadAddress(std::string_view address, std::string_view domain) {
    constexpr std::string_view kScheme = "https://";
    if (address.size() < kScheme.size() || address.substr(0, kScheme.size()) != kScheme)
        return false;
    // Covers the whole address, path and query included. Bytes from 0x80 up pass here, but the
    // host test below rejects them.
    for (const char c : address) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x21 || byte == 0x7F || c == '\\') return false;
    }
    const std::string_view rest = address.substr(kScheme.size());
    // The host and port end at the first "/", "?" or "#", so a domain name that appears later in
    // the path or query does not count.
    const std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
    // With an "@" the real host would be the part after it, so such addresses are refused instead
    // of being taken apart.
    if (authority.empty() || authority.find('@') != std::string_view::npos) return false;
    std::string_view hostPart = authority;
    if (const std::size_t colon = authority.find(':'); colon != std::string_view::npos) {
        const std::string_view port = authority.substr(colon + 1);
        if (port.empty() || port.find_first_not_of("0123456789") != std::string_view::npos)
            return false;
        hostPart = authority.substr(0, colon);
    }
    std::string host(hostPart);
    for (char& c : host) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        const bool allowed =
            (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
        if (!allowed) return false;
    }
    if (host.size() < 2 || host.front() == '.' || host.find("..") != std::string::npos)
        return false;
    if (host == domain) return true;
    // The character before the suffix must be a dot. For the domain "site.test", "dl.site.test"
    // has one at index 12 - 9 - 1 = 2 and passes, while "mysite.test" has a "y" at index 1 and
    // fails.
    return host.size() > domain.size() &&
           host.compare(host.size() - domain.size(), domain.size(), domain) == 0 &&
           host[host.size() - domain.size() - 1] == '.';
}

std::string openDownloadReply(const std::string& address,
                              const std::function<void(const std::string&)>& open) {
    if (open && isDownloadAddress(address, kMakerWebDomain)) open(address);
    return "null";
}

}  // namespace ddd::app
