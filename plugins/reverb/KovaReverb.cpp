#include "plugins/reverb/KovaReverb.h"

#include "common/BoundedText.h"

#include <cmath>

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

KovaIdentity KovaReverb::Identity()
{
    KovaIdentity id;
    id.numPrograms = kNumPrograms;
    id.numParams = kNumParams;
    id.numInputs = 2;
    id.numOutputs = 2;
    id.uniqueID = VstFourCC('6', 'x', '3', '1');
    id.version = 1;
    id.flags = effFlagsCanReplacing | effFlagsProgramChunks;
    id.effectName = "Reverb (1.31)";
    id.vendor = "KOVA";
    id.product = "KOVA reverb";
    id.vendorVersion = 1;
    return id;
}

KovaReverb::KovaReverb(audioMasterCallback host)
    : KovaFxEffect(host, Identity(), kInitialValues, "-", kMix, kLevel)
{
    size_t total = 2 * (size_t)kPreDelaySize + 2 * kCombs * (size_t)kCombSize + 2 * kAllPasses * (size_t)kAllPassSize;
    memory.assign(total, 0.0f);
    float* p = memory.data();
    for (int c = 0; c < 2; ++c) {
        preDelayRing[c] = p;
        p += kPreDelaySize;
    }
    for (int c = 0; c < 2; ++c) {
        Channel& ch = channel[c];
        ch.lowCut = 0.0f;
        for (int i = 0; i < kCombs; ++i) {
            ch.combs[i] = Comb {p, kCombLength[c][i], 0, 0.0f};
            p += kCombSize;
        }
        for (int i = 0; i < kAllPasses; ++i) {
            ch.allPasses[i] = AllPass {p, kAllPassLength[c][i], 0};
            p += kAllPassSize;
        }
    }
    LoadFactoryBank(kFactoryBankId);
    setProgram(0);
}

KovaReverb::~KovaReverb() = default;

void KovaReverb::getParameterName(VstInt32 index, char* text)
{
    if (!text)
        return;
    CopyText(text, kParamTextSize, index >= 0 && index < kNumParams ? kParamNames[index] : "");
}

void KovaReverb::getParameterDisplay(VstInt32 index, char* text)
{
    if (!text)
        return;
    text[0] = 0;
    if (index < 0 || index >= kNumParams)
        return;
    float x = params[index];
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
    case kMix:
        KovaFx::FormatBipolar(text, kParamTextSize, x);
        break;
    case kLevel:
        KovaFx::FormatEffectLevelDb(text, kParamTextSize, x);
        break;
    case kMono:
        CopyText(text, kParamTextSize, x == 1.0f ? "on" : "off");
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
    float peakL = peakLeft, peakR = peakRight;
    float* ringL = preDelayRing[0];
    float* ringR = preDelayRing[1];

    for (VstInt32 n = 0; n < sampleFrames; ++n) {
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

        const int w = preDelayWrite;
        ringL[w] = x[0];
        ringR[w] = x[1];
        const int rd = (w - (int)preDelay) & (kPreDelaySize - 1);
        const float d[2] = {ringL[rd], ringR[rd]};
        preDelayWrite = (w + 1) & (kPreDelaySize - 1);

        const float fb = feedback;
        const float a = lowCutA, b = lowCutB;
        float y[2];
        for (int c = 0; c < 2; ++c) {
            Channel& ch = channel[c];
            ch.lowCut = a * ch.lowCut + b * d[c];
            const float h = d[c] - ch.lowCut;

            float sum = 0.00001f;
            for (int i = 0; i < kCombs; ++i) {
                Comb& cb = ch.combs[i];
                const float o = cb.buffer[cb.position];
                cb.state = d1 * o + d2 * cb.state;
                cb.buffer[cb.position] = cb.state * fb + h;
                if (++cb.position >= cb.length)
                    cb.position = 0;
                sum += o;
            }
            float g = sum;
            for (int i = 0; i < kAllPasses; ++i) {
                AllPass& ap = ch.allPasses[i];
                const float o = ap.buffer[ap.position];
                ap.buffer[ap.position] = g + 0.5f * o;
                if (++ap.position >= ap.length)
                    ap.position = 0;
                g = o - g;
            }
            y[c] = 0.05f * g - early * sum;
        }

        const float oL = level * (dry * x[0] + wet * y[0]);
        const float oR = level * (dry * x[1] + wet * y[1]);
        if (std::fabs(oL) > peakL)
            peakL = std::fabs(oL);
        if (std::fabs(oR) > peakR)
            peakR = std::fabs(oR);
        peakL *= KovaFx::kPeakDecay;
        peakR *= KovaFx::kPeakDecay;
        outL[n] = oL;
        outR[n] = oR;
    }
    peakLeft = peakL;
    peakRight = peakR;
}
