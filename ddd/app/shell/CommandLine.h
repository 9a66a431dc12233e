#pragma once

#include <string>
#include <vector>

namespace ddd::app {

struct CommandLine {
    enum class Info { none, help, version, buildInfo };
    Info info = Info::none;  // an informational option ends the process at once
    bool finder = false;
    std::string presetToken;
    std::vector<std::string> scanFolders;
    std::string startupFile;
};

// The options from the second argument on (the first is the program), compared exactly;
// values are taken unchanged. An informational option stops the reading.
CommandLine parseCommandLine(const std::vector<std::string>& args);

// "usage: brelvan [--finder [--scan DIR]... [--preset TOKEN]] [--open FILE.DDD] [--build-info]\n"
extern const char* const kUsageText;

// The path made absolute against `base` (the folder the process started in): empty stays
// empty, an absolute path stays as it is, a relative one is joined and normalised lexically
// ("." and ".." resolved on the text, links not followed). Paths are bytes; nothing else changes.
std::string absolutePath(const std::string& path, const std::string& base);

}  // namespace ddd::app
