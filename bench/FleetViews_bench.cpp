// The fleet and vehicle views in the headless engine, where only the page's work is measured:
// the deadline overview of 2,000 drivers and 500 vehicle units and the vehicle view of three
// years of downloads, timed by the page's own performance measure of the view's drawing, and
// the directory of 10,000 drivers scrolled from top to bottom, timed by its longest frame.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "bench/Outcome.h"
#include "bench/OfficeSettings.h"
#include "bench/Smoke.h"
#include "ddd/app/bindings/Bindings.h"
#include "ddd/app/settings/SettingsStore.h"
#include "ddd/app/shell/ShellState.h"
#include "ddd/app/shell/StartPage.h"
#include "ddd/app/analysis/VehicleOpen.h"
#include "ddd/app/analysis/VerifyReply.h"
#include "ddd/archive/FileArchive.h"
#include "ddd/common/Json.h"
#include "ddd/tz/Calendar.h"
#include "tests/support/NoFinderHost.h"
#include "tests/support/PageHarness.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"
#include "tests/support/VuWriter.h"

namespace {

using namespace ddd;

// A deadline reply with `drivers` card rows and `units` unit rows of every status.
std::string deadlineReply(int drivers, int units) {
    // Row i takes status i % 4, so the four statuses come round evenly. The fourth,
    // nichtBewertbar, is the one for which `known` below is false; reordering this list would part
    // the two.
    static const char* const statuses[] = {"ok", "dueSoon", "overdue", "nichtBewertbar"};
    const auto row = [](const std::string& name, const std::string& id, int i) {
        // A row that cannot be assessed gets assessable false and empty date texts, while its
        // numeric times are still filled in. Those times grow by one second per row, so no two
        // rows of a list share a time, although the texts repeat. daysRemaining runs from -20 to
        // 39 with i and is not derived from the status.
        const bool known = i % 4 != 3;
        return "{\"name\":\"" + name + "\",\"kennung\":\"" + id + "\",\"statusKey\":\"" + statuses[i % 4] +
               "\",\"assessable\":" + (known ? "true" : "false") + ",\"last\":\"" + (known ? "01.03.2025" : "") +
               "\",\"due\":\"" + (known ? "29.03.2025" : "") + "\",\"lastUtc\":" + std::to_string(1740787200 + i) +
               ",\"dueUtc\":" + std::to_string(1743206400 + i) + ",\"daysRemaining\":" + std::to_string(i % 60 - 20) +
               ",\"windowDays\":28}";
    };
    // The texts go into the JSON unescaped, which works because the generated names and numbers
    // hold no quotes or backslashes. A name with either would need escaping first.
    std::string out = "{\"ok\":true,\"drivers\":[";
    for (int i = 0; i < drivers; ++i) out += (i ? "," : "") + row("Fahrer " + std::to_string(i), "DF" + std::to_string(10000000 + i), i);
    out += "],\"units\":[";
    for (int i = 0; i < units; ++i) out += (i ? "," : "") + row("B AB " + std::to_string(i), "WDB" + std::to_string(10000000000000 + i), i);
    // The integer quarter agrees with the rows at full size: (2000 + 500) / 4 = 625, which is 500
    // drivers and 125 units for each status. Sizes that are not multiples of four get a rounded
    // figure.
    out += "],\"counts\":{\"drivers\":" + std::to_string(drivers) + ",\"units\":" + std::to_string(units) +
           ",\"overdue\":" + std::to_string((drivers + units) / 4) + ",\"dueSoon\":" + std::to_string((drivers + units) / 4) +
           "},\"scan\":{},\"caveat\":\"\"}";
    return out;
}

// The dashboard in the headless engine with the program's bindings over temporary settings
// that have a card folder (so the fleet view is not in its "no folders" state). Stand-ins for
// the calls a benchmark times are bound before open().
struct FleetViewsDashboard {
    // The order of the members matters. The folder must exist before APPDATA is pointed at it, and
    // the initialiser of `saved` writes the settings before the constructor body binds the
    // program's calls. Destruction runs backwards, so the folder goes last.
    testing::TempDir home;
    testing::ScopedEnv appData{"APPDATA", home.path().string()};
    testing::OfflineServices offline;
    bool saved = bench::saveOfficeSettings(home.path().string());
    testing::PageHarness page;
    app::ShellState shell;
    testing::NoFinderHost host;

    // Without a started page there is no engine to bind to, so the object stays unbound and open()
    // later returns false. The host receives the engine before bindDashboard is handed both.
    FleetViewsDashboard() {
        if (!page.started()) return;
        host.setEngine(&page.engine());
        app::bindDashboard(page.engine(), shell, host);
    }
    // The body of a destructor runs before the members are destroyed, so the page, the shell and
    // the host still exist while the dashboard is shut down. This also runs when the page never
    // started.
    ~FleetViewsDashboard() { app::shutDownDashboard(shell, {}); }

    // An async call that answers `reply`.
    void answer(const std::string& name, const std::string& reply) {
        // The handler keeps a reference to `reply`, not a copy. The string must stay alive and
        // unchanged for as long as the page may make the call; a temporary passed here would leave
        // the reference dangling.
        page.engine().bindAsync(name, [this, &reply](const std::string& id, const std::string&) {
            page.engine().resolve(id, 0, reply);
        });
    }

    // The steps stop at the first that fails, and the last waits for the mark the page's script
    // sets on the document once the dashboard is ready. Callers pass page.started() along with a
    // failure, so a missing browser can be told from a dashboard that did not open.
    bool open() {
        return page.started() && page.loadPage(app::mainPageHtml(app::StartWindow::dashboard, false)) &&
               page.waitFor("document.documentElement.dataset.ready === 'dashboard'");
    }
};

// Building the reply and opening the dashboard happen once, before the loop. Each iteration asks
// for the overview again and reports the page's own measure of the drawing, so clicks, the call
// and the polling for the result do not count.
void BM_FleetDeadlinesDrawn(benchmark::State& state) {
    FleetViewsDashboard d;
    // The same two driver counts, 2000 or 200, appear again in the wait below. Both places must
    // change together, or the wait never sees the row count it expects.
    const std::string reply = deadlineReply(bench::smokeOr(2000, 200), bench::smokeOr(500, 50));
    d.answer("tachoFristenJson", reply);
    if (!d.open())
        return bench::skipOrFail(state, d.page.started(), "no headless browser", "the dashboard did not open");
    testing::PageHarness& page = d.page;
    for (auto _ : state) {
        // Going to the driver view first makes each iteration enter the fleet view anew instead of
        // staying on the one drawn before.
        page.click("[data-nav=driver]");
        page.click("[data-nav=fleet]");
        page.click("[data-tab=deadlines]");
        page.click("[data-action=deadlines-reload]");
        // The row count alone is not enough: from the second iteration on, the table of the one
        // before may already show the same number. The wait therefore also asks that the fleet
        // view is no longer busy.
        if (!page.waitFor("document.querySelector('[data-table=deadlines-drivers]')?.dataset.rows === '" +
                          std::to_string(bench::smokeOr(2000, 200)) + "' && "
                          "!document.querySelector('[data-view=fleet][data-state=busy]')"))
            return state.SkipWithError("the overview was not drawn");
        // The page adds a measure for each drawing, so the last entry of that name belongs to the
        // newest one. Measures are in milliseconds and SetIterationTime takes seconds: 42 becomes
        // 0.042.
        const auto ms = page.evalAwait("(performance.getEntriesByName('dashboard:render:fleet').at(-1)?.duration ?? -1)");
        state.SetIterationTime((ms ? std::atof(ms->c_str()) : 0) / 1000.0);
    }
}
BENCHMARK(BM_FleetDeadlinesDrawn)->UseManualTime()->Iterations(ddd::bench::smokeOr(5, 1))->Unit(benchmark::kMillisecond);

// ---- the directory scrolled --------------------------------------------------------------

std::string driverName(int i) {
    // The surnames are in alphabetical order and each covers 1,250 successive numbers: 1249 * 8 /
    // 10000 is 0 (Becker), 1250 * 8 / 10000 is 1 (Fischer). Within a surname the number is padded
    // to five digits by cutting the leading 1, so 42 gives 100042 and then "00042". Text order
    // thus equals index order, which the check of the last row in the scroll benchmark relies on.
    static const char* const surnames[] = {"Becker", "Fischer", "Meyer", "Müller", "Schmidt", "Schneider", "Wagner", "Weber"};
    std::string n = std::to_string(100000 + i).substr(1);
    return std::string(surnames[i * 8 / 10000 % 8]) + " " + n + ", Jan";
}

// A directory reply as the directory walk gives it: `drivers` card rows in name order (every
// 25th known only from vehicle-unit downloads, without a path of its own), `vehicles` rows and
// the walk's facts over one card folder.
std::string directoryReply(int drivers, int vehicles) {
    const std::int64_t newest = 1735689600;  // 2025-01-01
    // filesScanned and cacheHits are the same sum and filesRead is 0, so the reply describes a
    // walk answered wholly from the cache. For 10,000 drivers and 300 vehicles both are 120,000 +
    // 9,000 = 129,000.
    std::string out = R"({"ok":true,"wholeDisk":false,"roots":[{"path":"/srv/tacho/karten","kind":"card","status":"complete"}],)"
                      R"("cancelled":false,"cutShort":false,"aborted":false,"cutShortAt":null,"foldersWalked":412,)"
                      R"("foldersSkipped":0,"foldersUnreadable":0,"linksSkipped":0,"linksSkippedInFolders":0,)"
                      R"("filesScanned":)" + std::to_string(drivers * 12 + vehicles * 30) +
                      R"(,"filesUnreadable":3,"filesNotDownloaded":0,"errors":[],"errorsNotListed":0,"filesRead":0,)"
                      R"("cacheHits":)" + std::to_string(drivers * 12 + vehicles * 30) +
                      R"(,"archiveRemoved":0,"timings":{"walkMs":120,"processMs":40,"foldMs":15,"saveMs":2,"totalMs":180,"threads":4,"chunks":1})";
    out += ",\"drivers\":[";
    for (int i = 0; i < drivers; ++i) {
        // Such a row has no files and an empty path. The last driver is one of them at both sizes,
        // since 9999 % 25 and 999 % 25 are 24, so the row checked at the bottom of the scroll has
        // no path.
        const bool onlyVehicle = i % 25 == 24;
        // The prefix and fourteen digits make a 16-character card number, and the step of 7 keeps
        // the numbers distinct.
        const std::string card = "DF" + std::to_string(10000000000000 + i * 7);
        out += (i ? "," : "") + std::string("{\"name\":\"") + driverName(i) + "\",\"card\":\"" + card +
               "\",\"files\":" + std::to_string(onlyVehicle ? 0 : 1 + i % 40) +
               ",\"incomplete\":" + std::to_string(i % 13 == 0 ? 1 : 0) +
               ",\"newest\":" + std::to_string(newest - (i % 400) * 86400) + ",\"path\":\"" +
               (onlyVehicle ? "" : "/srv/tacho/karten/" + card + ".ddd") +
               "\",\"onlyVehicleData\":" + (onlyVehicle ? "true" : "false") + "}";
    }
    out += "],\"vehicles\":[";
    for (int i = 0; i < vehicles; ++i) {
        // Every 20th vehicle is known only from driver cards: it has no VIN, no path and just two
        // files. Of 300 vehicles that is 15. The others get a 17-character VIN, which also names
        // their file.
        const bool onlyCard = i % 20 == 19;
        const std::string vin = onlyCard ? "" : "WDB" + std::to_string(90000000000000 + i);
        out += (i ? "," : "") + std::string("{\"plate\":\"B-TR ") + std::to_string(1000 + i) + "\",\"vin\":\"" + vin +
               "\",\"nation\":13,\"country\":\"D\",\"files\":" + std::to_string(onlyCard ? 2 : 30) +
               ",\"incomplete\":0,\"newest\":" + std::to_string(newest - (i % 90) * 86400) +
               ",\"onlyCardData\":" + (onlyCard ? "true" : "false") + ",\"path\":\"" +
               (onlyCard ? "" : "/srv/tacho/fahrzeuge/" + vin + ".ddd") + "\"}";
    }
    return out + "]}";
}

// Scrolls the drivers' table of the directory from top to bottom, one step per animation frame
// (every frame a new window of rows), then jumps across it; the time between successive frames,
// the frames over 50 ms, the number of different first rows seen and the last row drawn at the
// bottom.
const char* const kScrollScript = R"((async () => {
  const wrap = document.querySelector('[data-table=dir-drivers]');
  const rows = () => wrap.querySelectorAll('tbody tr:not(.spacer)');
  const text = (tr) => tr?.querySelector('td')?.textContent ?? '';
  const frame = () => new Promise((resolve) => requestAnimationFrame(resolve));
  wrap.scrollIntoView({ block: 'start' });
  wrap.scrollTop = 0;
  await frame(); await frame();
  const top = text(rows()[0]);
  const max = wrap.scrollHeight - wrap.clientHeight;
  const step = Math.max(300, Math.ceil(max / 240));
  const targets = [];
  for (let y = step; y < max; y += step) targets.push(y);
  targets.push(max, 0, Math.round(max / 2), Math.round(max / 4), max, Math.round(max * 3 / 4), 0, max);
  const seen = new Set();
  let before = await frame();
  let longest = 0, sum = 0, over = 0;
  for (const y of targets) {
    wrap.scrollTop = y;
    const now = await frame();
    longest = Math.max(longest, now - before);
    sum += now - before;
    if (now - before > 50) ++over;
    before = now;
    seen.add(text(rows()[0]));
  }
  await frame(); await frame();
  const all = rows();
  return [longest, sum / targets.length, over, targets.length, seen.size, text(all[0]) !== top ? 1 : 0, text(all[all.length - 1])].join('\t');
})())";

// The time of an iteration is its longest frame, so the benchmark's main figure is the mean of the
// longest frames, while worstFrameMs is the largest over all iterations. One long stall therefore
// shows, where a mean over the frames would hide it.
void BM_DirectoryScroll10000(benchmark::State& state) {
    const int drivers = bench::smokeOr(10000, 1000);
    FleetViewsDashboard d;
    const std::string reply = directoryReply(drivers, 300);
    d.answer("tachoDirectory", reply);
    if (!d.open())
        return bench::skipOrFail(state, d.page.started(), "no headless browser", "the dashboard did not open");
    testing::PageHarness& page = d.page;
    double meanSum = 0, worst = 0;
    int frames = 0, overSum = 0;
    for (auto _ : state) {
        // Each click is checked, so a missing button ends the run at once. The table's data-rows
        // must equal the full number of drivers before scrolling starts, or the script would
        // measure a partly filled list.
        if (!page.click("[data-nav=fleet]") || !page.click("[data-tab=directory]") ||
            !page.click("[data-action=directory-start]") ||
            !page.waitFor("document.querySelector('[data-table=dir-drivers]')?.dataset.rows === '" +
                          std::to_string(drivers) + "' && document.querySelector('[data-part=directory]')?.dataset.state === 'ready'"))
            return state.SkipWithError("the directory was not drawn");
        // The script visits at most 239 even steps and then 8 jumps, 247 targets in all; a short
        // table gives fewer because a step is at least 300 pixels. It answers with seven
        // tab-separated fields, which must be read below in the order the script joins them.
        const auto out = page.evalString(kScrollScript);
        std::istringstream in(out.value_or(""));
        // If the script gives no answer the stream is empty, the reads leave these starting values
        // alone, and the -1 makes the check below end the run.
        double longest = -1, mean = 0;
        int over = 0, seen = 0, moved = 0;
        std::string last;
        in >> longest >> mean >> over >> frames >> seen >> moved;
        // std::ws skips the tab after the last number, and getline then takes the rest of the
        // line, because a name such as "Weber 09999, Jan" contains spaces that >> would stop at.
        std::getline(in >> std::ws, last);
        // A table that does not draw the rows scrolled into sight must not pass as fast.
        if (longest < 0 || moved != 1 || seen < frames / 2 || last != driverName(drivers - 1))
            return state.SkipWithError(("the rows in sight did not follow the scrolling: " + out.value_or("no answer")).c_str());
        meanSum += mean;
        overSum += over;
        worst = std::max(worst, longest);
        state.SetIterationTime(longest / 1000.0);
        // Leaving the fleet view makes the next iteration open the directory again.
        page.click("[data-nav=driver]");
    }
    // meanFrameMs and framesOver50ms are averages per iteration. `frames` is simply the count of
    // the last iteration, as each one overwrites it.
    const double n = static_cast<double>(state.iterations());
    state.counters["meanFrameMs"] = meanSum / n;
    state.counters["worstFrameMs"] = worst;
    state.counters["framesOver50ms"] = overSum / n;
    state.counters["frames"] = frames;
}
BENCHMARK(BM_DirectoryScroll10000)->UseManualTime()->Iterations(ddd::bench::smokeOr(5, 1))->Unit(benchmark::kMillisecond);

// ---- the vehicle view of three years ------------------------------------------------------

std::uint16_t change(unsigned minuteOfDay, unsigned activity, bool card, unsigned slot) {
    // Packs an activity change of the tachograph format: slot in bit 15, card absent in bit 13,
    // activity in bits 11 and 12 (0 rest, 1 availability, 2 work, 3 driving), minute in the low 11
    // bits. change(360, 2, true, 0) is 4096 + 360 = 0x1168; change(0, 0, false, 1) is 0xA000.
    // Nothing is masked, so a minute above 2047 would spill into the activity.
    return static_cast<std::uint16_t>((slot << 15) | ((card ? 0u : 1u) << 13) | (activity << 11) | minuteOfDay);
}

// The download of month `m` (counted from January 2022) of one vehicle driven on working days by
// six drivers taking turns, often with a co-driver: card sessions, activities, places, some
// driving without a card, events, faults, overspeeding, a time adjustment and a few hours of
// detailed speed on its last working day.
testing::Bytes monthDownload(int m, std::uint32_t& odometer) {
    constexpr std::uint32_t kDay = 86400;
    // Month 13 gives 2023 and February. `first` and `next` are day numbers counted from 1970,
    // turned into seconds by kDay, and December takes its end from January of the following year.
    const int year = 2022 + m / 12;
    const unsigned month = static_cast<unsigned>(m % 12 + 1);
    const auto dayOf = [](int y, unsigned mo) { return static_cast<std::uint32_t>(daysFromCivil(y, mo, 1)); };
    const std::uint32_t first = dayOf(year, month);
    const std::uint32_t next = month == 12 ? dayOf(year + 1, 1) : dayOf(year, month + 1);
    // The vehicle unit's clock stands at 08:00 on the first of the next month, and the last
    // download is at 08:00 on the first of this one. Each month's last download time thus equals
    // the clock of the month before, so the downloads form an unbroken chain.
    testing::VuSpec spec{.vin = "WDB9634031L123456", .nation = 0x0D, .plate = "B-TR 4711",
                         .currentTime = next * kDay + 8 * 3600,
                         .downloadableBegin = first * kDay, .downloadableEnd = next * kDay + 8 * 3600,
                         .lastDownloadTime = first * kDay + 8 * 3600};
    // Every fifth month carries a control, at 11:00 on the 11th; in the others the time is 0. The
    // overspeed count runs from 3 to 6.
    testing::VuEventsSpec events{.lastControlTime = m % 5 == 0 ? first * kDay + 10 * kDay + 11 * 3600 : 0,
                                 .firstOverspeedSince = first * kDay + 3 * kDay + 10 * 3600,
                                 .overspeedCountSince = static_cast<std::uint8_t>(3 + m % 4)};
    std::uint32_t lastWorkday = first;
    for (std::uint32_t day = first; day < next; ++day) {
        const std::uint32_t start = day * kDay;
        // Days since 1 January 2022, not since the start of the month. The patterns below depend
        // on it alone, so they run on across month borders and every run produces the same data.
        const int g = static_cast<int>(day - dayOf(2022, 1));
        testing::VuDaySpec spec1{.date = start, .odometerMidnight = odometer};
        // Day 0 of 1970 was a Thursday and day 3 a Sunday: (3 + 4) % 7 is 0. Saturdays count as
        // working days. A Sunday still gets a record with both slots empty, so the month has no
        // missing days, and the odometer does not move.
        if ((day + 4) % 7 == 0) {  // Sundays the vehicle stands
            spec1.activityWords = {change(0, 0, false, 0), change(0, 0, false, 1)};
            spec.days.push_back(std::move(spec1));
            continue;
        }
        lastWorkday = day;
        // Between 280 and 529 km: for g = 10, 370 % 250 is 120, which gives 400.
        const std::uint32_t km = 280 + static_cast<std::uint32_t>(g * 37 % 250);
        // The card is in from 06:00 to 17:30, the same minutes 360 and 1050 at which the activity
        // words switch between card and no card. Changing one side alone would make sessions and
        // activities disagree.
        const auto card = [&](int driver, std::uint8_t slot) {
            return testing::VuCardIwSpec{.surname = "Fahrer" + std::to_string(driver), .firstNames = "Jan",
                                         .cardNation = 0x0D, .cardNumber = "DF00000000000" + std::to_string(100 + driver),
                                         .insertionTime = start + 6 * 3600, .withdrawalTime = start + 17 * 3600 + 1800,
                                         .odometerAtInsertion = odometer, .odometerAtWithdrawal = odometer + km, .slot = slot};
        };
        spec1.cardIw.push_back(card(g % 6, 0));
        // On crew days g % 6 is 0 or 3 and the co-driver is the other of the two, so nobody sits
        // in both slots.
        const bool crew = g % 3 == 0;
        if (crew) spec1.cardIw.push_back(card((g + 3) % 6, 1));
        // Work from 06:00, driving 06:15 to 09:30, 10:15 to 13:00 and 13:45 to 16:30 with
        // 45-minute breaks between, then work until the card is withdrawn at 17:30. That is 195 +
        // 165 + 165 = 525 minutes of driving.
        spec1.activityWords = {change(0, 0, false, 0), change(360, 2, true, 0), change(375, 3, true, 0),
                               change(570, 0, true, 0), change(615, 3, true, 0), change(780, 0, true, 0),
                               change(825, 3, true, 0), change(990, 2, true, 0), change(1050, 0, false, 0)};
        // Driving from 18:00 to 18:40 with no card inserted. It is appended before the words of
        // the second slot, so those of the first stay together and in time order.
        if (g % 17 == 5) spec1.activityWords.insert(spec1.activityWords.end(), {change(1080, 3, false, 0), change(1120, 0, false, 0)});
        // A co-driver is available from 06:00 to 17:30. Without one, a single word marks the
        // second slot as empty for the whole day.
        if (crew) spec1.activityWords.insert(spec1.activityWords.end(), {change(0, 0, false, 1), change(360, 1, true, 1), change(1050, 0, false, 1)});
        else spec1.activityWords.push_back(change(0, 0, false, 1));
        spec1.places = {{.time = start + 6 * 3600, .entryType = 0, .country = 0x0D, .odometer = odometer},
                        {.time = start + 17 * 3600 + 1800, .entryType = 1, .country = 0x0D, .odometer = odometer + km}};
        if (g % 11 == 0) events.events.push_back({.type = 0x05, .begin = start + 9 * 3600, .end = start + 9 * 3600 + 120});
        if (g % 29 == 0) events.faults.push_back({.type = 0x35, .begin = start + 12 * 3600, .end = start + 12 * 3600 + 900});
        if (g % 9 == 0) events.overspeeds.push_back({.begin = start + 10 * 3600 + 600, .end = start + 10 * 3600 + 700, .maxSpeed = 97, .averageSpeed = 92});
        // Added only after the day's records have used the old value for midnight and insertion.
        // The caller's variable carries the reading into the next month, so months must be built
        // in order.
        odometer += km;
        spec.days.push_back(std::move(spec1));
    }
    // The 15th and the 21st exist in every month, so this event and the time adjustment of 40
    // seconds need no check of the month's length.
    events.events.push_back({.type = 0x08, .begin = first * kDay + 14 * kDay + 2 * 3600, .end = first * kDay + 14 * kDay + 2 * 3600 + 4000});
    events.timeAdjustments.push_back({first * kDay + 20 * kDay + 7 * 3600, first * kDay + 20 * kDay + 7 * 3600 + 40});
    spec.events = std::move(events);
    std::vector<testing::VuSpeedSpec> speed;
    // 195 minutes from 06:15 cover exactly the first driving period of that day, with speeds that
    // cycle from 60 to 89.
    for (std::uint32_t minute = 0; minute < 195; ++minute)
        speed.push_back(testing::vuSpeedMinute(lastWorkday * kDay + 6 * 3600 + 900 + minute * 60, static_cast<std::uint8_t>(60 + minute % 30)));
    spec.speed = {std::move(speed)};
    spec.calibrations = 2;
    return testing::writeVuGen1(spec);
}

// Opens the newest of `months` monthly downloads of one vehicle with the program's own open and
// gives the page's reply; empty when the open did not take every download.
std::string threeYearsReply(const testing::TempDir& dir, int months, std::string& opened) {
    // One odometer runs through all the downloads. `opened` is overwritten by each file and ends
    // as the path of the newest, which the caller also needs for the directory row. Adding 101 and
    // cutting the first digit pads the month: m = 0 gives "01", m = 11 gives "12".
    std::uint32_t odometer = 184000;
    for (int m = 0; m < months; ++m) {
        const testing::Bytes bytes = monthDownload(m, odometer);
        opened = dir.write("vu/M_" + std::to_string(2022 + m / 12) + "-" + std::to_string(101 + m % 12).substr(1) + ".ddd",
                           std::string(bytes.begin(), bytes.end())).string();
    }
    testing::TempDir archiveDir;
    archive::FileArchive archive(archiveDir.path());
    archive.registerStandardPoolUses();
    const app::OpenedVehicle o = app::openVehicle(opened, {}, {}, &archive);
    // Only one path is handed to openVehicle, so the file count shows whether it took in the other
    // months too. Fewer files would mean a smaller view and a figure that looks too fast.
    if (!o.ok || o.files.size() != static_cast<std::size_t>(months)) return {};
    return app::appendVerifyJson(app::vehicleOpenJson(o), opened);
}

// Watches the vehicle view: when it is drawn ready with the vehicle, the last drawing's measure,
// the time from the reply's arrival to it and to the frame after it, and its tables' row counts.
const char* const kWatchScript = R"((() => {
  if (!globalThis.tachoAnalyze.timed) {
    const analyze = globalThis.tachoAnalyze;
    globalThis.tachoAnalyze = (...args) => analyze(...args).then((v) => { globalThis.__watch.reply = performance.now(); return v; });
    globalThis.tachoAnalyze.timed = true;
  }
  globalThis.__watch = {};
  const watch = globalThis.__watch;
  const observer = new MutationObserver(() => {
    if (!document.querySelector('[data-view=vehicle][data-state=ready] [data-field=plate]')) return;
    observer.disconnect();
    watch.render = performance.getEntriesByName('dashboard:render:vehicle').at(-1)?.duration ?? -1;
    watch.ready = performance.now();
    watch.rows = ['sessions', 'log', 'odometer', 'speed', 'noCard'].map((t) => document.querySelector(`[data-table=${t}]`)?.dataset.rows ?? 0);
    requestAnimationFrame(() => setTimeout(() => { watch.painted = performance.now(); }));
  });
  observer.observe(document.getElementById('dash'), { subtree: true, childList: true, attributes: true });
  return true;
})())";

// The downloads are written, opened and turned into a reply once, before the loop, so the
// program's own analysis is not in any figure. The iteration time is the page's drawing measure;
// the two counters from the reply onwards also include the page's work around it.
void BM_VehicleViewThreeYears(benchmark::State& state) {
    testing::TempDir downloads;
    std::string opened;
    const int months = bench::smokeOr(36, 6);
    const std::string vehicle = threeYearsReply(downloads, months, opened);
    if (vehicle.empty()) return state.SkipWithError("the downloads did not open as one vehicle");
    FleetViewsDashboard d;
    d.answer("tachoAnalyze", vehicle);
    // The directory the user opens the vehicle from: its one row.
    const std::string listing = R"({"ok":true,"roots":[],"filesScanned":)" + std::to_string(months) +
                                R"(,"drivers":[],"vehicles":[{"plate":"B-TR 4711","vin":"WDB9634031L123456","nation":13,)"
                                R"("country":"D","files":)" + std::to_string(months) +
                                R"(,"incomplete":0,"newest":1735718400,"onlyCardData":false,"path":)" + app::jsonString(opened) + "}]}";
    d.answer("tachoDirectory", listing);
    if (!d.open())
        return bench::skipOrFail(state, d.page.started(), "no headless browser", "the dashboard did not open");
    testing::PageHarness& page = d.page;
    double toReady = 0, toPaint = 0;
    std::string rows;
    for (auto _ : state) {
        // The watcher goes in after the directory is ready and before the row is clicked, since it
        // must wrap tachoAnalyze before that call is made. It replaces __watch each time, which
        // clears the marks of the iteration before, and it sets `painted` last, so waiting for
        // that one means the others are there.
        if (!page.click("[data-nav=fleet]") || !page.click("[data-tab=directory]") ||
            !page.click("[data-action=directory-start]") ||
            !page.waitFor("document.querySelector('[data-part=directory]')?.dataset.state === 'ready'") ||
            page.evalAwait(kWatchScript) != "true" || !page.click("[data-table=dir-vehicles] tbody tr") ||
            !page.waitFor("globalThis.__watch.painted !== undefined"))
            return state.SkipWithError("the vehicle view was not drawn");
        // Both times are counted from the arrival of the reply. The row counts are joined by
        // spaces inside one tab-separated field, which getline then reads whole.
        const auto ms = page.evalString("[__watch.render, __watch.ready - __watch.reply, __watch.painted - __watch.reply, __watch.rows.join(' ')].join('\\t')");
        std::istringstream in(ms.value_or(""));
        // The -1 remains when there is no answer, and the watcher also sends -1 when the page
        // recorded no drawing measure; the check below catches both.
        double render = -1, ready = 0, painted = 0;
        in >> render >> ready >> painted;
        std::getline(in >> std::ws, rows);
        if (render < 0) return state.SkipWithError("no measure of the vehicle view");
        toReady += ready;
        toPaint += painted;
        state.SetIterationTime(render / 1000.0);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["replyToDrawnMs"] = toReady / n;
    state.counters["replyToFrameMs"] = toPaint / n;
    // The size of the reply in units of 1,000 bytes, to set the times against the amount of data.
    // The label shows the row counts of the last iteration.
    state.counters["replyKB"] = static_cast<double>(vehicle.size()) / 1e3;
    state.SetLabel("rows sessions/log/odometer/speed/noCard: " + rows);
}
BENCHMARK(BM_VehicleViewThreeYears)->UseManualTime()->Iterations(ddd::bench::smokeOr(5, 1))->Unit(benchmark::kMillisecond);

}  // namespace
