// The sample pool and the load rules: factory names, the base folder, missing and unreadable
// files, reader choice, and loads the audio thread leaves to another thread.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "tests/drums/DrumTestUtil.h"
#include "tests/drums/WavBytes.h"

namespace {

class DrumPool : public ::testing::Test {
  protected:
    void SetUp() override { SetTestBaseFolder("C:\\Base"); }
    void TearDown() override { SetTestBaseFolder(""); }
};

TEST_F(DrumPool, HoldsTheSixteenFactorySoundsByName)
{
    DrumRig rig;
    const SamplePool& pool = rig.drums->Pool();
    ASSERT_GE(pool.Count(), 16);
    for (int i = 0; i < 16; ++i) {
        const CSample* s = pool.Get(i);
        ASSERT_NE(s, nullptr);
        EXPECT_STREQ(s->name, kDrumFactoryNames[i]);
        EXPECT_GT(s->length, 2000) << s->name;
        EXPECT_EQ((size_t)s->length, s->data.size());
    }
    EXPECT_EQ(rig.files.total, 0) << "factory names open no file";
}

TEST_F(DrumPool, FactoryNameOpensNoFile)
{
    DrumRig rig;
    rig.SetWave(3, "Claps");
    EXPECT_EQ(rig.drums->Voice(3).sampleIndex.load(), 6);
    EXPECT_EQ(rig.files.total, 0);
}

TEST_F(DrumPool, RelativePathIsReadOnceAndShared)
{
    DrumRig rig;
    rig.files.files["C:\\Base\\Samples\\a.wav"] = MakeWav(Ramp(500), 1);
    int before = rig.drums->Pool().Count();
    rig.SetWave(0, "\\Samples\\a.wav");
    rig.SetWave(5, "\\Samples\\a.wav");
    rig.drums->setProgram(1);
    rig.drums->setProgram(0);
    rig.SetWave(2, "C:\\Base\\Samples\\a.wav"); // absolute under the base: becomes relative
    EXPECT_EQ(rig.files.reads["C:\\Base\\Samples\\a.wav"], 1);
    EXPECT_EQ(rig.drums->Pool().Count(), before + 1);
    int index = rig.drums->Voice(0).sampleIndex.load();
    EXPECT_EQ(rig.drums->Voice(2).sampleIndex.load(), index);
    EXPECT_EQ(rig.drums->Pool().Get(index)->length, 500);
    EXPECT_STREQ(rig.drums->Pool().Get(index)->name, "C:\\Base\\Samples\\a.wav");
    EXPECT_EQ(rig.drums->LivePath(2), "\\Samples\\a.wav");
    EXPECT_STREQ(rig.drums->Program(0).paths[2], "\\Samples\\a.wav");
}

TEST_F(DrumPool, ABaseFolderPrefixIsNotAFolder)
{
    DrumRig rig;
    rig.files.files["C:\\Basement\\a.wav"] = MakeWav(Ramp(300), 1);
    rig.SetWave(1, "C:\\Basement\\a.wav");
    EXPECT_EQ(rig.drums->LivePath(1), "C:\\Basement\\a.wav");
    EXPECT_EQ(rig.drums->Pool().Get(rig.drums->Voice(1).sampleIndex.load())->length, 300);
}

TEST_F(DrumPool, MissingUnreadableAndRefusedFiles)
{
    DrumRig rig;
    rig.files.files["C:\\x\\good.wav"] = MakeWav(Ramp(700), 1);
    rig.files.files["C:\\x\\bad.aif"] = {'F', 'O', 'R', 'M', 0, 0, 0, 4, 'A', 'I', 'F', 'F'};
    rig.files.files["C:\\x\\text.wav"] = std::vector<uint8_t>(100, 'z');
    rig.files.unreadable.insert("C:\\x\\locked.wav");

    // Missing on the third channel: the factory sound and its name.
    rig.SetWave(2, "C:\\x\\gone.wav");
    EXPECT_EQ(rig.drums->LivePath(2), "Snare 1");
    EXPECT_STREQ(rig.drums->Program(0).paths[2], "Snare 1");
    EXPECT_EQ(rig.drums->Voice(2).sampleIndex.load(), 2);

    // Unreadable or refused: the previous sample stays, the path shows the new one.
    rig.SetWave(2, "C:\\x\\good.wav");
    int good = rig.drums->Voice(2).sampleIndex.load();
    int count = rig.drums->Pool().Count();
    for (const char* path : {"C:\\x\\locked.wav", "C:\\x\\bad.aif", "C:\\x\\text.wav"}) {
        rig.SetWave(2, path);
        EXPECT_EQ(rig.drums->Voice(2).sampleIndex.load(), good) << path;
        EXPECT_EQ(rig.drums->LivePath(2), path);
    }
    EXPECT_EQ(rig.drums->Pool().Count(), count);
}

// The editor's check of a chosen file: only a file whose sound reads into the pool is taken; the
// check changes no channel, path or program, and the taken file is not read again.
TEST_F(DrumPool, OnlyAFileThatLoadsIsTakenFromTheEditor)
{
    DrumRig rig;
    std::vector<uint8_t> good = MakeWav(Ramp(700), 1);
    rig.files.files["C:\\x\\good.wav"] = good;
    good.resize(30);
    rig.files.files["C:\\x\\cut.wav"] = good;
    rig.files.files["C:\\x\\empty.wav"] = {};
    rig.files.files["C:\\x\\silence.wav"] = MakeWav({}, 1);
    rig.files.files["C:\\x\\noise.mp3"] = std::vector<uint8_t>(4096, 0x5a);
    rig.files.files["C:\\x\\noise.aif"] = std::vector<uint8_t>(4096, 0xa5);
    rig.files.files["C:\\x\\kit.ist"] = std::vector<uint8_t>(200, 'k');
    rig.files.files["C:\\x\\float.wav"] = wavbytes::MakeWav(3, 1, 32, wavbytes::Float32Bytes({0.5f, -0.5f}));
    rig.files.files["C:\\x\\three.wav"] = MakeWav(Ramp(30), 3);
    rig.files.files["C:\\Base\\Samples\\rel.wav"] = MakeWav(Ramp(300), 1);
    rig.files.unreadable.insert("C:\\x\\locked.wav");
    rig.SetWave(2, "Claps");
    const int before = rig.drums->Voice(2).sampleIndex.load();
    using R = KovaDrums::PoolResult;
    struct Case {
        const char* path;
        R result;
    } cases[] = {{"C:\\x\\cut.wav", R::NoSound},      {"C:\\x\\empty.wav", R::NoSound},
                 {"C:\\x\\silence.wav", R::NoSound},  {"C:\\x\\noise.mp3", R::NoSound},
                 {"C:\\x\\noise.aif", R::NoSound},    {"C:\\x\\kit.ist", R::NoSound},
                 {"C:\\x\\float.wav", R::NoSound},    {"C:\\x\\three.wav", R::NoSound},
                 {"C:\\x\\locked.wav", R::Unreadable}, {"C:\\x\\gone.wav", R::Unreadable},
                 {"", R::Unreadable},                   {"C:\\x\\good.wav", R::Pooled},
                 {"\\Samples\\rel.wav", R::Pooled},    {"Ride", R::Pooled}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const bool loads = c.result == R::Pooled;
        const int count = rig.drums->Pool().Count();
        EXPECT_EQ(rig.drums->PoolSampleFile(c.path), c.result);
        EXPECT_EQ(rig.drums->Pool().Count(), count + (loads && c.path[0] != 'R' ? 1 : 0));
        EXPECT_EQ(rig.drums->LivePath(2), "Claps");
        EXPECT_STREQ(rig.drums->Program(0).paths[2], "Claps");
        EXPECT_EQ(rig.drums->Voice(2).sampleIndex.load(), before);
    }
    EXPECT_EQ(rig.drums->PoolSampleFile(nullptr), R::Unreadable);

    rig.SetWave(2, "C:\\x\\good.wav");
    EXPECT_EQ(rig.drums->Pool().Get(rig.drums->Voice(2).sampleIndex.load())->length, 700);
    EXPECT_EQ(rig.files.reads["C:\\x\\good.wav"], 1);
}

// The editor saved over a file that two channels play (Save Wave As reads it again): both play
// the new sample, the one with a window keeps it in fractions of the new length, and the pool
// keeps one entry for the path however often it is saved.
TEST_F(DrumPool, AFileSavedOverIsPlayedByEveryChannelThatPlaysIt)
{
    DrumRig rig;
    const char* path = "C:\\Base\\Samples\\loop.wav";
    rig.files.files[path] = MakeWav(Ramp(500), 1);
    rig.SetWave(0, path);
    rig.SetWave(3, "\\Samples\\loop.wav");
    rig.Set(3, kDrumWaveBegin, 0.5f);
    const int index = rig.drums->Voice(0).sampleIndex.load(), count = rig.drums->Pool().Count();
    ASSERT_EQ(rig.drums->Voice(3).sampleIndex.load(), index);
    for (int frames : {200, 300}) {
        SCOPED_TRACE(frames);
        rig.files.files[path] = MakeWav(Ramp(frames), 1);
        ASSERT_TRUE(rig.drums->RereadSampleFile(path));
        EXPECT_EQ(rig.drums->Pool().Count(), count);
        EXPECT_EQ(rig.drums->Pool().Find(path), index);
        for (int c : {0, 3}) {
            const CSample* s = rig.drums->Pool().Get(rig.drums->Voice(c).sampleIndex.load());
            ASSERT_NE(s, nullptr);
            EXPECT_EQ(s->length, frames) << c;
            EXPECT_EQ(s->data, Ramp(frames)) << c;
        }
        EXPECT_FLOAT_EQ(rig.drums->Voice(3).windowBegin, frames * 0.5f);
        EXPECT_FLOAT_EQ(rig.drums->Voice(3).windowEnd, (float)frames);
    }
    // The channel plays the new sample from its window: 300 frames from frame 150 at step 1.
    rig.Set(3, kDrumTune, 0.5f);
    rig.Set(3, kDrumTuneVelocity, 0.0f);
    rig.Set(3, kDrumMute, 0.0f);
    rig.Midi(0x90, (int)rig.drums->Note(3), 127);
    const Rendered r = rig.Render(400);
    int sounding = 0;
    for (float v : r.out[0])
        sounding += v != 0.0f;
    EXPECT_GT(sounding, 140);
    EXPECT_LT(sounding, 160);
    EXPECT_EQ(rig.files.reads[path], 3);
}

// Saved over again and again while the audio thread loops the sample: the audio thread reads
// whichever sample the entry holds, the replaced ones stay readable (the sanitizers watch).
TEST_F(DrumPool, AFileSavedOverWhileItLoopsIsReplacedUnderTheAudioThread)
{
    DrumRig rig;
    const char* path = "C:\\x\\loop.wav";
    rig.files.files[path] = MakeWav(Ramp(4000), 1);
    rig.SetWave(0, path);
    rig.Set(0, kDrumLoop, 1.0f);
    rig.Midi(0x90, (int)rig.drums->Note(0), 127);
    std::atomic<bool> stop{false};
    std::thread audio([&] {
        float out[kDrumOutputs][64];
        float* outs[kDrumOutputs];
        for (int o = 0; o < kDrumOutputs; ++o)
            outs[o] = out[o];
        while (!stop.load())
            rig.drums->processReplacing(nullptr, outs, 64);
    });
    int frames = 0;
    for (int i = 0; i < 40; ++i) {
        frames = i % 2 ? 1000 : 3000;
        rig.files.files[path] = MakeWav(Ramp(frames), 1);
        ASSERT_TRUE(rig.drums->RereadSampleFile(path)) << i;
    }
    stop.store(true);
    audio.join();
    EXPECT_EQ(rig.drums->Pool().Get(rig.drums->Voice(0).sampleIndex.load())->length, frames);
}

TEST_F(DrumPool, ReaderChoiceIgnoresCase)
{
    DrumRig rig;
    rig.files.files["C:\\x\\LOOP.WAV"] = MakeWav(Ramp(900), 1);
    rig.files.files["C:\\x\\noext"] = MakeWav(Ramp(400), 2);
    rig.SetWave(0, "C:\\x\\LOOP.WAV");
    EXPECT_EQ(rig.drums->Pool().Get(rig.drums->Voice(0).sampleIndex.load())->length, 900);
    rig.SetWave(1, "C:\\x\\noext");
    EXPECT_EQ(rig.drums->Pool().Get(rig.drums->Voice(1).sampleIndex.load())->length, 200);
    // A WAV named .MP3 goes to the MP3 loader, which finds no frame: refused, the sample stays.
    rig.files.files["C:\\x\\fake.MP3"] = MakeWav(Ramp(400), 1);
    int count = rig.drums->Pool().Count();
    rig.SetWave(3, "C:\\x\\fake.MP3");
    EXPECT_EQ(rig.drums->Voice(3).sampleIndex.load(), 13) << "Hats Open of the first kit";
    EXPECT_EQ(rig.drums->Pool().Count(), count);
}

TEST_F(DrumPool, OverlongResolvedPathKeepsThePreviousSample)
{
    DrumRig rig;
    std::string rel = "\\" + std::string(250, 'p') + ".wav"; // fits the field, not with the base
    rig.files.files["C:\\Base" + rel] = MakeWav(Ramp(100), 1);
    rig.SetWave(0, rel.c_str());
    EXPECT_EQ(rig.drums->Voice(0).sampleIndex.load(), 0);
    EXPECT_EQ(rig.files.total, 0);
    EXPECT_EQ(rig.drums->LivePath(0), rel);
}

TEST_F(DrumPool, AudioThreadLeavesFileReadsToTheLoader)
{
    DrumRig rig;
    rig.files.files["C:\\x\\late.wav"] = MakeWav(Ramp(800), 1);
    float out[kDrumOutputs][16];
    float* outs[kDrumOutputs];
    for (int o = 0; o < kDrumOutputs; ++o)
        outs[o] = out[o];
    // The host's audio thread: renders, then automates the Wave of channel 1 and changes programs.
    std::thread audio([&] {
        rig.drums->processReplacing(nullptr, outs, 16);
        rig.SetWave(1, "C:\\x\\late.wav");
        rig.SetWave(2, "Ride");
    });
    audio.join();
    EXPECT_EQ(rig.files.total, 0);
    EXPECT_EQ(rig.drums->Voice(2).sampleIndex.load(), 12) << "pool hits need no file";
    EXPECT_EQ(rig.drums->Voice(1).sampleIndex.load(), 2) << "still Snare 1 of the first kit";

    // Switched on, the loader thread reads it.
    rig.drums->resume();
    for (int i = 0; i < 2000 && rig.files.total == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    rig.drums->suspend();
    EXPECT_EQ(rig.files.total, 1);
    EXPECT_EQ(rig.drums->Pool().Get(rig.drums->Voice(1).sampleIndex.load())->length, 800);
}

// A host that names one thread its audio thread and every other its GUI thread.
std::atomic<std::thread::id> g_realtime{};
VstIntPtr VSTCALLBACK LevelHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
{
    if (opcode == audioMasterVersion)
        return 2400;
    if (opcode == audioMasterGetCurrentProcessLevel)
        return g_realtime.load() == std::this_thread::get_id() ? kVstProcessLevelRealtime : kVstProcessLevelUser;
    return 0;
}

// Automation of Wave on the host's audio thread before the first block after a switch-on: the
// loader reads the file, whether the host names the thread, ran blocks on it before the
// switch-off, or it is a new thread the plug-in cannot tell (a driver's thread after a reopen).
TEST_F(DrumPool, WaveSetBeforeTheFirstBlockAfterSwitchOnIsReadByTheLoader)
{
    enum class Host { Names, RanBlocksBefore, NewThread };
    for (Host host : {Host::Names, Host::RanBlocksBefore, Host::NewThread}) {
        SCOPED_TRACE(host == Host::Names             ? "the host names its audio thread"
                     : host == Host::RanBlocksBefore ? "the host does not tell; blocks ran before"
                                                     : "the host does not tell; a new thread");
        DrumRig rig(true, host == Host::Names ? LevelHost : nullptr);
        rig.files.files["C:\\x\\late.wav"] = MakeWav(Ramp(800), 1);
        float out[kDrumOutputs][16];
        float* outs[kDrumOutputs];
        for (int o = 0; o < kDrumOutputs; ++o)
            outs[o] = out[o];
        std::thread audio([&] {
            rig.files.watched = std::this_thread::get_id(); // the host's audio thread
            g_realtime = host == Host::Names ? std::this_thread::get_id() : std::thread::id();
            if (host == Host::RanBlocksBefore) {
                rig.drums->resume();
                rig.drums->processReplacing(nullptr, outs, 16);
                rig.drums->suspend();
            }
            rig.drums->resume();
            rig.SetWave(1, "C:\\x\\late.wav");
            EXPECT_EQ(rig.files.readsOnWatched.load(), 0);
        });
        audio.join();
        for (int i = 0; i < 2000 && rig.files.total == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        rig.drums->suspend();
        EXPECT_EQ(rig.files.readsOnWatched.load(), 0);
        EXPECT_EQ(rig.files.total.load(), 1);
        EXPECT_EQ(rig.drums->Pool().Get(rig.drums->Voice(1).sampleIndex.load())->length, 800);
        g_realtime = std::thread::id();
    }
}

} // namespace
