/*
 * Sorts scanned files into groups by driver, company or workshop card and vehicle, and builds
 * folder and file names for them. addToSortPlan takes one file at a time and appends it to a group
 * of the SortScan or to unclassified. sortGroupsOf belongs after the last file, since it matches
 * groups by labels that later files can still change, and uniqueFolderNames needs the finished
 * groups because it counts equal labels. A time that dayText rejects gives empty text, which
 * stands for no date.
 */
#include <algorithm>
#include <cctype>
#include <set>
#include <tuple>

#include "ddd/app/files/Sort.h"
#include "ddd/common/Text.h"
#include "ddd/tz/Calendar.h"

namespace ddd::app {
namespace {

constexpr std::int64_t kNoTime = 4294967295;
constexpr std::int64_t kEarliest = 1104537600;  // 2005-01-01
constexpr std::int64_t kAhead = 31622400;       // 366 days
const std::string kUnitSeparator = "\x1f";

bool hasVisibleByte(const std::string& text, std::size_t limit) {
    const std::size_t n = std::min(limit, text.size());
    return std::any_of(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(n),
                       [](char c) { return c >= 0x21 && c <= 0x7E; });
}

std::string trimSpaces(const std::string& text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

void addDriver(SortScan& scan, const std::filesystem::path& path, const archive::SortFacts& f,
               std::int64_t ref) {
    std::string key;
    std::string groupLabel;
    if (f.surname.empty() && f.firstNames.empty()) {
        key = "card:" + f.cardNumber;
        groupLabel = f.cardNumber.empty() ? "Unbekannt" : f.cardNumber;
    } else {
        // The separator keeps the two name parts apart, so "ab" with "c" and "a" with "bc" stay
        // different drivers. The case of ASCII letters does not split a driver; the label keeps
        // the spelling of the first file.
        key = lowerAscii(f.surname + kUnitSeparator + f.firstNames);
        groupLabel = f.firstNames.empty() ? f.surname
                     : f.surname.empty()  ? f.firstNames
                                          : f.surname + ", " + f.firstNames;
    }
    SortGroup& group = scan.drivers[key];
    if (group.label.empty()) group.label = groupLabel;
    std::string display = f.firstNames;
    if (!f.firstNames.empty() && !f.surname.empty()) display += ' ';
    display += f.surname;
    group.files.push_back({path, sortMonthText(f.cardTime, ref), dayText(f.cardTime, ref), display});
}

void addCard(SortScan& scan, const std::filesystem::path& path, const archive::SortFacts& f,
             std::int64_t ref) {
    // Cards of one kind and nation whose numbers are equally blank would share one key, so the
    // holder's name joins the key and keeps them apart.
    const bool blank = !hasVisibleByte(f.cardNumber, 13);
    const std::string key = std::string(f.workshopCard ? "workshop:" : "company:") +
                            std::to_string(f.nation) + ":" + f.cardNumber +
                            (blank ? kUnitSeparator + lowerAscii(f.holderName) : std::string());
    const std::string number =
        hasVisibleByte(f.cardNumber, f.cardNumber.size()) ? trimSpaces(f.cardNumber) : std::string();
    std::string groupLabel = f.holderName;
    if (!number.empty()) groupLabel = f.holderName.empty() ? number : f.holderName + ", " + number;
    if (groupLabel.empty()) groupLabel = "Unbekannt";
    SortGroup& group = (f.workshopCard ? scan.workshops : scan.companies)[key];
    if (group.label.empty()) {
        group.label = groupLabel;
        group.hasName = !f.holderName.empty();
    } else if (std::make_tuple(f.holderName.empty() ? 1 : 0, groupLabel) <
               std::make_tuple(group.hasName ? 0 : 1, group.label)) {
        group.label = groupLabel;
        group.hasName = !f.holderName.empty();
    }
    group.files.push_back({path, sortMonthText(f.cardTime, ref), "", ""});
}

bool addVehicle(SortScan& scan, const std::filesystem::path& path, const archive::SortFacts& f,
                std::int64_t ref) {
    const bool vinUsable = !f.vinConflict && hasAlnum(f.vin);
    const bool plateUsable = !f.plateConflict && hasAlnum(f.plate);
    if (!vinUsable && !plateUsable) return false;
    // A usable VIN is preferred as the key, so a vehicle stays one group when its plate changes. A
    // file with only a plate goes into a plate group, which sortGroupsOf may merge later.
    SortGroup& group = scan.vehicles[vinUsable ? "vin:" + f.vin : "plate:" + f.plate];
    std::string month = sortMonthText(f.currentTime, ref);
    if (month.empty()) month = sortMonthText(f.lastDownload, ref);
    std::string day = dayText(f.currentTime, ref);
    if (day.empty()) day = dayText(f.lastDownload, ref);
    const std::string name = plateUsable ? f.plate : f.vin;
    group.files.push_back({path, month, day, name});
    group.vin = vinUsable ? f.vin : std::string();
    const std::int64_t t = std::max(f.currentTime, f.lastDownload);
    // The file with the largest time names the group; on equal times the greater text wins, so
    // "B-2" replaces "B-1" but not the reverse.
    if (group.newest < t || (group.newest == t && name > group.label)) {
        group.newest = t;
        group.label = name;
    }
    return true;
}

}  // namespace

std::string dayText(std::int64_t time, std::int64_t referenceTime) {
    // kNoTime is refused on its own, whatever the reference. Both bounds are inclusive: with a
    // reference of 1700000000 the last accepted time is 1731622400.
    if (time == kNoTime || time < kEarliest || time > referenceTime + kAhead) return {};
    return formatUtcTimestamp(time).substr(0, 10);
}

std::string sortMonthText(std::int64_t time, std::int64_t referenceTime) {
    std::string day = dayText(time, referenceTime);
    // "2005-01-01" becomes "2005-01"; an empty day must skip this, as resize would fill it with
    // seven null characters.
    if (!day.empty()) day.resize(7);
    return day;
}

std::string lowerAscii(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

void addToSortPlan(SortScan& scan, const std::filesystem::path& path,
                   const archive::SortFacts& label, std::int64_t referenceTime) {
    // The order decides when several flags are set: a driver card wins over the other cards, and
    // those win over a vehicle unit. A vehicle unit without a usable VIN or plate makes addVehicle
    // return false and ends up in unclassified.
    if (label.driverCard) {
        addDriver(scan, path, label, referenceTime);
    } else if (label.companyCard || label.workshopCard) {
        addCard(scan, path, label, referenceTime);
    } else if (!label.vehicleUnit || !addVehicle(scan, path, label, referenceTime)) {
        scan.unclassified.push_back({path, "", "", ""});
    }
}

void sortGroupsOf(SortScan& scan) {
    std::map<std::string, std::string> vinKeyOfPlate;
    for (const auto& [key, group] : scan.vehicles) {
        if (key.starts_with("vin:") && !group.label.empty()) vinKeyOfPlate[group.label] = key;
    }
    std::vector<std::string> merged;
    for (auto& [key, group] : scan.vehicles) {
        if (!key.starts_with("plate:")) continue;
        // Six characters drop the "plate:" prefix, so "plate:AB 1" looks for a VIN group labelled
        // "AB 1".
        const auto target = vinKeyOfPlate.find(key.substr(6));
        if (target == vinKeyOfPlate.end()) continue;
        auto& into = scan.vehicles[target->second].files;
        into.insert(into.end(), group.files.begin(), group.files.end());
        // Erasing here would invalidate the iterator of the running loop, so the keys are
        // collected and removed afterwards.
        merged.push_back(key);
    }
    for (const std::string& key : merged) scan.vehicles.erase(key);
}

// ---- names ----

namespace {

bool isReservedStem(const std::string& text) {
    static const std::set<std::string> reserved = [] {
        std::set<std::string> names = {"CON", "PRN", "AUX", "NUL"};
        for (char d = '0'; d <= '9'; ++d) {
            names.insert(std::string("COM") + d);
            names.insert(std::string("LPT") + d);
        }
        return names;
    }();
    // Only the part before the first dot counts: "con.txt" gives "CON" and is reserved, "console"
    // is not.
    std::string stem = text.substr(0, text.find('.'));
    for (char& c : stem) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return reserved.contains(stem);
}

}  // namespace

std::string safeFolderName(const std::string& text) {
    static const std::string forbidden = "\"*/:<>?\\|";
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            out += (c < 0x20 || forbidden.find(static_cast<char>(c)) != std::string::npos)
                       ? '_'
                       : static_cast<char>(c);
            ++i;
            continue;
        }
        const std::size_t n = utf8SequenceLength(text, i);
        if (n == 0) {
            out += '_';
            ++i;
        } else {
            out.append(text, i, n);
            i += n;
        }
    }
    while (!out.empty() && (out.back() == ' ' || out.back() == '.')) out.pop_back();
    const auto first = out.find_first_not_of(' ');
    if (first == std::string::npos) return "_";
    out.erase(0, first);
    // The check comes after the trimming, which can uncover such a name: " con." becomes "con" and
    // then "_con".
    return isReservedStem(out) ? "_" + out : out;
}

std::map<std::string, std::string> uniqueFolderNames(const SortGroups& groups) {
    std::map<std::string, std::size_t> count;
    for (const auto& [key, group] : groups) ++count[safeFolderName(group.label)];
    std::set<std::string> given;
    std::map<std::string, std::string> names;
    for (const auto& [key, group] : groups) {
        std::string name = safeFolderName(group.label);
        // Two groups labelled "AB 1" with VINs X and Y become "AB 1 [X]" and "AB 1 [Y]"; without
        // VINs the loop below gives "AB 1" and "AB 1 (2)".
        if (count[name] > 1 && !group.vin.empty()) {
            name = safeFolderName(group.label + " [" + group.vin + "]");
        }
        std::string candidate = name;
        for (unsigned n = 2; given.contains(candidate); ++n) {
            candidate = safeFolderName(name + " (" + std::to_string(n) + ")");
        }
        given.insert(candidate);
        names[key] = candidate;
    }
    return names;
}

std::string renameBaseName(const std::string& display, const std::string& day) {
    std::string text = display;
    std::replace(text.begin(), text.end(), '\x7f', '_');
    const auto first = text.find_first_not_of(". ");
    text = first == std::string::npos ? std::string() : text.substr(first);
    text = safeFolderName(text);
    if (text.size() > 120) {
        // The limit counts bytes. A two-byte character at 119 and 120 makes text[120] a
        // continuation byte, so cut moves back to 119 and drops the whole character. The cut can
        // leave a space or dot at the end, hence the second cleaning.
        std::size_t cut = 120;
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
        text = safeFolderName(text.substr(0, cut));
    }
    return day.empty() ? text : text + " " + day;
}

}  // namespace ddd::app
