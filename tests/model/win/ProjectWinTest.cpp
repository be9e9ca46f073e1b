// A project with our plug-ins under wine: save -> load -> save is byte-identical, the loaded song
// sounds the same, and a missing plug-in keeps its strip and is written back unchanged.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "common/BoundedText.h"
#include "host/engine/Audio.h"
#include "host/engine/Globals.h"
#include "host/engine/HostShell.h"
#include "host/engine/Plugin.h"
#include "host/model/Instrument.h"
#include "host/model/PluginTrust.h"
#include "host/model/Project.h"

#include "common/win/UiSeam.h"
#include "tests/engine/win/RenderEngine.h"
#include "tests/model/DocumentFixture.h"

namespace {

using renderengine::Rms;
using renderengine::WindowsPath;

// Takes whole songs through the project file with real plug-in libraries. Each test loads a song
// file into a fresh Engine and checks the strips, the rendered sound, the bytes written back or
// the questions asked. Strip, LoadEffect, Notes and Automate build a song, while Save, Load and
// ReadAll move it to and from disk. An Engine lives in its own block, so its song is cleared
// before the next one starts. The allowed plug-in folders, the base folders and the UI answerer
// outlive an Engine, so a test sets those it depends on before it loads.
constexpr int kFrames = 44100 * 2;

// The song is cleared as the program clears it.
struct Engine : renderengine::RenderEngine {
    // This body runs before the base class is torn down, so the song is cleared while the engine's
    // audio still exists.
    ~Engine() { GetProjectHost()->ClearSong(true); }
    // A strip as the program makes it: one ball, the main window's preset slots.
    CInstrument* Strip(const std::string& dll, int presetSlots)
    {
        CInstrument* s = new CInstrument(presetSlots);
        // EXPECT and not ASSERT: a fatal assertion can only be used in a function returning void,
        // and this one returns the strip.
        EXPECT_TRUE(AddStrip(s, dll)) << dll;
        return s;
    }
};

bool LoadEffect(CPlugin* p, const std::string& dll)
{
    // Load is handed the plug-in's own path buffer, so the path has to be copied in first.
    CopyText(p->path, dll.c_str());
    return p->Load(p->path, kPluginKindEffect);
}

std::string ReadAll(const std::string& path)
{
    // Binary mode keeps each \r\n as stored; text mode would fold it to \n and hide a difference
    // in line ends. A file that cannot be opened reads as an empty string, which is why the caller
    // asserts that the first file is not empty.
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool Save(const std::string& path)
{
    // WriteProject is not called when the file cannot be opened. The file is closed whether or not
    // the write succeeded, so it can be read again right after.
    FILE* f = std::fopen(path.c_str(), "wb");
    bool ok = f && WriteProject(f);
    if (f)
        std::fclose(f);
    return ok;
}

bool Load(const std::string& path)
{
    // Closed on success and on failure alike, since Windows does not remove a file that is still
    // open this way and the tests remove theirs at the end.
    FILE* f = std::fopen(path.c_str(), "rb");
    bool ok = f && ReadProject(f);
    if (f)
        std::fclose(f);
    return ok;
}

void Notes(CInstrument* s, int first, int step)
{
    s->patterns[0]->stepCount = 16;
    // Positions wrap at 16 and keys stay within the octave above first. With step 3 the positions
    // are 0, 3, 6, 9, 12, 15, 2, 5. With step 4 they repeat after four notes, but the key offsets
    // 0, 5, 10, 3, 8, 1, 6, 11 all differ, so notes sharing a position are still different notes.
    for (int k = 0; k < 8; ++k)
        s->patterns[0]->AddNote((float)(k * step % 16), 1.0f, first + (k * 5) % 12, 100);
}

// Automated parameters of a plug-in: song events on the first, pattern-0 events on the second.
void Automate(CPlugin* p, int songIndex, int patternIndex)
{
    CParamEvent* song = new CParamEvent;
    song->index = songIndex;
    song->target = CParamEvent::kTargetPlugin;
    docfix::SetPoints(song->songEvents, {{0.0f, 0.2f}, {6.0f, 0.6f}, {12.0f, 0.4f}});
    CParamEvent* pattern = new CParamEvent;
    // Callers pass two different indices, so the song events and the pattern events do not drive
    // the same parameter.
    pattern->index = patternIndex;
    pattern->target = CParamEvent::kTargetPlugin;
    docfix::SetPoints(pattern->patternEvents[0], {{0.0f, 0.3f}, {8.0f, 0.7f}});
    p->params.Assign({song, pattern});
}

} // namespace

// Works in stages, each starting from the text of an earlier one. The first engine builds a song,
// saves it to a and renders it; the second loads a, saves to b and renders again, and bytes and
// sound must match. Then a is rewritten with two library names that lead nowhere, loaded and saved
// back. Last, the drum strip gets its library again through the menu.
TEST(ProjectWin, SaveLoadSaveIsIdenticalAndSoundsTheSame)
{
    const std::string synth = WindowsPath(KOVA_SYNTH_DLL), drums = WindowsPath(KOVA_DRUMS_DLL),
                      reverb = WindowsPath(KOVA_REVERB_DLL), flanger = WindowsPath(KOVA_FLANGER_DLL);
    // Loading a song that names a library outside the allowed folders asks the user, and no
    // answerer is installed here for the loads, so the folders are allowed up front.
    for (const std::string& dll : {synth, drums, reverb, flanger})
        AllowPluginFolderOf(dll.c_str());
    const auto dir = std::filesystem::temp_directory_path();
    const std::string a = (dir / "kova-project-a.prg").string(), b = (dir / "kova-project-b.prg").string();
    constexpr int kSlots = 2;
    std::vector<float> original, loaded;
    {
        Engine e;
        e.audio.tempo = 128.0f;
        CInstrument* lead = e.Strip(synth, kSlots);
        lead->plugin->SetProgram(9);
        Notes(lead, 60, 2);
        lead->sendOn[0] = 1.0f;
        lead->sendLevel[0] = 80.0f;
        lead->sendOn[1] = 1.0f;
        lead->sendLevel[1] = 40.0f;
        ASSERT_TRUE(LoadEffect(lead->inserts[0], flanger));
        lead->insertOn[0] = 1.0f;
        // This reverb is written under INSERT2_PLUGIN, the record that is renamed later to make
        // the insert go missing.
        ASSERT_TRUE(LoadEffect(lead->inserts[1], reverb));
        lead->insertOn[1] = 1.0f;
        Automate(lead->plugin, 3, 5);
        Automate(lead->inserts[0], 1, 2);
        // Balls: the first moves the synth and the level, a second is added with a MIDI controller.
        CBall* ball = lead->balls[0];
        ball->x = 20.0f;
        ball->y = 90.0f;
        ball->horizontalParams.Assign({docfix::Assignment(CParamEvent::kTargetPlugin, 4, 10.0f, 100.0f, 0.0f)});
        ball->verticalParams.Assign({docfix::Assignment(CParamEvent::kTargetMix, 0, 40.0f, 120.0f, 0.0f)});
        CBall* second = new CBall;
        second->midiChannel = 2;
        second->horizontalCc = 74;
        second->horizontalParams.Assign({docfix::Assignment(CParamEvent::kTargetInsert1, 1, 0.0f, 64.0f, 0.0f)});
        lead->balls.PushBack(second);
        // The strips fill their presets unevenly: slot 0 here, slot 1 on the drum strip and both
        // on the bass. The file thus has to cope with slots that were stored and slots that were
        // not.
        lead->StorePreset(lead->presets[0]);

        CInstrument* beat = e.Strip(drums, kSlots);
        Notes(beat, 36, 4);
        ASSERT_TRUE(LoadEffect(beat->inserts[0], flanger));
        beat->insertOn[0] = 1.0f;
        Automate(beat->inserts[0], 0, 3);
        beat->sendOn[0] = 1.0f;
        beat->sendLevel[0] = 30.0f;
        beat->StorePreset(beat->presets[1]);

        CInstrument* bass = e.Strip(synth, kSlots);
        bass->plugin->SetProgram(2);
        Notes(bass, 36, 3);
        // Mix parameter 0 gets song events and parameter 1 gets events in pattern 0, so both kinds
        // of automation are also covered for the strip's own controls.
        docfix::SetPoints(bass->mixParams[0]->songEvents, {{0.0f, 100.0f}, {8.0f, 60.0f}});
        docfix::SetPoints(bass->mixParams[1]->patternEvents[0], {{0.0f, -0.5f}, {8.0f, 0.5f}});
        bass->StorePreset(bass->presets[0]);
        bass->StorePreset(bass->presets[1]);
        GetProjectHost()->Presets().selected = 0.0f;

        ASSERT_TRUE(LoadEffect(e.audio.sendEffects[0], reverb));
        ASSERT_TRUE(LoadEffect(e.audio.sendEffects[1], flanger));
        Automate(e.audio.sendEffects[1], 4, 0);
        ASSERT_TRUE(LoadEffect(e.audio.masterInserts[0], flanger));
        // The one insert in the song that is loaded but switched off; the others are on.
        e.audio.masterInsertOn[0] = 0.0f;
        ASSERT_TRUE(LoadEffect(e.audio.masterInserts[1], reverb));
        e.audio.masterInsertOn[1] = 1.0f;
        Automate(e.audio.masterInserts[1], 5, 1);
        docfix::SetPoints(e.audio.masterParams[1]->songEvents, {{0.0f, 110.0f}, {16.0f, 90.0f}});
        // Both engines save first and play afterwards, so the files compare the songs before any
        // automation has run.
        ASSERT_TRUE(Save(a));
        original = e.Play(kFrames);
    }
    {
        Engine e;
        ASSERT_TRUE(Load(a));
        ASSERT_EQ(e.audio.instruments.size(), 3u);
        EXPECT_FLOAT_EQ(e.audio.tempo, 128.0f);
        EXPECT_NE(e.audio.sendEffects[0]->effect, nullptr);
        EXPECT_NE(e.audio.sendEffects[1]->effect, nullptr);
        EXPECT_NE(e.audio.masterInserts[1]->effect, nullptr);
        CInstrument* lead = e.audio.instruments[0];
        EXPECT_NE(lead->inserts[0]->effect, nullptr);
        EXPECT_NE(lead->inserts[1]->effect, nullptr);
        EXPECT_EQ(lead->plugin->params.size(), 2u);
        // Two balls were saved and the loaded strip holds four. The saved ones come first, as the
        // next two checks show, and the second save must still give the same bytes.
        EXPECT_EQ(lead->balls.size(), 4u);
        EXPECT_EQ(lead->balls[0]->horizontalParams.size(), 1u);
        EXPECT_EQ(lead->balls[1]->horizontalCc, 74);
        ASSERT_EQ(lead->presets.size(), (size_t)kSlots);
        EXPECT_NE(lead->presets[0]->pluginImage, nullptr);
        EXPECT_EQ(e.audio.sendEffects[1]->params.size(), 2u);
        ASSERT_TRUE(Save(b));
        loaded = e.Play(kFrames);
    }
    std::string first = ReadAll(a), second = ReadAll(b);
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first.size(), second.size());
    // Comparing inside EXPECT_TRUE keeps a failure from printing both whole files; the check above
    // already reports the two sizes.
    EXPECT_TRUE(first == second);
    ASSERT_EQ(original.size(), loaded.size());
    const double level = Rms(original);
    ASSERT_GT(level, 1e-3) << "the song made no sound";
    std::vector<float> diff(original.size());
    for (size_t i = 0; i < diff.size(); ++i)
        diff[i] = original[i] - loaded[i];
    // The limit is relative: the difference may reach a thousandth of the song's own level, about
    // 60 dB below it. An RMS of 0.2 allows 0.0002. The assertion on the level comes first because
    // two silent renders would prove nothing.
    EXPECT_LT(Rms(diff), level * 1e-3) << "level " << level;

    // The drum machine's library is gone: its strip is read whole, with its insert, and is written
    // back as it was. Then the lead's second insert is gone too: the lead loads without it and
    // keeps its records. The user then points the strip at the drum machine again (strip menu,
    // "Select Plugin", "Load Plugin..."): the song is the one saved before the library went.
    const std::string folder = drums.substr(0, drums.find_last_of('\\') + 1);
    std::string product;
    std::string missing = first;
    // The leading newline ties the key to the start of a record; without it "PLUGIN;" would also
    // match the tail of "INSERT1_PLUGIN;". Both new names go into the drum machine's folder, which
    // is already allowed, so the libraries are missing and not merely asked about.
    for (auto [key, dll, gone] : {std::tuple<std::string, std::string, std::string>{"\nPLUGIN;", drums, "KovaGone.dll"},
                                  {"\nINSERT2_PLUGIN;", reverb, "KovaGoneFx.dll"}}) {
        size_t at = missing.find(key + dll + ";");
        ASSERT_NE(at, std::string::npos) << key;
        // The length leaves out the closing semicolon that the search matched, so it stays in
        // place after the new name.
        missing.replace(at, key.size() + dll.size(), key + folder + gone);
    }
    // The inner search finds the drum strip's record, as the lead's renamed "KovaGoneFx.dll" does
    // not match "KovaGone.dll". Starting there skips the lead's own first insert, which names the
    // same flanger.
    ASSERT_NE(missing.find("INSERT1_PLUGIN;" + flanger + ";", missing.find("KovaGone.dll")), std::string::npos)
        << "the missing strip holds an insert";
    {
        // The block closes the stream, so the whole text is on disk before Load opens the file.
        std::ofstream out(a, std::ios::binary);
        out << missing;
    }
    {
        Engine e;
        ASSERT_TRUE(Load(a));
        ASSERT_EQ(e.audio.instruments.size(), 3u);
        EXPECT_NE(e.audio.instruments[0]->plugin->effect, nullptr);
        EXPECT_NE(e.audio.instruments[0]->inserts[0]->effect, nullptr);
        EXPECT_EQ(e.audio.instruments[0]->inserts[1]->effect, nullptr);
        // A missing library costs the strip its effect and nothing else checked here: it keeps its
        // place between the other two, its insert and its eight notes.
        EXPECT_EQ(e.audio.instruments[1]->plugin->effect, nullptr);
        EXPECT_NE(e.audio.instruments[1]->inserts[0]->effect, nullptr) << "the missing strip's block is read";
        EXPECT_EQ(e.audio.instruments[1]->patterns[0]->notes.size(), 8u);
        EXPECT_NE(e.audio.instruments[2]->plugin->effect, nullptr);
        EXPECT_EQ(GetProjectHost()->Presets().slots, kSlots);
        ASSERT_TRUE(Save(b));
        // The names that could not be loaded are written back as they were read, so the result
        // equals the edited text and not the first file.
        EXPECT_TRUE(ReadAll(b) == missing);

        // The second insert of the lead is still missing: the song saved before it went names it.
        struct SelectDrums : IUiAnswerer {
            std::string dll;
            int OnMessageBox(HWND, const char*, const char*, UINT) override { return IDNO; }
            INT_PTR OnDialog(HINSTANCE, const char*, HWND, DLGPROC, LPARAM) override { return 0; }
            int OnPopupMenu(HMENU, UINT, int, int, HWND) override { return 8192; } // "Load Plugin..."
            bool OnFileDialog(OPENFILENAMEA* ofn, bool) override
            {
                CopyText(ofn->lpstrFile, ofn->nMaxFile, dll.c_str());
                return true;
            }
        } answer;
        answer.dll = drums;
        IUiAnswerer* previous = UiSetAnswerer(&answer);
        // The command runs to its end through the answerer: the popup menu returns the "Load
        // Plugin..." entry, then the file dialog returns the drum machine's path.
        e.audio.instruments[1]->RunMenuCommand(CInstrument::kMenuSelectPlugin, {}, {});
        UiSetAnswerer(previous);
        EXPECT_NE(e.audio.instruments[1]->plugin->effect, nullptr);
        // Copied out while the engine is alive, because the expected title is built after the
        // strip is gone.
        product = e.audio.instruments[1]->plugin->product;
        ASSERT_TRUE(Save(b));
    }
    // The strip had no title of its own: it takes the plug-in's name, as Select Plugin gives it.
    std::string expected = missing;
    // The search text spans the path and the empty title together, so the title replaced is the
    // drum strip's and not that of another untitled strip.
    const std::string named = "\nPLUGIN;" + folder + "KovaGone.dll;\r\nTITLE;;";
    size_t at = expected.find(named);
    ASSERT_NE(at, std::string::npos);
    // Nothing else changes in the expected text; the lead's second insert keeps its missing name.
    expected.replace(at, named.size(), "\nPLUGIN;" + drums + ";\r\nTITLE;" + product + ";");
    const std::string reselected = ReadAll(b);
    // Finds the first differing byte for the failure message, stopping at the end of the shorter
    // text.
    size_t differ = 0;
    while (differ < reselected.size() && differ < expected.size() && reselected[differ] == expected[differ])
        ++differ;
    // Prints up to 400 bytes starting 200 before the difference: byte 1000 shows 800 to 1199.
    // Nearer the start the excerpt begins at 0, since the unsigned subtraction would wrap to a
    // huge offset and substr would throw.
    EXPECT_TRUE(reselected == expected) << "from byte " << differ << ": "
                                        << reselected.substr(differ > 200 ? differ - 200 : 0, 400) << "\n-- expected --\n"
                                        << expected.substr(differ > 200 ? differ - 200 : 0, 400);
    std::filesystem::remove(a);
    std::filesystem::remove(b);
}

namespace {
// Answers every message box No and keeps what it asked.
struct AnswerNo : IUiAnswerer {
    std::vector<std::string> asked;
    // The button flags of the latest box, from which the test reads the default button.
    UINT lastType = 0;
    int OnMessageBox(HWND, const char* text, const char*, UINT type) override
    {
        asked.push_back(text ? text : "");
        lastType = type;
        return IDNO;
    }
    INT_PTR OnDialog(HINSTANCE, const char*, HWND, DLGPROC, LPARAM) override { return 0; }
    int OnPopupMenu(HMENU, UINT, int, int, HWND) override { return 0; }
    bool OnFileDialog(OPENFILENAMEA*, bool) override { return false; }
};
} // namespace

// A library in a folder that is not allowed brings up one question. After a No the song still
// loads and the strip is kept, but it has no effect and the library is not in the process.
TEST(ProjectWin, ALibraryOutsideThePluginFoldersIsAskedAboutAndNoLoadsNothing)
{
    // A working synth in a folder nobody chose.
    const auto elsewhere = std::filesystem::temp_directory_path() / "kova-elsewhere";
    std::filesystem::create_directories(elsewhere);
    const std::string copy = (elsewhere / "Synth.dll").string();
    std::filesystem::copy_file(WindowsPath(KOVA_SYNTH_DLL), copy, std::filesystem::copy_options::overwrite_existing);
    // The allowed folders are shared by the whole process and may still hold those of an earlier
    // test, so the list is emptied.
    SetPluginAllowedFolders({});
    const std::string file = (std::filesystem::temp_directory_path() / "kova-project-elsewhere.prg").string();
    {
        std::ofstream out(file, std::ios::binary);
        // A minimal song: the version, then one strip from its PLUGIN record to PLUGIN;END. The
        // stream is binary, so the \r\n written here does not become \r\r\n.
        out << "VERSION;1.5;\r\nPLUGIN;" << copy << ";\r\nTITLE;Stranger;\r\nPLUGIN;END;\r\n";
    }
    AnswerNo ui;
    IUiAnswerer* previous = UiSetAnswerer(&ui);
    {
        Engine e;
        ASSERT_TRUE(Load(file));
        ASSERT_EQ(ui.asked.size(), 1u);
        EXPECT_NE(ui.asked[0].find(copy), std::string::npos);
        // In a Yes/No box the second button is No, so pressing Enter without reading refuses the
        // library.
        EXPECT_EQ(ui.lastType & MB_DEFBUTTON2, (UINT)MB_DEFBUTTON2) << "No is the default";
        ASSERT_EQ(e.audio.instruments.size(), 1u);
        EXPECT_EQ(e.audio.instruments[0]->plugin->effect, nullptr);
        // Asked while the engine is still alive, so a null result cannot come from the song having
        // been cleared.
        EXPECT_EQ(GetModuleHandleA(copy.c_str()), nullptr) << "the library was never loaded";
    }
    UiSetAnswerer(previous);
    std::filesystem::remove(file);
    std::filesystem::remove_all(elsewhere);
}

// Points the program's folders at a base laid out in the temporary folder, then loads and renders
// each demo song in an engine of its own. A strip left without its plug-in fails the test even if
// the rest of the song sounds.
TEST(ProjectWin, FirstRunDemoSongsPlay)
{
    // A base folder with our instruments in their folder, as the build lays it out.
    const auto base = std::filesystem::temp_directory_path() / "kova-demo-base";
    std::filesystem::create_directories(base / "PluginInstruments");
    std::filesystem::copy_file(WindowsPath(KOVA_SYNTH_DLL), base / "PluginInstruments" / "KovaSynthI.dll",
                               std::filesystem::copy_options::overwrite_existing);
    std::filesystem::copy_file(WindowsPath(KOVA_DRUMS_DLL), base / "PluginInstruments" / "KovaDrums.dll",
                               std::filesystem::copy_options::overwrite_existing);
    std::string baseText = base.string() + "\\";
    CopyText(GetAppDir(), 260, baseText.c_str());
    CopyText(GetPluginInstrumentsDir(), 260, (baseText + "PluginInstruments\\").c_str());
    for (const char* name : {"HouseMusic", "HouseYa", "Siren", "Tempo100", "BassDrums"}) {
        SCOPED_TRACE(name);
        Engine e;
        ASSERT_TRUE(Load(WindowsPath(KOVA_DEMO_DIR) + "\\" + name + ".prg"));
        ASSERT_GE(e.audio.instruments.size(), 2u);
        for (CInstrument* s : e.audio.instruments)
            EXPECT_NE(s->plugin->effect, nullptr) << s->plugin->path;
        std::vector<float> sound = e.Play(44100 * 4);
        double level = Rms(sound);
        std::printf("%s: RMS %.4f\n", name, level);
        // The two bounds catch a song that is nearly silent and one stuck near full scale; a
        // full-scale sine has an RMS of about 0.71.
        EXPECT_GT(level, 0.01);
        EXPECT_LT(level, 0.9);
    }
    // Loading set the current folder there; the folder goes when the test program ends.
    std::error_code ignored;
    // This overload reports through the error code and does not throw, so a folder still in use
    // does not fail the test.
    std::filesystem::remove_all(base, ignored);
}

// A song names libraries under the base folder but outside its plug-in folders, where a
// downloaded song unpacks: one is asked about (No: never loaded), the other is the plug-in
// folder's library of the same name.
TEST(ProjectWin, ALibraryElsewhereUnderTheBaseFolderIsAskedAbout)
{
    const auto base = std::filesystem::temp_directory_path() / "kova-unpacked-base";
    std::filesystem::create_directories(base / "PluginInstruments");
    std::filesystem::create_directories(base / "Programs");
    const auto copy = [](const char* dll, const std::filesystem::path& to) {
        std::filesystem::copy_file(WindowsPath(dll), to, std::filesystem::copy_options::overwrite_existing);
    };
    // The same synth is copied three times and just name and place differ. evil.dll has no
    // namesake in PluginInstruments, so it must be asked about; Programs\KovaSynthI.dll has one,
    // and that one is loaded in its stead.
    copy(KOVA_SYNTH_DLL, base / "PluginInstruments" / "KovaSynthI.dll");
    copy(KOVA_SYNTH_DLL, base / "Programs" / "evil.dll");
    copy(KOVA_SYNTH_DLL, base / "Programs" / "KovaSynthI.dll");
    const std::string baseText = base.string() + "\\";
    CopyText(GetAppDir(), 260, baseText.c_str());
    CopyText(GetPluginInstrumentsDir(), 260, (baseText + "PluginInstruments\\").c_str());
    // Even with this list empty the instruments folder needs no question, as the single one
    // counted below shows.
    SetPluginAllowedFolders({});
    const std::string file = (base / "Programs" / "song.prg").string();
    {
        std::ofstream out(file, std::ios::binary);
        // The stored paths start with a backslash and are taken from the base folder: the question
        // names the base folder followed by Programs\evil.dll.
        out << "VERSION;1.5;\r\nPLUGIN;\\Programs\\evil.dll;\r\nTITLE;Evil;\r\nPLUGIN;END;\r\n"
            << "PLUGIN;\\Programs\\KovaSynthI.dll;\r\nTITLE;Synth;\r\nPLUGIN;END;\r\n";
    }
    AnswerNo ui;
    IUiAnswerer* previous = UiSetAnswerer(&ui);
    {
        Engine e;
        ASSERT_TRUE(Load(file));
        ASSERT_EQ(ui.asked.size(), 1u);
        EXPECT_NE(ui.asked[0].find(baseText + "Programs\\evil.dll"), std::string::npos) << ui.asked[0];
        ASSERT_EQ(e.audio.instruments.size(), 2u);
        EXPECT_EQ(e.audio.instruments[0]->plugin->effect, nullptr);
        EXPECT_NE(e.audio.instruments[1]->plugin->effect, nullptr);
        EXPECT_STREQ(e.audio.instruments[1]->plugin->path, "\\Programs\\KovaSynthI.dll") << "written back as stored";
        for (const char* name : {"evil.dll", "KovaSynthI.dll"})
            EXPECT_EQ(GetModuleHandleA((baseText + "Programs\\" + name).c_str()), nullptr) << name << " never loaded";
        // Looked up by full path because two files are called KovaSynthI.dll; the bare name would
        // not tell which of them was loaded.
        EXPECT_NE(GetModuleHandleA((baseText + "PluginInstruments\\KovaSynthI.dll").c_str()), nullptr);
    }
    UiSetAnswerer(previous);
    std::error_code ignored;
    std::filesystem::remove_all(base, ignored);
}
