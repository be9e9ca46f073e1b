// The render to file and the loop creator with a strip whose fake plug-in sounds a constant
// while a note is held: frame counts, pattern order, restored modes, loop entries and onsets.
#include <gtest/gtest.h>

#include <cstring>
#include <algorithm>
#include <filesystem>
#include <memory>

#include "host/engine/Lame.h"
#include "host/engine/LoopBank.h"
#include "tests/mixer/MixerFixture.h"
#include "tests/recording/FakeEncoder.h"
#include "tests/recording/RecordFiles.h"

namespace {

class OfflineRender : public MixerFixture {
  protected:
    void SetUp() override
    {
        MixerFixture::SetUp();
        audio.sampleRate = 44100;
        audio.blockSize = 2048;
        audio.tempo = 120.0f;
        audio.stepsPerBeat = 4;
        strip = AddStrip();
        strip->level = 127.0f;
        dir = ScratchDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
    }
    void TearDown() override
    {
        delete audio.recorder;
        audio.recorder = nullptr;
        MixerFixture::TearDown();
    }
    // Keys of the note-ons the plug-in received, in order.
    std::vector<int> NoteOns()
    {
        std::vector<int> keys;
        for (const auto& block : FakeOf(strip).blocks)
            for (const auto& e : block)
                if ((e.status & 0xF0) == 0x90 && e.data2)
                    keys.push_back(e.data1);
        return keys;
    }
    size_t WaveFrames(const std::string& path)
    {
        std::vector<uint8_t> b = ReadAll(path);
        return b.size() < 46 ? 0 : (b.size() - 46) / 4;
    }

    CInstrument* strip = nullptr;
    std::string dir;
};

} // namespace

TEST_F(OfflineRender, LoopPatternGivesTheExactFrameCount)
{
    strip->patterns[3]->stepCount = 16;
    strip->patterns[3]->AddNote(0.0f, 1.0f, 60, 100);
    strip->selectedPattern = 3;
    audio.playing = 1.0f;
    std::string path = dir + "/song.wav";
    ASSERT_EQ(audio.RenderToFilePath(path.c_str()), 0);
    // 5512 samples a step: the 16 steps the pattern plays in, not whole ring buffers of 4096.
    EXPECT_EQ(WaveFrames(path), 88192u);
    EXPECT_EQ(Le32(ReadAll(path), 42), 88192u * 4);
    EXPECT_EQ(audio.playing, 1.0f);
    EXPECT_EQ(audio.offlineRender.load(), 0);
    EXPECT_EQ(strip->loopMode, 1.0f);
    EXPECT_EQ(NoteOns(), std::vector<int>{60});
}

// Before it renders, the render switches every plug-in off and on, so that nothing played
// before sounds on into the file: the same song renders the same every time.
TEST_F(OfflineRender, PlugInsAreSwitchedOffAndOnFirst)
{
    strip->patterns[0]->stepCount = 4;
    strip->patterns[0]->AddNote(0.0f, 1.0f, 60, 100);
    FakeOf(strip).mains.clear();
    FakeOf(strip).processed = 0;
    std::string path = dir + "/restart.wav";
    ASSERT_EQ(audio.RenderToFilePath(path.c_str()), 0);
    EXPECT_EQ(FakeOf(strip).mains, (std::vector<int>{0, 1}));
}

TEST_F(OfflineRender, ChainRendersTheFlaggedPatternsOnceInOrder)
{
    strip->patterns[2]->stepCount = 16;
    strip->patterns[2]->AddNote(0.0f, 1.0f, 62, 100);
    strip->patterns[5]->stepCount = 8;
    strip->patterns[5]->AddNote(0.0f, 1.0f, 65, 100);
    strip->chainFlags[2] = strip->chainFlags[5] = 1;
    strip->loopMode = 0.0f;
    strip->chainMode = 1.0f;
    strip->selectedPattern = 7;
    std::string path = dir + "/chain.wav";
    ASSERT_EQ(audio.RenderToFilePath(path.c_str()), 0);
    // The chain's two lengths in a row from pattern 2 (the last block rendered reaches into the
    // chain's next round; the file ends before it).
    EXPECT_EQ(WaveFrames(path), 24u * 5512u);
    std::vector<int> keys = NoteOns();
    ASSERT_GE(keys.size(), 2u);
    EXPECT_EQ(keys[0], 62);
    EXPECT_EQ(keys[1], 65);
    EXPECT_EQ(strip->loopMode, 0.0f);
    EXPECT_EQ(strip->chainMode, 1.0f);
    EXPECT_EQ(strip->randomMode, 0.0f);
}

// A pattern rendered twice in a row (a chain of it and its copy) is its own file twice, sample for
// sample: the file holds the pattern's frames and nothing else, so it loops without a seam. The
// fake sounds a saw per held key, started and ended at the event's frame.
TEST_F(OfflineRender, APatternTwiceInARowIsItsFileTwice)
{
    MixFake& fake = FakeOf(strip);
    struct Voice {
        int key;
        int age;
    };
    auto voices = std::make_shared<std::vector<Voice>>();
    auto seen = std::make_shared<size_t>(0);
    fake.process = [&fake, voices, seen](float**, float** out, int frames) {
        std::vector<MixFake::Event> events;
        if (fake.blocks.size() > *seen) {
            events = fake.blocks.back();
            *seen = fake.blocks.size();
        }
        for (int i = 0; i < frames; ++i) {
            for (const MixFake::Event& e : events) {
                if (e.delta != i)
                    continue;
                std::erase_if(*voices, [&](const Voice& v) { return v.key == e.data1; });
                if ((e.status & 0xF0) == 0x90 && e.data2)
                    voices->push_back({e.data1, 0});
            }
            float x = 0.0f;
            for (Voice& v : *voices)
                x += (float)v.key / 512.0f + (float)(v.age++ % 97) / 970.0f;
            out[0][i] = x;
            out[1][i] = -0.5f * x;
        }
    };
    for (int k : {0, 1}) {
        CPattern* p = strip->patterns[k];
        p->stepCount = 16;
        p->AddNote(0.0f, 2.0f, 60, 100);
        p->AddNote(5.5f, 1.0f, 64, 90);
        p->AddNote(15.0f, 1.0f, 67, 100); // ends on the pattern's last frame
    }
    std::string once = dir + "/once.wav", twice = dir + "/twice.wav";
    strip->selectedPattern = 0;
    ASSERT_EQ(audio.RenderToFilePath(once.c_str()), 0);
    strip->chainFlags[0] = strip->chainFlags[1] = 1;
    strip->loopMode = 0.0f;
    strip->chainMode = 1.0f;
    ASSERT_EQ(audio.RenderToFilePath(twice.c_str()), 0);

    std::vector<uint8_t> a = ReadAll(once), b = ReadAll(twice);
    ASSERT_EQ(WaveFrames(once), 16u * 5512u);
    ASSERT_EQ(WaveFrames(twice), 32u * 5512u);
    std::vector<uint8_t> pcm(a.begin() + 46, a.end()), doubled = pcm;
    doubled.insert(doubled.end(), pcm.begin(), pcm.end());
    size_t frame = 0;
    while (frame < doubled.size() / 4 && std::memcmp(&b[46 + 4 * frame], &doubled[4 * frame], 4) == 0)
        ++frame;
    EXPECT_EQ(frame, doubled.size() / 4) << "the first frame that differs";
    size_t first = 0;
    while (first < pcm.size() / 4 && Le32(pcm, 4 * first) == 0)
        ++first;
    EXPECT_LT(first, 8u); // its first note sounds (after the engine's two-frame note-on lag)
}

TEST_F(OfflineRender, ChainWithoutFlagsRendersTheSelectedPatternOnce)
{
    strip->patterns[4]->stepCount = 16;
    strip->patterns[4]->AddNote(2.0f, 1.0f, 64, 100);
    strip->selectedPattern = 4;
    strip->loopMode = 0.0f;
    strip->randomMode = 1.0f;
    std::string path = dir + "/rand.wav";
    ASSERT_EQ(audio.RenderToFilePath(path.c_str()), 0);
    EXPECT_EQ(WaveFrames(path), 88192u);
    EXPECT_EQ(NoteOns(), std::vector<int>{64});
    EXPECT_EQ(strip->randomMode, 1.0f);
}

TEST_F(OfflineRender, ALiveRecordingIsFinishedFirstAndFailuresAreReported)
{
    strip->patterns[0]->AddNote(0.0f, 1.0f, 60, 100);
    CLame* rec = EnsureRecorder(&audio);
    std::string live = dir + "/live.wav";
    ASSERT_EQ(rec->Open(live.c_str(), 44100), 0);
    audio.playing = 1.0f;
    Render(3); // 6144 frames: one whole buffer and a partial one
    rec->Pump();
    ASSERT_EQ(audio.RenderToFilePath((dir + "/render.wav").c_str()), 0);
    EXPECT_EQ(WaveFrames(live), 6144u);
    // A later STOP finds no recording and cannot touch either file.
    EXPECT_TRUE(rec->Finish());
    EXPECT_EQ(WaveFrames(live), 6144u);
    EXPECT_EQ(WaveFrames(dir + "/render.wav"), 88192u);

    EXPECT_EQ(audio.RenderToFilePath((dir + "/missing/x.wav").c_str()), -1);
    EXPECT_EQ(audio.RenderToFilePath((dir + "/x.mp3").c_str()), -2);
    EXPECT_EQ(audio.offlineRender.load(), 0);
    EXPECT_EQ(audio.playing, 1.0f);
}

TEST_F(OfflineRender, LoopCreatorAllRendersPatternsWithNotes)
{
    // Patterns 1 and 3 (indices 0 and 2) have notes.
    CPattern* p1 = strip->patterns[0];
    p1->AddNote(0.0f, 1.0f, 60, 100); // step 0: no onset
    p1->AddNote(4.0f, 1.0f, 64, 100);
    p1->AddNote(4.0f, 1.0f, 67, 100); // the same step: one onset
    p1->AddNote(8.0f, 1.0f, 60, 100);
    strip->patterns[2]->AddNote(2.0f, 1.0f, 62, 100);
    std::string bank = dir + "/Drums.fxb";
    ASSERT_EQ(audio.CreateLoops(strip, 0, 2, bank.c_str(), false), 0);
    EXPECT_EQ(WaveFrames(dir + "/Drums/Drums_3_1.wav"), 88192u);
    EXPECT_EQ(WaveFrames(dir + "/Drums/Drums_3_3.wav"), 88192u);
    EXPECT_FALSE(std::filesystem::exists(dir + "/Drums/Drums_3_2.wav"));

    std::vector<uint8_t> bytes = ReadAll(bank);
    ASSERT_EQ(bytes.size(), 160u + 44800u + 4u * 3u);
    std::vector<CLoopSlot> slots(8);
    ASSERT_EQ(CAudio::ReadLoopBank(bank.c_str(), slots.data()), 1);
    const CLoopSlot& s = slots[2];
    EXPECT_STREQ(s.name, "3");
    EXPECT_STREQ(slots[0].name, "-");
    EXPECT_STREQ(s.paths[0], "\\Drums\\Drums_3_1.wav");
    EXPECT_STREQ(s.paths[2], "\\Drums\\Drums_3_3.wav");
    // The file is the loop: it ends at the file's end.
    const float end = 1.0f;
    EXPECT_FLOAT_EQ(s.params[9][0], 0.0f);
    EXPECT_FLOAT_EQ(s.params[10][0], end);
    EXPECT_EQ(s.kinds[0], 2.0f);
    EXPECT_EQ(s.tempos[0], 120.0f);
    EXPECT_EQ(s.rootKeys[0], 36.0f);
    ASSERT_EQ(s.onsets[0].size(), 2u);
    EXPECT_FLOAT_EQ(s.onsets[0][0], end / 16 * 4);
    EXPECT_FLOAT_EQ(s.onsets[0][1], end / 16 * 8);
    ASSERT_EQ(s.onsets[2].size(), 1u);
    for (int e : {1, 3, 15}) {
        EXPECT_EQ(s.paths[e][0], 0) << e;
        EXPECT_EQ(s.kinds[e], 1.0f) << e;
        EXPECT_EQ(s.rootKeys[e], 36.0f + e) << e;
        EXPECT_FLOAT_EQ(s.params[0][e], 0.768621802f) << e;
    }
}

TEST_F(OfflineRender, LoopCreatorOneLoopFromTheSelectedPatternAndMp3Fractions)
{
    strip->patterns[9]->AddNote(1.0f, 1.0f, 60, 100);
    strip->selectedPattern = 9;
    LameEncoderApi api = FakeEncoder::Table();
    EnsureRecorder(&audio)->SetEncoder(&api);
    std::string bank = dir + "/Set.fxb";
    ASSERT_EQ(audio.CreateLoops(strip, 5, 0, bank.c_str(), true), 0);
    EXPECT_TRUE(std::filesystem::exists(dir + "/Set/Set_1_5.mp3"));
    std::vector<CLoopSlot> slots(8);
    ASSERT_EQ(CAudio::ReadLoopBank(bank.c_str(), slots.data()), 1);
    const CLoopSlot& s = slots[0];
    EXPECT_STREQ(s.paths[4], "\\Set\\Set_1_5.mp3");
    uint32_t frames = audio.recorder.load()->samplesWritten / 2;
    EXPECT_EQ(frames, 88192u); // the last chunk the encoder takes is a partial one
    EXPECT_FLOAT_EQ(s.params[9][4], (float)(13500.0 / (frames + 1150.0)));
    EXPECT_FLOAT_EQ(s.params[10][4], (float)(88192.0 / (frames + 1150.0)));
    EXPECT_EQ(s.paths[0][0], 0);

    // Without the encoder the loop creator refuses before rendering anything.
    EnsureRecorder(&audio)->SetEncoder(nullptr);
    EXPECT_EQ(audio.CreateLoops(strip, 5, 0, bank.c_str(), true), CAudio::kLoopsNoEncoder);
}

TEST_F(OfflineRender, LoopCreatorRefusals)
{
    strip->patterns[0]->AddNote(1.0f, 1.0f, 60, 100);
    // A file that is not a loops bank is left untouched.
    std::string other = dir + "/Other.fxb";
    std::vector<uint8_t> foreign(300, 7);
    std::memcpy(foreign.data(), "CcnK", 4);
    WriteAll(other, foreign);
    EXPECT_EQ(audio.CreateLoops(strip, 0, 0, other.c_str(), false), CAudio::kLoopsNotABank);
    EXPECT_EQ(ReadAll(other), foreign);
    EXPECT_FALSE(std::filesystem::exists(dir + "/Other"));
    // Values the dialog would not let through, an empty and an overlong bank name.
    EXPECT_EQ(audio.CreateLoops(strip, 17, 0, (dir + "/a.fxb").c_str(), false), CAudio::kLoopsBadArguments);
    EXPECT_EQ(audio.CreateLoops(strip, 0, 8, (dir + "/a.fxb").c_str(), false), CAudio::kLoopsBadArguments);
    EXPECT_EQ(audio.CreateLoops(strip, -1, 0, (dir + "/a.fxb").c_str(), false), CAudio::kLoopsBadArguments);
    EXPECT_EQ(audio.CreateLoops(strip, 0, 0, "", false), CAudio::kLoopsBadPath);
    std::string longName = dir + "/" + std::string(120, 'n') + ".fxb";
    EXPECT_EQ(audio.CreateLoops(strip, 0, 0, longName.c_str(), false), CAudio::kLoopsBadPath);
    // A loop file that cannot be written: the bank is not written.
    std::string blocked = dir + "/Blocked.fxb";
    WriteAll(dir + "/Blocked", {1}); // a file where the loop folder should be
    EXPECT_EQ(audio.CreateLoops(strip, 0, 0, blocked.c_str(), false), CAudio::kLoopsFileFailed);
    EXPECT_FALSE(std::filesystem::exists(blocked));
    EXPECT_EQ(audio.offlineRender.load(), 0);
}
