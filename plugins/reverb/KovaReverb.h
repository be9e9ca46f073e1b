// KovaReverb: pre-delay, one-pole low cut, eight parallel damped combs and four series
// all-passes per channel, mixed with the dry input.
#pragma once

#include "plugins/fxframe/KovaFxEffect.h"

class KovaReverb : public KovaFxEffect {
public:
    enum Param { kPreDelay, kSize, kDamp, kLowCut, kEarlyRef, kMix, kLevel, kMono, kNumParams };
    static constexpr int kNumPrograms = 48;
    static constexpr int kPreDelaySize = 32768;
    static constexpr int kCombSize = 8192;
    static constexpr int kAllPassSize = 4096;
    static constexpr int kCombs = 8;
    static constexpr int kAllPasses = 4;
    static const int kCombLength[2][kCombs];
    static const int kAllPassLength[2][kAllPasses];
    // Values each comb line and all-pass buffer copies after its end (see below).
    static constexpr int kEdge = KovaFx::kControlPeriod + 3;

    explicit KovaReverb(audioMasterCallback host);
    ~KovaReverb() override;

    // Switched on again: the rings, filters and positions start empty, as after construction.
    void resume() override;

    // Current smoothed values, for tests and the editor.
    float PreDelayNow() const { return preDelay; }
    float FeedbackNow() const { return feedback; }
    float DampingNow() const { return damping; }
    float EarlyNow() const { return early; }
    float LowCutNow() const { return lowCutA; }

protected:
    void UpdateTarget(VstInt32 index) override;
    void UpdateAllTargets() override;
    void SmoothParameters(float k) override;
    void FormatParameter(VstInt32 index, float x, char* text) override;
    void RenderFew(float** inputs, float** outputs, int frames) override;
    void RenderSse2(float** inputs, float** outputs, int frames) override;
    void RenderAvx(float** inputs, float** outputs, int frames) override;

private:
    // The block loop of RenderSse2 and RenderAvx; the latter (wide) renders fours with RenderFoursWide.
    void Render(float** inputs, float** outputs, int frames, bool wide);
    void UpdateLowCut();

    // The sixteen combs (left 0..7, right 8..15) share one write time: comb i writes its line at
    // time t and reads what it wrote kCombLength frames earlier. That is a ring of the comb's
    // length, read and written at one position. Every comb line and all-pass buffer keeps a copy
    // of its first kEdge values after its end, so a control span of frames loads and stores
    // without wrapping.
    static constexpr int kCombLine = 2048; // above the longest comb
    static constexpr int kCombStride = kCombLine + 32;
    static constexpr int kBankWidth = 2 * kCombs;
    struct AllPass {
        float* buffer;
        int length;
        int position;
    };

    // count frames, a multiple of four, four at a time: combs and all-passes step with frames in
    // lanes where their values are independent, the comb filters with combs in lanes.
    void RenderFours(const float* inL, const float* inR, float* outL, float* outR, int count, float d1, float d2,
                     __m128& peak);
    // RenderFours with both channels in one 256-bit vector, the left in its low half (AVX).
    void RenderFoursWide(const float* inL, const float* inR, float* outL, float* outR, int count, float d1,
                         float d2, __m128& peak);
    // Comb read positions and all-pass positions of a span: comb line i reads at read[i]
    // (and writes at combTime), all-pass i of channel c at at[c][i].
    void SpanLines(const float** read, float* (*at)[kAllPasses]) const;
    // Moves the comb time and the all-pass positions count (at most kEdge) frames on, after a
    // span stored count frames from them.
    void AdvanceLines(int count);
    struct Intake;
    // One frame (spans and leftovers shorter than four frames).
    void RenderFrame(float inL, float inR, float* outL, float* outR, float d1, float d2, __m128& peak);

    std::vector<float> memory; // every ring and buffer, cleared at construction
    float* preDelayRing[2];
    int preDelayWrite = 0;
    float* combBank = nullptr; // line i at combBank + i * kCombStride
    int combTime = 0;
    float combState[kBankWidth] = {};
    int combLength[kBankWidth] = {};
    float lowCutState[2] = {};
    AllPass allPass[2][kAllPasses];

    float preDelay = 0.0f, preDelayTarget = 0.0f;
    float feedback = 0.0f, feedbackTarget = 0.0f;
    float damping = 0.0f, dampingTarget = 0.0f;
    float early = 0.0f, earlyTarget = 0.0f;
    float lowCutA = 0.0f, lowCutATarget = 0.0f;
    float lowCutB = 0.0f, lowCutBTarget = 0.0f; // 1 - a
};
