#pragma once

#include <string_view>

// The German sentences the program sends to its pages. A page shows such a sentence in its own
// language by finding it among the German texts of its tables (ui/i18n/de.json) and taking the
// same key's text of the page language; a sentence that is no page text would reach every page
// in German. So each one is written here once, used from here, and a test holds this table and
// the page tables together. "{0}" marks where a value is put in; the pages fill it with a
// number or with a text of their own.
namespace ddd::sentence {

// The disclaimers of the fleet overviews: download deadlines under the EU rules and under the
// Swiss rules, and the retention periods with the period set in the settings at "{0}".
inline constexpr char kDeadlineCaveatEu[] =
    "Fristen sind Richtwerte, keine Rechtsberatung. VO (EG) 561/2006 Art. 10 Abs. 5 verlangt das Auslesen so "
    "regelmäßig, wie es der Mitgliedstaat vorschreibt; den Höchstabstand legt die Kommission fest - die Verordnung "
    "selbst nennt keine 28- oder 90-Tage-Frist. Die 28 Tage im EU-Recht (VO (EU) 165/2014 Art. 36) sind die "
    "Mitführpflicht bei Kontrollen, nicht die Auslesefrist. Die hier verwendeten 28 Tage (Fahrerkarte) und 90 Tage "
    "(Fahrzeugeinheit) folgen verbreiteter nationaler Praxis und werden ab dem letzten erfassten Download in "
    "Kalendertagen gezählt. Fristbeginn und Zählweise sind fachlich umstritten. Angaben ohne Gewähr.";
inline constexpr char kDeadlineCaveatArv[] =
    "Fristen sind Richtwerte, keine Rechtsberatung. Schweiz (ARV 1 Art. 16a): Fahrerkarte wöchentlich (bei längerer "
    "Abwesenheit spätestens alle 21 Tage), Fahrzeugeinheit und Unternehmenskarte spätestens alle drei Monate, je ab "
    "dem ersten Tag der Aufzeichnung. Dieses Werkzeug rechnet als Richtwert ab dem letzten erfassten Download in "
    "Kalendertagen (Fahrerkarte 7 Tage, Fahrzeugeinheit 90 Tage); die 21-Tage-Ausnahme und die Unternehmenskarte "
    "werden derzeit nicht separat abgebildet. Angaben ohne Gewähr.";
inline constexpr char kRetentionCaveat[] =
    "Aufbewahrungsfristen sind Richtwerte, keine Rechtsberatung. VO (EU) 165/2014 verlangt, die heruntergeladenen "
    "Dateien zu archivieren und bei Kontrollen vorzulegen; die genaue Dauer legt nationales Recht fest und ist in "
    "Deutschland uneinheitlich: nach Fahrpersonalrecht (FPersV) verbreitet rund 1 Jahr, arbeitszeitrechtlich "
    "(ArbZG/MiLoG) rund 2 Jahre. Dieses Werkzeug rechnet als Richtwert ab dem letzten erfassten Download bzw. der "
    "letzten Kartenauslesung mit der eingestellten Frist von {0}; die konservative Lesart hält die längere Frist. "
    "Das angezeigte Datum ist eine Untergrenze („mindestens aufzubewahren bis“) und keine Freigabe zum Löschen: "
    "nach Fristablauf entfällt lediglich die hier angesetzte Aufbewahrungspflicht. Dieses Werkzeug ersetzt keine "
    "rechtssichere Archivierung und ist kein behördlich anerkanntes Verfahren — ein solches besteht nicht. Angaben "
    "ohne Gewähr.";

// The night-work rule of the directive, named where no national rule of the catalogue applies.
inline constexpr char kNightDirective[] = "Richtlinie 2002/15/EG Art. 7";

// A card read or a reader list without a running smart-card service, with what to do about it.
inline constexpr char kNoCardService[] =
    "Smartcard-Dienst nicht verfügbar. Starten Sie den Dienst pcscd (Paket pcscd) und versuchen Sie es erneut.";

// A dialog that could not be shown; the failure's own line follows the prefix.
inline constexpr char kDialogProgramMissing[] =
    "Die Dialoge brauchen das Programm zenity. Bitte das Paket zenity installieren.";
inline constexpr char kDialogFailedPrefix[] = "Der Dialog konnte nicht geöffnet werden: ";

// Why a download cannot be analysed ("{0}" and "{1}": bytes read and bytes the file needs).
inline constexpr char kFileUnreadable[] = "Die Datei kann nicht gelesen werden.";
inline constexpr char kFileEmpty[] = "Die Datei ist leer.";
inline constexpr char kCardFileCut[] = "Die Fahrerkarten-Datei ist unvollständig: Sie endet nach {0} von {1} Bytes.";
inline constexpr char kCardFileDamaged[] = "Die Fahrerkarten-Datei ist beschädigt und kann nicht ausgewertet werden.";
inline constexpr char kNoCardFile[] = "Keine lesbare Fahrerkarten-Datei.";

// A name or period of a save or export the program cannot take.
inline constexpr char kBadFileName[] = "Ungültiger Dateiname.";
inline constexpr char kNoFreeFileName[] = "Im Berichtsordner ist kein freier Dateiname mehr.";
inline constexpr char kBadPeriod[] = "Ungültiger Zeitraum.";

// A letter written whose ledger rows could not be recorded; the letter's path follows.
inline constexpr char kLedgerNotRecordedPrefix[] = "Die Belehrung wurde nicht protokolliert. Der Brief liegt unter: ";

// A finder scan that could not read a folder.
inline constexpr char kFinderScanFailed[] = "Ein Ordner konnte nicht gelesen werden.";

// Every sentence above, for the test that holds them to the page tables.
inline constexpr std::string_view kAll[] = {
    kDeadlineCaveatEu, kDeadlineCaveatArv, kRetentionCaveat, kNightDirective, kNoCardService,
    kDialogProgramMissing, kDialogFailedPrefix, kFileUnreadable, kFileEmpty, kCardFileCut,
    kCardFileDamaged, kNoCardFile, kBadFileName, kNoFreeFileName, kBadPeriod, kLedgerNotRecordedPrefix,
    kFinderScanFailed};

}  // namespace ddd::sentence
