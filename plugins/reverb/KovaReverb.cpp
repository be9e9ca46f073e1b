#include "plugins/reverb/KovaReverb.h"

#include "common/BoundedText.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <emmintrin.h>

namespace {

const float kInitialValues[KovaReverb::kNumParams] = {0, 0, 0, 0, 0, 0.5f, 0.5f, 0};
const char* const kParamNames[KovaReverb::kNumParams] = {"PreDelay", "Size", "Damp", "LowCut",
                                                         "EarlyRef", "Mix",  "Level", "Mono"};
// The longest pre-delay we convert to an integer; far beyond any real rate.
constexpr float kPreDelayLimit = 1.0e9f;
constexpr double kTwoPi = 6.283185307179586;

} // namespace

const int KovaReverb::kCombLength[2][kCombs] = {{1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617},
                                                {1139, 1211, 1300, 1379, 1445, 1514, 1580, 1640}};
const int KovaReverb::kAllPassLength[2][kAllPasses] = {{556, 441, 341, 225}, {579, 464, 364, 248}};

KovaReverb::KovaReverb(audioMasterCallback host)
    : KovaFxEffect(host,
                   KovaFx::EffectIdentity(kNumPrograms, kNumParams, VstFourCC('6', 'x', '3', '1'), "Reverb (1.31)",
                                          "KOVA reverb", 1),
                   kInitialValues, kParamNames, "-", kMix, kLevel)
{
    size_t total = 2 * (size_t)kPreDelaySize + (size_t)kCombStride * kBankWidth + 2 * kAllPasses * (size_t)kAllPassSize;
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
}

KovaReverb::~KovaReverb() = default;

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

void KovaReverb::UpdateLowCut()
{
    double f = 10.0 * std::pow(2000.0, (double)params[kLowCut]);
    lowCutATarget = (float)std::exp(-kTwoPi * f / (double)sampleRate);
    lowCutBTarget = 1.0f - lowCutATarget;
}

void KovaReverb::UpdateTarget(VstInt32 index)
{
    switch (index) {
    case kPreDelay: {
        float d = 0.15f * params[kPreDelay] * sampleRate;
        preDelayTarget = d < kPreDelayLimit ? d : kPreDelayLimit;
        break;
    }
    case kSize:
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

void KovaReverb::UpdateAllTargets()
{
    for (VstInt32 i = 0; i < kNumParams; ++i)
        UpdateTarget(i);
}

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

constexpr int kSpan = KovaFx::kControlPeriod;

// Writes v at position p of a line of length len that copies its first kEdge values after its end.
KOVA_FX_INLINE void WriteLine(float* line, int len, int p, float v)
{
    line[p] = v;
    if (p < KovaReverb::kEdge)
        line[len + p] = v;
}

// After count values were stored from position from (< len) on without wrapping: moves those
// stored past the end to the start and copies those at the start past the end.
KOVA_FX_INLINE void WrapLine(float* line, int len, int from, int count)
{
    const int end = from + count;
    for (int p = len; p < end; ++p)
        line[p - len] = line[p];
    for (int p = from; p < KovaReverb::kEdge && p < end; ++p)
        line[p + len] = line[p];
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
        xL = xR = 0.5f * l + 0.5f * r + KovaFx::kInputOffset;
    }
}

} // namespace

KOVA_FX_INLINE void KovaReverb::RenderFrame(float inL, float inR, float* outL, float* outR, float d1,
                                            float d2, __m128& peak)
{
    float xL, xR;
    InputPair(inL, inR, params[kMono] != 0.0f, xL, xR);
    const int w = preDelayWrite;
    preDelayRing[0][w] = xL;
    preDelayRing[1][w] = xR;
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
    const __m128i tv = _mm_set1_epi32(t), lineMask = _mm_set1_epi32(kCombLine - 1);
    for (int q = 0; q < kBankWidth / 4; ++q)
        _mm_store_si128((__m128i*)(at + 4 * q),
                        _mm_and_si128(_mm_sub_epi32(tv, _mm_load_si128((const __m128i*)(combLength + 4 * q))), lineMask));
    float o[kBankWidth];
    for (int i = 0; i < kBankWidth; ++i)
        o[i] = combBank[(size_t)i * kCombStride + at[i]];
    float sum[2];
    for (int c = 0; c < 2; ++c) {
        float v = 0.00001f;
        for (int i = 0; i < kCombs; ++i)
            v += o[c * kCombs + i];
        sum[c] = v;
    }
    const __m128 d1v = _mm_set1_ps(d1), d2v = _mm_set1_ps(d2), fb = _mm_set1_ps(feedback);
    alignas(16) float nw[kBankWidth];
    for (int q = 0; q < kBankWidth / 4; ++q) {
        const __m128 oq = _mm_setr_ps(o[4 * q], o[4 * q + 1], o[4 * q + 2], o[4 * q + 3]);
        const __m128 st = _mm_add_ps(_mm_mul_ps(d1v, oq), _mm_mul_ps(d2v, _mm_load_ps(combState + 4 * q)));
        _mm_store_ps(combState + 4 * q, st);
        _mm_store_ps(nw + 4 * q, _mm_add_ps(_mm_mul_ps(st, fb), _mm_set1_ps(q < 2 ? hL : hR)));
    }
    for (int i = 0; i < kBankWidth; ++i)
        combBank[(size_t)i * kCombStride + t] = nw[i];
    if (t < kEdge)
        for (int i = 0; i < kBankWidth; ++i)
            combBank[(size_t)i * kCombStride + kCombLine + t] = nw[i];
    combTime = (t + 1) & (kCombLine - 1);

    float g[2];
    for (int c = 0; c < 2; ++c) {
        float v = sum[c];
        for (int i = 0; i < kAllPasses; ++i) {
            AllPass& ap = allPass[c][i];
            const float ao = ap.buffer[ap.position];
            WriteLine(ap.buffer, ap.length, ap.position, v + 0.5f * ao);
            v = ao - v;
            if (++ap.position >= ap.length)
                ap.position = 0;
        }
        g[c] = v;
    }
    const float oL = level * (dry * xL + wet * (0.05f * g[0] - early * sum[0]));
    const float oR = level * (dry * xR + wet * (0.05f * g[1] - early * sum[1]));
    peak = KovaFx::TrackPeakPair(_mm_setr_ps(oL, oR, 0.0f, 0.0f), peak);
    *outL = oL;
    *outR = oR;
}

KOVA_FX_INLINE void KovaReverb::RenderFours(const float* inL, const float* inR, float* outL, float* outR,
                                            int count, float d1, float d2, __m128& peak)
{
    const bool mono = params[kMono] != 0.0f;
    alignas(16) float x[2][kSpan], sums[2][kSpan];

    // Input, pre-delay and low cut: frames in lanes, the low cut with channels in lanes.
    alignas(16) float h[2][kSpan];
    {
        const int delay = (int)preDelay;
        float* const ringL = preDelayRing[0];
        float* const ringR = preDelayRing[1];
        const bool wide = delay > kPreDelaySize - 4; // a read may reach frames not written yet
        const __m128 offset = _mm_set1_ps(KovaFx::kInputOffset), half = _mm_set1_ps(0.5f);
        const __m128 a = _mm_set1_ps(lowCutA), b = _mm_set1_ps(lowCutB);
        __m128 s = _mm_setr_ps(lowCutState[0], lowCutState[1], 0.0f, 0.0f);
        int w = preDelayWrite;
        for (int k = 0; k < count; k += 4) {
            __m128 xl, xr;
            if (!mono) {
                xl = _mm_add_ps(_mm_loadu_ps(inL + k), offset);
                xr = _mm_add_ps(_mm_loadu_ps(inR + k), offset);
            } else {
                xl = xr = _mm_add_ps(_mm_add_ps(_mm_mul_ps(half, _mm_loadu_ps(inL + k)),
                                                _mm_mul_ps(half, _mm_loadu_ps(inR + k))),
                                     offset);
            }
            _mm_store_ps(x[0] + k, xl);
            _mm_store_ps(x[1] + k, xr);
            __m128 dl, dr;
            const int rd = (w - delay) & (kPreDelaySize - 1);
            if (w <= kPreDelaySize - 4 && rd <= kPreDelaySize - 4 && !wide) {
                _mm_storeu_ps(ringL + w, xl);
                _mm_storeu_ps(ringR + w, xr);
                dl = _mm_loadu_ps(ringL + rd);
                dr = _mm_loadu_ps(ringR + rd);
            } else {
                alignas(16) float d[2][4];
                for (int j = 0; j < 4; ++j) {
                    const int wj = (w + j) & (kPreDelaySize - 1), rj = (rd + j) & (kPreDelaySize - 1);
                    ringL[wj] = x[0][k + j];
                    ringR[wj] = x[1][k + j];
                    d[0][j] = ringL[rj];
                    d[1][j] = ringR[rj];
                }
                dl = _mm_load_ps(d[0]);
                dr = _mm_load_ps(d[1]);
            }
            w = (w + 4) & (kPreDelaySize - 1);
            const __m128 d01 = _mm_unpacklo_ps(dl, dr), d23 = _mm_unpackhi_ps(dl, dr);
            const __m128 s0 = _mm_add_ps(_mm_mul_ps(a, s), _mm_mul_ps(b, d01));
            const __m128 s1 = _mm_add_ps(_mm_mul_ps(a, s0), _mm_mul_ps(b, _mm_movehl_ps(d01, d01)));
            const __m128 s2 = _mm_add_ps(_mm_mul_ps(a, s1), _mm_mul_ps(b, d23));
            s = _mm_add_ps(_mm_mul_ps(a, s2), _mm_mul_ps(b, _mm_movehl_ps(d23, d23)));
            const __m128 s01 = _mm_unpacklo_ps(s0, s1), s23 = _mm_unpacklo_ps(s2, s);
            _mm_store_ps(h[0] + k, _mm_sub_ps(dl, _mm_movelh_ps(s01, s23)));
            _mm_store_ps(h[1] + k, _mm_sub_ps(dr, _mm_movehl_ps(s23, s01)));
        }
        lowCutState[0] = _mm_cvtss_f32(s);
        lowCutState[1] = _mm_cvtss_f32(_mm_shuffle_ps(s, s, 1));
        preDelayWrite = w;
    }

    // Combs: each line's four outputs load as a vector (frames in lanes) and add to the sums in
    // comb order; transposed, the four combs of a group step their filters frame by frame
    // (combs in lanes); transposed back, the new values store.
    {
        const int t0 = combTime;
        // Line i reads at combBank + i * kCombStride + back[i].
        alignas(16) int back[kBankWidth];
        const __m128i tv = _mm_set1_epi32(t0), lineMask = _mm_set1_epi32(kCombLine - 1);
        for (int q = 0; q < kBankWidth / 4; ++q)
            _mm_store_si128((__m128i*)(back + 4 * q),
                            _mm_and_si128(_mm_sub_epi32(tv, _mm_load_si128((const __m128i*)(combLength + 4 * q))),
                                          lineMask));
        float* const write = combBank + t0;
        const __m128 d1v = _mm_set1_ps(d1), d2v = _mm_set1_ps(d2), fb = _mm_set1_ps(feedback);
        const __m128 start = _mm_set1_ps(0.00001f);
        __m128 st[kBankWidth / 4];
        for (int q = 0; q < kBankWidth / 4; ++q)
            st[q] = _mm_load_ps(combState + 4 * q);
        for (int k = 0; k < count; k += 4) {
            for (int c = 0; c < 2; ++c) {
                __m128 sum = start;
                const __m128 hc = _mm_load_ps(h[c] + k);
                for (int g = 0; g < 2; ++g) {
                    const int q = 2 * c + g;
                    const float* line = combBank + (size_t)4 * q * kCombStride + k;
                    __m128 o0 = _mm_loadu_ps(line + back[4 * q]);
                    __m128 o1 = _mm_loadu_ps(line + kCombStride + back[4 * q + 1]);
                    __m128 o2 = _mm_loadu_ps(line + 2 * kCombStride + back[4 * q + 2]);
                    __m128 o3 = _mm_loadu_ps(line + 3 * kCombStride + back[4 * q + 3]);
                    sum = _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_add_ps(sum, o0), o1), o2), o3);
                    o0 = _mm_mul_ps(d1v, o0);
                    o1 = _mm_mul_ps(d1v, o1);
                    o2 = _mm_mul_ps(d1v, o2);
                    o3 = _mm_mul_ps(d1v, o3);
                    _MM_TRANSPOSE4_PS(o0, o1, o2, o3);
                    __m128 s = st[q];
                    const __m128 f0 = s = _mm_add_ps(o0, _mm_mul_ps(d2v, s));
                    const __m128 f1 = s = _mm_add_ps(o1, _mm_mul_ps(d2v, s));
                    const __m128 f2 = s = _mm_add_ps(o2, _mm_mul_ps(d2v, s));
                    __m128 f3 = s = _mm_add_ps(o3, _mm_mul_ps(d2v, s));
                    st[q] = s;
                    __m128 c0 = f0, c1 = f1, c2 = f2;
                    _MM_TRANSPOSE4_PS(c0, c1, c2, f3);
                    float* to = write + (size_t)4 * q * kCombStride + k;
                    _mm_storeu_ps(to, _mm_add_ps(_mm_mul_ps(c0, fb), hc));
                    _mm_storeu_ps(to + kCombStride, _mm_add_ps(_mm_mul_ps(c1, fb), hc));
                    _mm_storeu_ps(to + 2 * kCombStride, _mm_add_ps(_mm_mul_ps(c2, fb), hc));
                    _mm_storeu_ps(to + 3 * kCombStride, _mm_add_ps(_mm_mul_ps(f3, fb), hc));
                }
                _mm_store_ps(sums[c] + k, sum);
            }
        }
        for (int q = 0; q < kBankWidth / 4; ++q)
            _mm_store_ps(combState + 4 * q, st[q]);
        if (t0 + count > kCombLine || t0 < kEdge)
            for (int i = 0; i < kBankWidth; ++i)
                WrapLine(combBank + (size_t)i * kCombStride, kCombLine, t0, count);
        combTime = (t0 + count) & (kCombLine - 1);
    }

    // All-passes (frames in lanes) and the output.
    const __m128 early4 = _mm_set1_ps(early), half = _mm_set1_ps(0.5f), scale = _mm_set1_ps(0.05f);
    const __m128 lvl = _mm_set1_ps(level), dr = _mm_set1_ps(dry), wt = _mm_set1_ps(wet);
    float* at[2][kAllPasses];
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < kAllPasses; ++i)
            at[c][i] = allPass[c][i].buffer + allPass[c][i].position;
    for (int k = 0; k < count; k += 4) {
        __m128 out[2];
        for (int c = 0; c < 2; ++c) {
            const __m128 sum = _mm_load_ps(sums[c] + k);
            __m128 g = sum;
            for (int i = 0; i < kAllPasses; ++i) {
                const __m128 ao = _mm_loadu_ps(at[c][i] + k);
                _mm_storeu_ps(at[c][i] + k, _mm_add_ps(g, _mm_mul_ps(half, ao)));
                g = _mm_sub_ps(ao, g);
            }
            const __m128 y = _mm_sub_ps(_mm_mul_ps(scale, g), _mm_mul_ps(early4, sum));
            out[c] = _mm_mul_ps(lvl, _mm_add_ps(_mm_mul_ps(dr, _mm_load_ps(x[c] + k)), _mm_mul_ps(wt, y)));
        }
        _mm_storeu_ps(outL + k, out[0]);
        _mm_storeu_ps(outR + k, out[1]);
        peak = KovaFx::TrackPeakFour(out[0], out[1], peak);
    }
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < kAllPasses; ++i) {
            AllPass& ap = allPass[c][i];
            WrapLine(ap.buffer, ap.length, ap.position, count);
            ap.position += count;
            if (ap.position >= ap.length)
                ap.position -= ap.length;
        }
}

KOVA_FX_INLINE void KovaReverb::Render(float** inputs, float** outputs, int frames)
{
    static const float silence[kSpan] = {};
    float* outL = outputs[0];
    float* outR = outputs[1];
    const float d1 = 0.5f + 0.5f * damping;
    const float d2 = 1.0f - d1;
    __m128 peak = _mm_setr_ps(peakLeft, peakRight, 0.0f, 0.0f);

    for (int n = 0; n < frames;) {
        // A span of frames between control steps: every smoothed value holds still.
        const int span = ControlSpan(frames - n < kSpan ? frames - n : kSpan);
        const float* inL = inputs && inputs[0] ? inputs[0] + n : silence;
        const float* inR = inputs && inputs[1] ? inputs[1] + n : silence;
        const int frames4 = span & ~3;
        if (frames4 > 0)
            RenderFours(inL, inR, outL + n, outR + n, frames4, d1, d2, peak);
        for (int k = frames4; k < span; ++k)
            RenderFrame(inL[k], inR[k], outL + n + k, outR + n + k, d1, d2, peak);
        n += span;
    }
    peakLeft = _mm_cvtss_f32(peak);
    peakRight = _mm_cvtss_f32(_mm_shuffle_ps(peak, peak, 1));
}

KOVA_FX_AVX void KovaReverb::RenderAvx(float** inputs, float** outputs, int frames)
{
    Render(inputs, outputs, frames);
}

void KovaReverb::processReplacing(float** inputs, float** outputs, VstInt32 sampleFrames)
{
    if (sampleFrames < 1 || !outputs || !outputs[0] || !outputs[1])
        return;
    if (KovaFx::AvxKernels())
        RenderAvx(inputs, outputs, sampleFrames);
    else
        Render(inputs, outputs, sampleFrames);
}
