#pragma once

// The native dialogs, shown by zenity: started without a shell, every text one argument.

#include <string>
#include <string_view>
#include <vector>

namespace ddd::app {

// The argument lists (program first). `lang` translates the German file-type names.
std::vector<std::string> tachoFileDialogArgs(std::string_view lang);
std::vector<std::string> folderDialogArgs(const std::string& title, const std::string& okLabel);
std::vector<std::string> saveDialogArgs(std::string_view lang, const char* typeName, const char* pattern,
                                        const std::string& defaultName);

// Runs a dialog; the chosen path (the output without its final line feed), or empty when it
// was cancelled or failed. Without zenity a diagnostic line is written and the answer is empty.
std::string runDialog(const std::vector<std::string>& args);

// A save dialog that adds the default extension when the chosen file name has none; when that
// name exists already, the dialog asks again with it, so the overwrite is confirmed.
std::string chooseSavePath(std::string_view lang, const char* typeName, const char* extension,
                           const std::string& defaultName);

// Shows a warning box (title "QUORVELIN DDD"; the text shown as plain text); false without zenity.
bool showWarning(const std::string& text);

}  // namespace ddd::app
