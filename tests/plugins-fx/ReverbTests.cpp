// KovaReverb: identity, texts, programs, chunks and its output against a reference model.
#include "plugins/reverb/KovaReverb.h"

#include "FactoryBanks.h"
#include "FxTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace {

// The reverb computed plainly from its description, one frame at a time.
struct ReverbModel {
    float rate;
    // Parameter values in index order: pre-delay, size, damping, low cut, early reflections, mix,
    // level, mono. The first seven act through tgt and cur, while p[7] is read directly in Block
    // and so takes effect without a glide.
    float p[8];
    // smoothed: level, wet, dry, predelay, feedback, damping, early, a, 1-a
    float cur[9] = {}, tgt[9] = {};
    // Pre-delay rings, one per channel, sharing the write index w. Their 32768 entries must exceed
    // the longest delay, 0.15 s: 6615 frames at 44100 Hz, 14400 at 96000 Hz.
    std::vector<float> pre[2];
    int w = 0;
    // State of the one-pole low-pass whose output is subtracted from the delayed input, which
    // makes the low cut.
    float lc[2] = {};
    std::vector<float> comb[2][8], ap[2][4];
    int combPos[2][8] = {}, apPos[2][4] = {};
    float combState[2][8] = {};
    // Counts frames across Block calls, so the smoothing steps fall on the same frames however the
    // input is cut into blocks.
    int counter = 0;
    float peak[2] = {};

    // The second channel's combs, like its all-passes below, are 23 frames longer than the
    // first's, so equal input to both still gives two different tails.
    static constexpr int kComb[2][8] = {{1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617},
                                        {1139, 1211, 1300, 1379, 1445, 1514, 1580, 1640}};
    static constexpr int kAp[2][4] = {{556, 441, 341, 225}, {579, 464, 364, 248}};

    ReverbModel(float rate, const float* values) : rate(rate)
    {
        for (int c = 0; c < 2; ++c) {
            pre[c].assign(32768, 0.0f);
            for (int i = 0; i < 8; ++i)
                comb[c][i].assign((size_t)kComb[c][i], 0.0f);
            for (int i = 0; i < 4; ++i)
                ap[c][i].assign((size_t)kAp[c][i], 0.0f);
        }
        // Runs with cur still zero, so the full step in SetAll lands on the targets and the first
        // frame renders with no glide.
        SetAll(values);
    }
    // Recomputes all nine targets from p and leaves cur alone. The caller decides whether cur
    // jumps there (SetAll) or drifts there in Block (Set).
    void Targets()
    {
        float wet, dry;
        ModelMixGains(p[5], wet, dry);
        // The level runs over 15 dB either way: 1 gives the square root of 32, about 5.657, 0.5
        // gives exactly 1 and 0 gives about 0.177.
        tgt[0] = std::pow(32.0f, p[6] - 0.5f);
        tgt[1] = wet;
        tgt[2] = dry;
        tgt[3] = 0.15f * p[0] * rate;
        // The feedback runs from 0.68 to 0.98 for a size in 0..1. It has to stay below 1 or the
        // comb loops would not die away.
        tgt[4] = 0.68f + 0.3f * p[1];
        tgt[5] = p[2];
        tgt[6] = 0.4f * p[4];
        // The cutoff is exponential in the parameter: 0 gives 10 Hz, 0.5 about 447 Hz and 1 gives
        // 20000 Hz. The next step turns it into the pole of a one-pole filter, about 0.9986 for 10
        // Hz at 44100 Hz.
        double f = 10.0 * std::pow(2000.0, (double)p[3]);
        tgt[7] = (float)std::exp(-6.283185307179586 * f / (double)rate);
        // With 1-a as the input gain the low-pass passes a constant unchanged. Both coefficients
        // glide by the same fraction, so their sum stays 1 apart from rounding.
        tgt[8] = 1.0f - tgt[7];
    }
    // Moves the values by the fraction k of their remaining distance: 1 makes them jump, 0.01
    // makes them glide.
    void Smooth(float k)
    {
        for (int i = 0; i < 9; ++i)
            cur[i] += k * (tgt[i] - cur[i]);
    }
    void SetAll(const float* values) // a program change
    {
        std::memcpy(p, values, sizeof p);
        Targets();
        Smooth(1.0f);
    }
    void Set(int i, float v) // a parameter change
    {
        // The index is not checked, so callers must pass 0..7. The smoothed values start to move
        // at the next smoothing step inside Block.
        p[i] = v;
        Targets();
    }
    void Block(const float* inL, const float* inR, float* outL, float* outR, int n)
    {
        // The damping pair is taken once, before the loop, and stays fixed for the whole block
        // even while cur[5] glides. Output during a damping change therefore depends on the block
        // lengths, and the effect and the model must be fed the same blocks. A damping of 0 gives
        // the pair 0.5 and 0.5; 1 gives 1 and 0, which leaves the comb loop unfiltered.
        float d1 = 0.5f + 0.5f * cur[5], d2 = 1.0f - d1;
        for (int f = 0; f < n; ++f) {
            // The step comes before the sixteenth frame is computed, so that frame already uses
            // the new values.
            if (++counter == 16) {
                counter = 0;
                Smooth(0.01f);
            }
            float x[2];
            // Anything but exactly 0 means mono, so 0.5 mixes the channels too. The small constant
            // added to the input keeps the recursive filters from sinking into denormals during
            // silence.
            if (p[7] == 0.0f) {
                x[0] = inL[f] + 0.00001f;
                x[1] = inR[f] + 0.00001f;
            } else {
                x[0] = x[1] = 0.5f * inL[f] + 0.5f * inR[f] + 0.00001f;
            }
            float d[2];
            // Both channels are written before the read below, so a delay of 0 returns the present
            // frame instead of one 32768 frames old.
            for (int c = 0; c < 2; ++c)
                pre[c][(size_t)w] = x[c];
            // The mask wraps a negative index: with w at 10 and a delay of 6615, -6605 becomes
            // 26163. It works because the ring length is a power of two. The cast drops the
            // fraction of a gliding delay, so there is no interpolation.
            int r = (w - (int)cur[3]) & 32767;
            for (int c = 0; c < 2; ++c)
                d[c] = pre[c][(size_t)r];
            w = (w + 1) % 32768;
            float out[2];
            for (int c = 0; c < 2; ++c) {
                lc[c] = cur[7] * lc[c] + cur[8] * d[c];
                // What the low-pass lets through is removed, leaving the high part to feed the
                // combs.
                float h = d[c] - lc[c];
                float sum = 0.00001f;
                for (int i = 0; i < 8; ++i) {
                    // The oldest entry is read before it is overwritten, which makes the delay
                    // exactly the buffer length. The sum takes this delayed value and not the
                    // fresh input, so nothing is heard before the shortest comb has gone round
                    // once.
                    float o = comb[c][i][(size_t)combPos[c][i]];
                    // A low-pass inside the loop makes high frequencies fade faster on each round;
                    // the feedback gain and the new input are applied afterwards, when the entry
                    // is stored.
                    combState[c][i] = d1 * o + d2 * combState[c][i];
                    comb[c][i][(size_t)combPos[c][i]] = combState[c][i] * cur[4] + h;
                    combPos[c][i] = (combPos[c][i] + 1) % kComb[c][i];
                    sum = sum + o;
                }
                float g = sum;
                // Four all-passes in series, each feeding the next through g. The store has to
                // come before g is replaced, since it needs this stage's input. A stage passes its
                // input on at once with the sign turned, so the chain adds no delay to the first
                // echo.
                for (int i = 0; i < 4; ++i) {
                    float o = ap[c][i][(size_t)apPos[c][i]];
                    ap[c][i][(size_t)apPos[c][i]] = g + 0.5f * o;
                    apPos[c][i] = (apPos[c][i] + 1) % kAp[c][i];
                    g = o - g;
                }
                // The comb sum, before the all-passes, is mixed in with negative sign as the early
                // part, at a gain of up to 0.4.
                float y = 0.05f * g - cur[6] * sum;
                // The dry part uses x, taken before the pre-delay, so the pre-delay shifts the wet
                // part alone.
                out[c] = cur[0] * (cur[2] * x[c] + cur[1] * y);
                // The meter rises at once and then falls by a factor of 0.9999 per frame,
                // including the frame that raised it: an output of 1 leaves 0.9999.
                if (std::fabs(out[c]) > peak[c])
                    peak[c] = std::fabs(out[c]);
                peak[c] *= 0.9999f;
            }
            outL[f] = out[0];
            outR[f] = out[1];
        }
    }
};

std::string Name(KovaReverb& e, int index)
{
    char text[256];
    e.getParameterName(index, text);
    return text;
}

std::string ProgramName(KovaReverb& e, int index)
{
    // Cleared first, so a call that writes nothing reads as an empty name.
    char text[256] = {};
    e.getProgramNameIndexed(0, index, text);
    return text;
}

// The meters' step of four frames gives the bits of four single steps: on noise, and on fours
// with silent, loud, infinite and not-a-number outputs, from meters low and high.
TEST(EffectFrame, PeakOfFourFramesIsFourSingleSteps)
{
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    const float fours[][4] = {{nan, 0.9f, 0.1f, 0.2f}, {0.3f, nan, nan, 0.1f}, {inf, 0.0f, 0.0f, 0.0f},
                              {-0.0f, 0.0f, 1e-30f, 0.0f}, {-3.5f, 2.0f, nan, 1.0f}, {0.1f, 0.2f, 0.3f, -0.4f}};
    Stereo noise = Noise(400, 11);
    // Per starting level, the six special rows are paired left with right in all 36 ways, and the
    // 400 noise frames add 100 more fours.
    for (float start : {0.0f, 0.25f, 50.0f}) {
        struct Four {
            float l[4], r[4];
        };
        std::vector<Four> frames;
        for (auto& f : fours)
            for (auto& g : fours)
                frames.push_back({{f[0], f[1], f[2], f[3]}, {g[0], g[1], g[2], g[3]}});
        for (size_t k = 0; k + 4 <= noise.size(); k += 4)
            frames.push_back({{noise.l[k], noise.l[k + 1], noise.l[k + 2], noise.l[k + 3]},
                              {noise.r[k], noise.r[k + 1], noise.r[k + 2], noise.r[k + 3]}});
        for (const Four& lr : frames) {
            // Lane 0 is the left meter and lane 1 the right, started at half the level so that
            // swapped channels would show. The upper two lanes are not compared.
            const __m128 meters = _mm_setr_ps(start, 0.5f * start, 0.0f, 0.0f);
            const __m128 four = KovaFx::TrackPeakFour(_mm_loadu_ps(lr.l), _mm_loadu_ps(lr.r), meters);
            const float* l = lr.l;
            const float* r = lr.r;
            __m128 single = meters;
            // The meter is carried from frame to frame, since the decay after one frame decides
            // whether the next one raises it.
            for (int j = 0; j < 4; ++j)
                single = KovaFx::TrackPeakPair(_mm_setr_ps(l[j], r[j], 0.0f, 0.0f), single);
            alignas(16) float a[4], b[4];
            _mm_store_ps(a, four);
            _mm_store_ps(b, single);
            // Compares bytes, not values: a not-a-number would differ even from itself under ==,
            // and the two signs of zero would pass as equal.
            EXPECT_EQ(0, std::memcmp(a, b, 2 * sizeof(float))) << l[0] << " " << l[1] << " " << start;
        }
    }
}

class Reverb : public ::testing::Test {
protected:
    // The fixture is built before a test's body runs, so this bank is already selected when the
    // body constructs its effect.
    UseFactoryBank bank {FactoryBank::Reverb};
};

TEST_F(Reverb, IdentityAndFactoryPrograms)
{
    KovaReverb e(FxTestHost);
    AEffect* a = e.getAeffect();
    ExpectIdentity(a, 0x36783331, 48, 8, 1, "Reverb (1.31)", "KOVA reverb");
    EXPECT_NE(a->dispatcher(a, effGetPlugCategory, 0, 0, nullptr, 0), kPlugCategSynth);
    VstPinProperties pin {};
    EXPECT_EQ(a->dispatcher(a, effGetOutputProperties, 1, 0, &pin, 0), 1);
    EXPECT_STREQ(pin.label, "KOVA reverb");
    // The highest valid output index is 1, so 2 must be refused.
    EXPECT_EQ(a->dispatcher(a, effGetOutputProperties, 2, 0, &pin, 0), 0);

    const char* names[] = {"-- SEND MODE --", "Plate", "Hall", "GrandHall", "EmptyHall", "Delayed",
                           "Early", "LowCut", "LowDelayed", "Short"};
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(ProgramName(e, i), names[i]);
        // The insert half repeats the send half's names 24 programs later, except for the heading
        // at 24, which is checked by itself below.
        if (i > 0) {
            EXPECT_EQ(ProgramName(e, 24 + i), names[i]);
        }
    }
    EXPECT_EQ(ProgramName(e, 24), "-- INSERT MODE --");
    EXPECT_EQ(ProgramName(e, 47), "-");
    EXPECT_EQ(e.getProgram(), 0);
    EXPECT_FLOAT_EQ(e.getParameter(KovaReverb::kMix), 0.998319f);
    EXPECT_FLOAT_EQ(e.getParameter(KovaReverb::kLevel), 0.5f);
    e.setProgram(4);
    const float emptyHall[8] = {0.202695f, 0.942606f, 0.401006f, 0.604177f, 0.272127f, 1, 0.5f, 0};
    for (int i = 0; i < 8; ++i)
        EXPECT_FLOAT_EQ(e.getParameter(i), emptyHall[i]) << i;
    e.setProgram(27);
    // Program 27 is the insert version of GrandHall. A Mix near 0.5 keeps wet and dry both near
    // full gain, where the send programs are almost purely wet.
    EXPECT_FLOAT_EQ(e.getParameter(KovaReverb::kMix), 0.500241f);
    EXPECT_FLOAT_EQ(e.getParameter(KovaReverb::kSize), 0.925858f);
}

TEST_F(Reverb, WithoutFactoryBankProgramsKeepTheirInitialRecord)
{
    // Undoes the fixture's choice and must come before the effect is constructed, which is when
    // the programs get their contents.
    KovaSetResourceFinder(nullptr);
    KovaReverb e(FxTestHost);
    EXPECT_EQ(ProgramName(e, 0), "-");
    const float initial[8] = {0, 0, 0, 0, 0, 0.5f, 0.5f, 0};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(e.getParameter(i), initial[i]);
}

TEST_F(Reverb, NamesAndDisplayTexts)
{
    KovaReverb e(FxTestHost);
    const char* names[] = {"PreDelay", "Size", "Damp", "LowCut", "EarlyRef", "Mix", "Level", "Mono"};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(Name(e, i), names[i]);
    EXPECT_EQ(Name(e, 8), "");
    EXPECT_EQ(Name(e, -1), "");
    struct {
        int index;
        float value;
        const char* text;
    } cases[] = {
        {KovaReverb::kPreDelay, 1.0f, "150ms"}, {KovaReverb::kPreDelay, 0.0f, "0ms"},
        {KovaReverb::kSize, 1.0f, "500.0m2"},   {KovaReverb::kSize, 0.0f, "1.0m2"},
        {KovaReverb::kDamp, 0.25f, "0.25"},     {KovaReverb::kLowCut, 0.0f, "10Hz"},
        {KovaReverb::kLowCut, 0.5f, "447Hz"},   {KovaReverb::kLowCut, 1.0f, "20000Hz"},
        {KovaReverb::kEarlyRef, 1.0f, "1.00"},  {KovaReverb::kMix, 0.0f, "-1.00"},
        {KovaReverb::kMix, 0.5f, "0.00"},       {KovaReverb::kMix, 1.0f, "1.00"},
        {KovaReverb::kLevel, 0.5f, "0.0dB"},    {KovaReverb::kLevel, 1.0f, "15.0dB"},
        {KovaReverb::kLevel, 0.0f, "-15.0dB"},  {KovaReverb::kMono, 1.0f, "on"},
        {KovaReverb::kMono, 0.5f, "off"},       {KovaReverb::kMono, 0.0f, "off"},
    };
    for (auto& c : cases) {
        e.setParameter(c.index, c.value);
        EXPECT_EQ(Display(e, c.index), c.text) << c.index << " " << c.value;
    }
    EXPECT_EQ(Display(e, 8), "");
}

TEST_F(Reverb, TargetsFollowTheParameters)
{
    KovaReverb e(FxTestHost);
    e.setProgram(47);
    RenderBlocks(e, Stereo(16)); // the program reaches the render at the next block
    e.setParameter(KovaReverb::kSize, 0.0f);
    e.setParameter(KovaReverb::kPreDelay, 1.0f);
    // Takes the smoothed values straight to their targets, so the getters can be checked without
    // rendering a glide. The expected pre-delay is 0.15 * 44100 = 6615 frames.
    e.UpdateCoefficients();
    EXPECT_FLOAT_EQ(e.FeedbackNow(), 0.68f);
    EXPECT_EQ((int)e.PreDelayNow(), 6615);
    e.setParameter(KovaReverb::kSize, 1.0f);
    e.UpdateCoefficients();
    EXPECT_FLOAT_EQ(e.FeedbackNow(), 0.98f);

    // Mix and level laws.
    struct {
        float mix, wet, dry;
    } mixes[] = {{0.5f, 1, 1}, {1, 1, 0}, {0.125f, 0.125f, 1}, {0, 0, 1}, {0.25f, 0.25f, 1},
                 {0.75f, 1, 0.25f}, {0.375f, 0.625f, 1}, {0.625f, 1, 0.625f}};
    // The table covers the ends of the law, its corners at 0.25, 0.5 and 0.75, and points on the
    // slopes: 0.375 gives wet 3 * 0.375 - 0.5 = 0.625, and 0.625 gives dry 2.5 - 3 * 0.625 =
    // 0.625.
    for (auto& m : mixes) {
        e.setParameter(KovaReverb::kMix, m.mix);
        e.UpdateCoefficients();
        EXPECT_NEAR(e.WetGain(), m.wet, 1e-6) << m.mix;
        EXPECT_NEAR(e.DryGain(), m.dry, 1e-6) << m.mix;
    }
    e.setParameter(KovaReverb::kLevel, 0.5f);
    e.UpdateCoefficients();
    EXPECT_NEAR(e.LevelGainNow(), 1.0f, 1e-6);
    e.setParameter(KovaReverb::kLevel, 1.0f);
    e.UpdateCoefficients();
    EXPECT_NEAR(e.LevelGainNow(), 5.656854f, 1e-5);

    // A change glides: 1 % of the distance every 16 frames, about 63 % after 1600 frames.
    e.setParameter(KovaReverb::kLevel, 0.5f);
    // Setting the parameter alone moves nothing; the glide needs rendered frames.
    EXPECT_NEAR(e.LevelGainNow(), 5.656854f, 1e-5);
    // 1600 frames hold 100 smoothing steps, which leave 0.99 to the power 100, about 0.366, of the
    // distance.
    Stereo out = RenderBlocks(e, Stereo(1600));
    double moved = (5.656854 - e.LevelGainNow()) / (5.656854 - 1.0);
    EXPECT_NEAR(moved, 1.0 - std::pow(0.99, 100), 1e-4);
    EXPECT_NEAR(moved, 0.634, 0.002);

    // A program change jumps at the next block, with no ramp.
    e.setProgram(2);
    // One frame is enough to tell a jump from a glide, which could have covered at most 1 % by
    // then.
    RenderBlocks(e, Stereo(1));
    EXPECT_FLOAT_EQ(e.FeedbackNow(), 0.68f + 0.3f * 0.699017f);
    EXPECT_FLOAT_EQ(e.LevelGainNow(), 1.0f);
    EXPECT_FLOAT_EQ(e.DryGain(), 0.0f);
}

// Output equals the reference to 1e-6: impulse and noise, two rates, several programs, with
// parameter changes between blocks.
TEST_F(Reverb, OutputMatchesTheReference)
{
    struct {
        float rate;
        int program;
        bool noise;
    } cases[] = {{44100, 4, false}, {44100, 4, true}, {96000, 8, false}, {96000, 8, true},
                 {44100, 6, true},  {96000, 2, false}, {44100, 27, true}};
    for (bool avx : {true, false}) {
        UseKernels kernels(avx);
        for (auto& c : cases) {
            KovaReverb e(FxTestHost);
            e.setSampleRate(c.rate);
            e.setProgram(c.program);
            // The model starts from the values the program change has just set, as the effect does
            // when it jumps to them in its first block.
            float values[8];
            for (int i = 0; i < 8; ++i)
                values[i] = e.getParameter(i);
            ReverbModel model(c.rate, values);

            // Not a multiple of 256, so the last block is a short one of 32 frames.
            const size_t frames = 20000;
            Stereo in = c.noise ? Noise(frames) : Impulse(frames);
            Stereo got, want;
            // Change positions must be multiples of 256: RenderWithModel compares them with the
            // start of each block, and one in between would never be made.
            RenderWithModel(e, model, in,
                            {{4096, KovaReverb::kPreDelay, 0.3f},
                             {4096, KovaReverb::kMix, 0.6f},
                             {8192, KovaReverb::kMono, 1.0f},
                             {8192, KovaReverb::kDamp, 0.9f},
                             {8192, KovaReverb::kLowCut, 0.2f}},
                            got, want);
            EXPECT_LE(MaxDiff(got, want), 1e-6f)
                << c.rate << " " << c.program << " " << c.noise << " " << UseKernels::Name();
            EXPECT_NEAR(e.PeakLeft(), model.peak[0], 1e-6f);
            EXPECT_NEAR(e.PeakRight(), model.peak[1], 1e-6f);
        }
    }
}

// The SSE2 kernels and their AVX copies render the same bits, in blocks of many lengths.
TEST_F(Reverb, KernelsRenderTheSameBits)
{
    // Indexed by the bool: 0 holds the SSE2 render, 1 the AVX render. A new effect per pass gives
    // both the same starting state.
    Stereo out[2];
    for (bool avx : {false, true}) {
        UseKernels kernels(avx);
        KovaReverb e(FxTestHost);
        e.setProgram(8);
        e.setParameter(KovaReverb::kPreDelay, 0.0004f); // two frames: the pre-delay reads what it just wrote
        out[avx] = RenderMixedBlocks(e, Noise(30000, 5));
    }
    EXPECT_TRUE(SameBits(out[0], out[1]));
}

// Blocks of every length, down to single frames, render what the model renders, in stereo and mono.
TEST_F(Reverb, BlockLengthsMatchTheReference)
{
    for (float mono : {0.0f, 1.0f}) {
        KovaReverb e(FxTestHost);
        e.setProgram(8);
        e.setParameter(KovaReverb::kMono, mono);
        e.setParameter(KovaReverb::kMix, 0.7f);
        // Makes the new Mix take effect at once. The model starts on its targets, so a glide in
        // the effect would show as a difference.
        e.UpdateCoefficients();
        float values[8];
        for (int i = 0; i < 8; ++i)
            values[i] = e.getParameter(i);
        ReverbModel model(44100, values);
        Stereo got, want;
        RenderOddBlocks(e, model, Noise(40000, 3), got, want);
        EXPECT_LE(MaxDiff(got, want), 1e-6f) << mono;
        EXPECT_NEAR(e.PeakLeft(), model.peak[0], 1e-6f);
    }
}

TEST_F(Reverb, DryPathAndSilence)
{
    KovaReverb e(FxTestHost);
    e.setProgram(47);
    e.setParameter(KovaReverb::kMix, 0.0f);
    // Wet is now 0 and dry 1, so at unity level the output is the input plus the small constant.
    e.UpdateCoefficients();
    Stereo in = Noise(2000);
    Stereo out = RenderBlocks(e, in);
    for (size_t i = 0; i < in.size(); ++i) {
        ASSERT_FLOAT_EQ(out.l[i], in.l[i] + 0.00001f);
        ASSERT_FLOAT_EQ(out.r[i], in.r[i] + 0.00001f);
    }

    // Mono at any value but 0 feeds both channels the mean of the inputs, though 0.5 reads "off".
    e.setParameter(KovaReverb::kMono, 0.5f);
    EXPECT_EQ(Display(e, KovaReverb::kMono), "off");
    out = RenderBlocks(e, in);
    for (size_t i = 0; i < in.size(); ++i) {
        ASSERT_FLOAT_EQ(out.l[i], 0.5f * in.l[i] + 0.5f * in.r[i] + 0.00001f);
        // Exact equality holds because both channels get the same mean and the wet part, which
        // differs between them, has gain 0.
        ASSERT_EQ(out.l[i], out.r[i]);
    }

    // Silence after a loud tail settles near the dry offset; nothing sinks to denormals.
    KovaReverb t(FxTestHost);
    t.setProgram(3);
    t.setParameter(KovaReverb::kMix, 0.5f);
    t.UpdateCoefficients();
    RenderBlocks(t, Noise(4410));
    // Twenty seconds, long enough for even this long tail to fade below the tolerance.
    Stereo tail = RenderBlocks(t, Stereo(44100 * 20));
    for (size_t i = tail.size() - 1000; i < tail.size(); ++i) {
        // In the model the high-pass removes the constant from the comb input, but the comb sum
        // starts from a constant of its own. It adds 0.05 times 0.00001 and subtracts the early
        // gain times 0.00001, and the tolerance covers this shift.
        ASSERT_NEAR(tail.l[i], 0.00001f, 2e-6f);
        // Rules out zero as well as denormals, since neither is classed as normal.
        ASSERT_TRUE(std::fpclassify(tail.l[i]) == FP_NORMAL);
    }
}

// Energy of an impulse response in windows of 50 ms.
std::vector<double> DecayCurve(int program, float rate = 44100)
{
    KovaReverb e(FxTestHost);
    e.setSampleRate(rate);
    e.setProgram(program);
    e.setParameter(KovaReverb::kMix, 1.0f); // wet only
    e.UpdateCoefficients();
    Stereo out = RenderBlocks(e, Impulse((size_t)(rate * 4)));
    std::vector<double> energy;
    // 2205 frames at 44100 Hz, so four seconds give 80 windows. A last partial window is dropped,
    // as its energy would not compare with the others.
    size_t win = (size_t)(rate * 0.05);
    for (size_t at = 0; at + win <= out.size(); at += win) {
        double s = 0;
        for (size_t i = at; i < at + win; ++i)
            s += (double)out.l[i] * out.l[i];
        energy.push_back(s);
    }
    return energy;
}

// The time in windows until the energy is 60 dB below the loudest window.
size_t DecayTime(const std::vector<double>& energy)
{
    // The curve must not be empty, because the result of the search is dereferenced.
    double top = *std::max_element(energy.begin(), energy.end());
    size_t last = 0;
    for (size_t i = 0; i < energy.size(); ++i)
        if (energy[i] > top * 1e-6)
            last = i;
    return last;
}

TEST_F(Reverb, TailDecaysAndGrowsWithSize)
{
    auto plate = DecayCurve(1), hall = DecayCurve(2), grand = DecayCurve(3);
    // A tail at all: energy after the first 100 ms.
    EXPECT_GT(plate[3], 0.0);
    size_t tPlate = DecayTime(plate), tHall = DecayTime(hall), tGrand = DecayTime(grand);
    EXPECT_LT(tPlate, tHall);
    EXPECT_LT(tHall, tGrand);
    // Plate (feedback 0.68) falls 60 dB within about half a second; GrandHall rings over two.
    EXPECT_LE(tPlate * 50, 600u);
    EXPECT_GE(tGrand * 50, 2000u);
    // After the build-up the energy falls from each quarter second to the next.
    auto quarter = [&](size_t q) { return grand[5 * q] + grand[5 * q + 1] + grand[5 * q + 2] + grand[5 * q + 3] + grand[5 * q + 4]; };
    // Five windows make a quarter second and 80 windows make 16 of them. The first is left out
    // because the tail is still building up there.
    for (size_t q = 1; q + 1 < grand.size() / 5; ++q)
        EXPECT_LT(quarter(q + 1), quarter(q)) << q;

    // Pre-delay: PreDelay 1 at 44100 Hz puts the first sound 6615 frames late.
    KovaReverb e(FxTestHost);
    e.setProgram(47);
    e.setParameter(KovaReverb::kMix, 1.0f);
    e.setParameter(KovaReverb::kPreDelay, 1.0f);
    e.UpdateCoefficients();
    Stereo out = RenderBlocks(e, Impulse(10000));
    // The threshold of 0.001 lies well above the small constants in the signal and well below the
    // first echo, which is about 0.05 in the model.
    size_t first = 0;
    for (size_t i = 0; i < out.size(); ++i)
        if (std::fabs(out.l[i]) > 1e-3f) {
            first = i;
            break;
        }
    // The shortest comb (1116) comes first.
    EXPECT_EQ(first, 6615u + 1116u);
}

TEST_F(Reverb, ChunksRoundTripAndHostileChunksChangeNothing)
{
    KovaReverb e(FxTestHost);
    AEffect* a = e.getAeffect();
    e.setProgram(4);
    void* data = nullptr;
    // Index 1 asks for the current program alone: eight floats, 32 bytes, without a name.
    ASSERT_EQ(a->dispatcher(a, effGetChunk, 1, 0, &data, 0), 32);
    float preset[8];
    std::memcpy(preset, data, sizeof preset);
    EXPECT_FLOAT_EQ(preset[0], 0.202695f);

    // Index 0 asks for the bank: 48 entries of 56 bytes, a 24-byte name and eight floats.
    ASSERT_EQ(a->dispatcher(a, effGetChunk, 0, 0, &data, 0), 2688);
    std::vector<unsigned char> bank((unsigned char*)data, (unsigned char*)data + 2688);
    // Entries are name first, then values.
    EXPECT_STREQ((const char*)bank.data() + 56 * 2, "Hall");
    float v;
    // Entry 2, past its name, second value: the size of Hall.
    std::memcpy(&v, bank.data() + 56 * 2 + 24 + 4, 4);
    EXPECT_FLOAT_EQ(v, 0.699017f);

    // Round trip into a fresh effect.
    UseFactoryBank none(FactoryBank::None);
    KovaReverb f(FxTestHost);
    AEffect* b = f.getAeffect();
    EXPECT_EQ(b->dispatcher(b, effSetChunk, 0, 2688, bank.data(), 0), 1);
    EXPECT_EQ(f.getParameter(KovaReverb::kMix), 0.5f); // live values wait for setProgram
    EXPECT_EQ(b->dispatcher(b, effSetChunk, 1, 32, preset, 0), 1);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(f.getParameter(i), preset[i]);
    void* again = nullptr;
    ASSERT_EQ(b->dispatcher(b, effGetChunk, 0, 0, &again, 0), 2688);
    // The current program took the preset's values; everything else matches.
    std::vector<unsigned char> bank2((unsigned char*)again, (unsigned char*)again + 2688);
    // Bytes 24 to 55 are the values of program 0, the current one, into which the preset was
    // loaded.
    EXPECT_EQ(std::memcmp(bank2.data() + 24, preset, 32), 0);
    EXPECT_EQ(std::memcmp(bank2.data() + 56, bank.data() + 56, 2688 - 56), 0);
    f.setProgram(2);
    EXPECT_FLOAT_EQ(f.getParameter(KovaReverb::kSize), 0.699017f);

    // Wrong sizes: refused, nothing changes.
    float before[8];
    for (int i = 0; i < 8; ++i)
        before[i] = f.getParameter(i);
    // Larger than the biggest size claimed below, so reading that many bytes would stay inside the
    // buffer.
    std::vector<unsigned char> junk(4000, 0x7F);
    for (VstIntPtr size : {(VstIntPtr)0, (VstIntPtr)24, (VstIntPtr)31, (VstIntPtr)33, (VstIntPtr)768})
        EXPECT_EQ(b->dispatcher(b, effSetChunk, 1, size, junk.data(), 0), 0) << size;
    // 32 is a valid size for a single program but not for a bank, so the index has to decide which
    // size is accepted.
    for (VstIntPtr size : {(VstIntPtr)2687, (VstIntPtr)2689, (VstIntPtr)32})
        EXPECT_EQ(b->dispatcher(b, effSetChunk, 0, size, junk.data(), 0), 0) << size;
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(f.getParameter(i), before[i]);
    char name[256];
    f.getProgramNameIndexed(0, 2, name);
    EXPECT_STREQ(name, "Hall");

    // Hostile values clamp; a non-number becomes the initial value.
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    float hostile[8] = {nan, 1e30f, -5.0f, inf, -inf, nan, 7.0f, nan};
    EXPECT_EQ(b->dispatcher(b, effSetChunk, 1, 32, hostile, 0), 1);
    // Out-of-range values and infinities go to the nearer end of 0..1. A not-a-number gives 0 for
    // pre-delay and mono but 0.5 for Mix, so the replacement depends on the parameter.
    const float want[8] = {0, 1, 0, 1, 0, 0.5f, 1, 0};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(f.getParameter(i), want[i]) << i;
    // The feedback stays below 1: a loud input cannot run the tail away.
    Stereo loud = Noise(44100);
    for (auto& s : loud.l)
        s *= 100.0f;
    // The values just loaded give the largest size and full level, with the feedback at 0.98. This
    // is the slowest decay the parameters allow.
    Stereo out = RenderBlocks(f, loud);
    Stereo quiet = RenderBlocks(f, Stereo(44100 * 4));
    auto peakOf = [](const Stereo& s, size_t from, size_t to) {
        float m = 0;
        for (size_t i = from; i < to; ++i) {
            // Checked on each sample because std::max could pass over a not-a-number unnoticed.
            EXPECT_TRUE(std::isfinite(s.l[i]));
            m = std::max(m, std::fabs(s.l[i]));
        }
        return m;
    };
    EXPECT_LT(peakOf(quiet, 3 * 44100, 4 * 44100), 0.25f * peakOf(quiet, 0, 44100));

    // Hostile bank: names without terminator, non-numbers.
    std::vector<unsigned char> hbank(2688, 'A');
    for (size_t p = 0; p < 48; ++p)
        for (int i = 0; i < 8; ++i)
            std::memcpy(hbank.data() + p * 56 + 24 + i * 4, &hostile[i], 4);
    EXPECT_EQ(b->dispatcher(b, effSetChunk, 0, 2688, hbank.data(), 0), 1);
    f.getProgramNameIndexed(0, 5, name);
    // The 24-byte field has no zero in it, so the name is cut to 23 characters to leave room for
    // the terminator.
    EXPECT_EQ(std::string(name), std::string(23, 'A'));
    f.setProgram(5);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(f.getParameter(i), want[i]) << i;

    // Hostile parameter values and indices.
    f.setParameter(KovaReverb::kSize, nan);
    EXPECT_EQ(f.getParameter(KovaReverb::kSize), 0.0f);
    f.setParameter(KovaReverb::kSize, 3.0f);
    EXPECT_EQ(f.getParameter(KovaReverb::kSize), 1.0f);
    f.setParameter(8, 0.3f);
    f.setParameter(-1, 0.3f);
    // An index out of range is ignored when setting and reads as 0.
    EXPECT_EQ(f.getParameter(8), 0.0f);
    EXPECT_EQ(f.getParameter(-1), 0.0f);
}

TEST_F(Reverb, MidiProgramChange)
{
    KovaReverb e(FxTestHost);
    AEffect* a = e.getAeffect();
    VstMidiEvent pc {}, note {}, far {};
    pc.type = note.type = far.type = kVstMidiType;
    pc.byteSize = note.byteSize = far.byteSize = sizeof pc;
    // A program change on a channel other than the first, so the channel must not matter.
    pc.midiData[0] = (char)0xC3;
    pc.midiData[1] = 5;
    note.midiData[0] = (char)0x90;
    note.midiData[1] = 7;
    note.midiData[2] = 100;
    far.midiData[0] = (char)0xC0;
    far.midiData[1] = 60;
    VstEventsBlock<3> block {};
    // The note must not select program 7, and the invalid program comes last, where it would
    // replace 5 if it were accepted.
    block.numEvents = 3;
    block.events[0] = reinterpret_cast<VstEvent*>(&note);
    block.events[1] = reinterpret_cast<VstEvent*>(&pc);
    block.events[2] = reinterpret_cast<VstEvent*>(&far);
    EXPECT_EQ(a->dispatcher(a, effProcessEvents, 0, 0, block.get(), 0), 1);
    // The event is queued or applied by the time a block has been rendered, so the program is
    // checked after one.
    RenderBlocks(e, Stereo(8));
    EXPECT_EQ(e.getProgram(), 5);
    EXPECT_FLOAT_EQ(e.getParameter(KovaReverb::kPreDelay), 0.408328f);
    // Program 60 exists in the reverb? No: 48 programs, so it is ignored.
    far.midiData[1] = 47;
    // Just the first pointer counts now; the other two are still set. Program 47 is the highest
    // valid one.
    block.numEvents = 1;
    block.events[0] = reinterpret_cast<VstEvent*>(&far);
    a->dispatcher(a, effProcessEvents, 0, 0, block.get(), 0);
    RenderBlocks(e, Stereo(2));
    EXPECT_EQ(e.getProgram(), 47);
}

TEST_F(Reverb, NoFramesNoWork)
{
    KovaReverb e(FxTestHost);
    // The same variables serve as input and output, and 9 shows whether a call with zero or
    // negative frames wrote to them.
    float l = 9, r = 9;
    float* outs[2] = {&l, &r};
    float* ins[2] = {&l, &r};
    e.processReplacing(ins, outs, 0);
    e.processReplacing(ins, outs, -3);
    EXPECT_EQ(l, 9.0f);
}

} // namespace

TEST_F(Reverb, BankBytesAreStableAfterARename)
{
    auto bankOf = [](KovaReverb& e) {
        AEffect* a = e.getAeffect();
        void* data = nullptr;
        VstIntPtr size = a->dispatcher(a, effGetChunk, 0, 0, &data, 0);
        // Copies the bytes, so a later request to the same effect cannot change what is being
        // compared.
        return std::vector<unsigned char>((unsigned char*)data, (unsigned char*)data + size);
    };
    KovaReverb renamedTwice(FxTestHost), renamedOnce(FxTestHost);
    // 24 characters, one more than fits in the field beside a terminator, so the first rename
    // fills it as far as it can.
    char longName[] = "A very long program name";
    char shortName[] = "Room";
    renamedTwice.setProgram(3);
    renamedTwice.setProgramName(longName);
    renamedTwice.setProgramName(shortName);
    renamedOnce.setProgram(3);
    renamedOnce.setProgramName(shortName);
    std::vector<unsigned char> bank = bankOf(renamedTwice);
    // The name field holds the name and zeros only.
    const unsigned char* field = bank.data() + 56 * 3;
    EXPECT_STREQ((const char*)field, "Room");
    // Starts at the terminator after "Room". Bytes left over from the longer name would show here.
    for (int i = 4; i < 24; ++i)
        EXPECT_EQ(field[i], 0) << i;
    EXPECT_EQ(bank, bankOf(renamedOnce));
    // Asking again must give the same bytes, so producing the chunk may not alter the bank.
    EXPECT_EQ(bank, bankOf(renamedTwice));
}

// Switched off and on, the reverb sounds the same whatever it played before: no tail of what
// came earlier rings on.
TEST_F(Reverb, ResumeForgetsWhatPlayedBefore)
{
    // The empty setup leaves the effect on its initial program. The impulse after the restart
    // would bring out differences left in delay lines, filters or smoothed values, and the limit
    // allows for tiny ones instead of demanding equal bits.
    EXPECT_LT(ResumeDifference<KovaReverb>([](KovaReverb&) {}, Impulse(16384)), 1e-5f);
}
