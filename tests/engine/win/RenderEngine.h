// The wine tests' engine with real plug-in DLLs: set up for rendering at 44100 Hz as the
// program does, strips loaded from a DLL path, the song played into the bus. At the end every
// strip left in the engine is unloaded (with its inserts) and deleted, and the master inserts
// are unloaded.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/BoundedText.h"
#include "host/engine/Audio.h"
#include "host/engine/HostShell.h"
#include "host/engine/Plugin.h"
#include "host/model/Instrument.h"
#include "tests/engine/win/WindowsPath.h"

namespace renderengine {

using winetest::WindowsPath;

inline double Rms(const std::vector<float>& v)
{
    double sum = 0.0;
    for (float x : v)
        sum += (double)x * x;
    return v.empty() ? 0.0 : std::sqrt(sum / (double)v.size());
}

// The RMS of a - b, sample by sample (the shorter length).
inline double RmsDifference(const std::vector<float>& a, const std::vector<float>& b)
{
    std::vector<float> diff(a.size() < b.size() ? a.size() : b.size());
    for (size_t i = 0; i < diff.size(); ++i)
        diff[i] = a[i] - b[i];
    return Rms(diff);
}

struct RenderEngine {
    CAudio audio;

    explicit RenderEngine(int blockSize = 64)
    {
        SetHostGuiThread();
        SetAudio(&audio);
        audio.AllocateOutputBus();
        audio.CreateMasterParams();
        audio.sampleRate = 44100;
        audio.blockSize = blockSize;
        audio.songMode = 0.0f;
    }
    ~RenderEngine()
    {
        for (CInstrument* s : audio.instruments) {
            s->plugin->Unload();
            for (CPlugin* p : s->inserts)
                if (p)
                    p->Unload();
            delete s;
        }
        audio.instruments.clear();
        for (CPlugin* p : audio.masterInserts)
            p->Unload();
        FreeAllRetired();
        SetAudio(nullptr);
    }
    RenderEngine(const RenderEngine&) = delete;
    RenderEngine& operator=(const RenderEngine&) = delete;

    // Adds strip to the engine with the instrument DLL at dll loaded into it (its path stored as
    // a document names it); true when it loaded. With fullLevel the strip plays at level 127
    // from the first block on.
    bool AddStrip(CInstrument* strip, const std::string& dll, bool fullLevel = false)
    {
        audio.instruments.push_back(strip);
        CopyText(strip->plugin->path, dll.c_str());
        bool loaded = strip->plugin->Load(strip->plugin->path, kPluginKindInstrument);
        if (fullLevel) {
            strip->level = 127.0f;
            strip->gainSmooth[0] = strip->gainSmooth[1] = audio.stripGainTable[127];
        }
        return loaded;
    }

    // Renders frames of the playing transport into left and right (appended).
    void Play(int frames, std::vector<float>& left, std::vector<float>& right)
    {
        const int block = audio.blockSize;
        audio.playing = 1.0f;
        for (int done = 0; done < frames; done += block) {
            audio.Render();
            left.insert(left.end(), audio.outputBus[0], audio.outputBus[0] + block);
            right.insert(right.end(), audio.outputBus[1], audio.outputBus[1] + block);
        }
    }
    // The same, left and right interleaved, with the random values the synth draws seeded alike
    // for every run.
    std::vector<float> Play(int frames)
    {
        std::srand(7);
        std::vector<float> left, right, out;
        Play(frames, left, right);
        for (size_t i = 0; i < left.size(); ++i) {
            out.push_back(left[i]);
            out.push_back(right[i]);
        }
        return out;
    }
};

} // namespace renderengine
