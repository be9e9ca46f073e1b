// The recorder's ring, its WAV file and its encoder calls (a stand-in encoder here; the real
// lame_enc.dll is exercised under wine).
#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <sys/resource.h>
#endif

#include <cmath>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

#include "host/engine/Audio.h"
#include "host/engine/Lame.h"
#include "host/engine/Mixer.h"
#include "tests/recording/FakeEncoder.h"
#include "tests/recording/RecordFiles.h"

namespace {

// Frames whose left sample is the frame number (mod 30000) and right its negation, as floats
// the recorder turns back into those 16-bit values.
struct Ramp {
    int next = 0;
    std::vector<float> l, r;
    void Make(int frames)
    {
        l.resize((size_t)frames);
        r.resize((size_t)frames);
        for (int i = 0; i < frames; ++i, ++next) {
            int v = next % 30000;
            l[(size_t)i] = ((float)v + 0.5f) / 32767.505859375f + 1e-7f;
            r[(size_t)i] = -((float)v + 0.5f) / 32767.505859375f;
        }
    }
};
int16_t RampLeft(int frame)
{
    return (int16_t)(frame % 30000);
}

void Push(CLame& rec, Ramp& ramp, int frames, int block = 256)
{
    for (int done = 0; done < frames; done += block) {
        int n = frames - done < block ? frames - done : block;
        ramp.Make(n);
        rec.PushBlock(ramp.l.data(), ramp.r.data(), n);
    }
}

} // namespace

TEST(Recorder, SamplesAreTheRendersConversion)
{
    CLame rec;
    std::string dir = ScratchDir("conv");
    ASSERT_EQ(rec.Open((dir + "/c.wav").c_str(), 44100), 0);
    const float xs[] = {0.0f, 1.0f, -1.0f, 1.5f, -3.0f, 0.25f, -0.3333f, std::nanf("")};
    for (float x : xs)
        rec.PushBlock(&x, &x, 1);
    for (size_t i = 0; i < sizeof xs / sizeof xs[0]; ++i)
        EXPECT_EQ(rec.buffers[0][2 * i], RecorderSample(xs[i])) << xs[i];
    rec.Close();
}

TEST(Recorder, WaveHeaderAndEveryFrameUpToStop)
{
    std::string dir = ScratchDir("wav");
    std::string path = dir + "/take.wav";
    CLame rec;
    ASSERT_EQ(rec.Open(path.c_str(), 48000), 0);
    EXPECT_EQ(rec.samplesPerBuffer, kWaveSamplesPerBuffer);
    Ramp ramp;
    const int frames = 3 * 4096 + 1000; // three whole buffers and a partly filled one
    Push(rec, ramp, frames);
    EXPECT_EQ(rec.Pump(), CLame::kPumpWritten);
    EXPECT_EQ(rec.bytesWritten, 3u * 16384u);
    // Before STOP only the temporary file exists.
    EXPECT_FALSE(std::filesystem::exists(path));
    ASSERT_TRUE(rec.Finish());
    EXPECT_FALSE(rec.IsRecording());
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));

    std::vector<uint8_t> b = ReadAll(path);
    ASSERT_EQ(b.size(), 46u + (size_t)frames * 4);
    EXPECT_EQ(std::memcmp(b.data(), "RIFF", 4), 0);
    EXPECT_EQ(Le32(b, 4), b.size() - 8);
    EXPECT_EQ(std::memcmp(b.data() + 8, "WAVEfmt ", 8), 0);
    EXPECT_EQ(Le32(b, 16), 18u);
    EXPECT_EQ(Le16(b, 20), 1);
    EXPECT_EQ(Le16(b, 22), 2);
    EXPECT_EQ(Le32(b, 24), 48000u);
    EXPECT_EQ(Le32(b, 28), 192000u);
    EXPECT_EQ(Le16(b, 32), 4);
    EXPECT_EQ(Le16(b, 34), 16);
    EXPECT_EQ(Le16(b, 36), 0);
    EXPECT_EQ(std::memcmp(b.data() + 38, "data", 4), 0);
    EXPECT_EQ(Le32(b, 42), (uint32_t)frames * 4);
    for (int f = 0; f < frames; ++f) {
        ASSERT_EQ(Sample(b, 2 * (size_t)f), RampLeft(f)) << f;
        ASSERT_EQ(Sample(b, 2 * (size_t)f + 1), RecorderSample(-((float)RampLeft(f) + 0.5f) / 32767.505859375f)) << f;
    }
    EXPECT_EQ(rec.samplesWritten, (uint32_t)frames * 2);
    EXPECT_NEAR(rec.seconds, frames / 48000.0, 1e-4);
}

TEST(Recorder, CloseKeepsWholeBuffersOnly)
{
    std::string dir = ScratchDir("whole");
    std::string path = dir + "/w.wav";
    CLame rec;
    ASSERT_EQ(rec.Open(path.c_str(), 44100), 0);
    Ramp ramp;
    Push(rec, ramp, 4096 + 100);
    rec.Pump();
    ASSERT_TRUE(rec.Close());
    std::vector<uint8_t> b = ReadAll(path);
    EXPECT_EQ(b.size(), 46u + 16384u);
    EXPECT_EQ(Le32(b, 42), 16384u);
}

TEST(Recorder, FullRingOverwritesTheNewestBuffer)
{
    std::string dir = ScratchDir("ring");
    CLame rec;
    ASSERT_EQ(rec.Open((dir + "/r.wav").c_str(), 44100), 0);
    Ramp ramp;
    Push(rec, ramp, 20 * 4096, 4096);
    EXPECT_EQ(rec.writeIndex.load(), 15);
    EXPECT_EQ(rec.overruns.load(), 5u);
    rec.Pump();
    ASSERT_TRUE(rec.Close());
    std::vector<uint8_t> b = ReadAll(dir + "/r.wav");
    ASSERT_EQ(b.size(), 46u + 15u * 16384u);
    // Buffers 0..14 hold the first 15 buffers of the ramp.
    EXPECT_EQ(Sample(b, 2 * (14 * 4096)), RampLeft(14 * 4096));
}

TEST(Recorder, AFileEndsBeforeItsSizeLimit)
{
    std::string dir = ScratchDir("limit");
    std::string path = dir + "/long.wav";
    CLame rec;
    EXPECT_EQ(rec.maxFileBytes, 0xFFFFFFFFull - 8);
    ASSERT_EQ(rec.Open(path.c_str(), 44100), 0);
    rec.maxFileBytes = 46 + 3 * 16384 + 100; // room for three buffers
    Ramp ramp;
    Push(rec, ramp, 5 * 4096);
    EXPECT_EQ(rec.Pump(), CLame::kPumpLimit);
    EXPECT_FALSE(rec.IsRecording());
    // The file is complete, with the buffers that fit.
    std::vector<uint8_t> b = ReadAll(path);
    ASSERT_EQ(b.size(), 46u + 3u * 16384u);
    EXPECT_EQ(Le32(b, 4), b.size() - 8);
    EXPECT_EQ(Le32(b, 42), 3u * 16384u);
    EXPECT_TRUE(rec.Finish());
    EXPECT_EQ(ReadAll(path).size(), b.size());
}

TEST(Recorder, OpenKindsAndRefusals)
{
    std::string dir = ScratchDir("kinds");
    CLame rec;
    rec.SetEncoder(nullptr);
    // Without encoder an MP3 path is refused with -2; capital letters record WAV.
    EXPECT_EQ(rec.Open((dir + "/a.mp3").c_str(), 44100), -2);
    EXPECT_EQ(rec.Open((dir + "/b.MP3").c_str(), 44100), 0);
    EXPECT_FALSE(rec.isMp3);
    rec.Close();
    EXPECT_EQ(ReadAll(dir + "/b.MP3").size(), 46u);
    // With an encoder: 96000 Hz and a missing folder are refused.
    LameEncoderApi api = FakeEncoder::Table();
    rec.SetEncoder(&api);
    EXPECT_EQ(rec.Open((dir + "/c.mp3").c_str(), 96000), -1);
    EXPECT_EQ(rec.Open((dir + "/missing/d.mp3").c_str(), 44100), -1);
    EXPECT_EQ(rec.Open((dir + "/missing/d.wav").c_str(), 44100), -1);
    EXPECT_FALSE(rec.IsRecording());
    // Not every entry point: no encoder.
    api.beWriteVBRHeader = nullptr;
    rec.SetEncoder(&api);
    EXPECT_FALSE(rec.encoderAvailable);
    // A path too long for its temporary name.
    std::string longPath = dir + "/" + std::string(250, 'x') + ".wav";
    EXPECT_EQ(rec.Open(longPath.c_str(), 44100), -1);
}

TEST(Recorder, OpeningAgainFinishesTheOpenFile)
{
    std::string dir = ScratchDir("reopen");
    CLame rec;
    ASSERT_EQ(rec.Open((dir + "/1.wav").c_str(), 44100), 0);
    Ramp ramp;
    Push(rec, ramp, 2 * 4096);
    rec.Pump();
    ASSERT_EQ(rec.Open((dir + "/2.wav").c_str(), 44100), 0);
    std::vector<uint8_t> b = ReadAll(dir + "/1.wav");
    ASSERT_EQ(b.size(), 46u + 2u * 16384u);
    EXPECT_EQ(Le32(b, 4), b.size() - 8);
    EXPECT_EQ(rec.bytesWritten, 0u);
    rec.Close();
}

TEST(Recorder, Mp3ChunksInRingOrderThenTheEncodersTail)
{
    std::string dir = ScratchDir("mp3");
    std::string path = dir + "/m.mp3";
    LameEncoderApi api = FakeEncoder::Table();
    CLame rec;
    rec.SetEncoder(&api);
    ASSERT_EQ(rec.Open(path.c_str(), 44100), 0);
    EXPECT_TRUE(rec.isMp3);
    EXPECT_EQ(rec.samplesPerBuffer, 2304u);
    Ramp ramp;
    Push(rec, ramp, 5 * 1152 + 100, 300);
    rec.Pump();
    ASSERT_TRUE(rec.Finish());
    std::vector<uint8_t> b = ReadAll(path);
    // Five whole chunks, the partial one (100 frames), then "END!".
    ASSERT_EQ(b.size(), 6u * 6u + 4u);
    for (uint32_t k = 0; k < 6; ++k) {
        uint32_t seq;
        std::memcpy(&seq, b.data() + 6 * k, 4);
        EXPECT_EQ(seq, k);
        int16_t first;
        std::memcpy(&first, b.data() + 6 * k + 4, 2);
        EXPECT_EQ(first, RampLeft((int)k * 1152));
    }
    EXPECT_EQ(std::memcmp(b.data() + 36, "END!", 4), 0);
    EXPECT_EQ(FakeEncoder::sampleCounts.back(), 200u);
    EXPECT_EQ(rec.bytesWritten, b.size());
}

#if !defined(_WIN32)
// Pushes a ramp and pumps while files may grow to 64 KiB only (a full disk): the write past it
// fails instead of raising a signal. The last pump's result.
static int PumpPastAFullDisk(CLame& rec)
{
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old;
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    small.rlim_cur = 65536;
    if (setrlimit(RLIMIT_FSIZE, &small) != 0)
        return CLame::kPumpIdle;
    Ramp ramp;
    int result = CLame::kPumpIdle;
    for (int i = 0; i < 20 && result != CLame::kPumpError; ++i) {
        Push(rec, ramp, 4096);
        result = rec.Pump();
    }
    setrlimit(RLIMIT_FSIZE, &old);
    return result;
}
#endif

#if !defined(_WIN32)
TEST(Recorder, FailedWriteIsAnErrorAndTheTargetStays)
{
    std::string dir = ScratchDir("fail");
    std::string path = dir + "/keep.wav";
    WriteAll(path, {1, 2, 3});
    CLame rec;
    ASSERT_EQ(rec.Open(path.c_str(), 44100), 0);
    EXPECT_EQ(PumpPastAFullDisk(rec), CLame::kPumpError);
    EXPECT_FALSE(rec.IsRecording());
    EXPECT_EQ(ReadAll(path), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
}
#endif

#if !defined(_WIN32)
// A live take the disk stops taking (a full disk) is not thrown away: the file ends cleanly with
// the whole frames written, beside the earlier file of that name, and the user is told where.
TEST(Recorder, ALiveTakeCutByAFullDiskKeepsWhatWasWritten)
{
    std::string dir = ScratchDir("cut");
    std::string path = dir + "/keep.wav";
    WriteAll(path, {1, 2, 3});
    CLame rec;
    ASSERT_EQ(rec.OpenLive(path.c_str(), 44100), 0);
    EXPECT_EQ(PumpPastAFullDisk(rec), CLame::kPumpError);
    EXPECT_FALSE(rec.IsRecording());
    EXPECT_TRUE(rec.takeCut);
    EXPECT_EQ(ReadAll(path), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
    EXPECT_EQ(std::string(rec.keptPath), dir + "/keep (2).wav");
    std::vector<uint8_t> b = ReadAll(dir + "/keep (2).wav");
    ASSERT_GT(b.size(), 46u + 3u * 16384u);
    EXPECT_LE(b.size(), 65536u);
    EXPECT_EQ(Le32(b, 4), b.size() - 8);
    EXPECT_EQ(Le32(b, 42), b.size() - 46);
    EXPECT_EQ((b.size() - 46) % 4, 0u);
    for (size_t f = 0; f < (b.size() - 46) / 4; f += 97)
        ASSERT_EQ(Sample(b, 2 * f), RampLeft((int)f)) << f;
    std::string message = TakeEndMessage(rec);
    EXPECT_NE(message.find(dir + "/keep (2).wav"), std::string::npos) << message;
}

// A live take that cannot replace its file (here a folder of that name) is kept beside it, whole.
TEST(Recorder, ALiveTakeThatCannotReplaceItsFileIsKeptBesideIt)
{
    std::string dir = ScratchDir("beside");
    std::string path = dir + "/take.wav";
    std::filesystem::create_directories(path);
    WriteAll(path + "/inside", {1});
    CLame rec;
    ASSERT_EQ(rec.OpenLive(path.c_str(), 44100), 0);
    Ramp ramp;
    Push(rec, ramp, 5000);
    rec.Pump();
    EXPECT_FALSE(rec.Finish());
    EXPECT_FALSE(rec.takeCut);
    EXPECT_EQ(std::string(rec.keptPath), dir + "/take (2).wav");
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
    std::vector<uint8_t> b = ReadAll(dir + "/take (2).wav");
    ASSERT_EQ(b.size(), 46u + 5000u * 4u);
    EXPECT_EQ(Le32(b, 42), 20000u);
    EXPECT_EQ(Sample(b, 2 * 4999), RampLeft(4999));
    // An offline render that fails leaves nothing behind.
    CLame offline;
    ASSERT_EQ(offline.Open(path.c_str(), 44100), 0);
    Push(offline, ramp, 5000);
    offline.Pump();
    EXPECT_FALSE(offline.Finish());
    EXPECT_FALSE(std::filesystem::exists(dir + "/take (3).wav"));
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
}
#endif

TEST(Recorder, ProducerThreadAndPumpKeepEveryFrameInOrder)
{
    std::string dir = ScratchDir("threads");
    std::string path = dir + "/t.wav";
    CLame rec;
    ASSERT_EQ(rec.Open(path.c_str(), 44100), 0);
    const int blocks = 400, block = 512;
    std::atomic<bool> done{false};
    std::thread producer([&] {
        Ramp ramp;
        for (int i = 0; i < blocks; ++i) {
            // Keep at least one buffer free so nothing is overwritten.
            while ((rec.writeIndex.load() + 2) % kRecorderBuffers == rec.readIndex.load())
                std::this_thread::yield();
            ramp.Make(block);
            rec.PushBlock(ramp.l.data(), ramp.r.data(), block);
        }
        done = true;
    });
    while (!done)
        rec.Pump();
    producer.join();
    ASSERT_TRUE(rec.Finish());
    EXPECT_EQ(rec.overruns.load(), 0u);
    std::vector<uint8_t> b = ReadAll(path);
    ASSERT_EQ(b.size(), 46u + (size_t)blocks * block * 4);
    for (int f = 0; f < blocks * block; f += 97)
        ASSERT_EQ(Sample(b, 2 * (size_t)f), RampLeft(f)) << f;
}

// A render thread feeds the ring while the GUI thread opens, stops and reopens files: the ring
// is only replaced after the render lets go of it (the sanitizers see any use of a freed ring).
TEST(Recorder, ReopeningWhileTheRenderRunsNeverTouchesAFreedRing)
{
    std::string dir = ScratchDir("reopen-live");
    CAudio audio;
    audio.AllocateOutputBus();
    audio.sampleRate = 44100;
    audio.blockSize = 16384; // long pushes: a replaced ring would be hit inside one
    CLame* rec = EnsureRecorder(&audio);
    LameEncoderApi api = FakeEncoder::Table();
    rec->SetEncoder(&api);
    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0};
    std::thread render([&] {
        while (!stop) {
            audio.Render();
            ++blocks;
        }
    });
    for (int i = 0; i < 600; ++i) {
        // WAV and MP3 rings differ in size, so each reopening replaces the ring.
        std::string path = dir + "/" + std::to_string(i) + (i % 2 ? ".mp3" : ".wav");
        ASSERT_EQ(rec->Open(path.c_str(), 44100), 0);
        int until = blocks + 1;
        while (blocks < until)
            std::this_thread::yield();
        rec->Pump();
        if (i % 3 == 0)
            ASSERT_TRUE(rec->Finish());
    }
    stop = true;
    render.join();
    EXPECT_TRUE(rec->Finish());
    delete audio.recorder;
    audio.recorder = nullptr;
}
