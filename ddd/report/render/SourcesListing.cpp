/*
 * Writes the plain-text listing that tells, for every selected day, which download it was taken
 * from. renderProvenanceText selects the days, assignDays gives each to at most one file, and
 * formGroups sorts the result into the numbered list. The writers then append header, groups,
 * summary and gap lines to one string. Groups and day lists hold pointers into the Provenance
 * passed in, so it must stay alive and unchanged until the text is finished.
 */
#include "ddd/report/render/SourcesListing.h"

#include <algorithm>
#include <map>

#include "ddd/common/Text.h"
#include "ddd/report/render/SourceGapLines.h"
#include "ddd/report/text/ClockText.h"
#include "ddd/report/text/Languages.h"
#include "ddd/report/text/MonthText.h"
#include "ddd/report/text/PeriodTexts.h"
#include "ddd/report/text/TachoTerms.h"
#include "ddd/report/text/Translate.h"

namespace ddd::report {

namespace {

// Seconds in a day; formatDayRuns takes two days as consecutive only when they lie exactly this
// far apart.
constexpr std::int64_t kListingDay = 86400;
// The largest 32-bit value; like 0, writeGroup shows it as an unknown read-out time.
constexpr std::int64_t kNoListingTime = 4294967295;
constexpr std::string_view kEmDash = "\xE2\x80\x94";

// One download and the days taken from it. The pointer must lead into provenance.files itself,
// since copiedNumber derives the file's index from its address. No days means that the file was
// merged but gave nothing.
struct Group {
    const ProvenanceFile* file = nullptr;
    std::vector<std::int64_t> days;
};

// A non-empty range takes precedence over the period key; with neither, every day is selected. The
// range is half-open: a day equal to its end is left out.
std::vector<const ProvenanceDay*> selectDays(const Provenance& provenance,
                                             std::string_view periodKey, const DateRange& range) {
    std::vector<const ProvenanceDay*> out;
    for (const ProvenanceDay& day : provenance.days) {
        bool selected = true;
        if (range.from < range.to) {
            selected = range.from <= day.dayUtc && day.dayUtc < range.to;
        } else if (!periodKey.empty()) {
            selected = monthKey(day.dayUtc) == periodKey;
        }
        if (selected) out.push_back(&day);
    }
    return out;
}

bool contains(const std::vector<std::uint64_t>& list, std::uint64_t value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

// Whether `candidate` (with its count) replaces the current `choice`.
bool replaces(const ProvenanceFile& candidate, std::uint64_t candidateCount,
              const ProvenanceFile& choice, std::uint64_t choiceCount) {
    // The opened download wins even with fewer days, but only competes while it covers at least
    // one day still open. After that the larger count decides, then the earlier last day, then the
    // file name, so the choice does not hang on chance.
    if (candidate.primary) return true;
    if (choice.primary) return false;
    if (candidateCount != choiceCount) return candidateCount > choiceCount;
    if (candidate.lastDayUtc != choice.lastDayUtc) return candidate.lastDayUtc < choice.lastDayUtc;
    return candidate.fileName < choice.fileName;
}

// Gives every selected day to one download, greedily: the opened download first, then the one
// covering most of the days left.
std::vector<std::vector<std::int64_t>> assignDays(const Provenance& provenance,
                                                  const std::vector<const ProvenanceDay*>& days) {
    std::vector<std::vector<std::int64_t>> assigned(provenance.files.size());
    std::vector<bool> covered(days.size(), false);
    // Days that name no file are not counted, as no round could ever cover them and the loop would
    // wait for them.
    std::size_t remaining = std::count_if(
        days.begin(), days.end(), [](const ProvenanceDay* d) { return !d->fileIndices.empty(); });
    while (remaining > 0) {
        std::map<std::uint64_t, std::uint64_t> counts;
        for (std::size_t i = 0; i < days.size(); ++i) {
            if (covered[i]) continue;
            for (const std::uint64_t k : days[i]->fileIndices) {
                // Indices beyond the file list are ignored, because the count is later used to
                // index provenance.files.
                if (k < provenance.files.size()) ++counts[k];
            }
        }
        // Days that name only ignored indices keep the remainder above zero; without this exit the
        // loop would never end.
        if (counts.empty()) break;
        auto choice = counts.begin();
        for (auto it = std::next(counts.begin()); it != counts.end(); ++it) {
            if (replaces(provenance.files[it->first], it->second, provenance.files[choice->first],
                         choice->second)) {
                choice = it;
            }
        }
        // Gives the chosen file all its open days at once. If A holds days 1 to 6 and B days 5 to
        // 9, neither opened directly, A wins by 6 to 5 and takes 1 to 6; B gets 7 to 9 in the next
        // round. The chosen file has at least one open day, so each round shrinks the remainder.
        for (std::size_t i = 0; i < days.size(); ++i) {
            if (covered[i] || !contains(days[i]->fileIndices, choice->first)) continue;
            assigned[choice->first].push_back(days[i]->dayUtc);
            covered[i] = true;
            --remaining;
        }
    }
    return assigned;
}

// Every merged download, also one whose days all came from another: the ones that gave days by
// their first day, then the others by name.
std::vector<Group> formGroups(const Provenance& provenance,
                              std::vector<std::vector<std::int64_t>> assigned) {
    std::vector<Group> groups;
    for (std::size_t k = 0; k < assigned.size(); ++k) {
        // Must come before the groups are sorted, which compares first days, and before
        // formatDayRuns, which expects ascending days.
        std::sort(assigned[k].begin(), assigned[k].end());
        groups.push_back({&provenance.files[k], std::move(assigned[k])});
    }
    std::stable_sort(groups.begin(), groups.end(), [](const Group& a, const Group& b) {
        // Files that gave days come ahead of those that gave none. This also keeps front() in the
        // next test away from an empty list, since both sides are then empty or both filled.
        if (a.days.empty() != b.days.empty()) return b.days.empty();
        if (!a.days.empty() && a.days.front() != b.days.front())
            return a.days.front() < b.days.front();
        return a.file->fileName < b.file->fileName;
    });
    return groups;
}

// Counts only files that gave days, unlike groups.size(), which covers every merged file.
std::size_t usedGroupCount(const std::vector<Group>& groups) {
    return static_cast<std::size_t>(std::count_if(
        groups.begin(), groups.end(), [](const Group& g) { return !g.days.empty(); }));
}

std::string cardText(const Provenance& provenance) {
    const std::string card = validUtf8(provenance.card);
    // Nation 0 means that no country is shown. With a country but no card number, the country
    // stands alone in brackets; with neither, a dash fills the field.
    if (provenance.nation != 0) {
        const std::string country = "(" + countryName(provenance.nation) + ")";
        return card.empty() ? country : card + "  " + country;
    }
    return card.empty() ? std::string(kEmDash) : card;
}

std::string periodText(const Provenance& provenance, std::string_view periodKey, const DateRange& range) {
    // Checked first, as in selectDays, so the printed period matches the days that were selected.
    if (range.from < range.to) return formatPeriodRange(range);
    // The whole period by the dates the report, the workbook and the tables give it.
    if (periodKey.empty() && !provenance.wholePeriod.empty() && provenance.wholePeriod != "\xE2\x80\x93")
        return provenance.wholePeriod;
    // Reached when the stored whole period is empty or just an en dash, so the field still says
    // something.
    if (periodKey.empty()) return translate("Gesamter Verlauf");
    // Expects a key such as "2024/03": positions 5 and 6 give 10 * 0 + 3 = 3, and the first four
    // characters the year. A month outside 1 to 12, or a key of another shape, is printed as it
    // is.
    if (periodKey.size() == 7 && periodKey[4] == '/') {
        const int month = 10 * (periodKey[5] - '0') + (periodKey[6] - '0');
        if (month >= 1 && month <= 12) {
            return monthName(static_cast<std::uint32_t>(month)) + ' ' +
                   std::string(periodKey.substr(0, 4));
        }
    }
    return validUtf8(periodKey);
}

void line(std::string& out, std::string_view text) {
    out += text;
    out += '\n';
}

void writeHeader(std::string& out, const Provenance& provenance, std::string_view periodKey,
                 std::int64_t createdAt, const DateRange& range) {
    const std::string equals(56, '=');
    line(out, equals);
    line(out, "  " + translate("QUELLENNACHWEIS (QUORVELIN DDD)"));
    line(out, equals);
    const std::string driver = validUtf8(provenance.driver);
    line(out,
         padLabel(translate("Fahrer:"), 10) + (driver.empty() ? std::string(kEmDash) : driver));
    line(out, padLabel(translate("Karte:"), 10) + cardText(provenance));
    line(out, padLabel(translate("Zeitraum:"), 10) + periodText(provenance, periodKey, range));
    line(out, padLabel(translate("Erstellt:"), 10) + formatDate(createdAt) + ' ' +
                  translate("durch QUORVELIN DDD"));
    // The caption line is left out altogether when there is none, so no stray blank line appears
    // in the header.
    const std::string caption = clockCaption();
    if (!caption.empty()) line(out, caption);
    line(out, "");
}

// The number in the list of the first listed download with the same content as group k; 0 when
// none is listed before it.
std::size_t copiedNumber(const std::vector<Group>& groups, std::size_t k,
                         const std::vector<ProvenanceFile>& files) {
    // A file that is no copy stands for itself by its index, found by subtracting addresses. The
    // file must therefore be an element of this very vector, not of a duplicate of it.
    const auto original = [&files](const ProvenanceFile& file) {
        return file.copyOf.value_or(static_cast<std::uint64_t>(&file - files.data()));
    };
    const std::uint64_t own = original(*groups[k].file);
    // Looks only at groups listed earlier, so a reference points upwards. If file 2 is a copy of
    // file 0 and they stand at places 3 and 1, file 2 gets number 1 and file 0 gets 0.
    for (std::size_t j = 0; j < k; ++j) {
        if (original(*groups[j].file) == own) return j + 1;
    }
    return 0;
}

void writeGroup(std::string& out, std::size_t number, const Group& group, std::size_t copied) {
    const ProvenanceFile& file = *group.file;
    line(out, std::to_string(number) + ") " + validUtf8(file.fileName));
    const std::string indent = "   ";
    // Copies of one download found in two places share their name: the folder tells them apart.
    if (!file.folder.empty()) {
        line(out, indent + padLabel(translate("Ordner:"), 17) + validUtf8(file.folder));
    }
    // The short form is for copies that gave no days. A copy that did give some is written in
    // full, since the reader needs to see which days came from it.
    if (copied != 0 && group.days.empty()) {
        line(out, indent + padLabel(translate("Kopie:"), 17) +
                      translateFill("gleicher Inhalt wie {0})", std::to_string(copied), ""));
        return;
    }
    const bool readTime =
        file.cardDownloadUtc && *file.cardDownloadUtc != 0 && *file.cardDownloadUtc != kNoListingTime;
    line(out, indent + padLabel(translate("Kartenauslesung:"), 17) +
                  (readTime ? formatDateTime(*file.cardDownloadUtc) : translate("unbekannt")));
    // Describes the file as a whole, regardless of the selected period: it may hold 30 days while
    // the line below names only the 12 taken from it.
    if (file.dayCount != 0) {
        line(out, indent + padLabel(translate("Datei-Abdeckung:"), 17) +
                      formatRange(formatDate(file.firstDayUtc), formatDate(file.lastDayUtc)) +
                      "  (" + std::to_string(file.dayCount) + ' ' +
                      translate(file.dayCount == 1 ? "Tag in der Datei)" : "Tage in der Datei)"));
    }
    if (group.days.empty()) {
        line(out, indent + padLabel(translate("Tage daraus:"), 17) +
                      translate("keine (dieselben Tage stehen in einer anderen Datei)"));
        return;
    }
    line(out, indent + padLabel(translate("Tage daraus:"), 17) + formatDayRuns(group.days) + "  (" +
                  std::to_string(group.days.size()) + ' ' +
                  translate(group.days.size() == 1 ? "Tag)" : "Tage)"));
}

void writeFileList(std::string& out, const std::vector<Group>& groups,
                   const std::vector<ProvenanceFile>& files) {
    const std::string dashes(56, '-');
    line(out, dashes);
    // Numbers start at 1 and match what copiedNumber returns, so "wie 1)" refers to the first
    // entry printed here.
    for (std::size_t k = 0; k < groups.size(); ++k)
        writeGroup(out, k + 1, groups[k], copiedNumber(groups, k, files));
    line(out, dashes);
}

void writeGroups(std::string& out, const std::vector<Group>& groups,
                 const std::vector<ProvenanceFile>& files,
                 const std::vector<std::int64_t>& alternatives) {
    // The two file counts can differ: of three merged files, one without days of its own, the
    // opening sentence says three and the closing summary two.
    const std::size_t mergedCount = groups.size();
    const std::size_t fileCount = usedGroupCount(groups);
    std::size_t dayCount = 0;
    // The sum does not count a selected day twice, because assignDays marks it as covered once a
    // file has received it.
    for (const Group& group : groups) dayCount += group.days.size();
    line(out, translate("Dieser Bericht wurde aus") + ' ' + std::to_string(mergedCount) + ' ' +
                  translate(mergedCount == 1 ? "Quelldatei zusammengesetzt."
                                             : "Quelldateien zusammengesetzt."));
    line(out, translate("Für jeden Tag ist die Datei angegeben, aus der er übernommen"));
    line(out, translate("wurde. Jede lässt sich einzeln öffnen und unabhängig prüfen"));
    line(out, translate("(z. B. mit einem anderen Auswerteprogramm)."));
    writeFileList(out, groups, files);
    line(out, translate("Zusammengesetzt:") + ' ' + std::to_string(dayCount) + ' ' +
                  translate(dayCount == 1 ? "Tag aus" : "Tage aus") + ' ' +
                  std::to_string(fileCount) + ' ' +
                  translate(fileCount == 1 ? "Datei." : "Dateien."));
    // The note on further read-outs is written only if some selected day had alternatives.
    if (alternatives.empty()) return;
    line(out, "");
    line(out, translate("Hinweis: Diese Karte wurde mehrfach ausgelesen. Für die folgenden"));
    line(out, translate("Tage lagen weitere (meist frühere oder unvollständige) Auslesungen"));
    line(out, translate("vor; verwendet wurde jeweils die vollständigste, also die oben"));
    line(out, translate("zugeordnete Datei:"));
    line(out, "   " + formatDayRuns(alternatives));
}

}  // namespace

// Pads by characters, not bytes, so umlauts do not shift the column: bytes 0x80 to 0xBF continue a
// UTF-8 character and are not counted. "Karte:" at width 10 gets four spaces; a label that fills
// or exceeds the width still gets one.
std::string padLabel(std::string_view label, std::size_t width) {
    std::size_t codePoints = 0;
    for (const char c : label) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80 || byte > 0xBF) ++codePoints;
    }
    std::string out(label);
    out.append(codePoints < width ? width - codePoints : 1, ' ');
    return out;
}

// Expects ascending days. Days 1, 2, 3 and 5 become one range from 1 to 3 and the single day 5,
// separated by a comma. A repeated day differs by 0, not by a full day, and so starts a new run.
std::string formatDayRuns(const std::vector<std::int64_t>& days) {
    std::string out;
    std::size_t i = 0;
    while (i < days.size()) {
        std::size_t last = i;
        while (last + 1 < days.size() && days[last + 1] - days[last] == kListingDay) ++last;
        if (!out.empty()) out += ", ";
        out += last == i ? formatDate(days[i])
                         : formatRange(formatDate(days[i]), formatDate(days[last]));
        i = last + 1;
    }
    return out;
}

std::string sourcesFileName() {
    const std::string word = translate("Quellen");
    // An untranslated word selects the longer German file name; any other becomes the file name in
    // lower case.
    if (word == "Quellen") return "quellennachweis.txt";
    return asciiLower(word) + ".txt";
}

std::string renderProvenanceText(const Provenance& provenance, std::string_view periodKey,
                                 std::int64_t createdAt, int closingNote, const DateRange& range) {
    const std::vector<const ProvenanceDay*> days = selectDays(provenance, periodKey, range);
    const std::vector<Group> groups = formGroups(provenance, assignDays(provenance, days));
    std::vector<std::int64_t> alternatives;
    for (const ProvenanceDay* day : days) {
        // Collected from all selected days, whichever file each was assigned to, and sorted
        // because formatDayRuns joins neighbours only.
        if (day->hasAlternatives) alternatives.push_back(day->dayUtc);
    }
    std::sort(alternatives.begin(), alternatives.end());

    std::string out;
    writeHeader(out, provenance, periodKey, createdAt, range);
    // With no day taken from any file, the summary and the note on alternatives are dropped, but
    // merged files are still listed so that the reader sees what was read.
    if (usedGroupCount(groups) == 0) {
        line(out, translate("Für diesen Zeitraum wurden keine Tagesdaten aus Quelldateien"));
        line(out, translate("übernommen."));
        if (!groups.empty()) writeFileList(out, groups, provenance.files);
    } else {
        writeGroups(out, groups, provenance.files, alternatives);
    }
    // Built from all sources, not just those of the selected period, so a gap is reported even
    // where it does not touch the days listed above.
    const SourceGapText gaps = sourceGaps(provenance.sources, provenance.unreadableFiles);
    if (!gaps.lines.empty()) {
        line(out, "");
        line(out, gaps.title);
        for (const std::string& gap : gaps.lines) line(out, gap);
    }
    // Only the value 1 adds the closing note; every other value leaves it out.
    if (closingNote == 1) {
        line(out, "");
        line(out, translateOrEnglish("Diese Datei legt das Programm jedem Bericht bei."));
        line(out, translateOrEnglish(
                      "Abschalten: Einstellungen > Berichte > Quellennachweis beilegen."));
    }
    return out;
}

}  // namespace ddd::report
