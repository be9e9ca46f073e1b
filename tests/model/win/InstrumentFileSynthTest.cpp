// An instrument file made from a strip playing KovaSynthI brings the same sound back: the file
// is loaded into a new strip of a fresh engine and both strips render the same pattern.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "common/BoundedText.h"
#include "host/engine/Audio.h"
#include "host/engine/HostShell.h"
#include "host/engine/Plugin.h"
#include "host/model/PluginTrust.h"
#include "host/model/Instrument.h"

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
        for (CInstrument* s : audio.instruments) {
            s->plugin->Unload();
            for (CPlugin* p : s->inserts)
                p->Unload();
            delete s;
        }
        audio.instruments.clear();
        for (CPlugin* p : audio.masterInserts)
            p->Unload();
        FreeAllRetired();
        SetAudio(nullptr);
    }
    // Left and right of `frames` frames of the playing song.
    std::vector<float> Play(int frames)
    {
        std::vector<float> out;
        audio.playing = 1.0f;
        std::srand(7); // the synth draws its random values from rand()
        for (int done = 0; done < frames; done += kBlock) {
            audio.Render();
            for (int i = 0; i < kBlock; ++i) {
                out.push_back(audio.outputBus[0][i]);
                out.push_back(audio.outputBus[1][i]);
            }
        }
        return out;
    }
};

double Rms(const std::vector<float>& v)
{
    double sum = 0.0;
    for (float x : v)
        sum += (double)x * x;
    return v.empty() ? 0.0 : std::sqrt(sum / (double)v.size());
}

// Level, pan and four notes in an eight-step pattern.
void Melody(CInstrument* s)
{
    s->level = 110.0f;
    s->pan = -0.5f;
    s->patterns[0]->stepCount = 8;
    for (int k = 0; k < 4; ++k)
        s->patterns[0]->AddNote(2.0f * k, 1.5f, 57 + 3 * k, 100);
}

} // namespace

TEST(InstrumentFileSynth, SavedStripLoadsIntoANewStripAndSoundsTheSame)
{
    const std::string dll = WindowsPath(KOVA_SYNTH_DLL);
    // The synth's folder, as if chosen through "Load Plugin...": files may name it.
    AllowPluginFolderOf(dll.c_str());
    const std::string file = (std::filesystem::temp_directory_path() / "kova-synth-strip.ist").string();
    std::vector<float> original;
    {
        Engine e;
        CInstrument* s = new CInstrument;
        CopyText(s->plugin->path, dll.c_str());
        ASSERT_TRUE(s->plugin->Load(s->plugin->path, kPluginKindInstrument));
        e.audio.instruments.push_back(s);
        // A program other than the first, with one of its values moved, and a melody.
        s->plugin->SetProgram(9);
        s->plugin->SetParameter(3, 0.3f);
        CopyText(s->title, "Lead");
        Melody(s);
        ASSERT_TRUE(s->SaveFile(file.c_str(), false));
        original = e.Play(kFrames);
    }
    std::vector<float> loaded;
    {
        Engine e;
        CInstrument* s = new CInstrument;
        e.audio.instruments.push_back(s);
        ASSERT_TRUE(s->LoadFile(file.c_str()));
        ASSERT_NE(s->plugin->effect, nullptr);
        EXPECT_STREQ(s->plugin->product, "KOVA synth I");
        EXPECT_STREQ(s->title, "Lead");
        EXPECT_EQ(s->plugin->Dispatch(effGetProgram, 0, 0, nullptr, 0.0f), 9);
        ASSERT_EQ(s->patterns[0]->notes.size(), 4u);
        loaded = e.Play(kFrames);
    }
    // The comparison tells programs apart: the same notes on the first program sound otherwise.
    std::vector<float> other;
    {
        Engine e;
        CInstrument* s = new CInstrument;
        CopyText(s->plugin->path, dll.c_str());
        ASSERT_TRUE(s->plugin->Load(s->plugin->path, kPluginKindInstrument));
        e.audio.instruments.push_back(s);
        Melody(s);
        other = e.Play(kFrames);
    }
    std::filesystem::remove(file);
    ASSERT_EQ(original.size(), loaded.size());
    ASSERT_EQ(original.size(), other.size());
    const double level = Rms(original);
    ASSERT_GT(level, 1e-3) << "the strip made no sound";
    std::vector<float> diff(original.size());
    for (size_t i = 0; i < diff.size(); ++i)
        diff[i] = original[i] - loaded[i];
    EXPECT_LT(Rms(diff), level * 1e-3) << "level " << level;
    for (size_t i = 0; i < diff.size(); ++i)
        diff[i] = original[i] - other[i];
    EXPECT_GT(Rms(diff), level * 0.1);
}
