/*
 * Turns one month of a vehicle model into the JSON text the page displays. vehicleViewJson narrows
 * the model to the month, writes the head members and then calls one writer per section, all
 * appending to the same string. Document handles keys, values and brackets, while a few places
 * append to the string directly and must keep its rule that each finished member ends with a
 * comma. Missing values are written as null or an empty text, so that the page can tell them from
 * a real 0.
 */
#include "ddd/vehicle/VehicleJson.h"

#include <cstdio>
#include <cstdlib>

#include "ddd/common/JsonString.h"
#include "ddd/report/text/Minutes.h"
#include "ddd/report/text/TimeText.h"
#include "ddd/tz/Calendar.h"
#include "ddd/vehicle/VehicleMonth.h"
#include "ddd/vehicle/VehicleTexts.h"
#include "ddd/common/PageSentences.h"

namespace ddd::vehicle {

namespace {

// Appends members one after the other, each followed by ","; closing an object or an array
// turns a trailing "," into the bracket.
class Document {
  public:
    // Keeps only a reference, so the string must outlive this object; writers may append to it
    // directly between calls.
    explicit Document(std::string& out) : out_(out) {}

    // The key is written without escaping, so it must be a plain literal, as it is in all the
    // calls here.
    void appendKey(std::string_view key) {
        out_ += '"';
        out_ += key;
        out_ += "\":";
    }
    void appendString(std::string_view key, std::string_view value) {
        appendKey(key);
        report::appendJsonString(out_, value);
        out_ += ',';
    }
    void appendIntMember(std::string_view key, std::int64_t value) {
        appendKey(key);
        out_ += std::to_string(value);
        out_ += ',';
    }
    // The value is evaluated by the caller even when it is not shown, so the expression passed
    // must be valid in both cases.
    void appendOptionalIntMember(std::string_view key, bool present, std::int64_t value) {
        appendKey(key);
        out_ += present ? std::to_string(value) : "null";
        out_ += ',';
    }
    void appendBool(std::string_view key, bool value) {
        appendKey(key);
        out_ += value ? "true," : "false,";
    }
    void open(std::string_view key, char bracket) {
        appendKey(key);
        out_ += bracket;
    }
    void openItem() { out_ += '{'; }
    // In an empty array the last character is the opening bracket, so the closing one is added:
    // "[" becomes "[],". With content the comma is replaced: "[1," becomes "[1],". The new comma
    // serves the next sibling, and the string must not be empty.
    void close(char bracket) {
        if (out_.back() == ',')
            out_.back() = bracket;
        else
            out_ += bracket;
        out_ += ',';
    }

  private:
    std::string& out_;
};

// Zero means "no time" in the model and must not appear as a date in 1970.
std::string dateTimeOrEmpty(std::int64_t t) { return t > 0 ? report::formatDateTime(t) : ""; }

// hh:mm:ss of the instant in the display zone.
std::string clockWithSeconds(std::int64_t utc) {
    // The offset is looked up for this very instant, since it can change with summer time. For
    // 90061 and an offset of 3600 seconds, t is 93661 and the text is 02:01:01.
    const long long t = utc + displayOffsetAt(utc);
    char text[64];
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", t / 3600 % 24, t / 60 % 60, t % 60);
    return text;
}

// "absent": the kinds of data no download of the unit holds, so the page says "not in the
// download" where it would otherwise show 0.
void writeAbsent(Document& doc, std::string& out, const VehicleModel& shown) {
    doc.open("absent", '[');
    const std::pair<bool, const char*> kinds[] = {{shown.absentActivities, "activities"},
                                                  {shown.absentEventsFaults, "eventsFaults"},
                                                  {shown.absentSpeed, "speed"},
                                                  {shown.absentTechnical, "technical"}};
    // The items are bare strings without keys, so they go straight into the string, each with the
    // comma that close() expects.
    for (const auto& [absent, name] : kinds) {
        if (!absent) continue;
        report::appendJsonString(out, name);
        out += ',';
    }
    doc.close(']');
}

void writeCounts(Document& doc, const VehicleModel& shown) {
    std::int64_t remarks = 0;
    // A gap row counts once, whether or not it also carries a remark.
    for (const OdometerDay& row : shown.odometerDays) remarks += (row.gap || row.remark != 0);
    // A count of a kind of data no download holds is null, never 0.
    const bool activities = !shown.absentActivities;
    doc.open("counts", '{');
    doc.appendOptionalIntMember("noCard", activities, shown.noCardSessions());
    // A text member, so the missing value is an empty string here and not null.
    doc.appendString("noCardTime",
                     activities ? report::formatMinutes(shown.noCardMinutes()) : std::string());
    doc.appendOptionalIntMember("km", activities, shown.drivenKm());
    doc.appendOptionalIntMember("sessions", activities,
                                static_cast<std::int64_t>(shown.cardSessions.size()));
    doc.appendOptionalIntMember("log", !shown.absentEventsFaults,
                                static_cast<std::int64_t>(shown.log.size()));
    doc.appendOptionalIntMember("odoRemarks", activities, remarks);
    doc.appendOptionalIntMember("speedDays", !shown.absentSpeed,
                                static_cast<std::int64_t>(shown.speedDays.size()));
    doc.close('}');
}

void writeNoCard(Document& doc, const VehicleModel& shown) {
    doc.open("noCard", '[');
    std::int32_t keptIndex = -1;  // only the first drive of a gap carries the gap's distance
    for (const NoCardDrive& drive : shown.noCardDrives) {
        // Stays null for a drive without a gap, and also for an index outside the list.
        const CardlessGap* gap = nullptr;
        if (drive.gapIndex >= 0 &&
            static_cast<std::size_t>(drive.gapIndex) < shown.cardlessGaps.size())
            gap = &shown.cardlessGaps[static_cast<std::size_t>(drive.gapIndex)];
        bool kmShown = false;
        // A drive without a gap leaves keptIndex alone. For the gap indexes 0, -1, 0 only the
        // first drive can show a distance; showing it again would make the page count it twice.
        if (drive.gapIndex != -1) {
            kmShown = gap != nullptr && gap->kmKnown && drive.gapIndex != keptIndex;
            keptIndex = drive.gapIndex;
        }
        const std::string date = report::formatDate(drive.from);
        const std::string toDate = report::formatDate(drive.to);
        doc.openItem();
        doc.appendString("date", date);
        doc.appendString("from", report::formatTime(drive.from));
        doc.appendString("to", report::formatTime(drive.to));
        doc.appendString("toDate", toDate != date ? toDate : "");
        // Kind 2 spans a whole card-less gap and not a measured drive, so its length would be
        // misleading as a duration.
        doc.appendString(
            "dur", drive.kind == 2 ? "" : report::formatMinutes((drive.to - drive.from) / 60));
        doc.appendIntMember("kind", drive.kind);
        doc.appendString("kindText", noCardKindName(drive.kind));
        // kmShown is true only with a valid gap, so the conditional also prevents reading through
        // a null pointer.
        doc.appendOptionalIntMember("km", kmShown, kmShown ? gap->km : 0);
        doc.appendString("before", gap != nullptr ? gap->beforeHolder : "");
        doc.appendString("beforeAt", gap != nullptr ? dateTimeOrEmpty(gap->beforeAt) : "");
        doc.appendString("codriver", drive.codriver);
        doc.close('}');
    }
    doc.close(']');
}

void writeOdometer(Document& doc, const VehicleModel& shown) {
    doc.open("odometer", '[');
    for (const OdometerDay& row : shown.odometerDays) {
        doc.openItem();
        doc.appendString("date", dayDateText(row.day));
        doc.appendBool("gap", row.gap);
        doc.appendIntMember("days", row.days);
        doc.appendOptionalIntMember("start", row.startKnown, row.start);
        doc.appendOptionalIntMember("end", row.endKnown, row.end);
        // Widened before subtracting, so a falling odometer gives a negative distance instead of
        // wrapping.
        doc.appendOptionalIntMember("km", row.startKnown && row.endKnown,
                                    std::int64_t{row.end} - row.start);
        doc.appendString("driving", row.gap ? "" : report::formatMinutes(row.drivingMinutes));
        doc.appendBool("complete", row.complete);
        doc.appendIntMember("flag", row.remark);
        doc.appendString("remark", odometerRemarkName(row));
        doc.close('}');
    }
    doc.close(']');
}

void writeSessions(Document& doc, const VehicleModel& shown) {
    doc.open("sessions", '[');
    for (const CardSession& s : shown.cardSessions) {
        const bool open = s.withdrawnAt == 0;
        doc.openItem();
        doc.appendString("holder", s.holder);
        doc.appendString("card", s.cardNumber);
        doc.appendIntMember("type", s.cardType);
        doc.appendString("typeText", cardTypeName(s.cardType));
        // The model counts slots from 0 and the page from 1.
        doc.appendIntMember("slot", std::int64_t{s.slot} + 1);
        doc.appendString("in", report::formatDateTime(s.insertedAt));
        doc.appendString("out", open ? "" : report::formatDateTime(s.withdrawnAt));
        doc.appendBool("open", open);
        // Written as a number in any case; 0 stands for an insertion reading that has no value.
        doc.appendIntMember("odoIn", s.odoIn);
        doc.appendOptionalIntMember("odoOut", !open, s.odoOut);
        // Null while the card is still inserted. It is negative when the odometer went back, which
        // the "back" member marks.
        doc.appendOptionalIntMember("km", !open, std::int64_t{s.odoOut} - s.odoIn);
        doc.appendBool("back", !open && s.odoOut < s.odoIn);
        doc.close('}');
    }
    doc.close(']');
}

void writeLog(Document& doc, const VehicleModel& shown) {
    doc.open("log", '[');
    for (const LogEntry& e : shown.log) {
        // An entry without a valid end carries 0 there and gets neither an end nor a duration.
        const bool ended = e.end > 0;
        doc.openItem();
        doc.appendIntMember("kind", e.kind);
        doc.appendString("kindText", eventKindName(e.kind));
        doc.appendString("name", eventText(e));
        // Overspeedings and time adjustments carry no purpose; the 0 stored for them must not be
        // taken for one.
        doc.appendOptionalIntMember("purpose", e.kind == 0 || e.kind == 1, e.purpose);
        doc.appendString("begin", report::formatDateTime(e.begin));
        doc.appendString("end", ended ? report::formatDateTime(e.end) : "");
        // A clock that was set back has its end before its begin: old time 1000 and new time 940
        // give 60 seconds.
        doc.appendString("dur", ended ? durationText(std::abs(e.end - e.begin)) : "");
        doc.appendString("detail", speedingText(e));
        doc.close('}');
    }
    doc.close(']');
}

void writeOverspeedControl(Document& doc, std::string& out, const VehicleModel& model) {
    if (!model.hasOverspeedControl) {
        // Null takes the place of the whole object, and its comma keeps the separator rule intact.
        doc.appendKey("overspeedControl");
        out += "null,";
        return;
    }
    doc.open("overspeedControl", '{');
    doc.appendString("last", dateTimeOrEmpty(model.lastControlTime));
    doc.appendString("first", dateTimeOrEmpty(model.firstOverspeedSince));
    doc.appendIntMember("count", model.overspeedCountSince);
    doc.close('}');
}

void writeSpeed(Document& doc, const VehicleModel& shown) {
    doc.open("speed", '[');
    for (const SpeedDay& day : shown.speedDays) {
        const std::string date = dayDateText(day.day);
        // The summary belongs to a UTC day but its time is shown in the display zone. A maximum at
        // 23:30 UTC appears as 00:30 of the next date when the zone is one hour ahead, and
        // "atDate" then names that date.
        const std::string atDate = report::formatDate(day.maxAt);
        doc.openItem();
        doc.appendString("date", date);
        doc.appendIntMember("minutes", day.minutes);
        doc.appendIntMember("max", day.maxSpeed);
        doc.appendString("at", clockWithSeconds(day.maxAt));
        doc.appendString("atDate", atDate != date ? atDate : "");
        doc.close('}');
    }
    doc.close(']');
}

}  // namespace

std::string vehicleViewJson(const VehicleModel& model, std::string_view monthKey) {
    // A model without a usable download gets an error reply of its own shape; none of the other
    // members are present in it.
    if (!model.ok) {
        std::string reply = R"({"ok":false,"kind":"vehicle","error":)";
        report::appendJsonString(reply, sentence::kVehicleFileUnreadable);
        return reply + "}";
    }
    const VehicleModel shown = monthOf(model, monthKey);
    // Without day records the two bounds are equal, and both period texts stay empty.
    const bool hasPeriod = shown.periodEnd > shown.periodBegin;

    std::string out;
    out.reserve(8192);
    out += '{';
    Document doc(out);
    doc.appendBool("ok", true);
    doc.appendString("kind", "vehicle");
    doc.appendString("plate", shown.plate);
    doc.appendString("vin", shown.vin);
    doc.appendIntMember("nation", shown.nation);
    doc.appendIntMember("downloads", shown.downloads);
    doc.appendString("newestDownload", dateTimeOrEmpty(shown.newestDownload));
    doc.appendString("periodFrom", hasPeriod ? report::formatDate(shown.periodBegin) : "");
    // The period's end is exclusive. One second less makes an end at midnight show the last day
    // covered and not the day after.
    doc.appendString("periodTo", hasPeriod ? report::formatDate(shown.periodEnd - 1) : "");
    doc.appendString("month", monthLabel(shown.monthKey));
    doc.open("months", '[');
    // Taken from the full model and not from the narrowed one, so that the page can offer the
    // other months as well.
    for (const std::string& key : monthKeys(model)) {
        report::appendJsonString(out, monthLabel(key));
        out += ',';
    }
    doc.close(']');
    doc.appendIntMember("daysDownloaded", shown.daysDownloaded);
    doc.appendIntMember("daysMissing", shown.daysMissing);
    writeAbsent(doc, out, shown);
    writeCounts(doc, shown);
    writeNoCard(doc, shown);
    writeOdometer(doc, shown);
    writeSessions(doc, shown);
    writeLog(doc, shown);
    writeOverspeedControl(doc, out, shown);
    writeSpeed(doc, shown);
    // The last section leaves a trailing comma, which becomes the closing brace. Document::close
    // would add another comma after it and make the text invalid JSON.
    out.back() = '}';
    return out;
}

}  // namespace ddd::vehicle
