#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <new>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "plugins/sampler/SamplerFiles.h"
#include "tests/sampler/SamplerTestUtil.h"

using namespace sampler;
using namespace samplertest;

namespace {

std::vector<uint8_t> MakeAiff(const std::vector<int16_t>& samples, uint16_t channels)
{
    return Form("AIFF", {Chunk("COMM", CommBody(channels, (uint32_t)(samples.size() / channels)), true),
                         Chunk("SSND", SsndBody(samples), true)});
}

const int16_t* Data(const Slot& s)
{
    return s.sample.load()->data.data();
}

} // namespace

TEST(SamplerLoad, ReaderTable)
{
    FakeHost host;
    std::vector<int16_t> stereo(2000);
    for (int i = 0; i < 2000; ++i)
        stereo[i] = (int16_t)(i % 2 ? -i : i);
    host.files["stereo.wav"] = MakeWav16(stereo, 2);
    host.files["mono.wav"] = MakeWav16(Ramp(10), 1);
    host.files["float.wav"] = MakeWav(3, 1, 32, Float32Bytes({0.5f, -0.5f, 1.0f, -1.0f, 0.0f}));
    std::vector<float> fs(2000);
    for (int i = 0; i < 2000; ++i)
        fs[i] = (i % 2 ? -0.25f : 0.25f);
    host.files["fstereo.wav"] = MakeWav(3, 2, 32, Float32Bytes(fs));
    host.files["loud.wav"] = MakeWav(3, 1, 32, Float32Bytes({2.0f, -3.0f, 1.5f, 1e30f, -1e30f}));
    host.files["s.aif"] = MakeAiff({1, -2, 3, -4, 5, -6}, 2);
    host.files["m.aiff"] = MakeAiff({256, -256, 512}, 1);
    host.files["UPPER.WAV"] = MakeWav16(Ramp(7), 1);
    std::vector<uint8_t> nodata = MakeWav16({}, 1);
    nodata.resize(36);
    host.files["nodata.wav"] = nodata;
    std::vector<uint8_t> notwave = MakeWav16(Ramp(10), 1);
    std::memcpy(&notwave[8], "WAVX", 4);
    host.files["notwave.wav"] = notwave;
    host.files["adpcm.wav"] = MakeWav(2, 1, 4, std::vector<uint8_t>(64, 0));
    host.files["double.wav"] = MakeWav(3, 1, 64, Float32Bytes({0.5f, 0.25f, -0.5f, 0.0f}));
    host.files["three.wav"] = MakeWav16(Ramp(30), 3);
    host.files["three.aif"] = MakeAiff(Ramp(30), 3);
    std::vector<uint8_t> liar = MakeWav16(Ramp(10), 1);
    liar[40] = 0xFF, liar[41] = 0xFF, liar[42] = 0xFF, liar[43] = 0x7F; // data size far past the file
    host.files["liar.wav"] = liar;
    // Chunks the readers walk past: a comment holding "metadata" before the data, sox's comment
    // chunk before the common chunk.
    std::vector<uint8_t> info = Text("INFO"), icmt = Chunk("ICMT", Text("metadata"));
    info.insert(info.end(), icmt.begin(), icmt.end());
    host.files["tagged.wav"] = Form(
        "WAVE", {Chunk("fmt ", FmtBody(1, 2, 16)), Chunk("LIST", info), Chunk("data", Pcm16Bytes(stereo))});
    host.files["comt.aif"] =
        Form("AIFF", {Chunk("COMT", Text("Processed by SoX"), true), Chunk("COMM", CommBody(2, 3), true),
                      Chunk("SSND", SsndBody({1, -2, 3, -4, 5, -6}), true)});

    struct Case {
        const char* path;
        int length;
        bool stereo;
        std::vector<int16_t> first;
        int formatErrors;
    } cases[] = {
        {"stereo.wav", 1000, true, {0, -1, 2, -3}, 0},
        {"mono.wav", 10, false, {0, 1, 2}, 0},
        {"float.wav", 5, false, {16384, -16383, 32767, -32766, 0}, 0},
        {"fstereo.wav", 1000, true, {8192, -8191, 8192, -8191}, 0},
        {"loud.wav", 5, false, {32767, -32768, 32767, 32767, -32768}, 0}, // clipped, not wrapped
        {"s.aif", 3, true, {1, -2, 3, -4, 5, -6}, 0},
        {"m.aiff", 3, false, {256, -256, 512}, 0},
        {"UPPER.WAV", 7, false, {0, 1}, 0},
        {"nodata.wav", 0, true, {}, 0},
        {"notwave.wav", 0, true, {}, 0},
        {"adpcm.wav", 0, true, {}, 1},
        {"double.wav", 0, true, {}, 1}, // 64-bit float: not read as 32-bit floats
        {"three.wav", 0, true, {}, 1},  // three channels
        {"three.aif", 0, true, {}, 0},
        {"liar.wav", 10, false, {0, 1, 2}, 0},
        {"tagged.wav", 1000, true, {0, -1, 2, -3}, 0},
        {"comt.aif", 3, true, {1, -2, 3, -4, 5, -6}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        SamplerEngine e("", &host);
        host.formatErrors = 0;
        LoadInto(e, 0, "mono.wav"); // something to replace
        LoadInto(e, 0, c.path);
        const Slot& s = e.GetSlot(0);
        EXPECT_EQ(s.Length(), c.length);
        EXPECT_EQ(s.Stereo(), c.stereo);
        EXPECT_EQ(host.formatErrors, c.formatErrors);
        ASSERT_TRUE(c.first.empty() || s.sample.load());
        for (size_t i = 0; i < c.first.size(); ++i)
            EXPECT_EQ(Data(s)[i], c.first[i]) << i;
        EXPECT_EQ(s.rangeEnd, (float)c.length);
    }
}

TEST(SamplerLoad, OnlyAFileThatLoadsIsTakenFromTheEditor)
{
    FakeHost host;
    host.files["good.wav"] = MakeWav16(Ramp(100), 1);
    std::vector<uint8_t> cut = host.files["good.wav"];
    cut.resize(30);
    host.files["cut.wav"] = cut;
    host.files["empty.wav"] = {};
    host.files["noise.mp3"] = std::vector<uint8_t>(4096, 0x5a);
    host.files["noise.aif"] = std::vector<uint8_t>(4096, 0xa5);
    host.files["adpcm.wav"] = MakeWav(2, 1, 4, std::vector<uint8_t>(64, 0));
    const std::string words = "not a sound at all, only words";
    host.files["words.wav"] = std::vector<uint8_t>(words.begin(), words.end());
    host.files["double.wav"] = MakeWav(3, 1, 64, std::vector<uint8_t>(64, 0x3f));
    host.files["three.wav"] = MakeWav16(Ramp(30), 3);
    SamplerEngine e("", &host);
    LoadInto(e, 0, "good.wav");
    // Every file that is there but gives no sound shows the message once; a missing one none.
    struct Case {
        const char* path;
        bool loads;
        int formatErrors;
    } cases[] = {{"good.wav", true, 0},   {"cut.wav", false, 1},    {"empty.wav", false, 1},
                 {"noise.mp3", false, 1}, {"noise.aif", false, 1},  {"adpcm.wav", false, 1},
                 {"words.wav", false, 1}, {"double.wav", false, 1}, {"three.wav", false, 1},
                 {"missing.wav", false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        host.formatErrors = 0;
        EXPECT_EQ(e.SampleFileLoads(c.path), c.loads);
        EXPECT_EQ(host.formatErrors, c.formatErrors);
        // The slot keeps its file and its sample whatever was tried.
        EXPECT_STREQ(e.GetSlot(0).path, "good.wav");
        EXPECT_EQ(e.GetSlot(0).Length(), 100);
    }
    EXPECT_FALSE(e.SampleFileLoads(nullptr));
    EXPECT_FALSE(e.SampleFileLoads(""));
}

TEST(SamplerLoad, PathRules)
{
    FakeHost host;
    host.files["C:\\Base\\Samples\\a.wav"] = MakeWav16(Ramp(50), 1);
    host.files["x.wav"] = MakeWav16(Ramp(20), 1);
    SamplerEngine e("C:\\Base", &host);
    // Under the base folder: stored relative, resolved back when read.
    LoadInto(e, 0, "C:\\Base\\Samples\\a.wav");
    EXPECT_STREQ(e.GetSlot(0).path, "\\Samples\\a.wav");
    EXPECT_STREQ(e.Program(0).paths[0], "\\Samples\\a.wav");
    EXPECT_EQ(e.GetSlot(0).Length(), 50);
    host.reads.clear();
    e.LoadSample(0);
    ASSERT_EQ(host.reads.size(), 1u);
    EXPECT_EQ(host.reads[0], "C:\\Base\\Samples\\a.wav");
    // A prefix that is not a whole folder stays absolute.
    e.SetSlotPath(0, "C:\\Basement\\a.wav");
    e.LoadSample(0);
    EXPECT_STREQ(e.GetSlot(0).path, "C:\\Basement\\a.wav");
    // A missing file keeps the slot's data; so does a path of four characters or fewer.
    EXPECT_EQ(e.GetSlot(0).Length(), 50);
    LoadInto(e, 0, "x.wav");
    EXPECT_EQ(e.GetSlot(0).Length(), 20);
    e.SetSlotPath(0, "a.wa");
    e.LoadSample(0);
    EXPECT_EQ(e.GetSlot(0).Length(), 20);
    // A resolved path too long for the system is refused, never cut into another name.
    std::string longPath = "\\" + std::string(300, 'd') + ".wav";
    host.reads.clear();
    e.SetSlotPath(0, longPath.c_str());
    e.LoadSample(0);
    EXPECT_TRUE(host.reads.empty());
    EXPECT_EQ(e.GetSlot(0).Length(), 20);
    // An empty path empties the slot.
    e.SetSlotPath(0, "");
    e.LoadSample(0);
    EXPECT_EQ(e.GetSlot(0).Length(), 0);
    EXPECT_FALSE(e.GetSlot(0).sample.load());
    // Slot numbers are checked.
    e.LoadSample(16);
    e.LoadSample(-1);
    e.SetSlotPath(99, "x.wav");
}

TEST(SamplerLoad, OldDataOutlivesTheBlockThatReadsIt)
{
    FakeHost host;
    host.files["a.wav"] = MakeWav16(Ramp(100), 1);
    host.files["b.wav"] = MakeWav16(Ramp(200), 1);
    SamplerEngine e("", &host);
    LoadInto(e, 0, "a.wav");
    const SampleBuffer* old = e.GetSlot(0).sample.load();
    // A block in progress: the replaced buffer waits for its end.
    e.BeginBlock(false);
    std::thread loader([&] { LoadInto(e, 0, "b.wav"); }); // waits up to 100 ms, then keeps it
    loader.join();
    EXPECT_NE(e.GetSlot(0).sample.load(), old);
    EXPECT_EQ(e.RetiredCount(), 1u);
    e.EndBlock();
    e.CollectRetired(0);
    EXPECT_EQ(e.RetiredCount(), 0u);
}

TEST(SamplerLoad, Mp3Fixture)
{
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(ReadFileBytes(KOVA_SAMPLER_FIXTURES "/tone.mp3", bytes));
    FakeHost host;
    host.files["tone.mp3"] = bytes;
    host.files["TONE.MP3"] = bytes;
    SamplerEngine e("", &host);
    LoadInto(e, 0, "tone.mp3");
    EXPECT_EQ(host.mp3Opens, 1);
    const Slot& s = e.GetSlot(0);
    EXPECT_TRUE(s.Stereo());
    // 0.5 s at 44100 Hz, estimated from the first frame's bit rate.
    EXPECT_GT(s.Length(), 20000);
    EXPECT_LT(s.Length(), 26000);
    int peak = 0;
    for (int i = 0; i < 2 * s.Length(); ++i)
        peak = std::max(peak, std::abs((int)Data(s)[i]));
    EXPECT_GT(peak, 8000);
    // An upper-case extension reaches the MP3 loader as well.
    LoadInto(e, 1, "TONE.MP3");
    EXPECT_EQ(host.mp3Opens, 2);
    EXPECT_EQ(e.GetSlot(1).Length(), s.Length());
}

// Files written by another program (sox) load through the real file reading.
TEST(SamplerLoad, SoxFixtures)
{
    SamplerEngine e("", nullptr);
    e.AddSlot();
    e.AddSlot();
    e.AddSlot();
    const char* names[4] = {"stereo16.wav", "float-mono.wav", "float-stereo.wav", "stereo.aiff"};
    for (int s = 0; s < 4; ++s) {
        std::string path = std::string(KOVA_SAMPLER_FIXTURES) + "/" + names[s];
        LoadInto(e, s, path.c_str());
    }
    const Slot &st16 = e.GetSlot(0), &fmono = e.GetSlot(1), &fst = e.GetSlot(2), &aiff = e.GetSlot(3);
    EXPECT_EQ(st16.Length(), 1000);
    EXPECT_TRUE(st16.Stereo());
    EXPECT_EQ(fmono.Length(), 2205);
    EXPECT_FALSE(fmono.Stereo());
    EXPECT_EQ(Data(fmono)[25], 16384); // 441 Hz: a crest every 100 frames
    EXPECT_EQ(Data(fmono)[75], -16383);
    ASSERT_EQ(fst.Length(), 1000);
    EXPECT_TRUE(fst.Stereo());
    ASSERT_EQ(aiff.Length(), 1000);
    EXPECT_TRUE(aiff.Stereo());
    // The same two sines in every file, up to the 16-bit files' dither.
    int worstFloat = 0, worstAiff = 0, peak = 0;
    for (int i = 0; i < 2000; ++i) {
        worstFloat = std::max(worstFloat, std::abs(Data(fst)[i] - Data(st16)[i]));
        worstAiff = std::max(worstAiff, std::abs(Data(aiff)[i] - Data(st16)[i]));
        peak = std::max(peak, std::abs((int)Data(st16)[i]));
    }
    EXPECT_LE(worstFloat, 4);
    EXPECT_LE(worstAiff, 4);
    EXPECT_GT(peak, 15000);
    EXPECT_LT(peak, 16500);
}

// Loads, slot moves, programs and chunks on one thread while another renders: the audio
// side never reads freed data (the sanitizers watch).
TEST(SamplerLoad, LoadsWhileRendering)
{
    FakeHost host;
    host.files["short.wav"] = MakeWav16(Ramp(50, 100), 1);
    host.files["long.wav"] = MakeWav16(Ramp(20000, 3), 2);
    SamplerEngine e("", &host);
    for (int s = 0; s < 4; ++s) {
        if (s)
            e.AddSlot();
        LoadInto(e, s, s % 2 ? "long.wav" : "short.wav", 40.0f + 10 * s);
        e.SetParameter(s * 19 + kLoop, 1.0f);
    }
    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0};
    std::thread audio([&] {
        float l[16], r[16];
        int note = 30;
        while (!stop.load()) {
            e.BeginBlock(false);
            for (int i = 0; i < 16; ++i) {
                uint8_t on[4] = {0x90, (uint8_t)note, 100, 0};
                e.ExecuteMidi(on); // a note every frame keeps voices on every slot
                note = note < 90 ? note + 1 : 30;
                e.ControlTick();
                e.RenderFrame(l[i], r[i]);
            }
            e.EndBlock();
            blocks.fetch_add(1);
        }
    });
    void* chunk = nullptr;
    std::vector<uint8_t> preset;
    for (int round = 0; round < 400; ++round) {
        LoadInto(e, round % 4, round % 3 ? "long.wav" : "short.wav", 35.0f + round);
        if (round % 5 == 0) {
            e.RemoveSlot(1);
            e.AddSlot();
            LoadInto(e, 3, "long.wav");
        }
        if (round % 7 == 0) {
            int32_t n = e.GetChunk(&chunk, true);
            preset.assign((uint8_t*)chunk, (uint8_t*)chunk + n);
            e.SetChunk(preset.data(), n, true);
            e.SetProgram(0);
        }
    }
    // Let the audio thread run a few blocks past the last change.
    int seen = blocks.load();
    while (blocks.load() < seen + 5)
        std::this_thread::yield();
    stop.store(true);
    audio.join();
    e.CollectRetired(0);
    EXPECT_EQ(e.RetiredCount(), 0u);
    EXPECT_GT(blocks.load(), 5);
}

TEST(SamplerLoad, MemoryThatCannotBeHadEmptiesTheSlot)
{
    struct Starved : FakeHost {
        bool starve = false;
        bool ReadWholeFile(const char* path, std::vector<uint8_t>& bytes) override
        {
            if (starve)
                throw std::bad_alloc();
            return FakeHost::ReadWholeFile(path, bytes);
        }
    } host;
    host.files["a.wav"] = MakeWav16(Ramp(100), 1);
    SamplerEngine e("", &host);
    LoadInto(e, 0, "a.wav");
    ASSERT_EQ(e.GetSlot(0).Length(), 100);
    host.starve = true;
    e.LoadSample(0);
    EXPECT_EQ(e.GetSlot(0).Length(), 0); // not the old data against the new path
}

TEST(SamplerLoad, WaveDisplaysTheFileName)
{
    FakeHost host;
    SamplerEngine e("", &host);
    struct Case {
        const char* path;
        const char* shown;
    } cases[] = {
        {"C:\\Samples\\Drum Loops\\funky break 120.wav", "funky break 120.wav"},
        {"\\Samples\\kick.wav", "kick.wav"},
        {"/home/x/snare.aiff", "snare.aiff"},
        {"D:tom.wav", "tom.wav"},
        {"plain.wav", "plain.wav"},
        {"", ""},
    };
    for (const Case& c : cases) {
        e.SetSlotPath(3, c.path);
        char text[24];
        e.GetParameterDisplay(3 * 19 + kWave, text, sizeof text);
        EXPECT_STREQ(text, c.shown) << c.path;
    }
}

// A file chosen in the editor is checked, then loaded by the Wave set: read and decoded once.
TEST(SamplerLoad, AFileCheckedByTheEditorIsDecodedOnce)
{
    std::vector<uint8_t> mp3;
    ASSERT_TRUE(ReadFileBytes(KOVA_SAMPLER_FIXTURES "/tone.mp3", mp3));
    FakeHost host;
    host.files["tone.mp3"] = mp3;
    host.files["ramp.wav"] = MakeWav16(Ramp(300), 1);
    SamplerEngine e("", &host);
    for (const char* path : {"tone.mp3", "ramp.wav"}) {
        SCOPED_TRACE(path);
        host.reads.clear();
        host.mp3Opens = 0;
        ASSERT_TRUE(e.SampleFileLoads(path));
        LoadInto(e, 0, path);
        EXPECT_EQ(std::count(host.reads.begin(), host.reads.end(), path), 1);
        EXPECT_EQ(host.mp3Opens, path[0] == 't' ? 1 : 0);
        EXPECT_GT(e.GetSlot(0).Length(), 0);
    }
    EXPECT_EQ(e.GetSlot(0).Length(), 300);
    // A later load of the same path reads the file again (it may have changed).
    host.files["ramp.wav"] = MakeWav16(Ramp(200), 1);
    e.LoadSample(0);
    EXPECT_EQ(e.GetSlot(0).Length(), 200);
}

// The plug-in's end: once the loader is stopped, no load is half done and none starts.
TEST(SamplerLoad, StoppedLoaderLeavesNoLoadHalfDone)
{
    struct Link : SamplerEditorLink {
        std::atomic<int> begins{0}, ends{0};
        void BeginSampleChange() override { ++begins; }
        void EndSampleChange() override { ++ends; }
    } link;
    FakeHost host;
    host.files["a.wav"] = MakeWav16(Ramp(300), 1);
    SamplerEngine e("", &host);
    e.SetEditorLink(&link);
    float l[8], r[8];
    e.MarkAudioThread();
    e.Process(l, r, 8);
    // Between blocks on the audio thread: the loader reads the file.
    e.SetSlotPath(1, "a.wav");
    e.SetParameter(19 + kWave, 0.0f);
    e.StopLoader();
    EXPECT_EQ(link.begins.load(), link.ends.load());
    int begins = link.begins.load();
    e.SetSlotPath(2, "a.wav");
    e.SetParameter(2 * 19 + kWave, 0.0f);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(link.begins.load(), begins);
    e.SetEditorLink(nullptr);
}
