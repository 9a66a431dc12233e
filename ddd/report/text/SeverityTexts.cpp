#include "ddd/report/text/SeverityTexts.h"

#include "ddd/report/text/Translate.h"

namespace ddd::report {

std::string severityLabel(std::int32_t severity, std::int32_t source) {
    std::string label = translate(severityClassNameGerman(severity));
    // Any class other than 0 that the system set itself says so, also a value outside the named
    // classes (its name reads "ohne Schwereklasse", the suffix still tells where it came from).
    if (source == OWN && severity != 0) {
        label += " (" + translateOrEnglish("eigene Einstufung") + ")";
    }
    return label;
}

std::vector<std::string> severityClassNote(const std::vector<Violation>& violations,
                                           std::int32_t ruleSet) {
    if (violations.empty()) return {};
    if (ruleSet != 0) {
        return {translateOrEnglish(
            "Das Schweizer Recht kennt keine Schwereklassen. Die Klassen dieses Berichts sind "
            "eine eigene Einstufung nach dem Maßstab der EU.")};
    }
    for (const Violation& v : violations) {
        if (v.rule.starts_with("eu.2002_15") || v.family.find("night_work") != std::string::npos) {
            return {translateOrEnglish(
                "Die Schwereklassen der Arbeitszeitverstöße folgen Anhang I der Verordnung (EU) "
                "2016/403. Wo diese Tabelle keine Klasse vorsieht, steht „(eigene "
                "Einstufung)“.")};
        }
    }
    return {};
}

}  // namespace ddd::report
