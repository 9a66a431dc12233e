#pragma once

// The driver instruction letter as a printable HTML document: one page per letter language (the
// binding one first, a translation second) and the acknowledgement of receipt at the end of the
// last page.

#include <string>
#include <string_view>
#include <vector>

#include "ddd/report/letters/LetterSettings.h"
#include "ddd/report/print/PdfPage.h"
#include "ddd/report/model/ReportModel.h"
#include "ddd/report/rules/Violation.h"

namespace ddd::report {

// The CSS width the printer lays the letter out at.
inline constexpr int kLetterWidthPx = 700;

// The one or two letter languages of the settings' list: known letter languages in order,
// canonical spelling, "de" and "de-CH" counted as one, at most two; ["de"] when none is known.
std::vector<std::string> chooseLetterLanguages(const std::vector<std::string>& codes);

// What the printer repeats at the foot of every sheet, so that a loose sheet goes back to its
// driver and its place: the driver and the card, and the page of the pages in each letter
// language, the binding one first (a sheet of the translation names its page in its own language
// too). The letterhead stays alone at the top of the first sheet.
RunningTexts letterRunningTexts(const ReportModel& model, const std::vector<std::string>& languages);

// The whole document; the violations appear in the given order.
std::string renderInstructionLetter(const ReportModel& model, const std::vector<Violation>& violations,
                                    const LetterSettings& settings);

// Appends one letter page in `language`. A non-empty `bindingLanguage` adds the notice that the
// page is a translation of that language; a non-empty `acknowledgement` closes the page.
void renderLetterPage(std::string& document, const ReportModel& model, const std::vector<Violation>& violations,
                      const LetterSettings& settings, std::string_view language,
                      std::string_view bindingLanguage, std::string_view acknowledgement);

// "Zeitraum der Auswertung: ..." of the settings' period, in the thread's language; empty for
// the whole period of a model without shifts.
std::string letterPeriodLine(const ReportModel& model, const LetterSettings& settings);

// The acknowledgement of receipt in the one or two letter languages.
std::string renderLetterAcknowledgement(const LetterSettings& settings,
                                        const std::vector<std::string>& languages);

}  // namespace ddd::report
