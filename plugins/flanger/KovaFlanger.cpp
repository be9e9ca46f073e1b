#include "plugins/flanger/KovaFlanger.h"

#include <cmath>

namespace {

const float kInitialValues[KovaFlanger::kNumParams] = {0.5f, 0.5f, 0.5f, 0.0f, 0.5f, 0.5f};
const char* const kParamNames[KovaFlanger::kNumParams] = {"Time", "Rate", "Depth", "Feedback", "Mix", "Level"};
// The longest base delay we keep; far beyond any real rate, keeps the read position finite.
constexpr float kDelayLimit = 1.0e9f;

} // namespace

KovaFlanger::KovaFlanger(audioMasterCallback host)
    : KovaFxEffect(host,
                   KovaFx::EffectIdentity(kNumPrograms, kNumParams, VstFourCC('1', '2', '8', '3'), "Flanger (1.31)",
                                          "KOVA flanger", 0), // vendor version 0: the base class's answer
                   kInitialValues, kParamNames, "--------", kMix, kLevel)
{
    for (int i = 0; i < kNumParams; ++i)
        params[i] = kInitialValues[i];
    memory.assign(2 * (size_t)kRingSize, 0.0f);
    ring[0] = memory.data();
    ring[1] = memory.data() + kRingSize;
    LoadFactoryBank(kFactoryBankId);
    setProgram(0);
}

KovaFlanger::~KovaFlanger() = default;

void KovaFlanger::FormatParameter(VstInt32 index, float x, char* text)
{
    switch (index) {
    case kTime:
        KovaFx::FormatTimeMs(text, kParamTextSize, x);
        break;
    case kRate:
        KovaFx::FormatRateHz(text, kParamTextSize, x);
        break;
    case kDepth:
    case kFeedback:
        KovaFx::FormatValue(text, kParamTextSize, x);
        break;
    default:
        break;
    }
}

void KovaFlanger::UpdateDelayTime()
{
    float d = 0.0005f * std::pow(40.0f, params[kTime]) * sampleRate;
    baseDelayTarget = d < kDelayLimit ? d : kDelayLimit;
}

void KovaFlanger::UpdateLfoRate()
{
    float s = 4.0f * 0.05f * std::pow(200.0f, params[kRate]) / sampleRate;
    lfoStep = s;
    lfoStepSize = s;
}

void KovaFlanger::UpdateTarget(VstInt32 index)
{
    switch (index) {
    case kTime:
        UpdateDelayTime();
        break;
    case kRate:
        UpdateLfoRate();
        break;
    case kDepth:
        depthTarget = params[kDepth];
        break;
    case kFeedback:
        feedbackTarget = params[kFeedback];
        break;
    case kMix:
    case kLevel:
        UpdateLevel();
        break;
    default:
        break;
    }
}

void KovaFlanger::UpdateAllTargets()
{
    UpdateDelayTime();
    UpdateLfoRate();
    depthTarget = params[kDepth];
    feedbackTarget = params[kFeedback];
}

void KovaFlanger::SmoothParameters(float k)
{
    SmoothShared(k);
    baseDelay += k * (baseDelayTarget - baseDelay);
    depth += k * (depthTarget - depth);
    feedback += k * (feedbackTarget - feedback);
}

float KovaFlanger::ReadDelayTap(float* ring, float input, float feedback, float delay, int w)
{
    float p = (float)w - delay;
    if (p < 0.0f) {
        p += (float)kRingSize;
        if (p < 0.0f) // only for delays beyond the ring
            p -= std::floor(p / (float)kRingSize) * (float)kRingSize;
    }
    if (!(p >= 0.0f) || p >= 2147483520.0f)
        p = 0.0f;
    const int i = (int)p;
    const float f = p - (float)i;
    const int m = kRingSize - 1;
    const float sm1 = ring[(i - 1) & m];
    const float s0 = ring[i & m];
    const float s1 = ring[(i + 1) & m];
    const float s2 = ring[(i + 2) & m];
    float y = s0 + f * (0.5f * (s1 - sm1) +
                        f * ((sm1 - 2.5f * s0 + 2.0f * s1 - 0.5f * s2) + f * (1.5f * (s0 - s1) + 0.5f * (s2 - sm1))));
    if (!(y < 10.0f))
        y = 10.0f;
    else if (y < -10.0f)
        y = -10.0f;
    ring[w] = y * feedback + input;
    return y;
}

void KovaFlanger::processReplacing(float** inputs, float** outputs, VstInt32 sampleFrames)
{
    if (sampleFrames < 1 || !outputs || !outputs[0] || !outputs[1])
        return;
    const float* inL = inputs ? inputs[0] : nullptr;
    const float* inR = inputs ? inputs[1] : nullptr;
    float* outL = outputs[0];
    float* outR = outputs[1];
    float peakL = peakLeft, peakR = peakRight;

    for (VstInt32 n = 0; n < sampleFrames; ++n) {
        ControlTick();
        DrainMidiFrame();

        const float xL = (inL ? inL[n] : 0.0f) + KovaFx::kInputOffset;
        const float xR = (inR ? inR[n] : 0.0f) + KovaFx::kInputOffset;

        lfoPhase += lfoStep;
        if (lfoPhase >= 1.0f)
            lfoStep = -lfoStepSize;
        else if (lfoPhase <= -1.0f)
            lfoStep = lfoStepSize;

        const float m = std::exp2(depth * lfoPhase);
        const float delayL = baseDelay * m;
        const float delayR = baseDelay / m;
        const float yL = ReadDelayTap(ring[0], xL, feedback, delayL, writeIndex);
        const float yR = ReadDelayTap(ring[1], xR, feedback, delayR, writeIndex);
        writeIndex = (writeIndex + 1) & (kRingSize - 1);

        const float oL = level * (dry * xL + wet * yL);
        const float oR = level * (dry * xR + wet * yR);
        KovaFx::TrackPeak(oL, peakL);
        KovaFx::TrackPeak(oR, peakR);
        outL[n] = oL;
        outR[n] = oR;
    }
    peakLeft = peakL;
    peakRight = peakR;
}
