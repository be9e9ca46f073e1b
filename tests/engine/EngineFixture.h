// A small engine with strips whose plug-in wrappers hold a recording fake AEffect: the events
// the clock queues are collected block by block with their absolute frame.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <vector>

#include "host/engine/Audio.h"
#include "host/engine/HostTime.h"
#include "host/engine/Plugin.h"
#include "host/model/Instrument.h"

// Stands in for a loaded plug-in and records each setParameter call. The callback finds its
// recorder through effect.object, which holds this object's own address, so a FakeEffect must not
// be copied or moved after construction; the fixture keeps them in a deque, where emplace_back
// leaves existing elements in place. Callbacks not set here stay null.
struct FakeEffect {
    AEffect effect{};
    std::vector<std::pair<int, float>> parameters;

    FakeEffect()
    {
        effect.magic = kEffectMagic;
        effect.dispatcher = [](AEffect*, VstInt32, VstInt32, VstIntPtr, void*, float) -> VstIntPtr { return 0; };
        effect.setParameter = [](AEffect* e, VstInt32 index, float value) {
            static_cast<FakeEffect*>(e->object)->parameters.push_back({index, value});
        };
        effect.getParameter = [](AEffect*, VstInt32) { return 0.0f; };
        effect.numParams = 16;
        effect.numOutputs = 2;
        effect.flags = effFlagsIsSynth | effFlagsCanReplacing;
        effect.object = this;
    }
};

struct SentEvent {
    int64_t frame; // absolute
    int32_t delta;
    uint8_t status, key, velocity;
    CPlugin* plugin;
};

// rand() stand-in: answers from a queue, then 0.
inline std::deque<int>& RandomQueue()
{
    static std::deque<int> q;
    return q;
}
inline int QueuedRandom()
{
    if (RandomQueue().empty())
        return 0;
    int v = RandomQueue().front();
    RandomQueue().pop_front();
    return v;
}

class EngineFixture : public ::testing::Test {
protected:
    // Also called by hand in tests that loop over cases. It does not touch tempo, stepsPerBeat,
    // `sent`, `now` or `effects`, so a test that changes those and calls it again must reset what
    // it needs.
    void SetUp() override
    {
        RandomQueue().clear();
        SetHostRandomSource(QueuedRandom);
        SetAudio(&audio);
        audio.sampleRate = 8000; // 1000 samples per step at 120 bpm, 4 steps per beat
        audio.blockSize = 512;
        audio.songMode = 0.0f;
        audio.playing = 0.0f;
        audio.songStep = 0;
        audio.samplesToNextStep = 0;
        audio.delayedNotes.clear();
    }
    void TearDown() override
    {
        for (CInstrument* s : audio.instruments) {
            // The effect belongs to `effects`, not to the wrapper, so it is detached before the
            // strip and its plug-in go away.
            s->plugin->effect = nullptr;
            s->plugin->loaded = 0;
            delete s;
        }
        audio.instruments.clear();
        FreeAllRetired();
        SetAudio(nullptr);
        SetHostRandomSource(nullptr);
    }

    CInstrument* AddStrip()
    {
        CInstrument* s = new CInstrument;
        effects.emplace_back();
        s->plugin->effect = &effects.back().effect;
        s->plugin->loaded = 1;
        audio.instruments.push_back(s);
        return s;
    }

    // Runs blocks until at least `frames` frames passed; collects and checks every event.
    void Run(int64_t frames, int32_t block = 512)
    {
        // Rounds up to whole blocks: 1500 frames at 512 run three blocks, 1536 frames.
        for (int64_t done = 0; done < frames; done += block) {
            audio.Tick(block);
            for (CInstrument* s : audio.instruments) {
                for (const VstMidiEvent& e : s->plugin->midiEvents) {
                    EXPECT_GE(e.deltaFrames, 0);
                    EXPECT_LT(e.deltaFrames, block);
                    EXPECT_EQ(e.byteSize, 32);
                    EXPECT_EQ(e.flags, 1);
                    sent.push_back({now + e.deltaFrames, e.deltaFrames, (uint8_t)e.midiData[0], (uint8_t)e.midiData[1],
                                    (uint8_t)e.midiData[2], s->plugin});
                }
                // Emptied after each block, or the next round would collect the same events again
                // with a later frame.
                s->plugin->midiEvents.clear();
            }
            now += block;
        }
    }

    std::vector<SentEvent> Ons(CPlugin* p = nullptr) const { return Filter(0x90, p); }
    std::vector<SentEvent> Offs(CPlugin* p = nullptr) const { return Filter(0x80, p); }
    // A null p accepts the events of every plug-in. The result keeps the order of `sent`: block by
    // block, strip by strip, not sorted by frame.
    std::vector<SentEvent> Filter(uint8_t status, CPlugin* p) const
    {
        std::vector<SentEvent> out;
        for (const SentEvent& e : sent)
            if (e.status == status && (!p || e.plugin == p))
                out.push_back(e);
        return out;
    }
    std::vector<int> OnKeys(CPlugin* p = nullptr) const
    {
        std::vector<int> keys;
        for (const SentEvent& e : Ons(p))
            keys.push_back(e.key);
        return keys;
    }
    // Every note-off comes strictly after the note-on it ends (per plug-in and key, in order).
    void ExpectOffsAfterOns() const
    {
        for (size_t i = 0; i < sent.size(); ++i) {
            const SentEvent& off = sent[i];
            if (off.status != 0x80)
                continue;
            int64_t lastOn = -1;
            // Searches the whole list, since an event's place in `sent` does not tell its frame.
            // Note-ons on the same frame are let in by <= so that the strict check below can fail
            // on them: on 5502 with off 5503 passes, off 5502 does not. A note-off with no earlier
            // note-on leaves lastOn at -1 and is accepted.
            for (size_t j = 0; j < sent.size(); ++j) {
                const SentEvent& on = sent[j];
                if (on.status == 0x90 && on.plugin == off.plugin && on.key == off.key && on.frame <= off.frame)
                    lastOn = std::max(lastOn, on.frame);
            }
            if (lastOn >= 0) {
                EXPECT_GT(off.frame, lastOn) << "key " << (int)off.key;
            }
        }
    }

    CAudio audio;
    // A deque, because the wrappers keep pointers into its elements while more strips are added.
    std::deque<FakeEffect> effects;
    std::vector<SentEvent> sent;
    int64_t now = 0;
};
