// An engine with its output bus and master parameters, and strips whose plug-in wrappers hold a
// fake AEffect with real buffers: each output channel holds a constant (or a generator's
// samples), MIDI blocks and parameter changes are recorded.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <functional>
#include <vector>

#include "host/engine/Audio.h"
#include "host/engine/HostTime.h"
#include "host/engine/Plugin.h"
#include "host/model/Instrument.h"

// Stands in for a plug-in behind the mixer: calls made through the AEffect table land in static
// callbacks, which find their fake through effect.object and record what they were given. AddStrip
// takes a fake from the fixture's deque and AttachMixFake joins it to the strip's wrapper, with
// buffers that the wrapper then owns. A test sets constant levels or a generator, calls Render,
// and reads the bus or the fake's records. SetUp installs the engine before a strip is made, and
// TearDown unhooks the fakes before the strips are deleted.
struct MixFake {
    AEffect effect{};
    std::vector<float> level;                           // constant per output channel
    std::function<void(float**, float**, int)> process; // replaces the constants when set
    struct Event {
        int32_t delta;
        uint8_t status, data1, data2;
    };
    std::vector<std::vector<Event>> blocks; // one entry per effProcessEvents
    std::vector<std::pair<int, float>> sets;
    std::vector<int> mains; // the values of effMainsChanged, in order
    int processed = 0;

    explicit MixFake(int outputs = 2, int inputs = 2, bool replacing = true)
    {
        effect.magic = kEffectMagic;
        effect.dispatcher = &Dispatch;
        effect.processReplacing = replacing ? &Replace : nullptr;
        effect.process = &Add;
        effect.setParameter = [](AEffect* e, VstInt32 i, float v) { Of(e)->sets.push_back({i, v}); };
        effect.getParameter = [](AEffect*, VstInt32) { return 0.0f; };
        effect.numParams = 8;
        effect.numInputs = inputs;
        effect.numOutputs = outputs;
        effect.flags = effFlagsIsSynth | (replacing ? effFlagsCanReplacing : 0);
        effect.uniqueID = VstFourCC('M', 'i', 'x', 'F');
        // The callbacks receive only an AEffect*, so this is their way back to the fake. It is the
        // address of this object: a MixFake must stay where it was built, as a copy would still
        // point at the original.
        effect.object = this;
        level.assign((size_t)outputs, 0.0f);
    }
    static MixFake* Of(AEffect* e) { return static_cast<MixFake*>(e->object); }
    static VstIntPtr VSTCALLBACK Dispatch(AEffect* e, VstInt32 op, VstInt32, VstIntPtr value, void* ptr, float)
    {
        if (op == effMainsChanged)
            Of(e)->mains.push_back((int)value);
        if (op == effProcessEvents && ptr) {
            auto* events = static_cast<VstEvents*>(ptr);
            std::vector<Event> block;
            // numEvents gives the length of the list; going through a plain pointer keeps the
            // index free of the array's declared size.
            VstEvent* const* list = events->events;
            for (int i = 0; i < events->numEvents; ++i) {
                auto* m = reinterpret_cast<VstMidiEvent*>(list[i]);
                block.push_back({m->deltaFrames, (uint8_t)m->midiData[0], (uint8_t)m->midiData[1],
                                 (uint8_t)m->midiData[2]});
            }
            Of(e)->blocks.push_back(block);
        }
        return 0;
    }
    static void VSTCALLBACK Replace(AEffect* e, float** in, float** out, VstInt32 frames)
    {
        MixFake* f = Of(e);
        ++f->processed;
        if (f->process) {
            f->process(in, out, frames);
            return;
        }
        for (int c = 0; c < e->numOutputs; ++c)
            for (int i = 0; i < frames; ++i)
                out[c][i] = f->level[(size_t)c];
    }
    // Adds to what out already holds. The generator is not run here: with process set, zero is
    // added. The input term adds nothing for finite samples, but in[0] has to exist.
    static void VSTCALLBACK Add(AEffect* e, float** in, float** out, VstInt32 frames)
    {
        MixFake* f = Of(e);
        ++f->processed;
        for (int c = 0; c < e->numOutputs; ++c)
            for (int i = 0; i < frames; ++i)
                out[c][i] += f->process ? 0.0f : f->level[(size_t)c] + 0.0f * in[0][i];
    }
};

// Gives a wrapper the fake and buffers as Load would (freed by the wrapper's destructor).
inline void AttachMixFake(CPlugin* p, MixFake& f)
{
    auto alloc = [](int n) {
        float** ch = new float*[(size_t)n];
        for (int c = 0; c < n; ++c)
            ch[c] = new float[kPluginBufferFrames]();
        return ch;
    };
    // At least two channels are allocated even when the effect declares fewer, so a one-output
    // fake still has a right buffer. It stays at zero, because the fake fills only numOutputs
    // channels.
    p->inputCount = f.effect.numInputs < 2 ? 2 : f.effect.numInputs;
    p->outputCount = f.effect.numOutputs < 2 ? 2 : f.effect.numOutputs;
    p->inputs = alloc(p->inputCount);
    p->outputs = alloc(p->outputCount);
    p->scratch = alloc(p->outputCount);
    p->effect = &f.effect;
    p->loaded = 1;
}

class MixerFixture : public ::testing::Test {
  protected:
    void SetUp() override
    {
        SetAudio(&audio);
        audio.AllocateOutputBus();
        audio.CreateMasterParams();
        audio.sampleRate = 8000; // 1000 samples per step at 120 bpm
        audio.blockSize = 250;
        audio.songMode = 0.0f;
        audio.playing = 0.0f;
        audio.masterLevel = 127.0f; // gain 1.0
        audio.masterGain = 1.0f;
    }
    void TearDown() override
    {
        for (CInstrument* s : audio.instruments) {
            // The fakes belong to the fixture, so the wrapper must have let go of its effect
            // before it is destroyed.
            for (CPlugin* p : {s->plugin, s->inserts[0], s->inserts[1]})
                if (p) {
                    p->effect = nullptr;
                    p->loaded = 0;
                }
            delete s;
        }
        audio.instruments.clear();
        for (CPlugin* p : audio.sendEffects) {
            p->effect = nullptr;
            p->loaded = 0;
        }
        for (CPlugin* p : audio.masterInserts) {
            p->effect = nullptr;
            p->loaded = 0;
        }
        FreeAllRetired();
        SetAudio(nullptr);
    }

    CInstrument* AddStrip(int outputs = 2, bool replacing = true)
    {
        CInstrument* s = new CInstrument;
        fakes.emplace_back(outputs, 0, replacing);
        AttachMixFake(s->plugin, fakes.back());
        audio.instruments.push_back(s);
        return s;
    }
    MixFake& FakeOf(CInstrument* s) { return *MixFake::Of(s->plugin->effect); }
    MixFake& AddEffect(CPlugin* slot)
    {
        fakes.emplace_back(2, 2, true);
        MixFake& f = fakes.back();
        // Drops the synth flag set by the constructor. Until a test sets process, the fake ignores
        // its input and writes its level, which is 0.
        f.effect.flags = effFlagsCanReplacing;
        AttachMixFake(slot, f);
        return f;
    }

    void Render(int blocks = 1)
    {
        for (int b = 0; b < blocks; ++b)
            audio.Render();
    }
    float L(int i = 0) const { return audio.outputBus[0][i]; }
    float R(int i = 0) const { return audio.outputBus[1][i]; }

    CAudio audio;
    // A deque, since emplace_back leaves references to earlier elements valid: the wrappers and
    // effect.object keep pointers into it while more fakes are added.
    std::deque<MixFake> fakes;
};
