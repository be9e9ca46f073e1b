// KovaReverb.dll and KovaFlanger.dll loaded as a host loads them: entry points, identity,
// parameters, programs from the factory resource, chunks, MIDI and sound.
#include "sdk/vst/vst2.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Host answers audioMasterVersion with this value, so a test picks the VST version the plug-in
// sees by setting it before calling an entry point. It is shared by the whole program: a test that
// changes it has to put 2400 back, or later loads would be refused.
VstIntPtr gVersion = 2400;
int gAutomations = 0;

VstIntPtr VSTCALLBACK Host(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
{
    if (opcode == audioMasterVersion)
        return gVersion;
    if (opcode == audioMasterAutomate)
        ++gAutomations;
    return 0;
}

// The drive prefix goes on before the slashes are turned, because the test for an absolute path
// looks for '/'. "/build/a.dll" becomes "Z:\build\a.dll"; Z: is where Wine maps the Unix root by
// default. A relative path just gets its slashes turned.
std::string WindowsPath(const char* path)
{
    std::string p = path;
    if (!p.empty() && p[0] == '/')
        p = "Z:" + p;
    for (char& c : p)
        if (c == '/')
            c = '\\';
    return p;
}

struct Expected {
    const char* dll;
    VstInt32 id;
    // Totals, also used as the first index that is out of range. The name and display lists for
    // parameters must hold at least params entries, since the tests index them up to that count.
    int programs, params;
    const char* effectName;
    const char* product;
    VstIntPtr vendorVersion;
    std::vector<const char*> paramNames;
    std::vector<const char*> programNames; // the first ones
    std::vector<float> program0;
    std::vector<const char*> displays0; // of program 0
    // Bytes of a preset chunk and of a bank chunk. The presets are 4 bytes per parameter (8 * 4 =
    // 32, 6 * 4 = 24). A bank takes 24 bytes more for each program: 48 * (24 + 32) = 2688 and 16 *
    // (24 + 24) = 768.
    int presetSize, bankSize;
};

const Expected kEffects[] = {
    {KOVA_REVERB_DLL, 0x36783331, 48, 8, "Reverb (1.31)", "KOVA reverb", 1,
     {"PreDelay", "Size", "Damp", "LowCut", "EarlyRef", "Mix", "Level", "Mono"},
     {"-- SEND MODE --", "Plate", "Hall", "GrandHall", "EmptyHall"},
     {0, 0, 0, 0, 0, 0.998319f, 0.5f, 0},
     {"0ms", "1.0m2", "0.00", "10Hz", "0.00", "1.00", "0.0dB", "off"},
     32, 2688},
    {KOVA_FLANGER_DLL, 0x31323833, 16, 6, "Flanger (1.31)", "KOVA flanger", 0,
     {"Time", "Rate", "Depth", "Feedback", "Mix", "Level"},
     {"Slow Flange", "Large", "Melancholy", "-"},
     {0, 0, 1, 0.525106f, 1, 0.5f},
     {"0.50ms", "0.05Hz", "1.00", "0.53", "1.00", "0.0dB"},
     24, 768},
};

// The test parameter is an index into kEffects. Each test loads the DLL afresh in SetUp and makes
// its own effects through the entry points found there.
class EffectDll : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override
    {
        const Expected& x = kEffects[GetParam()];
        module = LoadLibraryA(WindowsPath(x.dll).c_str());
        ASSERT_NE(module, nullptr) << x.dll;
        // GetProcAddress returns a generic function pointer; the step through void* keeps
        // compilers from warning about a cast between unrelated function types.
        entry = reinterpret_cast<VstPluginMainProc>(reinterpret_cast<void*>(GetProcAddress(module, "VSTPluginMain")));
        mainEntry = reinterpret_cast<VstPluginMainProc>(reinterpret_cast<void*>(GetProcAddress(module, "main")));
        ASSERT_NE(entry, nullptr);
        ASSERT_NE(mainEntry, nullptr);
    }
    void TearDown() override
    {
        // TearDown runs even when an assertion in SetUp failed, so module can still be null here.
        // The tests send effClose before this point, because the effect's functions live in the
        // module that is being unloaded.
        if (module)
            FreeLibrary(module);
    }
    std::string Text(AEffect* a, VstInt32 opcode, VstInt32 index = 0)
    {
        char buf[256];
        // With the buffer zeroed, an opcode that writes nothing reads as an empty string instead
        // of stack garbage. The parameter label checks rely on that.
        std::memset(buf, 0, sizeof buf);
        a->dispatcher(a, opcode, index, 0, buf, 0);
        return buf;
    }
    HMODULE module = nullptr;
    VstPluginMainProc entry = nullptr, mainEntry = nullptr;
};

TEST_P(EffectDll, EntryPointsAndIdentity)
{
    const Expected& x = kEffects[GetParam()];
    EXPECT_EQ(entry, mainEntry);
    // The host now claims version 0, and the plug-in must refuse to load by returning null. The
    // check is an EXPECT, so even when it fails the next line still restores the version for the
    // tests that follow.
    gVersion = 0;
    EXPECT_EQ(entry(Host), nullptr);
    gVersion = 2400;
    AEffect* a = mainEntry(Host);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->magic, kEffectMagic);
    EXPECT_EQ(a->uniqueID, x.id);
    EXPECT_EQ(a->version, 1);
    EXPECT_EQ(a->numPrograms, x.programs);
    EXPECT_EQ(a->numParams, x.params);
    EXPECT_EQ(a->numInputs, 2);
    EXPECT_EQ(a->numOutputs, 2);
    // The mask picks three flags and ignores the rest: replacing and chunks must be set, and the
    // synth flag must be clear.
    EXPECT_EQ(a->flags & (effFlagsCanReplacing | effFlagsProgramChunks | effFlagsIsSynth),
              effFlagsCanReplacing | effFlagsProgramChunks);
    EXPECT_NE(a->processReplacing, nullptr);
    EXPECT_NE(a->process, nullptr);
    EXPECT_EQ(Text(a, effGetEffectName), x.effectName);
    EXPECT_EQ(Text(a, effGetVendorString), "KOVA");
    EXPECT_EQ(Text(a, effGetProductString), x.product);
    EXPECT_EQ(a->dispatcher(a, effGetVendorVersion, 0, 0, nullptr, 0), x.vendorVersion);
    EXPECT_EQ(a->dispatcher(a, effGetPlugCategory, 0, 0, nullptr, 0), kPlugCategEffect);
    EXPECT_EQ(a->dispatcher(a, effGetVstVersion, 0, 0, nullptr, 0), 2400);
    // The three canDo answers in VST 2 are 1 for yes, 0 for don't know and -1 for no; one string
    // is tried for each.
    EXPECT_EQ(a->dispatcher(a, effCanDo, 0, 0, (void*)"receiveVstMidiEvent", 0), 1);
    EXPECT_EQ(a->dispatcher(a, effCanDo, 0, 0, (void*)"midiProgramNames", 0), 0);
    EXPECT_EQ(a->dispatcher(a, effCanDo, 0, 0, (void*)"bypass", 0), -1);
    VstPinProperties pin {};
    // Pins count from 0, so with two outputs index 1 is the last valid one and index 2 must return
    // 0.
    EXPECT_EQ(a->dispatcher(a, effGetOutputProperties, 1, 0, &pin, 0), 1);
    EXPECT_STREQ(pin.label, x.product);
    EXPECT_EQ(a->dispatcher(a, effGetOutputProperties, 2, 0, &pin, 0), 0);
    a->dispatcher(a, effClose, 0, 0, nullptr, 0);
}

TEST_P(EffectDll, ParametersAndFactoryPrograms)
{
    const Expected& x = kEffects[GetParam()];
    AEffect* a = entry(Host);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->dispatcher(a, effGetProgram, 0, 0, nullptr, 0), 0);
    for (int i = 0; i < x.params; ++i) {
        EXPECT_EQ(Text(a, effGetParamName, i), x.paramNames[(size_t)i]);
        EXPECT_EQ(Text(a, effGetParamLabel, i), "");
        // Compared with a tolerance, as the table holds rounded decimals such as 0.998319.
        EXPECT_NEAR(a->getParameter(a, i), x.program0[(size_t)i], 1e-6) << i;
        EXPECT_EQ(Text(a, effGetParamDisplay, i), x.displays0[(size_t)i]) << i;
    }
    for (size_t p = 0; p < x.programNames.size(); ++p) {
        char name[256] = {};
        EXPECT_EQ(a->dispatcher(a, effGetProgramNameIndexed, (VstInt32)p, 0, name, 0), 1);
        EXPECT_STREQ(name, x.programNames[p]);
    }
    // The marker text shows that a refused index leaves the caller's buffer alone, which the
    // return value alone would not prove.
    char name[256] = "untouched";
    EXPECT_EQ(a->dispatcher(a, effGetProgramNameIndexed, x.programs, 0, name, 0), 0);
    EXPECT_STREQ(name, "untouched");
    // effSetProgram takes the program in the value argument, not in the index as
    // effGetProgramNameIndexed does.
    a->dispatcher(a, effSetProgram, 0, 2, nullptr, 0);
    EXPECT_EQ(Text(a, effGetProgramName), x.programNames[2]);
    // One past the last program and -1 must both be ignored, so program 2 stays current.
    a->dispatcher(a, effSetProgram, 0, x.programs, nullptr, 0);
    a->dispatcher(a, effSetProgram, 0, -1, nullptr, 0);
    EXPECT_EQ(a->dispatcher(a, effGetProgram, 0, 0, nullptr, 0), 2);
    a->dispatcher(a, effSetProgramName, 0, 0, (void*)"A very long program name here", 0);
    // A name keeps at most 23 characters, so the 29 given here end at "A very long program nam".
    EXPECT_EQ(Text(a, effGetProgramName), std::string("A very long program name here").substr(0, 23));

    // Values clamp, out-of-range indices change nothing.
    a->setParameter(a, 0, 4.0f);
    EXPECT_EQ(a->getParameter(a, 0), 1.0f);
    // What NaN turns into is left open, as long as it is a number from 0 to 1. Comparisons with
    // NaN are false, so a stored NaN would fail both checks.
    a->setParameter(a, 0, std::nanf(""));
    EXPECT_GE(a->getParameter(a, 0), 0.0f);
    EXPECT_LE(a->getParameter(a, 0), 1.0f);
    a->setParameter(a, x.params, 0.5f);
    EXPECT_EQ(a->getParameter(a, x.params), 0.0f);
    a->dispatcher(a, effClose, 0, 0, nullptr, 0);
}

TEST_P(EffectDll, ChunksRoundTrip)
{
    const Expected& x = kEffects[GetParam()];
    AEffect* a = entry(Host);
    AEffect* b = entry(Host);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    a->dispatcher(a, effSetProgram, 0, 1, nullptr, 0);
    // 0.375 has an exact binary form, so it can be compared with EXPECT_EQ after the trip through
    // the chunk.
    a->setParameter(a, 0, 0.375f);
    void* data = nullptr;
    // Index 1 asks for the current program as a preset, index 0 for the whole bank. The plug-in
    // hands out a pointer to its own memory, so the bytes are copied before the next request can
    // overwrite them.
    ASSERT_EQ(a->dispatcher(a, effGetChunk, 1, 0, &data, 0), x.presetSize);
    std::vector<unsigned char> preset((unsigned char*)data, (unsigned char*)data + x.presetSize);
    ASSERT_EQ(a->dispatcher(a, effGetChunk, 0, 0, &data, 0), x.bankSize);
    std::vector<unsigned char> bank((unsigned char*)data, (unsigned char*)data + x.bankSize);

    EXPECT_EQ(b->dispatcher(b, effSetChunk, 0, x.bankSize, bank.data(), 0), 1);
    // Program 1 holds the edited value, so it is selected explicitly rather than relying on which
    // program is current after a bank load.
    b->dispatcher(b, effSetProgram, 0, 1, nullptr, 0);
    EXPECT_EQ(b->getParameter(b, 0), 0.375f);
    // Program 1 already has these values from the bank. Loading the preset over it must therefore
    // leave the bank identical, byte for byte, to the one taken from a.
    EXPECT_EQ(b->dispatcher(b, effSetChunk, 1, x.presetSize, preset.data(), 0), 1);
    ASSERT_EQ(b->dispatcher(b, effGetChunk, 0, 0, &data, 0), x.bankSize);
    EXPECT_EQ(std::memcmp(data, bank.data(), (size_t)x.bankSize), 0);
    ASSERT_EQ(b->dispatcher(b, effGetChunk, 1, 0, &data, 0), x.presetSize);
    EXPECT_EQ(std::memcmp(data, preset.data(), (size_t)x.presetSize), 0);

    // Other sizes are refused.
    EXPECT_EQ(b->dispatcher(b, effSetChunk, 1, x.presetSize + 1, preset.data(), 0), 0);
    EXPECT_EQ(b->dispatcher(b, effSetChunk, 0, x.bankSize - 1, bank.data(), 0), 0);
    a->dispatcher(a, effClose, 0, 0, nullptr, 0);
    b->dispatcher(b, effClose, 0, 0, nullptr, 0);
}

TEST_P(EffectDll, SoundsAndFollowsProgramChanges)
{
    AEffect* a = entry(Host);
    ASSERT_NE(a, nullptr);
    // Rate and block size are set before effMainsChanged switches processing on. The rate travels
    // in the float argument, the block size in the value argument.
    a->dispatcher(a, effSetSampleRate, 0, 0, nullptr, 44100.0f);
    a->dispatcher(a, effSetBlockSize, 0, 256, nullptr, 0);
    a->dispatcher(a, effMainsChanged, 0, 1, nullptr, 0);
    a->dispatcher(a, effSetProgram, 0, 1, nullptr, 0);

    VstMidiEvent pc {};
    pc.type = kVstMidiType;
    pc.byteSize = sizeof pc;
    // Status 0xC0 is a program change on the first MIDI channel, with the program in the next
    // byte. Program 1 was selected above, so finding program 2 after processing proves that the
    // event took effect.
    pc.midiData[0] = (char)0xC0;
    pc.midiData[1] = 2;
    VstEventsBlock<1> events {};
    events.numEvents = 1;
    events.events[0] = reinterpret_cast<VstEvent*>(&pc);
    EXPECT_EQ(a->dispatcher(a, effProcessEvents, 0, 0, events.get(), 0), 1);

    std::vector<float> inL(256, 0.0f), inR(256, 0.0f), outL(256), outR(256);
    inL[0] = inR[0] = 1.0f;
    float* ins[2] = {inL.data(), inR.data()};
    float* outs[2] = {outL.data(), outR.data()};
    double energyLater = 0;
    // 40 blocks of 256 are 10240 frames, about 0.23 s at 44100 Hz.
    for (int block = 0; block < 40; ++block) {
        a->processReplacing(a, ins, outs, 256);
        // Clearing the first frame after each block leaves a single impulse, at the very start of
        // the run.
        inL[0] = inR[0] = 0.0f;
        for (int i = 0; i < 256; ++i) {
            ASSERT_TRUE(std::isfinite(outL[(size_t)i]));
            // Energy counts from frame 4 * 256 = 1024 on, which leaves out the direct sound of the
            // impulse at frame 0.
            if (block >= 4)
                energyLater += (double)outL[(size_t)i] * outL[(size_t)i];
        }
    }
    EXPECT_EQ(a->dispatcher(a, effGetProgram, 0, 0, nullptr, 0), 2);
    // An impulse gives sound after 1000 frames: the reverb's tail, the flanger's echoes.
    EXPECT_GT(energyLater, 1e-6);
    a->dispatcher(a, effMainsChanged, 0, 0, nullptr, 0);
    a->dispatcher(a, effClose, 0, 0, nullptr, 0);
}

INSTANTIATE_TEST_SUITE_P(Effects, EffectDll, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int>& info) {
                             // The name becomes part of the test's name, where googletest accepts
                             // only letters, digits and underscores.
                             return std::string(info.param == 0 ? "Reverb" : "Flanger");
                         });

} // namespace
