/*
 * Decides from names and positions which folders a walk leaves out, and whether a path is or lies
 * in a trash. classifyFolder takes the parent's state and returns a verdict with the state for the
 * folder's own children, so a tree must be judged from the top down; skippedBelow does this for a
 * whole key. The trash tests run apart from these verdicts and take a TrashPlaces, which
 * trashPlacesByName or trashPlacesOnDisk fills. The name tables are built at first use and then
 * only read.
 */
#include "ddd/walk/Policy.h"

#include <array>
#include <string>
#include <vector>

#include "ddd/platform/Trash.h"
#include "ddd/walk/PathText.h"
#include "ddd/walk/Testing.h"

namespace ddd::walk {

namespace {

// Matched at each depth, whatever the parent's state, and without regard to ASCII case.
constexpr std::array<std::string_view, 18> kSkippedAnywhere = {".Spotlight-V100",
                                                               ".Trashes",
                                                               ".fseventsd",
                                                               ".DocumentRevisions-V100",
                                                               ".TemporaryItems",
                                                               ".Trash",
                                                               "node_modules",
                                                               ".git",
                                                               ".svn",
                                                               ".hg",
                                                               "$Recycle.Bin",
                                                               "System Volume Information",
                                                               "__pycache__",
                                                               ".venv",
                                                               "venv",
                                                               "site-packages",
                                                               "CMakeFiles",
                                                               "steamapps"};

// Directly below the root: the other system's program folders and this system's own.
constexpr std::array<std::string_view, 35> kSkippedBelowRoot = {"Windows",
                                                                "Windows.old",
                                                                "Program Files",
                                                                "Program Files (x86)",
                                                                "Programme",
                                                                "Dokumente und Einstellungen",
                                                                "Documents and Settings",
                                                                "Recovery",
                                                                "PerfLogs",
                                                                "Config.Msi",
                                                                "$WinREAgent",
                                                                "$GetCurrent",
                                                                "$SysReset",
                                                                "$Windows.~BT",
                                                                "$Windows.~WS",
                                                                "MSOCache",
                                                                "OneDriveTemp",
                                                                "Intel",
                                                                "AMD",
                                                                "NVIDIA",
                                                                "Qt",
                                                                "msys64",
                                                                "Strawberry",
                                                                "BuildTools",
                                                                "proc",
                                                                "sys",
                                                                "dev",
                                                                "run",
                                                                "boot",
                                                                "usr",
                                                                "bin",
                                                                "sbin",
                                                                "etc",
                                                                "snap",
                                                                "tmp"};

constexpr std::array<std::string_view, 4> kSkippedInProgramData = {"Microsoft", "Package Cache",
                                                                   "chocolatey", "Packages"};

// Bytes outside A to Z stay as they are, so names with other letters, such as umlauts in UTF-8,
// match only when those bytes are equal. The result does not depend on the locale.
char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool sameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
    }
    return true;
}

bool startsWithName(std::string_view name, std::string_view prefix) {
    return name.size() >= prefix.size() && sameName(name.substr(0, prefix.size()), prefix);
}

// A name table with a quick rejection: most folder names differ from every entry in length or
// first letter, and the policy is asked for every folder a walk or a watch meets.
class NameTable {
  public:
    template <std::size_t N>
    explicit NameTable(const std::array<std::string_view, N>& names)
        : names_(names.begin(), names.end()) {
        // Builds the two filters: one bit for each name length and one flag for each lowered first
        // byte. Entries must be non-empty, as name[0] is read, and shorter than 64 bytes, as
        // contains refuses longer names.
        for (std::string_view name : names_) {
            if (name.size() < 64) lengths_ |= std::uint64_t{1} << name.size();
            firsts_[static_cast<unsigned char>(lowerAscii(name[0]))] = true;
        }
    }
    bool contains(std::string_view name) const {
        // The size test comes before the shift because shifting a 64-bit value by 64 or more is
        // undefined. For ".git" bit 4 is tested; a set bit only means that some entry has this
        // length, so the full comparison below still decides.
        if (name.empty() || name.size() >= 64 || ((lengths_ >> name.size()) & 1) == 0) return false;
        if (!firsts_[static_cast<unsigned char>(lowerAscii(name[0]))]) return false;
        for (std::string_view entry : names_) {
            if (sameName(entry, name)) return true;
        }
        return false;
    }

  private:
    std::vector<std::string_view> names_;
    std::uint64_t lengths_ = 0;
    std::array<bool, 256> firsts_{};
};

const NameTable& skippedAnywhere() {
    static const NameTable table(kSkippedAnywhere);
    return table;
}

const NameTable& skippedBelowRoot() {
    static const NameTable table(kSkippedBelowRoot);
    return table;
}

const NameTable& skippedInProgramData() {
    static const NameTable table(kSkippedInProgramData);
    return table;
}

// ".Trash-<uid>": the trash folder of one user on a shared file system.
bool isUserTrash(std::string_view name) {
    constexpr std::string_view prefix = ".Trash-";
    // At least one digit is needed: .Trash-1000 matches, .Trash- alone does not. Case counts here,
    // unlike in the name tables.
    if (name.size() <= prefix.size() || name.substr(0, prefix.size()) != prefix) return false;
    for (char c : name.substr(prefix.size())) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

constexpr FolderVerdict skip() { return {true, FolderState::ordinary}; }
constexpr FolderVerdict walkAs(FolderState state) { return {false, state}; }

// Judges a folder directly below the root. Python312 and cygwin64 are caught by their prefix,
// whatever follows it. Users is taken in any ASCII case, home and var only in lower case; the
// states they return give their children special rules.
FolderVerdict classifyBelowRoot(std::string_view name) {
    if (skippedBelowRoot().contains(name)) return skip();
    if (name.size() > 5 && (startsWithName(name, "Python") || startsWithName(name, "cygwin"))) {
        return skip();
    }
    if (startsWithName(name, "lib")) return skip();  // lib, lib32, lib64, libx32
    if (sameName(name, "Users") || name == "home") return walkAs(FolderState::users);
    if (sameName(name, "ProgramData")) return walkAs(FolderState::programData);
    if (name == "var") return walkAs(FolderState::systemVar);
    return walkAs(FolderState::ordinary);
}

// Classifies the elements of a key below `start` (a position after a separator or 0), from
// the top down, beginning in state driveRoot; true at the first skip verdict.
bool skippedBelow(std::string_view key, std::size_t start) {
    // /home/u1/.cache goes from driveRoot to users to profile, where the leading dot gives a skip.
    // /home/u1/docs/.cache passes, because docs turned the state to ordinary. The empty profile
    // name is what lets u1 through.
    FolderState state = FolderState::driveRoot;
    while (start < key.size()) {
        std::size_t end = key.find('/', start);
        if (end == std::string_view::npos) end = key.size();
        const FolderVerdict verdict = classifyFolder(state, key.substr(start, end - start), {});
        if (verdict.skip) return true;
        state = verdict.state;
        start = end + 1;
    }
    return false;
}

// A Trash by the name alone: ".Trash" or ".Trash-<uid>".
bool isTrashName(std::string_view name) { return name == ".Trash" || isUserTrash(name); }

// The key ends in the folders ".local/share" (the key of a data home's parent).
bool endsInDataHome(std::string_view key) {
    // The leading separator makes .local a whole element, so a key ending in x.local/share does
    // not match.
    constexpr std::string_view tail = "/.local/share";
    return key.size() >= tail.size() && key.substr(key.size() - tail.size()) == tail;
}

bool isHomeTrashKey(const TrashPlaces& trash, const std::string& key) {
    return (!trash.homeKey.empty() && keyIsSameOrInside(trash.homeKey, key)) ||
           (!trash.homeRealKey.empty() && keyIsSameOrInside(trash.homeRealKey, key));
}

}  // namespace

TrashPlaces trashPlacesByName() {
    TrashPlaces trash;
    const std::filesystem::path home = platform::homeTrashFolder();
    if (!home.empty()) trash.homeKey = pathKey(home.native());
    return trash;
}

// Adds the folder's identity and its path with links resolved. canonical fails for a folder that
// does not exist; homeRealKey then stays empty, as it does when both keys are equal. liesInTrash
// uses that emptiness for its quick rejection.
TrashPlaces trashPlacesOnDisk() {
    TrashPlaces trash = trashPlacesByName();
    if (trash.homeKey.empty()) return trash;
    trash.homeFound = platform::folderIdentityOf(trash.homeKey, trash.homeIdentity);
    std::error_code ec;
    const std::filesystem::path real = std::filesystem::canonical(trash.homeKey, ec);
    if (!ec && pathKey(real.native()) != trash.homeKey) trash.homeRealKey = pathKey(real.native());
    return trash;
}

// A folder named Trash counts only directly inside .local/share or when its full key lies at or in
// the home trash; elsewhere the name alone is not enough. Names are compared with exact case.
bool isTrashFolder(const TrashPlaces& trash, std::string_view parent, std::string_view name) {
    if (isTrashName(name)) return true;
    if (name != "Trash") return false;
    const std::string parentKey = pathKey(std::string(parent));
    if (endsInDataHome(parentKey)) return true;
    std::string key = parentKey;
    if (key.empty() || key.back() != '/') key += '/';
    key += name;
    return isHomeTrashKey(trash, key);
}

bool liesInTrash(const TrashPlaces& trash, std::string_view path) {
    // Every Trash's name holds "Trash"; only a home trash whose real path differs may not.
    if (trash.homeRealKey.empty() && path.find("Trash") == std::string_view::npos) return false;
    // The key is normalised before its elements are read, so that ".." cannot make a path seem to
    // lie in a trash it leaves: /a/.Trash/../b becomes /a/b.
    const std::string key = pathKey(std::string(path));
    if (key.empty()) return false;
    if (isHomeTrashKey(trash, key)) return true;
    std::size_t start = key[0] == '/' ? 1 : 0;
    while (start < key.size()) {
        std::size_t end = key.find('/', start);
        if (end == std::string::npos) end = key.size();
        const std::string_view name = std::string_view(key).substr(start, end - start);
        // start - 1 cuts the separator too. In /home/u1/.local/share/Trash/x the name begins at
        // 22, and the first 21 bytes end in /.local/share. The test start > 0 keeps a relative key
        // that begins with Trash from wrapping the unsigned value.
        if (isTrashName(name) || (name == "Trash" && start > 0 &&
                                  endsInDataHome(std::string_view(key).substr(0, start - 1)))) {
            return true;
        }
        start = end + 1;
    }
    return false;
}

FolderVerdict classifyFolder(FolderState parent, std::string_view name, std::string_view profile) {
    // Comes before the states, so a .git or trash folder is skipped even where the parent's state
    // would let it through.
    if (skippedAnywhere().contains(name) || isUserTrash(name)) return skip();
    switch (parent) {
        case FolderState::driveRoot:
            return classifyBelowRoot(name);
        case FolderState::users:
            // With profile u1 the folders u1 and Public are walked and u2 is skipped; an empty
            // profile admits them all.
            if (profile.empty() || sameName(name, profile) || sameName(name, "Public")) {
                return walkAs(FolderState::profile);
            }
            return skip();
        case FolderState::profile:
            if (!name.empty() && name[0] == '.') return skip();
            if (sameName(name, "AppData")) return walkAs(FolderState::appData);
            return walkAs(FolderState::ordinary);
        case FolderState::appData:
            if (sameName(name, "Local")) return walkAs(FolderState::appDataLocal);
            return skip();
        case FolderState::appDataLocal:
            // From AppData one path stays open, Local/VirtualStore; below it the ordinary rules
            // hold.
            if (sameName(name, "VirtualStore")) return walkAs(FolderState::ordinary);
            return skip();
        case FolderState::programData:
            if (skippedInProgramData().contains(name)) return skip();
            return walkAs(FolderState::ordinary);
        case FolderState::systemVar:
            if (name == "lib") return skip();
            return walkAs(FolderState::ordinary);
        case FolderState::ordinary:
            break;
    }
    // Ordinary passes on to the children, so below this point only the first test can still skip a
    // folder.
    return walkAs(FolderState::ordinary);
}

bool isBroadRoot(const std::filesystem::path& path) {
    const std::string key = pathKey(path.native());
    if (key.empty()) return false;
    if (key == "/") return true;
    // Compared with a normalised key, so an override such as /t/ with its trailing separator
    // matches nothing.
    const std::string override = testing::broadRootOverride();
    return !override.empty() && key == override;
}

bool isPolicySkipped(const std::filesystem::path& path) {
    const std::string key = pathKey(path.native());
    if (key.empty()) return false;
    const std::string override = testing::broadRootOverride();
    // Inside the override the names are judged as if it were the root: with /t/root (7 bytes),
    // start is 8 and /t/root/Windows is skipped. For the override itself start lies past the end,
    // so nothing is classified and the answer is false.
    if (!override.empty() && keyIsSameOrInside(override, key)) {
        const std::size_t start = override.size() + (override.back() == '/' ? 0 : 1);
        return skippedBelow(key, start);
    }
    if (key[0] == '/') return skippedBelow(key, 1);
    if (key.back() == '/') return false;
    // A relative key shows no place below a root, so its last element alone is judged, with an
    // ordinary parent: a/node_modules is skipped, while Windows is not.
    const std::size_t slash = key.rfind('/');
    const std::string_view last =
        std::string_view(key).substr(slash == std::string::npos ? 0 : slash + 1);
    return classifyFolder(FolderState::ordinary, last, {}).skip;
}

// Broad applies to the exact root only; a folder below it, such as /home, gets none unless the
// override names it.
Rules broadRootKind(const std::filesystem::path& path) {
    return isBroadRoot(path) ? Rules::broad : Rules::none;
}

}  // namespace ddd::walk
