#include "ddd/app/shell/Dialogs.h"

#include <filesystem>

#include "ddd/app/shell/NativeTexts.h"
#include "ddd/app/shell/ShellHost.h"
#include "ddd/common/Diag.h"
#include "ddd/common/PageSentences.h"
#include "ddd/platform/Process.h"
#include "ddd/report/text/Languages.h"

namespace ddd::app {
namespace {

// The window title of every dialog (zenity's own name otherwise).
constexpr const char* kTitleArg = "--title=QUORVELIN DDD";

constexpr const char* kTachoExtensions[] = {"ddd", "c1b", "v1b", "a1b", "c1c", "v1c",
                                            "a1c", "tgd", "dtg", "dtc", "esm", "add"};

// "*.[dD][dD][dD]": the extension in any mix of ASCII cases.
std::string anyCasePattern(std::string_view extension) {
    std::string pattern = "*.";
    for (const char c : extension) {
        if (c >= 'a' && c <= 'z') {
            pattern += '[';
            pattern += c;
            pattern += static_cast<char>(c - 'a' + 'A');
            pattern += ']';
        } else {
            pattern += c;
        }
    }
    return pattern;
}

std::string filterArg(const std::string& name, const std::string& patterns) {
    return "--file-filter=" + name + " | " + patterns;
}

std::string firstLine(const std::string& text) {
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        if (!line.empty()) return line;
        start = end + 1;
    }
    return {};
}

std::string failureDetail(const platform::ProcessOutput& out) {
    std::string line = firstLine(out.errors);
    if (!line.empty()) return line;
    return out.exitCode < 0 ? std::string("zenity: signal") : "zenity: exit " + std::to_string(out.exitCode);
}

}  // namespace

std::vector<std::string> tachoFileDialogArgs(std::string_view lang, const std::string& startFolder) {
    std::string patterns;
    for (const char* extension : kTachoExtensions) {
        if (!patterns.empty()) patterns += ' ';
        patterns += anyCasePattern(extension);
    }
    std::vector<std::string> args = {"zenity", "--file-selection", kTitleArg,
                                     filterArg(dialogText(lang, "Tachograph-Dateien"), patterns),
                                     filterArg(dialogText(lang, "Alle Dateien"), "*")};
    // A trailing slash opens the folder itself rather than selecting it in its parent.
    if (!startFolder.empty()) args.push_back("--filename=" + startFolder + "/");
    return args;
}

std::vector<std::string> folderDialogArgs(const std::string& title, const std::string& startFolder) {
    // zenity's folder chooser refuses an OK-button label ("--ok-label is not supported for this
    // dialog"), so the title alone says what the folder is for.
    std::vector<std::string> args = {"zenity", "--file-selection", "--directory"};
    args.push_back(title.empty() ? std::string(kTitleArg) : "--title=" + title);
    // Without a start folder the chooser opens on its recent list, where OK stays disabled.
    if (!startFolder.empty()) args.push_back("--filename=" + startFolder + "/");
    return args;
}

std::vector<std::string> saveDialogArgs(std::string_view lang, const char* typeName, const char* pattern,
                                        const std::string& startPath) {
    std::vector<std::string> args = {"zenity", "--file-selection", "--save", "--confirm-overwrite", kTitleArg,
                                     filterArg(dialogText(lang, typeName), pattern)};
    if (!startPath.empty()) args.push_back("--filename=" + startPath);
    return args;
}

std::string runDialog(const std::vector<std::string>& args) {
    if (platform::findProgram(args.at(0)).empty()) {
        logDiag("dialog: zenity is not installed");
        throw DialogFailed(sentence::kDialogProgramMissing);
    }
    platform::ProcessOutput out = platform::runAndCapture(args, true);
    if (!out.started) {
        logDiag("dialog: zenity could not be started");
        throw DialogFailed(sentence::kDialogProgramMissing);
    }
    if (out.exitCode == 1) {
        // A cancel; what zenity wrote then goes to the log only (a working chooser writes warnings).
        if (const std::string line = firstLine(out.errors); !line.empty())
            logDiag(("dialog: zenity ended as cancelled: " + line).c_str());
        return {};
    }
    if (out.exitCode != 0) {
        const std::string detail = failureDetail(out);
        logDiag(("dialog: zenity failed: " + detail).c_str());
        throw DialogFailed(sentence::kDialogFailedPrefix + detail);
    }
    if (!out.output.empty() && out.output.back() == '\n') out.output.pop_back();
    // zenity answers "(null)" for a choice whose path is no valid text: no path to take, a
    // failure every caller shows (a folder "(null)" would be made in the program's folder).
    if (!out.output.empty() && out.output.front() != '/') {
        logDiag(("dialog: zenity answered no absolute path: " + out.output).c_str());
        throw DialogFailed(sentence::kDialogNameNotText);
    }
    return out.output;
}

std::string withExtension(const std::string& path, std::string_view extension) {
    const std::string suffix = "." + report::asciiLower(extension);
    const std::string name = std::filesystem::path(path).filename().string();
    if (name.size() > suffix.size() &&
        report::asciiLower(std::string_view(name).substr(name.size() - suffix.size())) == suffix)
        return path;
    return path + "." + std::string(extension);
}

std::string chooseSavePath(std::string_view lang, const char* typeName, const char* extension,
                           const std::string& startFolder, const std::string& defaultName) {
    const std::string pattern = std::string("*.") + extension;
    std::string start = startFolder.empty() ? defaultName : startFolder + "/" + defaultName;
    for (int round = 0; round < 3; ++round) {
        const std::string chosen = runDialog(saveDialogArgs(lang, typeName, pattern.c_str(), start));
        if (chosen.empty()) return chosen;
        const std::string completed = withExtension(chosen, extension);
        if (completed == chosen) return chosen;
        std::error_code ec;
        if (!std::filesystem::exists(std::filesystem::symlink_status(completed, ec))) return completed;
        // The completed name exists: ask again with it, so the dialog confirms the overwrite.
        start = completed;
    }
    return {};
}

bool showWarning(const std::string& text) {
    if (platform::findProgram("zenity").empty()) return false;
    return platform::runAndCapture({"zenity", "--warning", "--no-markup", kTitleArg, "--text=" + text}).started;
}

}  // namespace ddd::app
