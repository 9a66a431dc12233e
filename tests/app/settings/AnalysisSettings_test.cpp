#include "ddd/app/settings/AnalysisSettings.h"

#include <gtest/gtest.h>

#include "ddd/app/settings/SettingsStore.h"
#include "ddd/report/model/BuildOptions.h"
#include "ddd/report/model/SourceFacts.h"
#include "tests/support/CardWriter.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"

namespace ddd::report {
namespace {

using namespace ddd::testing;

// Settings in a folder of their own and one synthetic card download.
class AnalysisEntry : public ::testing::Test {
  protected:
    TempDir temp;
    ScopedEnv appData{"APPDATA", (temp.path() / "appdata").string()};
    std::string card;

    void SetUp() override {
        const Bytes bytes = driverCardDownload(DriverCardSpec{});
        card = temp.write("card.ddd", std::string(bytes.begin(), bytes.end())).string();
    }
    void TearDown() override { setNightWindow({79200, 21600}); }

    static void store(const std::function<void(app::AppSettings&)>& edit) {
        app::AppSettings s;
        edit(s);
        ASSERT_TRUE(app::saveSettings(s));
    }
};

// Every refusal is a German sentence the page translates, never a path or a parser's words.
TEST_F(AnalysisEntry, FailuresOfTheFileList) {
    std::string error;
    EXPECT_EQ(analyseDriverFiles({}, error).error, "Keine lesbare Fahrerkarten-Datei.");

    const Bytes bytes = driverCardDownload(DriverCardSpec{});
    const std::string whole(bytes.begin(), bytes.end());
    // The card download cut in the middle: the refusal says where the missing part begins, never
    // the end the cut record promised (no size of the whole download).
    const std::size_t cutAt = bytes.size() / 2;
    struct Case {
        const char* name;
        std::string path;
        std::string error;
    };
    const Case cases[] = {
        {"missing", (temp.path() / "missing.ddd").string(), "Die Datei kann nicht gelesen werden."},
        {"empty", temp.write("empty.ddd", "").string(), "Die Datei ist leer."},
        {"cut inside a record", temp.write("cut.ddd", whole.substr(0, cutAt)).string(),
         "Die Datei ist abgeschnitten: ein Teil fehlt ab Byte " + std::to_string(cutAt) + "."},
        {"not a card", temp.write("note.ddd", "not a card").string(),
         "Die Fahrerkarten-Datei ist beschädigt und kann nicht ausgewertet werden."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& files : {std::vector<std::string>{c.path}, std::vector<std::string>{card, c.path}}) {
            error.clear();
            const ReportModel model = analyseDriverFiles(files, error);
            // A cut download of the card beside a whole one is set aside and named; alone, and
            // every other failure also beside it, it is refused.
            if (files.size() == 2 && std::string(c.name) == "cut inside a record") {
                ASSERT_TRUE(model.ok) << model.error;
                ASSERT_EQ(model.sources.size(), 2u);
                EXPECT_EQ(model.sources[0].state, SourceState::used);
                EXPECT_EQ(model.sources[1].state, SourceState::cut);
                EXPECT_EQ(model.sources[1].name, "cut.ddd");
                continue;
            }
            EXPECT_FALSE(model.ok);
            EXPECT_EQ(model.error, c.error);
            EXPECT_EQ(model.error.find(temp.path().string()), std::string::npos);
        }
    }
}

TEST_F(AnalysisEntry, SettingsReachTheModel) {
    store([](app::AppSettings& s) {
        s.ruleSet = "ch_arv1";
        s.nightStartMin = 1380;
        s.nightEndMin = 300;
    });
    const ReportModel model = analyseWithSettings({card});
    ASSERT_TRUE(model.ok) << model.error;
    EXPECT_EQ(model.ruleSet, RuleSet::arv1);
    EXPECT_EQ(nightWindow(), std::make_pair(std::int64_t{82800}, std::int64_t{18000}));
    EXPECT_EQ(buildOptionsFromSettings().ruleSet, RuleSet::arv1);
}

TEST_F(AnalysisEntry, ScanFolderOnlyForOneFileWithSearchConfigured) {
    store([](app::AppSettings& s) { s.scanWholeDisk = false; });
    EXPECT_EQ(analyseWithSettings({card}).scanFolder, "");

    store([](app::AppSettings& s) {
        s.scanWholeDisk = false;
        s.cardRoots = {"/cards"};
    });
    EXPECT_EQ(analyseWithSettings({card}).scanFolder, temp.path().string());

    store([](app::AppSettings&) {});  // whole-disk scanning is on by default
    EXPECT_EQ(analyseWithSettings({card}).scanFolder, temp.path().string());
    const ReportModel two = analyseWithSettings({card, card});
    EXPECT_TRUE(two.ok) << two.error;
    EXPECT_EQ(two.scanFolder, "");
    // Also when the analysis fails.
    const std::string missing = (temp.path() / "missing.ddd").string();
    EXPECT_EQ(analyseWithSettings({missing}).scanFolder, temp.path().string());
}

}  // namespace
}  // namespace ddd::report
