// KovaFlanger: identity, texts, programs, chunks, the delay tap and its output against a
// reference model.
#include "plugins/flanger/KovaFlanger.h"

#include "FactoryBanks.h"
#include "FxTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace {

// The flanger computed plainly from its description.
struct FlangerModel {
    float rate;
    // Parameter values in the plug-in's index order: time, rate, depth, feedback, mix and level,
    // each from 0 to 1.
    float p[6];
    // smoothed: level, wet, dry, base delay, depth, feedback
    float cur[6] = {}, tgt[6] = {};
    // The length is a power of two, so Block can wrap the write position with & 4095.
    float ring[2][4096] = {};
    int w = 0;
    float phase = 0, step = 0, stepSize = 0;
    // Kept across Block calls, so smoothing falls on each 16th frame however the input is cut into
    // blocks.
    int counter = 0;

    FlangerModel(float rate, const float* values) : rate(rate) { SetAll(values); }
    // The triangle covers 4 units per cycle (-1 to 1 and back), so the step is 4 * Hz / rate, with
    // 0.05 Hz at 0 and 10 Hz at 1. The step is set positive, so a new Rate also sends a falling
    // sweep upward, as DisplayTextsAndTargets expects of the plug-in.
    void Lfo()
    {
        float s = 4.0f * 0.05f * std::pow(200.0f, p[1]) / rate;
        step = s;
        stepSize = s;
    }
    // Level 0.5 gives 32^0 = 1, and level 1 gives 32^0.5 = 5.657, which is 15.05 dB. The base
    // delay is in samples: at 44100 Hz, time 0 gives 22.05 and time 1 gives 0.0005 * 40 * 44100 =
    // 882.
    void Targets()
    {
        float wet, dry;
        ModelMixGains(p[4], wet, dry);
        tgt[0] = std::pow(32.0f, p[5] - 0.5f);
        tgt[1] = wet;
        tgt[2] = dry;
        tgt[3] = 0.0005f * std::pow(40.0f, p[0]) * rate;
        tgt[4] = p[2];
        tgt[5] = p[3];
    }
    // Moves each smoothed value the fraction k of the way to its target. With k = 1 it lands there
    // at once, with 0.01 it glides.
    void Smooth(float k)
    {
        for (int i = 0; i < 6; ++i)
            cur[i] += k * (tgt[i] - cur[i]);
    }
    // For the start: everything jumps to its target. Set leaves cur alone, so later changes glide
    // in Block. values must hold six floats.
    void SetAll(const float* values)
    {
        std::memcpy(p, values, sizeof p);
        Targets();
        Lfo();
        Smooth(1.0f);
    }
    void Set(int i, float v)
    {
        p[i] = v;
        Targets();
        // Only Rate may touch the step. Restarting it for the other parameters would turn a
        // falling sweep upward.
        if (i == 1)
            Lfo();
    }
    static float Tap(float* r, float in, float fb, float delay, int w)
    {
        // Reads delay samples behind the write position. The loop needs a finite delay of moderate
        // size; the longest here is 2 * 1920 = 3840 samples at 96 kHz, so one added 4096 is
        // enough.
        float pos = (float)w - delay;
        while (pos < 0)
            pos += 4096;
        // A tiny negative position plus 4096 can round to exactly 4096, so the index of b below is
        // wrapped as well.
        int i = (int)pos;
        float f = pos - (float)i;
        // A cubic through b (f = 0) and c (f = 1), with a and d, the neighbours on either side,
        // shaping the slopes.
        float a = r[(i + 4095) % 4096], b = r[i % 4096], c = r[(i + 1) % 4096], d = r[(i + 2) % 4096];
        float y = b + f * (0.5f * (c - a) + f * ((a - 2.5f * b + 2.0f * c - 0.5f * d) + f * (1.5f * (b - c) + 0.5f * (d - a))));
        if (y >= 10)
            y = 10;
        if (y < -10)
            y = -10;
        // A NaN fails both comparisons above and would otherwise circulate in the ring through the
        // feedback.
        if (std::isnan(y))
            y = 10;
        // Written only after the taps are read, so this frame's input can't reach its own output
        // through the ring. With y held to 10, even feedback 1 stores no more than 10 plus the
        // input.
        r[w] = y * fb + in;
        return y;
    }
    void Block(const float* inL, const float* inR, float* outL, float* outR, int n)
    {
        for (int f = 0; f < n; ++f) {
            // Starting from 0, the first smoothing comes at frame 15, before that frame's delay
            // and gains are used. Moving it after them would shift every glide by one frame.
            if (++counter == 16) {
                counter = 0;
                Smooth(0.01f);
            }
            // The small constant enters both the dry signal and the ring, so silence in does not
            // give exact zeros out. DryPath expects the same constant.
            float xL = inL[f] + 0.00001f, xR = inR[f] + 0.00001f;
            // The direction flips only after the phase has reached or passed the end, so it may
            // overshoot 1 by up to one step. The overshoot is used as it is.
            phase = phase + step;
            if (phase >= 1)
                step = -stepSize;
            else if (phase <= -1)
                step = stepSize;
            // At depth 1 this runs from 0.5 to 2. Left multiplies the delay by it and right
            // divides, so the channels sweep in opposite directions and the product of their
            // delays stays the square of the base delay.
            float m = std::exp2(cur[4] * phase);
            float yL = Tap(ring[0], xL, cur[5], cur[3] * m, w);
            float yR = Tap(ring[1], xR, cur[5], cur[3] / m, w);
            // Both channels share one write position, so it may advance only after both taps are
            // done.
            w = (w + 1) & 4095;
            outL[f] = cur[0] * (cur[2] * xL + cur[1] * yL);
            outR[f] = cur[0] * (cur[2] * xR + cur[1] * yR);
        }
    }
};

class Flanger : public ::testing::Test {
protected:
    // A member, so the bank is offered before a test body constructs its effect and withdrawn
    // after the body has ended.
    UseFactoryBank bank {FactoryBank::Flanger};
};

TEST_F(Flanger, IdentityAndFactoryPrograms)
{
    KovaFlanger e(FxTestHost);
    AEffect* a = e.getAeffect();
    ExpectIdentity(a, 0x31323833, 16, 6, 0, "Flanger (1.31)", "KOVA flanger");
    char text[256];
    a->dispatcher(a, effGetVendorString, 0, 0, text, 0);
    EXPECT_STREQ(text, "KOVA");
    const char* names[] = {"Time", "Rate", "Depth", "Feedback", "Mix", "Level"};
    for (int i = 0; i < 6; ++i) {
        e.getParameterName(i, text);
        EXPECT_STREQ(text, names[i]);
    }
    const char* programs[] = {"Slow Flange", "Large", "Melancholy", "-"};
    for (int i = 0; i < 4; ++i) {
        e.getProgramNameIndexed(0, i, text);
        EXPECT_STREQ(text, programs[i]);
    }
    e.getProgramNameIndexed(0, 15, text);
    EXPECT_STREQ(text, "-");
    EXPECT_EQ(e.getProgram(), 0);
    // Program 0 is live right after construction, without a setProgram call.
    const float slow[6] = {0, 0, 1, 0.525106f, 1, 0.5f};
    for (int i = 0; i < 6; ++i)
        EXPECT_FLOAT_EQ(e.getParameter(i), slow[i]);
    e.setProgram(1);
    const float large[6] = {0.745428f, 0.552129f, 0.696778f, 0.456574f, 1, 0.5f};
    for (int i = 0; i < 6; ++i)
        EXPECT_FLOAT_EQ(e.getParameter(i), large[i]);
    e.setProgram(9);
    EXPECT_FLOAT_EQ(e.getParameter(KovaFlanger::kTime), 0.365170f);

    // Takes the bank away for effects constructed from here on; e keeps its programs. The
    // destructor clears the finder and does not put the flanger's bank back, so this part has to
    // stay last in the test.
    UseFactoryBank none(FactoryBank::None);
    KovaFlanger fresh(FxTestHost);
    fresh.getProgramNameIndexed(0, 0, text);
    EXPECT_STREQ(text, "--------");
    const float initial[6] = {0.5f, 0.5f, 0.5f, 0, 0.5f, 0.5f};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(fresh.getParameter(i), initial[i]);
}

TEST_F(Flanger, DisplayTextsAndTargets)
{
    KovaFlanger e(FxTestHost);
    struct {
        int index;
        float value;
        const char* text;
    } cases[] = {{KovaFlanger::kTime, 0, "0.50ms"},  {KovaFlanger::kTime, 1, "20.00ms"},
                 {KovaFlanger::kRate, 0, "0.05Hz"},  {KovaFlanger::kRate, 1, "10.00Hz"},
                 {KovaFlanger::kDepth, 0.5f, "0.50"}, {KovaFlanger::kFeedback, 1, "1.00"},
                 {KovaFlanger::kMix, 0, "-1.00"},    {KovaFlanger::kLevel, 1, "15.0dB"}};
    // Mix is shown on a scale from -1 to 1, so 0 reads -1.00. Level 1 is 20 * log10(32^0.5) =
    // 15.05 dB.
    for (auto& c : cases) {
        e.setParameter(c.index, c.value);
        EXPECT_EQ(Display(e, c.index), c.text);
    }
    // The targets follow at the next block.
    e.setParameter(KovaFlanger::kTime, 0);
    RenderBlocks(e, Stereo(1));
    EXPECT_NEAR(e.BaseDelayTarget(), 22.05f, 1e-4);
    e.setParameter(KovaFlanger::kTime, 1);
    RenderBlocks(e, Stereo(1));
    EXPECT_NEAR(e.BaseDelayTarget(), 882.0f, 1e-3);

    // Rate 0: 20 s per cycle. The step is 4 / (20 s * rate).
    e.setParameter(KovaFlanger::kRate, 0);
    RenderBlocks(e, Stereo(1));
    EXPECT_NEAR(e.LfoStep(), 4.0f / (20.0f * 44100.0f), 1e-9);

    // A Rate change while the LFO falls turns it upward at the next block.
    e.setParameter(KovaFlanger::kRate, 1);
    // That is 2305 frames. The earlier blocks were a few frames at the slowest rate, so the phase
    // is still near 0: the top comes after about 1102 frames and the bottom after about 3307,
    // which leaves the LFO falling at the end.
    Stereo in(44100 / 20 + 100); // past the top of the triangle at 10 Hz
    RenderBlocks(e, in);
    ASSERT_LT(e.LfoStep(), 0.0f);
    e.setParameter(KovaFlanger::kRate, 0.9f);
    EXPECT_EQ(e.getParameter(KovaFlanger::kRate), 0.9f);
    // setParameter stores the value at once but leaves the running LFO alone until a block starts.
    EXPECT_LT(e.LfoStep(), 0.0f);
    RenderBlocks(e, Stereo(1));
    EXPECT_GT(e.LfoStep(), 0.0f);

    // Depth and Time glide.
    float before = e.DepthNow();
    // Picks the end farther from the present depth, so the target is sure to differ from it.
    e.setParameter(KovaFlanger::kDepth, before > 0.5f ? 0.0f : 1.0f);
    EXPECT_EQ(e.DepthNow(), before);
    // Any 16 frames in a row contain one smoothing step, wherever the counter stands.
    RenderBlocks(e, Stereo(16));
    EXPECT_NE(e.DepthNow(), before);
}

TEST(FlangerTap, WrapsAndClamps)
{
    float ring[4096];
    for (int i = 0; i < 4096; ++i)
        ring[i] = (float)i;
    // Large values in slots 0 and 1 make a tap that fails to wrap give a clearly different sum.
    ring[0] = 10000;
    ring[1] = 20000;
    // p = 4095.5: taps 4094, 4095, 0, 1.
    float w = 100;
    float delay = w + 0.5f + 0; // p = 100 - 100.5 + 4096 = 4095.5
    float s[4] = {4094, 4095, 10000, 20000}, f = 0.5f;
    // With these taps the sum is 4095 + 0.5 * (2953 + 0.5 * (3856.5 - 452.25)) = 6422.56, far past
    // the limit, so the tap must return 10.
    float want = s[1] + f * (0.5f * (s[2] - s[0]) +
                             f * ((s[0] - 2.5f * s[1] + 2.0f * s[2] - 0.5f * s[3]) + f * (1.5f * (s[1] - s[2]) + 0.5f * (s[3] - s[0]))));
    ASSERT_GT(std::fabs(want), 10.0f);
    float y = KovaFlanger::ReadDelayTap(ring, 0.25f, 0.5f, delay, (int)w);
    EXPECT_EQ(y, want > 0 ? 10.0f : -10.0f);
    // Feedback applies to the limited value: 10 * 0.5 + 0.25 = 5.25.
    EXPECT_EQ(ring[100], y * 0.5f + 0.25f);

    // Values this small stay within the limit, so the interpolation itself shows in the result.
    float small[4096];
    for (int i = 0; i < 4096; ++i)
        small[i] = 0.001f * (float)(i % 7);
    // The delay is 7.75, so p = 7 - 7.75 + 4096 = 4095.25. The call writes only slot 7, so the
    // four taps can still be read from the ring afterwards.
    float got = KovaFlanger::ReadDelayTap(small, 0.0f, 0.0f, 4096.0f - 4095.25f + 7.0f, 7);
    float t[4] = {small[4094], small[4095], small[0], small[1]};
    float fr = 0.25f;
    float expect = t[1] + fr * (0.5f * (t[2] - t[0]) + fr * ((t[0] - 2.5f * t[1] + 2.0f * t[2] - 0.5f * t[3]) +
                                                            fr * (1.5f * (t[1] - t[2]) + 0.5f * (t[3] - t[0]))));
    EXPECT_NEAR(got, expect, 1e-7f);

    // Non-numbers and huge delays neither hang nor read outside the ring.
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    // Repeatedly adding 4096, as the model does, would never end for 1e30, where the addition
    // changes nothing. The range check below also fails for a NaN result.
    for (float d : {nan, inf, -inf, 1e30f, -1e30f, 4096.0f * 3 + 0.5f}) {
        float v = KovaFlanger::ReadDelayTap(small, 0.0f, 0.5f, d, 5);
        EXPECT_TRUE(v >= -10.0f && v <= 10.0f) << d;
    }
    float nanRing[4096];
    for (auto& v : nanRing)
        v = nan;
    EXPECT_EQ(KovaFlanger::ReadDelayTap(nanRing, 0.0f, 0.0f, 10.0f, 50), 10.0f);
}

TEST_F(Flanger, FeedbackOneStaysBounded)
{
    KovaFlanger e(FxTestHost);
    e.setProgram(0);
    e.setParameter(KovaFlanger::kFeedback, 1.0f);
    e.setParameter(KovaFlanger::kMix, 1.0f);
    // Brings the smoothed values to their targets at once; otherwise feedback and mix would glide
    // in over the first part of the run.
    e.UpdateCoefficients();
    Stereo in(44100);
    // A full-scale square wave with a period of 100 frames, starting at -1.
    for (size_t i = 0; i < in.size(); ++i)
        in.l[i] = in.r[i] = (i / 50) % 2 ? 1.0f : -1.0f;
    Stereo out = RenderBlocks(e, in);
    for (size_t i = 0; i < out.size(); ++i) {
        // Level 0.5 is a gain of 1 and mix 1 is wet only, so the output is the tap itself and its
        // limit of 10 applies directly.
        ASSERT_LE(std::fabs(out.l[i]), 10.0f);
        ASSERT_LE(std::fabs(out.r[i]), 10.0f);
    }
}

TEST_F(Flanger, OutputMatchesTheReference)
{
    struct {
        float rate;
        int program;
        bool noise;
    } cases[] = {{44100, 0, false}, {44100, 1, true}, {96000, 2, false}, {96000, 1, true}, {44100, 5, true},
                 {8000, 0, true}}; // at 8 kHz the taps read values written a few frames before
    for (bool avx : {true, false}) {
        UseKernels kernels(avx);
        for (auto& c : cases) {
            KovaFlanger e(FxTestHost);
            e.setSampleRate(c.rate);
            e.setProgram(c.program);
            // Read back from the effect, so the model starts from exactly the floats the program
            // holds.
            float values[6];
            for (int i = 0; i < 6; ++i)
                values[i] = e.getParameter(i);
            FlangerModel model(c.rate, values);
            const size_t frames = 30000;
            Stereo in = c.noise ? Noise(frames, 99) : Impulse(frames);
            Stereo got, want;
            // Time, depth and mix change at 4096, then rate, feedback and level at 10240, so the
            // comparison covers the glides and the LFO restart as well as the steady sound.
            RenderWithModel(e, model, in,
                            {{4096, 0, 0.8f}, {4096, 2, 0.3f}, {4096, 4, 0.6f},
                             {10240, 1, 0.95f}, {10240, 3, 0.9f}, {10240, 5, 0.7f}},
                            got, want);
            EXPECT_LE(MaxDiff(got, want), 1e-6f)
                << c.rate << " " << c.program << " " << c.noise << " " << UseKernels::Name();
        }
    }
}

// The SSE2 kernels and their AVX copies render the same bits, in blocks of many lengths.
TEST_F(Flanger, KernelsRenderTheSameBits)
{
    Stereo out[2];
    for (bool avx : {false, true}) {
        UseKernels kernels(avx);
        KovaFlanger e(FxTestHost);
        // Program 0 has time 0 and full depth: at 8 kHz the base delay is 4 samples and the sweep
        // takes it down to 2, so a frame soon needs what was written just before it.
        e.setSampleRate(8000);
        e.setProgram(0);
        out[avx] = RenderMixedBlocks(e, Noise(30000, 5));
    }
    // Compared bit for bit, not within a tolerance as against the model.
    EXPECT_TRUE(SameBits(out[0], out[1]));
}

// Blocks of every length, down to single frames, render what the model renders.
TEST_F(Flanger, BlockLengthsMatchTheReference)
{
    KovaFlanger e(FxTestHost);
    e.setProgram(1);
    float values[6];
    for (int i = 0; i < 6; ++i)
        values[i] = e.getParameter(i);
    FlangerModel model(44100, values);
    Stereo got, want;
    RenderOddBlocks(e, model, Noise(20000, 7), got, want);
    EXPECT_LE(MaxDiff(got, want), 1e-6f);
}

// The delay a click comes back after, per click: the sweep of the LFO, measured.
TEST_F(Flanger, ModulationSweepsTheDelay)
{
    KovaFlanger e(FxTestHost);
    e.setProgram(15);
    const float values[6] = {1.0f, 0.3f, 1.0f, 0.0f, 1.0f, 0.5f}; // 20 ms, 0.24 Hz, full depth, wet only
    for (int i = 0; i < 6; ++i)
        e.setParameter(i, values[i]);
    // Without this the delay would still be gliding towards 882 samples during the first clicks.
    e.UpdateCoefficients();
    // Longer than the longest delay, 1764 samples, so each echo returns before the next click.
    const int spacing = 2048;
    // At 0.245 Hz a cycle is about 180000 frames. The top comes after a quarter, 45000, and the
    // bottom after three quarters, 135000, both within these 198450 frames.
    const size_t frames = 44100 * 9 / 2; // the sweep up, then all the way down
    Stereo in(frames);
    for (size_t i = 0; i < frames; i += spacing)
        in.l[i] = in.r[i] = 1.0f;
    Stereo out = RenderBlocks(e, in);
    float minL = 1e9f, maxL = 0, minR = 1e9f, maxR = 0;
    for (size_t click = 0; click + spacing <= frames; click += spacing) {
        size_t bestL = 0, bestR = 0;
        // The output is wet only, so the loudest sample in the window is the echo and its offset
        // is the delay in samples.
        for (size_t i = 1; i < (size_t)spacing; ++i) {
            if (std::fabs(out.l[click + i]) > std::fabs(out.l[click + bestL]))
                bestL = i;
            if (std::fabs(out.r[click + i]) > std::fabs(out.r[click + bestR]))
                bestR = i;
        }
        minL = std::min(minL, (float)bestL);
        maxL = std::max(maxL, (float)bestL);
        minR = std::min(minR, (float)bestR);
        maxR = std::max(maxR, (float)bestR);
        // Opposite directions: the product of the two delays stays near base^2 (the click
        // returns a little off while the delay moves).
        EXPECT_NEAR((double)bestL * bestR, 882.0 * 882.0, 882.0 * 882.0 * 0.04) << click;
    }
    // 882 samples swept between half and twice.
    EXPECT_NEAR(minL, 441, 10);
    // Clicks 2048 frames apart move the phase by about 0.046, so the nearest one can miss a
    // turning point by 0.023. That is some 28 samples at 1764 but only 7 at 441, hence the wider
    // tolerance here.
    EXPECT_NEAR(maxL, 1764, 40);
    EXPECT_NEAR(minR, 441, 10);
    EXPECT_NEAR(maxR, 1764, 40);

    // Depth 0: both channels keep the same fixed delay.
    e.setParameter(KovaFlanger::kDepth, 0.0f);
    e.UpdateCoefficients();
    Stereo still = RenderBlocks(e, in);
    // Skips the first clicks, where echoes from the earlier run may still come back.
    for (size_t click = spacing * 4; click + spacing <= frames; click += spacing * 8) {
        size_t best = 0;
        for (size_t i = 1; i < (size_t)spacing; ++i)
            if (std::fabs(still.l[click + i]) > std::fabs(still.l[click + best]))
                best = i;
        EXPECT_EQ(best, 882u);
        // At depth 0 the factor is 2^0 = 1, so multiplying and dividing give the same delay and
        // the channels must agree exactly.
        EXPECT_EQ(still.l[click + best], still.r[click + best]);
    }
}

TEST_F(Flanger, ChunksAndMidi)
{
    KovaFlanger e(FxTestHost);
    AEffect* a = e.getAeffect();
    void* data = nullptr;
    ASSERT_EQ(a->dispatcher(a, effGetChunk, 1, 0, &data, 0), 24);
    // 16 programs of 48 bytes: a 24-byte name, then six floats. The single program above is the
    // floats alone, 24 bytes. So offset 48 is the name of program 1.
    ASSERT_EQ(a->dispatcher(a, effGetChunk, 0, 0, &data, 0), 768);
    std::vector<unsigned char> bank((unsigned char*)data, (unsigned char*)data + 768);
    EXPECT_STREQ((const char*)bank.data() + 48, "Large");

    // A bank changes the stored programs only.
    std::vector<unsigned char> other(bank);
    // Differs from the live Time, which is 0 in program 0, so a bank that leaked into the live
    // values would show.
    float v = 0.125f;
    for (size_t p = 0; p < 16; ++p)
        for (int i = 0; i < 6; ++i)
            std::memcpy(other.data() + p * 48 + 24 + i * 4, &v, 4);
    float live = e.getParameter(KovaFlanger::kTime);
    EXPECT_EQ(a->dispatcher(a, effSetChunk, 0, 768, other.data(), 0), 1);
    EXPECT_EQ(e.getParameter(KovaFlanger::kTime), live);
    e.setProgram(0);
    EXPECT_EQ(e.getParameter(KovaFlanger::kTime), 0.125f);
    EXPECT_EQ(a->dispatcher(a, effSetChunk, 0, 767, other.data(), 0), 0);
    // This size is larger than the buffer passed in, so it has to be refused before any byte is
    // read.
    EXPECT_EQ(a->dispatcher(a, effSetChunk, 0, 2688, other.data(), 0), 0);
    EXPECT_EQ(a->dispatcher(a, effSetChunk, 1, 32, other.data(), 0), 0);

    // MIDI: program change 5 selects 5, 60 is ignored, a note-on is ignored.
    VstMidiEvent ev[3] = {};
    const unsigned char msgs[3][3] = {{0xC0, 5, 0}, {0xC0, 60, 0}, {0x90, 1, 100}};
    VstEventsBlock<3> block {};
    block.numEvents = 3;
    for (int i = 0; i < 3; ++i) {
        ev[i].type = kVstMidiType;
        ev[i].byteSize = sizeof ev[i];
        for (int b = 0; b < 3; ++b)
            ev[i].midiData[b] = (char)msgs[i][b];
        block.events[i] = reinterpret_cast<VstEvent*>(&ev[i]);
    }
    EXPECT_EQ(a->dispatcher(a, effProcessEvents, 0, 0, block.get(), 0), 1);
    // The dispatcher only queues the events. The queue releases one per frame, so the three need
    // at least three frames; with fewer, the ignored ones might not have run yet.
    RenderBlocks(e, Stereo(4));
    EXPECT_EQ(e.getProgram(), 5);
}

TEST_F(Flanger, DryPath)
{
    KovaFlanger e(FxTestHost);
    e.setParameter(KovaFlanger::kMix, 0.0f);
    e.setParameter(KovaFlanger::kLevel, 1.0f);
    e.UpdateCoefficients();
    Stereo in = Noise(1000);
    Stereo out = RenderBlocks(e, in);
    // Level 1 is a gain of 5.657, and mix 0 leaves only the dry signal with its added constant.
    const float level = std::pow(32.0f, 0.5f);
    for (size_t i = 0; i < in.size(); ++i)
        ASSERT_FLOAT_EQ(out.l[i], level * (in.l[i] + 0.00001f));
}

} // namespace

// Switched off and on, the flanger sounds the same whatever it played before: its rings start
// empty and its sweep at the start (a long history of noise, a short one of silence).
TEST_F(Flanger, ResumeForgetsWhatPlayedBefore)
{
    // Strong feedback keeps old ring contents returning, so anything left over from before the
    // switch would be heard for longer.
    auto feedback = [](KovaFlanger& e) { e.setParameter(KovaFlanger::kFeedback, 0.8f); };
    EXPECT_LT(ResumeDifference<KovaFlanger>(feedback, Impulse(8192)), 1e-5f);
}
