/*
 * Decodes the fixed-size event and fault records of a card and gives their type codes English and
 * German names. One table, indexed by the code, serves both languages and the test for known
 * codes; codes without an entry get a name built from a pattern and the number. The record decoder
 * does not consult the table, so a record with an unknown code is kept and can still be named
 * later. Nothing changes after the table is set up, so calls may come in any order.
 */
#include "ddd/tacho/CardEvents.h"

namespace ddd {

namespace {

// The two names of one code, as pointers to string literals that need no freeing. Both are set or
// both are null, so a test of `en` alone is enough before `de` is used.
struct EventName {
    const char* en;
    const char* de;
};

// The known codes; a null entry is a reserved or manufacturer-specific code.
const EventName* knownName(std::uint8_t code) {
    // The position in the list is the code, so the null entries must stay: they fill 0x1D to 0x1F,
    // 0x26 to 0x2F and 0x3B to 0x3F. Dropping one would shift each later name to the wrong code.
    // The table is static, so the pointers handed out stay valid after the call.
    static const EventName kNames[] = {
        /* 0x00 */ {"General event, no further details",
                    "Allgemeines Ereignis, keine nähere Angabe"},
        /* 0x01 */ {"Insertion of a non-valid card", "Einstecken einer ungültigen Karte"},
        /* 0x02 */ {"Card conflict", "Kartenkonflikt"},
        /* 0x03 */ {"Time overlap", "Zeitüberlappung"},
        /* 0x04 */ {"Driving without an appropriate card", "Fahren ohne geeignete Karte"},
        /* 0x05 */ {"Card insertion while driving", "Einstecken der Karte während der Fahrt"},
        /* 0x06 */
        {"Last card session not correctly closed",
         "Letzter Kartenvorgang nicht korrekt abgeschlossen"},
        /* 0x07 */ {"Over speeding", "Geschwindigkeitsüberschreitung"},
        /* 0x08 */ {"Power supply interruption", "Unterbrechung der Stromversorgung"},
        /* 0x09 */ {"Motion data error", "Fehler in den Bewegungsdaten"},
        /* 0x0A */ {"Vehicle motion conflict", "Konflikt bei der Fahrzeugbewegung"},
        /* 0x0B */
        {"Time conflict (GNSS vs VU clock)", "Zeitkonflikt (GNSS und Uhr der Fahrzeugeinheit)"},
        /* 0x0C */
        {"Communication error with the remote communication facility",
         "Kommunikationsfehler mit der Fernkommunikationseinrichtung"},
        /* 0x0D */
        {"Absence of position information from GNSS receiver",
         "Keine Positionsdaten vom GNSS-Empfänger"},
        /* 0x0E */
        {"Communication error with the external GNSS facility",
         "Kommunikationsfehler mit der externen GNSS-Ausrüstung"},
        /* 0x0F */ {"GNSS anomaly", "GNSS-Anomalie"},
        /* 0x10 */
        {"VU security breach attempt, no further details",
         "Fahrzeugeinheit: Versuch einer Sicherheitsverletzung, keine nähere Angabe"},
        /* 0x11 */
        {"Motion sensor authentication failure", "Authentisierungsfehler des Bewegungssensors"},
        /* 0x12 */
        {"Tachograph card authentication failure",
         "Authentisierungsfehler der Fahrtenschreiberkarte"},
        /* 0x13 */
        {"Unauthorised change of motion sensor", "Unbefugter Wechsel des Bewegungssensors"},
        /* 0x14 */
        {"Card data input integrity error", "Integritätsfehler der Karteneingabedaten"},
        /* 0x15 */
        {"Stored user data integrity error", "Integritätsfehler der gespeicherten Benutzerdaten"},
        /* 0x16 */ {"Internal data transfer error", "Fehler bei der internen Datenübertragung"},
        /* 0x17 */ {"Unauthorised case opening", "Unbefugtes Öffnen des Gehäuses"},
        /* 0x18 */ {"Hardware sabotage", "Sabotage der Hardware"},
        /* 0x19 */ {"Tamper detection of GNSS", "Manipulationserkennung des GNSS"},
        /* 0x1A */
        {"External GNSS facility authentication failure",
         "Authentisierungsfehler der externen GNSS-Ausrüstung"},
        /* 0x1B */
        {"External GNSS facility certificate expired",
         "Zertifikat der externen GNSS-Ausrüstung abgelaufen"},
        /* 0x1C */
        {"Inconsistency between motion data and stored driver activity data",
         "Widerspruch zwischen Bewegungsdaten und gespeicherten Fahrertätigkeiten"},
        {nullptr, nullptr},
        {nullptr, nullptr},
        {nullptr, nullptr},
        /* 0x20 */
        {"Sensor security breach attempt, no further details",
         "Bewegungssensor: Versuch einer Sicherheitsverletzung, keine nähere Angabe"},
        /* 0x21 */ {"Sensor authentication failure", "Bewegungssensor: Authentisierungsfehler"},
        /* 0x22 */
        {"Sensor stored data integrity error",
         "Bewegungssensor: Integritätsfehler der gespeicherten Daten"},
        /* 0x23 */
        {"Sensor internal data transfer error",
         "Bewegungssensor: Fehler bei der internen Datenübertragung"},
        /* 0x24 */
        {"Sensor unauthorised case opening", "Bewegungssensor: unbefugtes Öffnen des Gehäuses"},
        /* 0x25 */ {"Sensor hardware sabotage", "Bewegungssensor: Sabotage der Hardware"},
        {nullptr, nullptr},
        {nullptr, nullptr},
        {nullptr, nullptr},
        {nullptr, nullptr},
        {nullptr, nullptr},
        {nullptr, nullptr},
        {nullptr, nullptr},
        {nullptr, nullptr},
        {nullptr, nullptr},
        {nullptr, nullptr},
        /* 0x30 */
        {"Recording equipment fault, no further details", "Gerätefehler, keine nähere Angabe"},
        /* 0x31 */ {"VU internal fault", "Interner Fehler der Fahrzeugeinheit"},
        /* 0x32 */ {"Printer fault", "Druckerfehler"},
        /* 0x33 */ {"Display fault", "Anzeigefehler"},
        /* 0x34 */ {"Downloading fault", "Fehler beim Herunterladen"},
        /* 0x35 */ {"Sensor fault", "Fehler des Bewegungssensors"},
        /* 0x36 */ {"Internal GNSS receiver fault", "Fehler des internen GNSS-Empfängers"},
        /* 0x37 */ {"External GNSS facility fault", "Fehler der externen GNSS-Ausrüstung"},
        /* 0x38 */
        {"Remote communication facility fault", "Fehler der Fernkommunikationseinrichtung"},
        /* 0x39 */ {"ITS interface fault", "Fehler der ITS-Schnittstelle"},
        /* 0x3A */ {"Internal sensor fault", "Fehler des internen Sensors"},
        {nullptr, nullptr},
        {nullptr, nullptr},
        {nullptr, nullptr},
        {nullptr, nullptr},
        {nullptr, nullptr},
        /* 0x40 */ {"Card fault, no further details", "Kartenfehler, keine nähere Angabe"},
    };
    // 0x41 entries cover the codes 0x00 to 0x40. This stops the build when an entry is lost or
    // added, but it cannot notice two entries that changed places. A longer table also needs a new
    // bound in the test below.
    static_assert(sizeof kNames / sizeof kNames[0] == 0x41);
    // The range is tested first, so that a code above 0x40 never indexes past the table.
    if (code > 0x40 || kNames[code].en == nullptr) return nullptr;
    return &kNames[code];
}

// Both prefixes must end with an opening bracket, as the closing one is added here. With the
// English prefixes code 0x80 gives "Manufacturer specific (128)" and code 0x1D gives "RFU (29)":
// the number is decimal, and codes from 0x80 up count as manufacturer-specific.
std::string patternName(std::uint8_t code, const char* manufacturer, const char* reserved) {
    return std::string(code >= 0x80 ? manufacturer : reserved) + std::to_string(code) + ")";
}

}  // namespace

// Never returns an empty text: a code is named either by the table or by the pattern. The result
// is a copy that the caller owns.
std::string eventFaultNameEn(std::uint8_t code) {
    if (const EventName* name = knownName(code)) return name->en;
    return patternName(code, "Manufacturer specific (", "RFU (");
}

// Must choose between table and pattern just as the English function does, so that both languages
// agree on which codes are known.
std::string eventFaultNameDe(std::uint8_t code) {
    if (const EventName* name = knownName(code)) return name->de;
    return patternName(code, "Herstellerspezifisch (", "Reserviert (");
}

// Only looks up the table and builds no string, so nothing here can throw.
bool isKnownEventFaultType(std::uint8_t code) noexcept { return knownName(code) != nullptr; }

// Checks that the size fits whole groups, then reads the records one after another. The group
// limits are used for the size check alone and are not passed on: the result is one flat list, in
// which dropped slots leave no gap.
std::variant<std::vector<CardEventRecord>, ParseError> decodeEventsOrFaults(
    std::span<const std::uint8_t> value, std::uint32_t groups) {
    // Zero groups would make the modulo below divide by zero.
    if (groups == 0) return ParseError{0, "event/fault parse: zero groups"};
    const std::uint64_t n = value.size();
    // The size must be a multiple of the group count times 24: 144 bytes for 6 groups, 264 for 11
    // and 48 for 2. So 1728 bytes in 6 groups are 72 records, 12 to a group. An empty value is
    // refused too, though its remainder is 0. The factor is widened to 64 bits so that a large
    // group count cannot overflow the product.
    if (n == 0 || n % (24 * std::uint64_t{groups}) != 0) {
        return ParseError{0, "events/faults EF: size " + std::to_string(n) + " does not fit " +
                                 std::to_string(groups) + " groups of 24-byte records"};
    }
    std::vector<CardEventRecord> records;
    // An upper bound, reached when no slot is unused.
    records.reserve(n / 24);
    ByteCursor c(value);
    // A record takes 1 + 4 + 4 + 15 = 24 bytes, so after the size check the cursor ends exactly at
    // the end of the value and no read can fail.
    for (std::uint64_t i = 0; i < n / 24; ++i) {
        CardEventRecord r;
        r.eventType = static_cast<std::uint8_t>(c.readU8());
        r.beginTime = c.readTime();
        r.endTime = c.readTime();
        // Both times must be empty: a record with a begin but no end, or the reverse, is kept.
        if (isEmptyCardTime(r.beginTime) && isEmptyCardTime(r.endTime)) {
            // The skip is needed all the same, or the next record would be read from the middle of
            // this one.
            c.skip(15);  // an unused slot: its registration is not decoded
            continue;
        }
        r.vehicle = decodeVehicleRegistration(c);
        records.push_back(std::move(r));
    }
    // No room is kept for the unused slots: a driver's downloads are held together.
    records.shrink_to_fit();
    return records;
}

}  // namespace ddd
