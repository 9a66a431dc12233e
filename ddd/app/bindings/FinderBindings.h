#pragma once

// The finder page's calls: statistics, choice lists, queries, minute speeds, the report, the
// scans the page asks for, the preset hand-over and the signature checks, each bound to the
// window's runtime through the finder's table (`finderRows`, `bindFinder` in Bindings.h); and the
// page object `window.DeruzOvodud` through which the page reaches them. Every handler runs on
// the UI thread.

#include <string>
#include <string_view>

#include "ddd/app/finder/FinderRuntime.h"

namespace ddd::app {

namespace engine {
class Engine;
}
class ShellHost;

// The window title from the page: control bytes dropped, at most 120 bytes on a whole UTF-8
// character.
std::string cleanFinderTitle(std::string_view text);
// The diagnostic line of tf_preset_done for its argument text.
std::string presetDoneLine(std::string_view params);

extern const char* const kFinderPageObjectScript;

}  // namespace ddd::app
