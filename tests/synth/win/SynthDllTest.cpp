// KovaSynthI.dll as a host sees it: loaded by full path, opened through "VSTPluginMain".
#include "sdk/vst/vst2.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Answers 2400, the number a VST 2.4 host reports, to the version query, and 0 to every other
// opcode, so the plugin has to manage without further host services.
VstIntPtr VSTCALLBACK Host(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
{
    return opcode == audioMasterVersion ? 2400 : 0;
}

// Returns 0 to the version query too, which is how a host too old for the plugin looks to the
// entry point.
VstIntPtr VSTCALLBACK OldHost(AEffect*, VstInt32, VstInt32, VstIntPtr, void*, float) { return 0; }

// Swaps the running executable's file name for the DLL's, so the DLL must lie beside the test
// program. The + 1 keeps the trailing separator.
std::string DllPath()
{
    char exe[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, exe, MAX_PATH);
    std::string path(exe);
    path.resize(path.find_last_of("\\/") + 1);
    return path + "KovaSynthI.dll";
}

// Holds one loaded DLL and the effect opened from it. Either pointer stays null when its step
// fails, so a test must assert on them before it uses Call, which follows effect unchecked.
struct Plugin {
    HMODULE module = nullptr;
    AEffect* effect = nullptr;
    explicit Plugin(audioMasterCallback host = Host, const char* entry = "VSTPluginMain")
    {
        module = LoadLibraryA(DllPath().c_str());
        if (!module)
            return;
        // GetProcAddress gives null for a name the DLL does not export, and effect then stays
        // null.
        auto main = reinterpret_cast<VstPluginMainProc>(reinterpret_cast<void*>(GetProcAddress(module, entry)));
        if (main)
            effect = main(host);
    }
    ~Plugin()
    {
        // The effect closes before the library is freed, because its dispatcher is code inside
        // that library.
        if (effect)
            effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
        if (module)
            FreeLibrary(module);
    }
    VstIntPtr Call(VstInt32 op, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr, float opt = 0.0f)
    {
        return effect->dispatcher(effect, op, index, value, ptr, opt);
    }
};

} // namespace

TEST(SynthDll, LoadsAsASynthWithItsParametersAndPrograms)
{
    Plugin p;
    ASSERT_NE(p.module, nullptr) << DllPath();
    ASSERT_NE(p.effect, nullptr);
    AEffect* e = p.effect;
    EXPECT_EQ(e->magic, kEffectMagic);
    EXPECT_EQ(e->numParams, 68);
    EXPECT_EQ(e->numPrograms, 128);
    EXPECT_EQ(e->numInputs, 0);
    EXPECT_EQ(e->numOutputs, 2);
    EXPECT_EQ(e->uniqueID, VstFourCC('4', '5', '1', 't'));
    EXPECT_EQ(e->version, 1);
    EXPECT_TRUE(e->flags & effFlagsIsSynth);
    EXPECT_TRUE(e->flags & effFlagsCanReplacing);
    EXPECT_TRUE(e->flags & effFlagsProgramChunks);
    EXPECT_NE(e->processReplacing, nullptr);
    EXPECT_EQ(p.Call(effGetPlugCategory), kPlugCategSynth);
    EXPECT_EQ(p.Call(effGetVendorVersion), 1);
    char text[256] = {};
    p.Call(effGetEffectName, 0, 0, text);
    EXPECT_STREQ(text, "KOVA synth I (1.32)");
    p.Call(effGetProductString, 0, 0, text);
    EXPECT_STREQ(text, "KOVA synth I");
    p.Call(effGetParamName, 0, 0, text);
    EXPECT_STREQ(text, "DCO1 Wave");
    p.Call(effGetParamName, 67, 0, text);
    EXPECT_STREQ(text, "MONO Mode");
    p.Call(effGetParamDisplay, 63, 0, text);
    EXPECT_GT(std::strlen(text), 1u);

    const char* expected[] = {"--- Synth ---", "Synth", "SynthMod"};
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(p.Call(effGetProgramNameIndexed, i, 0, text), 1);
        EXPECT_STREQ(text, expected[i]);
    }
    int named = 0;
    for (int i = 0; i < 128; ++i) {
        ASSERT_EQ(p.Call(effGetProgramNameIndexed, i, 0, text), 1);
        named += std::strcmp(text, "-") != 0;
    }
    // The loop covers all 128 slots, so a total of 73 also proves that the 34 slots after the
    // first 94 are named "-".
    EXPECT_EQ(named, 94 - 21); // 21 of the first 94 are "-"
    p.Call(effGetProgramNameIndexed, 93, 0, text);
    EXPECT_STREQ(text, "Carillon");
    // Index 128 is one past the last program and must be refused with 0.
    EXPECT_EQ(p.Call(effGetProgramNameIndexed, 128, 0, text), 0);

    VstPinProperties pin {};
    EXPECT_EQ(p.Call(effGetOutputProperties, 1, 0, &pin), 1);
    EXPECT_STREQ(pin.label, "KOVA synth I");
    EXPECT_EQ(pin.flags, kVstPinIsActive | kVstPinIsStereo);
    // With two outputs, pin indices 0 and 1 are valid and 2 is refused.
    EXPECT_EQ(p.Call(effGetOutputProperties, 2, 0, &pin), 0);
    char receive[] = "receiveVstMidiEvent";
    EXPECT_EQ(p.Call(effCanDo, 0, 0, receive), 1);

    void* chunk = nullptr;
    // Index 0 asks for the bank and 1 for the current program. The program is 68 parameters of 4
    // bytes, 272 in all. The bank is 128 records of 296 bytes, which leaves 24 bytes in each
    // beside the values.
    EXPECT_EQ(p.Call(effGetChunk, 0, 0, &chunk), 37888);
    EXPECT_EQ(p.Call(effGetChunk, 1, 0, &chunk), 272);
}

TEST(SynthDll, PlaysANote)
{
    Plugin p;
    ASSERT_NE(p.effect, nullptr);
    // Sample rate and block size are set while the effect is still off, and effMainsChanged with 1
    // then switches it on.
    p.Call(effSetSampleRate, 0, 0, nullptr, 48000.0f);
    p.Call(effSetBlockSize, 0, 512);
    p.Call(effMainsChanged, 0, 1);
    p.Call(effSetProgram, 0, 49); // "Bass"
    VstMidiEvent on {};
    on.type = kVstMidiType;
    on.byteSize = sizeof(on);
    on.deltaFrames = 10;
    // Note-on for key 48 at velocity 100. The cast is needed because midiData holds char, which
    // may be signed.
    on.midiData[0] = (char)0x90;
    on.midiData[1] = 48;
    on.midiData[2] = 100;
    VstEventsBlock<1> block {};
    block.numEvents = 1;
    block.events[0] = reinterpret_cast<VstEvent*>(&on);
    // Events go in before the processReplacing call they belong to; deltaFrames then places the
    // note 10 frames into that block.
    EXPECT_EQ(p.Call(effProcessEvents, 0, 0, block.get()), 1);
    std::vector<float> l(512), r(512);
    float* outs[2] = {l.data(), r.data()};
    double peak = 0;
    // 40 blocks of 512 frames are 20480 frames, about 0.43 s at 48 kHz, so the peak is taken over
    // the start of the note. Only the left channel counts towards it; the right is just checked
    // for finite values.
    for (int b = 0; b < 40; ++b) {
        p.effect->processReplacing(p.effect, nullptr, outs, 512);
        for (int i = 0; i < 512; ++i) {
            ASSERT_TRUE(std::isfinite(l[i]) && std::isfinite(r[i]));
            peak = std::fmax(peak, std::fabs(l[i]));
        }
    }
    EXPECT_GT(peak, 0.05);
    EXPECT_LT(peak, 1.0);
    // A program change from MIDI moves the host's program number.
    VstMidiEvent pc = on;
    pc.deltaFrames = 0;
    pc.midiData[0] = (char)0xC0;
    pc.midiData[1] = 13;
    block.events[0] = reinterpret_cast<VstEvent*>(&pc);
    p.Call(effProcessEvents, 0, 0, block.get());
    // The number is read back only after a block has run, so the test does not ask for the change
    // to show before that.
    p.effect->processReplacing(p.effect, nullptr, outs, 16);
    EXPECT_EQ(p.Call(effGetProgram), 13);
}

// A null effect has to come from the refused host and not from a failed load, so the module is
// checked first. The second half opens the same DLL through the older entry name "main".
TEST(SynthDll, OldHostGetsNoEffectAndMainIsExported)
{
    Plugin old(OldHost);
    ASSERT_NE(old.module, nullptr);
    EXPECT_EQ(old.effect, nullptr);
    Plugin viaMain(Host, "main");
    EXPECT_NE(viaMain.effect, nullptr);
}
