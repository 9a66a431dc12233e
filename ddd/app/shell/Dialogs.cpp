#include "ddd/app/shell/Dialogs.h"

#include <filesystem>

#include "ddd/app/shell/NativeTexts.h"
#include "ddd/common/Diag.h"
#include "ddd/platform/Process.h"

namespace ddd::app {
namespace {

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

bool hasExtension(const std::string& path) {
    const std::string name = std::filesystem::path(path).filename().string();
    const std::size_t dot = name.rfind('.');
    return dot != std::string::npos && dot > 0 && dot + 1 < name.size();
}

}  // namespace

std::vector<std::string> tachoFileDialogArgs(std::string_view lang) {
    std::string patterns;
    for (const char* extension : kTachoExtensions) {
        if (!patterns.empty()) patterns += ' ';
        patterns += anyCasePattern(extension);
    }
    return {"zenity", "--file-selection", filterArg(dialogText(lang, "Tachograph-Dateien"), patterns),
            filterArg(dialogText(lang, "Alle Dateien"), "*")};
}

std::vector<std::string> folderDialogArgs(const std::string& title, const std::string& okLabel) {
    std::vector<std::string> args = {"zenity", "--file-selection", "--directory"};
    if (!title.empty()) args.push_back("--title=" + title);
    if (!okLabel.empty()) args.push_back("--ok-label=" + okLabel);
    return args;
}

std::vector<std::string> saveDialogArgs(std::string_view lang, const char* typeName, const char* pattern,
                                        const std::string& defaultName) {
    std::vector<std::string> args = {"zenity", "--file-selection", "--save", "--confirm-overwrite",
                                     filterArg(dialogText(lang, typeName), pattern)};
    if (!defaultName.empty()) args.push_back("--filename=" + defaultName);
    return args;
}

std::string runDialog(const std::vector<std::string>& args) {
    if (platform::findProgram(args.at(0)).empty()) {
        logDiag("dialog: zenity is not installed; the dialog counts as cancelled");
        return {};
    }
    platform::ProcessOutput out = platform::runAndCapture(args);
    if (!out.started || out.exitCode != 0) return {};
    if (!out.output.empty() && out.output.back() == '\n') out.output.pop_back();
    return out.output;
}

std::string chooseSavePath(std::string_view lang, const char* typeName, const char* extension,
                           const std::string& defaultName) {
    const std::string pattern = std::string("*.") + extension;
    std::string name = defaultName;
    for (int round = 0; round < 3; ++round) {
        std::string chosen = runDialog(saveDialogArgs(lang, typeName, pattern.c_str(), name));
        if (chosen.empty() || hasExtension(chosen)) return chosen;
        chosen += std::string(".") + extension;
        std::error_code ec;
        if (!std::filesystem::exists(std::filesystem::symlink_status(chosen, ec))) return chosen;
        // The completed name exists: ask again with it, so the dialog confirms the overwrite.
        name = chosen;
    }
    return {};
}

bool showWarning(const std::string& text) {
    if (platform::findProgram("zenity").empty()) return false;
    return platform::runAndCapture({"zenity", "--warning", "--no-markup", "--title=QUORVELIN DDD", "--text=" + text})
        .started;
}

}  // namespace ddd::app
