/*
 * Turns the stored night-work words and numbers into the option values the report rules work with.
 * Nothing is copied until the company country has passed its check; after that a region, block,
 * window, trigger or limit that is out of range just leaves its own option at the default. Trigger
 * and limit become seconds, while starts and lengths are passed on in the unit they are stored in.
 */
#include "ddd/app/settings/SettingsNight.h"

#include "ddd/app/settings/SettingsRules.h"

namespace ddd::app {
namespace {

constexpr std::int64_t kNightMinuteSeconds = 60;

// A driver's empty or unknown word gives nullopt, so "no own choice" stays distinct from choice 0.
// The company's own words below have no such third state: whatever is not "self_employed" or
// "passengers" counts as 0.
std::optional<std::int32_t> employmentKind(const std::string& word) {
    if (word == "self_employed") return 1;
    if (word == "employee") return 0;
    return std::nullopt;
}

std::optional<std::int32_t> transportKind(const std::string& word) {
    if (word == "passengers") return 1;
    if (word == "goods") return 0;
    return std::nullopt;
}

}  // namespace

report::NightOptions nightOptionsFromSettings(const AppSettings& s) {
    report::NightOptions night;
    if (!isKnownCompanyCountry(s.companyCountry)) return night;
    night.country = s.companyCountry;
    if (isOutermostRegion(s.nightRegion)) night.region = s.nightRegion;
    night.employment = s.nightEmployment == "self_employed" ? 1 : 0;
    night.transport = s.nightTransport == "passengers" ? 1 : 0;
    // A start without a positive length is no window.
    if (s.nightBlockStart >= 0 && s.nightBlockMinutes > 0) {
        night.blockStart = s.nightBlockStart;
        night.blockMinutes = s.nightBlockMinutes;
    }
    if (s.nightAgreedStart >= 0 && s.nightAgreedMinutes > 0) {
        night.agreedStart = s.nightAgreedStart;
        night.agreedMinutes = s.nightAgreedMinutes;
    }
    // A trigger of 0 or less counts as not set; 90 minutes become 90 * 60 = 5400 seconds.
    if (s.nightAgreedTrigger > 0) night.agreedTrigger = s.nightAgreedTrigger * kNightMinuteSeconds;
    // A limit of 0 minutes is a real limit.
    if (s.nightAgreedLimit >= 0) night.agreedLimit = s.nightAgreedLimit * kNightMinuteSeconds;
    night.listedCards = s.nightListedCards;
    for (const NightDriver& driver : s.nightDrivers) {
        report::NightDriverChoice choice{driver.card, employmentKind(driver.employment),
                                         transportKind(driver.transport)};
        // One own choice is enough to keep the driver; the other kind then stays nullopt.
        if (choice.employment || choice.transport) night.drivers.push_back(std::move(choice));
    }
    return night;
}

}  // namespace ddd::app
