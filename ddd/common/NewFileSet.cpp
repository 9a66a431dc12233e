#include "ddd/common/NewFileSet.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

#include <sys/stat.h>
#include <unistd.h>

#include "ddd/common/FreeName.h"

#include "ddd/platform/FileReplace.h"
#include "ddd/platform/FileSeam.h"
#include "ddd/platform/ProcessProbe.h"
#include "ddd/platform/Random.h"

namespace ddd {
namespace {

namespace fs = std::filesystem;

// True when no member of the set of that name exists; a name whose status cannot be read is
// neither free nor taken (`ec` set), so nothing is ever overwritten.
bool setIsFree(const fs::path& folder, const std::string& name, const std::vector<SetMember>& members,
               std::error_code& ec, fs::path& looked) {
    for (const SetMember& member : members) {
        looked = folder / (name + member.suffix);
        const fs::file_status status = fs::symlink_status(looked, ec);
        if (status.type() == fs::file_type::not_found) {
            ec.clear();
            continue;
        }
        return false;
    }
    return true;
}

void removeAll(const std::vector<fs::path>& paths) {
    for (const fs::path& path : paths) {
        std::error_code ignored;
        platform::systemFileSeam().remove(path, ignored);
    }
}

// The journal of a set between its first and last rename: a hidden file beside it that names,
// per member, its temporary name, its name and the file's inode. It is written before the first
// rename and removed after the last, so a set whose writer was stopped in between is found, and
// is completed or removed by the next set placed into the folder. Its writer's process id is in
// its name, as in a placing name: the journal of a writer that still runs is never touched.
constexpr const char* kJournalPrefix = ".brelvan-";
constexpr const char* kJournalSuffix = ".satz";

struct JournalEntry {
    std::string temp;
    std::string final;
    std::uint64_t inode = 0;
};

fs::path journalName(const fs::path& folder) {
    unsigned long long random = 0;
    platform::fillRandomBytes(&random, sizeof random);
    char name[64];
    std::snprintf(name, sizeof name, "%s%lld-%016llx%s", kJournalPrefix, static_cast<long long>(::getpid()), random,
                  kJournalSuffix);
    return folder / name;
}

// The writer of a journal name; -1 for any other name.
long long journalWriter(const std::string& name) {
    const std::string prefix = kJournalPrefix;
    const std::string suffix = kJournalSuffix;
    if (name.size() <= prefix.size() + suffix.size() || !name.starts_with(prefix) || !name.ends_with(suffix)) return -1;
    long long pid = -1;
    if (std::sscanf(name.c_str() + prefix.size(), "%lld-", &pid) != 1) return -1;
    return pid;
}

std::uint64_t inodeOf(const fs::path& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? static_cast<std::uint64_t>(st.st_ino) : 0;
}

// The set's name, then one line per member: inode, tab, temporary name, tab, name (a set whose
// names hold a tab or a line break is not journalled). The name's line has no temporary name.
std::string journalText(const std::string& setName, const std::vector<JournalEntry>& entries) {
    std::string text = "0\t\t" + setName + "\n";
    for (const JournalEntry& e : entries) text += std::to_string(e.inode) + "\t" + e.temp + "\t" + e.final + "\n";
    return text;
}

std::vector<JournalEntry> readJournal(const fs::path& path, std::string& setName) {
    std::vector<JournalEntry> entries;
    std::ifstream in(path, std::ios::binary);
    for (std::string line; std::getline(in, line);) {
        const std::size_t a = line.find('\t');
        const std::size_t b = a == std::string::npos ? a : line.find('\t', a + 1);
        if (b == std::string::npos) return {};
        JournalEntry e;
        e.inode = std::strtoull(line.substr(0, a).c_str(), nullptr, 10);
        e.temp = line.substr(a + 1, b - a - 1);
        e.final = line.substr(b + 1);
        if (e.temp.find('/') != std::string::npos || e.final.find('/') != std::string::npos) return {};
        if (e.temp.empty()) {
            setName = e.final;
            continue;
        }
        entries.push_back(std::move(e));
    }
    return entries;
}

// Completes or removes the set of one journal whose writer no longer runs: every member still
// under its temporary name or already under its name (the same file) is completed; else each
// file of the set that is still the writer's own goes. Files that are not the writer's (another
// file under a member's name) are never touched.
SettledSet settleJournal(const fs::path& folder, const fs::path& journal) {
    SettledSet settled;
    const std::vector<JournalEntry> entries = readJournal(journal, settled.name);
    bool whole = !entries.empty();
    for (const JournalEntry& e : entries) {
        const bool temp = inodeOf(folder / e.temp) == e.inode;
        const bool placed = inodeOf(folder / e.final) == e.inode;
        whole = whole && (temp || placed);
    }
    std::error_code ec;
    if (whole) {
        for (const JournalEntry& e : entries) {
            if (inodeOf(folder / e.temp) != e.inode) continue;
            if (!platform::systemFileSeam().renameNoReplace(folder / e.temp, folder / e.final, ec)) whole = false;
        }
    }
    if (!whole) {
        for (const JournalEntry& e : entries) {
            for (const std::string& name : {e.temp, e.final}) {
                if (inodeOf(folder / name) == e.inode) platform::systemFileSeam().remove(folder / name, ec);
            }
        }
    }
    settled.completed = whole;
    platform::systemFileSeam().flushFileSystem(folder, ec);
    platform::systemFileSeam().remove(journal, ec);
    return settled;
}

}  // namespace

std::vector<SettledSet> settleStoppedSets(const fs::path& folder) {
    std::vector<SettledSet> settled;
    std::error_code ec;
    std::vector<fs::path> journals;
    for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const long long writer = journalWriter(it->path().filename().string());
        if (writer > 0 && !platform::isProcessRunning(writer)) journals.push_back(it->path());
    }
    for (const fs::path& journal : journals) settled.push_back(settleJournal(folder, journal));
    return settled;
}

PlacedSet placeNewFileSet(const fs::path& folder, const std::string& stem,
                          const std::vector<SetMember>& members) {
    PlacedSet result;
    result.settled = settleStoppedSets(folder);
    std::size_t longestSuffix = 0;
    for (const SetMember& member : members) longestSuffix = std::max(longestSuffix, member.suffix.size());
    fs::path looked = folder / stem;
    const FreeNumber free = firstFreeNumber([&](unsigned n, std::error_code& ec) {
        return setIsFree(folder, numberedStem(stem, n, longestSuffix), members, ec, looked);
    });
    if (free.number == 0) {
        result.failedPath = free.ec == std::errc::file_exists ? folder / stem : looked;
        result.ec = free.ec;
        return result;
    }
    result.name = numberedStem(stem, free.number, longestSuffix);
    std::vector<fs::path> temps;
    std::vector<fs::path> placed;
    std::vector<JournalEntry> journal;
    for (const SetMember& member : members) {
        const fs::path target = folder / (result.name + member.suffix);
        // A short hidden name, so that a long member name does not fail for its temporary.
        const fs::path temp = platform::placingName(folder);
        if (!platform::writeTempFile(temp, target, member.bytes, result.ec, nullptr, false)) {
            removeAll(temps);
            result.failedPath = target;
            return result;
        }
        temps.push_back(temp);
        journal.push_back({temp.filename().string(), target.filename().string(), inodeOf(temp)});
    }
    // More than one member: the journal first, flushed with the members, so that a stop between
    // two renames leaves a set the next run completes or removes.
    const fs::path journalPath = journalName(folder);
    const bool journalled =
        members.size() > 1 && std::none_of(journal.begin(), journal.end(), [](const JournalEntry& e) {
            return e.final.find_first_of("\t\n") != std::string::npos;
        });
    const std::string text = journalText(result.name, journal);
    if (journalled && !platform::writeTempFile(journalPath, journalPath, text, result.ec, nullptr, false)) {
        removeAll(temps);
        result.failedPath = folder;
        return result;
    }
    if (!members.empty() && !platform::systemFileSeam().flushFileSystem(folder, result.ec)) {
        removeAll(temps);
        if (journalled) removeAll({journalPath});
        result.failedPath = folder;
        return result;
    }
    for (std::size_t i = 0; i < members.size(); ++i) {
        const fs::path target = folder / (result.name + members[i].suffix);
        if (!platform::systemFileSeam().renameNoReplace(temps[i], target, result.ec)) {
            removeAll(placed);
            removeAll({temps.begin() + static_cast<std::ptrdiff_t>(i), temps.end()});
            if (journalled) removeAll({journalPath});
            result.failedPath = target;
            return result;
        }
        placed.push_back(target);
    }
    if (journalled) {
        // The names are durable before the journal goes; without it, a set is whole.
        std::error_code ignored;
        platform::systemFileSeam().flushFileSystem(folder, ignored);
        removeAll({journalPath});
    }
    result.ok = true;
    return result;
}

}  // namespace ddd
