// KovaDrums.dll loaded by full path, driven through its AEffect as a host drives it.
#include <windows.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "sdk/vst/vst2.h"
#include "tests/drums/FileBytes.h"

namespace {

// Version that Host reports. A test that lowers it must put 2400 back before it creates another
// effect through Host.
int g_hostVersion = 2400;
VstTimeInfo g_time{};

// Answers only the version and time requests and returns 0 for anything else. The address of
// g_time goes back as an integer, so the record is a global that outlives the call.
VstIntPtr VSTCALLBACK Host(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
{
    if (opcode == audioMasterVersion)
        return g_hostVersion;
    if (opcode == audioMasterGetTime)
        return reinterpret_cast<VstIntPtr>(&g_time);
    return 0;
}

std::vector<VstInt32> g_hostCalls;

// A plain function pointer carries no state, so the opcodes go into the global g_hostCalls, which
// a test must clear before it counts calls.
VstIntPtr VSTCALLBACK RecordingHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
{
    g_hostCalls.push_back(opcode);
    return opcode == audioMasterVersion ? 2400 : 0;
}

// Loads the DLL and opens one effect for each test. Play and LoadPreset go through the same entry
// points a host uses, so a test must not use effect once effClose has been sent.
class DrumDll : public ::testing::Test {
  protected:
    void SetUp() override
    {
        module = LoadLibraryA(DRUMS_DLL);
        ASSERT_NE(module, nullptr) << DRUMS_DLL;
        entry = reinterpret_cast<VstPluginMainProc>(
            reinterpret_cast<void*>(GetProcAddress(module, "VSTPluginMain")));
        ASSERT_NE(entry, nullptr);
        g_hostVersion = 2400;
        effect = entry(Host);
        ASSERT_NE(effect, nullptr);
        // Rate and block size are set while the effect is still switched off; effMainsChanged with
        // value 1 then switches it on.
        Call(effSetSampleRate, 0, 0, nullptr, 44100.0f);
        Call(effSetBlockSize, 0, 512);
        Call(effMainsChanged, 0, 1);
    }
    void TearDown() override
    {
        // TearDown also runs after a failed assertion in SetUp, so either pointer may still be
        // null. The effect is closed before FreeLibrary because its dispatcher is code inside the
        // module.
        if (effect) {
            Call(effMainsChanged, 0, 0);
            Call(effClose);
        }
        if (module)
            FreeLibrary(module);
    }
    VstIntPtr Call(VstInt32 op, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr, float opt = 0)
    {
        return effect->dispatcher(effect, op, index, value, ptr, opt);
    }
    // Sends one note-on at velocity 100, renders a single block of the given length and returns
    // the first of the six outputs. No note-off is sent.
    std::vector<float> Play(int note, int frames)
    {
        // Zeroing the event leaves deltaFrames at 0, so the note starts on the first frame of the
        // block.
        VstMidiEvent e{};
        e.type = kVstMidiType;
        e.byteSize = sizeof e;
        e.midiData[0] = (char)0x90;
        e.midiData[1] = (char)note;
        e.midiData[2] = 100;
        // The block holds only a pointer to e, so both stay in scope until processReplacing has
        // returned.
        VstEventsBlock<1> block{};
        block.numEvents = 1;
        block.events[0] = reinterpret_cast<VstEvent*>(&e);
        Call(effProcessEvents, 0, 0, block.get());
        std::vector<float> out[6];
        float* outs[6];
        for (int o = 0; o < 6; ++o) {
            out[o].assign((size_t)frames, 0.0f);
            outs[o] = out[o].data();
        }
        effect->processReplacing(effect, nullptr, outs, frames);
        return out[0];
    }
    // A preset with path on channel 0 at level 0 dB, centre, no velocity scaling.
    void LoadPreset(const char* path)
    {
        // Eight channel records of 312 bytes make 2496. Each is a 256-byte name or path followed
        // by 14 floats, 256 + 56 = 312.
        std::vector<uint8_t> preset(2496, 0);
        for (int c = 0; c < 8; ++c) {
            uint8_t* r = preset.data() + c * 312;
            std::snprintf((char*)r, 256, "%s", c == 0 ? path : "Kick");
            const float v[14] = {0.869176f, 0.5f, 0, 0, 0.5f, 0, 0, 1, 0, 0, 0, 1, -1, 0};
            std::memcpy(r + 256, v, sizeof v);
        }
        // Index 1 selects a single preset, where 0 means the whole bank. A failed assertion here
        // leaves only this helper, and the calling test goes on.
        ASSERT_EQ(Call(effSetChunk, 1, 2496, preset.data()), 1);
    }

    HMODULE module = nullptr;
    VstPluginMainProc entry = nullptr;
    AEffect* effect = nullptr;
};

TEST_F(DrumDll, Identity)
{
    EXPECT_EQ(effect->magic, kEffectMagic);
    EXPECT_EQ(effect->numParams, 120);
    EXPECT_EQ(effect->numPrograms, 8);
    EXPECT_EQ(effect->numInputs, 0);
    EXPECT_EQ(effect->numOutputs, 6);
    EXPECT_EQ(effect->uniqueID, 0x31366378);
    EXPECT_EQ(effect->version, 1);
    EXPECT_EQ(effect->flags & (effFlagsIsSynth | effFlagsCanReplacing | effFlagsProgramChunks),
              effFlagsIsSynth | effFlagsCanReplacing | effFlagsProgramChunks);
    EXPECT_NE(GetProcAddress(module, "main"), nullptr);
    char text[256] = {};
    Call(effGetProductString, 0, 0, text);
    EXPECT_STREQ(text, "KOVA drums");
    Call(effGetEffectName, 0, 0, text);
    EXPECT_STREQ(text, "KOVA drums (1.34S)");
    EXPECT_EQ(Call(effGetPlugCategory), kPlugCategSynth);
    VstPinProperties pin{};
    EXPECT_EQ(Call(effGetOutputProperties, 5, 0, &pin), 1);
    EXPECT_STREQ(pin.label, "KOVA drums");
    EXPECT_EQ(Call(effGetOutputProperties, 6, 0, &pin), 0);
    // The 120 parameters are 15 for each of 8 channels, so index 16 is the second parameter of
    // channel 2.
    Call(effGetParamName, 16, 0, text);
    EXPECT_STREQ(text, "2 Level");

    // A host too old gets nothing.
    g_hostVersion = 0;
    EXPECT_EQ(entry(Host), nullptr);
    g_hostVersion = 2400;

    // Before the entry point returns the effect, the host is asked its version only.
    g_hostCalls.clear();
    // A second instance lives beside the fixture's. TearDown knows only effect, so this one is
    // closed by hand below.
    AEffect* other = entry(RecordingHost);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(g_hostCalls, std::vector<VstInt32>{audioMasterVersion});
    other->dispatcher(other, effClose, 0, 0, nullptr, 0.0f);
}

TEST_F(DrumDll, FactoryKitsAndChunks)
{
    EXPECT_EQ(Call(effGetProgram), 0);
    char name[256];
    for (int p = 0; p < 8; ++p) {
        ASSERT_EQ(Call(effGetProgramNameIndexed, p, 0, name), 1);
        EXPECT_EQ(std::string(name), "Kit " + std::to_string(p + 1));
    }
    void* data = nullptr;
    // The effect returns the byte count and points data at its own memory, which the test reads
    // but does not free.
    EXPECT_EQ(Call(effGetChunk, 0, 0, &data), 20192);
    float note = 0;
    std::memcpy(&note, data, 4);
    EXPECT_EQ(note, 36.0f);
    EXPECT_EQ(Call(effGetChunk, 1, 0, &data), 2496);
    std::vector<uint8_t> small(256, 0);
    // A preset chunk shorter than 2496 bytes is refused with 0.
    EXPECT_EQ(Call(effSetChunk, 1, 256, small.data()), 0);
}

TEST_F(DrumDll, PoolHoldsTheSixteenFactorySoundsByName)
{
    static const char* names[16] = {"Kick",  "Kick2",     "Snare 1",    "Snare 2", "Tom 1",   "Tom 2",
                                    "Claps", "Bongo 1",   "Bongo 2",    "Bongo 3", "Crash 1", "Crash 2",
                                    "Ride",  "Hats Open", "Hats Close", "Block"};
    for (int i = 0; i < 16; ++i) {
        // The files drum108.wav to drum123.wav follow the order of names.
        std::vector<uint8_t> wav =
            ReadFileBytes(std::string(DRUMS_GEN_DIR) + "/drum" + std::to_string(108 + i) + ".wav");
        ASSERT_GT(wav.size(), 44u + 2000u);
        LoadPreset(names[i]);
        std::vector<float> out = Play(36, 2000);
        // The first value is one frame past the start; level 0 dB, centre, no velocity scaling.
        double worst = 0;
        for (int f = 0; f < 1990; ++f) {
            int16_t s;
            // Frame 0 is compared with bytes 46 and 47, the second 16-bit sample after a 44-byte
            // header.
            std::memcpy(&s, &wav[44 + 2 * (size_t)(f + 1)], 2);
            worst = std::fmax(worst, std::fabs(out[(size_t)f] - s / 32768.0));
        }
        // The limit is a little over three 16-bit steps, as one step is 1/32768, about 0.00003.
        EXPECT_LT(worst, 1e-4) << names[i];
    }
}

TEST_F(DrumDll, Mp3FileLoadsWithItsProgressWindow)
{
    std::string mp3 = std::string(DRUMS_FIXTURE_DIR) + "/m128.mp3";
    // A missing fixture file fails here and is not mistaken for silent output.
    ASSERT_FALSE(ReadFileBytes(mp3).empty());
    // Switched off, as a host sets its state before it switches a plug-in on: read at once.
    Call(effMainsChanged, 0, 0);
    LoadPreset(mp3.c_str());
    Call(effMainsChanged, 0, 1);
    std::vector<float> out = Play(36, 20000);
    float peak = 0;
    for (float v : out)
        peak = std::fmax(peak, std::fabs(v));
    EXPECT_GT(peak, 0.3f);
    char text[256] = {};
    // Parameter 0 shows the sound of channel 0, for a loaded file its name without the folder.
    Call(effGetParamDisplay, 0, 0, text);
    EXPECT_STREQ(text, "m128.mp3");
}

} // namespace
