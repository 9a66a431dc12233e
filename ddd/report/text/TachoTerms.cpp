/*
 * Maps the coded numbers of tachograph records and of the analysis to the words a report shows.
 * The naming functions pick a German source text, mostly by a switch, and hand it to translate(),
 * so the German wording is the lookup key: changing a literal here loses its translations until
 * the language tables change too. The functions share no state of their own and can be called in
 * any order. Codes without a name end in a fall-back branch, mostly with the number in the text,
 * so that unknown data stays visible in the report.
 */
#include "ddd/report/text/TachoTerms.h"

#include "ddd/common/Version.h"
#include "ddd/report/text/Translate.h"
#include "ddd/tacho/CardEvents.h"

namespace ddd::report {

namespace {

// The separator goes in only when the text already holds something, so the first item gets no
// leading comma, whichever flag it comes from.
void appendListItem(std::string& text, const std::string& item) {
    if (!text.empty()) text += ", ";
    text += item;
}

}  // namespace

// The whole argument is compared, without a cut to one byte: 0x10D is not taken for 0x0D but gives
// the fall-back "Land 269".
std::string countryName(std::uint32_t nation) {
    switch (nation) {
        case 0x00:
            return translate("–");
        case 0x01:
            return translate("Österreich (A)");
        case 0x02:
            return translate("Albanien (AL)");
        case 0x03:
            return translate("Andorra (AND)");
        case 0x04:
            return translate("Armenien (ARM)");
        case 0x05:
            return translate("Aserbaidschan (AZ)");
        case 0x06:
            return translate("Belgien (B)");
        case 0x07:
            return translate("Bulgarien (BG)");
        case 0x08:
            return translate("Bosnien-Herzegowina (BIH)");
        case 0x09:
            return translate("Belarus (BY)");
        case 0x0A:
            return translate("Schweiz (CH)");
        case 0x0B:
            return translate("Zypern (CY)");
        case 0x0C:
            return translate("Tschechien (CZ)");
        case 0x0D:
            return translate("Deutschland (D)");
        case 0x0E:
            return translate("Dänemark (DK)");
        case 0x0F:
            return translate("Spanien (E)");
        case 0x10:
            return translate("Estland (EST)");
        case 0x11:
            return translate("Frankreich (F)");
        case 0x12:
            return translate("Finnland (FIN)");
        case 0x13:
            return translate("Liechtenstein (FL)");
        case 0x14:
            return translate("Färöer (FO)");
        case 0x15:
            return translate("Vereinigtes Königreich (UK)");
        case 0x16:
            return translate("Georgien (GE)");
        case 0x17:
            return translate("Griechenland (GR)");
        case 0x18:
            return translate("Ungarn (H)");
        case 0x19:
            return translate("Kroatien (HR)");
        case 0x1A:
            return translate("Italien (I)");
        case 0x1B:
            return translate("Irland (IRL)");
        case 0x1C:
            return translate("Island (IS)");
        case 0x1D:
            return translate("Kasachstan (KZ)");
        case 0x1E:
            return translate("Luxemburg (L)");
        case 0x1F:
            return translate("Litauen (LT)");
        case 0x20:
            return translate("Lettland (LV)");
        case 0x21:
            return translate("Malta (M)");
        case 0x22:
            return translate("Monaco (MC)");
        case 0x23:
            return translate("Moldau (MD)");
        case 0x24:
            return translate("Nordmazedonien (MK)");
        case 0x25:
            return translate("Norwegen (N)");
        case 0x26:
            return translate("Niederlande (NL)");
        case 0x27:
            return translate("Portugal (P)");
        case 0x28:
            return translate("Polen (PL)");
        case 0x29:
            return translate("Rumänien (RO)");
        case 0x2A:
            return translate("San Marino (RSM)");
        case 0x2B:
            return translate("Russland (RUS)");
        case 0x2C:
            return translate("Schweden (S)");
        case 0x2D:
            return translate("Slowakei (SK)");
        case 0x2E:
            return translate("Slowenien (SLO)");
        case 0x2F:
            return translate("Turkmenistan (TM)");
        case 0x30:
            return translate("Türkei (TR)");
        case 0x31:
            return translate("Ukraine (UA)");
        case 0x32:
            return translate("Vatikanstadt (V)");
        case 0x33:
            return translate("Montenegro (MNE)");
        case 0x34:
            return translate("Serbien (SRB)");
        case 0x35:
            return translate("Usbekistan (UZ)");
        case 0x36:
            return translate("Tadschikistan (TJ)");
        // The codes from 0x37 to 0xFC have no case and take the default branch; the named ones
        // resume here with groups of countries instead of single ones.
        case 0xFD:
            return translate("Europäische Gemeinschaft (EC)");
        case 0xFE:
            return translate("Europa (EUR)");
        case 0xFF:
            return translate("Rest der Welt (WLD)");
        default:
            // The number is part of the lookup key, so a translation needs a table entry for this
            // very text; without one, 0x37 shows the German "Land 55".
            return translate("Land " + std::to_string(nation));
    }
}

std::string eventTypeName(std::uint32_t code) {
    // Bits above the low byte are dropped before any test, so 0x11D is treated as 0x1D, which is
    // 29.
    const auto type = static_cast<std::uint8_t>(code & 0xFF);
    // The list of known types is asked first; only a type it does not hold reaches the two general
    // words below.
    if (ddd::isKnownEventFaultType(type)) return translate(ddd::eventFaultNameDe(type));
    // The split lies at 0x80: an unnamed 127 reads "Reserviert (127)", while an unnamed 128 takes
    // the other word.
    const std::string word =
        type >= 0x80 ? translate("Herstellerspezifisch") : translate("Reserviert");
    // The number is added after the translation, so one table entry per word serves every code.
    // to_string() widens the byte to int and so writes decimal digits, not a character.
    return word + " (" + std::to_string(type) + ")";
}

// Both ranges include their ends: 0x07 and 0x0B fall outside the first, 0x2F and 0x40 outside the
// second. The parameter is one byte, so a wider code is cut to its low byte on the way in.
bool isEquipmentEventFault(std::uint8_t code) {
    return (code >= 0x08 && code <= 0x0A) || (code >= 0x30 && code <= 0x3F);
}

// A card's activity change record holds the activity in two bits and so can only give 0 to 3; 4
// and 5 lie beyond what such a record can express.
std::string activityName(std::uint32_t activity) {
    switch (activity) {
        case 0:
            return translate("Pause/Ruhe");
        case 1:
            return translate("Bereitschaft");
        case 2:
            return translate("Arbeit");
        case 3:
            return translate("Lenken");
        case 4:
            return translate("Unbekannt");
        case 5:
            return translate("Fähre/Zug");
        default:
            return translate("Typ " + std::to_string(activity));
    }
}

// The bits are tested from high to low, which fixes the order of the names: 0xA0 has bits 7 and 5
// set and gives "Karten-Download, Ausdruck" in German. Each name is translated by itself, so no
// table needs the combinations. The low four bits are ignored; 0x0F gives an empty text.
std::string controlTypeNames(std::uint8_t flags) {
    std::string text;
    if ((flags & 0x80) != 0) appendListItem(text, translate("Karten-Download"));
    if ((flags & 0x40) != 0) appendListItem(text, translate("Fahrzeug-Download"));
    if ((flags & 0x20) != 0) appendListItem(text, translate("Ausdruck"));
    if ((flags & 0x10) != 0) appendListItem(text, translate("Anzeige"));
    return text;
}

std::string specificConditionName(std::uint8_t type) {
    switch (type) {
        case 1:
            return translate("Out of Scope: Beginn");
        case 2:
            return translate("Out of Scope: Ende");
        case 3:
            return translate("Fähre/Zug: Beginn");
        case 4:
            return translate("Fähre/Zug: Ende");
        default:
            // The dash is returned without translate(), so it is the same in every language and is
            // not recorded in the text collector.
            return "-";
    }
}

std::string coverageGapCauseLabel(std::int32_t cause) {
    switch (cause) {
        case 0:
            return translate("Karte nicht gesteckt");
        case 1:
            return translate("Tätigkeit nicht erfasst");
        // Negative causes end here too, so no value leaves the label empty.
        default:
            return translate("Nicht bewertbar");
    }
}

// Several titles, such as those of 200801, 200804 and 200818, are letter for letter the ones
// ruleTitle() uses, so both name such a finding alike and share one table entry. A new wording has
// to go into both places to keep that.
std::string commonFindingTitle(std::int32_t code) {
    switch (code) {
        case 200801:
            return translate("Tägliche Lenkzeit überschritten");
        case 200804:
            return translate("Wöchentliche Arbeitszeit über 60 Stunden");
        case 200805:
            return translate("Wochenarbeitszeit über 48 Stunden ohne Ausgleich im Durchschnitt");
        case 200806:
            return translate("Nachtarbeit: Arbeitszeit über 10 Stunden");
        case 200807:
            return translate("Lenkzeit ohne vorgeschriebene Fahrtunterbrechung");
        case 200809:
            return translate("Über sechs Stunden Arbeit ohne Pause");
        case 200810:
            return translate("Pause unter 45 Minuten bei über 9 Stunden Arbeit");
        case 200811:
            return translate("Pause unter 30 Minuten bei 6 bis 9 Stunden Arbeit");
        case 200812:
            return translate("Schicht zu lang für die tägliche Ruhezeit in 24 Stunden");
        case 200813:
            return translate("Schicht über 21 Stunden mit Bereitschaft");
        case 200814:
            return translate(
                "Mehr als drei verkürzte Ruhezeiten zwischen wöchentlichen Ruhezeiten");
        case 200815:
            return translate("Mehr als sechs Tage ohne Ruhezeit von 24 Stunden");
        case 200816:
            return translate("Zwei Wochen ohne regelmäßige wöchentliche Ruhezeit");
        case 200818:
            return translate("Tägliche Ruhezeit zu kurz");
        case 201701:
            return translate("Arbeitszeit bei Nachtarbeit überschritten");
        // The numbering has gaps: 200803, 200808 and 200817, for example, have no case and show as
        // "Befund" with their number.
        default:
            return translate("Befund " + std::to_string(code));
    }
}

std::string versionStamp() {
    const std::string word = translate("Regelstand");
    // Only the word "Regelstand" is translated; the other parts read the same in every language.
    // The two escaped bytes are the UTF-8 form of the middle dot, and the blank behind them also
    // ends the hex escape, which would otherwise take in a following digit or a letter from a to
    // f.
    return std::string(kProductName) + ' ' + std::string(kProgramVersion) + " \xC2\xB7 " + word +
           ' ' + std::string(kRulesVersion);
}

}  // namespace ddd::report
