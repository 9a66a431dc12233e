#pragma once

#include "ddd/app/settings/SettingsRecord.h"
#include "ddd/report/rules/NightOptions.h"

namespace ddd::app {

// The night-work options of an analysis from the company's settings: the company country,
// region, kinds, company block, agreed window, trigger and limit (minutes turned into seconds),
// the listed cards and the drivers' own choices. Without a known company country the options
// stay empty, whatever else is stored.
report::NightOptions nightOptionsFromSettings(const AppSettings& settings);

}  // namespace ddd::app
