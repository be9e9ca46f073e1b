// A project with our plug-ins under wine: save -> load -> save is byte-identical, the loaded song
// sounds the same, and a missing plug-in keeps its strip and is written back unchanged.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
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

namespace {

constexpr int kBlock = 64;
constexpr int kFrames = 44100 * 2;

std::string WindowsPath(const char* path)
{
    std::string out(path);
    for (char& c : out)
        if (c == '/')
            c = '\\';
    return out;
}

struct Engine {
    CAudio audio;
    Engine()
    {
        SetHostGuiThread();
        SetAudio(&audio);
        audio.AllocateOutputBus();
        audio.CreateMasterParams();
        audio.sampleRate = 44100;
        audio.blockSize = kBlock;
        audio.songMode = 0.0f;
    }
    ~Engine()
    {
        GetProjectHost()->ClearSong(true);
        FreeAllRetired();
        SetAudio(nullptr);
    }
    std::vector<float> Play(int frames)
    {
        std::vector<float> out;
        audio.playing = 1.0f;
        std::srand(7);
        for (int done = 0; done < frames; done += kBlock) {
            audio.Render();
            for (int i = 0; i < kBlock; ++i) {
                out.push_back(audio.outputBus[0][i]);
                out.push_back(audio.outputBus[1][i]);
            }
        }
        return out;
    }
    // A strip as a loaded song holds it: four balls (a strip without presets).
    CInstrument* Strip(const std::string& dll)
    {
        CInstrument* s = new CInstrument;
        std::vector<CBall*> balls;
        for (int k = 0; k < 4; ++k)
            balls.push_back(new CBall);
        s->balls.Assign(balls);
        CopyText(s->plugin->path, dll.c_str());
        EXPECT_TRUE(s->plugin->Load(s->plugin->path, kPluginKindInstrument)) << dll;
        audio.instruments.push_back(s);
        return s;
    }
};

bool LoadEffect(CPlugin* p, const std::string& dll)
{
    CopyText(p->path, dll.c_str());
    return p->Load(p->path, kPluginKindEffect);
}

double Rms(const std::vector<float>& v)
{
    double sum = 0.0;
    for (float x : v)
        sum += (double)x * x;
    return v.empty() ? 0.0 : std::sqrt(sum / (double)v.size());
}

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool Save(const std::string& path)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    bool ok = f && WriteProject(f);
    if (f)
        std::fclose(f);
    return ok;
}

bool Load(const std::string& path)
{
    FILE* f = std::fopen(path.c_str(), "rb");
    bool ok = f && ReadProject(f);
    if (f)
        std::fclose(f);
    return ok;
}

void Notes(CInstrument* s, int first, int step)
{
    s->patterns[0]->stepCount = 16;
    for (int k = 0; k < 8; ++k)
        s->patterns[0]->AddNote((float)(k * step % 16), 1.0f, first + (k * 5) % 12, 100);
}

} // namespace

TEST(ProjectWin, SaveLoadSaveIsIdenticalAndSoundsTheSame)
{
    const std::string synth = WindowsPath(KOVA_SYNTH_DLL), drums = WindowsPath(KOVA_DRUMS_DLL),
                      reverb = WindowsPath(KOVA_REVERB_DLL), flanger = WindowsPath(KOVA_FLANGER_DLL);
    for (const std::string& dll : {synth, drums, reverb, flanger})
        AllowPluginFolderOf(dll.c_str());
    const auto dir = std::filesystem::temp_directory_path();
    const std::string a = (dir / "kova-project-a.prg").string(), b = (dir / "kova-project-b.prg").string();
    std::vector<float> original, loaded;
    {
        Engine e;
        e.audio.tempo = 128.0f;
        CInstrument* lead = e.Strip(synth);
        lead->plugin->SetProgram(9);
        Notes(lead, 60, 2);
        lead->sendOn[0] = 1.0f;
        lead->sendLevel[0] = 80.0f;
        ASSERT_TRUE(LoadEffect(lead->inserts[0], flanger));
        lead->insertOn[0] = 1.0f;
        CInstrument* beat = e.Strip(drums);
        Notes(beat, 36, 4);
        CInstrument* bass = e.Strip(synth);
        bass->plugin->SetProgram(2);
        Notes(bass, 36, 3);
        GetProjectHost()->Presets().selected = -1.0f; // no presets: none selected
        std::vector<CEventPoint*> level{new CEventPoint(0.0f, 100.0f), new CEventPoint(8.0f, 60.0f)};
        bass->mixParams[0]->songEvents.Assign(level);
        ASSERT_TRUE(LoadEffect(e.audio.sendEffects[0], reverb));
        ASSERT_TRUE(LoadEffect(e.audio.masterInserts[0], flanger));
        e.audio.masterInsertOn[0] = 0.0f;
        ASSERT_TRUE(Save(a));
        original = e.Play(kFrames);
    }
    {
        Engine e;
        ASSERT_TRUE(Load(a));
        ASSERT_EQ(e.audio.instruments.size(), 3u);
        EXPECT_FLOAT_EQ(e.audio.tempo, 128.0f);
        EXPECT_NE(e.audio.sendEffects[0]->effect, nullptr);
        EXPECT_NE(e.audio.instruments[0]->inserts[0]->effect, nullptr);
        ASSERT_TRUE(Save(b));
        loaded = e.Play(kFrames);
    }
    std::string first = ReadAll(a), second = ReadAll(b);
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first.size(), second.size());
    EXPECT_TRUE(first == second);
    ASSERT_EQ(original.size(), loaded.size());
    const double level = Rms(original);
    ASSERT_GT(level, 1e-3) << "the song made no sound";
    std::vector<float> diff(original.size());
    for (size_t i = 0; i < diff.size(); ++i)
        diff[i] = original[i] - loaded[i];
    EXPECT_LT(Rms(diff), level * 1e-3) << "level " << level;

    // The drum machine's library is gone: its strip stays and is written back as it was.
    std::string missing = first;
    const std::string gone = WindowsPath(KOVA_DRUMS_DLL).substr(0, drums.find_last_of('\\') + 1) + "KovaGone.dll";
    size_t at = missing.find("PLUGIN;" + drums + ";");
    ASSERT_NE(at, std::string::npos);
    missing.replace(at, 8 + drums.size(), "PLUGIN;" + gone + ";");
    {
        std::ofstream out(a, std::ios::binary);
        out << missing;
    }
    {
        Engine e;
        ASSERT_TRUE(Load(a));
        ASSERT_EQ(e.audio.instruments.size(), 3u);
        EXPECT_EQ(e.audio.instruments[1]->plugin->effect, nullptr);
        EXPECT_NE(e.audio.instruments[2]->plugin->effect, nullptr);
        ASSERT_TRUE(Save(b));
    }
    EXPECT_TRUE(ReadAll(b) == missing);
    std::filesystem::remove(a);
    std::filesystem::remove(b);
}

namespace {
// Answers every message box No and keeps what it asked.
struct AnswerNo : IUiAnswerer {
    std::vector<std::string> asked;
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

TEST(ProjectWin, ALibraryOutsideThePluginFoldersIsAskedAboutAndNoLoadsNothing)
{
    // A working synth in a folder nobody chose.
    const auto elsewhere = std::filesystem::temp_directory_path() / "kova-elsewhere";
    std::filesystem::create_directories(elsewhere);
    const std::string copy = (elsewhere / "Synth.dll").string();
    std::filesystem::copy_file(WindowsPath(KOVA_SYNTH_DLL), copy, std::filesystem::copy_options::overwrite_existing);
    SetPluginAllowedFolders({});
    const std::string file = (std::filesystem::temp_directory_path() / "kova-project-elsewhere.prg").string();
    {
        std::ofstream out(file, std::ios::binary);
        out << "VERSION;1.5;\r\nPLUGIN;" << copy << ";\r\nTITLE;Stranger;\r\nPLUGIN;END;\r\n";
    }
    AnswerNo ui;
    IUiAnswerer* previous = UiSetAnswerer(&ui);
    {
        Engine e;
        ASSERT_TRUE(Load(file));
        ASSERT_EQ(ui.asked.size(), 1u);
        EXPECT_NE(ui.asked[0].find(copy), std::string::npos);
        EXPECT_EQ(ui.lastType & MB_DEFBUTTON2, (UINT)MB_DEFBUTTON2) << "No is the default";
        ASSERT_EQ(e.audio.instruments.size(), 1u);
        EXPECT_EQ(e.audio.instruments[0]->plugin->effect, nullptr);
        EXPECT_EQ(GetModuleHandleA(copy.c_str()), nullptr) << "the library was never loaded";
    }
    UiSetAnswerer(previous);
    std::filesystem::remove(file);
    std::filesystem::remove_all(elsewhere);
}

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
        EXPECT_GT(level, 0.01);
        EXPECT_LT(level, 0.9);
    }
    // Loading set the current folder there; the folder goes when the test program ends.
    std::error_code ignored;
    std::filesystem::remove_all(base, ignored);
}
