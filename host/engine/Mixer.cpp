#include "host/engine/Mixer.h"

#include <cmath>
#include <cstring>

#include <xmmintrin.h>

#include "host/engine/Audio.h"
#include "common/CpuFeatures.h"

namespace {

struct PowerTable {
    float values[kMaxBlockFrames + 1];
    explicit PowerTable(double factor)
    {
        double v = 1.0;
        for (int j = 0; j <= kMaxBlockFrames; ++j) {
            values[j] = (float)v;
            v *= factor;
        }
    }
};

// Built at program start, before any render can run.
const PowerTable gStripPowers(1.0 - (double)kStripSmooth);
const PowerTable gSendPowers(1.0 - (double)kSendSmooth);
const PowerTable gMeterPowers((double)kMeterDecay);
const PowerTable gMeterRise(1.0 / (double)kMeterDecay);

typedef float Lanes __attribute__((vector_size(16)));
typedef int32_t LaneBits __attribute__((vector_size(16)));
// Eight lanes: only inside functions built for AVX.
typedef float WideLanes __attribute__((vector_size(32)));

#define KOVA_INLINE inline __attribute__((always_inline))

// One biquad step on every lane (a lane may carry any band and channel).
template <typename V>
struct BandStep {
    V b0, b1, b2, a1, a2, x1, x2, y1, y2;

    KOVA_INLINE V Step(V v) { return StepInPlace(v), v; }
    // The same on v in place (no vector passed by value: also for eight lanes outside AVX code).
    KOVA_INLINE void StepInPlace(V& v)
    {
        typedef decltype(v == v) Bits;
        const V zero = V{} + 0.0f;
        const V tiny = zero + 1e-5f;
        V x = v + (V)((v == zero) & (Bits)tiny);
        V y = (b1 * x1 + b2 * x2 - a2 * y2) + b0 * x - a1 * y1;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        v = y;
    }
};

struct BandLanes : BandStep<Lanes> {
    // Lanes 0, 1 of p and of q as lanes 0, 1 and 2, 3 of one.
    static Lanes Join(Lanes p, Lanes q) { return Lanes{p[0], p[1], q[0], q[1]}; }
    static BandLanes Pair(const BandLanes& p, const BandLanes& q)
    {
        return BandLanes{{Join(p.b0, q.b0), Join(p.b1, q.b1), Join(p.b2, q.b2), Join(p.a1, q.a1), Join(p.a2, q.a2),
                          Join(p.x1, q.x1), Join(p.x2, q.x2), Join(p.y1, q.y1), Join(p.y2, q.y2)}};
    }
    void Split(BandLanes& p, BandLanes& q) const
    {
        auto low = [](Lanes v) { return Lanes{v[0], v[1], 0.0f, 0.0f}; };
        auto high = [](Lanes v) { return Lanes{v[2], v[3], 0.0f, 0.0f}; };
        p.x1 = low(x1);
        p.x2 = low(x2);
        p.y1 = low(y1);
        p.y2 = low(y2);
        q.x1 = high(x1);
        q.x2 = high(x2);
        q.y1 = high(y1);
        q.y2 = high(y2);
    }
};

// A fade within 1e-5 of its target (where the per-sample step stalls in single precision) is
// settled onto it.
float SettledFade(float fade, float target)
{
    return std::fabs(fade - target) < 1e-5f ? target : fade;
}

// Three bands in series with their fades, every lane its own channel.
template <typename V>
struct ThreeBands {
    V b0[3], b1[3], b2[3], a1[3], a2[3], target[3], fade[3], x1[3], x2[3], y1[3], y2[3];

    // One frame; with wet the fades stand at 1 and the dry and wet mix drops out.
    KOVA_INLINE V Frame(V v, bool wet) { return FrameInPlace(v, wet), v; }
    KOVA_INLINE void FrameInPlace(V& v, bool wet)
    {
        typedef decltype(v == v) Bits;
        const V zero = V{} + 0.0f;
        const V tiny = zero + 1e-5f;
        const V one = zero + 1.0f;
        const V step = zero + 0.01f;
        for (int b = 0; b < 3; ++b) {
            if (!wet)
                fade[b] += (target[b] - fade[b]) * step;
            V x = v + (V)((v == zero) & (Bits)tiny);
            V y = (b1[b] * x1[b] + b2[b] * x2[b] - a2[b] * y2[b]) + b0[b] * x - a1[b] * y1[b];
            x2[b] = x1[b];
            x1[b] = x;
            y2[b] = y1[b];
            y1[b] = y;
            v = wet ? y : y * fade[b] + (one - fade[b]) * x;
        }
    }
    KOVA_INLINE BandStep<V> Band(int b) const { return BandStep<V>{b0[b], b1[b], b2[b], a1[b], a2[b], x1[b], x2[b], y1[b], y2[b]}; }
    KOVA_INLINE void TakeHistory(int b, const BandStep<V>& s)
    {
        x1[b] = s.x1;
        x2[b] = s.x2;
        y1[b] = s.y1;
        y2[b] = s.y2;
    }

    // Lane 2s + c is channel c of strip s (bands[s] its three bands).
    void Load(CEqBand* const* bands)
    {
        constexpr int kLanes = sizeof(V) / sizeof(float);
        float v[11][3][kLanes];
        for (int l = 0; l < kLanes; ++l) {
            const int c = l & 1;
            for (int b = 0; b < 3; ++b) {
                const CEqBand& band = bands[l / 2][b];
                const float values[11] = {band.b0, band.b1, band.b2, band.a1, band.a2, band.fadeTarget, band.fade[c],
                                          band.inputHistory[c][0], band.inputHistory[c][1], band.outputHistory[c][0],
                                          band.outputHistory[c][1]};
                for (int f = 0; f < 11; ++f)
                    v[f][b][l] = values[f];
            }
        }
        V* fields[11] = {b0, b1, b2, a1, a2, target, fade, x1, x2, y1, y2};
        for (int f = 0; f < 11; ++f)
            std::memcpy(fields[f], v[f], sizeof v[f]);
    }
    void Store(CEqBand* const* bands) const
    {
        constexpr int kLanes = sizeof(V) / sizeof(float);
        for (int l = 0; l < kLanes; ++l) {
            const int c = l & 1;
            for (int b = 0; b < 3; ++b) {
                CEqBand& band = bands[l / 2][b];
                band.fade[c] = SettledFade(fade[b][l], band.fadeTarget);
                band.inputHistory[c][0] = x1[b][l];
                band.inputHistory[c][1] = x2[b][l];
                band.outputHistory[c][0] = y1[b][l];
                band.outputHistory[c][1] = y2[b][l];
            }
        }
    }
};
typedef ThreeBands<Lanes> ThreeBandLanes;

} // namespace

const float* StripGlidePowers()
{
    return gStripPowers.values;
}
const float* SendGlidePowers()
{
    return gSendPowers.values;
}
const float* MeterDecayPowers()
{
    return gMeterPowers.values;
}
const float* MeterRisePowers()
{
    return gMeterRise.values;
}

void CEqBand::ClearState()
{
    for (int c = 0; c < 2; ++c) {
        inputHistory[c][0] = inputHistory[c][1] = 0.0f;
        outputHistory[c][0] = outputHistory[c][1] = 0.0f;
        fade[c] = 0.0f;
    }
    fadeTarget = 0.0f;
}

void CEqBand::TakeCoefficients(const CEqBand& from)
{
    a0 = from.a0;
    a1 = from.a1;
    a2 = from.a2;
    b0 = from.b0;
    b1 = from.b1;
    b2 = from.b2;
}

void CalcEqCoefficients(const CAudio* audio, CEqBand* band, int32_t type, float gain, float frequency,
                        float q)
{
    if (!band)
        return;
    float rate = (audio && audio->sampleRate > 0) ? (float)audio->sampleRate : 44100.0f;
    float A = std::pow(10.0f, gain / 40.0f);
    float w = frequency * 6.2831855f / rate;
    float cs = std::cos(w);
    float sn = std::sin(w);
    float Q = 0.2f * std::pow(type == kEqPeaking ? 25.0f : 7.0f, q);
    float alpha = sn / (2.0f * Q);
    float rootA = std::sqrt(A);
    float b0, b1, b2, a0, a1, a2;
    switch (type) {
    case kEqLowShelf:
        b0 = A * ((A + 1) - (A - 1) * cs + 2 * rootA * alpha);
        b1 = 2 * A * ((A - 1) - (A + 1) * cs);
        b2 = A * ((A + 1) - (A - 1) * cs - 2 * rootA * alpha);
        a0 = (A + 1) + (A - 1) * cs + 2 * rootA * alpha;
        a1 = -2 * ((A - 1) + (A + 1) * cs);
        a2 = (A + 1) + (A - 1) * cs - 2 * rootA * alpha;
        break;
    case kEqPeaking:
        b0 = 1 + alpha * A;
        b1 = -2 * cs;
        b2 = 1 - alpha * A;
        a0 = 1 + alpha / A;
        a1 = -2 * cs;
        a2 = 1 - alpha / A;
        break;
    case kEqHighShelf:
        b0 = A * ((A + 1) + (A - 1) * cs + 2 * rootA * alpha);
        b1 = -2 * A * ((A - 1) + (A + 1) * cs);
        b2 = A * ((A + 1) + (A - 1) * cs - 2 * rootA * alpha);
        a0 = (A + 1) - (A - 1) * cs + 2 * rootA * alpha;
        a1 = 2 * ((A - 1) - (A + 1) * cs);
        a2 = (A + 1) - (A - 1) * cs - 2 * rootA * alpha;
        break;
    case kEqBandPass:
        b0 = sn / 2;
        b1 = 0;
        b2 = -sn / 2;
        a0 = 1 + alpha;
        a1 = -2 * cs;
        a2 = 1 - alpha;
        break;
    case kEqLowPass:
        b0 = (1 - cs) / 2;
        b1 = 1 - cs;
        b2 = (1 - cs) / 2;
        a0 = 1 + alpha;
        a1 = -2 * cs;
        a2 = 1 - alpha;
        break;
    default:
        b0 = a0 = 1.0f;
        b1 = b2 = a1 = a2 = 0.0f;
        break;
    }
    float nb0 = b0 / a0, nb1 = b1 / a0, nb2 = b2 / a0, na1 = a1 / a0, na2 = a2 / a0;
    // A value from outside that is not finite (or a degenerate band) must not poison the
    // filter's history for good: such a band passes its input.
    if (!std::isfinite(a0) || a0 == 0.0f || !std::isfinite(nb0) || !std::isfinite(nb1) ||
        !std::isfinite(nb2) || !std::isfinite(na1) || !std::isfinite(na2)) {
        band->a0 = band->b0 = 1.0f;
        band->a1 = band->a2 = band->b1 = band->b2 = 0.0f;
        return;
    }
    band->a0 = a0;
    band->b0 = nb0;
    band->b1 = nb1;
    band->b2 = nb2;
    band->a1 = na1;
    band->a2 = na2;
}

void ProcessEqBand(CEqBand* band, float** in, float** out, int32_t frames)
{
    if (!band || !in || !out)
        return;
    const float b0 = band->b0, b1 = band->b1, b2 = band->b2, a1 = band->a1, a2 = band->a2;
    const float target = band->fadeTarget;
    for (int c = 0; c < 2; ++c) {
        const float* src = in[c];
        float* dst = out[c];
        float fade = band->fade[c];
        float x1 = band->inputHistory[c][0], x2 = band->inputHistory[c][1];
        float y1 = band->outputHistory[c][0], y2 = band->outputHistory[c][1];
        for (int32_t i = 0; i < frames; ++i) {
            fade += (target - fade) * 0.01f;
            float x = src[i];
            if (x == 0.0f)
                x = 1e-5f;
            // Summed so that the terms known before the sample come first and y[n-1] last.
            float y = (b1 * x1 + b2 * x2 - a2 * y2) + b0 * x - a1 * y1;
            x2 = x1;
            x1 = x;
            y2 = y1;
            y1 = y;
            dst[i] = y * fade + (1.0f - fade) * x;
        }
        band->fade[c] = SettledFade(fade, target);
        band->inputHistory[c][0] = x1;
        band->inputHistory[c][1] = x2;
        band->outputHistory[c][0] = y1;
        band->outputHistory[c][1] = y2;
    }
}

void ProcessEqBands3(CEqBand* bands, float** io, int32_t frames)
{
    if (!bands || !io)
        return;
    // Left and right in two lanes of one vector: the same operations in the same order as the
    // scalar filter, so the results are the same.
    ThreeBandLanes lanes;
    Lanes(&b0)[3] = lanes.b0, (&b1)[3] = lanes.b1, (&b2)[3] = lanes.b2, (&a1)[3] = lanes.a1, (&a2)[3] = lanes.a2;
    Lanes(&target)[3] = lanes.target, (&fade)[3] = lanes.fade;
    Lanes(&x1)[3] = lanes.x1, (&x2)[3] = lanes.x2, (&y1)[3] = lanes.y1, (&y2)[3] = lanes.y2;
    for (int b = 0; b < 3; ++b) {
        const CEqBand& band = bands[b];
        b0[b] = Lanes{band.b0, band.b0, 0.0f, 0.0f};
        b1[b] = Lanes{band.b1, band.b1, 0.0f, 0.0f};
        b2[b] = Lanes{band.b2, band.b2, 0.0f, 0.0f};
        a1[b] = Lanes{band.a1, band.a1, 0.0f, 0.0f};
        a2[b] = Lanes{band.a2, band.a2, 0.0f, 0.0f};
        target[b] = Lanes{band.fadeTarget, band.fadeTarget, 0.0f, 0.0f};
        fade[b] = Lanes{band.fade[0], band.fade[1], 0.0f, 0.0f};
        x1[b] = Lanes{band.inputHistory[0][0], band.inputHistory[1][0], 0.0f, 0.0f};
        x2[b] = Lanes{band.inputHistory[0][1], band.inputHistory[1][1], 0.0f, 0.0f};
        y1[b] = Lanes{band.outputHistory[0][0], band.outputHistory[1][0], 0.0f, 0.0f};
        y2[b] = Lanes{band.outputHistory[0][1], band.outputHistory[1][1], 0.0f, 0.0f};
    }
    float* left = io[0];
    float* right = io[1];
    // A fade that has reached its target stays there: with every band fully wet the mix of dry
    // and wet drops out.
    bool wet = true;
    for (int b = 0; b < 3; ++b)
        wet = wet && bands[b].fadeTarget == 1.0f && bands[b].fade[0] == 1.0f && bands[b].fade[1] == 1.0f;
    if (wet && frames >= 16) {
        // Staggered: band 1 works on sample i, band 2 on sample i - 4 and band 3 on i - 8, each
        // reading what the band before it left in the buffer four samples earlier. Two vector
        // steps a sample, and no band waits for the one before it within a sample.
        BandLanes band[3];
        for (int b = 0; b < 3; ++b)
            band[b] = BandLanes{{b0[b], b1[b], b2[b], a1[b], a2[b], x1[b], x2[b], y1[b], y2[b]}};
        auto run = [&](BandLanes& bl, int32_t j) {
            Lanes out = bl.Step(Lanes{left[j], right[j], 0.0f, 0.0f});
            left[j] = out[0];
            right[j] = out[1];
        };
        for (int32_t i = 0; i < 8; ++i) {
            run(band[0], i);
            if (i >= 4)
                run(band[1], i - 4);
        }
        BandLanes A = BandLanes::Pair(band[0], band[1]);
        BandLanes& B = band[2];
        for (int32_t i = 8; i < frames; ++i) {
            Lanes outA = A.Step(Lanes{left[i], right[i], left[i - 4], right[i - 4]});
            Lanes outB = B.Step(Lanes{left[i - 8], right[i - 8], 0.0f, 0.0f});
            left[i] = outA[0];
            right[i] = outA[1];
            left[i - 4] = outA[2];
            right[i - 4] = outA[3];
            left[i - 8] = outB[0];
            right[i - 8] = outB[1];
        }
        A.Split(band[0], band[1]);
        for (int32_t j = frames - 4; j < frames; ++j)
            run(band[1], j);
        for (int32_t j = frames - 8; j < frames; ++j)
            run(band[2], j);
        for (int b = 0; b < 3; ++b) {
            x1[b] = band[b].x1;
            x2[b] = band[b].x2;
            y1[b] = band[b].y1;
            y2[b] = band[b].y2;
        }
    } else {
        for (int32_t i = 0; i < frames; ++i) {
            Lanes v = lanes.Frame(Lanes{left[i], right[i], 0.0f, 0.0f}, wet);
            left[i] = v[0];
            right[i] = v[1];
        }
    }
    for (int b = 0; b < 3; ++b) {
        CEqBand& band = bands[b];
        for (int c = 0; c < 2; ++c) {
            band.fade[c] = SettledFade(fade[b][c], band.fadeTarget);
            band.inputHistory[c][0] = x1[b][c];
            band.inputHistory[c][1] = x2[b][c];
            band.outputHistory[c][0] = y1[b][c];
            band.outputHistory[c][1] = y2[b][c];
        }
    }
}

namespace {

// Every band of the strip fully wet: ProcessEqBands3 leaves out the dry and wet mix.
bool AllWet(const CEqBand* bands)
{
    bool wet = true;
    for (int b = 0; b < 3; ++b)
        wet = wet && bands[b].fadeTarget == 1.0f && bands[b].fade[0] == 1.0f && bands[b].fade[1] == 1.0f;
    return wet;
}

// Four frames of every lane's channel (lane 2s + c is channel c of strip s), frame by frame:
// loaded channel by channel and transposed in groups of four lanes; Scatter takes them back.
template <typename V>
KOVA_INLINE void Gather(float* const* ch, int32_t i, V f[4])
{
    for (int q = 0; q < (int)(sizeof(V) / 16); ++q) {
        __m128 r[4] = {_mm_loadu_ps(ch[4 * q] + i), _mm_loadu_ps(ch[4 * q + 1] + i), _mm_loadu_ps(ch[4 * q + 2] + i),
                       _mm_loadu_ps(ch[4 * q + 3] + i)};
        _MM_TRANSPOSE4_PS(r[0], r[1], r[2], r[3]);
        for (int j = 0; j < 4; ++j)
            std::memcpy(reinterpret_cast<char*>(&f[j]) + 16 * q, &r[j], 16);
    }
}
template <typename V>
KOVA_INLINE void Scatter(float* const* ch, int32_t i, const V f[4])
{
    for (int q = 0; q < (int)(sizeof(V) / 16); ++q) {
        __m128 r[4];
        for (int j = 0; j < 4; ++j)
            std::memcpy(&r[j], reinterpret_cast<const char*>(&f[j]) + 16 * q, 16);
        _MM_TRANSPOSE4_PS(r[0], r[1], r[2], r[3]);
        for (int j = 0; j < 4; ++j)
            _mm_storeu_ps(ch[4 * q + j] + i, r[j]);
    }
}

// Eight frames of eight lanes: the rows (one a channel) transposed into frames, and back (the
// same transpose).
KOVA_INLINE void Transpose8(WideLanes r[8])
{
    WideLanes t[8], u[8];
    for (int q = 0; q < 4; ++q) {
        t[2 * q] = __builtin_shufflevector(r[2 * q], r[2 * q + 1], 0, 8, 1, 9, 4, 12, 5, 13);
        t[2 * q + 1] = __builtin_shufflevector(r[2 * q], r[2 * q + 1], 2, 10, 3, 11, 6, 14, 7, 15);
    }
    for (int q = 0; q < 2; ++q) {
        for (int h = 0; h < 2; ++h) {
            const WideLanes& a = t[4 * q + h];
            const WideLanes& b = t[4 * q + h + 2];
            u[4 * q + 2 * h] = __builtin_shufflevector(a, b, 0, 1, 8, 9, 4, 5, 12, 13);
            u[4 * q + 2 * h + 1] = __builtin_shufflevector(a, b, 2, 3, 10, 11, 6, 7, 14, 15);
        }
    }
    for (int j = 0; j < 4; ++j) {
        r[j] = __builtin_shufflevector(u[j], u[j + 4], 0, 1, 2, 3, 8, 9, 10, 11);
        r[j + 4] = __builtin_shufflevector(u[j], u[j + 4], 4, 5, 6, 7, 12, 13, 14, 15);
    }
}

// A block of the staggered filter: as many frames as the vector has lanes.
KOVA_INLINE void GatherBlock(float* const* ch, int32_t i, Lanes f[4])
{
    Gather(ch, i, f);
}
KOVA_INLINE void ScatterBlock(float* const* ch, int32_t i, const Lanes f[4])
{
    Scatter(ch, i, f);
}
KOVA_INLINE void GatherBlock(float* const* ch, int32_t i, WideLanes f[8])
{
    for (int l = 0; l < 8; ++l)
        std::memcpy(&f[l], ch[l] + i, sizeof f[l]);
    Transpose8(f);
}
KOVA_INLINE void ScatterBlock(float* const* ch, int32_t i, const WideLanes f[8])
{
    WideLanes r[8];
    for (int j = 0; j < 8; ++j)
        r[j] = f[j];
    Transpose8(r);
    for (int l = 0; l < 8; ++l)
        std::memcpy(ch[l] + i, &r[l], sizeof r[l]);
}

template <typename V, int N>
KOVA_INLINE void StepBlock(BandStep<V>& band, V (&f)[N])
{
    for (int j = 0; j < N; ++j)
        band.StepInPlace(f[j]);
}

// The three bands of two (four-lane vectors) or four strips (eight lanes) at once, all wet or all
// fading: per lane the operations of ProcessEqBands3 in its order.
template <typename V>
KOVA_INLINE void FilterStrips(CEqBand* const* bands, float* const* ch, int32_t frames, bool wet)
{
    constexpr int kLanes = sizeof(V) / sizeof(float);
    ThreeBands<V> lanes;
    lanes.Load(bands);
    int32_t i = 0;
    if (wet) {
        // Staggered by blocks of as many frames as lanes: band 1 filters block k while band 2
        // filters block k - 1 and band 3 block k - 2, so that the three chains from frame to frame
        // run side by side. Each band still takes the frames in their order.
        BandStep<V> A = lanes.Band(0), B = lanes.Band(1), C = lanes.Band(2);
        const int32_t blocks = frames / kLanes;
        V afterA[kLanes], afterB[kLanes];
        for (int32_t k = 0; k < blocks + 2; ++k) {
            if (k >= 2) {
                StepBlock(C, afterB);
                ScatterBlock(ch, kLanes * (k - 2), afterB);
            }
            if (k >= 1 && k <= blocks) {
                StepBlock(B, afterA);
                for (int j = 0; j < kLanes; ++j)
                    afterB[j] = afterA[j];
            }
            if (k < blocks) {
                GatherBlock(ch, kLanes * k, afterA);
                StepBlock(A, afterA);
            }
        }
        i = kLanes * blocks;
        lanes.TakeHistory(0, A);
        lanes.TakeHistory(1, B);
        lanes.TakeHistory(2, C);
    }
    for (; i + 4 <= frames; i += 4) {
        V f[4];
        Gather(ch, i, f);
        for (int j = 0; j < 4; ++j)
            lanes.FrameInPlace(f[j], wet);
        Scatter(ch, i, f);
    }
    for (; i < frames; ++i) {
        float v[kLanes];
        for (int l = 0; l < kLanes; ++l)
            v[l] = ch[l][i];
        V x;
        std::memcpy(&x, v, sizeof x);
        lanes.FrameInPlace(x, wet);
        std::memcpy(v, &x, sizeof x);
        for (int l = 0; l < kLanes; ++l)
            ch[l][i] = v[l];
    }
    lanes.Store(bands);
}

__attribute__((target("avx"))) void FilterFourStripsWide(CEqBand* const* bands, float* const* ch, int32_t frames,
                                                         bool wet)
{
    FilterStrips<WideLanes>(bands, ch, frames, wet);
}

const bool gCpuHasAvx = CpuHasAvx();
bool gWideKernels = gCpuHasAvx;

} // namespace

bool WideMixKernels()
{
    return gWideKernels;
}

bool SetWideMixKernels(bool on)
{
    gWideKernels = on && gCpuHasAvx;
    return gWideKernels;
}

void ProcessEqBands3Pair(CEqBand* first, float** firstIo, CEqBand* second, float** secondIo, int32_t frames)
{
    if (!first || !firstIo || !second || !secondIo)
        return;
    const bool wet = AllWet(first);
    if (wet != AllWet(second)) {
        ProcessEqBands3(first, firstIo, frames);
        ProcessEqBands3(second, secondIo, frames);
        return;
    }
    CEqBand* const bands[2] = {first, second};
    float* const ch[4] = {firstIo[0], firstIo[1], secondIo[0], secondIo[1]};
    FilterStrips<Lanes>(bands, ch, frames, wet);
}

void ProcessEqBands3Group(CEqBand* const* bands, float** const* io, int count, int32_t frames)
{
    if (count >= 4 && gWideKernels) {
        const bool wet = AllWet(bands[0]);
        if (wet == AllWet(bands[1]) && wet == AllWet(bands[2]) && wet == AllWet(bands[3])) {
            float* const ch[8] = {io[0][0], io[0][1], io[1][0], io[1][1], io[2][0], io[2][1], io[3][0], io[3][1]};
            FilterFourStripsWide(bands, ch, frames, wet);
            bands += 4;
            io += 4;
            count -= 4;
        }
    }
    for (; count >= 2; count -= 2, bands += 2, io += 2)
        ProcessEqBands3Pair(bands[0], io[0], bands[1], io[1], frames);
    if (count == 1)
        ProcessEqBands3(bands[0], io[0], frames);
}

void PanGains(float target, float pan, float& left, float& right)
{
    left = right = target;
    if (pan > 0.0f)
        left = pan < 0.5f ? target * (1.0f - 1.5f * pan) : target * (0.5f - pan / 2.0f);
    else
        right = pan > -0.5f ? target * (1.0f + 1.5f * pan) : target * (0.5f + pan / 2.0f);
}

int16_t RecorderSample(float x)
{
    if (!(x >= -1.0f)) // also NaN
        x = x != x ? 0.0f : -1.0f;
    if (x > 1.0f)
        x = 1.0f;
    double v = std::trunc((double)x * 32767.505859375 - 0.5);
    if (v > 32767.0)
        v = 32767.0;
    if (v < -32768.0)
        v = -32768.0;
    return (int16_t)v;
}
