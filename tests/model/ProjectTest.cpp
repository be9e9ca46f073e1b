// Projects: the writer's records, save -> load -> save, missing and untrusted plug-ins, and the
// checks on song records.
#include "DocumentFixture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "host/engine/Audio.h"
#include "host/engine/Globals.h"
#include "host/model/DocumentExtent.h"
#include "host/model/PluginTrust.h"
#include "host/model/Project.h"
#include "host/model/RecordIO.h"

using namespace docfix;

namespace {

// Every library the song asks for, and the answers to the trust question.
struct OpenLog {
    static std::vector<std::string>& Paths()
    {
        static std::vector<std::string> paths;
        return paths;
    }
    static std::vector<std::string>& Asked()
    {
        static std::vector<std::string> asked;
        return asked;
    }
    static bool& Answer()
    {
        static bool answer = false;
        return answer;
    }
    static bool Question(const char* path)
    {
        Asked().push_back(path);
        return Answer();
    }
};

class Projects : public ::testing::Test {
  protected:
    void SetUp() override
    {
        SetHostGuiThread();
        SetAudio(&audio);
        audio.CreateMasterParams();
        // The song's preset row lives as long as the program: each test starts with a fresh one.
        GetProjectHost()->Presets() = ProjectPresets();
        OpenLog::Paths().clear();
        OpenLog::Asked().clear();
        OpenLog::Answer() = false;
        previousQuestion = SetPluginQuestion(OpenLog::Question);
        SetPluginAllowedFolders({"C:\\fake\\", "C:\\gone\\"});
        logging = {LogOpen, libs.loader.symbol, libs.loader.close};
        SetPluginLibraryLoader(&logging);
        CopyText(GetAppDir(), 260, "C:\\kova\\");
        CopyText(GetPluginInstrumentsDir(), 260, "C:\\kova\\PluginInstruments\\");
        CopyText(GetPluginEffectsDir(), 260, "C:\\kova\\PluginEffects\\");
    }
    void TearDown() override
    {
        GetProjectHost()->ClearSong(true);
        SetPluginLibraryLoader(&libs.loader);
        SetPluginQuestion(previousQuestion);
        SetPluginAllowedFolders({});
        FreeAllRetired();
        SetAudio(nullptr);
    }
    static void* LogOpen(const char* path)
    {
        OpenLog::Paths().push_back(path);
        return FakeLibraries::Open(path);
    }
    CInstrument* AddStrip(const char* path)
    {
        CInstrument* s = new CInstrument;
        CopyText(s->plugin->path, path);
        EXPECT_TRUE(s->plugin->Load(path, kPluginKindInstrument));
        audio.instruments.push_back(s);
        return s;
    }
    static bool LoadAs(CPlugin* p, const char* path, int kind)
    {
        CopyText(p->path, path);
        return p->Load(p->path, kind);
    }
    std::string Save()
    {
        return WrittenBytes([](FILE* f) { EXPECT_TRUE(WriteProject(f)); });
    }
    void Load(const std::string& bytes)
    {
        GetProjectHost()->ClearSong(true);
        FILE* f = StreamOf(bytes);
        EXPECT_TRUE(ReadProject(f));
        std::fclose(f);
    }
    // A song with every kind of record.
    void FillSong()
    {
        audio.tempo = 133.0f;
        audio.masterLevel = 100.0f;
        audio.songLength = 128;
        audio.loopOn = 1.0f;
        audio.loopStart = 16;
        audio.loopEnd = 48;
        audio.crossfade = 40.0f;
        audio.detectorGain = 0.5f;
        for (int k = 0; k < 3; ++k) {
            CInstrument* s = AddStrip("C:\\fake\\synth.dll");
            if (k == 1) {
                EXPECT_TRUE(LoadAs(s->inserts[0], "C:\\fake\\fx.dll", kPluginKindEffect));
                EXPECT_TRUE(LoadAs(s->inserts[1], "C:\\fake\\fx.dll", kPluginKindEffect));
            }
            FillRichStrip(*s, 3 + k, 4);
        }
        EXPECT_TRUE(LoadAs(audio.sendEffects[0], "C:\\fake\\reverb.dll", kPluginKindEffect));
        EXPECT_TRUE(LoadAs(audio.sendEffects[2], "C:\\fake\\delay.dll", kPluginKindEffect));
        EXPECT_TRUE(LoadAs(audio.masterInserts[1], "C:\\fake\\comp.dll", kPluginKindEffect));
        audio.masterInsertOn[1] = 1.0f;
        CParamEvent* e = new CParamEvent;
        e->index = 1;
        audio.sendEffects[0]->params.Assign({e});
        SetPoints(e->songEvents, {{0.0f, 0.25f}, {8.0f, 0.75f}});
        SetPoints(audio.masterParams[0]->songEvents, {{0.0f, 120.0f}, {32.0f, 140.0f}});
        SetPoints(audio.masterParams[1]->songEvents, {{4.0f, 90.0f}});
    }

    QuietShell shell;
    FakeLibraries libs;
    PluginLibraryLoader logging{};
    PluginQuestion previousQuestion = nullptr;
    CAudio audio;
};

} // namespace

TEST_F(Projects, SaveLoadSaveIsByteIdentical)
{
    FillSong();
    std::string first = Save();
    ASSERT_EQ(first.rfind("VERSION;1.5;FILE;\r\nTEMPO;133.000000;\r\nMASTER_LEVEL;100.000000;\r\n", 0), 0u);
    Load(first);
    ASSERT_EQ(audio.instruments.size(), 3u);
    EXPECT_FLOAT_EQ(audio.tempo, 133.0f);
    EXPECT_EQ(audio.loopEnd, 48);
    EXPECT_NE(audio.sendEffects[2]->effect, nullptr);
    EXPECT_EQ(audio.sendEffects[1]->effect, nullptr);
    EXPECT_NE(audio.masterInserts[1]->effect, nullptr);
    EXPECT_EQ(audio.masterParams[0]->songEvents.size(), 2u);
    EXPECT_EQ(audio.instruments[1]->presets.size(), 2u);
    std::string second = Save();
    EXPECT_EQ(first.size(), second.size());
    EXPECT_TRUE(first == second);
    EXPECT_TRUE(OpenLog::Asked().empty());
}

// A save (the autosave while a song plays) lets the render go on: blocks that start while the
// song is written, its plug-ins' chunks taken included, are rendered, none held off as silence.
TEST_F(Projects, SavingNeverHoldsTheRenderOff)
{
    libs.chunks = true;
    FillSong();
    std::atomic<bool> stop{false};
    std::atomic<int> rendered{0}, silent{0};
    std::thread render([&] {
        while (!stop.load()) {
            if (audio.BeginRenderBlock()) {
                ++rendered;
                audio.EndRenderBlock();
            } else {
                ++silent;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    // Each chunk is taken while blocks go on rendering.
    int waits = 0, renderedDuringWaits = 0;
    for (const auto& fake : libs.fakes)
        fake->onGetChunk = [&] {
            ++waits;
            const int from = rendered.load();
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (rendered.load() < from + 2 && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            if (rendered.load() >= from + 2)
                ++renderedDuringWaits;
        };
    std::string saved = Save();
    stop = true;
    render.join();
    for (const auto& fake : libs.fakes)
        fake->onGetChunk = nullptr;
    EXPECT_GT(waits, 0);
    EXPECT_EQ(renderedDuringWaits, waits);
    EXPECT_EQ(silent.load(), 0);
    EXPECT_NE(saved.find("PLUGIN_PRESET;START;"), std::string::npos);
}

// A song whose line ends were all turned into CRs reads as the song it was.
TEST_F(Projects, ASongWithCarriageReturnLineEndsReadsAsItsOwnForm)
{
    FillSong();
    // Without the presets' program images, whose made-up bytes hold CR LF pairs that such a file
    // would not keep either.
    for (CInstrument* s : audio.instruments)
        for (CPreset* p : s->presets)
            DropImages(p);
    const std::string first = Save();
    std::string crOnly;
    for (size_t i = 0; i < first.size(); ++i)
        if (!(first[i] == '\n' && i > 0 && first[i - 1] == '\r'))
            crOnly += first[i];
    FILE* f = StreamOf(crOnly);
    EXPECT_TRUE(MeasureDocument(f, DocumentKind::Song).complete);
    std::fclose(f);
    Load(crOnly);
    EXPECT_EQ(audio.instruments.size(), 3u);
    EXPECT_FLOAT_EQ(audio.tempo, 133.0f);
    EXPECT_TRUE(Save() == first);
}

// The version record also announces the closing record, which ends the song.
TEST_F(Projects, DefaultSongStartsWithVersionAndTempo)
{
    std::string text = Save();
    EXPECT_EQ(text.rfind("VERSION;1.5;FILE;\r\nTEMPO;120.000000;\r\n", 0), 0u);
    EXPECT_EQ(text.substr(text.size() - 11), "FILE;END;\r\n");
    EXPECT_NE(text.find("PRESET_MIDI;0;0;1;\r\n"), std::string::npos);
}

TEST_F(Projects, MissingPluginKeepsItsStripAndWritesItBackUnchanged)
{
    FillSong();
    // The middle strip's library is gone; the send's too.
    CopyText(audio.instruments[1]->plugin->path, "C:\\gone\\synth.dll");
    std::string saved = Save();
    std::string gone = saved;
    size_t at = gone.find("EFFECT_3;C:\\fake\\delay.dll;");
    ASSERT_NE(at, std::string::npos);
    gone.replace(at, std::strlen("EFFECT_3;C:\\fake\\delay.dll;"), "EFFECT_3;C:\\gone\\delay.dll;");
    OpenLog::Paths().clear();
    Load(gone);
    ASSERT_EQ(audio.instruments.size(), 3u);
    EXPECT_NE(audio.instruments[0]->plugin->effect, nullptr);
    EXPECT_EQ(audio.instruments[1]->plugin->effect, nullptr);
    EXPECT_STREQ(audio.instruments[1]->plugin->path, "C:\\gone\\synth.dll");
    EXPECT_NE(audio.instruments[2]->plugin->effect, nullptr);
    // Its block was read as records: its inserts are there.
    EXPECT_NE(audio.instruments[1]->inserts[0]->effect, nullptr);
    for (const std::string& p : OpenLog::Paths())
        EXPECT_TRUE(p == "C:\\fake\\synth.dll" || p == "C:\\gone\\synth.dll" || p == "C:\\fake\\reverb.dll" ||
                    p == "C:\\gone\\delay.dll" || p == "C:\\fake\\comp.dll" || p == "C:\\fake\\fx.dll")
            << p;
    EXPECT_EQ(audio.instruments[2]->presets.size(), 2u);
    EXPECT_TRUE(Save() == gone);
}

// A strip whose library is gone is read whole: what the user changes on it is saved, and when
// Select Plugin gives it a plug-in, the plug-in gets the kept bank and the strip keeps its content.
TEST_F(Projects, AStripWhosePluginIsMissingIsReadWholeAndTakesAPluginLater)
{
    libs.chunks = true;
    FillSong();
    CopyText(audio.instruments[1]->plugin->path, "C:\\gone\\synth.dll");
    const std::string gone = Save();
    Load(gone);
    ASSERT_EQ(audio.instruments.size(), 3u);
    CInstrument* s = audio.instruments[1];
    ASSERT_EQ(s->plugin->effect, nullptr);
    auto expectContent = [this](size_t notesOfPattern0) {
        CInstrument* s = audio.instruments[1];
        EXPECT_STREQ(s->title, "Bass; the \"deep\" one");
        EXPECT_EQ(s->patterns[0]->notes.size(), notesOfPattern0);
        EXPECT_EQ(s->patterns[3]->notes.size(), 4u);
        EXPECT_EQ(s->mixParams[0]->songEvents.size(), 4u);
        ASSERT_EQ(s->plugin->params.size(), 3u);
        EXPECT_EQ(s->plugin->params[1]->index, 3);
        EXPECT_EQ(s->plugin->params[1]->songEvents.size(), 4u);
        EXPECT_EQ(s->plugin->params[0]->patternEvents[2].size(), 4u);
        ASSERT_EQ(s->presets.size(), 2u);
        EXPECT_EQ(s->presets[1]->pluginImageSize, 300);
        EXPECT_EQ(s->presets[1]->pluginParams.size(), 2u);
        EXPECT_EQ(s->presets[1]->patterns[2]->notes.size(), 2u);
        EXPECT_EQ(s->balls[0]->horizontalParams.size(), 2u);
        EXPECT_NE(s->inserts[0]->effect, nullptr);
    };
    expectContent(4);
    EXPECT_TRUE(Save() == gone);

    s->patterns[0]->AddNote(7.0f, 1.0f, 72, 99);
    const std::string edited = Save();
    Load(edited);
    s = audio.instruments[1];
    expectContent(5);
    EXPECT_EQ(s->patterns[0]->notes.Items().back()->key, 72);

    ASSERT_TRUE(s->SelectStripPlugin("C:\\fake\\synth.dll"));
    ASSERT_NE(s->plugin->effect, nullptr);
    FakeEffect* fake = libs.Last();
    EXPECT_EQ(fake->setChunk, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8})) << "the kept bank was offered";
    expectContent(5);
    const std::string selected = Save();
    Load(selected);
    EXPECT_NE(audio.instruments[1]->plugin->effect, nullptr);
    expectContent(5);
    // The song is the one saved before the library went, with the new note.
    std::string expected = edited;
    const std::string from = "PLUGIN;C:\\gone\\synth.dll;", to = "PLUGIN;C:\\fake\\synth.dll;";
    expected.replace(expected.find(from), from.size(), to);
    EXPECT_TRUE(selected == expected);
}

// A console holds 100 strips: the reader says how many more the song held (a save would lose them).
TEST_F(Projects, StripsBeyondTheHundredthAreLeftOutAndTold)
{
    AddStrip("C:\\fake\\synth.dll");
    const std::string one = Save();
    const size_t from = one.find("PLUGIN;C:"), to = one.find("PLUGIN;END;\r\n") + std::strlen("PLUGIN;END;\r\n");
    ASSERT_LT(from, to);
    for (int extra : {0, 1, 7}) {
        SCOPED_TRACE(extra);
        std::string song = one.substr(0, from);
        for (int k = 0; k < kMaxStrips + extra; ++k)
            song += one.substr(from, to - from);
        song += one.substr(to);
        shell.messages.clear();
        Load(song);
        EXPECT_EQ(audio.instruments.size(), (size_t)kMaxStrips);
        if (extra == 0) {
            EXPECT_TRUE(shell.messages.empty());
            continue;
        }
        ASSERT_EQ(shell.messages.size(), 1u);
        EXPECT_NE(shell.messages[0].find(std::to_string(extra) + (extra == 1 ? " strip " : " strips ")),
                  std::string::npos)
            << shell.messages[0];
    }
}

// A song cut short shows it: an open block, a raw run the file does not hold, or a last line
// without its end. The question says how much can be read; a whole song asks nothing.
TEST_F(Projects, ACutSongIsFoundAndTheQuestionSaysWhatCanBeRead)
{
    FillSong();
    const std::string song = Save();
    auto measure = [](const std::string& bytes) {
        FILE* f = StreamOf(bytes);
        DocumentExtent e = MeasureDocument(f, DocumentKind::Song);
        EXPECT_EQ(std::ftell(f), 0L) << "the stream is put back";
        std::fclose(f);
        return e;
    };
    DocumentExtent whole = measure(song);
    EXPECT_TRUE(whole.complete);
    EXPECT_EQ(whole.strips, 3);
    EXPECT_EQ(whole.notes, 16 * (3 + 4 + 5));
    EXPECT_TRUE(measure(song.substr(0, song.size() - 1)).complete) << "only the last LF is gone";
    FILE* f = StreamOf(song);
    EXPECT_TRUE(AcceptDocumentExtent(f, DocumentKind::Song));
    std::fclose(f);
    EXPECT_TRUE(shell.questions.empty());

    // Every cut is found: inside a line, and after any line end, between strips and after the
    // last one as well (the closing record is missing). So is every cut of the demo songs.
    const size_t firstStrip = song.find("\r\nPLUGIN;C:") + 2;
    std::vector<std::pair<std::string, std::string>> songs = {{"saved", song}};
    for (const char* demo : {"HouseMusic", "HouseYa", "Siren", "Tempo100", "BassDrums"}) {
        std::ifstream in(std::string(KOVA_DEMO_DIR) + "/" + demo + ".prg", std::ios::binary);
        songs.push_back({demo, std::string(std::istreambuf_iterator<char>(in), {})});
    }
    for (const auto& [name, bytes] : songs) {
        ASSERT_GT(bytes.size(), 1000u) << name;
        ASSERT_TRUE(measure(bytes).complete) << name;
        int missed = 0, cuts = 0;
        const size_t sample = name == "saved" ? 31 : 1; // the demo songs are cut at every byte
        for (size_t cut = 1; cut + 1 < bytes.size(); ++cut) {
            if (bytes[cut - 1] != '\n' && cut % sample != 0)
                continue; // every line end, and a sample of the rest
            ++cuts;
            if (measure(bytes.substr(0, cut)).complete)
                ++missed;
        }
        EXPECT_EQ(missed, 0) << name << ": " << missed << " of " << cuts << " cuts read as whole";
    }
    // A song of the older form, without the closing record, reads to its end as before: a cut
    // after a strip's end shows nothing.
    std::string older = song.substr(0, song.size() - std::strlen("FILE;END;\r\n"));
    older.replace(0, std::strlen("VERSION;1.5;FILE;"), "VERSION;1.5;");
    EXPECT_TRUE(measure(older).complete);
    EXPECT_TRUE(measure(older.substr(0, older.rfind("PLUGIN;END;\r\n") + 13)).complete);
    EXPECT_FALSE(measure(older.substr(0, older.rfind("PATTERNS;END;\r\n"))).complete);
    // Cut after the second strip's patterns: two strips begun, the second cut short.
    const size_t second = song.find("\r\nPLUGIN;C:", firstStrip) + 2;
    const size_t cut = song.find("PATTERNS;END;\r\n", second);
    DocumentExtent e = measure(song.substr(0, cut));
    EXPECT_FALSE(e.complete);
    EXPECT_EQ(e.strips, 2);
    EXPECT_TRUE(e.lastStripCut);
    EXPECT_EQ(e.notes, 16 * (3 + 4));
    f = StreamOf(song.substr(0, cut));
    EXPECT_FALSE(AcceptDocumentExtent(f, DocumentKind::Song)) << "answered No";
    std::fclose(f);
    ASSERT_EQ(shell.questions.size(), 1u);
    EXPECT_NE(shell.questions[0].find("song file is incomplete"), std::string::npos);
    EXPECT_NE(shell.questions[0].find("2 strips (the last one cut short), 112 notes"), std::string::npos)
        << shell.questions[0];
    // A bank whose bytes are cut: the raw run is short.
    const size_t bank = song.find("PRESET_SIZE;");
    ASSERT_NE(bank, std::string::npos);
    EXPECT_FALSE(measure(song.substr(0, song.find("\r\n", bank) + 4)).complete);
}

// An insert whose library is gone, in a strip whose plug-in loads: its bank, its automated
// parameters and their events come back on the next save, until another insert takes its place.
TEST_F(Projects, MissingInsertKeepsItsRecordsAndWritesThemBack)
{
    FillSong();
    std::string saved = Save();
    const std::string loaded = "INSERT1_PLUGIN;C:\\fake\\fx.dll;", gone = "INSERT1_PLUGIN;C:\\gone\\fx.dll;";
    size_t at = saved.find(loaded);
    ASSERT_NE(at, std::string::npos);
    std::string text = saved;
    text.replace(at, loaded.size(), gone);
    ASSERT_NE(text.find("INSERT1_EVENT_PARAM;2;", at), std::string::npos);
    ASSERT_NE(text.find("INSERT_PARAM_EVENTS_1;START;\r\nPARAM_EVENTS;0;", at), std::string::npos);
    Load(text);
    ASSERT_EQ(audio.instruments.size(), 3u);
    CInstrument* s = audio.instruments[1];
    EXPECT_NE(s->plugin->effect, nullptr);
    EXPECT_EQ(s->inserts[0]->effect, nullptr);
    EXPECT_STREQ(s->inserts[0]->path, "C:\\gone\\fx.dll");
    EXPECT_NE(s->inserts[1]->effect, nullptr);
    EXPECT_TRUE(Save() == text);
    // A second load of the same song keeps it again.
    Load(Save());
    EXPECT_TRUE(Save() == text);
    // Another insert in the slot: the kept records go with the old path.
    s = audio.instruments[1];
    ASSERT_TRUE(LoadAs(s->inserts[0], "C:\\fake\\fx.dll", kPluginKindEffect));
    std::string replaced = Save();
    EXPECT_EQ(replaced.find("C:\\gone\\fx.dll"), std::string::npos);
    EXPECT_NE(replaced.find(loaded), std::string::npos);
    EXPECT_EQ(replaced.find("INSERT1_EVENT_PARAM;"), std::string::npos) << "the new insert automates nothing yet";
}

// A send and a master insert whose libraries are gone are kept, and show as such, until their
// slots are emptied (the slot menu's Remove clears the wrapper's path): then their records go.
TEST_F(Projects, MissingSendAndMasterInsertAreKeptUntilTheirSlotsAreEmptied)
{
    FillSong();
    std::string text = Save();
    for (std::string key : {"EFFECT_3;C:\\fake\\delay.dll;", "MASTER_INSERT2_PLUGIN;C:\\fake\\comp.dll;"}) {
        size_t at = text.find(key);
        ASSERT_NE(at, std::string::npos) << key;
        text.replace(at + key.find("fake"), 4, "gone");
    }
    Load(text);
    EXPECT_TRUE(IsKeptProjectSlot(audio.sendEffects[2]));
    EXPECT_TRUE(IsKeptProjectSlot(audio.masterInserts[1]));
    EXPECT_FALSE(IsKeptProjectSlot(audio.sendEffects[0])) << "loaded";
    EXPECT_FALSE(IsKeptProjectSlot(audio.sendEffects[1])) << "empty";
    EXPECT_FALSE(IsKeptProjectSlot(audio.instruments[0]->plugin));
    ForgetUnusedKeptSlots();
    EXPECT_TRUE(Save() == text) << "nothing emptied: everything kept";
    audio.sendEffects[2]->path[0] = 0;
    ForgetUnusedKeptSlots();
    EXPECT_FALSE(IsKeptProjectSlot(audio.sendEffects[2]));
    std::string saved = Save();
    EXPECT_EQ(saved.find("EFFECT_3;"), std::string::npos);
    EXPECT_EQ(saved.find("EFFECT_PRESET_3;"), std::string::npos);
    EXPECT_NE(saved.find("MASTER_INSERT2_PLUGIN;C:\\gone\\comp.dll;"), std::string::npos);
    // The kept records do not come back with the path.
    CopyText(audio.sendEffects[2]->path, "C:\\gone\\delay.dll");
    EXPECT_FALSE(IsKeptProjectSlot(audio.sendEffects[2]));
    audio.sendEffects[2]->path[0] = 0;
    audio.masterInserts[1]->path[0] = 0;
    ForgetUnusedKeptSlots();
    EXPECT_EQ(Save().find("MASTER_INSERT2_"), std::string::npos);
}

// A song as the program makes it, before anything was loaded: one ball a strip, empty presets,
// the strip's own step number.
TEST_F(Projects, FreshSongRoundTripIsByteIdentical)
{
    for (int k = 0; k < 2; ++k) {
        CInstrument* s = AddStrip("C:\\fake\\synth.dll");
        ASSERT_EQ(s->balls.size(), 1u);
        s->stepNumber = 64;
        for (int p = 0; p < 3; ++p)
            s->presets.push_back(new CPreset);
        s->patterns[0]->AddNote(2.0f, 1.0f, 60, 100);
    }
    audio.instruments[1]->StorePreset(audio.instruments[1]->presets[1]);
    std::string first = Save();
    Load(first);
    ASSERT_EQ(audio.instruments.size(), 2u);
    EXPECT_EQ(audio.instruments[0]->balls.size(), kBallsAfterReading);
    EXPECT_EQ(audio.instruments[0]->presets[0]->balls.size(), kBallsAfterReading);
    std::string second = Save();
    EXPECT_EQ(first.size(), second.size());
    EXPECT_TRUE(first == second);
}

// The preset slots come from the first strip, also when its plug-in is gone (its presets are read).
TEST_F(Projects, PresetSlotsSkipAStripWhosePluginIsMissing)
{
    for (int k = 0; k < 2; ++k) {
        CInstrument* s = AddStrip("C:\\fake\\synth.dll");
        for (int p = 0; p < 3; ++p)
            s->presets.push_back(new CPreset);
    }
    CopyText(audio.instruments[0]->plugin->path, "C:\\gone\\synth.dll");
    Load(Save());
    ASSERT_EQ(audio.instruments.size(), 2u);
    EXPECT_EQ(audio.instruments[0]->plugin->effect, nullptr);
    EXPECT_EQ(GetProjectHost()->Presets().slots, 3);
    // It holds its own presets, written back.
    EXPECT_EQ(audio.instruments[0]->presets.size(), 3u);
    const std::string first = Save();
    Load(first);
    EXPECT_TRUE(Save() == first);
    size_t adds = 0;
    for (size_t at = first.find("PRESET_ADD;"); at != std::string::npos; at = first.find("PRESET_ADD;", at + 1))
        ++adds;
    EXPECT_EQ(adds, 6u);
}

TEST_F(Projects, LibraryOutsideTheAllowedFoldersAsksAndNoLoadsNothing)
{
    FillSong();
    std::string text = Save();
    size_t at = text.find("PLUGIN;C:\\fake\\synth.dll;");
    ASSERT_NE(at, std::string::npos);
    text.replace(at, std::strlen("PLUGIN;C:\\fake\\synth.dll;"), "PLUGIN;D:\\downloads\\synth.dll;");
    OpenLog::Paths().clear();
    Load(text);
    ASSERT_EQ(OpenLog::Asked().size(), 1u);
    EXPECT_EQ(OpenLog::Asked()[0], "D:\\downloads\\synth.dll");
    for (const std::string& p : OpenLog::Paths())
        EXPECT_EQ(p.find("D:\\"), std::string::npos) << p;
    ASSERT_EQ(audio.instruments.size(), 3u);
    EXPECT_EQ(audio.instruments[0]->plugin->effect, nullptr);
}

TEST_F(Projects, DocumentPluginTrustTable)
{
    struct Row {
        const char* stored;
        PluginTrust trust;
        const char* loads;
    } rows[] = {
        {"C:\\fake\\synth.dll", PluginTrust::Silent, "C:\\fake\\synth.dll"},
        {"c:/FAKE/synth.dll", PluginTrust::Silent, "c:/FAKE/synth.dll"},
        {"\\PluginInstruments\\KovaDrums.dll", PluginTrust::Silent, "C:\\kova\\PluginInstruments\\KovaDrums.dll"},
        {"\\PluginInstruments\\..\\..\\x.dll", PluginTrust::Refuse, ""},
        // Elsewhere under the base folder (where a downloaded song unpacks): asked about.
        {"\\Programs\\evil.dll", PluginTrust::Ask, "C:\\kova\\Programs\\evil.dll"},
        {"/Instruments/sub/evil.dll", PluginTrust::Ask, "C:\\kova\\Instruments/sub/evil.dll"},
        {"\\PluginEffects\\sub\\fx.dll", PluginTrust::Silent, "C:\\kova\\PluginEffects\\sub\\fx.dll"},
        {"\\fake.dll", PluginTrust::Ask, "C:\\kova\\fake.dll"},
        {"C:\\fake\\..\\evil\\x.dll", PluginTrust::Refuse, ""},
        {"C:\\kova\\PluginEffects\\KovaReverb.dll", PluginTrust::Silent, "C:\\kova\\PluginEffects\\KovaReverb.dll"},
        {"E:\\elsewhere\\x.dll", PluginTrust::Ask, "E:\\elsewhere\\x.dll"},
        {"\\\\server\\share\\x.dll", PluginTrust::Ask, "\\\\server\\share\\x.dll"},
        {"x.dll", PluginTrust::Refuse, ""},
        {"sub\\x.dll", PluginTrust::Refuse, ""},
        {"", PluginTrust::Refuse, ""},
    };
    for (const Row& row : rows) {
        std::string out;
        EXPECT_EQ(ResolveDocumentPlugin(row.stored, out), row.trust) << row.stored;
        EXPECT_EQ(out, row.loads) << row.stored;
    }
    // A folder chosen through the plug-in dialog loads silently from then on, also when a song
    // names it relative to the base folder.
    std::string out;
    EXPECT_TRUE(AllowPluginFolderOf("C:\\kova\\MyPlugins\\x.dll"));
    EXPECT_EQ(ResolveDocumentPlugin("\\MyPlugins\\x.dll", out), PluginTrust::Silent);
    EXPECT_EQ(out, "C:\\kova\\MyPlugins\\x.dll");
    EXPECT_TRUE(AllowPluginFolderOf("E:\\elsewhere\\x.dll"));
    EXPECT_FALSE(AllowPluginFolderOf("E:\\Elsewhere\\y.dll"));
    EXPECT_EQ(ResolveDocumentPlugin("E:\\elsewhere\\x.dll", out), PluginTrust::Silent);
    EXPECT_EQ(SplitPluginFolders(JoinPluginFolders(PluginAllowedFolders())), PluginAllowedFolders());
}

TEST_F(Projects, SongRecordsAreChecked)
{
    AddStrip("C:\\fake\\synth.dll");
    std::string head = Save();
    head = head.substr(0, head.find("PLUGIN;"));
    struct Row {
        const char* lines;
        const char* what;
    } rows[] = {
        {"TEMPO;0;\r\nMASTER_LEVEL;500;\r\nCROSSFADE;-3;\r\n", "ranges"},
        {"PRESET_MIDI;5;60;\r\nMASTER_MIX_EVENTS;9;1;2;\r\nMASTER_MIX_EVENTS;1;2;50;7;\r\n", "short and odd"},
        {"SONG_MODE;1.000000;\r\nPLAYLIST_STEP_NUMBER;-4;\r\nLOOP_END;99999999;\r\n", "song mode and steps"},
        {"TEMPO;nan;\r\nMASTER_LEVEL;inf;\r\nPRESET_SELECTED;5;\r\n", "not finite"},
    };
    for (const Row& row : rows) {
        Load(head + row.lines);
        SCOPED_TRACE(row.what);
        EXPECT_GE(audio.tempo, 10.0f);
        EXPECT_LE(audio.tempo, 240.0f);
        EXPECT_GE(audio.masterLevel, 0.0f);
        EXPECT_LE(audio.masterLevel, 127.0f);
        EXPECT_GE(audio.crossfade, 0.0f);
        EXPECT_GE(audio.songLength, 1);
        EXPECT_LE(audio.loopEnd, 65536);
    }
    // The song mode follows the file.
    Load(head + "SONG_MODE;1.000000;\r\n");
    EXPECT_EQ(audio.songMode, 1.0f);
    Load(head + "SONG_MODE;0.000000;\r\n");
    EXPECT_EQ(audio.songMode, 0.0f);
    // Master events: an odd value is dropped, an unknown parameter skipped.
    Load(head + "MASTER_MIX_EVENTS;1;2;50;7;\r\nMASTER_MIX_EVENTS;9;1;2;\r\n");
    ASSERT_EQ(audio.masterParams[1]->songEvents.size(), 1u);
    EXPECT_FLOAT_EQ(audio.masterParams[1]->songEvents[0]->time, 2.0f);
    // A short PRESET_MIDI leaves the settings.
    GetProjectHost()->Presets().midiChannel = 3;
    Load(head + "PRESET_MIDI;5;60;\r\n");
    EXPECT_EQ(GetProjectHost()->Presets().midiChannel, 0); // the head's own record
}

TEST_F(Projects, SelectedPresetIsClampedByTheFirstStrip)
{
    CInstrument* s = AddStrip("C:\\fake\\synth.dll");
    for (int k = 0; k < 3; ++k)
        s->presets.push_back(new CPreset);
    std::string text = Save();
    text.replace(text.find("PRESET_SELECTED;"), std::strlen("PRESET_SELECTED;0.000000;"), "PRESET_SELECTED;5;");
    Load(text);
    EXPECT_EQ(GetProjectHost()->Presets().selected, 2.0f);
    EXPECT_EQ(GetProjectHost()->Presets().slots, 3);
    for (CPreset* p : audio.instruments[0]->presets)
        delete p;
    audio.instruments[0]->presets.clear();
    Load(Save());
    EXPECT_EQ(GetProjectHost()->Presets().selected, -1.0f);
}

// A host that keeps the preset values elsewhere, as the main window does (each asking fills the
// record from them, ProjectLoaded takes the record back) gets the file's selected preset.
TEST_F(Projects, TheFilesSelectedPresetReachesAHostThatKeepsItElsewhere)
{
    struct WindowHost : CProjectHostDefaults {
        float windowSelected = 0.0f;
        ProjectPresets record;
        ProjectPresets& Presets() override
        {
            record.selected = windowSelected;
            return record;
        }
        void ProjectLoaded() override { windowSelected = record.selected; }
    } window;
    IProjectHost* before = SetProjectHost(&window);
    CInstrument* s = AddStrip("C:\\fake\\synth.dll");
    for (int k = 0; k < 3; ++k)
        s->presets.push_back(new CPreset);
    window.windowSelected = 1.0f;
    std::string text = Save();
    window.windowSelected = 0.0f;
    Load(text);
    EXPECT_EQ(window.windowSelected, 1.0f);
    GetProjectHost()->ClearSong(true);
    SetProjectHost(before);
}

// What File Open checks before it empties the open song for a file.
TEST_F(Projects, OnlyAFileThatStartsAsASongIsTakenForOne)
{
    FillSong();
    std::string saved = Save();
    std::string noise(4096, '\0');
    uint32_t seed = 31;
    for (char& c : noise)
        c = (char)((seed = seed * 1664525u + 1013904223u) >> 24);
    struct Row {
        std::string bytes;
        bool song;
    } rows[] = {
        {saved, true},
        {saved.substr(0, saved.size() / 2), true}, // read as far as it goes, as before
        {"TEMPO;99.000000;\r\n", true},            // a file without its version
        {"\r\n\r\nVERSION;1.5;\r\n", true},
        {saved.substr(0, 4), false},
        {saved.substr(0, 8), false}, // "VERSION;" without its value
        {"", false},
        {noise, false},
        {"TEMPO;fast;\r\nVERSION;x;\r\n", false},
        {std::string(9, '\n') + "A;1;\nB;1;\nC;1;\nD;1;\nE;1;\nF;1;\nG;1;\nH;1;\nVERSION;1.5;\n", false},
    };
    for (const Row& row : rows) {
        FILE* f = StreamOf(row.bytes);
        EXPECT_EQ(LooksLikeProject(f), row.song) << row.bytes.substr(0, 24);
        EXPECT_EQ(std::ftell(f), 0L) << "left at its start";
        std::fclose(f);
    }
}

TEST_F(Projects, FirstRunDemoSongsLoadWithTheirStripsAndNotes)
{
    CopyText(GetAppDir(), 260, "C:\\fake\\synth\\"); // the fakes give synths below a "synth" folder
    struct Demo {
        const char* name;
        float tempo;
    } demos[] = {{"HouseMusic", 124.0f}, {"HouseYa", 126.0f}, {"Siren", 110.0f}, {"Tempo100", 100.0f}, {"BassDrums", 120.0f}};
    for (const Demo& demo : demos) {
        SCOPED_TRACE(demo.name);
        std::string path = std::string(KOVA_DEMO_DIR) + "/" + demo.name + ".prg";
        FILE* f = std::fopen(path.c_str(), "rb");
        ASSERT_NE(f, nullptr);
        EXPECT_TRUE(MeasureDocument(f, DocumentKind::Song).complete) << "a whole song opens without a question";
        GetProjectHost()->ClearSong(true);
        ASSERT_TRUE(ReadProject(f));
        std::fclose(f);
        EXPECT_FLOAT_EQ(audio.tempo, demo.tempo);
        ASSERT_GE(audio.instruments.size(), 2u);
        for (CInstrument* s : audio.instruments) {
            EXPECT_NE(s->plugin->effect, nullptr) << s->plugin->path;
            EXPECT_GE(s->patterns[0]->notes.size(), 1u) << s->title;
        }
        EXPECT_TRUE(OpenLog::Asked().empty());
        // What the program saves of a demo reads back the same.
        std::string first = Save();
        FILE* saved = StreamOf(first);
        EXPECT_TRUE(MeasureDocument(saved, DocumentKind::Song).complete);
        std::fclose(saved);
        Load(first);
        EXPECT_TRUE(Save() == first);
    }
}
