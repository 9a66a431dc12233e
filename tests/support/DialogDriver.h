#pragma once

// Drives the real zenity under a test display as a user would, with xdotool: wait for its
// window, type a path into the chooser's location field, press a key. The display is the test's
// own XvfbDisplay (tests/support/Desktop.h).

#include <functional>
#include <string>

namespace ddd::testing {

// Waits until `count` zenity windows show (the page wait at most); the last one, focused. Empty
// when they did not appear: at once when `ended` says the dialog's call already returned (it never
// showed: a refused option, no display), else at the limit, with the zenity processes and windows
// there were written to standard error, so a failure says which of the two it was; the dialogs
// that did show are then ended (endDialogs).
std::string awaitDialog(std::size_t count, const std::function<bool()>& ended = {});

// Types the path into the chooser's location field, reads the field back (selected and copied,
// through xclip) and presses Enter only once it holds exactly the path; true once no zenity
// window shows any more (the page wait at most). A loaded machine now and then delivers keys a
// chooser gets while it still sets itself up elsewhere: a field that holds anything else is typed
// again, and a chooser still showing a while after Enter, and idle, gets the path again. Every
// step first checks that the display is still the test's own (ownDisplayProblem), and fails
// saying what is wrong when not. A chooser that never takes the path is ended (endDialogs) and
// the answer is false.
bool typeDialogPath(const std::string& path);

// Ends the zenity processes this process started, so a call that waits for a dialog no one will
// answer returns and its test fails instead of hanging.
void endDialogs();

// Presses a key ("Return", "Escape") in the focused window.
void pressKey(const char* key);

}  // namespace ddd::testing
