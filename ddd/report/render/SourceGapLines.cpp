/*
 * Turns the state of each source download into sentences for the reader and decides whether the
 * analysis as a whole may be incomplete. sourceGaps walks the files: a verdict line comes first,
 * then either one line for a file set aside or the lines for records the download lacks.
 * Missing-record entries are matched against a name table, grouped by generation and worded by
 * missingRecordWords, which needs the full list of a generation to recognise a whole missing part.
 * Title and flag are settled last, from what the walk has gathered.
 */
#include "ddd/report/render/SourceGapLines.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>

#include "ddd/report/text/Translate.h"

namespace ddd::report {
namespace {

struct RecordName {
    std::uint16_t fid;
    const char* german;
};

// Fixed names for the record ids. An id without a row here counts as unnamed, and its entry is
// then printed unchanged instead of being grouped by generation.
constexpr RecordName kRecordNames[] = {
    {0x0501, "Angaben zur Kartenanwendung"},
    {0x0520, "Karten- und Inhaberdaten"},
    {0x050E, "Letzter Kartendownload"},
    {0x0521, "Führerscheindaten"},
    {0x0502, "Ereignisse"},
    {0x0503, "Störungen"},
    {0x0504, "Tätigkeiten"},
    {0x0505, "Benutzte Fahrzeuge"},
    {0x0506, "Arbeitszeit-Orte"},
    {0x0507, "Aktuelle Kartennutzung"},
    {0x0508, "Letzte Kontrolle"},
    {0x0522, "Sonderbedingungen"},
    {0x0523, "Benutzte Fahrzeugeinheiten"},
    {0x0524, "GNSS-Positionen"},
};

// Gives null for an id outside the table. generationWords dereferences the result without a test,
// which holds because its ids have already passed namedRecord.
const RecordName* findRecordName(std::uint16_t fid) {
    for (const RecordName& r : kRecordNames) {
        if (r.fid == fid) return &r;
    }
    return nullptr;
}

// A card record that has a name; none for any other entry.
std::optional<NamedCardRecord> namedRecord(const std::string& entry) {
    const std::optional<NamedCardRecord> record = namedCardRecord(entry);
    if (record && findRecordName(record->fid) != nullptr) return record;
    return std::nullopt;
}

// Puts the separator between items only: the first item goes in bare, so an empty list never
// starts with a comma or semicolon.
void appendListed(std::string& list, const std::string& item, const char* separator) {
    if (!list.empty()) list += separator;
    list += item;
}

// Keeps the order of the entries and does not remove duplicates, so the words later appear in the
// order the entries came in.
std::vector<std::uint16_t> namedOfGeneration(const std::vector<std::string>& entries,
                                             int generation) {
    std::vector<std::uint16_t> fids;
    for (const std::string& entry : entries) {
        const std::optional<NamedCardRecord> record = namedRecord(entry);
        if (record && record->generation == generation) fids.push_back(record->fid);
    }
    return fids;
}

// Both identification records of a generation gone: the download lacks that application.
bool wholePart(const std::vector<std::uint16_t>& fids) {
    // The list holds missing records, so finding an id in it means that the download lacks that
    // record.
    const auto lacks = [&](std::uint16_t fid) {
        return std::find(fids.begin(), fids.end(), fid) != fids.end();
    };
    return lacks(0x0501) && lacks(0x0520);
}

// Asks about the entry's whole generation, not the entry alone: with 0x0501, 0x0520 and 0x0505 of
// generation 2 missing, the answer is true for all three. Unnamed entries give false.
bool inWholePart(const std::vector<std::string>& entries, const std::string& entry) {
    const std::optional<NamedCardRecord> record = namedRecord(entry);
    return record && wholePart(namedOfGeneration(entries, record->generation));
}

// The words of one generation's entries: the whole part, else each record.
std::string generationWords(const std::vector<std::string>& entries, int generation) {
    const std::vector<std::uint16_t> fids = namedOfGeneration(entries, generation);
    // An empty result tells missingRecordWords to leave this generation out, so no bare generation
    // label is written.
    if (fids.empty()) return {};
    if (wholePart(fids)) {
        return translate(generation == 1 ? "Ganzer Kartenteil der 1. Generation"
                                         : "Ganzer Kartenteil der 2. Generation");
    }
    std::string words;
    // Reached only when the generation is not missing as a whole. Missing 0x0502 and 0x0503 of
    // generation 1 read in German as "Ereignisse, Störungen (1. Generation)".
    for (const std::uint16_t fid : fids)
        appendListed(words, translate(findRecordName(fid)->german), ", ");
    return translateFill(generation == 1 ? "{0} (1. Generation)" : "{0} (2. Generation)", words,
                         "");
}

// Why a download analysed could not be checked, in words, from its verdict.
const char* uncheckedWords(std::string_view status) {
    if (status == "no_signatures") return "keine Signaturen";
    if (status == "unknown_root") return "unbekanntes Wurzelzertifikat";
    if (status == "expired") return "Zertifikat abgelaufen";
    // Every other verdict ends here, so a status added later is reported as a certificate problem
    // until it gets its own line.
    return "Zertifikat fehlt oder ist nicht verwendbar";
}

std::string joined(const std::vector<std::string>& items) {
    std::string out;
    for (const std::string& item : items) appendListed(out, item, ", ");
    return out;
}

}  // namespace

std::string missingRecordWords(const std::vector<std::string>& entries) {
    std::string words;
    // Generation 1 comes before generation 2 whatever the order of the entries, each as one group,
    // with semicolons between groups because commas already separate the records inside them.
    for (const int generation : {1, 2}) {
        const std::string part = generationWords(entries, generation);
        if (!part.empty()) appendListed(words, part, "; ");
    }
    for (const std::string& entry : entries) {
        // Entries without a table name follow the groups, each unchanged and in its original
        // order.
        if (!namedRecord(entry)) appendListed(words, entry, "; ");
    }
    return words;
}

std::string setAsideLine(std::string_view name, std::string_view reason) {
    const std::string file(name);
    // The reason is compared with the key of each state, so callers must pass the text
    // sourceStateKey yields. A reason that matches none of them gets the general "not usable" line
    // at the end.
    if (reason == sourceStateKey(SourceState::several))
        return translateFill("{0}: enthält mehr als einen Download, nicht ausgewertet", file, "");
    if (reason == sourceStateKey(SourceState::trailing))
        return translateFill(
            "{0}: auf den Download folgen Bytes, die zu keinem Datensatz gehören; nicht ausgewertet", file, "");
    if (reason == sourceStateKey(SourceState::stray))
        return translateFill(
            "{0}: vor oder zwischen den Datensätzen des Downloads stehen Bytes, die zu keinem Datensatz gehören; "
            "nicht ausgewertet",
            file, "");
    if (reason == sourceStateKey(SourceState::damaged))
        return translateFill("{0}: beschädigt, nicht ausgewertet", file, "");
    if (reason == sourceStateKey(SourceState::tampered))
        return translateFill(
            "{0}: nach dem Download verändert (Signaturprüfung fehlgeschlagen), nicht ausgewertet", file, "");
    return translateFill("{0}: nicht verwendbar, nicht ausgewertet", file, "");
}

std::optional<std::string> checkVerdictLine(const SourceFile& source) {
    // Files that were not analysed get no verdict line here; sourceGaps words their state
    // separately, so they are not named twice.
    if (source.state != SourceState::used) return std::nullopt;
    // Read although changed after the download: its verdict goes with every document.
    if (source.failedCheck)
        return translateFill(
            "{0}: Signatur ungültig, nach dem Download verändert oder beschädigt; trotzdem ausgewertet", source.name,
            "");
    // Analysed, but whether it was changed cannot be told: no result of it is a clean one.
    if (!source.unchecked.empty())
        return translateFill("{0}: Echtheit nicht prüfbar ({1}), mit ausgewertet", source.name,
                             translate(uncheckedWords(source.unchecked)));
    return std::nullopt;
}

SourceGapText sourceGaps(const std::vector<SourceFile>& sources,
                         const std::vector<std::string>& unreadableFiles) {
    SourceGapText text;
    // One unreadable file is enough to mark the analysis as affected, even if every listed source
    // is complete.
    bool analysisAffected = !unreadableFiles.empty();
    for (const SourceFile& f : sources) {
        // Runs before the completeness test, because a complete download can still have a failed
        // or impossible check and would otherwise be skipped without its line.
        if (std::optional<std::string> line = checkVerdictLine(f)) {
            analysisAffected = true;
            text.lines.push_back(std::move(*line));
        }
        if (sourceComplete(f)) continue;
        // Accumulates over all files: once one of them affects the analysis, a later harmless gap
        // cannot reset it.
        analysisAffected = analysisAffected || !sourceGivesWholeAnalysis(f);
        // The branches for cut, skipped and set-aside files each end with continue, so such a file
        // gets its one reason and no list of missing records.
        if (f.state == SourceState::cut) {
            text.lines.push_back(
                translateFill("{0}: abgeschnitten, nicht ausgewertet", f.name, ""));
            continue;
        }
        if (f.state == SourceState::skipped) {
            text.lines.push_back(translateFill("{0}: nicht verwendbar, nicht ausgewertet", f.name, ""));
            continue;
        }
        if (f.state == SourceState::damaged || f.state == SourceState::several ||
            f.state == SourceState::trailing || f.state == SourceState::stray || f.state == SourceState::tampered) {
            text.lines.push_back(setAsideLine(f.name, sourceStateKey(f.state)));
            continue;
        }
        // Does not end the turn: the same file may go on to get lines for its missing records.
        if (!f.firstGenerationActivity && !f.secondGenerationActivity) {
            text.lines.push_back(translateFill("{0}: enthält keine Tätigkeitsdaten", f.name, ""));
        }
        // A missing part is named once, with what the analysis reads.
        std::vector<std::string> read, unread;
        for (const std::string& entry : f.missingRecords) {
            // An entry counts as read if the analysis needs it or its whole generation part is
            // missing. Splitting such a part would separate 0x0501 from 0x0520, and
            // missingRecordWords would then list single records instead of the whole part.
            const bool feeds =
                missingRecordFeedsAnalysis(entry) || inWholePart(f.missingRecords, entry);
            (feeds ? read : unread).push_back(entry);
        }
        if (!read.empty()) {
            text.lines.push_back(
                translateFill("{0}: nicht im Download: {1}", f.name, missingRecordWords(read)));
        }
        if (!unread.empty()) {
            text.lines.push_back(
                translateFill("{0}: nicht im Download, für die Auswertung nicht nötig: {1}", f.name,
                              missingRecordWords(unread)));
        }
    }
    if (!unreadableFiles.empty()) {
        text.lines.push_back(translateFill("Abgeschnittene Kartendownloads ohne lesbare Karte: {0}",
                                           joined(unreadableFiles), ""));
    }
    // Without lines the title stays empty and the flag false, so a caller can go by the lines
    // alone. With lines, the title follows the flag.
    if (!text.lines.empty()) {
        text.analysisIncomplete = analysisAffected;
        text.title = analysisAffected ? translate("Die Auswertung ist möglicherweise unvollständig")
                                      : translate("Unvollständiger Download");
    }
    return text;
}

std::string noActivityDataText() { return translate("Keine Tätigkeitsdaten im Zeitraum gefunden"); }

std::string noViolationsIncompleteText() {
    return translate("Keine Verstöße gefunden – die Auswertung ist möglicherweise unvollständig");
}

}  // namespace ddd::report
