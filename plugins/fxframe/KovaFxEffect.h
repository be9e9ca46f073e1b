// What KovaReverb and KovaFlanger share: the parameter store, program records and chunks,
// program handling, the smoothed mix and level gains, the input offset and the peak meters.
#pragma once

#include "common/ConsistentCopy.h"
#include "common/SharedValue.h"
#include "plugins/framework/KovaEffect.h"

#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include <emmintrin.h>

// The effects' render loops are compiled twice: for SSE2, and with AVX's three-operand
// encodings of the same instructions (128-bit vectors, no fused multiply-add: the same results
// in fewer instructions). KOVA_FX_AVX marks the second copy, KOVA_FX_INLINE what both inline.
#if defined(__GNUC__) && (defined(__i386__) || defined(__x86_64__))
#define KOVA_FX_INLINE inline __attribute__((always_inline))
#if defined(__clang__)
#define KOVA_FX_AVX __attribute__((target("avx")))
#else
#define KOVA_FX_AVX __attribute__((target("avx,prefer-vector-width=128")))
#endif
#else
#define KOVA_FX_INLINE inline
#define KOVA_FX_AVX
#endif

namespace KovaFx {

// Whether the AVX copies run: on where the processor and the system support AVX.
extern bool avxKernels;
inline bool AvxKernels()
{
    return avxKernels;
}
// Off selects the SSE2 copies (tests compare both); on takes effect only where AVX is
// supported. Returns whether the AVX copies run.
bool SetAvxKernels(bool on);

// Value texts of the effects' parameters.
void FormatValue(char* text, size_t cap, float x);          // "%.2f" of x
void FormatBipolar(char* text, size_t cap, float x);        // "%.2f" of 2x - 1
void FormatEffectLevelDb(char* text, size_t cap, float x);  // "%.1fdB" of 30x - 15
void FormatPreDelayMs(char* text, size_t cap, float x);     // "%ims" of trunc(150x)
void FormatRoomSize(char* text, size_t cap, float x);       // "%.1fm2" of 500^x
void FormatLowCutHz(char* text, size_t cap, float x);       // "%iHz" of trunc(10 * 2000^x)
void FormatTimeMs(char* text, size_t cap, float x);         // "%.2fms" of 0.5 * 40^x
void FormatRateHz(char* text, size_t cap, float x);         // "%.2fHz" of 0.05 * 200^x

// Wet and dry gain targets of the Mix parameter h.
void MixGains(float h, float* wet, float* dry);
// Output level target of the Level parameter p: 32^(p - 0.5).
float LevelGain(float p);

constexpr float kInputOffset = 0.00001f;
constexpr float kPeakDecay = 0.9999f;
constexpr int kControlPeriod = 16;
constexpr float kSmoothing = 0.01f;

// The identity of a Kova effect: stereo in and out, replacing, program chunks, vendor "KOVA".
KovaIdentity EffectIdentity(VstInt32 numPrograms, VstInt32 numParams, VstInt32 uniqueID, const char* effectName,
                            const char* product, VstInt32 vendorVersion);

// One output frame's step of a peak meter: holds the largest level, then decays.
inline void TrackPeak(float out, float& peak)
{
    if (std::fabs(out) > peak)
        peak = std::fabs(out);
    peak *= kPeakDecay;
}

// TrackPeak on both channels at once: the meters in lanes 0 and 1 of peak, one frame's left
// and right output in lanes 0 and 1 of out.
inline __m128 TrackPeakPair(__m128 out, __m128 peak)
{
    return _mm_mul_ps(_mm_max_ps(_mm_andnot_ps(_mm_set1_ps(-0.0f), out), peak), _mm_set1_ps(kPeakDecay));
}

// TrackPeakPair for four frames in a row, their left and right outputs as vectors. Rounding
// is monotonic, so max(a, b) * decay == max(a * decay, b * decay): the meters become the larger
// of their value decayed four times and what the four frames leave, which does not wait on
// them; from one four to the next only the four decays wait on each other.
inline __m128 TrackPeakFour(__m128 left, __m128 right, __m128 peak)
{
    const __m128 sign = _mm_set1_ps(-0.0f), decay = _mm_set1_ps(kPeakDecay);
    const __m128 lo = _mm_andnot_ps(sign, _mm_unpacklo_ps(left, right)); // frames 0 and 1
    const __m128 hi = _mm_andnot_ps(sign, _mm_unpackhi_ps(left, right)); // frames 2 and 3
    // A frame that is not a number leaves the meters as they are, as in TrackPeakPair.
    __m128 left4 = _mm_mul_ps(_mm_max_ps(lo, _mm_setzero_ps()), decay);
    left4 = _mm_mul_ps(_mm_max_ps(_mm_movehl_ps(lo, lo), left4), decay);
    left4 = _mm_mul_ps(_mm_max_ps(hi, left4), decay);
    left4 = _mm_mul_ps(_mm_max_ps(_mm_movehl_ps(hi, hi), left4), decay);
    peak = _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(_mm_mul_ps(peak, decay), decay), decay), decay);
    return _mm_max_ps(left4, peak);
}

} // namespace KovaFx

class KovaFxEffect : public KovaEffect {
public:
    static constexpr int kMaxParams = 8;
    static constexpr int kFactoryBankId = 101;

    // Values any thread may store (automation on the audio thread, a bank on the host's thread).
    struct Program {
        kova::SharedFloat values[kMaxParams];
        char name[kProgramNameSize];
    };

    // initial: the values of a new program record (also what a non-number becomes);
    // paramNames: the parameters' names; initialName: the new record's name. mixIndex and
    // levelIndex name the Mix and Level parameters.
    KovaFxEffect(audioMasterCallback host, const KovaIdentity& identity, const float* initial,
                 const char* const* paramNames, const char* initialName, int mixIndex, int levelIndex);
    ~KovaFxEffect() override;

    // Checks the buffers, brings the render up to what was stored since the last block, then
    // renders with RenderFew, RenderSse2 or RenderAvx.
    void processReplacing(float** inputs, float** outputs, VstInt32 sampleFrames) override;
    void setSampleRate(float rate) override;
    // Parameters, programs and chunks are stored on whatever thread the host calls them: they
    // read back at once, and the next block sets the targets from them (a program: jumps to
    // them) before it renders.
    void setParameter(VstInt32 index, float value) override;
    float getParameter(VstInt32 index) override;
    void getParameterName(VstInt32 index, char* text) override;
    // Mix and Level texts here, every other parameter's from FormatParameter.
    void getParameterDisplay(VstInt32 index, char* text) override;
    VstInt32 getProgram() override { return storedProgram; }
    // One state of the values, whatever other threads store meanwhile.
    VstInt32 getChunk(void** data, bool isPreset) override;
    VstInt32 setChunk(void* data, VstInt32 byteSize, bool isPreset) override;

    // Preset and bank chunk sizes.
    VstInt32 PresetChunkSize() const { return numParams * (VstInt32)sizeof(float); }
    VstInt32 BankEntrySize() const { return (VstInt32)kProgramNameSize + PresetChunkSize(); }
    VstInt32 BankChunkSize() const { return numPrograms * BankEntrySize(); }

    // Meter levels (the editor reads and decays them on its own thread).
    float PeakLeft() const { return _mm_cvtss_f32(PeakPair()); }
    float PeakRight() const
    {
        const __m128 p = PeakPair();
        return _mm_cvtss_f32(_mm_shuffle_ps(p, p, 1));
    }
    void ScalePeaks(float k) { SetPeakPair(_mm_mul_ps(PeakPair(), _mm_set1_ps(k))); }

    const Program& StoredProgram(VstInt32 index) const { return programs[(size_t)index]; }
    float WetGain() const { return wet; }
    float DryGain() const { return dry; }
    float LevelGainNow() const { return level; }

    // Sets every target from the parameters and moves every smoothed value onto it.
    void UpdateCoefficients();

protected:
    // What the next block does first (audio thread): the targets of the parameters and program
    // stored since the last one. A constructor runs it after its setProgram.
    void ApplyStoredChanges();

    char* ProgramNameField(VstInt32 index) override;
    void ApplyProgram(VstInt32 index) override;
    void ExecuteMidiEvent(const unsigned char midiData[4]) override;

    // The engine recomputes the target that depends on parameter index.
    virtual void UpdateTarget(VstInt32 index) = 0;
    // Sets every engine target (UpdateCoefficients calls it before the smoothing step).
    virtual void UpdateAllTargets() = 0;
    // Moves every smoothed value (shared ones: SmoothShared) by the fraction k.
    virtual void SmoothParameters(float k) = 0;
    // The value text of parameter index (in range, neither Mix nor Level) at value x.
    virtual void FormatParameter(VstInt32 index, float x, char* text) = 0;
    // The render loops of blocks (outputs given, frames > 0): of fewer than four frames; of more,
    // as SSE2 and as its copy with AVX encodings (where KovaFx::AvxKernels()).
    virtual void RenderFew(float** inputs, float** outputs, int frames) = 0;
    virtual void RenderSse2(float** inputs, float** outputs, int frames) = 0;
    virtual void RenderAvx(float** inputs, float** outputs, int frames) = 0;
    // Editor hooks: a parameter changed; all parameters changed. Default: nothing. They may
    // run on the audio thread (a MIDI program change): store and mark dirty, draw nothing.
    virtual void ShowParameter(VstInt32 index, float value) { (void)index, (void)value; }
    virtual void ShowAllParameters() {}

    // The meters in lanes 0 and 1 of a vector (lanes 2 and 3 zero), for the render loops.
    __m128 PeakPair() const
    {
        const uint64_t bits = peaks.load(std::memory_order_relaxed);
        return _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(&bits)));
    }
    void SetPeakPair(__m128 peak)
    {
        uint64_t bits;
        _mm_storel_epi64(reinterpret_cast<__m128i*>(&bits), _mm_castps_si128(peak));
        peaks.store(bits, std::memory_order_relaxed);
    }

    // Level, wet and dry targets from the Mix and Level parameters.
    void UpdateLevel();
    void SmoothShared(float k)
    {
        level += k * (levelTarget - level);
        wet += k * (wetTarget - wet);
        dry += k * (dryTarget - dry);
    }
    // A parameter value from outside: 0..1, a non-number becomes the initial value.
    float Sanitize(VstInt32 index, float value) const;

    // Per-frame step 1: counts frames and runs a smoothing step every 16th.
    inline void ControlTick()
    {
        if (++controlCounter >= KovaFx::kControlPeriod) {
            controlCounter = 0;
            SmoothParameters(KovaFx::kSmoothing);
        }
    }

    // Steps 1 and 2 (control tick, MIDI drain) of the next frame and of every following frame,
    // up to maxFrames in all, in which they change nothing. Returns how many frames render
    // with the values held now.
    int ControlSpan(int maxFrames)
    {
        ControlTick();
        DrainMidiFrame();
        int quiet = KovaFx::kControlPeriod - 1 - controlCounter;
        if (quiet > maxFrames - 1)
            quiet = maxFrames - 1;
        quiet = SkipQuietMidiFrames(quiet);
        controlCounter += quiet;
        return 1 + quiet;
    }

    // Any thread stores them; the audio thread sets the targets from them.
    kova::SharedFloat params[kMaxParams];
    float initialValues[kMaxParams] = {};
    std::vector<Program> programs;
    const char* const* paramNames;
    int mixIndex;
    int levelIndex;

    int controlCounter = 0;
    // The two meters' floats in one word, left in the low half: the editor's thread decays them
    // while the audio thread renders.
    std::atomic<uint64_t> peaks{0};
    float wet = 0.0f, wetTarget = 0.0f;
    float dry = 0.0f, dryTarget = 0.0f;
    float level = 0.0f, levelTarget = 0.0f;

private:
    // The render loop that fits the block (outputs given, frames > 0).
    void RenderBlock(float** inputs, float** outputs, VstInt32 sampleFrames);
    void RenderAfterStoredChanges(float** inputs, float** outputs, VstInt32 sampleFrames);

    // The current program, that parameters are stored into.
    kova::SharedInt storedProgram{0};
    // Frames every store into params and programs, so that a chunk copies one state.
    kova::ConsistentCopy stores;
    // What was stored since the last block and is not applied yet: one bit per parameter, and
    // kPendingProgram for a program.
    static constexpr uint32_t kPendingProgram = 1u << 31;
    static_assert(kMaxParams < 31);
    std::atomic<uint32_t> pending{0};
};
