// New strips from plug-ins and from instrument files.
#include "DocumentFixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "host/engine/Audio.h"
#include "host/model/AddInstrument.h"
#include "host/model/PluginTrust.h"
#include "host/model/Project.h"

using namespace docfix;

namespace {

// Stands in for the project's host: it counts relayouts, hands out its own preset slots and
// answers the level-off setting from a field, so that a test can flip that setting between two
// loads.
struct Host : CProjectHostDefaults {
    bool levelOff = false;
    int relayouts = 0;
    ProjectPresets presets;
    ProjectPresets& Presets() override { return presets; }
    void Relayout() override { ++relayouts; }
    bool LevelOffWhenLoadingInstrument() override { return levelOff; }
};

int g_asked = 0;
// Refuses each plug-in question and counts it, so a test can tell a plug-in refused after a
// question from one refused without any.
bool AnswerNo(const char*)
{
    ++g_asked;
    return false;
}

class AddInstrument : public ::testing::Test {
  protected:
    void SetUp() override
    {
        SetHostGuiThread();
        SetAudio(&audio);
        previousHost = SetProjectHost(&host);
        previousQuestion = SetPluginQuestion(AnswerNo);
        g_asked = 0;
        host.presets.slots = 3;
        dir = std::filesystem::temp_directory_path() / "kova-add-instrument";
        std::filesystem::create_directories(dir);
    }
    // The song is cleared while the host and the audio object are still installed, and retired
    // objects are freed before the audio pointer goes null. The fakes in libs outlive all of this,
    // since members are destroyed only after TearDown.
    void TearDown() override
    {
        host.ClearSong(true);
        SetPluginQuestion(previousQuestion);
        SetProjectHost(previousHost);
        FreeAllRetired();
        SetAudio(nullptr);
        std::filesystem::remove_all(dir);
    }
    // Binary mode keeps the CR LF pairs of the text as given on platforms that would otherwise
    // translate line ends.
    std::string Write(const char* name, const std::string& text)
    {
        std::string path = (dir / name).string();
        FILE* f = std::fopen(path.c_str(), "wb");
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
        return path;
    }

    QuietShell shell;
    FakeLibraries libs;
    CAudio audio;
    Host host;
    IProjectHost* previousHost = nullptr;
    PluginQuestion previousQuestion = nullptr;
    std::filesystem::path dir;
};

} // namespace

TEST_F(AddInstrument, PluginStripsTakeTheirPictureTitleAndPlace)
{
    // An icon of -1 means that the row leaves the picture unchecked. The last path lies outside
    // the fakes' folder, so its library does not open: the strip is still added, with no effect
    // and an empty title.
    struct Row {
        const char* path;
        const char* name;
        int icon;
        bool loads;
    } rows[] = {
        {"C:\\fake\\synth-sampler.dll", "KovaSampler", 7, true},
        {"C:\\fake\\synth-drums.dll", "KovaDrums", 1, true},
        {"C:\\fake\\synth-other.dll", "Other", 3, true},
        {"C:\\fake\\synth-chosen.dll", nullptr, -1, true},
        {"C:\\gone\\synth.dll", nullptr, -1, false}, // stays, empty
    };
    audio.songLength = 96;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path);
        int before = (int)audio.instruments.size();
        CInstrument* s = AddInstrumentFromPlugin(row.path, row.name);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ((int)audio.instruments.size(), before + 1);
        EXPECT_EQ(audio.instruments.back(), s);
        EXPECT_EQ(s->stepNumber, 96);
        EXPECT_EQ(s->presets.size(), 3u);
        if (row.icon >= 0)
            EXPECT_EQ(s->iconIndex, row.icon);
        EXPECT_EQ(s->plugin->effect != nullptr, row.loads);
        EXPECT_STREQ(s->title, row.loads ? "Fake Synth" : "");
    }
    EXPECT_EQ(host.relayouts, 5);
    // The console holds 100 strips at most.
    while (audio.instruments.size() < (size_t)kMaxStrips)
        audio.instruments.push_back(new CInstrument);
    // The console was filled with bare strips up to kMaxStrips, so the add returns null although
    // the path itself would load.
    EXPECT_EQ(AddInstrumentFromPlugin("C:\\fake\\synth.dll", nullptr), nullptr);
}

TEST_F(AddInstrument, InstrumentFileJoinsTheRunningSong)
{
    CInstrument* playing = AddInstrumentFromPlugin("C:\\fake\\synth.dll", nullptr);
    playing->patterns[0]->stepCount = 32;
    playing->selectedPattern = 0;
    playing->playingPattern = 0;
    // This strip has the three presets of a new one plus a fourth, and is saved with them. The
    // strips made from the file must still show three, which tells fresh presets from presets
    // read.
    CInstrument* source = AddInstrumentFromPlugin("C:\\fake\\synth.dll", nullptr);
    source->level = 90.0f;
    source->presets.push_back(new CPreset);
    std::string file = (dir / "Warm Pad.ist").string();
    ASSERT_TRUE(source->SaveFile(file.c_str(), true));
    for (bool levelOff : {false, true}) {
        host.levelOff = levelOff;
        // The count of fakes shows how often the library was entered: a plug-in loaded once to be
        // tried and again to be kept would add two.
        const size_t made = libs.fakes.size();
        CInstrument* s = AddInstrumentFromFile(file.c_str());
        ASSERT_NE(s, nullptr);
        ASSERT_EQ(libs.fakes.size(), made + 1) << "one load of the plug-in";
        EXPECT_EQ(s->plugin->effect, &libs.Last()->effect);
        EXPECT_TRUE(s->plugin->loaded.load());
        EXPECT_STREQ(s->title, "Warm Pad");
        EXPECT_EQ(s->presets.size(), 3u) << "fresh presets, one a slot";
        EXPECT_EQ(s->currentStep, audio.FindLongestPattern());
        EXPECT_EQ(s->restartStep, s->currentStep);
        EXPECT_EQ(s->level, levelOff ? 0.0f : 90.0f);
    }
}

TEST_F(AddInstrument, InstrumentFilesNamingUntrustedPluginsAddNothing)
{
    struct Row {
        const char* what;
        std::string text;
        int asked;
    } rows[] = {
        {"no PLUGIN line", "TITLE;x;\r\n", 0},
        {"a bare name", "PLUGIN;synth.dll;\r\n", 0},
        {"outside the folders: asked, No", "PLUGIN;D:\\downloads\\synth.dll;\r\n", 1},
        {"a path leaving the base folder", "PLUGIN;\\..\\..\\synth.dll;\r\n", 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        g_asked = 0;
        std::string path = Write("x.ist", row.text);
        EXPECT_EQ(AddInstrumentFromFile(path.c_str()), nullptr);
        EXPECT_EQ(g_asked, row.asked);
        EXPECT_TRUE(audio.instruments.empty());
    }
    EXPECT_EQ(AddInstrumentFromFile((dir / "missing.ist").string().c_str()), nullptr);
}

// A file whose plug-in does not load as an instrument adds its strip empty, named after the file:
// the user is told once, and a plug-in loaded to be tried goes at once.
TEST_F(AddInstrument, InstrumentFileWhosePluginDoesNotLoadAddsAnEmptyStripAndSaysSo)
{
    SetPluginAllowedFolders({"C:\\fake\\", "C:\\gone\\"});
    // The rows fail at different points: the first library does not open, the second loads but is
    // an effect, and the third opens with an entry that returns null. Both folders are allowed, so
    // g_asked stays 0 throughout.
    struct Row {
        const char* plugin;
        const char* says; // null: the plug-in's path
    } rows[] = {
        {"C:\\gone\\synth.dll", nullptr},
        {"C:\\fake\\verb.dll", "This plugin is not a synth category !"},
        {"C:\\fake\\synth-null-entry.dll", nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.plugin);
        shell.messages.clear();
        const size_t made = libs.fakes.size();
        std::string path = Write("Lost Pad.ist", std::string("PLUGIN;") + row.plugin + ";\r\nTITLE;x;\r\nPLUGIN;END;\r\n");
        const int relayouts = host.relayouts;
        const size_t strips = audio.instruments.size();
        CInstrument* s = AddInstrumentFromFile(path.c_str());
        ASSERT_NE(s, nullptr);
        ASSERT_EQ(audio.instruments.size(), strips + 1);
        EXPECT_EQ(s->plugin->effect, nullptr);
        EXPECT_STREQ(s->title, "Lost Pad");
        EXPECT_EQ(s->presets.size(), 3u);
        EXPECT_GT(host.relayouts, relayouts);
        ASSERT_EQ(shell.messages.size(), 1u);
        EXPECT_NE(shell.messages[0].find(row.says ? row.says : row.plugin), std::string::npos) << shell.messages[0];
        EXPECT_EQ(shell.messages[0].find("strip was left"), std::string::npos) << "a new strip, not one left as it was";
        // Only the verb.dll row creates a fake, so only there does this loop have something to
        // check; the other two fail before one exists.
        for (size_t k = made; k < libs.fakes.size(); ++k)
            EXPECT_EQ(libs.fakes[k]->Count(effClose), 1) << "the plug-in tried stayed";
        EXPECT_EQ(audio.suspendCount.load(), 0);
    }
    EXPECT_EQ(g_asked, 0);
}
