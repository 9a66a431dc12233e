/*
 * Applies the stored clock mode and company country, together with the system zone probed for the
 * current second; changed settings take effect here only when it is called again.
 */
#include "ddd/app/settings/ClockSettings.h"

#include <chrono>

#include "ddd/app/settings/SettingsStore.h"
#include "ddd/platform/SystemZone.h"
#include "ddd/tz/Clock.h"

namespace ddd::app {

void applyClockSettings() {
    const AppSettings settings = loadSettings();
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    tz::applyClockChoice(settings.clockMode, settings.companyCountry, probeSystemZone(now));
}

}  // namespace ddd::app
