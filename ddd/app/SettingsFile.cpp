/*
 * Converts between the settings record and its text of "key=value" lines. parseSettingsText cuts
 * the text into lines and applyLine offers each key first to the rule table, then to the letter
 * texts with a language suffix, then to the page flags; a key none of them knows is dropped.
 * settingsText writes the record back through Writer, checking many values again on the way. A
 * damaged value does not stop the reading: depending on its rule it is stored as it is, ignored,
 * clamped or replaced by a default. A setting must be handled on both sides, or it is lost at the
 * next save.
 */
#include "ddd/app/SettingsFile.h"

#include <algorithm>
#include <limits>
#include <map>
#include <set>

#include "ddd/app/SettingsRules.h"
#include "ddd/common/Text.h"
#include "ddd/report/text/Languages.h"

namespace ddd::app {
namespace {

// The leading decimal number of an already trimmed text: an optional sign, then at least one
// digit; what follows the digits is ignored. None without digits or outside [min, max] of the
// number's type (given as the limits).
std::optional<std::int64_t> leadingNumber(std::string_view text, std::int64_t min,
                                          std::int64_t max) {
    std::size_t pos = 0;
    bool negative = false;
    // A plus sign is consumed as well, so "+5" reads as 5.
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) negative = text[pos++] == '-';
    const std::size_t digitsStart = pos;
    // Accumulated as a negative number, whose range includes the smallest int64.
    std::int64_t value = 0;
    constexpr std::int64_t kLowest = std::numeric_limits<std::int64_t>::min();
    for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos) {
        const int digit = text[pos] - '0';
        // The division rounds toward zero, which makes this test exact. With value at
        // -922337203685477580, a next digit 8 still passes and gives the smallest int64, while a
        // digit 9 is refused before the multiplication could overflow.
        if (value < (kLowest + digit) / 10) return std::nullopt;
        value = value * 10 - digit;
    }
    // A lone sign or a text that starts with a letter has no digits and gives none, while "12abc"
    // gives 12.
    if (pos == digitsStart) return std::nullopt;
    if (!negative) {
        // The smallest int64 has no positive counterpart, so negating it would overflow.
        if (value == kLowest) return std::nullopt;
        value = -value;
    }
    if (value < min || value > max) return std::nullopt;
    return value;
}

constexpr std::int64_t kInt32Min = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t kInt32Max = std::numeric_limits<std::int32_t>::max();
// Minutes are counted from 0, so the last one is 24 * 60 - 1.
constexpr std::int32_t kLastMinute = 1439;

// The range is checked in 64 bits before the cast, so "3000000000" gives none instead of wrapping
// to a wrong number.
std::optional<std::int32_t> int32Of(std::string_view value) {
    const auto number = leadingNumber(trimmed(value), kInt32Min, kInt32Max);
    if (!number) return std::nullopt;
    return static_cast<std::int32_t>(*number);
}

// Everything the reader keeps besides the record.
struct ReadState {
    AppSettings settings;
    // Remembers that the onboardingDone key occurred at all, which the flag's own value cannot
    // tell. parseSettingsText needs the difference.
    bool sawOnboarding = false;
};

using LineRule = void (*)(ReadState&, std::string_view value);

// Differs from trueOnlyIfOne on everything but "0" and "1": an empty or odd value such as "yes" is
// true here and false there.
bool trueUnlessZero(std::string_view value) { return trimmed(value) != "0"; }
bool trueOnlyIfOne(std::string_view value) { return trimmed(value) == "1"; }

// The value when it is one of the words, else `otherwise`.
std::string wordOrDefault(std::string_view value, std::initializer_list<std::string_view> words,
                          std::string_view otherwise) {
    for (std::string_view word : words) {
        if (value == word) return std::string(value);
    }
    return std::string(otherwise);
}

// Trims first, for text from the file. The writing side calls wordOrDefault directly, so there a
// word with spaces around it counts as unknown and becomes the default.
std::string wordOr(std::string_view value, std::initializer_list<std::string_view> words,
                   std::string_view otherwise) {
    return wordOrDefault(trimmed(value), words, otherwise);
}

// The value is not trimmed, since spaces can belong to a folder name.
void appendNonEmpty(std::vector<std::string>& list, std::string_view value) {
    if (!value.empty()) list.emplace_back(value);
}

// A number outside the range is pulled to the nearest limit: 900 with limits 0 and 600 stores 600.
// Text without a number, or a number too large for 32 bits, leaves the field as it was.
void readClamped(std::int32_t& field, std::string_view value, std::int32_t min, std::int32_t max) {
    if (const auto n = int32Of(value)) field = std::clamp(*n, min, max);
}

// Unlike readClamped, a number outside the range is ignored: 1500 for nightStartMin leaves the
// field as it was.
void readInRange(std::int32_t& field, std::string_view value, std::int32_t min, std::int32_t max) {
    if (const auto n = int32Of(value); n && *n >= min && *n <= max) field = *n;
}

// "card;rest": the parts before and after the first ";" of the trimmed value.
std::optional<std::pair<std::string, std::string>> cardAndRest(std::string_view value) {
    const std::string t = trimmed(value);
    // Only the first semicolon splits, so "7;b;c" gives "7" and "b;c". Without a semicolon there
    // is no result and the callers drop the line.
    const std::size_t semi = t.find(';');
    if (semi == std::string::npos) return std::nullopt;
    return std::pair{t.substr(0, semi), t.substr(semi + 1)};
}

// Serves both key forms: the plain keys pass "de" as the language, the suffixed ones pass what
// follows the dot.
void readLetterText(ReadState& state, std::string_view keyBase, std::string_view language,
                    std::string_view value) {
    setLetterTexts(state.settings.belTexts, language, letterTextPart(keyBase), value);
}

void readLetterLang(ReadState& state, std::string_view value) {
    const auto split = cardAndRest(value);
    if (!split) return;
    const std::string& rest = split->second;
    const std::size_t semi = rest.find(';');
    const std::string lang = rest.substr(0, semi);
    // The name comes last and takes the whole remainder, so it may contain semicolons: "7;fr;A;B"
    // gives the name "A;B". With no second semicolon the name is empty.
    const std::string name = semi == std::string::npos ? std::string() : rest.substr(semi + 1);
    setLetterLanguage(state.settings.letterLangs, split->first, lang, name);
}

void readNightDriver(ReadState& state, std::string_view value) {
    const std::string t = trimmed(value);
    const std::size_t first = t.find(';');
    // When the first search fails its npos is passed on, so one test of second covers both missing
    // separators.
    const std::size_t second = first == std::string::npos ? first : t.find(';', first + 1);
    if (second == std::string::npos) return;
    const std::size_t third = t.find(';', second + 1);
    const std::string card = t.substr(0, first);
    const std::string employment = t.substr(first + 1, second - first - 1);
    const std::string transport =
        t.substr(second + 1, third == std::string::npos ? std::string::npos : third - second - 1);
    auto& list = state.settings.nightDrivers;
    setNightDriverChoice(list, card, "employment", employment, "");
    setNightDriverChoice(list, card, "transport", transport, "");
    // The name is optional: "7;employee;goods" ends after the transport and sets no name, while
    // "7;employee;goods;A;B" sets "A;B".
    if (third != std::string::npos) setNightDriverName(list, card, t.substr(third + 1));
}

// Stores the value untouched, including spaces at its ends; TRIMMED is for values where such
// spaces mean nothing.
#define FIELD(name) [](ReadState& s, std::string_view v) { s.settings.name = v; }
#define TRIMMED(name) [](ReadState& s, std::string_view v) { s.settings.name = trimmed(v); }
#define FLAG_UNLESS_ZERO(name) \
    [](ReadState& s, std::string_view v) { s.settings.name = trueUnlessZero(v); }
#define FLAG_IF_ONE(name) \
    [](ReadState& s, std::string_view v) { s.settings.name = trueOnlyIfOne(v); }
// These keys may occur many times, and each line adds one entry to the list.
#define ROOT(name) [](ReadState& s, std::string_view v) { appendNonEmpty(s.settings.name, v); }
// The lower bound also picks the fallback, -1 for a bound of -1 and 0 for a bound of 0. A bad
// value therefore overwrites the field, unlike with readInRange.
#define MINUTES(name, lower)                                          \
    [](ReadState& s, std::string_view v) {                            \
        s.settings.name = parseMinutes(v, lower, lower < 0 ? -1 : 0); \
    }

// Built once, at the first call. The keys are views of string literals, which last as long as the
// program; a key built at run time would not be fit for this map.
const std::map<std::string_view, LineRule>& lineRules() {
    static const std::map<std::string_view, LineRule> rules = {
        {"berichtFolder", FIELD(berichtFolder)},
        {"askEachTime", FLAG_UNLESS_ZERO(askEachTime)},
        {"includeManifest", FLAG_UNLESS_ZERO(includeManifest)},
        {"ruleSet",
         [](ReadState& s, std::string_view v) {
             s.settings.ruleSet = wordOr(v, {"ch_arv1", "ch_arv2"}, "eu");
         }},
        {"counting",
         [](ReadState& s, std::string_view v) {
             s.settings.counting = wordOr(v, {"common"}, "law");
         }},
        {"cardRoot", ROOT(cardRoots)},
        {"vuRoot", ROOT(vuRoots)},
        {"finderRoot", ROOT(finderRoots)},
        {"syncRoot", ROOT(syncRoots)},
        {"scanWholeDisk", FLAG_UNLESS_ZERO(scanWholeDisk)},
        {"uiLang", TRIMMED(uiLang)},
        {"langChosen", FLAG_IF_ONE(langChosen)},
        {"tosVersion",
         [](ReadState& s, std::string_view v) {
             readClamped(s.settings.tosVersion, v, 0, 1000000);
         }},
        {"retentionMonths",
         [](ReadState& s, std::string_view v) {
             readClamped(s.settings.retentionMonths, v, 0, 600);
         }},
        {"nightStartMin",
         [](ReadState& s, std::string_view v) {
             readInRange(s.settings.nightStartMin, v, 0, kLastMinute);
         }},
        {"nightEndMin",
         [](ReadState& s, std::string_view v) {
             readInRange(s.settings.nightEndMin, v, 0, kLastMinute);
         }},
        {"belCompany", FIELD(belCompany)},
        {"belAddress", FIELD(belAddress)},
        {"belPlace", FIELD(belPlace)},
        {"belSignatory", FIELD(belSignatory)},
        {"belRole", FIELD(belRole)},
        {"belIntro",
         [](ReadState& s, std::string_view v) { readLetterText(s, "belIntro", "de", v); }},
        {"belInstruction",
         [](ReadState& s, std::string_view v) { readLetterText(s, "belInstruction", "de", v); }},
        {"belDisclaimer",
         [](ReadState& s, std::string_view v) { readLetterText(s, "belDisclaimer", "de", v); }},
        {"belLang",
         [](ReadState& s, std::string_view v) {
             // A language the table does not match is stored as the empty text, the same as none
             // given.
             s.settings.belLang = optionalText(trimmed(v)).value_or("");
         }},
        {"belPhone", FIELD(belPhone)},
        {"belFax", FIELD(belFax)},
        {"belEmail", FIELD(belEmail)},
        {"letterLang", readLetterLang},
        {"employedSince",
         [](ReadState& s, std::string_view v) {
             if (const auto split = cardAndRest(v)) {
                 setEmployedSince(s.settings.employedSince, split->first, trimmed(split->second));
             }
         }},
        {"formSecondLang",
         [](ReadState& s, std::string_view v) {
             if (const auto split = cardAndRest(v)) {
                 setFormSecondLang(s.settings.formSecondLang, split->first, split->second);
             }
         }},
        {"belFleet", FLAG_UNLESS_ZERO(belFleet)},
        {"bussgeldRates", FIELD(bussgeldRates)},
        {"bussgeldDisclaimer", FIELD(bussgeldDisclaimer)},
        {"sortMonthly", FLAG_IF_ONE(sortMonthly)},
        {"sortRename", FLAG_IF_ONE(sortRename)},
        {"tourIntroDone", FLAG_UNLESS_ZERO(tourIntroDone)},
        {"tourReportDone", FLAG_UNLESS_ZERO(tourReportDone)},
        {"fxSeen", TRIMMED(fxSeen)},
        {"onboardingDone",
         [](ReadState& s, std::string_view v) {
             s.settings.onboardingDone = trueOnlyIfOne(v);
             // Set for any value, so an explicit "onboardingDone=0" is not overruled at the end of
             // parseSettingsText.
             s.sawOnboarding = true;
         }},
        {"companyCountry",
         [](ReadState& s, std::string_view v) {
             const std::string t = trimmed(v);
             // An unknown country becomes empty instead of being kept; nightRegion below follows
             // the same pattern.
             s.settings.companyCountry = isKnownCompanyCountry(t) ? t : std::string();
         }},
        {"clockMode",
         [](ReadState& s, std::string_view v) {
             s.settings.clockMode = wordOr(v, {"utc"}, "local");
         }},
        {"theme",
         [](ReadState& s, std::string_view v) {
             s.settings.theme = wordOr(v, {"dark", "light"}, "");
         }},
        {"nightRegion",
         [](ReadState& s, std::string_view v) {
             const std::string t = trimmed(v);
             s.settings.nightRegion = isOutermostRegion(t) ? t : std::string();
         }},
        {"nightEmployment",
         [](ReadState& s, std::string_view v) {
             s.settings.nightEmployment = wordOr(v, {"self_employed"}, "employee");
         }},
        {"nightTransport",
         [](ReadState& s, std::string_view v) {
             s.settings.nightTransport = wordOr(v, {"passengers"}, "goods");
         }},
        {"nightBlockStart", MINUTES(nightBlockStart, -1)},
        {"nightBlockMinutes", MINUTES(nightBlockMinutes, 0)},
        {"nightAgreedStart", MINUTES(nightAgreedStart, -1)},
        {"nightAgreedMinutes", MINUTES(nightAgreedMinutes, 0)},
        {"nightAgreedTrigger", MINUTES(nightAgreedTrigger, -1)},
        {"nightAgreedLimit", MINUTES(nightAgreedLimit, -1)},
        {"nightListedCard",
         [](ReadState& s, std::string_view v) {
             std::string t = trimmed(v);
             // Each line adds one card; a card that fails the token check is skipped without
             // touching those already read.
             if (isSafeSettingsToken(t)) s.settings.nightListedCards.push_back(std::move(t));
         }},
        {"nightDriver", readNightDriver},
        {"dismissedUpdateVersion", TRIMMED(dismissedUpdateVersion)},
        {"usageStats",
         [](ReadState& s, std::string_view v) {
             s.settings.usageStats = wordOr(v, {"yes", "no"}, "");
         }},
        {"updateFirstSeenVersion", TRIMMED(updateFirstSeenVersion)},
        {"updateFirstSeenUnix",
         [](ReadState& s, std::string_view v) {
             // Read in 64 bits, since seconds of Unix time can exceed the 32-bit range that
             // int32Of allows. A negative or unreadable value leaves the field alone.
             const auto n = leadingNumber(trimmed(v), 0, std::numeric_limits<std::int64_t>::max());
             if (n) s.settings.updateFirstSeenUnix = *n;
         }},
        {"updateSeenCount",
         [](ReadState& s, std::string_view v) {
             readInRange(s.settings.updateSeenCount, v, 0, 1000000);
         }},
    };
    return rules;
}

#undef FIELD
#undef TRIMMED
#undef FLAG_UNLESS_ZERO
#undef FLAG_IF_ONE
#undef ROOT
#undef MINUTES

// "belIntro.fr" and the like: the letter text of one language.
bool applyLanguageLetterText(ReadState& state, std::string_view key, std::string_view value) {
    // "belIntro.fr" splits into the base "belIntro" and the language "fr". False means the key is
    // not a letter text, so applyLine goes on to the page flags; true means the key is claimed,
    // whatever becomes of its language.
    const std::size_t dot = key.find('.');
    if (dot == std::string_view::npos) return false;
    const std::string_view base = key.substr(0, dot);
    if (letterTextPart(base).empty()) return false;
    readLetterText(state, base, key.substr(dot + 1), value);
    return true;
}

void applyLine(ReadState& state, std::string_view line) {
    // The line is cut at its first equals sign, so a value may contain more of them:
    // "belPlace=A=B" stores "A=B". Lines without one are ignored.
    const std::size_t eq = line.find('=');
    if (line.empty() || eq == std::string_view::npos) return;
    const std::string key = trimmed(line.substr(0, eq));
    std::string_view value = line.substr(eq + 1);
    // Text with Windows line ends leaves a carriage return here, which the rules that do not trim
    // would otherwise store.
    if (!value.empty() && value.back() == '\r') value.remove_suffix(1);

    const auto& rules = lineRules();
    if (const auto it = rules.find(key); it != rules.end()) {
        it->second(state, value);
        return;
    }
    if (applyLanguageLetterText(state, key, value)) return;
    for (const PageFlag& flag : pageFlagTable()) {
        if (key == flag.fileKey) {
            // The table holds a pointer to the member, which picks the field of this record to
            // set.
            state.settings.*flag.field = trueUnlessZero(value);
            return;
        }
    }
}

// ---- writing ----

class Writer {
  public:
    void text(std::string_view key, std::string_view value) {
        out_ += key;
        out_ += '=';
        // A line break inside a value would start a new line when read back, and its rest could be
        // taken for another key. "A" and "theme=dark" on two lines are written as one line, "A
        // theme=dark".
        out_ += flattenLineBreaks(value);
        out_ += '\n';
    }
    void flag(std::string_view key, bool value) { text(key, value ? "1" : "0"); }
    void number(std::string_view key, std::int64_t value) { text(key, std::to_string(value)); }
    // Moves the text out, so this is the last call on a writer.
    std::string take() { return std::move(out_); }

  private:
    std::string out_;
};

void writeLetterTexts(Writer& w, const AppSettings& s) {
    const auto de = s.belTexts.find("de");
    const LetterTexts german = de == s.belTexts.end() ? LetterTexts{} : de->second;
    // German goes under the plain keys and is written even when empty; other languages get a
    // suffixed key for each text that is not empty.
    w.text("belIntro", german.intro);
    w.text("belInstruction", german.instruction);
    w.text("belDisclaimer", german.disclaimer);
    for (const auto& [lang, texts] : s.belTexts) {
        // "de" is already written above. A language whose name is not in its normalized form is
        // left out.
        if (lang == "de" || normalizeLetterLanguage(lang) != lang) continue;
        if (!texts.intro.empty()) w.text("belIntro." + lang, texts.intro);
        if (!texts.instruction.empty()) w.text("belInstruction." + lang, texts.instruction);
        if (!texts.disclaimer.empty()) w.text("belDisclaimer." + lang, texts.disclaimer);
    }
}

void writeCardLists(Writer& w, const AppSettings& s) {
    for (const LetterLanguage& entry : s.letterLangs) {
        // One unusable entry is skipped by itself; the rest of the list is still written.
        if (!isSafeSettingsToken(entry.card) || !report::isReportLanguage(entry.lang)) continue;
        w.text("letterLang", entry.card + ";" + entry.lang + ";" + entry.name);
    }
    for (const auto& [card, date] : s.employedSince) {
        if (isSafeSettingsToken(card) && isIsoDate(date))
            w.text("employedSince", card + ";" + date);
    }
    for (const auto& [card, value] : s.formSecondLang) {
        // A scratch map lets setFormSecondLang act as the check: only a value it accepts is
        // written, and in the form it stored, which may differ from the one in the record.
        std::map<std::string, std::string> accepted;
        if (setFormSecondLang(accepted, card, value)) {
            w.text("formSecondLang", card + ";" + accepted.begin()->second);
        }
    }
}

void writeNight(Writer& w, const AppSettings& s) {
    // The words are checked again here, so an unknown one in the record is saved as the default
    // that reading it would give.
    w.text("nightRegion", isOutermostRegion(s.nightRegion) ? s.nightRegion : std::string());
    w.text("nightEmployment", wordOrDefault(s.nightEmployment, {"self_employed"}, "employee"));
    w.text("nightTransport", wordOrDefault(s.nightTransport, {"passengers"}, "goods"));
    w.number("nightBlockStart", s.nightBlockStart);
    w.number("nightBlockMinutes", s.nightBlockMinutes);
    w.number("nightAgreedStart", s.nightAgreedStart);
    w.number("nightAgreedMinutes", s.nightAgreedMinutes);
    w.number("nightAgreedTrigger", s.nightAgreedTrigger);
    w.number("nightAgreedLimit", s.nightAgreedLimit);
    for (const std::string& card : s.nightListedCards) {
        if (isSafeSettingsToken(card)) w.text("nightListedCard", card);
    }
    for (const NightDriver& d : s.nightDrivers) {
        // A driver with neither choice is not written, even if a name is present.
        if (!isSafeSettingsToken(d.card) || (d.employment.empty() && d.transport.empty())) continue;
        std::string line = d.card + ";" + d.employment + ";" + d.transport;
        // The third semicolon appears only with a name, which is how readNightDriver tells the two
        // forms apart.
        if (!d.name.empty()) line += ";" + d.name;
        w.text("nightDriver", line);
    }
}

}  // namespace

// Reading and writing both walk this table, so a flag added here is covered on both sides without
// a rule in lineRules.
const std::vector<PageFlag>& pageFlagTable() {
    static const std::vector<PageFlag> table = {
        {&AppSettings::showCoverageGaps, "showCoverageGaps", "showCoverageGaps",
         "tachoSetShowCoverageGaps"},
        {&AppSettings::showBussgeld, "showBussgeld", "showBussgeld", "tachoSetShowBussgeld"},
    };
    return table;
}

AppSettings parseSettingsText(std::string_view text) {
    ReadState state;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        // Without a further line break end is npos and substr yields all that remains, so the last
        // line needs no break after it.
        applyLine(state, text.substr(0, end));
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    AppSettings& s = state.settings;
    for (auto* list :
         {&s.cardRoots, &s.nightListedCards, &s.vuRoots, &s.finderRoots, &s.syncRoots}) {
        // Done after all lines are read, because the rules append without looking for earlier
        // entries.
        removeDuplicateEntries(*list);
    }
    // A text without the onboardingDone key counts as onboarded when the intro tour is done; a key
    // that is present decides for itself.
    if (!state.sawOnboarding && s.tourIntroDone) s.onboardingDone = true;
    // A member of a local object is not moved by itself on return, so without the move the whole
    // record would be copied.
    return std::move(state.settings);
}

// Takes the record as it is and changes nothing in it; values that fail a check are replaced or
// left out only in the text.
std::string settingsText(const AppSettings& s) {
    Writer w;
    w.text("berichtFolder", s.berichtFolder);
    w.flag("askEachTime", s.askEachTime);
    w.flag("includeManifest", s.includeManifest);
    for (const PageFlag& flag : pageFlagTable()) w.flag(flag.fileKey, s.*flag.field);
    w.text("ruleSet", s.ruleSet);
    w.text("counting", s.counting);
    for (const auto& root : s.cardRoots) w.text("cardRoot", root);
    for (const auto& root : s.vuRoots) w.text("vuRoot", root);
    for (const auto& root : s.finderRoots) w.text("finderRoot", root);
    for (const auto& root : s.syncRoots) w.text("syncRoot", root);
    w.flag("scanWholeDisk", s.scanWholeDisk);
    w.text("uiLang", s.uiLang);
    w.flag("langChosen", s.langChosen);
    w.number("tosVersion", s.tosVersion);
    w.number("retentionMonths", s.retentionMonths);
    w.number("nightStartMin", s.nightStartMin);
    w.number("nightEndMin", s.nightEndMin);
    w.text("belCompany", s.belCompany);
    w.text("belAddress", s.belAddress);
    w.text("belPlace", s.belPlace);
    w.text("belSignatory", s.belSignatory);
    w.text("belRole", s.belRole);
    writeLetterTexts(w, s);
    // Passes through the same table match as reading, so an unmatched language is saved as empty.
    w.text("belLang", optionalText(s.belLang).value_or(""));
    w.text("belPhone", s.belPhone);
    w.text("belFax", s.belFax);
    w.text("belEmail", s.belEmail);
    writeCardLists(w, s);
    w.flag("belFleet", s.belFleet);
    w.text("bussgeldRates", s.bussgeldRates);
    w.text("bussgeldDisclaimer", s.bussgeldDisclaimer);
    w.flag("sortMonthly", s.sortMonthly);
    w.flag("sortRename", s.sortRename);
    w.flag("tourIntroDone", s.tourIntroDone);
    w.flag("tourReportDone", s.tourReportDone);
    w.text("fxSeen", s.fxSeen);
    w.flag("onboardingDone", s.onboardingDone);
    w.text("companyCountry",
           isKnownCompanyCountry(s.companyCountry) ? s.companyCountry : std::string());
    w.text("clockMode", wordOrDefault(s.clockMode, {"utc"}, "local"));
    w.text("theme", isKnownTheme(s.theme) ? s.theme : std::string());
    writeNight(w, s);
    w.text("dismissedUpdateVersion", s.dismissedUpdateVersion);
    w.text("usageStats", wordOrDefault(s.usageStats, {"yes", "no"}, ""));
    w.text("updateFirstSeenVersion", s.updateFirstSeenVersion);
    w.number("updateFirstSeenUnix", s.updateFirstSeenUnix);
    w.number("updateSeenCount", s.updateSeenCount);
    return w.take();
}

std::int32_t parseMinutes(std::string_view text, std::int32_t lowerBound, std::int32_t fallback) {
    const auto n = int32Of(text);
    // With a lower bound of 0 and a fallback of 0, "600" gives 600 and "1500" gives 0. The
    // fallback is returned unchecked and may lie outside the range.
    return (n && *n >= lowerBound && *n <= kLastMinute) ? *n : fallback;
}

std::string flattenLineBreaks(std::string_view text) {
    std::string out(text);
    // Each character is replaced on its own, so a carriage return with a line feed becomes two
    // spaces and the length stays the same.
    std::replace(out.begin(), out.end(), '\r', ' ');
    std::replace(out.begin(), out.end(), '\n', ' ');
    return out;
}

void removeDuplicateEntries(std::vector<std::string>& list) {
    std::set<std::string> seen;
    std::vector<std::string> kept;
    kept.reserve(list.size());
    for (std::string& entry : list) {
        // The set takes a copy before the entry is moved out. The first occurrence keeps its
        // place: b, a, b becomes b, a. The comparison is exact, so "/x" and "/x/" both stay.
        if (seen.insert(entry).second) kept.push_back(std::move(entry));
    }
    list = std::move(kept);
}

std::optional<std::string> optionalText(std::string_view text) {
    // An empty text means no language and is answered without asking the table.
    if (text.empty()) return std::nullopt;
    return report::matchTableLanguage(text);
}

}  // namespace ddd::app
