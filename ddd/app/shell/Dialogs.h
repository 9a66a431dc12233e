#pragma once

// The native dialogs, shown by zenity: started without a shell, every text one argument, only
// options that Debian 12's zenity (3.44) accepts for the dialog's kind.

#include <string>
#include <string_view>
#include <vector>

namespace ddd::app {

// The argument lists (program first). `lang` translates the German file-type names; a start
// folder, when given, is where the dialog opens.
std::vector<std::string> tachoFileDialogArgs(std::string_view lang, const std::string& startFolder);
std::vector<std::string> folderDialogArgs(const std::string& title, const std::string& startFolder);
std::vector<std::string> saveDialogArgs(std::string_view lang, const char* typeName, const char* pattern,
                                        const std::string& startPath);

// Runs a dialog and judges it by its exit: 0 is a choice (the output without its final line
// feed), 1 a cancel (empty). Any other exit, an end by a signal or a missing zenity throws
// DialogFailed with the sentence the page shows; the error output alone decides nothing (a
// working chooser writes warnings there). A choice that is no absolute path (zenity's "(null)"
// for a name that is no valid text) throws DialogFailed too, saying so.
std::string runDialog(const std::vector<std::string>& args);

// The path with ".extension" added unless its name ends in it (ASCII case ignored): a name
// that ends in a date ("Bericht 28.04.2023") still gets its extension.
std::string withExtension(const std::string& path, std::string_view extension);

// A save dialog opening at startFolder/defaultName that adds the extension when the chosen
// name lacks it; when that completed name exists already, the dialog asks again with it, so
// the overwrite is confirmed.
std::string chooseSavePath(std::string_view lang, const char* typeName, const char* extension,
                           const std::string& startFolder, const std::string& defaultName);

// The warning of a report whose window was closed while its save dialog was open (a native
// dialog text: the window that would say it is gone).
inline constexpr char kReportWindowGone[] =
    "Das Fenster wurde geschlossen, während der Speichern-Dialog offen war; der Bericht wurde nicht gespeichert.";

// Shows a warning box (title "QUORVELIN DDD"; the text shown as plain text); false without zenity.
bool showWarning(const std::string& text);

}  // namespace ddd::app
