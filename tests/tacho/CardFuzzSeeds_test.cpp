// Writes the seed corpora of the card fuzz targets into the repository folder DDD_WRITE_FUZZ_SEEDS
// names: a tool, not a test, so it is disabled and runs only when asked for
// (DDD_WRITE_FUZZ_SEEDS=$PWD ddd_tests --gtest_filter='CardFuzzSeeds.*' --gtest_also_run_disabled_tests).
// The seeds are small synthetic downloads from the card writer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "tests/support/CardWriter.h"

namespace ddd {
namespace {

using namespace ddd::testing;

// A small card block of one generation: every decoded EF, rings of a few slots.
std::vector<CardRecord> smallBlock(bool gen2) {
    // The second number of a record tells generation and kind: 0 and 2 mark the values of the
    // first and second generation, and a + 1, so 1 or 3, marks the signature over such a value.
    const std::uint8_t a = gen2 ? 2 : 0;
    std::vector<VehicleSpec> vehicles(3);
    // One entry gets its own last use, so the three vehicles are not all alike.
    vehicles[2].lastUse = kDay2024 + 9000;
    return {
        {0x0501, a, applicationIdentificationValue(gen2)},
        {0x0520, a, identificationValue({})},
        {0x0520, static_cast<std::uint8_t>(a + 1), Bytes(gen2 ? 64 : 128, 0x5A)},
        {0x0502, a, eventsValue(gen2 ? 11 : 6, 1, {EventSpec{}})},
        {0x0503, a, eventsValue(2, 1, {})},
        {0x0504, a, activityValue(sampleDays(kDay2024, 4, 3), 100, 70)},
        {0x0505, a, vehiclesUsedValue(gen2, vehicles, 4, 1)},
        {0x0506, a, placesValue(gen2, {PlaceSpec{}, PlaceSpec{}}, 3, 0)},
        {0x0507, a, currentUsageValue(kDay2024 + 100)},
        {0x0508, a, controlActivityValue(kDay2024 + 200)},
        {0x050E, a, cardDownloadValue(kDay2024 + 300)},
        {0x0521, a, drivingLicenceValue("D123")},
        {0x0522, a, specificConditionsValue(gen2, {{kDay2024 + 5, 1}, {kDay2024 + 1, 2}}, 1)},
    };
}

// Builds the download of a card that is not a driver's. Callers pair the type byte with the
// identification length, 4 with 139 for a company and 2 with 211 for a workshop, while the company
// records (0x050D) and the calibration records (0x050A) go into both.
Bytes holderCard(std::uint8_t type, std::size_t identificationSize) {
    Bytes id;
    putU8(id, 0x0D);
    putText(id, "C000000000000001", 16);
    putName(id, 1, "Authority");
    // Three four-byte dates stand between the two names and are left at zero.
    id.resize(id.size() + 12, 0);
    putName(id, 1, "Holder");
    id.resize(identificationSize, 0x20);
    // Each filler value holds one whole record after its header: 48 is 2 + 46, 108 is 3 + 105, and
    // the last is 4 + 168.
    return writeCardDownload({{0x0501, 0, {type, 0, 1}},
                              {0x0520, 0, id},
                              {0x050D, 0, Bytes(48, 0x11)},
                              {0x050A, 0, Bytes(108, 0x22)},
                              {0x050A, 2, Bytes(4 + 168, 0x33)}});
}

TEST(CardFuzzSeeds, DISABLED_WriteSeedCorpora) {
    const char* root = std::getenv("DDD_WRITE_FUZZ_SEEDS");
    // Stops here when the variable is unset, before a path is built from a null pointer.
    ASSERT_NE(root, nullptr) << "set DDD_WRITE_FUZZ_SEEDS to the repository folder";
    auto gen1 = smallBlock(false), gen2 = smallBlock(true), both = gen1;
    both.insert(both.end(), gen2.begin(), gen2.end());
    const Bytes full = writeCardDownload(both);
    Bytes truncated(full.begin(), full.begin() + static_cast<long>(full.size() / 2));
    const std::vector<std::pair<std::string, Bytes>> seeds = {
        {"gen1_card", writeCardDownload(gen1)},
        {"gen2_card", writeCardDownload(gen2)},
        {"both_generations", full},
        {"truncated", truncated},
        {"company_card", holderCard(4, 139)},
        {"workshop_card", holderCard(2, 211)},
        {"unknown_fids", writeCardDownload({{0xC100, 0, Bytes(20, 1)}, {0x0520, 3, {}}})},
    };
    for (const char* target : {"card_download_fuzz", "driver_identity_fuzz"}) {
        const auto dir = std::filesystem::path(root) / "fuzz" / "corpus" / target;
        std::filesystem::create_directories(dir);
        for (const auto& [name, bytes] : seeds) {
            // An existing folder is accepted above and trunc replaces a file of the same name, so
            // the tool can be run again; files under other names stay. Binary mode keeps bytes
            // such as 0x0A from being translated on some platforms.
            std::ofstream out(dir / name, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(bytes.data()),
                      static_cast<std::streamsize>(bytes.size()));
            ASSERT_TRUE(out.good());
        }
    }
}

}  // namespace
}  // namespace ddd
