#include "ddd/app/settings/JsonOptionsSettings.h"

#include "ddd/app/settings/SettingsStore.h"
#include "ddd/tz/Clock.h"

namespace ddd::app {

report::ModelJsonOptions modelJsonOptionsFromSettings() {
    // The settings mutex is released before the clock's is taken: the two are never held at once.
    const AppSettings settings = loadSettings();
    return report::makeModelJsonOptions(tz::currentClock(), settings.showBussgeld,
                                        settings.bussgeldRates, settings.bussgeldDisclaimer);
}

}  // namespace ddd::app
