#pragma once

// Where the user settings live and how settings.txt is read and changed as a whole. There is no
// settings object that outlives a call: every reader gets a fresh copy parsed from the file, and
// every change rewrites the whole file. Within the process one mutex serialises all accesses;
// between processes (the dashboard and a finder window) changes take an advisory lock on
// "settings.txt.lock" beside the file, so a read-change-write is never interleaved.

#include <functional>
#include <string>

#include "ddd/app/settings/SettingsRecord.h"

namespace ddd::app {

// The settings folder: "QUORVELIN DDD" below the root, which is APPDATA when it is set and not
// empty, else XDG_CONFIG_HOME (absolute), else the home folder's ".config". A folder of the
// program's former name ("Marvotine") below the same root is taken over on first use. The
// choice is cached and made again when the root changes. Never creates the folder.
std::string settingsFolder();
// settingsFolder() + "/settings.txt".
std::string settingsFilePath();

// A fresh copy of the settings; the defaults when settings.txt is missing or unreadable.
AppSettings loadSettings();

// Reads the settings, lets `change` edit them and writes them when it answers true. The result
// is false when the wanted write failed, or when settings.txt exists but cannot be read (then
// nothing is written, so the user's file is never replaced by defaults); true otherwise,
// including when `change` answered false. `out`, when given, receives the record as `change`
// left it. An empty `change` throws std::invalid_argument; exceptions of `change` propagate and
// leave the file untouched.
bool updateSettings(const std::function<bool(AppSettings&)>& change, AppSettings* out = nullptr);

// Writes the whole record; false when it was not written.
bool saveSettings(const AppSettings& settings);

// The unlocked workers of the operations above.
AppSettings readSettingsFile();
bool writeSettingsFile(const AppSettings& settings);

// True unless the path names an existing folder whose status could be read.
bool isMissingFolder(const std::string& path);

}  // namespace ddd::app
