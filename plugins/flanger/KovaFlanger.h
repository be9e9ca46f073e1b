// KovaFlanger: a short delay line with feedback per channel, its delay swept by a triangle LFO
// in opposite directions on the two channels, read with a four-point cubic.
#pragma once

#include "plugins/fxframe/KovaFxEffect.h"

class KovaFlanger : public KovaFxEffect {
public:
    enum Param { kTime, kRate, kDepth, kFeedback, kMix, kLevel, kNumParams };
    static constexpr int kNumPrograms = 16;
    static constexpr int kRingSize = 4096;
    static constexpr int kRingStride = kRingSize + 4; // a ring and its copied edges

    explicit KovaFlanger(audioMasterCallback host);
    ~KovaFlanger() override;

    // Switched on again: the delay rings start empty and the sweep at its start.
    void resume() override;

    // Reads the ring at delay samples behind w (four-point cubic, clamped to -10..10) and
    // writes y * feedback + input at w. Returns y.
    static float ReadDelayTap(float* ring, float input, float feedback, float delay, int w);

    float BaseDelayNow() const { return baseDelay; }
    float BaseDelayTarget() const { return baseDelayTarget; }
    float DepthNow() const { return depth; }
    float FeedbackNow() const { return feedback; }
    float LfoPhase() const { return lfoPhase; }
    float LfoStep() const { return lfoStep; }

protected:
    void UpdateTarget(VstInt32 index) override;
    void UpdateAllTargets() override;
    void SmoothParameters(float k) override;
    void FormatParameter(VstInt32 index, float x, char* text) override;
    void RenderFew(float** inputs, float** outputs, int frames) override;
    void RenderSse2(float** inputs, float** outputs, int frames) override;
    void RenderAvx(float** inputs, float** outputs, int frames) override;

private:
    // The block loop of RenderSse2 and RenderAvx; the latter (wide) computes 2^x four doubles a vector.
    void Render(float** inputs, float** outputs, int frames, bool wide);
    void UpdateDelayTime();
    void UpdateLfoRate();

    std::vector<float> memory;
    float* ring[2];
    int writeIndex = 0;
    float lfoPhase = 0.0f;
    float lfoStep = 0.0f;
    float lfoStepSize = 0.0f;
    float baseDelay = 0.0f, baseDelayTarget = 0.0f;
    float depth = 0.0f, depthTarget = 0.0f;
    float feedback = 0.0f, feedbackTarget = 0.0f;
};
