// KovaSampler.dll as a host sees it: loaded by path, entry called, then driven through the
// VST interface only.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "sdk/vst/vst2.h"
#include "tests/sampler/SamplerTestUtil.h"

namespace {

VstIntPtr VSTCALLBACK Host(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
{
    return opcode == audioMasterVersion ? 2400 : 0;
}

std::string TempFile(const char* name)
{
    char dir[MAX_PATH];
    GetTempPathA(MAX_PATH, dir);
    return std::string(dir) + name;
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_TRUE(f);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

struct Dll {
    HMODULE module = LoadLibraryA(KOVA_SAMPLER_DLL);
    AEffect* a = nullptr;
    Dll()
    {
        _putenv("KOVA_HEADLESS_UI=1");
        if (!module)
            return;
        auto entry = reinterpret_cast<VstPluginMainProc>(
            reinterpret_cast<void*>(GetProcAddress(module, "VSTPluginMain")));
        if (entry)
            a = entry(Host);
    }
    VstIntPtr Call(VstInt32 op, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr, float opt = 0)
    {
        return a->dispatcher(a, op, index, value, ptr, opt);
    }
    // A preset chunk whose slot 0 plays path at root key 60 with the full range.
    void LoadSlot0(const std::string& path)
    {
        void* data = nullptr;
        ASSERT_EQ(Call(effGetChunk, 1, 0, &data), 5248);
        std::vector<uint8_t> chunk((uint8_t*)data, (uint8_t*)data + 5248);
        std::memset(chunk.data(), 0, 256);
        std::memcpy(chunk.data(), path.c_str(), path.size());
        float end = 1.0f, root = 60.0f;
        std::memcpy(&chunk[256 + 16 * 4], &end, 4);
        std::memcpy(&chunk[324], &root, 4);
        ASSERT_EQ(Call(effSetChunk, 1, 5248, chunk.data()), 1);
    }
    float PlayNote()
    {
        VstMidiEvent on{};
        on.type = kVstMidiType;
        on.byteSize = sizeof on;
        on.midiData[0] = (char)0x90;
        on.midiData[1] = 60;
        on.midiData[2] = 127;
        VstEventsBlock<1> block{};
        block.numEvents = 1;
        block.events[0] = reinterpret_cast<VstEvent*>(&on);
        Call(effProcessEvents, 0, 0, block.get());
        std::vector<float> l(4096), r(4096); // the MP3 starts after its decoder delay
        float* outs[2] = {l.data(), r.data()};
        a->processReplacing(a, nullptr, outs, 4096);
        float peak = 0;
        for (float v : l)
            peak = std::max(peak, std::abs(v));
        return peak;
    }
};

std::vector<VstInt32> g_hostCalls;

VstIntPtr VSTCALLBACK RecordingHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
{
    g_hostCalls.push_back(opcode);
    return opcode == audioMasterVersion ? 2400 : 0;
}

} // namespace

TEST(SamplerDll, LoadsWithItsIdentity)
{
    Dll d;
    ASSERT_TRUE(d.module);
    ASSERT_TRUE(d.a);
    EXPECT_TRUE(GetProcAddress(d.module, "main"));
    EXPECT_EQ(d.a->magic, kEffectMagic);
    EXPECT_EQ(d.a->numParams, 304);
    EXPECT_EQ(d.a->uniqueID, VstFourCC('p', '0', 'g', '8'));
    EXPECT_EQ(d.a->numOutputs, 2);
    EXPECT_TRUE(d.a->flags & effFlagsIsSynth);
    EXPECT_TRUE(d.a->flags & effFlagsProgramChunks);
    char text[256] = {};
    d.Call(effGetProductString, 0, 0, text);
    EXPECT_STREQ(text, "KOVA Sampler");
    d.Call(effGetParamName, 303, 0, text);
    EXPECT_STREQ(text, "16 ");
    d.Call(effClose);

    // Before the entry point returns the effect, the host is asked its version only.
    auto entry = reinterpret_cast<VstPluginMainProc>(reinterpret_cast<void*>(GetProcAddress(d.module, "main")));
    g_hostCalls.clear();
    AEffect* a = entry(RecordingHost);
    ASSERT_TRUE(a);
    EXPECT_EQ(g_hostCalls, std::vector<VstInt32>{audioMasterVersion});
    a->dispatcher(a, effClose, 0, 0, nullptr, 0.0f);
}

TEST(SamplerDll, PlaysWavAndMp3Files)
{
    Dll d;
    ASSERT_TRUE(d.a);
    d.Call(effSetSampleRate, 0, 0, nullptr, 44100.0f);
    std::string wav = TempFile("kova-sampler-dc.wav");
    WriteFile(wav, samplertest::MakeWav16(samplertest::Constant(4000, 16384), 1));
    // Switched off, as a host sets its state before it switches a plug-in on: read at once.
    auto loadAndPlay = [&](const std::string& path) {
        d.LoadSlot0(path);
        d.Call(effMainsChanged, 0, 1);
        float peak = d.PlayNote();
        d.Call(effMainsChanged, 0, 0);
        return peak;
    };
    EXPECT_NEAR(loadAndPlay(wav), 0.5f, 1e-3);

    // The MP3 loader shows its progress window while it decodes.
    EXPECT_GT(loadAndPlay(KOVA_SAMPLER_FIXTURES "/tone.mp3"), 0.2f);

    // A WAV of another format: the message (answered headless), the slot empty.
    std::string adpcm = TempFile("kova-sampler-adpcm.wav");
    WriteFile(adpcm, samplertest::MakeWav(2, 1, 4, std::vector<uint8_t>(64, 0)));
    EXPECT_EQ(loadAndPlay(adpcm), 0.0f);

    // Switched on, this host does not tell which thread calls (it may be the audio thread): the
    // loader thread reads the file, and the sound comes some blocks later.
    d.Call(effMainsChanged, 0, 1);
    d.LoadSlot0(wav);
    float peak = d.PlayNote();
    for (int i = 0; i < 400 && peak < 0.4f; ++i) {
        Sleep(5);
        peak = d.PlayNote();
    }
    EXPECT_NEAR(peak, 0.5f, 1e-3);
    DeleteFileA(wav.c_str());
    DeleteFileA(adpcm.c_str());
    d.Call(effClose);
}

// A host that processes and sets programs on one thread (offline renderers do), through the
// library's entry only: each program change is there at once with every value, and a bank set
// back into the same instance between two blocks brings every value back.
TEST(SamplerDll, OneThreadHostSeesProgramsAndBanksAtOnce)
{
    using namespace sampler;
    Dll d;
    ASSERT_TRUE(d.a);
    AEffect* a = d.a;
    std::vector<float> l(64), r(64);
    float* outs[2] = {l.data(), r.data()};
    auto process = [&] { a->processReplacing(a, nullptr, outs, 64); };
    auto valued = [](int i) { return i % kKindCount != kWave && i % kKindCount != kRootKey; };
    auto valueOf = [](int p, int i) { return (float)((p * 7 + i) % 97) / 96.0f; };
    // The live end of the wave is never before its beginning.
    auto liveOf = [&](int p, int i) {
        return i % kKindCount == kWaveEnd ? std::max(valueOf(p, i - 1), valueOf(p, i)) : valueOf(p, i);
    };
    auto wrongValues = [&](int p) {
        int wrong = 0;
        for (int i = 0; i < kParameterCount; ++i)
            wrong += valued(i) && a->getParameter(a, i) != liveOf(p, i);
        return wrong;
    };
    for (int p = 0; p < kProgramCount; ++p) {
        d.Call(effSetProgram, 0, p);
        for (int i = 0; i < kParameterCount; ++i)
            if (valued(i))
                a->setParameter(a, i, valueOf(p, i));
    }
    d.Call(effSetProgram, 0, 0);
    d.Call(effMainsChanged, 0, 1);
    for (int p : {3, 1, 6, 2, 7, 4, 0, 5}) {
        process();
        d.Call(effSetProgram, 0, p);
        EXPECT_EQ(d.Call(effGetProgram), p);
        EXPECT_EQ(wrongValues(p), 0) << "program " << p;
    }

    process();
    void* data = nullptr;
    VstIntPtr size = d.Call(effGetChunk, 0, 0, &data);
    ASSERT_GT(size, 0);
    std::vector<uint8_t> bank((uint8_t*)data, (uint8_t*)data + size);
    d.Call(effSetProgram, 0, 6);
    for (int i = 0; i < kParameterCount; ++i)
        if (valued(i))
            a->setParameter(a, i, 1.0f - valueOf(6, i));
    process();
    EXPECT_EQ(d.Call(effSetChunk, 0, size, bank.data()), 1);
    for (int p : {6, 2}) {
        d.Call(effSetProgram, 0, p);
        EXPECT_EQ(wrongValues(p), 0) << "program " << p << " from the bank";
    }
    process();
    d.Call(effClose);
}

// A host may free the library without closing the effect (KovaStudio does): the effect's
// code stays loaded while it lives, so its loader thread never runs in unmapped memory.
TEST(SamplerDll, FreedWithoutCloseStaysLoaded)
{
    HMODULE module = LoadLibraryA(KOVA_SAMPLER_DLL);
    ASSERT_TRUE(module);
    auto entry =
        reinterpret_cast<VstPluginMainProc>(reinterpret_cast<void*>(GetProcAddress(module, "VSTPluginMain")));
    ASSERT_TRUE(entry);
    AEffect* a = entry(Host);
    ASSERT_TRUE(a);
    FreeLibrary(module);
    Sleep(100);
    EXPECT_EQ(GetModuleHandleA("KovaSampler.dll"), module);
    float l[16], r[16];
    float* outs[2] = {l, r};
    a->processReplacing(a, nullptr, outs, 16); // the effect is never closed, as by such a host
    EXPECT_EQ(l[15], 0.0f);
}
