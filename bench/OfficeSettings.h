#pragma once

// The settings of an office past its first start (German chosen, onboarding done, terms
// accepted, statistics declined) with one card folder: the dashboard opens straight onto its
// views, as the page benchmarks need.

#include <string>

#include "ddd/app/settings/SettingsStore.h"

namespace ddd::bench {

inline bool saveOfficeSettings(const std::string& cardFolder) {
    app::AppSettings s;
    s.langChosen = true;
    s.uiLang = "de";
    s.onboardingDone = true;
    s.tosVersion = 1;
    s.usageStats = "no";
    s.scanWholeDisk = false;
    s.cardRoots = {cardFolder};
    return app::saveSettings(s);
}

}  // namespace ddd::bench
