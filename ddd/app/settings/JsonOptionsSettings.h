#pragma once

// The options of every analysis JSON the program writes, made from a fresh copy of the user
// settings and the current display clock.

#include "ddd/report/json/ModelJsonOptions.h"

namespace ddd::app {

// Fines as the settings say (shown or not, the user's rates over the built-in catalogue, the
// user's caveat) and the display clock unless it is the default one; never a view part, so the
// document keeps its evidence and has no members in UTC seconds. Reports no failure.
report::ModelJsonOptions modelJsonOptionsFromSettings();

}  // namespace ddd::app
