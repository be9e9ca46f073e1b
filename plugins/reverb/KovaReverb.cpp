#include "plugins/reverb/KovaReverb.h"

#include "common/BoundedText.h"

#include <algorithm>
#include <cmath>
#include <cstring>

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
    size_t total = 2 * (size_t)kPreDelaySize + (size_t)kBankRows * kBankWidth + 2 * kAllPasses * (size_t)kAllPassSize;
    memory.assign(total, 0.0f);
    float* p = memory.data();
    for (int c = 0; c < 2; ++c) {
        preDelayRing[c] = p;
        p += kPreDelaySize;
    }
    combBank = p;
    p += (size_t)kBankRows * kBankWidth;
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

typedef float Float4 __attribute__((vector_size(16)));

inline Float4 Load4(const float* p)
{
    Float4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline void Store4(float* p, Float4 v)
{
    std::memcpy(p, &v, sizeof v);
}

} // namespace

void KovaReverb::processReplacing(float** inputs, float** outputs, VstInt32 sampleFrames)
{
    if (sampleFrames < 1 || !outputs || !outputs[0] || !outputs[1])
        return;
    const float* inL = inputs ? inputs[0] : nullptr;
    const float* inR = inputs ? inputs[1] : nullptr;
    float* outL = outputs[0];
    float* outR = outputs[1];

    const float d1 = 0.5f + 0.5f * damping;
    const float d2 = 1.0f - d1;
    const Float4 d1v = {d1, d1, d1, d1};
    const Float4 d2v = {d2, d2, d2, d2};
    float peakL = peakLeft, peakR = peakRight;
    float* ringL = preDelayRing[0];
    float* ringR = preDelayRing[1];
    int w = preDelayWrite;
    float lowCut[2] = {lowCutState[0], lowCutState[1]};
    Float4 state[kBankWidth / 4];
    for (int j = 0; j < kBankWidth / 4; ++j)
        state[j] = Load4(combState + 4 * j);

    // The block runs in stretches in which no comb read, bank row or all-pass wraps, so every
    // filter walks its memory by a fixed stride.
    for (VstInt32 n = 0; n < sampleFrames;) {
        int run = std::min(sampleFrames - n, kBankRows - combTime);
        const float* combAt[kBankWidth];
        for (int i = 0; i < kBankWidth; ++i) {
            int row = (combTime - combLength[i]) & (kBankRows - 1);
            combAt[i] = combBank + (size_t)row * kBankWidth + i;
            run = std::min(run, kBankRows - row);
        }
        float* rowAt = combBank + (size_t)combTime * kBankWidth;
        float* allPassAt[2][kAllPasses];
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < kAllPasses; ++i) {
                const AllPass& ap = allPass[c][i];
                allPassAt[c][i] = ap.buffer + ap.position;
                run = std::min(run, ap.length - ap.position);
            }

        for (int k = 0; k < run; ++k, ++n) {
            ControlTick();
            DrainMidiFrame();

            const float l = inL ? inL[n] : 0.0f;
            const float r = inR ? inR[n] : 0.0f;
            float x[2];
            if (params[kMono] == 0.0f) {
                x[0] = l + KovaFx::kInputOffset;
                x[1] = r + KovaFx::kInputOffset;
            } else {
                x[0] = x[1] = 0.5f * l + 0.5f * r + KovaFx::kInputOffset;
            }

            ringL[w] = x[0];
            ringR[w] = x[1];
            const int rd = (w - (int)preDelay) & (kPreDelaySize - 1);
            const float d[2] = {ringL[rd], ringR[rd]};
            w = (w + 1) & (kPreDelaySize - 1);

            float h[2];
            for (int c = 0; c < 2; ++c) {
                lowCut[c] = lowCutA * lowCut[c] + lowCutB * d[c];
                h[c] = d[c] - lowCut[c];
            }

            // Combs: every comb's output, the sums in comb order, then the new bank row.
            const size_t stride = (size_t)k * kBankWidth;
            float o[kBankWidth];
            for (int i = 0; i < kBankWidth; ++i)
                o[i] = combAt[i][stride];
            float sum[2];
            for (int c = 0; c < 2; ++c) {
                float s = 0.00001f;
                for (int i = 0; i < kCombs; ++i)
                    s += o[c * kCombs + i];
                sum[c] = s;
            }
            const float fb = feedback;
            const Float4 fbv = {fb, fb, fb, fb};
            const Float4 hv[2] = {{h[0], h[0], h[0], h[0]}, {h[1], h[1], h[1], h[1]}};
            float* row = rowAt + stride;
            for (int j = 0; j < kBankWidth / 4; ++j) {
                state[j] = d1v * Load4(o + 4 * j) + d2v * state[j];
                Store4(row + 4 * j, state[j] * fbv + hv[j / 2]);
            }

            float y[2];
            for (int c = 0; c < 2; ++c) {
                float g = sum[c];
                for (int i = 0; i < kAllPasses; ++i) {
                    float* p = allPassAt[c][i] + k;
                    const float ao = *p;
                    *p = g + 0.5f * ao;
                    g = ao - g;
                }
                y[c] = 0.05f * g - early * sum[c];
            }

            const float oL = level * (dry * x[0] + wet * y[0]);
            const float oR = level * (dry * x[1] + wet * y[1]);
            KovaFx::TrackPeak(oL, peakL);
            KovaFx::TrackPeak(oR, peakR);
            outL[n] = oL;
            outR[n] = oR;
        }

        combTime = (combTime + run) & (kBankRows - 1);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < kAllPasses; ++i) {
                AllPass& ap = allPass[c][i];
                ap.position += run;
                if (ap.position >= ap.length)
                    ap.position = 0;
            }
    }

    for (int j = 0; j < kBankWidth / 4; ++j)
        Store4(combState + 4 * j, state[j]);
    lowCutState[0] = lowCut[0];
    lowCutState[1] = lowCut[1];
    preDelayWrite = w;
    peakLeft = peakL;
    peakRight = peakR;
}
