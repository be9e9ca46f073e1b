// The mixer's tables: gains and pan, mute and solo, crossfade, EQ, sends and the drum machine's
// send outputs, clipping, meters, the hold-off, MIDI blocks and the recorder's conversion.
#include "MixerFixture.h"

#include <cmath>
#include <complex>
#include <limits>

#include "host/controls/SwitchCtrl.h"
#ifndef _WIN32
#include "host/controls/null/NullPlatform.h"
#endif

namespace {

// Renders until the smoothed gains have settled (per-frame factor 0.005: 40 blocks of 250).
constexpr int kSettle = 40;
constexpr double kPi = 3.14159265358979323846;

float Pow(float b, int n)
{
    float r = 1.0f;
    for (int i = 0; i < n; ++i)
        r *= b;
    return r;
}

} // namespace

TEST_F(MixerFixture, HeldOffRenderIsSilenceAndTheClockStands)
{
    CInstrument* s = AddStrip();
    FakeOf(s).level = {0.25f, 0.25f};
    audio.playing = 1.0f;
    audio.samplesToNextStep = 700;
    // Old sound is left in the bus first: without it, a render that returned early and wrote
    // nothing would pass for silence.
    for (int i = 0; i < audio.blockSize; ++i)
        audio.outputBus[0][i] = audio.outputBus[1][i] = 0.5f;
    audio.suspendCount = 1;
    // Three blocks are 750 samples, more than the 700 left to the next step. A clock that ran on
    // would show in both samplesToNextStep and songStep.
    Render(3);
    for (int i = 0; i < audio.blockSize; ++i) {
        ASSERT_EQ(L(i), 0.0f);
        ASSERT_EQ(R(i), 0.0f);
    }
    EXPECT_EQ(audio.samplesToNextStep, 700);
    EXPECT_EQ(audio.songStep, 0);
    EXPECT_EQ(FakeOf(s).processed, 0);
    EXPECT_EQ(audio.renderBusy.load(), 0);
    audio.suspendCount = 0;
    Render();
    EXPECT_EQ(FakeOf(s).processed, 1);
    EXPECT_EQ(audio.samplesToNextStep, 450);
}

// The side panned toward stays at full gain; the other falls in two straight pieces, from 1 to
// 0.25 at half way and on to 0 at the end. At level 127, pan 0.25 gives 2 × 0.625 = 1.25 and pan
// 0.75 gives 2 × 0.125 = 0.25.
TEST_F(MixerFixture, GainAndPanLaw)
{
    struct Row {
        float level, pan, left, right;
    } rows[] = {
        {127, 0.0f, 2.0f, 2.0f},   {127, 0.5f, 0.5f, 2.0f},    {127, 1.0f, 0.0f, 2.0f},
        {127, -1.0f, 2.0f, 0.0f},  {127, -0.5f, 2.0f, 0.5f},   {127, 0.25f, 1.25f, 2.0f},
        {127, 0.75f, 0.25f, 2.0f}, {127, -0.75f, 2.0f, 0.25f}, {0, 0.0f, 1e-6f, 1e-6f},
        {300, 0.0f, 2.0f, 2.0f},   {127, 5.0f, 0.0f, 2.0f}, // out of range: clamped
        {-4, 0.0f, 1e-6f, 1e-6f},
    };
    CInstrument* s = AddStrip();
    FakeOf(s).level = {0.125f, 0.125f};
    for (const Row& r : rows) {
        s->level = r.level;
        s->pan = r.pan;
        // The smoothed gain starts where the last row left it. 40 blocks are 10000 frames, and
        // 0.995 to that power is about 1e-22, so nothing of the old row remains.
        Render(kSettle);
        EXPECT_NEAR(s->gainSmooth[0], r.left, 1e-4f) << r.level << " " << r.pan;
        EXPECT_NEAR(s->gainSmooth[1], r.right, 1e-4f) << r.level << " " << r.pan;
        EXPECT_NEAR(L(audio.blockSize - 1), 0.125f * r.left, 1e-5f);
        EXPECT_NEAR(R(audio.blockSize - 1), 0.125f * r.right, 1e-5f);
    }
    // Between the table's points the law follows the strip gain table.
    s->level = 64.0f;
    s->pan = 0.0f;
    Render(kSettle);
    EXPECT_NEAR(s->gainSmooth[0], audio.stripGainTable[64], 1e-5f);
}

TEST_F(MixerFixture, PanLawIsContinuous)
{
    for (float p = -1.0f; p <= 1.0f; p += 0.01f) {
        float l0, r0, l1, r1;
        PanGains(1.0f, p, l0, r0);
        PanGains(1.0f, p + 0.001f, l1, r1);
        EXPECT_NEAR(l0, l1, 0.002f) << p;
        EXPECT_NEAR(r0, r1, 0.002f) << p;
    }
}

// AttachMixFake gives even a one-output fake two output buffers, but the fake fills only the
// first. The right side can reach 0.25 × 2 = 0.5 only if the mixer feeds it from the left channel.
TEST_F(MixerFixture, MonoPluginFeedsBothSides)
{
    CInstrument* s = AddStrip(1);
    FakeOf(s).level = {0.25f};
    s->level = 127;
    Render(kSettle);
    EXPECT_NEAR(L(0), 0.5f, 1e-5f);
    EXPECT_NEAR(R(0), 0.5f, 1e-5f);
}

// Runs one check for both ways of silencing a strip, through a pointer to member. The gain closes
// in on 1e-6 by 0.995 per frame: after 250 frames about 0.286 of it is left, so 2.0 falls to about
// 0.571.
TEST_F(MixerFixture, MuteAndMutedBySoloDecayPerFrame)
{
    CInstrument* s = AddStrip();
    FakeOf(s).level = {0.25f, 0.25f};
    s->level = 127;
    for (float CInstrument::*silencer : {&CInstrument::mute, &CInstrument::mutedBySolo}) {
        s->mute = s->mutedBySolo = 0.0f;
        Render(kSettle);
        float g0 = s->gainSmooth[0];
        ASSERT_NEAR(g0, 2.0f, 1e-4f);
        s->*silencer = 1.0f;
        Render();
        float expected = 1e-6f + (g0 - 1e-6f) * std::pow(0.995f, (float)audio.blockSize);
        EXPECT_NEAR(s->gainSmooth[0], expected, expected * 1e-3f);
        EXPECT_GT(L(0), 0.25f); // the first frame is still nearly at full gain
        Render(2 * kSettle);
        EXPECT_NEAR(s->gainSmooth[1], 1e-6f, 1e-7f);
    }
}

// The caller writes solo on the strip that changed and then calls ApplySolo, which works out the
// flags of the whole list. Its last argument picks the mode: false for exclusive, true for
// cumulative.
TEST_F(MixerFixture, SoloExclusiveAndCumulative)
{
    CInstrument* a = AddStrip();
    CInstrument* b = AddStrip();
    CInstrument* c = AddStrip();
    // Packs both flags of a strip into one number: 10 is soloed, 1 is muted by a solo elsewhere, 0
    // is neither. {10, 1, 1} reads as A soloed, B and C muted.
    auto flags = [&] {
        std::vector<int> v;
        for (CInstrument* s : {a, b, c})
            v.push_back((int)s->solo * 10 + (int)s->mutedBySolo);
        return v;
    };
    // Exclusive: A, then B; B off clears everything.
    a->solo = 1;
    CInstrument::ApplySolo(audio.instruments, a, false);
    EXPECT_EQ(flags(), (std::vector<int>{10, 1, 1}));
    b->solo = 1;
    CInstrument::ApplySolo(audio.instruments, b, false);
    EXPECT_EQ(flags(), (std::vector<int>{1, 10, 1}));
    b->solo = 0;
    CInstrument::ApplySolo(audio.instruments, b, false);
    EXPECT_EQ(flags(), (std::vector<int>{0, 0, 0}));

    // Cumulative: A and B play, C is muted; A off leaves B soloed.
    a->solo = 1;
    CInstrument::ApplySolo(audio.instruments, a, true);
    b->solo = 1;
    CInstrument::ApplySolo(audio.instruments, b, true);
    EXPECT_EQ(flags(), (std::vector<int>{10, 10, 1}));
    a->solo = 0;
    CInstrument::ApplySolo(audio.instruments, a, true);
    EXPECT_EQ(flags(), (std::vector<int>{1, 10, 1}));
    b->solo = 0;
    CInstrument::ApplySolo(audio.instruments, b, true);
    EXPECT_EQ(flags(), (std::vector<int>{0, 0, 0}));
#ifndef _WIN32
    // The solo switch reads the mode from the settings.
    ResetNullPlatform();
    GetNullPlatform().settings["Settings/SoloCumulMode"] = 1;
    // Nothing here calls ApplySolo, so the flags change only if the switch applies the solo
    // itself, in the mode stored at that moment.
    a->soloSwitch->SetValue(true, false, 1.0f);
    b->soloSwitch->SetValue(true, false, 1.0f);
    EXPECT_EQ(flags(), (std::vector<int>{10, 10, 1}));
    ResetNullPlatform();
    b->soloSwitch->SetValue(true, false, 1.0f); // exclusive again
    EXPECT_EQ(flags(), (std::vector<int>{1, 10, 1}));
    b->soloSwitch->SetValue(true, false, 0.0f);
    EXPECT_EQ(flags(), (std::vector<int>{0, 0, 0}));
#endif

    // A strip added while a solo is active starts muted by solo; the render silences it.
    a->solo = 1;
    CInstrument::ApplySolo(audio.instruments, a, false);
    // AddStrip constructs the strip and appends it without calling ApplySolo, so mutedBySolo has
    // to be set while the strip is being built.
    CInstrument* d = AddStrip();
    EXPECT_EQ(d->mutedBySolo, 1.0f);
    for (CInstrument* s : {a, b, c, d})
        FakeOf(s).level = {0.1f, 0.1f};
    a->level = b->level = c->level = d->level = 127;
    Render(2 * kSettle);
    EXPECT_NEAR(L(0), 0.2f, 1e-4f);
}

// A sounds on the left alone and B on the right alone, so each side of the bus shows one crossfade
// gain. A's gain is read at 127 minus the fader, B's at the fader itself: 64 gives entries 63 and
// 64.
TEST_F(MixerFixture, CrossfadeSides)
{
    CInstrument* a = AddStrip();
    CInstrument* b = AddStrip();
    FakeOf(a).level = {0.1f, 0.0f}; // A on the left
    FakeOf(b).level = {0.0f, 0.1f}; // B on the right
    a->level = b->level = 127;
    a->crossfadeA = 1;
    b->crossfadeB = 1;
    struct Row {
        float fader, gainA, gainB;
    } rows[] = {
        {0, audio.crossfadeTable[127], audio.crossfadeTable[0]},
        {127, audio.crossfadeTable[0], audio.crossfadeTable[127]},
        {64, audio.crossfadeTable[63], audio.crossfadeTable[64]},
    };
    for (const Row& r : rows) {
        audio.crossfade = r.fader;
        Render(2 * kSettle);
        EXPECT_NEAR(audio.crossfadeGainA, r.gainA, 1e-5f);
        EXPECT_NEAR(audio.crossfadeGainB, r.gainB, 1e-5f);
        EXPECT_NEAR(L(0), 0.2f * r.gainA, 1e-5f);
        EXPECT_NEAR(R(0), 0.2f * r.gainB, 1e-5f);
    }
    EXPECT_NEAR(audio.crossfadeTable[127], 1.0f, 1e-6f);
    EXPECT_EQ(audio.crossfadeTable[0], 1e-6f);
    // The switches keep at most one side on.
    a->crossfadeBSwitch->SetValue(true, false, 1.0f);
    EXPECT_EQ(a->crossfadeA, 0.0f);
    a->crossfadeASwitch->SetValue(true, false, 1.0f);
    EXPECT_EQ(a->crossfadeB, 0.0f);
}

namespace {

// |H(e^jw)| of a band at frequency f for sample rate fs.
float Response(const CEqBand& b, float f, float fs)
{
    double w = 2.0 * kPi * f / fs;
    std::complex<double> z1 = std::polar(1.0, -w), z2 = std::polar(1.0, -2 * w);
    std::complex<double> num = (double)b.b0 + (double)b.b1 * z1 + (double)b.b2 * z2;
    // The leading 1.0 is an a0 already divided out, and the plus signs mean that a1 and a2 are
    // subtracted on the feedback side. With b0 = 1 and the rest 0 the result is 1 at every
    // frequency.
    std::complex<double> den = 1.0 + (double)b.a1 * z1 + (double)b.a2 * z2;
    return (float)std::abs(num / den);
}

} // namespace

TEST_F(MixerFixture, EqIdentityAndResponse)
{
    audio.sampleRate = 44100;
    // Every type at 0 dB passes the signal unchanged.
    for (int type = 0; type < 3; ++type) {
        CEqBand band;
        CalcEqCoefficients(&audio, &band, type, 0.0f, 1000.0f, 0.5f);
        // Equal upper and lower coefficients cancel: with b0 = 1, b1 = a1 and b2 = a2 the response
        // is 1 at every frequency, whatever a1 and a2 are.
        EXPECT_NEAR(band.b0, 1.0f, 1e-6f);
        EXPECT_NEAR(band.b1, band.a1, 1e-6f);
        EXPECT_NEAR(band.b2, band.a2, 1e-6f);
    }
    struct Row {
        int type;
        float gainDb, freq, q, probe, expectedDb;
    } rows[] = {
        {kEqLowShelf, -20, 565.7f, 0.707f, 20, -20}, {kEqLowShelf, -20, 565.7f, 0.707f, 15000, 0},
        {kEqHighShelf, 12, 2000, 0.707f, 20000, 12}, {kEqHighShelf, 12, 2000, 0.707f, 30, 0},
        {kEqPeaking, 20, 1000, 0.5f, 1000, 20},      {kEqPeaking, 20, 1000, 0.5f, 50, 0},
        {kEqPeaking, -10, 5000, 0.5f, 5000, -10},
    };
    for (const Row& r : rows) {
        CEqBand band;
        CalcEqCoefficients(&audio, &band, r.type, r.gainDb, r.freq, r.q);
        float db = 20.0f * std::log10(Response(band, r.probe, 44100.0f));
        EXPECT_NEAR(db, r.expectedDb, 0.5f) << r.type << " " << r.probe;
    }
    // A value that is not finite leaves a band that passes its input.
    CEqBand bad;
    // A NaN gain would spread to the coefficients worked out from it, and once in a band's output
    // history it would come back with each later sample.
    CalcEqCoefficients(&audio, &bad, kEqPeaking, std::numeric_limits<float>::quiet_NaN(), 1000, 0.5f);
    EXPECT_EQ(bad.b0, 1.0f);
    EXPECT_EQ(bad.a1, 0.0f);
}

TEST_F(MixerFixture, EqFilteringFadeAndSilenceInput)
{
    // A band input of exactly 0 is filtered as 1e-5.
    CEqBand band;
    band.fade[0] = band.fade[1] = band.fadeTarget = 1.0f;
    float zeros[2][8] = {};
    float* io[2] = {zeros[0], zeros[1]};
    ProcessEqBand(&band, io, io, 8);
    EXPECT_NEAR(zeros[0][7], 1e-5f, 1e-9f);

    // A strip's peaking band at +20 dB, 1000 Hz: a 1000 Hz sine grows tenfold while EQ is on.
    audio.sampleRate = 44100;
    CInstrument* s = AddStrip();
    s->level = 127;
    double phase = 0.0;
    FakeOf(s).process = [&phase](float**, float** out, int frames) {
        for (int i = 0; i < frames; ++i) {
            out[0][i] = out[1][i] = 0.01f * (float)std::sin(phase);
            phase += 2.0 * kPi * 1000.0 / 44100.0;
        }
    };
    // Turns 1000 Hz back into the strip's setting. The strip maps x to 20 × 800^x Hz, so x = ln 50
    // / ln 800, about 0.585. A gain setting of 1 means +20 dB.
    s->eqFreq[1] = (float)(std::log(1000.0 / 20.0) / std::log(800.0));
    s->eqGain[1] = 1.0f;
    s->eqQ[1] = 0.5f;
    s->UpdateEqBand(1);
    auto peak = [&] {
        float m = 0;
        for (int i = 0; i < audio.blockSize; ++i)
            m = std::max(m, std::fabs(L(i)));
        return m;
    };
    Render(kSettle);
    EXPECT_NEAR(peak(), 0.02f, 0.002f);
    s->eqOn = 1;
    Render(kSettle);
    EXPECT_NEAR(peak(), 0.2f, 0.02f);

    // Switched off, the bands keep filtering while the left fade decays (0.99 per sample) and
    // stop once it is at or below 0.0001.
    s->eqOn = 0;
    Render();
    // One block takes the fade to 0.99^250, about 0.081. It passes 0.0001 after some 917 samples,
    // inside the fourth block, so three more renders are enough.
    EXPECT_NEAR(s->eqBands[0].fade[0], std::pow(0.99f, 250.0f), 1e-3f);
    Render(3);
    float rest = s->eqBands[0].fade[0];
    EXPECT_LE(rest, 1e-4f);
    // Exact equality is the proof that the bands have stopped: one more filtered sample would
    // multiply the fade by 0.99 again.
    Render();
    EXPECT_EQ(s->eqBands[0].fade[0], rest);
}

// While running is 1, UpdateEqBand must leave the band alone: its result waits in eqChangeQueue
// until Render moves it into the band.
TEST_F(MixerFixture, EqChangesCrossThroughTheQueue)
{
    CInstrument* s = AddStrip();
    // The strip's mapping: 0.5 gives 20 × √800 Hz, -1 gives -20 dB.
    s->eqFreq[0] = 0.5f;
    s->eqGain[0] = -1.0f;
    s->eqQ[0] = 0.3f;
    audio.running = 1; // a device could be rendering: changes go through the queue
    s->UpdateEqBand(0);
    EXPECT_EQ(s->eqChangeQueue.Count(), 1u);
    CEqBand expected;
    CalcEqCoefficients(&audio, &expected, kEqLowShelf, -20.0f, 20.0f * std::sqrt(800.0f), 0.3f);
    EXPECT_NE(s->eqBands[0].b0, expected.b0);
    Render();
    EXPECT_EQ(s->eqChangeQueue.Count(), 0u);
    EXPECT_NEAR(s->eqBands[0].b0, expected.b0, 1e-5f);
    EXPECT_NEAR(s->eqBands[0].a1, expected.a1, 1e-5f);
    // With 100 records waiting a further change is dropped.
    for (int i = 0; i < 101; ++i)
        s->SetMixParam(8, 0.01f * (float)i); // BP Q
    EXPECT_EQ(s->eqChangeQueue.Count(), 100u);
    audio.running = 0;
}

TEST_F(MixerFixture, SendLevelsAndTail)
{
    CInstrument* s = AddStrip();
    FakeOf(s).level = {0.1f, 0.2f};
    s->level = 127;
    MixFake& fx = AddEffect(audio.sendEffects[0]);
    fx.process = [](float** in, float** out, int frames) {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < frames; ++i)
                out[c][i] = in[c][i];
    };
    CPlugin* send = audio.sendEffects[0];
    // What arrives at the send is the strip's output times the send gain, 0.1 × 2 × gain on the
    // left and 0.2 × 2 × gain on the right, so it is taken after the strip's own level. A send
    // switched off glides to 1e-6 whatever its level.
    struct Row {
        float on, level, gain;
    } rows[] = {
        {1, 127, audio.sendGainTable[127]},
        {1, 64, audio.sendGainTable[64]},
        {1, 10, audio.sendGainTable[10]},
        {0, 127, 1e-6f},
    };
    for (const Row& r : rows) {
        s->sendOn[0] = r.on;
        s->sendLevel[0] = r.level;
        Render(200); // 0.001 per frame: 50000 frames
        EXPECT_NEAR(s->sendGainSmooth[0], r.gain, 1e-4f);
        EXPECT_NEAR(send->inputs[0][10], 0.2f * r.gain, 1e-4f);
        EXPECT_NEAR(send->inputs[1][10], 0.4f * r.gain, 1e-4f);
    }

    // Turned down to silence, the send runs for 100 more blocks.
    s->sendOn[0] = 1;
    s->sendLevel[0] = 127;
    Render(200);
    s->sendOn[0] = 0;
    int lastFed = -1, processedSince = 0, before = fx.processed;
    // The gain needs roughly 43 blocks to glide from 1 to below 2e-5, so 400 blocks leave room for
    // the tail and for a long stretch in which the effect has to stand still.
    for (int b = 0; b < 400; ++b) {
        int p = fx.processed;
        Render();
        // A block still fed resets the count before its own run is added, so the last fed block
        // counts as 1. p was read before Render, so the difference tells whether the effect ran.
        if (s->sendGainSmooth[0] > 2e-5f) {
            lastFed = b;
            processedSince = 0;
        }
        processedSince += fx.processed - p;
    }
    EXPECT_GT(lastFed, 10);
    EXPECT_EQ(processedSince, 100); // the last fed block and 99 after it
    EXPECT_GT(fx.processed, before);
    // The sends' outputs reach the bus.
    s->sendOn[0] = 1;
    Render(200);
    EXPECT_NEAR(L(5), 0.2f + 0.2f, 1e-4f);
}

// The third and fourth outputs go to send 1, the fifth and sixth to send 2. Their levels differ,
// so a swapped channel would show, and the silent main pair adds nothing to the sends.
TEST_F(MixerFixture, DrumMachineOutputsFeedSendsOneAndTwo)
{
    CInstrument* s = AddStrip(6);
    MixFake& drum = FakeOf(s);
    drum.effect.uniqueID = kDrumMachineId;
    drum.level = {0.0f, 0.0f, 0.1f, 0.2f, 0.3f, 0.4f};
    s->level = 127;
    AddEffect(audio.sendEffects[0]);
    AddEffect(audio.sendEffects[1]);
    MixFake& send1 = *MixFake::Of(audio.sendEffects[0]->effect);
    float** in1 = audio.sendEffects[0]->inputs;
    float** in2 = audio.sendEffects[1]->inputs;

    s->sendOn[0] = 1; // level 0
    Render(200);
    // 2.1e-5 lies just above the 2e-5 at which a send counts as no longer fed, so even at level 0
    // it stays in use while its switch is on.
    EXPECT_FLOAT_EQ(s->sendGainSmooth[0], 2.1e-5f); // never below the floor
    // The extra outputs carry the strip's gain of 2 but not the send gain, which at 2.1e-5 would
    // leave next to nothing of them.
    EXPECT_NEAR(in1[0][3], 0.1f * 2.0f, 1e-5f);
    EXPECT_NEAR(in1[1][3], 0.2f * 2.0f, 1e-5f);
    EXPECT_EQ(in2[0][3], 0.0f); // send 2 is off
    int processed = send1.processed;
    Render(300);
    EXPECT_EQ(send1.processed, processed + 300); // kept running while the switch is on

    s->sendOn[1] = 1;
    Render();
    EXPECT_NEAR(in2[0][3], 0.3f * 2.0f, 1e-5f);
    EXPECT_NEAR(in2[1][3], 0.4f * 2.0f, 1e-5f);

    // Another plug-in with six outputs feeds nothing extra.
    drum.effect.uniqueID = VstFourCC('x', 'x', 'x', 'x');
    Render(300);
    EXPECT_NEAR(in2[0][3], 0.0f, 1e-6f);
    EXPECT_LT(s->sendGainSmooth[0], 2e-5f);
}

TEST_F(MixerFixture, BusClipsAndMetersDecay)
{
    CInstrument* s = AddStrip();
    s->level = 127;
    // The strip doubles each input: 10 becomes 20 and is held at 0.99, while 0.2 stays below the
    // limit at 0.4. NaN has to be caught apart, since comparisons with it are false.
    struct Row {
        float in, out;
    } rows[] = {
        {10.0f, 0.99f}, {-10.0f, -0.99f}, {0.2f, 0.4f}, {std::numeric_limits<float>::quiet_NaN(), 0.0f}};
    for (const Row& r : rows) {
        FakeOf(s).level = {r.in, r.in};
        Render(kSettle);
        EXPECT_NEAR(L(7), r.out, 1e-4f) << r.in;
        EXPECT_NEAR(R(7), r.out, 1e-4f) << r.in;
    }
    // The meters fall by 0.9999 per frame over silence.
    FakeOf(s).level = {0.0f, 0.0f};
    s->gainSmooth[0] = s->gainSmooth[1] = 0.0f;
    audio.vuLeft = audio.vuRight = 1.0f;
    s->vu = 1.0f;
    Render();
    float expected = Pow(0.9999f, audio.blockSize);
    EXPECT_NEAR(audio.vuLeft, expected, 1e-4f);
    EXPECT_NEAR(audio.vuRight, expected, 1e-4f);
    EXPECT_NEAR(s->vu, expected, 1e-4f);
}

// The two sides are not mirror images: 0.5 gives 16383 but -0.5 gives -16384, so scaling by 32767
// and cutting off the fraction would fail the table. Values beyond ±1 and NaN have to be dealt
// with before the conversion, as C++ leaves converting a float that does not fit the integer
// undefined.
TEST_F(MixerFixture, RecorderSampleConversion)
{
    struct Row {
        float x;
        int16_t sample;
    } rows[] = {
        {1.0f, 32767},   {-1.0f, -32768}, {0.0f, 0},       {2.0f, 32767},
        {-3.0f, -32768}, {0.5f, 16383},   {-0.5f, -16384}, {std::numeric_limits<float>::quiet_NaN(), 0}};
    for (const Row& r : rows)
        EXPECT_EQ(RecorderSample(r.x), r.sample) << r.x;
}

// The render must not fall back on process: both callbacks count in processed, and it stays 0. The
// note still arrives, once in 40 blocks, so MIDI is sent apart from the audio call.
TEST_F(MixerFixture, PluginWithoutReplacingGetsMidiButStaysSilent)
{
    CInstrument* s = AddStrip(2, false);
    FakeOf(s).level = {0.5f, 0.5f};
    s->level = 127;
    QueueMidiEvent(s->plugin, 0x90, 60, 100, 17, false);
    Render(kSettle);
    ASSERT_EQ(FakeOf(s).blocks.size(), 1u);
    EXPECT_EQ(FakeOf(s).processed, 0);
    EXPECT_EQ(s->vu, 0.0f);
    EXPECT_EQ(L(0), 0.0f);
}

namespace {
uint32_t gNow = 0;
uint32_t FakeNow()
{
    return gNow;
}
} // namespace

// The last argument of QueueMidiEvent tells two kinds of event apart: with false the number before
// it is a frame in the block, with true a receive time in milliseconds that still has to become a
// frame.
TEST_F(MixerFixture, MidiBlockCarriesSequencedThenLiveEvents)
{
    CInstrument* s = AddStrip();
    audio.sampleRate = 8000;
    SetHostTimeSource(FakeNow);
    gNow = 100000;
    QueueMidiEvent(s->plugin, 0x90, 60, 100, 17, false);
    QueueMidiEvent(s->plugin, 0x80, 60, 0, 200, false);
    // Live events carry their receive time: 10 ms ago is 80 frames before the block's end,
    // one second ago clamps to the first frame, a time in the future to the last.
    QueueMidiEvent(s->plugin, 0x90, 64, 90, (int32_t)(gNow - 10), true);
    QueueMidiEvent(s->plugin, 0x90, 65, 90, (int32_t)(gNow - 1000), true);
    QueueMidiEvent(s->plugin, 0x90, 66, 90, (int32_t)(gNow + 50), true);
    Render();
    SetHostTimeSource(nullptr);
    ASSERT_EQ(FakeOf(s).blocks.size(), 1u);
    const auto& b = FakeOf(s).blocks[0];
    ASSERT_EQ(b.size(), 5u);
    // At 8000 Hz one millisecond is 8 frames. 1000 ms ago would be frame 250 - 8000 = -7750 and
    // becomes 0; 50 ms ahead would be 650 and becomes 249. Events keep the order they were queued
    // in and are not sorted by frame: 170 comes before 0.
    int deltas[] = {17, 200, 250 - 80, 0, 249};
    int keys[] = {60, 60, 64, 65, 66};
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(b[i].delta, deltas[i]) << i;
        EXPECT_EQ(b[i].data1, keys[i]) << i;
    }
    EXPECT_TRUE(s->plugin->midiEvents.empty());
    EXPECT_TRUE(s->plugin->liveEvents.empty());
    Render();
    EXPECT_EQ(FakeOf(s).blocks.size(), 1u); // nothing queued, no block
}

TEST_F(MixerFixture, InsertsAndMasterInsertsRunInSeries)
{
    CInstrument* s = AddStrip();
    FakeOf(s).level = {0.1f, 0.1f};
    s->level = 127;
    auto doubler = [](float** in, float** out, int frames) {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < frames; ++i)
                out[c][i] = 2.0f * in[c][i];
    };
    AddEffect(s->inserts[0]).process = doubler;
    AddEffect(s->inserts[1]).process = doubler;
    AddEffect(audio.masterInserts[0]).process = doubler;
    AddEffect(audio.masterInserts[1]).process = doubler;
    // Each insert that is on doubles the strip's 0.2: two give 0.8, three would give 1.6 and end
    // at 0.99, so the limit comes after the master inserts. The last row skips the first insert of
    // each pair, which must not cut off the second.
    struct Row {
        float i1, i2, m1, m2, out;
    } rows[] = {{0, 0, 0, 0, 0.2f},  {1, 0, 0, 0, 0.4f}, {1, 1, 0, 0, 0.8f},
                {1, 1, 1, 0, 0.99f}, {0, 0, 1, 1, 0.8f}, {0, 1, 0, 1, 0.8f}};
    for (const Row& r : rows) {
        s->insertOn[0] = r.i1;
        s->insertOn[1] = r.i2;
        audio.masterInsertOn[0] = r.m1;
        audio.masterInsertOn[1] = r.m2;
        Render(kSettle);
        EXPECT_NEAR(L(3), r.out, 1e-5f);
    }
}

TEST_F(MixerFixture, ThreeBandsTogetherMatchBandByBand)
{
    // The strip's fused three-band filter gives exactly what the bands give one after another,
    // fully wet or fading, for short and long blocks, zeros in the input included.
    for (int frames : {3, 15, 16, 17, 256}) {
        // At fade 1 the output is the filter alone; at 0.3, with the target at 1, the mix of dry
        // and filtered sound shifts from frame to frame.
        for (float fade : {1.0f, 0.3f}) {
            CEqBand one[3], three[3];
            for (int b = 0; b < 3; ++b) {
                CalcEqCoefficients(&audio, &one[b], b, 6.0f - 5.0f * (float)b, 300.0f * (float)(b + 1), 0.4f);
                one[b].fade[0] = one[b].fade[1] = fade;
                one[b].fadeTarget = 1.0f;
                // The histories start at values other than 0, and the band is copied only
                // afterwards: both filters must begin from identical state for an exact
                // comparison.
                one[b].inputHistory[0][0] = 0.01f * (float)b;
                one[b].outputHistory[1][1] = -0.02f;
                three[b] = one[b];
            }
            std::vector<float> l1(frames), r1(frames);
            for (int i = 0; i < frames; ++i) {
                l1[(size_t)i] = i % 7 == 0 ? 0.0f : std::sin(0.1f * (float)i);
                r1[(size_t)i] = i % 5 == 0 ? 0.0f : std::cos(0.3f * (float)i);
            }
            std::vector<float> l3 = l1, r3 = r1;
            float* io1[2] = {l1.data(), r1.data()};
            float* io3[2] = {l3.data(), r3.data()};
            for (int pass = 0; pass < 2; ++pass) {
                for (int b = 0; b < 3; ++b)
                    ProcessEqBand(&one[b], io1, io1, frames);
                ProcessEqBands3(three, io3, frames);
                for (int i = 0; i < frames; ++i) {
                    ASSERT_EQ(l1[(size_t)i], l3[(size_t)i]) << frames << " " << fade << " " << i;
                    ASSERT_EQ(r1[(size_t)i], r3[(size_t)i]) << frames << " " << fade << " " << i;
                }
                for (int b = 0; b < 3; ++b) {
                    EXPECT_EQ(one[b].fade[0], three[b].fade[0]);
                    EXPECT_EQ(one[b].outputHistory[1][0], three[b].outputHistory[1][0]);
                    EXPECT_EQ(one[b].inputHistory[0][1], three[b].inputHistory[0][1]);
                }
            }
        }
    }
}

TEST_F(MixerFixture, StripsFilteredTogetherMatchOneByOne)
{
    // Two to five strips' fused filters in one pass give exactly what each gives alone, with the
    // eight-lane kernels and with the SSE2 ones: all wet, all fading, mixed; short and long
    // blocks, zeros in the input included.
    const float fades[][5] = {{1.0f, 1.0f, 1.0f, 1.0f, 1.0f}, {0.3f, 0.7f, 0.2f, 0.9f, 0.5f}, {1.0f, 0.5f, 1.0f, 1.0f, 0.4f}};
    const bool hadWide = WideMixKernels();
    for (bool wide : {false, true}) {
        SetWideMixKernels(wide);
        for (int count : {2, 3, 4, 5}) {
            for (int frames : {1, 6, 12, 16, 255, 256}) {
                for (const auto& f : fades) {
                    CEqBand alone[5][3], grouped[5][3];
                    std::vector<float> a[5][2], p[5][2];
                    for (int s = 0; s < count; ++s) {
                        for (int b = 0; b < 3; ++b) {
                            // Settings shift with the strip as well as the band: the first band
                            // has 6 dB at 300 Hz in strip 0 and 1 dB at 600 Hz in strip 1, so
                            // mixed-up strips give other samples.
                            CalcEqCoefficients(&audio, &alone[s][b], b, 6.0f - 5.0f * (float)(b + s),
                                               300.0f * (float)(b + 1 + s), 0.4f + 0.2f * (float)s);
                            alone[s][b].fade[0] = alone[s][b].fade[1] = f[s];
                            alone[s][b].fadeTarget = 1.0f;
                            alone[s][b].inputHistory[s % 2][0] = 0.01f * (float)b;
                            alone[s][b].outputHistory[1][1] = -0.02f * (float)(s + 1);
                            grouped[s][b] = alone[s][b];
                        }
                        for (int c = 0; c < 2; ++c) {
                            a[s][c].resize((size_t)frames);
                            // The factor 1 + c + 2s gives each channel of each strip its own
                            // pitch, from 1 for strip 0 left to 10 for strip 4 right, so samples
                            // that land in another channel show.
                            for (int i = 0; i < frames; ++i)
                                a[s][c][(size_t)i] =
                                    (i + s + c) % 7 == 0 ? 0.0f : std::sin(0.1f * (float)(i * (1 + c + 2 * s)));
                            p[s][c] = a[s][c];
                        }
                    }
                    for (int pass = 0; pass < 2; ++pass) {
                        CEqBand* bands[5];
                        float* ioP[5][2];
                        float** io[5];
                        for (int s = 0; s < count; ++s) {
                            float* ioA[2] = {a[s][0].data(), a[s][1].data()};
                            ProcessEqBands3(alone[s], ioA, frames);
                            bands[s] = grouped[s];
                            ioP[s][0] = p[s][0].data();
                            ioP[s][1] = p[s][1].data();
                            io[s] = ioP[s];
                        }
                        if (count == 2)
                            ProcessEqBands3Pair(bands[0], io[0], bands[1], io[1], frames);
                        else
                            ProcessEqBands3Group(bands, io, count, frames);
                        for (int s = 0; s < count; ++s) {
                            for (int c = 0; c < 2; ++c)
                                for (int i = 0; i < frames; ++i)
                                    ASSERT_EQ(a[s][c][(size_t)i], p[s][c][(size_t)i])
                                        << wide << " " << count << " " << frames << " " << s << " " << c << " " << i;
                            for (int b = 0; b < 3; ++b) {
                                EXPECT_EQ(alone[s][b].fade[1], grouped[s][b].fade[1]);
                                EXPECT_EQ(alone[s][b].outputHistory[1][0], grouped[s][b].outputHistory[1][0]);
                                EXPECT_EQ(alone[s][b].inputHistory[0][1], grouped[s][b].inputHistory[0][1]);
                            }
                        }
                    }
                }
            }
        }
    }
    SetWideMixKernels(hadWide);
}

TEST_F(MixerFixture, StripsSumIntoTheBusInTheirOrder)
{
    // Strips mix in groups, the drum machine frame by frame between them, yet every bus sample
    // adds the strips one after another in their order: here that order decides the rounding.
    const float values[] = {0.25f, 2e-8f, 2e-8f, 2e-8f, 2e-8f, 2e-8f, -0.125f, 2e-8f, 2e-8f};
    // Counted in fours, the second group would be strips 4 to 7, so the drum machine at 5 falls in
    // the middle of it.
    const int drum = 5;
    const int n = (int)(sizeof values / sizeof values[0]);
    for (int i = 0; i < n; ++i) {
        CInstrument* s = AddStrip(i == drum ? 6 : 2);
        MixFake& f = FakeOf(s);
        if (i == drum)
            f.effect.uniqueID = kDrumMachineId;
        for (float& v : f.level)
            v = values[i];
        s->level = 127; // gain 2.0
    }
    float inOrder = 0.0f, groupsFirst = 0.0f, group = 0.0f;
    for (int i = 0; i < n; ++i) {
        // After the gain of 2 the first strip puts 0.5 on the bus and the small ones 4e-8 each.
        // Floats just above 0.5 are about 6e-8 apart, so each 4e-8 added there rounds up to a full
        // step, while in a group without the 0.5 the small values add up far more finely.
        inOrder += values[i] * 2.0f;
        group += values[i] * 2.0f;
        if (i % 4 == 3 || i == n - 1) {
            groupsFirst += group;
            group = 0.0f;
        }
    }
    ASSERT_NE(inOrder, groupsFirst); // the case tells the orders apart
    const bool hadWide = WideMixKernels();
    for (bool wide : {false, true}) {
        SetWideMixKernels(wide);
        // The 250-frame blocks have to come first: 40 blocks of 7 are only 280 frames, too few for
        // the gain to settle, so they rely on the gain already being at 2.
        for (int frames : {250, 7}) {
            audio.blockSize = frames;
            Render(kSettle);
            for (int i = 0; i < frames; ++i) {
                ASSERT_EQ(L(i), inOrder) << wide << " " << frames << " " << i;
                ASSERT_EQ(R(i), inOrder) << wide << " " << frames << " " << i;
            }
        }
    }
    SetWideMixKernels(hadWide);
}

namespace {

// A mixed scene of eleven strips rendered in blocks of many sizes: every bus sample, send input,
// meter, glide and EQ state it leaves, in order.
struct MixScene : MixerFixture {
    // A gtest class cannot be created until TestBody exists. The empty one lets a scene be made
    // outside TEST_F, where the framework calls neither SetUp nor TearDown, so Run does.
    void TestBody() override {}
    std::vector<float> Run()
    {
        SetUp();
        for (int k : {0, 2}) {
            AddEffect(audio.sendEffects[(size_t)k]).process = [](float** in, float** out, int frames) {
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < frames; ++i)
                        out[c][i] = 0.5f * in[c][i];
            };
        }
        for (int i = 0; i < 11; ++i) {
            const bool drum = i == 6;
            CInstrument* s = AddStrip(drum ? 6 : (i == 9 ? 1 : 2));
            MixFake& f = FakeOf(s);
            if (drum)
                f.effect.uniqueID = kDrumMachineId;
            uint32_t seed = 17u + 31u * (uint32_t)i;
            f.process = [seed](float**, float** out, int frames) mutable {
                for (int c = 0; c < 2; ++c)
                    for (int j = 0; j < frames; ++j) {
                        seed = seed * 1664525u + 1013904223u;
                        // seed >> 8 keeps 24 bits, which a float holds exactly: 0 to 16777215
                        // becomes -1 to just under 1, then times 0.7. About one sample in 13 is
                        // exactly 0, the input that the EQ treats apart.
                        out[c][j] = (seed >> 5) % 13 == 0 ? 0.0f : 0.7f * ((float)(seed >> 8) / 8388608.0f - 1.0f);
                    }
            };
            // The settings follow the strip number so that strips take different paths: 3 and 8
            // have their EQ off, 4 is muted, 6 is the drum machine, 7 is on crossfade side A and 9
            // has one output.
            s->level = 60.0f + (float)(i * 7 % 60);
            s->pan = -1.0f + 0.19f * (float)i;
            s->eqOn = i % 5 == 3 ? 0.0f : 1.0f;
            for (int b = 0; b < 3; ++b) {
                s->eqGain[b] = (float)((i + b) % 7) - 3.0f;
                s->UpdateEqBand(b);
            }
            s->mute = i == 4 ? 1.0f : 0.0f;
            s->crossfadeA = i == 7 ? 1.0f : 0.0f;
            for (int k = 0; k < 4; ++k) {
                s->sendOn[k] = (i + k) % 3 == 0 ? 0.0f : 1.0f;
                s->sendLevel[k] = 40.0f + (float)((i * 5 + k * 11) % 80);
            }
        }
        std::vector<float> seen;
        // Single frames, odd lengths and sizes just beside 256 leave remainders for code that
        // takes several frames at once. The ten add up to 874 frames.
        const int sizes[] = {256, 1, 3, 5, 13, 255, 257, 8, 12, 64};
        for (int block = 0; block < 400; ++block) {
            const int frames = sizes[block % 10];
            audio.blockSize = frames;
            // The 60 blocks until the EQ comes back are 5244 frames, far more than the 917 or so
            // its fade needs to reach 0.0001, so the bands stop and have to start again.
            if (block == 100) // fades out, then back in
                audio.instruments[1]->eqOn = 0.0f;
            if (block == 160)
                audio.instruments[1]->eqOn = 1.0f;
            if (block == 200)
                audio.instruments[2]->sendLevel[0] = 120.0f;
            Render();
            seen.insert(seen.end(), L(), L() + frames);
            seen.insert(seen.end(), R(), R() + frames);
            for (int k : {0, 2})
                seen.insert(seen.end(), audio.sendEffects[(size_t)k]->inputs[1], audio.sendEffects[(size_t)k]->inputs[1] + frames);
            for (CInstrument* s : audio.instruments) {
                seen.insert(seen.end(), {s->vu, s->gainSmooth[0], s->gainSmooth[1], s->sendGainSmooth[0], s->sendGainSmooth[2]});
                for (const CEqBand& b : s->eqBands)
                    seen.insert(seen.end(), {b.fade[0], b.fade[1], b.outputHistory[0][0], b.outputHistory[1][1]});
            }
        }
        TearDown();
        return seen;
    }
};

} // namespace

TEST(MixerKernels, WideAndSse2KernelsMixTheSame)
{
    // The eight-lane kernels (where the processor has AVX) and the SSE2 fallback give the same
    // bits through the whole render.
    const bool hadWide = WideMixKernels();
    SetWideMixKernels(false);
    std::vector<float> narrow = MixScene().Run();
    SetWideMixKernels(true);
    std::vector<float> wide = MixScene().Run();
    // Restored before the first ASSERT, which on failure would leave the setting changed for later
    // tests.
    SetWideMixKernels(hadWide);
    ASSERT_EQ(narrow.size(), wide.size());
    // memcmp looks at the bits: it tells 0 from -0 and accepts a NaN that is the same in both
    // runs, where == would do the opposite.
    for (size_t i = 0; i < narrow.size(); ++i)
        ASSERT_EQ(std::memcmp(&narrow[i], &wide[i], sizeof(float)), 0) << i << " " << narrow[i] << " " << wide[i];
}

TEST_F(MixerFixture, OneOutputPlugInsFeedBothChannelsAtEveryStage)
{
    // Stereo insert: right = 3 × its right input. Mono effect: its one output = left + right.
    auto stereoInsert = [](float** in, float** out, int frames) {
        for (int i = 0; i < frames; ++i) {
            out[0][i] = in[0][i];
            out[1][i] = 3.0f * in[1][i];
        }
    };
    auto monoEffect = [](float** in, float** out, int frames) {
        for (int i = 0; i < frames; ++i)
            out[0][i] = in[0][i] + in[1][i];
    };
    // A mono synth must arrive on both inputs of the stereo insert, or the right side would be 0
    // instead of 3 × 0.1 = 0.3. The mono effect writes 0.1 + 0.1 = 0.2 to its first buffer alone,
    // and that has to reach both sides.
    struct Row {
        const char* what;
        int instrumentOutputs;
        int insertOutputs; // 0: no insert
        int masterSlot;    // -1: the effect is the strip's insert 1
        float left, right;
    } rows[] = {
        {"mono synth into a stereo insert", 1, 2, -1, 0.1f, 0.3f},
        {"mono synth into a stereo master insert", 1, 2, 0, 0.1f, 0.3f},
        {"stereo synth into a mono insert", 2, 1, -1, 0.2f, 0.2f},
        {"stereo synth into a mono master insert", 2, 1, 1, 0.2f, 0.2f},
        {"mono synth alone", 1, 0, -1, 0.1f, 0.1f},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // Takes down the last row's strip in TearDown's order: the effect is unhooked before the
        // delete, and the list is cleared before Render could meet a dead pointer.
        for (CInstrument* old : audio.instruments) {
            for (CPlugin* p : {old->plugin, old->inserts[0], old->inserts[1]})
                p->effect = nullptr, p->loaded = 0;
            delete old;
        }
        audio.instruments.clear();
        audio.masterInsertOn[0] = audio.masterInsertOn[1] = 0.0f;
        CInstrument* s = AddStrip(r.instrumentOutputs);
        FakeOf(s).level.assign((size_t)r.instrumentOutputs, 0.05f); // x 2 at level 127
        s->level = 127;
        if (r.insertOutputs > 0) {
            CPlugin* slot = r.masterSlot >= 0 ? audio.masterInserts[(size_t)r.masterSlot] : s->inserts[0];
            fakes.emplace_back(r.insertOutputs, 2, true);
            MixFake& fx = fakes.back();
            fx.effect.flags = effFlagsCanReplacing;
            // AttachMixFake allocates buffers without freeing earlier ones, so a slot may go
            // through it once: each row has a new strip, and master slots 0 and 1 are used in one
            // row each.
            AttachMixFake(slot, fx);
            if (r.insertOutputs == 1)
                fx.process = monoEffect;
            else
                fx.process = stereoInsert;
            (r.masterSlot >= 0 ? audio.masterInsertOn[r.masterSlot] : s->insertOn[0]) = 1.0f;
        }
        Render(kSettle);
        EXPECT_NEAR(L(7), r.left, 1e-5f);
        EXPECT_NEAR(R(7), r.right, 1e-5f);
    }
}

// One block is enough, as the target is set at once while the fade itself glides after it. Values
// from 0 to 1 are taken as they are, and those outside are held at the ends: 3 becomes 1, -1
// becomes 0.
TEST_F(MixerFixture, EqFadesMoveTowardTheEqOnValue)
{
    CInstrument* s = AddStrip();
    struct Row {
        float eqOn, target;
    } rows[] = {{0.5f, 0.5f}, {1.0f, 1.0f}, {0.25f, 0.25f}, {0.0f, 0.0f}, {3.0f, 1.0f}, {-1.0f, 0.0f}};
    for (const Row& r : rows) {
        s->eqOn = r.eqOn;
        Render();
        for (int b = 0; b < 3; ++b)
            EXPECT_EQ(s->eqBands[b].fadeTarget, r.target) << r.eqOn;
    }
}
