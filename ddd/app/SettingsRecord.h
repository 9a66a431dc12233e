#pragma once

// The user settings as one plain record: what settings.txt holds, field by field. Every reader
// gets its own copy (SettingsStore.h); nothing keeps a record between calls.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "ddd/report/letters/LetterTexts.h"

namespace ddd::app {

// The three texts of an instruction letter in one language, as the letters use them.
using LetterTexts = report::LetterTexts;

// The letter language chosen for one card, with the driver's display name.
struct LetterLanguage {
    std::string card;
    std::string lang;  // a report language code
    std::string name;

    friend bool operator==(const LetterLanguage&, const LetterLanguage&) = default;
};

// One driver's own night-work choices; an empty kind follows the company's value. An entry
// never has both kinds empty.
struct NightDriver {
    std::string card;
    std::string employment;  // "employee", "self_employed" or empty
    std::string transport;   // "goods", "passengers" or empty
    std::string name;

    friend bool operator==(const NightDriver&, const NightDriver&) = default;
};

struct AppSettings {
    std::string berichtFolder;  // folder for saved reports
    bool askEachTime = true;    // ask for the save place of each report
    bool includeManifest = true;
    bool showCoverageGaps = true;  // page flag
    bool showBussgeld = false;     // page flag
    std::string ruleSet = "eu";    // "eu", "ch_arv1", "ch_arv2"
    std::string counting = "law";  // "law", "common"
    std::vector<std::string> cardRoots;
    std::vector<std::string> vuRoots;
    std::vector<std::string> finderRoots;
    std::vector<std::string> syncRoots;
    bool scanWholeDisk = true;
    std::string uiLang = "de";
    bool langChosen = false;
    std::int32_t tosVersion = 0;        // 0..1000000
    std::int32_t retentionMonths = 12;  // 0..600
    std::int32_t nightStartMin = 1320;  // minute of the day
    std::int32_t nightEndMin = 360;     // minute of the day
    std::string belCompany;
    std::string belAddress;
    std::string belPlace;
    std::string belSignatory;
    std::string belRole;
    std::string belLang;                          // a translation-table language code, or empty
    std::map<std::string, LetterTexts> belTexts;  // by letter language; "de" for the plain keys
    std::vector<LetterLanguage> letterLangs;
    std::string belPhone;
    std::string belFax;
    std::string belEmail;
    std::map<std::string, std::string> employedSince;   // card -> ISO date
    std::map<std::string, std::string> formSecondLang;  // card -> language code or "none"
    bool belFleet = false;
    std::string bussgeldRates;
    std::string bussgeldDisclaimer;
    bool sortMonthly = false;
    bool sortRename = false;
    bool tourIntroDone = false;
    bool tourReportDone = false;
    bool onboardingDone = false;
    std::string companyCountry;                // one of companyCountryCodes(), or empty
    std::string clockMode = "local";           // "local", "utc"
    std::string theme;                         // "dark", "light" or empty
    std::string nightRegion;                   // "ES-CN", "PT-20", "PT-30" or empty
    std::string nightEmployment = "employee";  // "employee", "self_employed"
    std::string nightTransport = "goods";      // "goods", "passengers"
    std::int32_t nightBlockStart = -1;         // minute of the day, -1 none
    std::int32_t nightBlockMinutes = 0;
    std::int32_t nightAgreedStart = -1;  // minute of the day, -1 none
    std::int32_t nightAgreedMinutes = 0;
    std::int32_t nightAgreedTrigger = -1;  // minutes, -1 none
    std::int32_t nightAgreedLimit = -1;    // minutes, -1 none
    std::vector<std::string> nightListedCards;
    std::vector<NightDriver> nightDrivers;
    std::string fxSeen;  // comma-separated ids of the feature notices seen
    std::string dismissedUpdateVersion;
    std::string usageStats;  // "yes", "no" or empty (not asked yet)
    std::string updateFirstSeenVersion;
    std::int64_t updateFirstSeenUnix = 0;
    std::int32_t updateSeenCount = 0;  // 0..1000000

    friend bool operator==(const AppSettings&, const AppSettings&) = default;
};

// A boolean setting that the page shows as a switch: the field, its key in settings.txt, its
// key in the settings JSON and the name of the page's setter.
struct PageFlag {
    bool AppSettings::*field;
    const char* fileKey;
    const char* jsonKey;
    const char* setter;
};

// showCoverageGaps, then showBussgeld.
const std::vector<PageFlag>& pageFlagTable();

}  // namespace ddd::app
