#pragma once

// The first-run folder step: the user picks a folder of their own (tachoSetupPickFolder), and the
// chosen folders go into the card and vehicle-unit lists (tachoSetupApply). Only folders that the
// program itself offered in this step (found by the search or picked here, kept in the shell
// state's setupFolders) can be stored: the page cannot add any other path.

#include <string>

namespace ddd::app {

struct ShellState;
class ShellHost;

// {"ok":true,"path":…,"display":…,"name":…}, {"ok":false,"rejected":reason,"tooLarge":b} for a
// refused folder, or {"ok":false} when the dialog was cancelled.
std::string setupPickFolderReply(ShellState& shell, ShellHost& host);

// The arguments are markers and paths: "card" and "vu" start paths to add to that list,
// "remove" paths to remove from both, "whole" takes the next element as the whole-disk switch
// ("1" or "0"). Answers the settings JSON.
std::string setupApplyReply(ShellState& shell, const std::string& params);

}  // namespace ddd::app
