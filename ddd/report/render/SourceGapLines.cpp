#include "ddd/report/render/SourceGapLines.h"

#include "ddd/report/text/Translate.h"

namespace ddd::report {

std::vector<std::string> sourceGapLines(const std::vector<SourceFile>& sources,
                                        const std::vector<std::string>& unreadableFiles) {
    std::vector<std::string> lines;
    for (const SourceFile& f : sources) {
        if (sourceComplete(f)) continue;
        if (f.state == SourceState::cut) {
            lines.push_back(translateFill("{0}: abgeschnitten, nicht ausgewertet", f.name, ""));
            continue;
        }
        if (f.state == SourceState::skipped) {
            lines.push_back(translateFill("{0}: nicht lesbar, nicht ausgewertet", f.name, ""));
            continue;
        }
        if (f.state == SourceState::damaged) {
            lines.push_back(translateFill("{0}: beschädigt, nicht ausgewertet", f.name, ""));
            continue;
        }
        if (!f.firstGenerationActivity && !f.secondGenerationActivity) {
            lines.push_back(translateFill("{0}: enthält keine Tätigkeitsdaten", f.name, ""));
        }
        if (!f.missingRecords.empty()) {
            std::string missing;
            for (const std::string& record : f.missingRecords) {
                if (!missing.empty()) missing += ", ";
                missing += record;
            }
            lines.push_back(translateFill("{0}: es fehlen {1}", f.name, missing));
        }
    }
    if (!unreadableFiles.empty()) {
        std::string names;
        for (const std::string& name : unreadableFiles) {
            if (!names.empty()) names += ", ";
            names += name;
        }
        lines.push_back(
            translateFill("Abgeschnittene Kartendownloads ohne lesbare Karte: {0}", names, ""));
    }
    return lines;
}

std::string sourceGapTitle() { return translate("Die Auswertung ist möglicherweise unvollständig"); }

std::string noActivityDataText() { return translate("Keine Tätigkeitsdaten im Zeitraum gefunden"); }

}  // namespace ddd::report
