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

// The disclaimer of the fine estimates.
inline constexpr char kFineCaveat[] =
    "Geschätzte Richtwerte auf Basis des bundeseinheitlichen Tatbestandskatalogs zum Fahrpersonalrecht (§ 8/§ 8a "
    "FPersG). Richtwerte, keine Rechtsberatung und keine behördlich anerkannte Berechnung. Die tatsächliche "
    "Geldbuße setzt die zuständige Behörde im Einzelfall fest. Fahrer- und Unternehmer-Beträge sind getrennt "
    "ausgewiesen; das Unternehmer-Bußgeld beträgt in der Regel das Dreifache des Fahrer-Bußgeldes. Nicht im "
    "Katalog hinterlegte Tatbestände sind als „nicht schätzbar“ gekennzeichnet und vom Betreiber zu ergänzen. "
    "Angaben ohne Gewähr.";

// The night-work rule of the directive, named where no national rule of the catalogue applies.
inline constexpr char kNightDirective[] = "Richtlinie 2002/15/EG Art. 7";

// A card read or a reader list without a running smart-card service, with what to do about it.
inline constexpr char kNoCardService[] =
    "Smartcard-Dienst nicht verfügbar. Starten Sie den Dienst pcscd (Paket pcscd) und versuchen Sie es erneut.";

// A dialog that could not be shown; the failure's own line follows the prefix.
inline constexpr char kDialogProgramMissing[] =
    "Die Dialoge brauchen das Programm zenity. Bitte das Paket zenity installieren.";
inline constexpr char kDialogFailedPrefix[] = "Der Dialog konnte nicht geöffnet werden: ";
// A dialog's choice that the program cannot take as a path: the chooser answers "(null)" for a
// file or folder whose name (or the name of a folder above it) is no valid text.
inline constexpr char kDialogNameNotText[] =
    "Der Name des gewählten Ordners oder der Datei (oder eines Ordners darüber) ist kein gültiger Text. Bitte im "
    "Dateimanager umbenennen oder einen anderen Ordner wählen.";

// "Show in folder" found no program that shows the folder; the reply carries the folder's path.
inline constexpr char kNoFileManager[] = "Kein Dateimanager gefunden";

// Why a download cannot be analysed ("{0}" and "{1}": bytes read and bytes the file needs).
inline constexpr char kFileUnreadable[] = "Die Datei kann nicht gelesen werden.";
inline constexpr char kFileEmpty[] = "Die Datei ist leer.";
inline constexpr char kCardFileCut[] = "Die Datei ist abgeschnitten: ein Teil fehlt ab Byte {0}.";
inline constexpr char kCardFileDamaged[] = "Die Fahrerkarten-Datei ist beschädigt und kann nicht ausgewertet werden.";
// A file of two downloads one after the other (a copy tool or a merge appended them).
inline constexpr char kCardFileSeveral[] =
    "Die Datei enthält mehr als einen Download und wird nicht ausgewertet. Bitte jeden Download aus seiner eigenen Datei öffnen.";
// A whole download with bytes after it (a copy padded to its sector, a line of text).
inline constexpr char kCardFileTrailing[] =
    "Auf den Download folgen Bytes, die zu keinem Datensatz gehören; die Datei wird nicht ausgewertet. Bitte den Download erneut von der Karte oder aus der ursprünglichen Datei kopieren.";
// A card download with bytes in front of or among its records (zero bytes, records of
// identifier 0000): nothing follows it, so the sentence says where they stand.
inline constexpr char kCardFileStray[] =
    "Vor oder zwischen den Datensätzen des Downloads stehen Bytes, die zu keinem Datensatz gehören; die Datei wird nicht ausgewertet. Bitte den Download erneut von der Karte oder aus der ursprünglichen Datei kopieren.";
inline constexpr char kNoCardFile[] = "Keine lesbare Fahrerkarten-Datei.";

// A name or period of a save or export the program cannot take.
inline constexpr char kBadFileName[] = "Ungültiger Dateiname.";
inline constexpr char kNoFreeFileName[] = "Im Berichtsordner ist kein freier Dateiname mehr.";
inline constexpr char kBadPeriod[] = "Ungültiger Zeitraum.";

// A letter written whose ledger rows could not be recorded; the letter's path follows.
inline constexpr char kLedgerNotRecordedPrefix[] = "Die Belehrung wurde nicht protokolliert. Der Brief liegt unter: ";

// What the export of all drivers found of a run into its folder that was stopped: a letter whose
// ledger rows were written, put under its name now; a letter no row names, which was never handed
// over, removed (written again while due); a letter under its name that no row of the ledger names.
// The letter's path follows.
inline constexpr char kLetterPlacedAfterStop[] = "Brief eines abgebrochenen Laufs nachträglich abgelegt: ";
inline constexpr char kLetterDroppedAfterStop[] = "Nicht protokollierter Brief eines abgebrochenen Laufs verworfen: ";
// A CSV set a stopped export had left between its renames, settled by the next export into
// its folder: completed, or (a table of it was gone) removed.
inline constexpr char kCsvSetCompletedAfterStop[] = "CSV-Satz eines abgebrochenen Exports vervollständigt: ";
inline constexpr char kCsvSetRemovedAfterStop[] = "Unvollständiger CSV-Satz eines abgebrochenen Exports entfernt: ";
inline constexpr char kLetterWithoutRow[] = "Brief ohne Zeile im Belehrungsprotokoll: ";
inline constexpr char kLetterNameTaken[] =
    "Brief eines abgebrochenen Laufs nicht abgelegt, da sein Name belegt ist; er liegt unter: ";

// A finder scan that could not read a folder.
inline constexpr char kFinderScanFailed[] = "Ein Ordner konnte nicht gelesen werden.";
// A finder scan asked for a folder the window no longer offers.
inline constexpr char kFinderFolderNotOffered[] = "Dieser Ordner steht nicht mehr zur Wahl.";

// A failed file step, "cause: file": the path follows the cause (WriteCause.h picks the cause).
inline constexpr char kCauseFolderNotWritable[] = "Ordner nicht beschreibbar: ";
inline constexpr char kCauseFolderMissing[] = "Ordner nicht gefunden: ";
inline constexpr char kCauseNameTooLong[] = "Dateiname zu lang: ";
inline constexpr char kCauseDiskFull[] = "Datenträger voll: ";
inline constexpr char kCauseNoFreeName[] = "Kein freier Dateiname mehr: ";
inline constexpr char kCauseSourceGone[] = "Quelldatei nicht mehr vorhanden: ";
inline constexpr char kCauseWriteFailed[] = "Datei konnte nicht geschrieben werden: ";
// A run whose folder was moved or removed while it wrote into it: it ends, writing nothing more
// under the old path; the folder's path follows.
inline constexpr char kCauseFolderMoved[] = "Ordner während des Laufs verschoben oder entfernt, Lauf beendet: ";
// A file step that ended in a library exception (FailureSentence.h picks the cause).
inline constexpr char kCauseAccessDenied[] = "Zugriff verweigert: ";
inline constexpr char kCauseNotFound[] = "Nicht gefunden: ";
inline constexpr char kCauseFileError[] = "Dateifehler: ";
// A file no Trash on its file system can take by a rename.
inline constexpr char kCauseNoTrash[] = "Kein Papierkorb auf dem Datenträger dieser Datei: ";
// A file whose name is no valid UTF-8, which a run that reads or names files by text cannot take.
inline constexpr char kCauseNameNotText[] = "Dateiname ist kein gültiger Text, bitte umbenennen: ";
// A folder whose name is no valid UTF-8: a run that names files by text does not enter it.
inline constexpr char kCauseFolderNameNotText[] = "Ordnername ist kein gültiger Text, bitte umbenennen: ";
// A file the sort leaves where it is, since it is not one download: more than one (or two
// vehicles' downloads), or bytes of no record after it.
inline constexpr char kCauseSeveralDownloads[] = "Enthält mehr als einen Download, nicht einsortiert: ";
inline constexpr char kCauseTrailingBytes[] =
    "Auf den Download folgen Bytes, die zu keinem Datensatz gehören; nicht einsortiert: ";
inline constexpr char kCauseStrayBytes[] =
    "Vor oder zwischen den Datensätzen des Downloads stehen Bytes, die zu keinem Datensatz gehören; nicht einsortiert: ";
// A download of a driver or vehicle whose signature check fails beside one of theirs whose check
// does not: changed after it was made, so the sort leaves it where it is and names it.
inline constexpr char kCauseTampered[] = "Nach dem Download verändert (Signaturprüfung fehlgeschlagen), nicht einsortiert: ";

// A card read that did not give a driver card's data, each with what the user can do.
inline constexpr char kInsertCard[] = "Bitte Fahrerkarte einstecken.";
inline constexpr char kCardInUse[] = "Karte wird von einer anderen Anwendung verwendet.";
inline constexpr char kCardUnreadable[] = "Karte konnte nicht gelesen werden.";
inline constexpr char kCardRemoved[] = "Karte wurde während des Lesens entfernt.";
inline constexpr char kCardReadIncomplete[] = "Die Karte konnte nicht vollständig gelesen werden.";
inline constexpr char kNoDriverCard[] = "Keine Fahrerkarte erkannt.";
inline constexpr char kCardWithoutDriverData[] = "Karte enthält keine lesbaren Fahrerdaten.";
inline constexpr char kNoReaderChosen[] = "Kein Kartenleser ausgewählt.";
inline constexpr char kReaderSilent[] = "Der Kartenleser antwortet nicht.";
inline constexpr char kCardNotSaved[] = "Kartendaten konnten nicht gespeichert werden.";

// The signature check: the verdict of each status, the damaged card's, the note of a download
// that lacks parts, and what the check is and is not.
inline constexpr char kVerifyTampered[] =
    "Signatur ungültig: Mindestens eine Signatur passt nicht zu ihren Daten, oder einem signierten Teil fehlt die "
    "Signatur. Die Datei wurde nach dem Download verändert oder ist beschädigt.";
inline constexpr char kVerifyAuthentic[] =
    "Echtheit bestätigt: Jede Signatur der Datei ist gültig, und die Zertifikate führen bis zu den europäischen "
    "Wurzelzertifikaten zurück.";
inline constexpr char kVerifyNoSignatures[] =
    "Nicht prüfbar: Die Datei enthält keine Signaturen. Das ist kein Hinweis auf eine Veränderung.";
inline constexpr char kVerifyUnknownRoot[] =
    "Nicht prüfbar: Ein Zertifikat der Datei nennt ein Wurzelzertifikat, das dem Programm nicht vorliegt. Das ist "
    "kein Hinweis auf eine Veränderung.";
inline constexpr char kVerifyExpired[] =
    "Nicht prüfbar: Ein Zertifikat der Datei war am Tag des Downloads abgelaufen. Das ist kein Hinweis auf eine "
    "Veränderung.";
inline constexpr char kVerifyUnreadable[] =
    "Nicht prüfbar: Ein Zertifikat der Datei kann nicht gelesen werden, oder die Datei ist unvollständig. Das ist "
    "kein Hinweis auf eine Veränderung.";
inline constexpr char kVerifyUnknownFile[] =
    "Nicht prüfbar: Die Datei ist weder eine Fahrerkarte noch eine Fahrzeugdatei.";
inline constexpr char kVerifyDamagedCard[] =
    "Nicht prüfbar: Die Fahrerkarten-Datei ist unvollständig oder beschädigt.";
// A file of more than one download none of whose own signatures fails, and a download followed
// by bytes of no record: neither is one download, neither was changed as far as its signatures
// tell.
inline constexpr char kVerifySeveralDownloads[] =
    "Nicht prüfbar: Die Datei enthält mehr als einen Download. Keine Signatur zeigt eine Veränderung; bitte jeden "
    "Download aus seiner eigenen Datei prüfen.";
inline constexpr char kVerifyTrailingBytes[] =
    "Nicht prüfbar: Auf den Download folgen Bytes, die zu keinem Datensatz gehören. Das ist kein Hinweis auf eine "
    "Veränderung des Downloads; bitte ihn erneut von der Karte oder aus der ursprünglichen Datei kopieren.";
inline constexpr char kVerifyStrayBytes[] =
    "Nicht prüfbar: Vor oder zwischen den Datensätzen des Downloads stehen Bytes, die zu keinem Datensatz gehören. "
    "Das ist kein Hinweis auf eine Veränderung des Downloads; bitte ihn erneut von der Karte oder aus der "
    "ursprünglichen Datei kopieren.";
inline constexpr char kVerifyMixedCertificates[] =
    "Zertifikate passen nicht zusammen: Das Zertifikat der Karte oder des Geräts lässt sich mit dem Zertifikat des "
    "Mitgliedstaats in derselben Datei nicht bestätigen. Die Datei wurde nach dem Download verändert oder aus "
    "verschiedenen Downloads zusammengesetzt.";
// A group whose analysed downloads hold one that could not be checked (no signatures, an unknown
// root, an expired or missing certificate) beside one whose check confirmed it.
inline constexpr char kVerifyUncheckedBeside[] =
    "Nicht vollständig prüfbar: Mindestens eine ausgewertete Datei lässt sich nicht prüfen und ist bei den Quellen "
    "genannt; die Signaturen der übrigen Dateien sind gültig. Ob diese Datei verändert wurde, lässt sich nicht sagen.";
inline constexpr char kVerifyMissingRecords[] = "unvollständiger Download";
inline constexpr char kVerifyCaveat[] =
    "Kryptografische Prüfung der Signaturen und Zertifikate nach Anhang 1B (Appendix 11, 1. Generation, RSA) und "
    "Anhang 1C (Appendix 11, 2. Generation, ECDSA), vollständig offline gegen die hinterlegten europäischen "
    "Wurzelzertifikate. Dies ist eine technische Prüfung der Datei, keine amtliche oder behördlich anerkannte "
    "Authentifizierung. Ein solches Verfahren besteht nicht. „Nicht prüfbar“ bedeutet, dass die Datei keine "
    "Signaturen enthält, dass ein Zertifikat ein unbekanntes Wurzelzertifikat nennt oder dass ein Zertifikat am "
    "Tag des Downloads abgelaufen war. Es ist kein Hinweis auf eine Manipulation. Angaben ohne Gewähr.";

// Why a folder of the settings is refused; the page puts the reason after the folder.
inline constexpr char kFolderReasonLineBreak[] = "ein Zeilenumbruch im Pfad";
inline constexpr char kFolderReasonUnresolved[] = "der Pfad konnte nicht aufgelöst werden";
inline constexpr char kFolderReasonNoFolder[] = "kein Ordner";
inline constexpr char kFolderReasonRoot[] = "das Wurzelverzeichnis";
inline constexpr char kFolderReasonHome[] = "der Benutzerordner oder ein übergeordneter Ordner";
inline constexpr char kFolderReasonEmpty[] = "leer";

// An open or analysis that gives nothing to show.
inline constexpr char kDlcFile[] =
    "DLC-Datei erkannt. Das ist ein Containerformat, keine Standard-Tachodatei. Bitte laden Sie die Daten im "
    "DDD-Format herunter.";
inline constexpr char kNoTachoFile[] =
    "Diese Datei ist weder eine lesbare Fahrerkarte noch eine Fahrzeugdatei. Sie ist beschädigt, oder es ist eine "
    "Werkstatt- oder Unternehmenskarte.";
inline constexpr char kVehicleFileDamaged[] =
    "Diese Fahrzeugdatei ist unvollständig oder beschädigt und kann nicht ausgewertet werden.";
// A unit file whose blocks name two vehicles: downloads of two units in one file.
inline constexpr char kVehicleFileSeveral[] =
    "Die Fahrzeugdatei enthält Downloads von mehr als einem Fahrzeug und wird nicht ausgewertet. Bitte jeden Download aus seiner eigenen Datei öffnen.";
inline constexpr char kVehicleFileUnreadable[] = "Die Fahrzeugdatei konnte nicht gelesen werden.";
inline constexpr char kSpeedOnlyVuFile[] =
    "Diese Datei enthält nur Geschwindigkeitsdaten des Fahrzeugs und keine Fahrten. Öffnen Sie eine Fahrzeugdatei "
    "desselben Fahrzeugs.";
inline constexpr char kNoFileOpen[] = "Keine Datei geöffnet.";
inline constexpr char kAnalysisFailed[] = "Analyse fehlgeschlagen.";
inline constexpr char kCardReadFailed[] = "Kartenlesen fehlgeschlagen.";
inline constexpr char kOutOfMemory[] = "Der Arbeitsspeicher reichte für die Auswertung nicht aus.";
inline constexpr char kUnknownRuleSet[] = "Unbekanntes Regelwerk.";
inline constexpr char kCardDataDamaged[] =
    "Die Fahrerkarten-Datei enthält beschädigte Daten; die Auswertung wäre unvollständig.";
inline constexpr char kTooManyActivities[] =
    "Die Dateien enthalten mehr Tätigkeiten, als eine Auswertung auf einmal aufnehmen kann. Bitte weniger Dateien "
    "dieses Fahrers oder einen kürzeren Zeitraum wählen.";

// A failure whose cause (a sentence of this table, FailureSentence.h) follows the prefix, and one
// without.
inline constexpr char kErrorPrefix[] = "Fehler: ";
inline constexpr char kErrorUnknown[] = "Fehler: unbekannter Fehler";
inline constexpr char kUnknownError[] = "unbekannter Fehler";
inline constexpr char kNotEnoughMemory[] = "zu wenig Arbeitsspeicher";
// A letter's driver whose analysis failed, with the analysis's own sentence after the prefix.
inline constexpr char kEvaluationFailed[] = "Auswertung fehlgeschlagen";
inline constexpr char kEvaluationFailedPrefix[] = "Auswertung fehlgeschlagen: ";

// Exports, the export of all drivers and the instruction ledger.
inline constexpr char kExportFailed[] = "Der Export ist fehlgeschlagen.";
inline constexpr char kCsvFailed[] = "Der CSV-Export ist fehlgeschlagen.";
inline constexpr char kCsvNothingWritten[] = "Es wurde keine Tabelle geschrieben.";
inline constexpr char kExportNotStarted[] = "Der Export konnte nicht gestartet werden.";
inline constexpr char kNoPdfWritten[] = "Keine PDF-Datei konnte geschrieben werden.";
inline constexpr char kLedgerUnwritablePrefix[] = "Das Belehrungsprotokoll konnte nicht geschrieben werden: ";
inline constexpr char kLedgerUnreadablePrefix[] = "Das Belehrungsprotokoll konnte nicht gelesen werden: ";

// The file sort, the search for downloads and the archive's maintenance.
inline constexpr char kSortNoFolder[] = "Kein Ordner gewählt.";
inline constexpr char kSortSourceOrTargetMissing[] = "Quelle oder Ziel fehlt.";
inline constexpr char kSortFoldersNested[] =
    "Der Zielordner darf nicht im Quellordner liegen (oder umgekehrt). Bitte einen Ordner außerhalb wählen.";
inline constexpr char kSortPathUnresolved[] = "Der Pfad konnte nicht aufgelöst werden.";
inline constexpr char kSortSourceMissing[] = "Der Quellordner wurde nicht gefunden.";
inline constexpr char kSortTargetNotMade[] = "Der Zielordner konnte nicht angelegt werden.";
inline constexpr char kSortFolderUnreadable[] = "Der gewählte Ordner konnte nicht gelesen werden.";
inline constexpr char kSortFailed[] = "Sortierung fehlgeschlagen.";
// A duplicate the trash run could not move; its cause follows.
inline constexpr char kTrashNotMovedPrefix[] = "Nicht in den Papierkorb gelegt: ";
inline constexpr char kSearchFailed[] = "Suche fehlgeschlagen.";
inline constexpr char kSearchFailedPrefix[] = "Suche fehlgeschlagen: ";
inline constexpr char kArchiveNotSaved[] = "Das Archiv konnte nicht gespeichert werden (Systemcode {0}).";
inline constexpr char kArchiveNotCleared[] = "Das Archiv konnte nicht vollständig geleert werden.";

// The fleet overviews that failed, alone and before an exception's message.
inline constexpr char kDeadlinesFailed[] = "Fristen-Berechnung fehlgeschlagen.";
inline constexpr char kDeadlinesFailedPrefix[] = "Fristen-Berechnung fehlgeschlagen: ";
inline constexpr char kRetentionFailed[] = "Aufbewahrungs-Berechnung fehlgeschlagen.";
inline constexpr char kRetentionFailedPrefix[] = "Aufbewahrungs-Berechnung fehlgeschlagen: ";
inline constexpr char kFleetCsvFailed[] = "CSV-Export fehlgeschlagen.";
inline constexpr char kFleetCsvFailedPrefix[] = "CSV-Export fehlgeschlagen: ";

// Every sentence above, for the test that holds them to the page tables.
inline constexpr std::string_view kAll[] = {
    kDeadlineCaveatEu, kDeadlineCaveatArv, kRetentionCaveat, kFineCaveat, kNightDirective, kNoCardService,
    kDialogProgramMissing, kDialogFailedPrefix, kDialogNameNotText, kFileUnreadable, kFileEmpty, kCardFileCut,
    kCardFileDamaged, kCardFileSeveral, kCardFileTrailing, kCardFileStray, kNoCardFile, kBadFileName, kNoFreeFileName, kBadPeriod, kLedgerNotRecordedPrefix,
    kLetterPlacedAfterStop, kLetterDroppedAfterStop, kLetterWithoutRow, kLetterNameTaken, kCsvSetCompletedAfterStop,
    kCsvSetRemovedAfterStop,
    kFinderScanFailed, kFinderFolderNotOffered,
    kCauseFolderNotWritable, kCauseFolderMissing, kCauseNameTooLong, kCauseDiskFull, kCauseNoFreeName,
    kCauseSourceGone, kCauseWriteFailed, kCauseFolderMoved, kCauseAccessDenied, kCauseNotFound, kCauseFileError, kCauseNoTrash,
    kCauseSeveralDownloads, kCauseTrailingBytes, kCauseStrayBytes, kCauseTampered,
    kCauseNameNotText, kCauseFolderNameNotText,
    kInsertCard, kCardInUse, kCardUnreadable, kCardRemoved, kCardReadIncomplete, kNoDriverCard,
    kCardWithoutDriverData, kNoReaderChosen, kReaderSilent, kCardNotSaved,
    kVerifyTampered, kVerifyAuthentic, kVerifyNoSignatures, kVerifyUnknownRoot, kVerifyExpired, kVerifyUnreadable,
    kVerifyUnknownFile, kVerifyDamagedCard, kVerifySeveralDownloads, kVerifyTrailingBytes, kVerifyStrayBytes, kVerifyMixedCertificates, kVerifyUncheckedBeside, kVerifyMissingRecords, kVerifyCaveat,
    kFolderReasonLineBreak, kFolderReasonUnresolved, kFolderReasonNoFolder, kFolderReasonRoot, kFolderReasonHome,
    kFolderReasonEmpty,
    kDlcFile, kNoTachoFile, kVehicleFileDamaged, kVehicleFileSeveral, kVehicleFileUnreadable, kSpeedOnlyVuFile, kNoFileOpen,
    kAnalysisFailed, kCardReadFailed, kOutOfMemory, kUnknownRuleSet, kCardDataDamaged, kTooManyActivities,
    kErrorPrefix, kErrorUnknown, kUnknownError, kNotEnoughMemory, kEvaluationFailed, kEvaluationFailedPrefix,
    kExportFailed, kCsvFailed, kCsvNothingWritten, kExportNotStarted, kNoPdfWritten, kLedgerUnwritablePrefix,
    kLedgerUnreadablePrefix,
    kSortNoFolder, kSortSourceOrTargetMissing, kSortFoldersNested, kSortPathUnresolved, kSortSourceMissing,
    kSortTargetNotMade, kSortFolderUnreadable, kSortFailed, kTrashNotMovedPrefix, kSearchFailed, kSearchFailedPrefix, kArchiveNotSaved,
    kArchiveNotCleared,
    kDeadlinesFailed, kDeadlinesFailedPrefix, kRetentionFailed, kRetentionFailedPrefix, kFleetCsvFailed,
    kFleetCsvFailedPrefix};

}  // namespace ddd::sentence
