// KovaDrums driven from two threads as hosts do: the audio thread renders notes, program changes
// from MIDI and automation; another thread sets programs and chunks and saves them; the loader
// reads files meanwhile.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/drums/AudioLoop.h"
#include "tests/drums/DrumTestUtil.h"
#include "tests/drums/WavBytes.h"

using wavbytes::FloatAt;

namespace {

// Files in memory, read from any thread.
class SharedFiles : public SampleFileSource {
  public:
    std::map<std::string, std::vector<uint8_t>> files; // filled before the threads start
    std::atomic<int> reads{0};
    Result ReadWhole(const char* path, std::vector<uint8_t>& bytes) override
    {
        ++reads;
        auto it = files.find(path);
        if (it == files.end())
            return kOpenFailed;
        bytes = it->second;
        return kOk;
    }
};

// Answers its version only, as KovaStudio does.
VstIntPtr VSTCALLBACK Host(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
{
    return opcode == audioMasterVersion ? 2400 : 0;
}

// A preset chunk: channel c plays paths[c % size] at level 0 dB, every other kind its default.
std::vector<uint8_t> PresetChunk(const std::vector<std::string>& paths)
{
    std::vector<uint8_t> c((size_t)kDrumPresetChunkSize, 0);
    for (int ch = 0; ch < kDrumChannelsInUse; ++ch) {
        uint8_t* r = c.data() + ch * kDrumRecordSize;
        const std::string& path = paths[(size_t)ch % paths.size()];
        std::memcpy(r, path.c_str(), path.size());
        for (int k = 1; k < kDrumKinds; ++k)
            std::memcpy(r + kDrumPathSize + 4 * (k - 1), &kDrumDefaults[k], 4);
    }
    return c;
}

} // namespace

// The audio thread plays notes, program changes and automation block after block; another
// thread sets programs and chunks, sets Wave and saves the bank and the preset. Every chunk
// saved is a copy of one moment: whole paths, values in range (ThreadSanitizer watches the rest).
TEST(DrumThreads, HostCallsFromASecondThreadWhileNotesPlay)
{
    InstallFactoryResources();
    SetTestBaseFolder("");
    SharedFiles files;
    const std::string shortPath = "C:\\x\\short.wav",
                      longPath = "C:\\x\\a folder with a longer name\\long.wav";
    files.files[shortPath] = MakeWav(Ramp(300), 1);
    files.files[longPath] = MakeWav(Ramp(3000), 2);
    const std::vector<std::vector<uint8_t>> presets = {
        PresetChunk({shortPath, longPath, "Claps"}),
        PresetChunk({longPath, "Ride", shortPath}),
        PresetChunk({"Kick"}),
    };
    KovaDrums drums(Host, &files);
    AEffect* a = drums.getAeffect();
    auto call = [&](VstInt32 op, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr) {
        return a->dispatcher(a, op, index, value, ptr, 0.0f);
    };

    // Every path a chunk may hold: the factory bank's, the factory names, the presets'.
    std::set<std::string> known = {"", shortPath, longPath};
    for (const char* name : kDrumFactoryNames)
        known.insert(name);
    {
        void* data = nullptr;
        ASSERT_EQ(call(effGetChunk, 0, 0, &data), kDrumBankChunkSize);
        for (int p = 0; p < kDrumPrograms; ++p)
            for (int c = 0; c < kDrumChannelsInUse; ++c)
                known.insert((const char*)data + 32 + p * (24 + kDrumChannelsInUse * kDrumRecordSize) + 24 +
                             c * kDrumRecordSize);
    }

    call(effMainsChanged, 0, 1);
    std::vector<float> out[kDrumOutputs];
    float* outs[kDrumOutputs];
    for (int o = 0; o < kDrumOutputs; ++o) {
        out[o].assign(64, 0.0f);
        outs[o] = out[o].data();
    }
    std::atomic<int> badSamples{0};
    AudioLoop audio([&](int n) {
        VstMidiEvent events[3] = {};
        const uint8_t midi[3][3] = {{0x90, (uint8_t)(36 + n % 8), 100},
                                    {0x80, (uint8_t)(36 + (n + 4) % 8), 0},
                                    {0xC0, (uint8_t)(n / 40 % kDrumPrograms), 0}};
        VstEventsBlock<3> block{};
        block.numEvents = n % 40 == 0 ? 3 : 2;
        for (int e = 0; e < 3; ++e) {
            events[e].type = kVstMidiType;
            events[e].byteSize = sizeof events[e];
            events[e].deltaFrames = e;
            std::memcpy(events[e].midiData, midi[e], 3);
            block.events[e] = reinterpret_cast<VstEvent*>(&events[e]);
        }
        call(effProcessEvents, 0, 0, block.get());
        // Automation right before the block, as KovaStudio plays it.
        a->setParameter(a, (n % 8) * kDrumKinds + kDrumLevel, (float)(n % 5) / 4.0f);
        a->setParameter(a, (n % 8) * kDrumKinds + kDrumPan, 0.5f);
        if (n % 30 == 0)
            a->setParameter(a, (n % 8) * kDrumKinds + kDrumWave, 0.0f);
        a->processReplacing(a, nullptr, outs, 64);
        for (int o = 0; o < kDrumOutputs; ++o)
            for (float v : out[o])
                badSamples += !std::isfinite(v);
    });

    int wrongPaths = 0, wrongValues = 0;
    std::set<std::string> pathsSeen;
    auto checkRecord = [&](const uint8_t* r) {
        std::string path((const char*)r, strnlen((const char*)r, kDrumPathSize));
        pathsSeen.insert(path);
        wrongPaths += known.count(path) == 0;
        for (int k = 1; k < kDrumKinds; ++k) {
            float v = FloatAt(r + kDrumPathSize + 4 * (k - 1));
            wrongValues += k == kDrumRandomPreset ? !std::isfinite(v) : !(v >= 0.0f && v <= 1.0f);
        }
    };
    for (int round = 0; round < 300; ++round) {
        const std::vector<uint8_t>& preset = presets[(size_t)round % presets.size()];
        switch (round % 6) {
        case 0:
            EXPECT_EQ(call(effSetChunk, 1, (VstIntPtr)preset.size(), (void*)preset.data()), 1);
            break;
        case 1:
            call(effSetProgram, 0, round % kDrumPrograms);
            break;
        case 2:
            a->setParameter(a, (round % 8) * kDrumKinds + kDrumWave, 0.0f);
            a->setParameter(a, (round % 8) * kDrumKinds + kDrumTune, 0.25f);
            break;
        case 3: {
            void* data = nullptr;
            ASSERT_EQ(call(effGetChunk, 0, 0, &data), kDrumBankChunkSize);
            const uint8_t* bank = (const uint8_t*)data;
            for (int p = 0; p < kDrumPrograms; ++p)
                for (int c = 0; c < kDrumChannelsInUse; ++c)
                    checkRecord(bank + 32 + p * (24 + kDrumChannelsInUse * kDrumRecordSize) + 24 +
                                c * kDrumRecordSize);
            std::vector<uint8_t> copy(bank, bank + kDrumBankChunkSize);
            EXPECT_EQ(call(effSetChunk, 0, kDrumBankChunkSize, copy.data()), 1);
            break;
        }
        case 4: {
            void* data = nullptr;
            ASSERT_EQ(call(effGetChunk, 1, 0, &data), kDrumPresetChunkSize);
            for (int c = 0; c < kDrumChannelsInUse; ++c)
                checkRecord((const uint8_t*)data + c * kDrumRecordSize);
            break;
        }
        default: {
            char text[kDrumPathSize] = {};
            call(effGetParamDisplay, kDrumWave, 0, text);
            call(effGetProgramName, 0, 0, text);
            call(effGetProgramNameIndexed, round % kDrumPrograms, 0, text);
            break;
        }
        }
    }
    // The loader reads when it is scheduled, which on a busy machine may be after the rounds.
    EXPECT_EQ(call(effSetChunk, 1, (VstIntPtr)presets[0].size(), (void*)presets[0].data()), 1);
    for (int wait = 0; wait < 30000 && files.reads.load() == 0; ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    audio.Stop();
    call(effMainsChanged, 0, 0);
    EXPECT_EQ(wrongPaths, 0);
    EXPECT_EQ(wrongValues, 0);
    EXPECT_EQ(badSamples.load(), 0);
    EXPECT_GT(pathsSeen.size(), 2u);
    EXPECT_GT(files.reads.load(), 0);
}
