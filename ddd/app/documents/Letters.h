#pragma once

// Instruction letters and attestation forms on the application side: the letter settings taken
// from the user settings, the data of the letter dialog, and the runs that analyse a driver's
// card files and build the documents and the ledger rows.

#include <cstdint>
#include "ddd/report/model/ReportModel.h"
#include <string>
#include <string_view>
#include <vector>

#include "ddd/app/settings/SettingsRecord.h"
#include "ddd/report/letters/AttestationForm.h"
#include "ddd/report/letters/LetterSettings.h"

namespace ddd::app {

// The driver of a letter or form.
struct LetterDriverIdentity {
    bool valid = false;
    std::string cardNumber;
    std::string name;
    std::uint32_t nation = 0;
    std::string preferredLanguage;
    std::string licenceNumber;
};

// "<folder>/Belehrungen.csv".
std::string ledgerPath(const std::string& folder);

// The company's letter language: belLang, else uiLang, else "de".
std::string letterLanguageSetting(const AppSettings& settings);
// The company language (a table language, else "de"), then the requested language when it is
// another report language.
std::vector<std::string> letterLanguageFor(const AppSettings& settings, std::string_view requested);
// The language the dialog proposes for a card: remembered, else from the card, else the
// company's; "de" when none is supported.
std::string preselectedLetterLanguage(const AppSettings& settings, std::string_view cardNumber,
                                      std::string_view preferredLanguage, std::uint32_t nation);

// Sender, languages and own texts from the settings; an empty language list takes the
// company language alone.
report::LetterSettings letterSettingsFromApp(const AppSettings& settings, const std::string& periodKey,
                                             std::int64_t letterDate, const std::vector<std::string>& languages);
report::LetterSettings loadLetterSettings(const std::string& periodKey, std::int64_t letterDate);

// {"lang":L,"intro":I,"instruction":S,"disclaimer":D}: the built-in texts of the language (German
// for an unknown code).
std::string letterDefaultTextsJson(std::string_view requested);

// The dialog's data for the driver: {"ok":false} when the identity is not valid.
std::string letterCardInfoJson(const AppSettings& settings, const LetterDriverIdentity& identity);
// The identity read from the card files (merged) and letterCardInfoJson of fresh settings.
std::string letterInfoFromFile(const std::vector<std::string>& files);

// The folder of the card's instruction ledger: the folder of the ledger that recorded the card's
// last letter while it exists (rememberedLedgerFolder), else `fallback`.
std::string driverLedgerFolder(const std::string& card, const std::string& fallback);

// What a letter for a period would hold.
enum class LetterNeed {
    unknown,         // the analysis failed, or the ledger is not known yet or cannot be read
    newViolations,   // violations not yet instructed
    noViolations,    // the period has no violation to instruct
    allInstructed,   // every violation of the period is in the ledger
};

struct InstructionState {
    LetterNeed need = LetterNeed::unknown;
    std::vector<std::string> evidence;  // allInstructed: the letter files the ledger names
};

// The period's violations against the ledger of `ledgerFolder` (empty: no ledger known).
InstructionState instructionStateOf(const report::ReportModel& view, const std::string& ledgerFolder);

// The state for the dialog before a letter is written: the ledger is the card's ledger, else
// the report folder's when letters go there without asking.
InstructionState checkInstructions(const std::vector<std::string>& files, const std::string& periodKey,
                                   const AppSettings& settings);
// Whether a letter for the period would name nothing that is not yet instructed.
bool instructionCheck(const std::vector<std::string>& files, const std::string& periodKey,
                      const AppSettings& settings);
// {"nothingNew":B} with, when nothing is new, "reason" ("none" or "instructed") and, for
// "instructed", "evidence" (the letter files the ledger names).
std::string instructionStateJson(const InstructionState& state);

// A letter as built for printing.
struct InstructionLetter {
    bool ok = false;                // false: the analysis failed or the ledger cannot be read
    std::string error;              // German, when not ok
    std::string html;               // empty: nothing new to instruct
    std::vector<std::string> keys;  // the violation keys the letter names
    std::string ledgerFolder;       // the folder of the ledger it was checked against
    InstructionState state;         // why there is nothing new, when html is empty
};

// The letter of the violations of the period that the driver's ledger lacks: the card's
// ledger (driverLedgerFolder) else the one in `ledgerFolder`. Fills `identity` (when given) from
// the analysis before the ledger is read.
InstructionLetter buildInstructionLetter(const std::vector<std::string>& files, const std::string& periodKey,
                                         const std::string& ledgerFolder, std::int64_t letterTime,
                                         const std::vector<std::string>& languages,
                                         LetterDriverIdentity* identity = nullptr);
std::string buildInstructionLetterHtml(const std::vector<std::string>& files, const std::string& periodKey,
                                       const std::string& ledgerFolder, std::int64_t letterTime,
                                       const std::vector<std::string>& languages,
                                       LetterDriverIdentity* identity = nullptr);

// Records the uninstructed violations of the period in the ledger of `ledgerFolder` and answers
// the reply of the record ({"ok":true,"warned":N,"path":P[,"ledgerClock":C]} or the failure).
// With `onlyKeys`, only violations the letter named are recorded.
std::string recordInstructions(const std::vector<std::string>& files, const std::string& periodKey,
                               const std::string& ledgerFolder, const std::string& evidence,
                               std::int64_t instructedAt, const std::vector<std::string>& languages,
                               const std::vector<std::string>* onlyKeys = nullptr);

// The form's values from the settings and the request.
report::AttestationFields attestationFormData(const AppSettings& settings, std::int64_t requestTime,
                                              std::string_view secondLanguage, std::string_view documentNumber,
                                              std::string_view employedSince);

// An attestation document as built for printing.
struct Attestation {
    bool ok = false;    // false: the analysis failed
    std::string error;  // German, when not ok
    std::string html;   // empty: the period has no coverage gap
};

Attestation buildAttestation(const std::vector<std::string>& files, const std::string& periodKey,
                             const report::AttestationChoice& choice, std::int64_t requestTime,
                             std::string_view secondLanguage, std::string_view documentNumber,
                             std::string_view employedSince, LetterDriverIdentity* identity = nullptr);
std::string buildAttestationHtml(const std::vector<std::string>& files, const std::string& periodKey,
                                 const report::AttestationChoice& choice, std::int64_t requestTime,
                                 std::string_view secondLanguage, std::string_view documentNumber,
                                 std::string_view employedSince, LetterDriverIdentity* identity = nullptr);

}  // namespace ddd::app
