#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// Where a page may ask the program to save a file. The page names a path, but only a folder the
// user chose in a dialog, a folder the program itself handed to the page (the year folders) or
// the settings' report folder may take it, and the name in it is one plain file name: a name
// made of a driver's data never adds or climbs a folder.
namespace ddd::app {

struct ShellState;

// Notes a folder the user chose in a dialog or the program handed to the page.
void rememberSaveFolder(ShellState& shell, const std::string& folder);
// The reply of a folder call (a JSON string or "null"), its folder noted; the reply unchanged.
std::string rememberedFolderReply(ShellState& shell, const std::string& reply);

// The path when it is an absolute path whose folder is one of `folders` (compared as the same
// folder on disk or as the same normal path) and whose name is a plain file name; none otherwise.
std::optional<std::filesystem::path> savePathWithin(const std::string& pagePath,
                                                    const std::vector<std::string>& folders);

// savePathWithin over the remembered folders and the settings' report folder.
std::optional<std::filesystem::path> acceptedSavePath(const ShellState& shell, const std::string& pagePath);

// Whether the page's folder, an absolute path without "..", is one of `folders` (the same folder
// on disk or the same normal path).
bool folderWithin(const std::string& pageFolder, const std::vector<std::string>& folders);

// A folder the page names for the program to write into or remove from (the sort's target and
// source): folderWithin over the remembered folders and the folders the settings hold (report,
// card, unit, finder and sync folders).
bool acceptedFolder(const ShellState& shell, const std::string& pageFolder);

}  // namespace ddd::app
