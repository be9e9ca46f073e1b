#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "plugins/sampler/KovaSampler.h"
#include "tests/sampler/SamplerTestUtil.h"

using namespace sampler;
using namespace samplertest;

namespace {

VstTimeInfo g_time{};
bool g_giveTime = false;
// When set, the host names this thread its audio thread and every other its GUI thread.
std::atomic<std::thread::id> g_realtime{};

VstIntPtr VSTCALLBACK TestHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
{
    if (opcode == audioMasterVersion)
        return 2400;
    if (opcode == audioMasterGetCurrentProcessLevel) {
        std::thread::id audio = g_realtime.load();
        if (audio == std::thread::id())
            return kVstProcessLevelUnknown;
        return audio == std::this_thread::get_id() ? kVstProcessLevelRealtime : kVstProcessLevelUser;
    }
    if (opcode == audioMasterGetTime)
        return g_giveTime ? (VstIntPtr)&g_time : 0;
    return 0;
}

struct Rig {
    FakeHost host;
    KovaSamplerEffect fx{TestHost, &host};
    AEffect* a = fx.getAeffect();
    float left[64] = {}, right[64] = {};
    Rig()
    {
        host.files["dc.wav"] = MakeWav16(Constant(1000, 16384), 1);
        LoadInto(fx.Engine(), 0, "dc.wav", 60.0f);
    }
    VstIntPtr Call(VstInt32 op, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr, float opt = 0)
    {
        return a->dispatcher(a, op, index, value, ptr, opt);
    }
    void Send(std::initializer_list<VstMidiEvent> events)
    {
        VstEventsBlock<8> block{};
        VstMidiEvent store[8];
        for (const VstMidiEvent& e : events) {
            int n = block.numEvents++;
            store[n] = e;
            block.events[n] = reinterpret_cast<VstEvent*>(&store[n]);
        }
        Call(effProcessEvents, 0, 0, block.get());
    }
    void Process(int frames)
    {
        float* outs[2] = {left, right};
        a->processReplacing(a, nullptr, outs, frames);
    }
};

VstMidiEvent Note(uint8_t status, uint8_t key, uint8_t velocity, int delta)
{
    VstMidiEvent e{};
    e.type = kVstMidiType;
    e.byteSize = sizeof e;
    e.deltaFrames = delta;
    e.midiData[0] = (char)status;
    e.midiData[1] = (char)key;
    e.midiData[2] = (char)velocity;
    return e;
}

} // namespace

TEST(SamplerEffect, Identity)
{
    KovaSamplerEffect fx(TestHost);
    AEffect* a = fx.getAeffect();
    EXPECT_EQ(a->numParams, 304);
    EXPECT_EQ(a->numPrograms, 8);
    EXPECT_EQ(a->numInputs, 0);
    EXPECT_EQ(a->numOutputs, 2);
    EXPECT_EQ(a->uniqueID, 0x70306738);
    EXPECT_EQ(a->version, 1);
    EXPECT_EQ(a->flags & (effFlagsIsSynth | effFlagsCanReplacing | effFlagsProgramChunks),
              effFlagsIsSynth | effFlagsCanReplacing | effFlagsProgramChunks);
    char text[256] = {};
    a->dispatcher(a, effGetEffectName, 0, 0, text, 0);
    EXPECT_STREQ(text, "KOVA Sampler (1.34)");
    a->dispatcher(a, effGetProductString, 0, 0, text, 0);
    EXPECT_STREQ(text, "KOVA Sampler");
    a->dispatcher(a, effGetVendorString, 0, 0, text, 0);
    EXPECT_STREQ(text, "KOVA");
    EXPECT_EQ(a->dispatcher(a, effGetPlugCategory, 0, 0, nullptr, 0), kPlugCategSynth);
    VstPinProperties pin{};
    EXPECT_EQ(a->dispatcher(a, effGetOutputProperties, 1, 0, &pin, 0), 1);
    EXPECT_STREQ(pin.label, "KOVA Sampler");
    EXPECT_EQ(a->dispatcher(a, effGetOutputProperties, 2, 0, &pin, 0), 0);
    a->dispatcher(a, effGetParamName, 19, 0, text, 0);
    EXPECT_STREQ(text, "2 Wave");
    EXPECT_FLOAT_EQ(a->getParameter(a, 1), kDefaultLevel);
}

TEST(SamplerEffect, NotesThroughTheRingAndProcessReplacing)
{
    Rig r;
    r.Send({Note(0x91, 60, 127, 3)});
    r.Process(16);
    // Leaves the ring in frame 0, plays from frame 2 (deltaFrames 3 counts down to 0).
    EXPECT_EQ(r.left[1], 0.0f);
    EXPECT_NEAR(r.left[2], 0.5f, 1e-4);
    EXPECT_NEAR(r.right[15], 0.5f, 1e-4);
    // Hold off: the note-off cuts it.
    r.a->setParameter(r.a, kHold, 0.0f);
    r.Send({Note(0x80, 60, 0, 0)});
    r.Process(4);
    EXPECT_EQ(r.left[0], 0.0f);
}

TEST(SamplerEffect, TransportStopAndProgramChangeFromMidi)
{
    Rig r;
    r.Send({Note(0x90, 60, 127, 0)});
    r.Process(8);
    EXPECT_GT(r.left[7], 0.0f);
    g_giveTime = true;
    g_time.flags = kVstTransportChanged; // changed and not playing
    r.Process(8);
    g_giveTime = false;
    EXPECT_EQ(r.left[0], 0.0f);

    // A program change from MIDI is done off the audio thread. (Switched off first, so that
    // this thread sets the programs up as the GUI would.)
    r.Call(effMainsChanged, 0, 0);
    r.fx.Engine().SetProgram(2);
    r.fx.Engine().SetSlotPath(0, "dc.wav");
    r.fx.Engine().SetParameter(0, 0.0f);
    r.fx.Engine().SetProgram(0);
    r.Send({Note(0xC0, 2, 0, 0)});
    r.Process(4);
    for (int i = 0; i < 200 && r.Call(effGetProgram) != 2; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(r.Call(effGetProgram), 2);
    EXPECT_STREQ(r.fx.Engine().GetSlot(0).path, "dc.wav");
}

TEST(SamplerEffect, ChunksAndProgramsThroughTheDispatcher)
{
    Rig r;
    void* data = nullptr;
    ASSERT_EQ(r.Call(effGetChunk, 1, 0, &data), 5248);
    std::vector<uint8_t> preset((uint8_t*)data, (uint8_t*)data + 5248);
    ASSERT_EQ(r.Call(effGetChunk, 0, 0, &data), 42240);
    std::vector<uint8_t> bank((uint8_t*)data, (uint8_t*)data + 42240);

    Rig s;
    EXPECT_EQ(s.Call(effSetChunk, 0, 42240, bank.data()), 1);
    EXPECT_EQ(s.Call(effSetChunk, 1, 5248, preset.data()), 1);
    EXPECT_EQ(s.Call(effSetChunk, 1, 100, preset.data()), 0);
    char name[64] = "a program name longer than the field";
    s.Call(effSetProgramName, 0, 0, name);
    s.Call(effGetProgramName, 0, 0, name);
    EXPECT_STREQ(name, "a program name longer t");
    EXPECT_EQ(s.Call(effGetProgramNameIndexed, 1, 0, name), 1);
    EXPECT_STREQ(name, "-");
    EXPECT_EQ(s.Call(effGetProgramNameIndexed, 8, 0, name), 0);
    s.Call(effSetProgram, 0, 5);
    EXPECT_EQ(s.Call(effGetProgram), 5);
    s.Call(effSetSampleRate, 0, 0, nullptr, 48000.0f);
    EXPECT_EQ(s.fx.Engine().SampleRate(), 48000.0f);
}

TEST(SamplerEffect, WaveSetOnTheHostsAudioThreadLoadsOnTheLoaderThread)
{
    Rig r;
    r.host.files["b.wav"] = MakeWav16(Constant(500, 100), 1);
    r.Process(4); // this thread is now the host's audio thread
    r.fx.Engine().SetSlotPath(1, "b.wav");
    // Automation before the next processReplacing: no file is read on this thread.
    r.a->setParameter(r.a, 19 + kWave, 0.0f);
    EXPECT_EQ(r.fx.Engine().GetSlot(1).Length(), 0);
    for (int i = 0; i < 500 && r.fx.Engine().GetSlot(1).Length() == 0; ++i) {
        r.Process(4);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(r.fx.Engine().GetSlot(1).Length(), 500);
    // Switched off, the thread is an ordinary one again: the load is done at once.
    r.Call(effMainsChanged, 0, 0);
    r.host.files["c.wav"] = MakeWav16(Constant(300, 100), 1);
    r.fx.Engine().SetSlotPath(2, "c.wav");
    r.a->setParameter(r.a, 2 * 19 + kWave, 0.0f);
    EXPECT_EQ(r.fx.Engine().GetSlot(2).Length(), 300);
}

// Automation of Wave on the host's audio thread before the first block after a switch-on: no
// file is read on that thread, whether the host names the thread, ran blocks on it before the
// switch-off, or it is a new thread the plug-in cannot tell (a driver's thread after a reopen).
// A Wave set on a thread the host calls its GUI thread meanwhile loads at once; one the host
// says nothing of is left to the loader as well.
TEST(SamplerEffect, WaveSetBeforeTheFirstBlockAfterSwitchOnIsReadByTheLoader)
{
    enum class Host { Names, RanBlocksBefore, NewThread };
    for (Host host : {Host::Names, Host::RanBlocksBefore, Host::NewThread}) {
        SCOPED_TRACE(host == Host::Names             ? "the host names its audio thread"
                     : host == Host::RanBlocksBefore ? "the host does not tell; blocks ran before"
                                                     : "the host does not tell; a new thread");
        Rig r;
        r.host.files["b.wav"] = MakeWav16(Constant(500, 100), 1);
        r.host.files["c.wav"] = MakeWav16(Constant(300, 100), 1);
        auto waitForLength = [&](int slot) {
            for (int i = 0; i < 500 && r.fx.Engine().GetSlot(slot).Length() == 0; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            return r.fx.Engine().GetSlot(slot).Length();
        };
        std::thread audio([&] {
            r.host.watched = std::this_thread::get_id(); // the host's audio thread
            g_realtime = host == Host::Names ? std::this_thread::get_id() : std::thread::id();
            if (host == Host::RanBlocksBefore) {
                r.Call(effMainsChanged, 0, 1);
                r.Process(4);
                r.Call(effMainsChanged, 0, 0);
            }
            r.Call(effMainsChanged, 0, 1);
            r.fx.Engine().SetSlotPath(1, "b.wav");
            r.a->setParameter(r.a, 19 + kWave, 0.0f);
        });
        audio.join();
        EXPECT_EQ(waitForLength(1), 500);
        EXPECT_EQ(r.host.readsOnWatched.load(), 0);

        // This thread is the GUI thread.
        r.fx.Engine().SetSlotPath(2, "c.wav");
        r.a->setParameter(r.a, 2 * 19 + kWave, 0.0f);
        if (host == Host::Names)
            EXPECT_EQ(r.fx.Engine().GetSlot(2).Length(), 300) << "read at once on the GUI thread";
        EXPECT_EQ(waitForLength(2), 300);
        g_realtime = std::thread::id();
    }
}

// A host that renders and sets programs on one thread (offline renderers do): a program set
// between two blocks is the current one at once, with every value; only its files wait.
TEST(SamplerEffect, ProgramsSetBetweenBlocksOnOneThreadApplyAtOnce)
{
    Rig r;
    r.host.files["p.wav"] = MakeWav16(Constant(700, 100), 1);
    // Eight programs, each with values of its own (set up before any block, as a GUI would).
    auto valueOf = [](int program, int index) { return (float)((program * 7 + index) % 97) / 96.0f; };
    // The live WaveEnd is never below WaveBegin.
    auto liveOf = [&](int program, int index) {
        return index % 19 == kWaveEnd ? std::max(valueOf(program, index - 1), valueOf(program, index))
                                      : valueOf(program, index);
    };
    for (int p = 0; p < 8; ++p) {
        r.Call(effSetProgram, 0, p);
        for (int i = 0; i < 304; ++i)
            if (i % 19 != kWave && i % 19 != kRootKey)
                r.a->setParameter(r.a, i, valueOf(p, i));
    }
    r.fx.Engine().SetProgram(5);
    r.fx.Engine().SetSlotPath(3, "p.wav");
    r.fx.Engine().StoreSlotToProgram(3);
    r.Call(effSetProgram, 0, 0);
    r.Call(effMainsChanged, 0, 1);

    for (int p : {3, 1, 6, 2, 7, 4, 0, 5}) {
        r.Process(64);
        r.Call(effSetProgram, 0, p);
        EXPECT_EQ(r.Call(effGetProgram), p);
        int wrong = 0;
        for (int i = 0; i < 304; ++i)
            if (i % 19 != kWave && i % 19 != kRootKey && r.a->getParameter(r.a, i) != liveOf(p, i))
                ++wrong;
        EXPECT_EQ(wrong, 0) << "program " << p;
        r.Process(64);
    }
    // Program 5's file: its name at once, its sound once the loader has read it.
    char display[64] = {};
    r.Call(effGetParamDisplay, 3 * 19 + kWave, 0, display);
    EXPECT_STREQ(display, "p.wav");
    for (int i = 0; i < 500 && r.fx.Engine().GetSlot(3).Length() == 0; ++i) {
        r.Process(64);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(r.fx.Engine().GetSlot(3).Length(), 700);
}

// The same host saves the bank, goes on editing, restores the bank and the program into the
// same instance between two blocks: every value comes back.
TEST(SamplerEffect, BankRoundTripIntoTheSameInstanceBetweenBlocks)
{
    Rig r;
    r.Call(effSetProgram, 0, 2);
    for (int i = 0; i < 304; ++i)
        if (i % 19 != kWave && i % 19 != kRootKey)
            r.a->setParameter(r.a, i, (float)(i % 13) / 12.0f);
    r.Call(effMainsChanged, 0, 1);
    r.Process(64);
    void* data = nullptr;
    ASSERT_EQ(r.Call(effGetChunk, 0, 0, &data), 42240);
    std::vector<uint8_t> bank((uint8_t*)data, (uint8_t*)data + 42240);
    std::vector<float> saved(304);
    for (int i = 0; i < 304; ++i)
        saved[i] = r.a->getParameter(r.a, i);

    r.Process(64);
    r.Call(effSetProgram, 0, 6);
    for (int i = 0; i < 304; ++i)
        if (i % 19 != kWave && i % 19 != kRootKey)
            r.a->setParameter(r.a, i, 1.0f - saved[i]);
    r.Process(64);

    EXPECT_EQ(r.Call(effSetChunk, 0, 42240, bank.data()), 1);
    r.Call(effSetProgram, 0, 2);
    EXPECT_EQ(r.Call(effGetProgram), 2);
    int wrong = 0;
    for (int i = 0; i < 304; ++i)
        if (r.a->getParameter(r.a, i) != saved[i])
            ++wrong;
    EXPECT_EQ(wrong, 0);
    r.Process(64);
}
