// The block render with the test synth DLL (a sine at the held note, loaded by full path): notes
// of a pattern sound at their frames, and the automation of level, pan, mute and of the master
// parameters plays back into the bus.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "host/engine/Audio.h"
#include "host/model/Instrument.h"
#include "tests/engine/win/RenderEngine.h"

namespace {

constexpr int kBlock = 32;
constexpr int kSps = 5512; // 44100 Hz, 120 bpm, 4 steps a beat

void SetPoints(CSwapList<CEventPoint>& list, std::initializer_list<std::pair<float, float>> points)
{
    std::vector<CEventPoint*> v;
    for (auto [t, x] : points)
        v.push_back(new CEventPoint(t, x));
    list.Assign(v);
}

class SynthRender : public ::testing::Test {
  protected:
    void SetUp() override
    {
        strip = new CInstrument;
        ASSERT_TRUE(engine.AddStrip(strip, KOVA_TEST_SYNTH_DLL, true));
    }

    void Play(int frames) { engine.Play(frames, left, right); }
    static float Rms(const std::vector<float>& v, int from, int to)
    {
        double sum = 0.0;
        for (int i = from; i < to; ++i)
            sum += (double)v[(size_t)i] * v[(size_t)i];
        return (float)std::sqrt(sum / (to - from));
    }
    // Frames where the sound starts after at least a block of silence.
    std::vector<int> Onsets() const
    {
        std::vector<int> out;
        int quiet = kBlock;
        for (size_t i = 0; i < left.size(); ++i) {
            if (std::fabs(left[i]) > 1e-3f) {
                if (quiet >= kBlock)
                    out.push_back((int)i);
                quiet = 0;
            } else {
                ++quiet;
            }
        }
        return out;
    }

    renderengine::RenderEngine engine{kBlock};
    CAudio& audio = engine.audio;
    CInstrument* strip = nullptr;
    std::vector<float> left, right;
};

// The synth sounds a note from the start of the block that carries its note-on.
int BlockOf(int frame)
{
    return frame / kBlock * kBlock;
}

} // namespace

TEST_F(SynthRender, PatternNotesSoundAtTheirFrames)
{
    CPattern* p = strip->patterns[0];
    p->stepCount = 8;
    p->AddNote(0.0f, 1.0f, 69, 100);
    p->AddNote(4.0f, 1.0f, 69, 100);
    p->AddNote(6.0f, 0.5f, 81, 100);
    Play(2 * 8 * kSps);
    std::vector<int> onsets = Onsets();
    // Note-ons go out two frames after their step; the pattern repeats after eight steps.
    std::vector<int> expected;
    for (int loop = 0; loop < 2; ++loop)
        for (int step : {0, 4, 6})
            expected.push_back(BlockOf(loop * 8 * kSps + step * kSps + 2));
    ASSERT_EQ(onsets.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(onsets[i], expected[i], 2) << i;
    // Each note ends one step (or half a step) later.
    EXPECT_LT(Rms(left, BlockOf(kSps) + kBlock, 4 * kSps - kBlock), 1e-4f);
    EXPECT_LT(Rms(left, BlockOf(6 * kSps + kSps / 2) + kBlock, 8 * kSps - kBlock), 1e-4f);
    // 440 Hz: zero crossings in 4096 frames of the second note.
    int crossings = 0;
    for (int i = 4 * kSps + 100; i < 4 * kSps + 100 + 4096; ++i)
        crossings += (left[(size_t)i] < 0.0f) != (left[(size_t)i + 1] < 0.0f);
    EXPECT_NEAR(crossings, 2 * 440 * 4096 / 44100, 2);
    // Level 127 doubles the synth's 0.11: about 0.156 RMS at pan 0, the same on both sides.
    float rms = Rms(left, 4 * kSps + 500, 5 * kSps - 500);
    EXPECT_NEAR(rms, 0.22f / std::sqrt(2.0f), 0.01f);
    EXPECT_NEAR(Rms(right, 4 * kSps + 500, 5 * kSps - 500), rms, 1e-4f);
}

TEST_F(SynthRender, LevelPanAndMuteAutomationPlayBack)
{
    CPattern* p = strip->patterns[0];
    p->stepCount = 16;
    p->AddNote(0.0f, 15.0f, 69, 100);
    SetPoints(strip->mixParams[0]->patternEvents[0], {{0, 127}, {8, 64}});
    SetPoints(strip->mixParams[1]->patternEvents[0], {{0, 0}, {4, 1}});
    SetPoints(strip->mixParams[2]->patternEvents[0], {{0, 0}, {12, 1}});
    Play(15 * kSps);
    auto window = [](int step) { return std::make_pair(step * kSps + 2000, (step + 1) * kSps); };
    auto [a0, a1] = window(2); // level 127, centre
    EXPECT_NEAR(Rms(left, a0, a1), 0.156f, 0.01f);
    EXPECT_NEAR(Rms(right, a0, a1), 0.156f, 0.01f);
    auto [b0, b1] = window(6); // panned right: the left side is silent
    EXPECT_LT(Rms(left, b0, b1), 1e-3f);
    EXPECT_NEAR(Rms(right, b0, b1), 0.156f, 0.01f);
    auto [c0, c1] = window(10); // level 64
    EXPECT_NEAR(Rms(right, c0, c1), 0.156f * audio.stripGainTable[64] / audio.stripGainTable[127], 0.005f);
    auto [d0, d1] = window(13); // muted
    EXPECT_LT(Rms(right, d0, d1), 1e-4f);
}

TEST_F(SynthRender, MasterAutomationPlaysBackInSongMode)
{
    ASSERT_TRUE(audio.masterInserts[0]->Load(KOVA_TEST_EFFECT_DLL, kPluginKindEffect));
    audio.songMode = 1.0f;
    strip->playList.PushBack(new CPlayListBlock(0, 0, 1));
    CPattern* p = strip->patterns[0];
    p->stepCount = 32;
    for (int step : {0, 4, 8, 12, 16})
        p->AddNote((float)step, 2.0f, 69, 100);
    // Tempo doubles at step 8, the master insert (the test effect: input × 0.2) comes in at 12,
    // the master level falls to silence at 16.
    SetPoints(audio.masterParams[0]->songEvents, {{0, 120}, {8, 240}});
    SetPoints(audio.masterParams[1]->songEvents, {{0, 127}, {16, 0}});
    SetPoints(audio.masterParams[2]->songEvents, {{0, 0}, {12, 1}});
    audio.SeekAllEvents(0.0f);
    Play(8 * kSps + 9 * kSps / 2);
    EXPECT_EQ(audio.tempo, 240.0f);
    EXPECT_EQ(audio.masterInsertOn[0], 1.0f);
    EXPECT_EQ(audio.masterLevel, 0.0f);
    std::vector<int> onsets = Onsets();
    ASSERT_GE(onsets.size(), 4u);
    EXPECT_NEAR(onsets[1], BlockOf(4 * kSps + 2), 2);
    EXPECT_NEAR(onsets[2], BlockOf(8 * kSps + 2), 2);
    // After the tempo change a step is half as long.
    int half = 2756;
    EXPECT_NEAR(onsets[3] - onsets[2], 4 * half, 2 * kBlock);
    int note12 = onsets[3];
    float plain = Rms(left, onsets[2] + 1000, onsets[2] + 2 * half - 200);
    float inserted = Rms(left, note12 + 1500, note12 + 2 * half - 200);
    EXPECT_NEAR(plain, 0.156f, 0.01f);
    EXPECT_NEAR(inserted / plain, 0.2f, 0.02f);
    // The master level glides to silence from step 16 on.
    int end = (int)left.size();
    EXPECT_LT(Rms(left, end - 2000, end), 1e-4f);
}
