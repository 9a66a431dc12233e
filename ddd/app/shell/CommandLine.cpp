/*
 * Reads the program's options into a plain struct in one pass from left to right, and makes a
 * relative path absolute by text alone. Parsing reports no errors: unknown options are skipped,
 * and a repeated single value overwrites the earlier one.
 */
#include "ddd/app/shell/CommandLine.h"

#include <filesystem>

namespace ddd::app {

const char* const kUsageText =
    "usage: brelvan [--finder [--scan DIR]... [--preset TOKEN]] [--open FILE.DDD] [--build-info]\n";

CommandLine parseCommandLine(const std::vector<std::string>& args) {
    CommandLine line;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const bool hasValue = i + 1 < args.size();
        if (arg == "--finder") {
            line.finder = true;
        } else if (arg == "--preset" || arg == "--scan" || arg == "--open") {
            // An option that needs a value but comes last is ignored.
            if (!hasValue) continue;
            // The next argument is taken even if it looks like an option: "--scan --finder" adds a
            // folder named "--finder" and leaves finder false.
            const std::string& value = args[++i];
            if (arg == "--preset") line.presetToken = value;
            else if (arg == "--scan") line.scanFolders.push_back(value);
            else line.startupFile = value;
        } else if (arg == "--help" || arg == "-h") {
            line.info = CommandLine::Info::help;
            return line;
        } else if (arg == "--version") {
            line.info = CommandLine::Info::version;
            return line;
        } else if (arg == "--build-info") {
            line.info = CommandLine::Info::buildInfo;
            return line;
        } else if (!arg.empty() && arg[0] != '-') {
            line.startupFile = arg;
        }
    }
    return line;
}

std::string absolutePath(const std::string& path, const std::string& base) {
    if (path.empty() || path[0] == '/') return path;
    std::string joined = base;
    // With base "/home/a", "../b.ddd" becomes "/home/b.ddd"; an empty base counts as the root.
    if (joined.empty() || joined.back() != '/') joined += '/';
    joined += path;
    return std::filesystem::path(joined).lexically_normal().string();
}

}  // namespace ddd::app
