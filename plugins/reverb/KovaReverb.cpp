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
inline void WriteLine(float* line, int len, int p, float v)
{
    line[p] = v;
    if (p < KovaReverb::kEdge)
        line[len + p] = v;
}

// After count values were stored from position from (< len) on without wrapping: moves those
// stored past the end to the start and copies those at the start past the end.
inline void WrapLine(float* line, int len, int from, int count)
{
    if (from + count <= len && from >= KovaReverb::kEdge)
        return;
    for (int p = from; p < from + count; ++p) {
        if (p >= len)
            line[p - len] = line[p];
        else if (p < KovaReverb::kEdge)
            line[p + len] = line[p];
    }
}

} // namespace

void KovaReverb::InputFrames(const float* inL, const float* inR, int count, float (*x)[kSpan], float (*h)[kSpan])
{
    const bool mono = params[kMono] != 0.0f;
    const int delay = (int)preDelay;
    const float a = lowCutA, b = lowCutB;
    float* const ringL = preDelayRing[0];
    float* const ringR = preDelayRing[1];
    float sL = lowCutState[0], sR = lowCutState[1];
    int w = preDelayWrite;
    for (int k = 0; k < count; ++k) {
        float xL, xR;
        if (!mono) {
            xL = inL[k] + KovaFx::kInputOffset;
            xR = inR[k] + KovaFx::kInputOffset;
        } else {
            xL = xR = 0.5f * inL[k] + 0.5f * inR[k] + KovaFx::kInputOffset;
        }
        ringL[w] = xL;
        ringR[w] = xR;
        const int rd = (w - delay) & (kPreDelaySize - 1);
        const float dL = ringL[rd], dR = ringR[rd];
        w = (w + 1) & (kPreDelaySize - 1);
        sL = a * sL + b * dL;
        sR = a * sR + b * dR;
        x[0][k] = xL;
        x[1][k] = xR;
        h[0][k] = dL - sL;
        h[1][k] = dR - sR;
    }
    lowCutState[0] = sL;
    lowCutState[1] = sR;
    preDelayWrite = w;
}

void KovaReverb::FilterFrame(const float* h, float d1, float d2, float* sum, float* g)
{
    const int t = combTime;
    float o[kBankWidth];
    for (int i = 0; i < kBankWidth; ++i)
        o[i] = combBank[(size_t)i * kCombStride + ((t - combLength[i]) & (kCombLine - 1))];
    for (int c = 0; c < 2; ++c) {
        float s = 0.00001f;
        for (int i = 0; i < kCombs; ++i)
            s += o[c * kCombs + i];
        sum[c] = s;
    }
    // Four combs a vector: the same arithmetic as comb by comb.
    const __m128 d1v = _mm_set1_ps(d1), d2v = _mm_set1_ps(d2), fb = _mm_set1_ps(feedback);
    alignas(16) float w[kBankWidth];
    for (int q = 0; q < kBankWidth / 4; ++q) {
        const __m128 oq = _mm_setr_ps(o[4 * q], o[4 * q + 1], o[4 * q + 2], o[4 * q + 3]);
        const __m128 st = _mm_add_ps(_mm_mul_ps(d1v, oq), _mm_mul_ps(d2v, _mm_loadu_ps(combState + 4 * q)));
        _mm_storeu_ps(combState + 4 * q, st);
        _mm_store_ps(w + 4 * q, _mm_add_ps(_mm_mul_ps(st, fb), _mm_set1_ps(h[q / 2])));
    }
    for (int i = 0; i < kBankWidth; ++i)
        combBank[(size_t)i * kCombStride + t] = w[i];
    if (t < kEdge)
        for (int i = 0; i < kBankWidth; ++i)
            combBank[(size_t)i * kCombStride + kCombLine + t] = w[i];
    combTime = (t + 1) & (kCombLine - 1);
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
}

void KovaReverb::processReplacing(float** inputs, float** outputs, VstInt32 sampleFrames)
{
    if (sampleFrames < 1 || !outputs || !outputs[0] || !outputs[1])
        return;
    static const float silence[kSpan] = {};
    float* outL = outputs[0];
    float* outR = outputs[1];

    const float d1 = 0.5f + 0.5f * damping;
    const float d2 = 1.0f - d1;
    const __m128 d1v = _mm_set1_ps(d1), d2v = _mm_set1_ps(d2);
    __m128 peak = _mm_setr_ps(peakLeft, peakRight, 0.0f, 0.0f);

    for (VstInt32 n = 0; n < sampleFrames;) {
        // A span of frames between control steps: every smoothed value holds still.
        const int span = ControlSpan(sampleFrames - n < kSpan ? sampleFrames - n : kSpan);
        alignas(16) float x[2][kSpan], h[2][kSpan];
        InputFrames(inputs && inputs[0] ? inputs[0] + n : silence, inputs && inputs[1] ? inputs[1] + n : silence,
                    span, x, h);
        const int frames4 = span & ~3;
        if (frames4 > 0) {
            __m128 hv[2][kSpan];
            for (int c = 0; c < 2; ++c)
                for (int k = 0; k < frames4; ++k)
                    hv[c][k] = _mm_set1_ps(h[c][k]);

            // Combs, four frames at a time: each line's four outputs load as a vector (frames in
            // lanes) and add to the sums in comb order; transposed, a group of four combs steps
            // its filters frame by frame (combs in lanes); transposed back, the new values store.
            alignas(16) float sums[2][kSpan];
            for (int c = 0; c < 2; ++c)
                for (int k = 0; k < frames4; ++k)
                    sums[c][k] = 0.00001f;
            const int t0 = combTime;
            const __m128 fb = _mm_set1_ps(feedback);
            for (int q = 0; q < kBankWidth / 4; ++q) {
                const int c = q / 2;
                float* line[4];
                const float* read[4];
                for (int j = 0; j < 4; ++j) {
                    line[j] = combBank + (size_t)(4 * q + j) * kCombStride;
                    read[j] = line[j] + ((t0 - combLength[4 * q + j]) & (kCombLine - 1));
                }
                __m128 st = _mm_loadu_ps(combState + 4 * q);
                for (int k = 0; k < frames4; k += 4) {
                    __m128 o0 = _mm_loadu_ps(read[0] + k), o1 = _mm_loadu_ps(read[1] + k);
                    __m128 o2 = _mm_loadu_ps(read[2] + k), o3 = _mm_loadu_ps(read[3] + k);
                    _mm_store_ps(sums[c] + k,
                                 _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_load_ps(sums[c] + k), o0), o1), o2), o3));
                    _MM_TRANSPOSE4_PS(o0, o1, o2, o3);
                    st = _mm_add_ps(_mm_mul_ps(d1v, o0), _mm_mul_ps(d2v, st));
                    __m128 w0 = _mm_add_ps(_mm_mul_ps(st, fb), hv[c][k]);
                    st = _mm_add_ps(_mm_mul_ps(d1v, o1), _mm_mul_ps(d2v, st));
                    __m128 w1 = _mm_add_ps(_mm_mul_ps(st, fb), hv[c][k + 1]);
                    st = _mm_add_ps(_mm_mul_ps(d1v, o2), _mm_mul_ps(d2v, st));
                    __m128 w2 = _mm_add_ps(_mm_mul_ps(st, fb), hv[c][k + 2]);
                    st = _mm_add_ps(_mm_mul_ps(d1v, o3), _mm_mul_ps(d2v, st));
                    __m128 w3 = _mm_add_ps(_mm_mul_ps(st, fb), hv[c][k + 3]);
                    _MM_TRANSPOSE4_PS(w0, w1, w2, w3);
                    _mm_storeu_ps(line[0] + t0 + k, w0);
                    _mm_storeu_ps(line[1] + t0 + k, w1);
                    _mm_storeu_ps(line[2] + t0 + k, w2);
                    _mm_storeu_ps(line[3] + t0 + k, w3);
                }
                _mm_storeu_ps(combState + 4 * q, st);
            }
            if (t0 + frames4 > kCombLine || t0 < kEdge)
                for (int i = 0; i < kBankWidth; ++i)
                    WrapLine(combBank + (size_t)i * kCombStride, kCombLine, t0, frames4);
            combTime = (t0 + frames4) & (kCombLine - 1);

            // All-passes (frames in lanes) and the output.
            const __m128 early4 = _mm_set1_ps(early), half = _mm_set1_ps(0.5f), scale = _mm_set1_ps(0.05f);
            const __m128 lvl = _mm_set1_ps(level), dr = _mm_set1_ps(dry), wt = _mm_set1_ps(wet);
            __m128 out[2][kSpan / 4];
            for (int c = 0; c < 2; ++c) {
                float* at[kAllPasses];
                for (int i = 0; i < kAllPasses; ++i)
                    at[i] = allPass[c][i].buffer + allPass[c][i].position;
                for (int k = 0; k < frames4; k += 4) {
                    const __m128 sum = _mm_load_ps(sums[c] + k);
                    __m128 g = sum;
                    for (int i = 0; i < kAllPasses; ++i) {
                        const __m128 ao = _mm_loadu_ps(at[i] + k);
                        _mm_storeu_ps(at[i] + k, _mm_add_ps(g, _mm_mul_ps(half, ao)));
                        g = _mm_sub_ps(ao, g);
                    }
                    const __m128 y = _mm_sub_ps(_mm_mul_ps(scale, g), _mm_mul_ps(early4, sum));
                    out[c][k / 4] = _mm_mul_ps(lvl, _mm_add_ps(_mm_mul_ps(dr, _mm_load_ps(x[c] + k)), _mm_mul_ps(wt, y)));
                }
                for (int i = 0; i < kAllPasses; ++i) {
                    AllPass& ap = allPass[c][i];
                    WrapLine(ap.buffer, ap.length, ap.position, frames4);
                    ap.position += frames4;
                    if (ap.position >= ap.length)
                        ap.position -= ap.length;
                }
            }
            for (int k = 0; k < frames4; k += 4) {
                const __m128 oL = out[0][k / 4], oR = out[1][k / 4];
                _mm_storeu_ps(outL + n + k, oL);
                _mm_storeu_ps(outR + n + k, oR);
                peak = KovaFx::TrackPeakFour(oL, oR, peak);
            }
        }

        // The frames left over, one at a time.
        for (int k = frames4; k < span; ++k) {
            const float hk[2] = {h[0][k], h[1][k]};
            float sum[2], g[2];
            FilterFrame(hk, d1, d2, sum, g);
            const float oL = level * (dry * x[0][k] + wet * (0.05f * g[0] - early * sum[0]));
            const float oR = level * (dry * x[1][k] + wet * (0.05f * g[1] - early * sum[1]));
            peak = KovaFx::TrackPeakPair(_mm_setr_ps(oL, oR, 0.0f, 0.0f), peak);
            outL[n + k] = oL;
            outR[n + k] = oR;
        }
        n += span;
    }
    peakLeft = _mm_cvtss_f32(peak);
    peakRight = _mm_cvtss_f32(_mm_shuffle_ps(peak, peak, 1));
}
