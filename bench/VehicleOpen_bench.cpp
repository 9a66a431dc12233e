// Opening a vehicle in folders of 10,000 downloads: half vehicle-unit downloads (40 of the opened
// vehicle, the rest of 250 other vehicles), half driver-card downloads of 100 drivers; each
// vehicle-unit download holds a week of two drivers. The opened file's folder holds half of them,
// a search folder the other half. Measures the first open (every file labelled, on one thread),
// the second open from the labels with its reply, and the reply of the 40 downloads alone (the
// view with the search facts, then the signature check of the opened file).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/Smoke.h"
#include "ddd/app/analysis/VehicleOpen.h"
#include "ddd/app/analysis/VerifyReply.h"
#include "ddd/archive/FileArchive.h"
#include "tests/support/CardWriter.h"
#include "tests/support/Settled.h"
#include "tests/support/TempDir.h"
#include "tests/support/VuWriter.h"

namespace {

namespace fs = std::filesystem;
using namespace ddd::testing;

constexpr std::uint32_t kVehicleOpenDay = 86400;
constexpr std::uint32_t kVehicleOpenFirstDay = 19723 * kVehicleOpenDay;  // 2024-01-01
constexpr int kFiles = 10000;
constexpr int kOwnDownloads = 40;
constexpr int kWeek = 7;

// Bit 13 stays 0, so each change counts as made with a card inserted. Minute 45, activity 2 in
// slot 1 gives 32768 + 4096 + 45 = 36909.
std::uint16_t vehicleOpenWord(unsigned minute, unsigned activity, unsigned slot) {
    return static_cast<std::uint16_t>((slot << 15) | (activity << 11) | minute);
}

// Adding 100000 keeps the number at six digits for the vehicles 0 to 250 used here, so each VIN
// comes out at its full 17 characters and the cut removes nothing that tells vehicles apart.
std::string vinOf(int vehicle) {
    std::string vin = "WDB00000000" + std::to_string(100000 + vehicle);
    return vin.substr(0, 17);
}

// Download `n` of a vehicle: the week n, two drivers a day.
Bytes vehicleDownload(int vehicle, int n) {
    // The download time is the midnight that ends the week: download 0 holds days 0 to 6 and is
    // made at the start of day 7.
    VuSpec spec{.vin = vinOf(vehicle),
                .nation = 0x0D,
                .plate = "B-V " + std::to_string(vehicle),
                .currentTime = kVehicleOpenFirstDay +
                               static_cast<std::uint32_t>((n + 1) * kWeek) * kVehicleOpenDay};
    for (int d = 0; d < kWeek; ++d) {
        // Weeks follow each other without gap or overlap: download 2, day 3 of its week, is day 17
        // from the first one.
        const std::uint32_t start =
            kVehicleOpenFirstDay + static_cast<std::uint32_t>(n * kWeek + d) * kVehicleOpenDay;
        VuDaySpec day{.date = start, .odometerMidnight = 100000u + static_cast<std::uint32_t>(d) * 400};
        for (unsigned slot = 0; slot < 2; ++slot) {
            // Thirty changes 45 minutes apart end at minute 29 * 45 = 1305, inside the day. The
            // slot shifts the activity by one, so the two drivers never do the same thing at the
            // same time.
            for (unsigned c = 0; c < 30; ++c)
                day.activityWords.push_back(vehicleOpenWord(c * 45, (c + slot) % 4, slot));
        }
        for (std::uint8_t slot = 0; slot < 2; ++slot) {
            day.cardIw.push_back({.surname = slot == 0 ? "Driver" : "Second",
                                  .firstNames = "Test",
                                  .cardNumber = "D0000000000000" + std::to_string(slot),
                                  .insertionTime = start + 3600,
                                  .withdrawalTime = start + 60000,
                                  .odometerAtInsertion = 100000,
                                  .odometerAtWithdrawal = 100300,
                                  .slot = slot});
        }
        spec.days.push_back(std::move(day));
    }
    return writeVuGen1(spec);
}

// The folder tree which the benchmarks here open. `opened` is the first download of vehicle 0 and
// lies in start/, while `roots` names only vu/; the other folder is reached through the opened
// file itself. A search that left out either one would find 20 of the 40 downloads.
struct VehicleOpenTree {
    TempDir dir;
    fs::path opened;
    std::vector<std::string> roots;
    std::uint64_t bytes = 0;

    VehicleOpenTree() {
        std::vector<Bytes> cards;
        // The cards are encoded once and their bytes reused, because encoding one for each card
        // file would only lengthen the setup.
        for (int driver = 0; driver < 100; ++driver) {
            DriverCardSpec spec;
            spec.identification.cardNumber = "DF" + std::to_string(10000000000000 + driver);
            cards.push_back(driverCardDownload(spec));
        }
        for (int i = 0; i < kFiles; ++i) {
            // Even numbers go to start/ and odd ones to vu/, which also splits the 40 downloads of
            // the opened vehicle into 20 and 20.
            const char* folder = i % 2 == 0 ? "start/" : "vu/";
            Bytes content;
            std::string name;
            if (i < kOwnDownloads) {
                content = vehicleDownload(0, i);
                name = "own-" + std::to_string(i) + ".ddd";
            } else if (i % 4 < 2) {
                // The added 1 keeps these apart from vehicle 0, the opened one; without it the
                // expected count of 40 would no longer hold. File 40 is week 40 of vehicle 41, and
                // file 540 is the same week of the same vehicle under another name.
                content = vehicleDownload(1 + i % 250, i % 50);
                name = "vu-" + std::to_string(i) + ".ddd";
            } else {
                content = cards[static_cast<std::size_t>(i % 100)];
                name = "card-" + std::to_string(i) + ".ddd";
            }
            bytes += content.size();
            const fs::path path = dir.write(folder + name, std::string(content.begin(), content.end()));
            // File 0 is one of the vehicle's own downloads and lies in start/, so opening it leads
            // to the right vehicle and folder.
            if (i == 0) opened = path;
        }
        roots = {(dir.path() / "vu").string()};
        // The archive keeps nothing of a file changed just now; an office's downloads are older.
        ddd::testing::waitUntilSettled(dir.path());
    }
};

// Built on the first call and shared by the benchmarks below. Each of them calls it before its
// loop, so writing 10,000 files is not part of a timing.
VehicleOpenTree& vehicleOpenTree() {
    static VehicleOpenTree t;
    return t;
}

// Turns the facts of the last open into counters and marks the benchmark as failed unless exactly
// the 40 downloads of the vehicle were found. A search that is fast because it misses files must
// not pass as a good result.
void report(benchmark::State& state, const ddd::app::OpenedVehicle& o, const VehicleOpenTree& t) {
    state.counters["files"] = static_cast<double>(o.files.size());
    state.counters["lookedAt"] = static_cast<double>(o.filesLookedAt);
    state.counters["filesRead"] = static_cast<double>(o.filesRead);
    state.counters["fromArchive"] = static_cast<double>(o.filesFromArchive);
    state.counters["treeMB"] = static_cast<double>(t.bytes) / 1e6;
    if (o.files.size() != kOwnDownloads) state.SkipWithError("not every download of the vehicle");
}

void BM_VehicleOpenFirst(benchmark::State& state) {
    const VehicleOpenTree& t = vehicleOpenTree();
    ddd::app::OpenedVehicle o;
    for (auto _ : state) {
        state.PauseTiming();
        // Each pass gets an empty archive in a new folder, set up while the clock is stopped; with
        // a kept archive the second pass would already be a second open. The folder is declared
        // first so that it outlives the archive that uses it.
        TempDir archiveDir;
        ddd::archive::FileArchive archive(archiveDir.path());
        archive.registerStandardPoolUses();
        state.ResumeTiming();
        o = ddd::app::openVehicle(t.opened.string(), t.roots, {}, &archive);
    }
    report(state, o, t);
}
// The number of passes is fixed and small, since each one has to label all 10,000 files again.
BENCHMARK(BM_VehicleOpenFirst)->Unit(benchmark::kMillisecond)->Iterations(ddd::bench::smokeOr(3, 1));

void BM_VehicleOpenSecond(benchmark::State& state) {
    const VehicleOpenTree& t = vehicleOpenTree();
    TempDir archiveDir;
    ddd::archive::FileArchive archive(archiveDir.path());
    archive.registerStandardPoolUses();
    // This untimed open fills the archive with the labels, so that already the first timed pass is
    // a second open.
    ddd::app::openVehicle(t.opened.string(), t.roots, {}, &archive);
    ddd::app::OpenedVehicle o;
    std::string reply;
    for (auto _ : state) {
        o = ddd::app::openVehicle(t.opened.string(), t.roots, {}, &archive);
        // The timed part includes the whole reply: the view as JSON and the signature check of the
        // opened file appended to it.
        reply = ddd::app::appendVerifyJson(ddd::app::vehicleOpenJson(o), t.opened.string());
    }
    report(state, o, t);
    state.counters["replyKB"] = static_cast<double>(reply.size()) / 1e3;
    // With all labels in the archive no file should need reading for the search; if one was, the
    // timing is not that of an open from labels, and the run is marked as failed.
    if (o.filesRead != 0) state.SkipWithError("files read on a second open");
}
BENCHMARK(BM_VehicleOpenSecond)->Unit(benchmark::kMillisecond);

// The reply of an open of 40 downloads: the view with the search facts, and the signature check.
void BM_VehicleOpenReplyJson(benchmark::State& state) {
    const VehicleOpenTree& t = vehicleOpenTree();
    TempDir archiveDir;
    ddd::archive::FileArchive archive(archiveDir.path());
    // The open happens once outside the loop, leaving only the JSON writing in the timing.
    const ddd::app::OpenedVehicle o = ddd::app::openVehicle(t.opened.string(), t.roots, {}, &archive);
    std::string reply;
    for (auto _ : state) reply = ddd::app::vehicleOpenJson(o);
    state.counters["replyKB"] = static_cast<double>(reply.size()) / 1e3;
}
BENCHMARK(BM_VehicleOpenReplyJson)->Unit(benchmark::kMillisecond);

void BM_VehicleOpenAppendVerify(benchmark::State& state) {
    const VehicleOpenTree& t = vehicleOpenTree();
    // The smallest reply is used so that the time is that of the signature check and not of
    // copying a long view.
    const std::string reply = "{\"ok\":true}";
    for (auto _ : state) benchmark::DoNotOptimize(ddd::app::appendVerifyJson(reply, t.opened.string()));
}
BENCHMARK(BM_VehicleOpenAppendVerify)->Unit(benchmark::kMillisecond);

}  // namespace
