// The mixer's building blocks: the EQ band and its filter, the strip's gain and pan law, the
// recorder's sample conversion and the VstEvents block the render hands to each plug-in.
#pragma once

#include <cstdint>

#include "sdk/vst/vst2.h"

class CAudio;

// One biquad band with its state. Also the record of a strip's EQ hand-off queue, where only the
// six coefficients count.
struct CEqBand {
    int32_t band = 0; // 0 low, 1 middle, 2 high
    float a0 = 1.0f;  // as computed, not normalised
    float a1 = 0.0f, a2 = 0.0f;
    float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f;
    float inputHistory[2][2] = {};  // per channel: x[n-1], x[n-2]
    float outputHistory[2][2] = {}; // per channel: y[n-1], y[n-2]
    float fade[2] = {};             // wet amount per channel, 0..1
    float fadeTarget = 0.0f;        // the strip's eqOn

    // Clears the filter history, both fades and the fade target.
    void ClearState();
    // Takes the coefficients of another record; history and fades go on.
    void TakeCoefficients(const CEqBand& from);
};

enum EqType { kEqLowShelf = 0, kEqPeaking = 1, kEqHighShelf = 2, kEqBandPass = 3, kEqLowPass = 4 };

// Fills the band's six coefficients (the engine gives the sample rate; without one, 44100 Hz).
// Values that are not finite leave the band passing its input unchanged.
void CalcEqCoefficients(const CAudio* audio, CEqBand* band, int32_t type, float gain, float frequency,
                        float q);
// Filters two channels; in and out may be the same buffers.
void ProcessEqBand(CEqBand* band, float** in, float** out, int32_t frames);
// The three bands of a strip in series on two channels in place, sample by sample; gives what
// three ProcessEqBand calls in a row give.
void ProcessEqBands3(CEqBand* bands, float** io, int32_t frames);
// ProcessEqBands3 on two strips at once (their four channels in the lanes of one vector); gives
// what the two calls give.
void ProcessEqBands3Pair(CEqBand* first, float** firstIo, CEqBand* second, float** secondIo, int32_t frames);
// ProcessEqBands3 on count strips (bands[s] and io[s] of strip s), four at once where the wide
// kernels run; gives what the single calls give.
void ProcessEqBands3Group(CEqBand* const* bands, float** const* io, int count, int32_t frames);

// The mix's eight-lane (AVX) kernels, on when the processor has them. They compute exactly what
// the four-lane (SSE2) ones compute. SetWideMixKernels(false) keeps to the SSE2 ones; it returns
// whether the wide ones are on.
bool WideMixKernels();
bool SetWideMixKernels(bool on);

// Smoothing and metering constants of the mixer.
constexpr float kSilentGain = 1e-6f;
constexpr float kStripSmooth = 0.005f;
constexpr float kSendSmooth = 0.001f;
constexpr float kMeterDecay = 0.9999f;
constexpr float kBusClip = 0.99f;
constexpr float kSendActivity = 2e-5f;
constexpr int32_t kSendTailBlocks = 100;
constexpr float kDrumSendFloor = 2.1e-5f;
constexpr float kEqFadeFloor = 0.0001f;
constexpr int32_t kCpuLoadBlocks = 20;
// The drum machine's unique ID ("16cx").
constexpr VstInt32 kDrumMachineId = 0x31366378;

// Powers of the per-frame factors: [j] = factor^j for j = 0..16384. A one-pole glide
// g += (t - g) × k over frames is t + (g0 - t) × (1 - k)^(i + 1) at frame i, and a meter that
// takes max(v, a) × c each frame ends at the largest of v0 × c^N and a_i × c^(N - i).
const float* StripGlidePowers(); // 0.995
const float* SendGlidePowers();  // 0.999
const float* MeterDecayPowers(); // 0.9999
const float* MeterRisePowers();  // 1 / 0.9999: v_N = c^N × max(v0, a_i × c^-i)

// The strip's target gains for a level gain and a pan of -1..1: the far side falls to 0.25 at
// ±0.5 and to 0 at ±1; the near side stays at full gain.
void PanGains(float target, float pan, float& left, float& right);

// A bus sample as the recorder takes it: clamped to -1..1, then trunc(x × 32767.505859375 - 0.5).
int16_t RecorderSample(float x);

// The VstEvents block of one strip and block: room for both MIDI lists of a plug-in. Held by the
// engine and reused from block to block; valid until the plug-in's processing returned.
struct CVstEventBlock {
    static constexpr int kCapacity = 4000;
    VstEventsBlock<kCapacity> header;
    VstMidiEvent events[kCapacity];
};
