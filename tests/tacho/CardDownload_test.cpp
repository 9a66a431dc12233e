/*
 * Checks the step from a whole download to decoded card data. Record lists are serialised by
 * writeCardDownload, or whole cards by driverCardDownload, and the bytes go through
 * parseCardDownload. The result holds the raw records and up to two blocks, gen1 from appendix 0
 * and gen2 from appendix 2. Container errors fail the whole parse, whereas a file inside a block
 * that cannot be decoded only leaves its field empty and adds a line to the block's problems.
 * parseCardHolder is held against the full parse as its reference.
 */
#include "ddd/tacho/CardDownload.h"

#include <gtest/gtest.h>

#include "ddd/tacho/CardKind.h"

#include "tests/support/CardWriter.h"

namespace ddd {
namespace {

using testing::Bytes;
using testing::CardRecord;
using testing::writeCardDownload;

// On an error the message is recorded first, because std::get then throws bad_variant_access,
// which would not say why the parse failed.
DriverCardFile parse(const Bytes& bytes) {
    auto result = parseCardDownload(bytes);
    if (auto* e = std::get_if<ParseError>(&result)) ADD_FAILURE() << e->message;
    return std::get<DriverCardFile>(std::move(result));
}

TEST(CardDownload, FailsWithoutApplicationData) {
    // Appendices 1 and 3 mark signatures, so they provide no data even under identifying FIDs, and
    // activity data alone does not identify a card either. The vehicle-unit bytes are read as an
    // ordinary header with FID 0x7601, which fails at its third byte, 0x05.
    const struct {
        const char* name;
        Bytes bytes;
        std::uint64_t offset;
        const char* message;
    } cases[] = {
        {"empty", {}, 0, "empty file"},
        {"signatures only",
         writeCardDownload({{0x0501, 1, Bytes(128, 0)}, {0x0520, 3, Bytes(64, 0)}}), 0,
         "no tachograph application data in container"},
        {"activity alone", writeCardDownload({{0x0504, 0, Bytes(16, 0)}}), 0,
         "no tachograph application data in container"},
        {"vehicle unit", Bytes{0x76, 0x01, 0x05, 0x00, 0x00, 0x00}, 2,
         "invalid appendix byte 0x05 for FID 0x7601 (not a card download?)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto e = std::get<ParseError>(parseCardDownload(c.bytes));
        EXPECT_EQ(e.offset, c.offset);
        EXPECT_EQ(e.message, c.message);
    }
}

TEST(CardDownload, BlocksExistWheneverTheirIdentifyingRecordDoes) {
    {
        // The identification record with appendix 2 creates the second-generation block. The
        // activity record has appendix 0, so it belongs to the first generation, where no
        // identifying record exists and therefore no block.
        const auto card = parse(writeCardDownload(
            {{0x0520, 2, testing::identificationValue({})}, {0x0504, 0, Bytes(16, 0)}}));
        EXPECT_FALSE(card.gen1);
        ASSERT_TRUE(card.gen2);
        EXPECT_TRUE(card.gen2->isGen2);
        EXPECT_TRUE(card.gen2->identification);
        EXPECT_FALSE(card.gen2->driverActivityData);  // the appendix-0 record is not its own
        EXPECT_TRUE(card.hasGen2Appendix);
    }
    {
        // A 0x0501 record of the wrong size still creates its block; only the decoded field stays
        // empty. The signature with appendix 3 and the 0xC108 record set the generation flag, but
        // neither creates a second block.
        const auto card = parse(writeCardDownload(
            {{0x0501, 0, Bytes(3, 1)}, {0x0502, 3, Bytes(64, 0)}, {0xC108, 2, Bytes(10, 0)}}));
        ASSERT_TRUE(card.gen1);
        EXPECT_FALSE(card.gen2);
        EXPECT_TRUE(card.hasGen2Appendix);
        EXPECT_FALSE(card.gen1->applicationIdentification);
        EXPECT_EQ(card.gen1->problems,
                  std::vector<std::string>{
                      "Application_Identification: EF Application_Identification: expected 10 "
                      "(Gen1) or 17 (Gen2) bytes for a driver card, got 3 (offset 0)"});
        // The record list keeps what no block uses, signatures included.
        EXPECT_EQ(card.records.size(), 3u);
    }
    {
        // A file that is absent from the card leaves its field empty without a problem entry; only
        // a file that is present and fails gets one.
        const auto card =
            parse(writeCardDownload({{0x0501, 0, testing::applicationIdentificationValue(false)}}));
        EXPECT_TRUE(card.gen1->applicationIdentification);
        EXPECT_TRUE(card.gen1->problems.empty());
        EXPECT_FALSE(card.gen1->identification || card.gen1->driverActivityData ||
                     card.gen1->events || card.gen1->lastCardDownload);
    }
}

TEST(CardDownload, DecodesEveryFileOfBothGenerations) {
    testing::DriverCardSpec spec;
    spec.gen2 = true;
    // The buffer needs a name here because the records point into it, and the last check of this
    // test compares such a pointer.
    const Bytes bytes = testing::driverCardDownload(spec);
    const auto card = parse(bytes);
    for (const auto* block : {&*card.gen1, &*card.gen2}) {
        SCOPED_TRACE(block->isGen2);
        // The streamed operand is evaluated only when the expectation fails, so front() is not
        // called on an empty list.
        EXPECT_TRUE(block->problems.empty()) << block->problems.front();
        EXPECT_FALSE(block->activityDataFailed);
        EXPECT_EQ(block->applicationIdentification->isGen2Layout, block->isGen2);
        EXPECT_EQ(cardNumberText(block->identification->cardNumber), "DF00000123456789");
        EXPECT_EQ(block->driverActivityData->days.size(), 7u);
        EXPECT_EQ(block->vehiclesUsed->vehicles.size(), 1u);
        EXPECT_EQ(block->places->size(), 1u);
        EXPECT_EQ(block->events->size(), 1u);
        EXPECT_TRUE(block->faults->empty());
        EXPECT_TRUE(block->controlActivity);
        EXPECT_TRUE(block->currentUsage);
        EXPECT_EQ(*block->lastCardDownload, spec.lastDownload);
        EXPECT_EQ(block->drivingLicence->licenceNumber, "D123456789");
        EXPECT_EQ(block->specificConditions->size(), 2u);
    }
    // The VIN is checked outside the loop, on the second-generation block alone.
    EXPECT_EQ(card.gen2->vehiclesUsed->vehicles[0].vin, "WDB12345678901234");
    EXPECT_EQ(card.records.front().value, bytes.data() + 5);
}

TEST(CardDownload, NotesFailuresInTableOrderAndGoesOn) {
    // Every EF of the block is three bytes long: all twelve fail, the card still parses.
    std::vector<CardRecord> records;
    // The FIDs are written in exactly the reverse of the order expected below, so the problems can
    // match only if they follow the decoder's own table and not the file.
    for (std::uint16_t fid : {0x0522, 0x0521, 0x050E, 0x0507, 0x0508, 0x0503, 0x0502, 0x0506,
                              0x0505, 0x0504, 0x0520, 0x0501})
        records.push_back({fid, 0, Bytes(3, 0)});
    records.push_back({0x0520, 0, Bytes(3, 0)});  // the same record again reads as one
    const auto card = parse(writeCardDownload(records));
    const auto& b = *card.gen1;
    EXPECT_TRUE(b.activityDataFailed);
    EXPECT_FALSE(b.identification);
    const char* names[] = {"Application_Identification",
                           "Identification",
                           "Driver_Activity_Data",
                           "Vehicles_Used",
                           "Places",
                           "Events_Data",
                           "Faults_Data",
                           "Control_Activity_Data",
                           "Current_Usage",
                           "Card_Download",
                           "Driving_Licence_Info",
                           "Specific_Conditions"};
    ASSERT_EQ(b.problems.size(), 12u);
    // rfind with position 0 can match only at the start, which makes it a prefix test.
    for (std::size_t i = 0; i < 12; ++i)
        EXPECT_EQ(b.problems[i].rfind(std::string(names[i]) + ": ", 0), 0u) << b.problems[i];
    // The offset counts from the start of the file's own value: this record is the third one, at
    // byte 16 of the download, and still reports 0.
    EXPECT_EQ(b.problems[9], "Card_Download: EF Card_Download: expected 4 bytes, got 3 (offset 0)");
    EXPECT_EQ(b.problems[5],
              "Events_Data: events/faults EF: size 3 does not fit 6 groups of 24-byte records "
              "(offset 0)");
}

TEST(CardDownload, SummarisesAnImperfectActivityWalk) {
    auto days = testing::sampleDays(testing::kDay2024, 3, 2);
    // A day that does not start at midnight is left out and counted, while the walk goes on to the
    // other days. The parse succeeds, and the two counters become one problem line.
    days[1].dayStart += 60;  // not a midnight: skipped
    Bytes activity = testing::activityValue(days, 200);
    const auto skipped = parse(writeCardDownload(
        {{0x0501, 2, testing::applicationIdentificationValue(true)}, {0x0504, 2, activity}}));
    EXPECT_EQ(
        skipped.gen2->problems,
        std::vector<std::string>{"Driver_Activity_Data: malformed-stops=0 skipped-records=1"});

    // Index 4 skips the four bytes ahead of the daily records, and + 1 reaches the low byte of the
    // length of the previous record. The oldest record has no predecessor, so a length of 3 there
    // stops the walk. The shifted day is still in the value, yet the expected count of skipped
    // records is 0 once the walk has stopped.
    activity[4 + 1] = 3;  // the oldest record claims a predecessor
    const auto stopped = parse(writeCardDownload(
        {{0x0501, 0, testing::applicationIdentificationValue(false)}, {0x0504, 0, activity}}));
    EXPECT_EQ(
        stopped.gen1->problems,
        std::vector<std::string>{"Driver_Activity_Data: malformed-stops=1 skipped-records=0"});
    // A walk that stops early is not a failed file. The flag is set only when the decoder refuses
    // the value outright, as with the 12 bytes below.
    EXPECT_FALSE(stopped.gen1->activityDataFailed);

    const auto failed = parse(writeCardDownload(
        {{0x0501, 0, testing::applicationIdentificationValue(false)}, {0x0504, 0, Bytes(12, 0)}}));
    EXPECT_TRUE(failed.gen1->activityDataFailed);
    EXPECT_EQ(failed.gen1->problems,
              std::vector<std::string>{"Driver_Activity_Data: EF Driver_Activity_Data: too small "
                                       "(12 bytes) (offset 0)"});
}

TEST(CardDownload, ChoosesLayoutsByGeneration) {
    // The same events value fits 6 groups but not 11; the block's generation decides.
    const Bytes events = testing::eventsValue(6, 1, {testing::EventSpec{}});
    const auto card =
        parse(writeCardDownload({{0x0501, 0, testing::applicationIdentificationValue(false)},
                                 {0x0501, 2, testing::applicationIdentificationValue(true)},
                                 {0x0502, 0, events},
                                 {0x0502, 2, events}}));
    EXPECT_EQ(card.gen1->events->size(), 1u);
    EXPECT_FALSE(card.gen2->events);
    EXPECT_EQ(card.gen2->problems.size(), 1u);
}

TEST(CardDownload, ReadsTheCardType) {
    auto records = [](std::vector<CardRecord> list) {
        // The returned records point into the serialised bytes, so these have to outlive the
        // lambda call. When the outer vector grows, the inner vectors are moved and their heap
        // buffers stay where they are, so earlier pointers remain valid.
        static std::vector<Bytes> keep;
        keep.push_back(writeCardDownload(list));
        return std::get<TlvContainer>(readTlvRecords(keep.back())).records;
    };
    // The type is the first byte of a 0x0501 data record. If both generations have one they must
    // agree: 1 and 1 gives 1, while 1 and 2 gives nothing. An empty record is passed over in
    // favour of the other, and signatures or other FIDs do not count.
    const struct {
        std::vector<CardRecord> list;
        std::optional<std::uint8_t> expected;
    } cases[] = {
        {{{0x0501, 0, {1, 0}}, {0x0501, 2, {1, 0}}}, 1},
        {{{0x0501, 0, {1, 0}}, {0x0501, 2, {2, 0}}}, std::nullopt},
        {{{0x0501, 2, {4}}}, 4},
        {{{0x0501, 0, {}}, {0x0501, 2, {2}}}, 2},
        {{{0x0520, 0, {1}}}, std::nullopt},
        {{{0x0501, 1, {1}}}, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(cardTypeFromTlv(records(c.list)), c.expected);
}

TEST(CardDownload, TheHolderParseDecodesOnlyIdentificationAndVehiclesUsed) {
    testing::DriverCardSpec both;
    both.gen2 = true;
    testing::DriverCardSpec gen2Only;
    gen2Only.gen1 = false;
    gen2Only.gen2 = true;
    // Six files of three bytes fail in the full parse, but only Identification and Vehicles_Used
    // are decoded for the holder, hence the 2 expected below.
    std::vector<CardRecord> failing;
    for (std::uint16_t fid : {0x0501, 0x0520, 0x0504, 0x0505, 0x0506, 0x0502})
        failing.push_back({fid, 0, Bytes(3, 0)});
    const struct {
        const char* name;
        Bytes bytes;
        std::size_t holderProblems;  // of the holder's block
    } cases[] = {
        {"both generations", testing::driverCardDownload(both), 0},
        {"second generation only", testing::driverCardDownload(gen2Only), 0},
        {"failing files", writeCardDownload(failing), 2},
        {"empty", {}, 0},
        {"vehicle unit", Bytes{0x76, 0x01, 0x05, 0x00, 0x00, 0x00}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto full = parseCardDownload(c.bytes);
        const auto holder = parseCardHolder(c.bytes);
        // Both parses must end in the same alternative; the std::get calls below rely on it.
        ASSERT_EQ(full.index(), holder.index());
        if (const auto* error = std::get_if<ParseError>(&full)) {
            EXPECT_EQ(std::get<ParseError>(holder).offset, error->offset);
            EXPECT_EQ(std::get<ParseError>(holder).message, error->message);
            // A failed parse has no blocks to compare, so the expected problem count of such a
            // case is not used.
            continue;
        }
        const DriverCardFile& f = std::get<DriverCardFile>(full);
        const DriverCardFile& h = std::get<DriverCardFile>(holder);
        EXPECT_EQ(h.records.size(), f.records.size());
        EXPECT_EQ(h.hasGen2Appendix, f.hasGen2Appendix);
        // Matching blocks come first, so that holderApplication has the same generations to choose
        // from in both results.
        ASSERT_EQ(h.gen1.has_value(), f.gen1.has_value());
        ASSERT_EQ(h.gen2.has_value(), f.gen2.has_value());
        const CardApplicationData& fb = holderApplication(f);
        const CardApplicationData& hb = holderApplication(h);
        EXPECT_EQ(hb.isGen2, fb.isGen2);
        // The full parse's notes on the two files it shares, in the same order.
        std::vector<std::string> shared;
        // Reduces the full parse's problems to the two shared files. The colon and space belong to
        // the prefix, so that Identification is matched as a whole name; order is kept and
        // compared as well.
        for (const std::string& problem : fb.problems) {
            if (problem.starts_with("Identification: ") || problem.starts_with("Vehicles_Used: "))
                shared.push_back(problem);
        }
        EXPECT_EQ(hb.problems, shared);
        EXPECT_EQ(hb.problems.size(), c.holderProblems);
        // Both sides may be empty, as in the failing case; the fields are compared only where the
        // full parse has them.
        ASSERT_EQ(hb.identification.has_value(), fb.identification.has_value());
        if (fb.identification) {
            EXPECT_EQ(hb.identification->cardNumber, fb.identification->cardNumber);
            EXPECT_EQ(hb.identification->surname.text, fb.identification->surname.text);
            EXPECT_EQ(hb.identification->firstNames.text, fb.identification->firstNames.text);
        }
        ASSERT_EQ(hb.vehiclesUsed.has_value(), fb.vehiclesUsed.has_value());
        if (fb.vehiclesUsed) {
            ASSERT_EQ(hb.vehiclesUsed->vehicles.size(), fb.vehiclesUsed->vehicles.size());
            for (std::size_t i = 0; i < fb.vehiclesUsed->vehicles.size(); ++i) {
                const CardVehicleRecord& a = hb.vehiclesUsed->vehicles[i];
                const CardVehicleRecord& b = fb.vehiclesUsed->vehicles[i];
                EXPECT_EQ(a.registration.number, b.registration.number);
                EXPECT_EQ(a.registration.nation, b.registration.nation);
                EXPECT_EQ(a.firstUse, b.firstUse);
                EXPECT_EQ(a.lastUse, b.lastUse);
                EXPECT_EQ(a.odometerBegin, b.odometerBegin);
                EXPECT_EQ(a.odometerEnd, b.odometerEnd);
            }
        }
        // Nothing else is decoded, in either block.
        for (const auto& block : {h.gen1, h.gen2}) {
            // The card with only the second generation has no gen1 block.
            if (!block) continue;
            EXPECT_FALSE(block->applicationIdentification);
            EXPECT_FALSE(block->driverActivityData);
            EXPECT_FALSE(block->places);
            EXPECT_FALSE(block->events);
            EXPECT_FALSE(block->lastCardDownload);
        }
    }
}

}  // namespace
}  // namespace ddd
