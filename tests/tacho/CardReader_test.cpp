/*
 * Runs readDriverCard against a simulated card in a virtual reader and checks the bytes or the
 * error message it returns. A SimCardScript says what the card holds and how it answers. The same
 * script also yields the expected download and, in one test, the exact command list, so a case
 * needs only its script. The reader is started once for the suite and shared, and the card is
 * ejected after each test, which the check for an empty reader relies on. Where the reader cannot
 * start, the tests are skipped.
 */
#include "ddd/tacho/CardReader.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <set>
#include <utility>

#include "ddd/platform/Pcsc.h"
#include "ddd/tacho/CardDownload.h"
#include "ddd/tacho/CardFields.h"
#include "tests/support/CardWriter.h"
#include "tests/support/VirtualReader.h"

namespace ddd::cardreader {
namespace {

using testing::Bytes;
using testing::SimCardScript;
using RecordMap = std::map<std::pair<std::uint16_t, std::uint8_t>, Bytes>;

class CardReaderTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        reader_ = new testing::VirtualReader;
        // An empty text from start() means the reader is usable; any other text is the reason
        // shown when the tests are skipped.
        skip_ = new std::string(reader_->start());
    }
    static void TearDownTestSuite() {
        delete reader_;
        delete skip_;
        reader_ = nullptr;
        skip_ = nullptr;
    }
    void SetUp() override {
        if (!skip_->empty()) GTEST_SKIP() << "no virtual reader: " << *skip_;
    }
    void TearDown() override {
        // TearDown also runs after a skip in SetUp, so it has to ask again before it touches a
        // reader that did not start.
        if (skip_->empty()) reader_->eject();
    }
    static testing::VirtualReader* reader_;
    static std::string* skip_;
};
testing::VirtualReader* CardReaderTest::reader_ = nullptr;
std::string* CardReaderTest::skip_ = nullptr;

// Keys each record by its EF and appendix, so two downloads can be compared whatever their order.
// Of two records with the same key the later one stands. Bytes that cannot be split record a test
// failure and give an empty map.
RecordMap recordsOf(const Bytes& download) {
    RecordMap out;
    auto split = readTlvRecords(download);
    EXPECT_TRUE(std::holds_alternative<TlvContainer>(split));
    if (!std::holds_alternative<TlvContainer>(split)) return out;
    for (const auto& r : std::get<TlvContainer>(split).records)
        out[{r.fid, r.appendix}] = Bytes(r.bytes().begin(), r.bytes().end());
    return out;
}

// The records a read must give for a script, in the order the card is read: every listed EF
// that holds data (up to 65,534 bytes), each signed one followed by its signature.
Bytes expectedDownload(const SimCardScript& script) {
    std::vector<testing::CardRecord> records;
    auto add = [&](const std::optional<testing::SimApplication>& app, std::span<const EfEntry> list,
                   std::uint8_t appendix) {
        if (!app) return;
        for (const EfEntry& entry : list) {
            const auto found = app->find(entry.fid);
            // An EF that is absent or empty yields neither a data record nor a signature, even
            // when it is a signed one.
            if (found == app->end() || found->second.data.empty()) continue;
            // 0xFFFE is 65,534. A larger EF loses only its data record: the signature below is
            // still expected, so a 70,000-byte signed EF leaves just its signature.
            if (found->second.data.size() <= 0xFFFE)
                records.push_back({entry.fid, appendix, found->second.data});
            if (entry.hashAndSign && found->second.signature)
                records.push_back(
                    {entry.fid, static_cast<std::uint8_t>(appendix + 1), *found->second.signature});
        }
    };
    // Data and signature take neighbouring appendix values: 0 and 1 for the first generation, 2
    // and 3 for the second.
    add(script.gen1, gen1EfList(), 0);
    add(script.gen2, gen2EfList(), 2);
    return testing::writeCardDownload(records);
}

// The commands a read of the script must send and no others, for files the even instruction
// reads whole (up to 32,767 bytes).
std::vector<Bytes> expectedCommands(const SimCardScript& script) {
    std::vector<Bytes> out;
    auto add = [&](const std::optional<testing::SimApplication>& app, Bytes aid,
                   std::span<const EfEntry> list) {
        // SELECT by application name, asking for no response data; the 0x06 is the length of the
        // names passed in below.
        Bytes select = {0x00, 0xA4, 0x04, 0x0C, 0x06};
        select.insert(select.end(), aid.begin(), aid.end());
        out.push_back(select);
        // The application is selected even when the card lacks it, since that answer is how the
        // read finds out; no file command may follow.
        if (!app) return;
        for (const EfEntry& e : list) {
            // The file identifier goes high byte first: 0x0521 is sent as 05 21. A missing EF
            // costs this one command.
            out.push_back({0x00, 0xA4, 0x02, 0x0C, 0x02, static_cast<std::uint8_t>(e.fid >> 8),
                           static_cast<std::uint8_t>(e.fid)});
            const auto found = app->find(e.fid);
            if (found == app->end()) continue;
            // The card hashes the selected file before it is read; the signature command after the
            // reads relies on that hash.
            if (e.hashAndSign) out.push_back({0x80, 0x2A, 0x90, 0x00});
            const std::size_t size = found->second.data.size();
            // The even READ BINARY carries its offset in 15 bits, so larger files need another
            // instruction, which this list does not model.
            EXPECT_LE(size, 0x7FFFu);
            // Every full block asks again; the read after the last full one ends the file.
            for (std::size_t offset = 0;; offset += 255) {
                out.push_back({0x00, 0xB0, static_cast<std::uint8_t>(offset >> 8),
                               static_cast<std::uint8_t>(offset), 0xFF});
                // For 510 bytes the reads go out at 0, 255 and 510: 255 + 255 is not above 510, so
                // a third read finds the end. For 100 bytes, or none, there is one read at 0.
                if (offset + 255 > size) break;
            }
            if (e.hashAndSign && size > 0) out.push_back({0x00, 0x2A, 0x9E, 0x9A, 0x00});
        }
    };
    add(script.gen1, {0xFF, 'T', 'A', 'C', 'H', 'O'}, gen1EfList());
    add(script.gen2, {0xFF, 'S', 'M', 'R', 'D', 'T'}, gen2EfList());
    return out;
}

// Success gives the empty text, so comparing with "" asserts that a read succeeded. Every error
// passing through here must also carry offset 0.
std::string messageOf(const std::variant<Bytes, ParseError>& result) {
    if (const auto* e = std::get_if<ParseError>(&result)) {
        EXPECT_EQ(e->offset, 0u);
        return e->message;
    }
    return "";
}

Bytes gen1Card() {
    testing::DriverCardSpec spec;
    return testing::driverCardDownload(spec);
}

// Puts a signed EF of the given size into the first-generation application, replacing one already
// there. The script must have that application, as it is dereferenced unchecked; the caller's own
// script stays as it was.
SimCardScript withEf(SimCardScript script, std::uint16_t fid, std::size_t size) {
    Bytes data(size);
    // Without the i / 251 term the pattern would repeat every 256 bytes. With it index 0 gives 0
    // and index 256 gives 1, so data taken from 256 bytes off compares unequal.
    for (std::size_t i = 0; i < size; ++i) data[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
    (*script.gen1)[fid] = {std::move(data), Bytes(128, 0x42)};
    return script;
}

// Looks for the whole command, byte for byte; its position and how often it was sent do not
// matter.
bool sent(const std::vector<Bytes>& commands, const Bytes& command) {
    for (const auto& c : commands)
        if (c == command) return true;
    return false;
}

// Second-generation card through the real service: every EF of both applications arrives in
// list order with its signature, equal to what the card writer made.
TEST_F(CardReaderTest, SecondGenerationCardEqualsTheServedDownload) {
    const Bytes served = testing::fullGen2DriverCard();
    const testing::SimCard& card = reader_->insert(testing::simScriptFromDownload(served));
    const auto result = readDriverCard(testing::kVirtualReader);
    ASSERT_TRUE(std::holds_alternative<Bytes>(result)) << messageOf(result);
    const Bytes& read = std::get<Bytes>(result);
    EXPECT_EQ(read, expectedDownload(testing::simScriptFromDownload(served)));
    // No extra round trip.
    EXPECT_EQ(card.commands(), expectedCommands(testing::simScriptFromDownload(served)));

    // The same EF values as the served file, and only the listed EFs.
    const RecordMap servedRecords = recordsOf(served);
    const RecordMap readRecords = recordsOf(read);
    // The served file may hold EFs that a read does not ask for, so only pairs from the two lists
    // are compared.
    std::set<std::pair<std::uint16_t, std::uint8_t>> listed;
    for (const EfEntry& e : gen1EfList()) listed.insert({e.fid, 0}), listed.insert({e.fid, 1});
    for (const EfEntry& e : gen2EfList()) listed.insert({e.fid, 2}), listed.insert({e.fid, 3});
    for (const auto& [key, value] : servedRecords) {
        if (!listed.count(key)) continue;
        // at() throws when the read lacks a listed record, which fails the test just as a
        // differing value does.
        EXPECT_EQ(readRecords.at(key), value) << std::hex << key.first;
    }
    for (const auto& [key, value] : readRecords) EXPECT_TRUE(servedRecords.count(key));
    // The card download file of each application arrives signed, as in a download.
    for (const std::uint8_t appendix : {0, 1, 2, 3}) EXPECT_TRUE(readRecords.count({0x050E, appendix}));

    // Order: first generation, then second.
    auto split = std::get<TlvContainer>(readTlvRecords(read));
    // Once a record of the second generation has been seen, none with appendix 0 or 1 may follow.
    bool seenGen2 = false;
    for (const auto& r : split.records) {
        if (r.appendix >= 2) seenGen2 = true;
        EXPECT_FALSE(seenGen2 && r.appendix < 2);
    }

    auto parsedRead = parseCardDownload(read);
    auto parsedServed = parseCardDownload(served);
    ASSERT_TRUE(std::holds_alternative<DriverCardFile>(parsedRead));
    const auto& a = std::get<DriverCardFile>(parsedRead);
    const auto& b = std::get<DriverCardFile>(parsedServed);
    ASSERT_TRUE(a.gen1 && a.gen2 && a.gen1->identification && a.gen1->driverActivityData);
    EXPECT_EQ(cardNumberText(a.gen1->identification->cardNumber),
              cardNumberText(b.gen1->identification->cardNumber));
    EXPECT_EQ(a.gen1->driverActivityData->days.size(), b.gen1->driverActivityData->days.size());
    EXPECT_EQ(a.gen2->driverActivityData->days.size(), b.gen2->driverActivityData->days.size());
}

// The card's answers as one table of scripts: what the read must give, through pcscd and vpcd.
TEST_F(CardReaderTest, CardAnswers) {
    const SimCardScript gen1 = testing::simScriptFromDownload(gen1Card());
    struct Case {
        const char* name;
        SimCardScript script;
        const char* message;                   // empty: the read succeeds
        std::vector<Bytes> commandsSent = {};  // commands that must have been sent
    };
    SimCardScript chunked = gen1, wrongLength = gen1, eof = gen1, pulled = gen1, missing = gen1;
    // In ISO 7816, 61xx says that more response bytes are waiting, 6Cxx names the length to ask
    // for, and 6282 says the file ended before the requested length. Under each the read must
    // still give the full download.
    chunked.responseChunk = 100;
    wrongLength.wrongLength = true;
    eof.endOfFile6282 = true;
    pulled.pullAfter = 40;
    // Two EFs are gone and a third has data but no signature; the read must pass over them and
    // keep the rest.
    missing.gen1->erase(0x0521);
    missing.gen1->erase(0x0508);
    missing.gen1->at(0x0503).signature.reset();
    SimCardScript gen2Only = testing::simScriptFromDownload(testing::driverCardDownload([] {
        testing::DriverCardSpec s;
        s.gen1 = false;
        s.gen2 = true;
        return s;
    }()));
    SimCardScript noApplication;
    noApplication.gen1.reset();
    SimCardScript emptyFiles = gen1;
    // The files stay present and selectable but hold nothing, which must give another message than
    // a card without the application.
    for (auto& [fid, ef] : *emptyFiles.gen1) ef.data.clear();

    // 510 is twice 255, so the read at 0x01FE must still be sent. Of 40,000 bytes, the last even
    // read starts at 128 * 255 = 32,640; the next offset, 32,895 or 0x807F, no longer fits 15 bits
    // and goes out in the data of the odd instruction 0xB1.
    const Case cases[] = {
        {"first generation only", gen1, ""},
        {"second generation only", gen2Only, ""},
        {"EF of 510 bytes", withEf(gen1, 0x0521, 510), "", {{0x00, 0xB0, 0x01, 0xFE, 0xFF}}},
        {"EF beyond 32,895 bytes",
         withEf(gen1, 0x0504, 40000),
         "",
         {{0x00, 0xB1, 0x00, 0x00, 0x04, 0x54, 0x02, 0x80, 0x7F, 0x00}}},
        {"EF beyond 65,534 bytes", withEf(gen1, 0x0504, 70000), ""},
        {"61xx answers", chunked, ""},
        {"6Cxx answers", wrongLength, ""},
        {"6282 with data", eof, ""},
        {"missing EFs and signature", missing, ""},
        {"card pulled mid-read", pulled, "Karte wurde während des Lesens entfernt."},
        {"no tachograph application", noApplication, "Keine Fahrerkarte erkannt."},
        {"only empty files", emptyFiles, "Karte enthält keine lesbaren Fahrerdaten."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::SimCard& card = reader_->insert(c.script);
        const auto result = readDriverCard(testing::kVirtualReader);
        EXPECT_EQ(messageOf(result), c.message);
        // An unexpected error has already failed the message check, so the bytes are compared only
        // when there are some.
        if (std::holds_alternative<Bytes>(result)) {
            EXPECT_EQ(std::get<Bytes>(result), expectedDownload(c.script));
        }
        for (const Bytes& command : c.commandsSent) EXPECT_TRUE(sent(card.commands(), command));
    }
}

TEST_F(CardReaderTest, ReaderStates) {
    EXPECT_EQ(messageOf(readDriverCard("")), "Kein Kartenleser ausgewählt.");
    // Must come before the first insert of this test: it needs the reader present and empty.
    EXPECT_EQ(messageOf(readDriverCard(testing::kVirtualReader)), "Bitte Fahrerkarte einstecken.");
    EXPECT_EQ(messageOf(readDriverCard("No such reader")), "Karte konnte nicht gelesen werden.");

    reader_->insert(testing::simScriptFromDownload(gen1Card()));
    // A second PC/SC context plays the other program. Its exclusive connection keeps the read from
    // connecting until it is released; 0 is the PC/SC success code.
    platform::PcscContext other;
    ASSERT_EQ(other.establish(), 0u);
    platform::PcscCard exclusive;
    ASSERT_EQ(exclusive.connect(other, testing::kVirtualReader, true), 0u);
    EXPECT_EQ(messageOf(readDriverCard(testing::kVirtualReader)),
              "Karte wird von einer anderen Anwendung verwendet.");
    exclusive.disconnect();
    // The same card reads normally once the other connection is gone, so the refusal came from the
    // sharing alone.
    EXPECT_EQ(messageOf(readDriverCard(testing::kVirtualReader)), "");

    const auto names = listReaders();
    EXPECT_NE(std::find(names.begin(), names.end(), testing::kVirtualReader), names.end());
}


// A read never hangs: a transaction another program holds, or a card that stops answering,
// ends the read with a message once its time limit has passed.
TEST_F(CardReaderTest, AReadEndsWithAMessageAtItsTimeLimit) {
    using Clock = std::chrono::steady_clock;
    ReadLimits limits;
    limits.timeLimit = std::chrono::milliseconds(3000);
    // Ended by this limit: not before it, and well before the default one (30 s). The margin is
    // what a loaded machine may take to notice and return, not a speed goal.
    const auto limitPassed = [&](Clock::time_point start) {
        const auto took = Clock::now() - start;
        // With the 3 s limit this accepts from 3 s up to just under 23 s, still short of the
        // default 30 s. The lambda sees limits by reference, so it has to be used before the limit
        // is changed further down.
        return took >= limits.timeLimit && took < limits.timeLimit + std::chrono::seconds(20);
    };

    reader_->insert(testing::simScriptFromDownload(gen1Card()));
    {
        platform::PcscContext other;
        ASSERT_EQ(other.establish(), 0u);
        platform::PcscCard holder;
        // A shared connection lets the read connect as well; it is the open transaction that then
        // holds it up.
        ASSERT_EQ(holder.connect(other, testing::kVirtualReader, false), 0u);
        ASSERT_EQ(holder.beginTransaction(), 0u);
        const auto start = Clock::now();
        EXPECT_EQ(messageOf(readDriverCard(testing::kVirtualReader, limits)),
                  "Karte wird von einer anderen Anwendung verwendet.");
        EXPECT_TRUE(limitPassed(start));
        holder.endTransaction();
    }

    auto silent = testing::simScriptFromDownload(gen1Card());
    // The card answers at first and then falls silent, so the limit has to work in the middle of a
    // read, not just at its start.
    silent.silentAfter = 20;
    reader_->insert(silent);
    const auto start = Clock::now();
    EXPECT_EQ(messageOf(readDriverCard(testing::kVirtualReader, limits)),
              "Der Kartenleser antwortet nicht.");
    EXPECT_TRUE(limitPassed(start));

    // Asked to stop, a read ends at once.
    reader_->insert(silent);
    // Five minutes is far beyond the 20 s allowed below, so only the cancel request can end this
    // read in time.
    limits.timeLimit = std::chrono::minutes(5);
    const auto asked = Clock::now() + std::chrono::milliseconds(500);
    // The callback starts to return true half a second from now, while the read is under way. It
    // refers to a local that outlives the call.
    limits.cancelled = [&] { return Clock::now() >= asked; };
    EXPECT_EQ(messageOf(readDriverCard(testing::kVirtualReader, limits)), "Kartenlesen fehlgeschlagen.");
    EXPECT_LT(Clock::now() - asked, std::chrono::seconds(20));
}

}  // namespace
}  // namespace ddd::cardreader
