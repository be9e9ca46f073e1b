/*
 * Renders a stereo reverb: the input goes through a pre-delay ring and a low cut into eight damped
 * feedback combs per channel, whose sum passes four all-passes in a row and is mixed with the dry
 * input. Parameter changes set targets, SmoothParameters moves the working values towards them,
 * and the renderers read the working values. RenderFew, RenderSse2 and RenderAvx share the same
 * lines, states and positions, so a stream can pass from one to another between calls. The vector
 * paths work in spans: SpanLines fixes the pointers, the frames render, and AdvanceLines repairs
 * the line edges and moves the positions on.
 */
#include "plugins/reverb/KovaReverb.h"

#include "common/BoundedText.h"

#include <algorithm>
#include <iterator>
#include <cmath>
#include <cstring>

#include <immintrin.h>

namespace {

// Both tables follow the order of the parameter indices.
const float kInitialValues[KovaReverb::kNumParams] = {0, 0, 0, 0, 0, 0.5f, 0.5f, 0};
const char* const kParamNames[KovaReverb::kNumParams] = {"PreDelay", "Size", "Damp", "LowCut",
                                                         "EarlyRef", "Mix",  "Level", "Mono"};
// The longest pre-delay we convert to an integer; far beyond any real rate.
constexpr float kPreDelayLimit = 1.0e9f;
constexpr double kTwoPi = 6.283185307179586;

} // namespace

// Delays in samples, the second row 23 longer than the first throughout (1116 and 1139, 1617 and
// 1640), so the two channels do not echo in step.
const int KovaReverb::kCombLength[2][kCombs] = {{1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617},
                                                {1139, 1211, 1300, 1379, 1445, 1514, 1580, 1640}};
// The longest length plus kEdge has to fit in kAllPassSize, since the edge copies lie behind the
// line.
const int KovaReverb::kAllPassLength[2][kAllPasses] = {{556, 441, 341, 225}, {579, 464, 364, 248}};

KovaReverb::KovaReverb(audioMasterCallback host)
    : KovaFxEffect(host,
                   KovaFx::EffectIdentity(kNumPrograms, kNumParams, VstFourCC('6', 'x', '3', '1'), "Reverb (1.31)",
                                          "KOVA reverb", 1),
                   kInitialValues, kParamNames, "-", kMix, kLevel)
{
    // One block holds the pre-delay rings, the comb lines and the all-pass lines, in the order p
    // walks below; the sum has to match that walk.
    size_t total = 2 * (size_t)kPreDelaySize + (size_t)kCombStride * kBankWidth + 2 * kAllPasses * (size_t)kAllPassSize;
    // The pointers set below point into this vector, so it must not be resized afterwards.
    memory.assign(total, 0.0f);
    float* p = memory.data();
    for (int c = 0; c < 2; ++c) {
        preDelayRing[c] = p;
        p += kPreDelaySize;
    }
    combBank = p;
    p += (size_t)kCombStride * kBankWidth;
    for (int c = 0; c < 2; ++c) {
        for (int i = 0; i < kCombs; ++i)
            combLength[c * kCombs + i] = kCombLength[c][i];
        for (int i = 0; i < kAllPasses; ++i) {
            allPass[c][i] = AllPass {p, kAllPassLength[c][i], 0};
            p += kAllPassSize;
        }
    }
    LoadFactoryBank(kFactoryBankId);
    setProgram(0);
    // No host has the effect yet: nothing renders, the values are set up now.
    ApplyStoredChanges();
}

KovaReverb::~KovaReverb() = default;

// Clears the lines and filter states so that no old tail is heard, and puts the positions back to
// 0. The all-passes keep their buffers and lengths.
void KovaReverb::resume()
{
    std::fill(memory.begin(), memory.end(), 0.0f);
    preDelayWrite = 0;
    combTime = 0;
    std::fill(std::begin(combState), std::end(combState), 0.0f);
    lowCutState[0] = lowCutState[1] = 0.0f;
    for (auto& channel : allPass)
        for (AllPass& a : channel)
            a.position = 0;
    KovaFxEffect::resume();
}

// An index without a case here, Mix and Level among them, leaves text as it was.
void KovaReverb::FormatParameter(VstInt32 index, float x, char* text)
{
    switch (index) {
    case kPreDelay:
        KovaFx::FormatPreDelayMs(text, kParamTextSize, x);
        break;
    case kSize:
        KovaFx::FormatRoomSize(text, kParamTextSize, x);
        break;
    case kDamp:
    case kEarlyRef:
        KovaFx::FormatValue(text, kParamTextSize, x);
        break;
    case kLowCut:
        KovaFx::FormatLowCutHz(text, kParamTextSize, x);
        break;
    case kMono:
        CopyText(text, kParamTextSize, x == 1.0f ? "on" : "off");
        break;
    default:
        break;
    }
}

// Sets the one-pole low-pass whose output the renderers subtract from the signal. The cutoff runs
// exponentially from 10 Hz at 0 over about 447 Hz at 0.5 to 20000 Hz at 1. As A and B add up to 1,
// the filter passes a constant unchanged, and the subtraction takes it out.
void KovaReverb::UpdateLowCut()
{
    double f = 10.0 * std::pow(2000.0, (double)params[kLowCut]);
    lowCutATarget = (float)std::exp(-kTwoPi * f / (double)sampleRate);
    lowCutBTarget = 1.0f - lowCutATarget;
}

// Turns one stored parameter into the value to glide to. Mono has no target: the renderers read it
// directly, so it switches without a glide.
void KovaReverb::UpdateTarget(VstInt32 index)
{
    switch (index) {
    case kPreDelay: {
        // Up to 150 ms in samples: at 44100 Hz the full setting gives 6615. The comparison below
        // also sends a NaN to the limit, so the target can be converted to int.
        float d = 0.15f * params[kPreDelay] * sampleRate;
        preDelayTarget = d < kPreDelayLimit ? d : kPreDelayLimit;
        break;
    }
    case kSize:
        // Runs from 0.68 to 0.98; at 1 or above the comb loops would no longer die away.
        feedbackTarget = 0.68f + 0.3f * params[kSize];
        break;
    case kDamp:
        dampingTarget = params[kDamp];
        break;
    case kLowCut:
        UpdateLowCut();
        break;
    case kEarlyRef:
        earlyTarget = 0.4f * params[kEarlyRef];
        break;
    case kMix:
    case kLevel:
        UpdateLevel();
        break;
    default:
        break;
    }
}

// The pre-delay and the low cut depend on sampleRate, so their targets are out of date after a
// change of rate until this runs.
void KovaReverb::UpdateAllTargets()
{
    for (VstInt32 i = 0; i < kNumParams; ++i)
        UpdateTarget(i);
}

// Moves each value the fraction k of its remaining way: with k = 0.5, feedback at 0.68 with the
// target 0.98 goes to 0.83. Because lowCutA and lowCutB step with the same k, a sum of 1 stays 1
// during a glide.
void KovaReverb::SmoothParameters(float k)
{
    SmoothShared(k);
    preDelay += k * (preDelayTarget - preDelay);
    feedback += k * (feedbackTarget - feedback);
    damping += k * (dampingTarget - damping);
    early += k * (earlyTarget - early);
    lowCutA += k * (lowCutATarget - lowCutA);
    lowCutB += k * (lowCutBTarget - lowCutB);
}

namespace {

// The longest span. It must not exceed kEdge, which is how far the vector code may run past a
// line's end.
constexpr int kSpan = KovaFx::kControlPeriod;

// Writes v at position p of a line of length len that copies its first kEdge values after its end.
KOVA_FX_INLINE void WriteLine(float* line, int len, int p, float v)
{
    // With len 225, a write at 3 also lands at 228, so a vector load that runs over the end finds
    // the values from the start.
    line[p] = v;
    if (p < KovaReverb::kEdge)
        line[len + p] = v;
}

// After count (at most kEdge) values were stored from position from (< len) on without
// wrapping: moves those stored past the end to the start and copies those at the start past
// the end, four at a time (a copy beyond them repeats values already in place).
KOVA_FX_INLINE void WrapLine(float* line, int len, int from, int count)
{
    // With len 225, from 220 and count 8, the values at 225 to 227 move to 0 to 2; the fourth one
    // copied along is the edge copy of 3 and changes nothing.
    for (int p = len; p < from + count; p += 4)
        _mm_storeu_ps(line + p - len, _mm_loadu_ps(line + p));
    // Only a write that began among the first kEdge values leaves the edge stale; values that
    // wrapped were stored in the edge already.
    if (from < KovaReverb::kEdge)
        for (int p = 0; p < KovaReverb::kEdge; p += 4)
            _mm_storeu_ps(line + len + p, _mm_loadu_ps(line + p));
}

} // namespace

namespace {

// The input of one frame with the offset: both channels, or their average on both.
KOVA_FX_INLINE void InputPair(float l, float r, bool mono, float& xL, float& xR)
{
    if (!mono) {
        xL = l + KovaFx::kInputOffset;
        xR = r + KovaFx::kInputOffset;
    } else {
        // Summed in the same order as in Intake::Four, so that both paths round alike.
        xL = xR = 0.5f * l + 0.5f * r + KovaFx::kInputOffset;
    }
}

} // namespace

// Renders one frame through the whole chain and moves every position on by one. It does the
// arithmetic of RenderFours in the same order, so it can finish the one to three frames a span
// leaves over.
KOVA_FX_INLINE void KovaReverb::RenderFrame(float inL, float inR, float* outL, float* outR, float d1,
                                            float d2, __m128& peak)
{
    float xL, xR;
    InputPair(inL, inR, params[kMono] != 0.0f, xL, xR);
    const int w = preDelayWrite;
    // Stored before the read, so that a pre-delay of 0 returns this very frame.
    preDelayRing[0][w] = xL;
    preDelayRing[1][w] = xR;
    // The mask wraps a negative difference to the ring's end, which needs kPreDelaySize to be a
    // power of two.
    const int rd = (w - (int)preDelay) & (kPreDelaySize - 1);
    const float dL = preDelayRing[0][rd], dR = preDelayRing[1][rd];
    preDelayWrite = (w + 1) & (kPreDelaySize - 1);
    const float sL = lowCutA * lowCutState[0] + lowCutB * dL;
    const float sR = lowCutA * lowCutState[1] + lowCutB * dR;
    lowCutState[0] = sL;
    lowCutState[1] = sR;
    const float hL = dL - sL, hR = dR - sR;

    // Combs, four in lanes; the sums in comb order.
    const int t = combTime;
    alignas(16) int at[kBankWidth];
    // Each comb reads its own length behind the common write position t. While t is smaller than
    // that length the difference is negative and the mask folds it to the line's end, so kCombLine
    // has to be a power of two above the longest comb.
    const __m128i tv = _mm_set1_epi32(t), lineMask = _mm_set1_epi32(kCombLine - 1);
    for (int q = 0; q < kBankWidth / 4; ++q)
        _mm_store_si128((__m128i*)(at + 4 * q),
                        _mm_and_si128(_mm_sub_epi32(tv, _mm_loadu_si128((const __m128i*)(combLength + 4 * q))), lineMask));
    float o[kBankWidth];
    for (int i = 0; i < kBankWidth; ++i)
        o[i] = combBank[(size_t)i * kCombStride + at[i]];
    float sum[2];
    for (int c = 0; c < 2; ++c) {
        // The small constant keeps the all-passes supplied after the combs have faded, so their
        // values settle above the slow denormal range instead of sinking through it.
        float v = 0.00001f;
        for (int i = 0; i < kCombs; ++i)
            v += o[c * kCombs + i];
        sum[c] = v;
    }
    const __m128 d1v = _mm_set1_ps(d1), d2v = _mm_set1_ps(d2), fb = _mm_set1_ps(feedback);
    alignas(16) float nw[kBankWidth];
    for (int q = 0; q < kBankWidth / 4; ++q) {
        const __m128 oq = _mm_setr_ps(o[4 * q], o[4 * q + 1], o[4 * q + 2], o[4 * q + 3]);
        // Damping inside the loop: the new state is d1 times the comb's output plus d2 times the
        // old state, and feedback times that state returns to the line. Since d1 + d2 = 1, a
        // steady signal comes back at the feedback gain.
        const __m128 st = _mm_add_ps(_mm_mul_ps(d1v, oq), _mm_mul_ps(d2v, _mm_loadu_ps(combState + 4 * q)));
        _mm_storeu_ps(combState + 4 * q, st);
        // Groups 0 and 1 are the left channel's eight combs, 2 and 3 the right's.
        _mm_store_ps(nw + 4 * q, _mm_add_ps(_mm_mul_ps(st, fb), _mm_set1_ps(q < 2 ? hL : hR)));
    }
    for (int i = 0; i < kBankWidth; ++i)
        combBank[(size_t)i * kCombStride + t] = nw[i];
    // The edge copy is kept here too, because the next span of fours may read past the line's end.
    if (t < kEdge)
        for (int i = 0; i < kBankWidth; ++i)
            combBank[(size_t)i * kCombStride + kCombLine + t] = nw[i];
    combTime = (t + 1) & (kCombLine - 1);

    float g[2];
    for (int c = 0; c < 2; ++c) {
        float v = sum[c];
        for (int i = 0; i < kAllPasses; ++i) {
            AllPass& ap = allPass[c][i];
            // The position marks both the oldest value and the next slot, so the read comes before
            // the write. For v = 1 and ao = 0.4 the line takes 1.2, and -0.6 goes on to the next
            // all-pass.
            const float ao = ap.buffer[ap.position];
            WriteLine(ap.buffer, ap.length, ap.position, v + 0.5f * ao);
            v = ao - v;
            if (++ap.position >= ap.length)
                ap.position = 0;
        }
        g[c] = v;
    }
    // The late part is the all-pass output at 0.05. The comb sum from before the all-passes is
    // subtracted in proportion to early, so with early at 0 the wet signal is the late part alone.
    const float oL = level * (dry * xL + wet * (0.05f * g[0] - early * sum[0]));
    const float oR = level * (dry * xR + wet * (0.05f * g[1] - early * sum[1]));
    peak = KovaFx::TrackPeakPair(_mm_setr_ps(oL, oR, 0.0f, 0.0f), peak);
    *outL = oL;
    *outR = oR;
}

// Input, pre-delay and low cut of fours of frames (frames in lanes, the low cut with channels in
// lanes), with the pre-delay's write position and the low cut's state while a span renders.
struct KovaReverb::Intake {
    float* ringL;
    float* ringR;
    int delay;
    bool mono;
    bool far; // a read may reach frames not written yet
    int w;
    // cut keeps the left state in lane 0 and the right one in lane 1; the results never use its
    // upper two lanes.
    __m128 a, b, cut;

    // With a delay of kPreDelaySize - 3 the first frame reads slot w + 3, which storing all four
    // new frames first would overwrite; far rules that out.
    explicit Intake(KovaReverb& r)
        : ringL(r.preDelayRing[0]), ringR(r.preDelayRing[1]), delay((int)r.preDelay), mono(r.params[kMono] != 0.0f),
          far(delay > kPreDelaySize - 4), w(r.preDelayWrite), a(_mm_set1_ps(r.lowCutA)), b(_mm_set1_ps(r.lowCutB)),
          cut(_mm_setr_ps(r.lowCutState[0], r.lowCutState[1], 0.0f, 0.0f))
    {
    }
    // Must follow the last call of Four and come before any RenderFrame, since the ring position
    // and the low cut's state live in this object until then.
    void Close(KovaReverb& r) const
    {
        r.lowCutState[0] = _mm_cvtss_f32(cut);
        r.lowCutState[1] = _mm_cvtss_f32(_mm_shuffle_ps(cut, cut, 1));
        r.preDelayWrite = w;
    }

    // The input x (with the offset) and the low cut's output h of the four frames at inL and inR.
    KOVA_FX_INLINE void Four(const float* inL, const float* inR, __m128* x, __m128* h)
    {
        const __m128 offset = _mm_set1_ps(KovaFx::kInputOffset), half = _mm_set1_ps(0.5f);
        if (!mono) {
            x[0] = _mm_add_ps(_mm_loadu_ps(inL), offset);
            x[1] = _mm_add_ps(_mm_loadu_ps(inR), offset);
        } else {
            x[0] = x[1] =
                _mm_add_ps(_mm_add_ps(_mm_mul_ps(half, _mm_loadu_ps(inL)), _mm_mul_ps(half, _mm_loadu_ps(inR))), offset);
        }
        __m128 dl, dr;
        const int rd = (w - delay) & (kPreDelaySize - 1);
        // The quick way needs four slots without a wrap at both positions. Storing first lets
        // short delays pick up frames of this same group: with a delay of 2 the load takes two
        // older frames and the first two new ones.
        if (w <= kPreDelaySize - 4 && rd <= kPreDelaySize - 4 && !far) {
            _mm_storeu_ps(ringL + w, x[0]);
            _mm_storeu_ps(ringR + w, x[1]);
            dl = _mm_loadu_ps(ringL + rd);
            dr = _mm_loadu_ps(ringR + rd);
        } else {
            alignas(16) float xs[2][4], d[2][4];
            _mm_store_ps(xs[0], x[0]);
            _mm_store_ps(xs[1], x[1]);
            // Writes and reads take turns as in RenderFrame, so wraps and very long delays give
            // the same result as there.
            for (int j = 0; j < 4; ++j) {
                const int wj = (w + j) & (kPreDelaySize - 1), rj = (rd + j) & (kPreDelaySize - 1);
                ringL[wj] = xs[0][j];
                ringR[wj] = xs[1][j];
                d[0][j] = ringL[rj];
                d[1][j] = ringR[rj];
            }
            dl = _mm_load_ps(d[0]);
            dr = _mm_load_ps(d[1]);
        }
        w = (w + 4) & (kPreDelaySize - 1);
        // Pairs the channels: d01 is left 0, right 0, left 1, right 1, and d23 holds frames 2 and
        // 3 alike. Both channels then step together, one frame at a time, because each output
        // needs the one before it.
        const __m128 d01 = _mm_unpacklo_ps(dl, dr), d23 = _mm_unpackhi_ps(dl, dr);
        const __m128 s0 = _mm_add_ps(_mm_mul_ps(a, cut), _mm_mul_ps(b, d01));
        const __m128 s1 = _mm_add_ps(_mm_mul_ps(a, s0), _mm_mul_ps(b, _mm_movehl_ps(d01, d01)));
        const __m128 s2 = _mm_add_ps(_mm_mul_ps(a, s1), _mm_mul_ps(b, d23));
        cut = _mm_add_ps(_mm_mul_ps(a, s2), _mm_mul_ps(b, _mm_movehl_ps(d23, d23)));
        // Sorts the low lanes of the four steps back into one vector per channel, frames in lanes,
        // to match dl and dr.
        const __m128 s01 = _mm_unpacklo_ps(s0, s1), s23 = _mm_unpacklo_ps(s2, cut);
        h[0] = _mm_sub_ps(dl, _mm_movelh_ps(s01, s23));
        h[1] = _mm_sub_ps(dr, _mm_movehl_ps(s23, s01));
    }
};

// Fixes the read pointers for a whole span from the positions before it. They may run past a
// line's end into the edge copies, and they are stale once AdvanceLines has run.
KOVA_FX_INLINE void KovaReverb::SpanLines(const float** read, float* (*at)[kAllPasses]) const
{
    alignas(16) int back[kBankWidth];
    const __m128i tv = _mm_set1_epi32(combTime), lineMask = _mm_set1_epi32(kCombLine - 1);
    for (int q = 0; q < kBankWidth / 4; ++q)
        _mm_store_si128((__m128i*)(back + 4 * q),
                        _mm_and_si128(_mm_sub_epi32(tv, _mm_loadu_si128((const __m128i*)(combLength + 4 * q))), lineMask));
    for (int i = 0; i < kBankWidth; ++i)
        read[i] = combBank + (size_t)i * kCombStride + back[i];
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < kAllPasses; ++i)
            at[c][i] = allPass[c][i].buffer + allPass[c][i].position;
}

// Closes a span whose values were stored without wrapping. The edges are repaired from the old
// positions first; only then do the positions move on.
KOVA_FX_INLINE void KovaReverb::AdvanceLines(int count)
{
    const int t0 = combTime;
    // Away from both ends neither loop of WrapLine would do anything, so the calls for all combs
    // are skipped.
    if (t0 + count > kCombLine || t0 < kEdge)
        for (int i = 0; i < kBankWidth; ++i)
            WrapLine(combBank + (size_t)i * kCombStride, kCombLine, t0, count);
    combTime = (t0 + count) & (kCombLine - 1);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < kAllPasses; ++i) {
            AllPass& ap = allPass[c][i];
            WrapLine(ap.buffer, ap.length, ap.position, count);
            ap.position += count;
            // One subtraction is enough as long as a span is no longer than the line.
            if (ap.position >= ap.length)
                ap.position -= ap.length;
        }
}

// Renders count frames, a multiple of 4 and at most kSpan, with every parameter held still. The
// states kept in local vectors go back into the object at the end, so that RenderFrame or the next
// span can go on from there.
KOVA_FX_INLINE void KovaReverb::RenderFours(const float* inL, const float* inR, float* outL, float* outR,
                                            int count, float d1, float d2, __m128& peak)
{
    // Four frames at a time, every stage in one pass so that the filters' chains from frame to
    // frame (low cut, combs, peak meters) run side by side.
    Intake intake(*this);
    const float* read[kBankWidth]; // comb line i reads at read[i] and writes at combTime
    float* at[2][kAllPasses];
    SpanLines(read, at);
    // Stores near the line's end run into the edge area; AdvanceLines brings them back to the
    // start.
    float* const write = combBank + combTime;
    const __m128 d1v = _mm_set1_ps(d1), d2v = _mm_set1_ps(d2), fb = _mm_set1_ps(feedback);
    const __m128 start = _mm_set1_ps(0.00001f), half = _mm_set1_ps(0.5f);
    __m128 st[kBankWidth / 4];
    for (int q = 0; q < kBankWidth / 4; ++q)
        st[q] = _mm_loadu_ps(combState + 4 * q);
    const __m128 early4 = _mm_set1_ps(early), scale = _mm_set1_ps(0.05f);
    const __m128 lvl = _mm_set1_ps(level), dryv = _mm_set1_ps(dry), wetv = _mm_set1_ps(wet);

    for (int k = 0; k < count; k += 4) {
        __m128 x[2], h[2];
        intake.Four(inL + k, inR + k, x, h);

        // Combs: each line's four outputs load as a vector (frames in lanes) and add to the sums
        // in comb order; transposed, the four combs of a group step their filters frame by frame
        // (combs in lanes); transposed back, the new values store.
        __m128 sum[2];
        for (int c = 0; c < 2; ++c) {
            __m128 total = start;
            for (int g = 0; g < 2; ++g) {
                // Channel 1 with g = 1 gives q = 3, the combs 12 to 15.
                const int q = 2 * c + g;
                const float* const* from = read + 4 * q;
                __m128 o0 = _mm_loadu_ps(from[0] + k), o1 = _mm_loadu_ps(from[1] + k);
                __m128 o2 = _mm_loadu_ps(from[2] + k), o3 = _mm_loadu_ps(from[3] + k);
                // Added one after the other like the sum in RenderFrame, because another grouping
                // would round differently.
                total = _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_add_ps(total, o0), o1), o2), o3);
                o0 = _mm_mul_ps(d1v, o0);
                o1 = _mm_mul_ps(d1v, o1);
                o2 = _mm_mul_ps(d1v, o2);
                o3 = _mm_mul_ps(d1v, o3);
                _MM_TRANSPOSE4_PS(o0, o1, o2, o3);
                __m128 s = st[q];
                // Each step needs the state the step before it left, so the four frames cannot be
                // filtered at once, but the four combs can.
                __m128 f0 = s = _mm_add_ps(o0, _mm_mul_ps(d2v, s));
                __m128 f1 = s = _mm_add_ps(o1, _mm_mul_ps(d2v, s));
                __m128 f2 = s = _mm_add_ps(o2, _mm_mul_ps(d2v, s));
                __m128 f3 = s = _mm_add_ps(o3, _mm_mul_ps(d2v, s));
                st[q] = s;
                _MM_TRANSPOSE4_PS(f0, f1, f2, f3);
                // Every comb reads at least 1116 values behind its write, so no frame needs a
                // value stored in the same span while spans stay shorter than that.
                float* to = write + (size_t)4 * q * kCombStride + k;
                _mm_storeu_ps(to, _mm_add_ps(_mm_mul_ps(f0, fb), h[c]));
                _mm_storeu_ps(to + kCombStride, _mm_add_ps(_mm_mul_ps(f1, fb), h[c]));
                _mm_storeu_ps(to + 2 * kCombStride, _mm_add_ps(_mm_mul_ps(f2, fb), h[c]));
                _mm_storeu_ps(to + 3 * kCombStride, _mm_add_ps(_mm_mul_ps(f3, fb), h[c]));
            }
            sum[c] = total;
        }

        // All-passes (frames in lanes) and the output.
        __m128 out[2];
        for (int c = 0; c < 2; ++c) {
            __m128 g = sum[c];
            for (int i = 0; i < kAllPasses; ++i) {
                // The load comes before the store to the same place. Four frames can go at once
                // because even the shortest line, 225, is longer than a vector.
                const __m128 ao = _mm_loadu_ps(at[c][i] + k);
                _mm_storeu_ps(at[c][i] + k, _mm_add_ps(g, _mm_mul_ps(half, ao)));
                g = _mm_sub_ps(ao, g);
            }
            const __m128 y = _mm_sub_ps(_mm_mul_ps(scale, g), _mm_mul_ps(early4, sum[c]));
            out[c] = _mm_mul_ps(lvl, _mm_add_ps(_mm_mul_ps(dryv, x[c]), _mm_mul_ps(wetv, y)));
        }
        _mm_storeu_ps(outL + k, out[0]);
        _mm_storeu_ps(outR + k, out[1]);
        peak = KovaFx::TrackPeakFour(out[0], out[1], peak);
    }

    intake.Close(*this);
    for (int q = 0; q < kBankWidth / 4; ++q)
        _mm_storeu_ps(combState + 4 * q, st[q]);
    AdvanceLines(count);
}

namespace {

#if defined(__GNUC__) && (defined(__i386__) || defined(__x86_64__))
// Two halves, the left channel's in the low 128 bits.
KOVA_FX_AVX KOVA_FX_INLINE __m256 Pair(__m128 left, __m128 right)
{
    return _mm256_insertf128_ps(_mm256_castps128_ps256(left), right, 1);
}

KOVA_FX_AVX KOVA_FX_INLINE __m256 LoadPair(const float* left, const float* right)
{
    return Pair(_mm_loadu_ps(left), _mm_loadu_ps(right));
}

KOVA_FX_AVX KOVA_FX_INLINE void StorePair(float* left, float* right, __m256 v)
{
    _mm_storeu_ps(left, _mm256_castps256_ps128(v));
    _mm_storeu_ps(right, _mm256_extractf128_ps(v, 1));
}

// _MM_TRANSPOSE4_PS in both halves.
KOVA_FX_AVX KOVA_FX_INLINE void Transpose(__m256& r0, __m256& r1, __m256& r2, __m256& r3)
{
    // The AVX unpacks work inside each 128-bit half, so the channels do not mix. Single floats are
    // interleaved first, then pairs of them as doubles, which leaves the first elements of all
    // four rows in r0.
    const __m256 t0 = _mm256_unpacklo_ps(r0, r1), t1 = _mm256_unpacklo_ps(r2, r3);
    const __m256 t2 = _mm256_unpackhi_ps(r0, r1), t3 = _mm256_unpackhi_ps(r2, r3);
    r0 = _mm256_castpd_ps(_mm256_unpacklo_pd(_mm256_castps_pd(t0), _mm256_castps_pd(t1)));
    r1 = _mm256_castpd_ps(_mm256_unpackhi_pd(_mm256_castps_pd(t0), _mm256_castps_pd(t1)));
    r2 = _mm256_castpd_ps(_mm256_unpacklo_pd(_mm256_castps_pd(t2), _mm256_castps_pd(t3)));
    r3 = _mm256_castpd_ps(_mm256_unpackhi_pd(_mm256_castps_pd(t2), _mm256_castps_pd(t3)));
}
#endif

} // namespace

#if defined(__GNUC__) && (defined(__i386__) || defined(__x86_64__))
// Needs a processor with AVX, and count as in RenderFours. One vector serves both channels, so the
// loop over the channels falls away.
KOVA_FX_AVX void KovaReverb::RenderFoursWide(const float* inL, const float* inR, float* outL, float* outR, int count,
                                             float d1, float d2, __m128& peak)
{
    // RenderFours with the left channel's vectors in the low halves and the right's in the high:
    // the same arithmetic, lane by lane.
    Intake intake(*this);
    const float* read[kBankWidth]; // comb line i reads at read[i] and writes at combTime
    float* at[2][kAllPasses];
    SpanLines(read, at);
    float* const write = combBank + combTime;
    const __m256 d1v = _mm256_set1_ps(d1), d2v = _mm256_set1_ps(d2), fb = _mm256_set1_ps(feedback);
    const __m256 start = _mm256_set1_ps(0.00001f), half8 = _mm256_set1_ps(0.5f);
    // Comb groups g (left) and g + 2 (right) share a vector.
    __m256 st[2];
    for (int g = 0; g < 2; ++g)
        st[g] = Pair(_mm_loadu_ps(combState + 4 * g), _mm_loadu_ps(combState + 4 * (g + 2)));

    const __m256 early8 = _mm256_set1_ps(early), scale = _mm256_set1_ps(0.05f);
    const __m256 lvl = _mm256_set1_ps(level), dryv = _mm256_set1_ps(dry), wetv = _mm256_set1_ps(wet);

    for (int k = 0; k < count; k += 4) {
        __m128 x[2], hc[2];
        // This stage stays at 128 bits: the low cut's chain from frame to frame already carries
        // both channels in one vector.
        intake.Four(inL + k, inR + k, x, hc);
        const __m256 h = Pair(hc[0], hc[1]);

        __m256 sum = start;
        for (int g = 0; g < 2; ++g) {
            const float* const* rl = read + 4 * g;
            // The right channel's combs start at 8: for g = 1 the left lines are 4 to 7 and the
            // right ones 12 to 15.
            const float* const* rr = read + 4 * g + 8;
            __m256 o0 = LoadPair(rl[0] + k, rr[0] + k);
            __m256 o1 = LoadPair(rl[1] + k, rr[1] + k);
            __m256 o2 = LoadPair(rl[2] + k, rr[2] + k);
            __m256 o3 = LoadPair(rl[3] + k, rr[3] + k);
            sum = _mm256_add_ps(_mm256_add_ps(_mm256_add_ps(_mm256_add_ps(sum, o0), o1), o2), o3);
            o0 = _mm256_mul_ps(d1v, o0);
            o1 = _mm256_mul_ps(d1v, o1);
            o2 = _mm256_mul_ps(d1v, o2);
            o3 = _mm256_mul_ps(d1v, o3);
            Transpose(o0, o1, o2, o3);
            __m256 s = st[g];
            __m256 f0 = s = _mm256_add_ps(o0, _mm256_mul_ps(d2v, s));
            __m256 f1 = s = _mm256_add_ps(o1, _mm256_mul_ps(d2v, s));
            __m256 f2 = s = _mm256_add_ps(o2, _mm256_mul_ps(d2v, s));
            __m256 f3 = s = _mm256_add_ps(o3, _mm256_mul_ps(d2v, s));
            st[g] = s;
            Transpose(f0, f1, f2, f3);
            float* toL = write + (size_t)4 * g * kCombStride + k;
            float* toR = toL + (size_t)8 * kCombStride;
            StorePair(toL, toR, _mm256_add_ps(_mm256_mul_ps(f0, fb), h));
            StorePair(toL + kCombStride, toR + kCombStride, _mm256_add_ps(_mm256_mul_ps(f1, fb), h));
            StorePair(toL + 2 * kCombStride, toR + 2 * kCombStride, _mm256_add_ps(_mm256_mul_ps(f2, fb), h));
            StorePair(toL + 3 * kCombStride, toR + 3 * kCombStride, _mm256_add_ps(_mm256_mul_ps(f3, fb), h));
        }

        __m256 g = sum;
        for (int i = 0; i < kAllPasses; ++i) {
            const __m256 ao = LoadPair(at[0][i] + k, at[1][i] + k);
            StorePair(at[0][i] + k, at[1][i] + k, _mm256_add_ps(g, _mm256_mul_ps(half8, ao)));
            g = _mm256_sub_ps(ao, g);
        }
        const __m256 y = _mm256_sub_ps(_mm256_mul_ps(scale, g), _mm256_mul_ps(early8, sum));
        const __m256 out = _mm256_mul_ps(lvl, _mm256_add_ps(_mm256_mul_ps(dryv, Pair(x[0], x[1])), _mm256_mul_ps(wetv, y)));
        const __m128 oL = _mm256_castps256_ps128(out), oR = _mm256_extractf128_ps(out, 1);
        _mm_storeu_ps(outL + k, oL);
        _mm_storeu_ps(outR + k, oR);
        peak = KovaFx::TrackPeakFour(oL, oR, peak);
    }

    intake.Close(*this);
    for (int g = 0; g < 2; ++g) {
        // Split back into groups g and g + 2, the order in which the other renderers read
        // combState.
        _mm_storeu_ps(combState + 4 * g, _mm256_castps256_ps128(st[g]));
        _mm_storeu_ps(combState + 4 * (g + 2), _mm256_extractf128_ps(st[g], 1));
    }
    AdvanceLines(count);
}
#else
// Where the AVX version is not compiled, the 128-bit one does the work.
void KovaReverb::RenderFoursWide(const float* inL, const float* inR, float* outL, float* outR, int count, float d1,
                                 float d2, __m128& peak)
{
    RenderFours(inL, inR, outL, outR, count, d1, d2, peak);
}
#endif

// Cuts a call into spans as ControlSpan allows and renders each in fours, the rest one by one: a
// span of 30 gives 28 and 2. Both output pointers have to be valid; a null input counts as
// silence.
KOVA_FX_INLINE void KovaReverb::Render(float** inputs, float** outputs, int frames, bool wide)
{
    // kSpan zeros are enough, because inL and inR are set anew for each span.
    static const float silence[kSpan] = {};
    float* outL = outputs[0];
    float* outR = outputs[1];
    // Taken once per call and held over all its spans. A damping of 0 gives d1 = d2 = 0.5; a
    // damping of 1 gives d1 = 1 and d2 = 0, which leaves the comb output unfiltered.
    const float d1 = 0.5f + 0.5f * damping;
    const float d2 = 1.0f - d1;
    __m128 peak = PeakPair();

    for (int n = 0; n < frames;) {
        // A span of frames between control steps: every smoothed value holds still.
        const int span = ControlSpan(frames - n < kSpan ? frames - n : kSpan);
        const float* inL = inputs && inputs[0] ? inputs[0] + n : silence;
        const float* inR = inputs && inputs[1] ? inputs[1] + n : silence;
        const int frames4 = span & ~3;
        if (frames4 > 0 && wide)
            RenderFoursWide(inL, inR, outL + n, outR + n, frames4, d1, d2, peak);
        else if (frames4 > 0)
            RenderFours(inL, inR, outL + n, outR + n, frames4, d1, d2, peak);
        for (int k = frames4; k < span; ++k)
            RenderFrame(inL[k], inR[k], outL + n + k, outR + n + k, d1, d2, peak);
        n += span;
    }
    // The peaks are kept in a local vector during the call and would be lost without this.
    SetPeakPair(peak);
}

// To be called only on a processor with AVX; the flag selects RenderFoursWide for the fours.
KOVA_FX_AVX void KovaReverb::RenderAvx(float** inputs, float** outputs, int frames)
{
    Render(inputs, outputs, frames, true);
}

// Renders without spans: ControlSpan is asked before every single frame, so parameters can still
// move inside the call. No AdvanceLines is needed, since RenderFrame keeps the edges and positions
// up to date itself.
void KovaReverb::RenderFew(float** inputs, float** outputs, int frames)
{
    const float d1 = 0.5f + 0.5f * damping;
    const float d2 = 1.0f - d1;
    __m128 peak = PeakPair();
    for (int k = 0; k < frames; ++k) {
        ControlSpan(1);
        RenderFrame(inputs && inputs[0] ? inputs[0][k] : 0.0f, inputs && inputs[1] ? inputs[1][k] : 0.0f,
                    outputs[0] + k, outputs[1] + k, d1, d2, peak);
    }
    SetPeakPair(peak);
}

// The flag selects the 128-bit RenderFours, so this also runs without AVX.
void KovaReverb::RenderSse2(float** inputs, float** outputs, int frames)
{
    Render(inputs, outputs, frames, false);
}
