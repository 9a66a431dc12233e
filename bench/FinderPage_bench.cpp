// The finder page in the headless browser, timed by its own performance measures: drawing 500
// matches, drawing one day's lanes and speed curve (1,440 minutes), and the statistics from
// the scanned() answer to the next frame. The page's calls are stand-ins with replies of the
// program's shapes; goals: 50 ms, 30 ms and 150 ms. Skips without a browser.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "bench/Outcome.h"
#include "bench/Smoke.h"
#include "ddd/app/bindings/FinderBindings.h"
#include "ddd/app/shell/Pages.h"
#include "ddd/app/shell/StartPage.h"
#include "tests/support/PageHarness.h"

namespace {

// Drives the finder page with canned replies and reports times taken inside the page, so browser
// start and harness overhead stay out of the results. The builders assemble JSON strings, openPage
// binds them to the page's calls before loading it, and searchMs submits the form and reads the
// page's own measure. The two drawing benchmarks reuse one page and empty the result before each
// search, while the statistics benchmark opens a new page per iteration. The stall benchmark runs
// its own timer in the page instead of reading a measure.
constexpr long kDay = 1715904000;  // 2024-05-17 00:00 UTC

// Varies the match by its index so that the rows differ. Match 7, for example, has slot 1, source
// V, a start at 00:07, an end at 01:07, 1007 km and file /data/f7.ddd. File names repeat after 50
// matches, so 500 matches name 50 files with ten matches each, and only the first three have an
// exact time.
std::string matchJson(int i) {
    return "{\"driver\":\"Fahrer " + std::to_string(i) + "\",\"slot\":" + std::to_string(i % 2) +
           ",\"source\":\"" + (i % 3 == 0 ? "C" : "V") + "\",\"plate\":\"B-XY 123\",\"vin\":\"WDB96340310123456\",\"start\":" +
           std::to_string(kDay + i * 60) + ",\"end\":" + std::to_string(kDay + i * 60 + 3600) + ",\"km\":" +
           std::to_string(1000 + i) + ",\"card\":\"DF0000012345678" + std::to_string(i % 10) +
           "\",\"file\":\"/data/f" + std::to_string(i % 50) + ".ddd\",\"timeExact\":" + (i < 3 ? "true" : "false") + "}";
}

// Starts and ends with a comma, so it must stand between two members of the reply's outer object.
const std::string kTail = ",\"vehicleOnly\":false,\"cardSeen\":false,\"vehicle\":null,";

// 500 matches without a vehicle unit's day.
std::string manyMatches() {
    // The count is higher than the number shown, as in a reply that holds only part of what was
    // found.
    std::string out = "{\"count\":750,\"shown\":500,\"matches\":[";
    for (int i = 0; i < 500; ++i) out += (i ? "," : "") + matchJson(i);
    out += "],\"activity\":null,\"vuDetail\":null" + kTail + "\"window\":null,\"zone\":{\"standardHours\":1}}";
    return out;
}

// One match and a day whose activity changes every minute in both slots, with speed.
std::string busyDay() {
    std::string rows;
    // Gives 2,880 rows, all of slot 0 before those of slot 1. As m % 4 changes with every minute,
    // no two neighbouring rows of a slot have the same activity, so they cannot be joined into
    // longer blocks. Every seventh minute, from minute 0 on, is without a card.
    for (int slot = 0; slot < 2; ++slot)
        for (int m = 0; m < 1440; ++m)
            rows += std::string(rows.empty() ? "" : ",") + "{\"activity\":" + std::to_string(m % 4) +
                    ",\"name\":\"Lenken\",\"start\":" + std::to_string(kDay + m * 60) + ",\"end\":" +
                    std::to_string(kDay + m * 60 + 60) + ",\"slot\":" + std::to_string(slot) + ",\"crew\":false,\"card\":" +
                    (m % 7 ? "true" : "false") + "}";
    // The matched moment is minute 480, 08:00 to 08:01, which lies inside the window from 08:00 to
    // 09:00 given at the end of the reply.
    return "{\"count\":1,\"shown\":1,\"matches\":[" + matchJson(0) + "],\"activity\":{\"file\":\"/data/f0.ddd\",\"files\":[{\"path\":"
           "\"/data/f0.ddd\",\"start\":" + std::to_string(kDay) + ",\"end\":" + std::to_string(kDay + 86400) +
           "}],\"found\":true,\"at\":{\"activity\":3,\"name\":\"Lenken\",\"start\":" + std::to_string(kDay + 480 * 60) +
           ",\"end\":" + std::to_string(kDay + 481 * 60) + ",\"slot\":0,\"crew\":false,\"card\":true,\"from\":" +
           std::to_string(kDay + 480 * 60) + ",\"to\":" + std::to_string(kDay + 481 * 60) + "},\"day\":[" + rows +
           "]},\"vuDetail\":{\"file\":\"/data/f0.ddd\",\"date\":" + std::to_string(kDay) + ",\"odometer\":1,\"places\":[],"
           "\"conditions\":[],\"borders\":[],\"loads\":[],\"events\":[],\"overspeed\":[],\"speedAvailable\":true}" + kTail +
           "\"window\":{\"start\":" + std::to_string(kDay + 8 * 3600) + ",\"end\":" + std::to_string(kDay + 9 * 3600) +
           ",\"dayStart\":" + std::to_string(kDay) + ",\"dayEnd\":" + std::to_string(kDay + 86400) +
           "},\"zone\":{\"standardHours\":0,\"summerTime\":false}}";
}

// The two values repeat with different periods, max from 40 to 89 every 50 minutes and avg from 30
// to 69 every 40, so both curves keep moving through the whole day.
std::string minutes() {
    std::string out = "{\"minutes\":[";
    for (int m = 0; m < 1440; ++m)
        out += std::string(m ? "," : "") + "{\"t\":" + std::to_string(kDay + m * 60) + ",\"max\":" +
               std::to_string(40 + m % 50) + ",\"avg\":" + std::to_string(30 + m % 40) + "}";
    return out + "]}";
}

// Answers both tf_stats and tf_scanned, so the page gets the same figures from either call.
const char* kStats = "{\"files\":120,\"sessions\":900,\"drivers\":40,\"vehicles\":30,\"earliest\":1700000000,\"latest\":1715990000}";

// The finder page with stand-in calls; the query answers with the given reply.
bool openPage(ddd::testing::PageHarness& h, const std::string& reply) {
    // All calls are bound before the page is loaded, because the page may use them as soon as its
    // scripts run.
    auto& e = h.engine();
    e.bind("tf_clock", [](const std::string&) { return std::string("{\"standardHours\":1,\"summerTime\":true,\"utc\":false}"); });
    e.bind("tf_start_scanning", [](const std::string&) { return std::string("false"); });
    e.bind("tf_progress", [](const std::string&) { return std::string("null"); });
    e.bind("tf_stats", [](const std::string&) { return std::string(kStats); });
    e.bind("tf_options", [](const std::string&) { return std::string("{\"drivers\":[],\"vehicles\":[]}"); });
    e.bind("tf_preset", [](const std::string&) { return std::string("null"); });
    e.bind("tf_title", [](const std::string&) { return std::string("null"); });
    e.bind("tf_verify_reset", [](const std::string&) { return std::string("null"); });
    // The reply is captured by copy: callers pass a temporary string, which is gone by the time a
    // search is run.
    e.bind("tf_query", [reply](const std::string&) { return reply; });
    // Built once here, so that answering a speed call costs no more than a copy of the string.
    const std::string speed = minutes();
    e.bind("tf_speed", [speed](const std::string&) { return speed; });
    // An asynchronous call is answered through resolve with the id it came with. The engine is
    // captured by reference and belongs to the harness, which therefore has to outlive the page's
    // calls.
    e.bindAsync("tf_scanned", [&e](const std::string& id, const std::string&) { e.resolve(id, 0, kStats); });
    e.bindAsync("tf_verify", [&e](const std::string& id, const std::string&) {
        e.resolve(id, 0, "{\"ok\":true,\"authentic\":true,\"tamperEvidence\":false}");
    });
    e.addInitScript(ddd::app::kFinderPageObjectScript);
    ddd::app::StartPageValues values{"de", ddd::app::themeAttribute("light"), true, false};
    // The wait runs only if the page was loaded. Searches rely on the ready mark, since they reach
    // for the form's fields without checking that they exist.
    return h.loadPage(ddd::app::fillStartPage(ddd::app::startPageTemplate(ddd::app::StartWindow::finder), ddd::app::startTextTable(), values)) &&
           h.waitFor("document.documentElement.dataset.ready === 'finder'");
}

// Runs a search from the form and gives the duration of the last drawing of the result once
// `drawn` holds.
double searchMs(ddd::testing::PageHarness& h, const std::string& drawn) {
    // Old measures are cleared first, so that the one read below belongs to this search.
    // requestSubmit fires the form's submit event, which submit() would not do. The closing 1
    // gives the expression a plain value to hand back.
    h.evalAwait("(performance.clearMeasures(),document.querySelector('[data-field=plate]').value='B-XY',"
                "document.querySelector('[data-field=date]').value='2024-05-17',"
                "document.querySelector('form').requestSubmit(),1)");
    if (!h.waitFor(drawn)) return -1;
    // Takes the last entry, as the page may draw the result more than once before the awaited
    // state is reached.
    const auto v = h.evalAwait("performance.getEntriesByName('finder:render:result').at(-1).duration");
    return v ? std::atof(v->c_str()) : -1;
}

void BM_FinderRender500Matches(benchmark::State& state) {
    ddd::testing::PageHarness h;
    if (!h.started() || !openPage(h, manyMatches())) {
        ddd::bench::skipOrFail(state, h.started(), "no headless browser", "the finder page did not open");
        return;
    }
    for (auto _ : state) {
        // Without this, the 500 rows of the previous iteration would meet the wait condition at
        // once, before the new result is drawn.
        h.evalAwait("(document.querySelector('[data-view=result]').replaceChildren(),1)");
        const double ms = searchMs(h, "document.querySelectorAll('[data-table=matches] tbody tr').length===500");
        // The measure is in milliseconds, while SetIterationTime takes seconds.
        state.SetIterationTime(ms / 1000.0);
    }
}
BENCHMARK(BM_FinderRender500Matches)->UseManualTime()->Iterations(ddd::bench::smokeOr(5, 1))->Unit(benchmark::kMillisecond);

void BM_FinderLanesAndSpeedOfADay(benchmark::State& state) {
    ddd::testing::PageHarness h;
    if (!h.started() || !openPage(h, busyDay())) {
        ddd::bench::skipOrFail(state, h.started(), "no headless browser", "the finder page did not open");
        return;
    }
    for (auto _ : state) {
        h.evalAwait("(document.querySelector('[data-view=result]').replaceChildren(),1)");
        // Waits for the speed chart and not just for the result, so that the drawing with the
        // curve is the one read.
        const double ms = searchMs(h, "!!document.querySelector('[data-chart=speed]')");
        state.SetIterationTime(ms / 1000.0);
    }
}
BENCHMARK(BM_FinderLanesAndSpeedOfADay)->UseManualTime()->Iterations(ddd::bench::smokeOr(5, 1))->Unit(benchmark::kMillisecond);

void BM_FinderScannedToPaintedStats(benchmark::State& state) {
    for (auto _ : state) {
        // The measure is taken while a page starts up, so each sample needs a fresh page. Manual
        // timing keeps the cost of opening it out of the result.
        ddd::testing::PageHarness h;
        if (!h.started() || !openPage(h, manyMatches())) {
            ddd::bench::skipOrFail(state, h.started(), "no headless browser", "the finder page did not open");
            return;
        }
        if (!h.waitFor("performance.getEntriesByName('finder:stats').length>0")) {
            state.SkipWithError("no statistics drawn");
            return;
        }
        // The first entry is the drawing that followed the page's start; searchMs takes the last
        // one instead.
        const auto v = h.evalAwait("performance.getEntriesByName('finder:stats')[0].duration");
        state.SetIterationTime((v ? std::atof(v->c_str()) : -1) / 1000.0);
    }
}
BENCHMARK(BM_FinderScannedToPaintedStats)->UseManualTime()->Iterations(ddd::bench::smokeOr(3, 1))->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// While the 500 badges of a result arrive one after the other, the longest stretch in which
// the page could not have answered an input event (the largest gap of a 4 ms timer).
void BM_FinderLongestStallWhileBadgesLoad(benchmark::State& state) {
    ddd::testing::PageHarness h;
    if (!h.started() || !openPage(h, manyMatches())) {
        ddd::bench::skipOrFail(state, h.started(), "no headless browser", "the finder page did not open");
        return;
    }
    for (auto _ : state) {
        // The stall is counted from the first frame after the rows were drawn.
        h.evalAwait("(window.__gap=0,document.querySelector('[data-view=result]').replaceChildren(),"
                    "document.querySelector('[data-field=plate]').value='B-XY',"
                    "document.querySelector('form').requestSubmit(),1)");
        // Only once all rows stand may the timer start, or drawing them would count as a stall.
        h.waitFor("document.querySelectorAll('[data-table=matches] tbody tr').length===500");
        // The timeout set inside the frame callback lets that frame finish before the clock
        // starts. Each tick then keeps the largest distance to the tick before: ticks at 100, 104
        // and 150 ms give 46. An idle page still gives about 4 ms, the timer's own interval.
        h.evalAwait("new Promise((r)=>requestAnimationFrame(()=>setTimeout(()=>{window.__last=performance.now();"
                    "window.__tick=setInterval(()=>{const n=performance.now();__gap=Math.max(__gap,n-__last);__last=n;},4);r(1);})))");
        // The count of badges ends the observation, so the gap covers the whole time in which they
        // arrive.
        h.waitFor("document.querySelector('[data-view=result]').dataset.badges==='500'");
        // The timer is stopped before the gap is read, or it would run on into the next iteration
        // beside a second one.
        const auto v = h.evalAwait("(clearInterval(__tick),__gap)");
        // What is reported is the longest gap, not the time the badges took to load.
        state.SetIterationTime((v ? std::atof(v->c_str()) : -1) / 1000.0);
    }
}
BENCHMARK(BM_FinderLongestStallWhileBadgesLoad)->UseManualTime()->Iterations(ddd::bench::smokeOr(3, 1))->Unit(benchmark::kMillisecond);

}  // namespace

