// KovaSampler driven from two threads as hosts do: the audio thread renders (and between blocks
// sets automation, programs and Wave), another thread sets programs and chunks and saves them,
// the loader reads files meanwhile.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "plugins/sampler/KovaSampler.h"
#include "tests/drums/AudioLoop.h"
#include "tests/sampler/SamplerTestUtil.h"

using namespace sampler;
using namespace samplertest;

namespace {

using Clock = std::chrono::steady_clock;

// Files in memory, read from any thread. A read of a path that begins with "slow" waits until
// it is released (one per Release, in order), at most gateLimit.
class SlowHost : public SamplerHost {
  public:
    std::map<std::string, std::vector<uint8_t>> files; // filled before the threads start
    std::atomic<int> started{0};                       // reads begun
    std::atomic<int> slowBegun{0};
    std::atomic<int> inSlowRead{0};
    std::chrono::milliseconds gateLimit{3000};

    bool ReadWholeFile(const char* path, std::vector<uint8_t>& bytes) override
    {
        ++started;
        if (std::strncmp(path, "slow", 4) == 0) {
            ++inSlowRead;
            std::unique_lock<std::mutex> lock(gateLock_);
            const int ticket = slowBegun++;
            gateCv_.wait_for(lock, gateLimit, [&] { return released_ > ticket; });
            --inSlowRead;
        }
        auto it = files.find(path);
        if (it == files.end())
            return false;
        bytes = it->second;
        return true;
    }
    uint32_t TickCount() override { return 1000; }
    void Release(int reads = 1)
    {
        std::lock_guard<std::mutex> lock(gateLock_);
        released_ += reads;
        gateCv_.notify_all();
    }
    // Waits until the n-th slow read is in flight.
    void WaitForSlowRead(int n) const
    {
        for (int i = 0; i < 5000 && (slowBegun.load() < n || inSlowRead.load() == 0); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_EQ(inSlowRead.load(), 1) << "no read began";
    }
    void WaitForNoSlowRead() const
    {
        for (int i = 0; i < 5000 && inSlowRead.load() != 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

  private:
    std::mutex gateLock_;
    std::condition_variable gateCv_;
    int released_ = 0;
};

// The host: it names g_audio its audio thread and every other thread its GUI thread while
// g_tells is set; otherwise it answers 0, as KovaStudio does.
std::atomic<std::thread::id> g_audio{};
std::atomic<bool> g_tells{false};

VstIntPtr VSTCALLBACK Host(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
{
    if (opcode == audioMasterVersion)
        return 2400;
    if (opcode == audioMasterGetCurrentProcessLevel && g_tells.load())
        return g_audio.load() == std::this_thread::get_id() ? kVstProcessLevelRealtime : kVstProcessLevelUser;
    return 0;
}

struct Plugin {
    std::unique_ptr<KovaSamplerEffect> fx;
    AEffect* a;
    explicit Plugin(SamplerHost* files)
        : fx(std::make_unique<KovaSamplerEffect>(Host, files)), a(fx->getAeffect())
    {
    }
    VstIntPtr Call(VstInt32 op, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr, float opt = 0)
    {
        return a->dispatcher(a, op, index, value, ptr, opt);
    }
    void Process(int frames, float* left, float* right)
    {
        float* outs[2] = {left, right};
        a->processReplacing(a, nullptr, outs, frames);
    }
    void Notes(std::initializer_list<std::array<uint8_t, 3>> notes)
    {
        VstEventsBlock<4> block{};
        VstMidiEvent store[4] = {};
        for (const auto& n : notes) {
            int i = block.numEvents++;
            store[i].type = kVstMidiType;
            store[i].byteSize = sizeof store[i];
            for (int b = 0; b < 3; ++b)
                store[i].midiData[b] = (char)n[(size_t)b];
            block.events[i] = reinterpret_cast<VstEvent*>(&store[i]);
        }
        Call(effProcessEvents, 0, 0, block.get());
    }
};

// A preset chunk: slot s plays paths[s] (the rest empty), every value v, root keys 36 + s.
std::vector<uint8_t> PresetChunk(const std::vector<std::string>& paths, float v)
{
    std::vector<uint8_t> c((size_t)kPresetChunkSize, 0);
    for (int s = 0; s < kSlotCount; ++s) {
        uint8_t* r = c.data() + s * kSlotRecordSize;
        if ((size_t)s < paths.size())
            std::memcpy(r, paths[(size_t)s].c_str(), paths[(size_t)s].size());
        for (int k = 0; k < kValueKinds; ++k)
            std::memcpy(r + kPathSize + 4 * k, &v, 4);
        float root = 36.0f + s;
        std::memcpy(r + kPathSize + 4 * kValueKinds, &root, 4);
    }
    return c;
}

} // namespace

// While a file is read (by the loader thread, or by a thread the host calls its GUI thread),
// every call the host makes on its audio thread between blocks returns before the read ends.
TEST(SamplerThreads, AudioThreadCallsReturnWhileAFileIsRead)
{
    for (bool loaderReads : {true, false}) {
        SCOPED_TRACE(loaderReads ? "the loader thread reads" : "the GUI thread reads");
        SlowHost files;
        files.files["slow.wav"] = MakeWav16(Constant(500, 100), 1);
        files.files["fast.wav"] = MakeWav16(Constant(300, 100), 1);
        g_audio = std::this_thread::get_id(); // this thread is the host's audio thread
        g_tells = !loaderReads;
        Plugin p(&files);
        // Program 3 plays fast.wav on slot 2; program 0 nothing.
        p.Call(effSetProgram, 0, 3);
        p.fx->Engine().SetSlotPath(2, "fast.wav");
        p.a->setParameter(p.a, 2 * 19 + kWave, 0.0f);
        p.Call(effSetProgram, 0, 0);
        p.fx->Engine().SetSlotPath(4, "fast.wav");
        float l[64], r[64];
        p.Call(effMainsChanged, 0, 1);
        p.Process(64, l, r);

        void* chunk = nullptr;
        char text[64];
        // The program change comes last: the file read meanwhile for slot 1, which program 3
        // empties, must stay out of it.
        const std::pair<const char*, std::function<void()>> calls[] = {
            {"Wave", [&] { p.a->setParameter(p.a, 4 * 19 + kWave, 0.0f); }},
            {"value", [&] { p.a->setParameter(p.a, 2 * 19 + kLevel, 0.5f); }},
            {"program name", [&] { p.Call(effGetProgramName, 0, 0, text); }},
            {"Wave display", [&] { p.Call(effGetParamDisplay, 19 + kWave, 0, text); }},
            {"bank chunk", [&] { p.Call(effGetChunk, 0, 0, &chunk); }},
            {"program", [&] { p.Call(effSetProgram, 0, 3); }},
        };
        double slowest = 0;
        int n = 0;
        for (const auto& [name, call] : calls) {
            // A slow read of slot 1's file begins, on the loader thread or on the GUI thread.
            std::thread gui;
            if (loaderReads) {
                p.fx->Engine().SetSlotPath(1, "slow.wav");
                p.a->setParameter(p.a, 19 + kWave, 0.0f);
            } else {
                gui = std::thread([&] {
                    p.fx->Engine().SetSlotPath(1, "slow.wav");
                    p.a->setParameter(p.a, 19 + kWave, 0.0f);
                });
            }
            files.WaitForSlowRead(++n);
            p.Process(64, l, r);
            auto t0 = Clock::now();
            call();
            double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
            slowest = std::max(slowest, ms);
            EXPECT_EQ(files.inSlowRead.load(), 1) << name << " returned after the read, in " << ms << " ms";
            files.Release();
            if (gui.joinable())
                gui.join();
            files.WaitForNoSlowRead();
        }
        RecordProperty(loaderReads ? "slowest_ms_loader" : "slowest_ms_gui", std::to_string(slowest));
        EXPECT_EQ(p.Call(effGetProgram), 3);

        // Program 3's file arrives after the slow one; the slow file, read for a slot that
        // program 3 has emptied since, stays out of it.
        for (int i = 0; i < 2000 && p.fx->Engine().GetSlot(2).Length() == 0; ++i) {
            p.Process(64, l, r);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_EQ(p.fx->Engine().GetSlot(2).Length(), 300);
        EXPECT_EQ(p.fx->Engine().GetSlot(1).Length(), 0);
        EXPECT_EQ(p.Call(effGetProgram), 3);
        g_tells = false;
        g_audio = std::thread::id();
    }
}

// A plug-in closed while its loader has files queued: the file in flight is finished, the rest
// is dropped, and the close waits for no more.
TEST(SamplerThreads, ClosingDropsTheQueuedLoads)
{
    SlowHost files;
    files.gateLimit = std::chrono::milliseconds(200); // each queued file takes this long
    Plugin p(&files);
    // Program 5 plays sixteen files.
    SamplerEngine& e = p.fx->Engine();
    e.SetProgram(5);
    for (int s = 0; s < kSlotCount; ++s) {
        std::string path = "slow-" + std::to_string(s) + ".wav";
        files.files[path] = MakeWav16(Constant(100, 100), 1);
        e.SetSlotPath(s, path.c_str());
        e.StoreSlotToProgram(s);
    }
    e.SetProgram(0);
    float l[64], r[64];
    p.Call(effMainsChanged, 0, 1);
    // Chosen from MIDI: the loader thread reads the sixteen files.
    p.Notes({{0xC0, 5, 0}});
    p.Process(64, l, r);
    files.WaitForSlowRead(1);
    auto t0 = Clock::now();
    p.fx.reset();
    double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    RecordProperty("close_ms", std::to_string(ms));
    EXPECT_LE(files.started.load(), 2) << "the close took " << ms << " ms";
}

// The audio thread plays notes and automation block after block; another thread sets programs
// and chunks, sets Wave and saves the bank and the preset. Every chunk saved is a copy of one
// moment: whole paths, values in range (ThreadSanitizer watches the rest).
TEST(SamplerThreads, HostCallsFromASecondThreadWhileNotesPlay)
{
    SlowHost files;
    const std::vector<std::string> known = {"", "short.wav", "folder\\with a longer name\\long.wav"};
    files.files[known[1]] = MakeWav16(Ramp(50, 300), 1);
    files.files[known[2]] = MakeWav16(Ramp(4000, 7), 2);
    const std::vector<std::vector<uint8_t>> presets = {
        PresetChunk({known[1], known[2], known[1]}, 0.25f),
        PresetChunk({known[2], known[1]}, 0.75f),
        PresetChunk({}, 0.5f),
    };
    Plugin p(&files);
    p.Call(effMainsChanged, 0, 1);
    std::atomic<int> badSamples{0};
    AudioLoop audio([&](int n) {
        float l[64], r[64];
        uint8_t key = (uint8_t)(36 + n % 24);
        p.Notes({{0x90, key, 100}, {0x80, (uint8_t)(36 + (n + 12) % 24), 0}});
        // Automation right before the block, as KovaStudio plays it.
        p.a->setParameter(p.a, (n % 3) * 19 + kLevel, (float)(n % 4) / 4.0f);
        p.a->setParameter(p.a, (n % 3) * 19 + kPan, 0.5f);
        if (n % 50 == 0)
            p.a->setParameter(p.a, (n % 3) * 19 + kWave, 0.0f);
        p.Process(64, l, r);
        for (int i = 0; i < 64; ++i)
            badSamples += !std::isfinite(l[i]) || !std::isfinite(r[i]);
    });

    std::set<std::string> pathsSeen;
    int wrongPaths = 0, wrongValues = 0;
    auto checkPath = [&](const uint8_t* field) {
        std::string path((const char*)field, strnlen((const char*)field, kPathSize));
        pathsSeen.insert(path);
        wrongPaths += std::find(known.begin(), known.end(), path) == known.end();
    };
    auto checkRecord = [&](const uint8_t* r) {
        checkPath(r);
        for (int k = 0; k < kValueKinds; ++k) {
            float v = FloatAt(r + kPathSize + 4 * k);
            wrongValues += !(v >= 0.0f && v <= 1.0f);
        }
        float root = FloatAt(r + kPathSize + 4 * kValueKinds);
        wrongValues += !(root >= 0.0f && root <= 127.0f);
    };
    for (int round = 0; round < 300; ++round) {
        const std::vector<uint8_t>& preset = presets[(size_t)round % presets.size()];
        switch (round % 6) {
        case 0:
            p.Call(effSetChunk, 1, (VstIntPtr)preset.size(), (void*)preset.data());
            break;
        case 1:
            p.Call(effSetProgram, 0, round % kProgramCount);
            break;
        case 2:
            p.a->setParameter(p.a, (round % kSlotCount) * 19 + kWave, 0.0f);
            p.a->setParameter(p.a, (round % kSlotCount) * 19 + kTune, 0.5f);
            break;
        case 3: {
            void* data = nullptr;
            ASSERT_EQ(p.Call(effGetChunk, 0, 0, &data), kBankChunkSize);
            const uint8_t* bank = (const uint8_t*)data;
            for (int prog = 0; prog < kProgramCount; ++prog)
                for (int s = 0; s < kSlotCount; ++s)
                    checkRecord(bank + kSlotCount * 4 + prog * (kNameSize + kPresetChunkSize) + kNameSize +
                                s * kSlotRecordSize);
            std::vector<uint8_t> copy(bank, bank + kBankChunkSize);
            EXPECT_EQ(p.Call(effSetChunk, 0, kBankChunkSize, copy.data()), 1);
            break;
        }
        case 4: {
            void* data = nullptr;
            ASSERT_EQ(p.Call(effGetChunk, 1, 0, &data), kPresetChunkSize);
            for (int s = 0; s < kSlotCount; ++s)
                checkRecord((const uint8_t*)data + s * kSlotRecordSize);
            break;
        }
        default: {
            char text[kPathSize] = {};
            p.Call(effGetParamDisplay, 19 + kWave, 0, text);
            p.Call(effGetProgramName, 0, 0, text);
            break;
        }
        }
    }
    audio.Stop();
    EXPECT_EQ(wrongPaths, 0);
    EXPECT_EQ(wrongValues, 0);
    EXPECT_EQ(badSamples.load(), 0);
    EXPECT_GT(pathsSeen.size(), 1u);
}
