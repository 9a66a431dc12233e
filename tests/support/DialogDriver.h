#pragma once

// Drives the real zenity under a test display as a user would, with xdotool: wait for its
// window, type a path into the chooser's location field, press a key.

#include <functional>
#include <string>

namespace ddd::testing {

// Waits until `count` zenity windows show (the page wait at most); the last one, focused. Empty
// when they did not appear: at once when `ended` says the dialog's call already returned (it never
// showed: a refused option, no display), else at the limit, with the zenity processes and windows
// there were written to standard error, so a failure says which of the two it was.
std::string awaitDialog(std::size_t count, const std::function<bool()>& ended = {});

// Types the path into the chooser's location field and presses Enter.
void typeDialogPath(const std::string& path);

// Presses a key ("Return", "Escape") in the focused window.
void pressKey(const char* key);

}  // namespace ddd::testing
