#pragma once

// Drives the real zenity under a test display as a user would, with xdotool: wait for its
// window, type a path into the chooser's location field, press a key.

#include <string>

namespace ddd::testing {

// Waits until `count` zenity windows show (60 s at most); the last one, focused; empty when
// they did not appear.
std::string awaitDialog(std::size_t count);

// Types the path into the chooser's location field and presses Enter.
void typeDialogPath(const std::string& path);

// Presses a key ("Return", "Escape") in the focused window.
void pressKey(const char* key);

}  // namespace ddd::testing
