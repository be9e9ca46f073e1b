// A plug-in driven from two threads as a host drives it: an audio thread that plays notes,
// applies automation between blocks and renders block after block, while the test's own thread
// acts as the host's GUI thread.
#pragma once

#include "sdk/vst/vst2.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <thread>
#include <vector>

namespace plugintest {

struct MidiMessage {
    int status, data1, data2;
    int deltaFrames = 0;
};

// Sends up to eight messages to the effect as one event block.
inline void SendMidi(AEffect* effect, std::initializer_list<MidiMessage> messages)
{
    VstMidiEvent events[8] = {};
    VstEventsBlock<8> block {};
    for (const MidiMessage& m : messages) {
        if (block.numEvents == 8)
            break;
        VstMidiEvent& e = events[block.numEvents];
        e.type = kVstMidiType;
        e.byteSize = sizeof(VstMidiEvent);
        e.deltaFrames = m.deltaFrames;
        e.midiData[0] = (char)m.status;
        e.midiData[1] = (char)m.data1;
        e.midiData[2] = (char)m.data2;
        block.events[block.numEvents++] = reinterpret_cast<VstEvent*>(&e);
    }
    effect->dispatcher(effect, effProcessEvents, 0, 0, block.get(), 0.0f);
}

// A copy of what effGetChunk hands out.
inline std::vector<uint8_t> TakeChunk(AEffect* effect, bool preset)
{
    void* data = nullptr;
    const VstIntPtr size = effect->dispatcher(effect, effGetChunk, preset ? 1 : 0, 0, &data, 0.0f);
    const auto* p = static_cast<const uint8_t*>(data);
    return size > 0 && p ? std::vector<uint8_t>(p, p + size) : std::vector<uint8_t>();
}

// The effect's preset chunk with the value at index replaced.
inline std::vector<uint8_t> PresetWith(AEffect* effect, int index, float value)
{
    std::vector<uint8_t> preset = TakeChunk(effect, true);
    if (preset.size() >= 4 * (size_t)index + 4)
        std::memcpy(preset.data() + 4 * index, &value, 4);
    return preset;
}

// What a one-thread host reads after it selected program: the number and the program's name.
inline void ExpectProgramSelected(AEffect* effect, int program)
{
    EXPECT_EQ(effect->dispatcher(effect, effGetProgram, 0, 0, nullptr, 0.0f), program);
    char name[kVstMaxProgNameLen + 1] = {}, expected[kVstMaxProgNameLen + 1] = {};
    effect->dispatcher(effect, effGetProgramName, 0, 0, name, 0.0f);
    effect->dispatcher(effect, effGetProgramNameIndexed, program, 0, expected, 0.0f);
    EXPECT_STREQ(name, expected);
}

class AudioThread {
  public:
    // Called on the audio thread before each block, as a host applies automation.
    using Automation = std::function<void(AEffect* effect, int block)>;

    // Renders at least minBlocks blocks of frames frames, and on until Stop.
    explicit AudioThread(AEffect* effect, Automation automation = nullptr, int frames = 128, int minBlocks = 4)
        : effect_(effect), automation_(std::move(automation)), frames_(frames), minBlocks_(minBlocks),
          thread_([this] { Run(); })
    {
    }
    ~AudioThread() { Stop(); }
    AudioThread(const AudioThread&) = delete;
    AudioThread& operator=(const AudioThread&) = delete;

    void Stop()
    {
        stop_.store(true);
        if (thread_.joinable())
            thread_.join();
    }
    int Blocks() const { return blocks_.load(); }

  private:
    void Run()
    {
        std::vector<float> in[2], out[2];
        for (int c = 0; c < 2; ++c) {
            in[c].resize((size_t)frames_);
            out[c].resize((size_t)frames_);
            uint32_t x = 12345u + (uint32_t)c;
            for (float& s : in[c]) {
                x = x * 1664525u + 1013904223u;
                s = (float)(x >> 8) / 16777216.0f - 0.5f;
            }
        }
        float* ins[2] = {in[0].data(), in[1].data()};
        float* outs[2] = {out[0].data(), out[1].data()};
        for (int block = 0; !stop_.load() || block < minBlocks_; ++block) {
            // A chord of three notes starts every fourth block and ends three blocks later.
            const int key = 48 + (block / 4) % 12;
            if (block % 4 == 0)
                SendMidi(effect_, {{0x90, key, 100, 0}, {0x90, key + 4, 100, 7}, {0x90, key + 8, 100, 14}});
            else if (block % 4 == 3)
                SendMidi(effect_, {{0x80, key, 0, 0}, {0x80, key + 4, 0, 7}, {0x80, key + 8, 0, 14}});
            if (automation_)
                automation_(effect_, block);
            effect_->processReplacing(effect_, ins, outs, frames_);
            blocks_.fetch_add(1);
        }
    }

    AEffect* effect_;
    Automation automation_;
    int frames_;
    int minBlocks_;
    std::atomic<bool> stop_{false};
    std::atomic<int> blocks_{0};
    std::thread thread_;
};

// The value of writing round r in the rounds below: exact binary fractions in 1/128 .. 1/2.
inline float RoundValue(int r)
{
    return (float)(r % 64 + 1) / 128.0f;
}

// A writer sets values 0..n-1 in index order to RoundValue(r), round after round. A copy that
// holds one state between two of its writes reads the newer round up to some index and the
// older one from there on.
inline bool OneStateOfTheRounds(const float* values, int n)
{
    int i = 1;
    while (i < n && values[i] == values[0])
        ++i;
    if (i == n)
        return true;
    const float older = values[i];
    for (int k = i; k < n; ++k)
        if (values[k] != older)
            return false;
    const float newer = older == RoundValue(63) ? RoundValue(0) : older + 1.0f / 128.0f;
    return values[0] == newer;
}

// The host's GUI thread beside a running audio thread, until both did enough: selects the
// programs in turn, loads the bank every 16th call and the preset every 8th, lets knob(i) set a
// parameter (and check what it reads back) and takes a chunk every call. Stops the audio thread.
inline void HostThreadCalls(AEffect* effect, AudioThread& audio, std::vector<uint8_t>& bank,
                            std::vector<uint8_t>& preset, const std::function<void(int i)>& knob)
{
    for (int i = 0; i < 400 || audio.Blocks() < 40; ++i) {
        const int program = i % effect->numPrograms;
        effect->dispatcher(effect, effSetProgram, 0, program, nullptr, 0.0f);
        if (i % 16 == 5)
            effect->dispatcher(effect, effSetChunk, 0, (VstIntPtr)bank.size(), bank.data(), 0.0f);
        if (i % 8 == 3)
            effect->dispatcher(effect, effSetChunk, 1, (VstIntPtr)preset.size(), preset.data(), 0.0f);
        knob(i);
        EXPECT_EQ(effect->dispatcher(effect, effGetProgram, 0, 0, nullptr, 0.0f), program);
        void* chunk = nullptr;
        EXPECT_GT(effect->dispatcher(effect, effGetChunk, i % 2, 0, &chunk, 0.0f), 0);
    }
    audio.Stop();
}

// The host's GUI thread selects programs and reads the number and name back while the audio
// thread plays a program change from its pattern every block (ThreadSanitizer watches the
// program number). Stops the audio thread; afterwards a program the GUI thread selects is whole.
inline void ProgramChangesFromBothThreads(AEffect* effect)
{
    AudioThread audio(effect, [](AEffect* x, int block) { SendMidi(x, {{0xC0, block % x->numPrograms, 0}}); });
    for (int i = 0; i < 400 || audio.Blocks() < 40; ++i) {
        effect->dispatcher(effect, effSetProgram, 0, (i * 7) % effect->numPrograms, nullptr, 0.0f);
        const VstIntPtr program = effect->dispatcher(effect, effGetProgram, 0, 0, nullptr, 0.0f);
        EXPECT_TRUE(program >= 0 && program < effect->numPrograms) << program;
        char name[kVstMaxProgNameLen + 1] = {};
        effect->dispatcher(effect, effGetProgramName, 0, 0, name, 0.0f);
    }
    audio.Stop();
    effect->dispatcher(effect, effSetProgram, 0, 2, nullptr, 0.0f);
    ExpectProgramSelected(effect, 2);
}

// Takes chunks, mostly presets, beside an audio thread whose automation sets the values at
// kinds to RoundValue(block) in that order, until both did enough. valuesAt(chunk, preset) is
// where the current program's values start in a chunk. Stops the audio thread and returns how
// many of copies copies were not one state.
inline int TornChunks(AEffect* effect, AudioThread& audio, const std::vector<int>& kinds,
                      const std::function<const uint8_t*(const uint8_t* chunk, bool preset)>& valuesAt, int& copies)
{
    int torn = 0;
    std::vector<float> values(kinds.size());
    while (audio.Blocks() == 0) // the values are rounds from the first block on
        std::this_thread::yield();
    for (copies = 0; copies < 400 || audio.Blocks() < 100; ++copies) {
        const bool preset = copies % 4 != 0;
        void* chunk = nullptr;
        effect->dispatcher(effect, effGetChunk, preset ? 1 : 0, 0, &chunk, 0.0f);
        const uint8_t* at = valuesAt(static_cast<const uint8_t*>(chunk), preset);
        for (size_t i = 0; i < kinds.size(); ++i)
            std::memcpy(&values[i], at + 4 * kinds[i], 4);
        torn += !OneStateOfTheRounds(values.data(), (int)values.size());
    }
    audio.Stop();
    return torn;
}

} // namespace plugintest
