#include "plugins/flanger/KovaFlanger.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include <immintrin.h>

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
    // Each ring keeps a copy of its last value before its start and of its first two after its
    // end, so the four taps around any position load as one vector.
    memory.assign(2 * (size_t)kRingStride, 0.0f);
    ring[0] = memory.data() + 1;
    ring[1] = memory.data() + kRingStride + 1;
    LoadFactoryBank(kFactoryBankId);
    setProgram(0);
    // No host has the effect yet: nothing renders, the values are set up now.
    ApplyStoredChanges();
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

void KovaFlanger::resume()
{
    std::fill(memory.begin(), memory.end(), 0.0f);
    writeIndex = 0;
    lfoPhase = 0.0f;
    lfoStep = lfoStepSize;
    KovaFxEffect::resume();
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

namespace {

constexpr int kRingMask = KovaFlanger::kRingSize - 1;

// The read position of a tap delay samples behind w, within 0..kRingSize (a non-number reads 0).
inline float TapPosition(float delay, int w)
{
    float p = (float)w - delay;
    if (p < 0.0f) {
        p += (float)KovaFlanger::kRingSize;
        if (p < 0.0f) // only for delays beyond the ring
            p -= std::floor(p / (float)KovaFlanger::kRingSize) * (float)KovaFlanger::kRingSize;
    }
    if (!(p >= 0.0f) || p >= 2147483520.0f)
        p = 0.0f;
    return p;
}

} // namespace

float KovaFlanger::ReadDelayTap(float* ring, float input, float feedback, float delay, int w)
{
    const float p = TapPosition(delay, w);
    const int i = (int)p;
    const float f = p - (float)i;
    const int m = kRingMask;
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

namespace {

constexpr int kSpan = KovaFx::kControlPeriod;

// The degree-9 series of 2^r, |r| <= 0.5, highest power first: relative error below 2^-36.
constexpr double kExp2Series[10] = {1.0178086009239700e-07, 1.3215486790144310e-06, 1.5252733804059841e-05,
                                    1.5403530393381609e-04, 1.3333558146428443e-03, 9.6181291076284769e-03,
                                    5.5504108664821583e-02, 2.4022650695910072e-01, 6.9314718055994529e-01,
                                    1.0};

// 2^x for |x| <= 64, two at a time, in double: 2^k times the series of 2^r.
KOVA_FX_INLINE __m128d Exp2Double(__m128d t)
{
    const __m128d magic = _mm_set1_pd(6755399441055744.0); // 1.5 * 2^52: adding it rounds to an integer
    const __m128d shifted = _mm_add_pd(t, magic);
    const __m128d r = _mm_sub_pd(t, _mm_sub_pd(shifted, magic));
    __m128d p = _mm_set1_pd(kExp2Series[0]);
    for (int i = 1; i < 10; ++i)
        p = _mm_add_pd(_mm_mul_pd(p, r), _mm_set1_pd(kExp2Series[i]));
    // The low bits of shifted hold k: 2^k is (k + 1023) << 52.
    const __m128i scale = _mm_slli_epi64(_mm_add_epi64(_mm_castpd_si128(shifted), _mm_set1_epi64x(1023)), 52);
    return _mm_mul_pd(p, _mm_castsi128_pd(scale));
}

// Stores m, 2^exponent[0..3] (x) rounded from doubles whose low 32 bits are low, at out; where a
// double lies near a float rounding midpoint, the library's 2^x instead.
KOVA_FX_INLINE void StoreAsLibrary(const float* exponent, __m128 x, __m128i low, __m128 m, float* out)
{
    const __m128i lowBits = _mm_set1_epi32((1 << 29) - 1), midpoint = _mm_set1_epi32(1 << 28);
    const __m128i off = _mm_sub_epi32(_mm_and_si128(low, lowBits), midpoint);
    const __m128i sign = _mm_srai_epi32(off, 31);
    const __m128i distance = _mm_sub_epi32(_mm_xor_si128(off, sign), sign);
    const __m128 clear = _mm_and_ps(_mm_castsi128_ps(_mm_cmpgt_epi32(distance, _mm_set1_epi32(1 << 22))),
                                    _mm_cmple_ps(_mm_andnot_ps(_mm_set1_ps(-0.0f), x), _mm_set1_ps(64.0f)));
    _mm_storeu_ps(out, m);
    const int lanes = _mm_movemask_ps(clear);
    if (lanes != 0xF)
        for (int j = 0; j < 4; ++j)
            if (!(lanes & (1 << j)))
                out[j] = std::exp2(exponent[j]);
}

// m = 2^exponent[k], four at a time (count a multiple of 4), rounded to float exactly as
// std::exp2 rounds it. A double value farther than 2^22 of its units from a float rounding
// midpoint rounds to the same float as any exp2f accurate to better than 2^-30; near a
// midpoint (one in sixty) the library decides.
KOVA_FX_INLINE void Exp2AsLibrary(const float* exponent, float* m, int count)
{
    for (int k = 0; k < count; k += 4) {
        const __m128 x = _mm_loadu_ps(exponent + k);
        const __m128d e01 = Exp2Double(_mm_cvtps_pd(x));
        const __m128d e23 = Exp2Double(_mm_cvtps_pd(_mm_movehl_ps(x, x)));
        // The low 32 bits of each double, where the bits below float precision lie.
        const __m128i low = _mm_castps_si128(
            _mm_shuffle_ps(_mm_castpd_ps(e01), _mm_castpd_ps(e23), _MM_SHUFFLE(2, 0, 2, 0)));
        StoreAsLibrary(exponent + k, x, low, _mm_movelh_ps(_mm_cvtpd_ps(e01), _mm_cvtpd_ps(e23)), m + k);
    }
}

#if defined(__GNUC__) && (defined(__i386__) || defined(__x86_64__))
// Exp2AsLibrary with AVX: the four doubles of a four in one 256-bit vector.
KOVA_FX_AVX KOVA_FX_INLINE void Exp2AsLibraryWide(const float* exponent, float* m, int count)
{
    const __m128i bias = _mm_set1_epi64x(1023);
    const __m256d magic = _mm256_set1_pd(6755399441055744.0);
    for (int k = 0; k < count; k += 4) {
        const __m128 x = _mm_loadu_ps(exponent + k);
        const __m256d t = _mm256_cvtps_pd(x);
        const __m256d shifted = _mm256_add_pd(t, magic);
        const __m256d r = _mm256_sub_pd(t, _mm256_sub_pd(shifted, magic));
        __m256d p = _mm256_set1_pd(kExp2Series[0]);
        for (int i = 1; i < 10; ++i)
            p = _mm256_add_pd(_mm256_mul_pd(p, r), _mm256_set1_pd(kExp2Series[i]));
        const __m128i k01 = _mm_castpd_si128(_mm256_castpd256_pd128(shifted));
        const __m128i k23 = _mm_castpd_si128(_mm256_extractf128_pd(shifted, 1));
        const __m256d scale = _mm256_insertf128_pd(
            _mm256_castpd128_pd256(_mm_castsi128_pd(_mm_slli_epi64(_mm_add_epi64(k01, bias), 52))),
            _mm_castsi128_pd(_mm_slli_epi64(_mm_add_epi64(k23, bias), 52)), 1);
        const __m256d e = _mm256_mul_pd(p, scale);
        const __m128i low = _mm_castps_si128(_mm_shuffle_ps(_mm_castpd_ps(_mm256_castpd256_pd128(e)),
                                                            _mm_castpd_ps(_mm256_extractf128_pd(e, 1)),
                                                            _MM_SHUFFLE(2, 0, 2, 0)));
        StoreAsLibrary(exponent + k, x, low, _mm256_cvtpd_ps(e), m + k);
    }
}
#endif

// Read positions of taps delay[k] behind w + k, four at a time (count a multiple of 4): the
// ring index of s0 and the fraction, as TapPosition. Returns false when a tap reads one of the
// five values written just before it, so that four frames in a row cannot read before they write.
KOVA_FX_INLINE bool TapPositions(const float* delay, int w, int count, int* index, float* fraction)
{
    const __m128i mask = _mm_set1_epi32(kRingMask);
    const __m128 size = _mm_set1_ps((float)KovaFlanger::kRingSize), zero = _mm_setzero_ps();
    __m128i at = _mm_add_epi32(_mm_set1_epi32(w), _mm_setr_epi32(0, 1, 2, 3));
    int odd = 0, near = 0;
    for (int k = 0; k < count; k += 4, at = _mm_add_epi32(at, _mm_set1_epi32(4))) {
        const __m128i wk = _mm_and_si128(at, mask);
        __m128 q = _mm_sub_ps(_mm_cvtepi32_ps(wk), _mm_loadu_ps(delay + k));
        q = _mm_add_ps(q, _mm_and_ps(_mm_cmplt_ps(q, zero), size));
        odd |= _mm_movemask_ps(_mm_or_ps(_mm_cmpnge_ps(q, zero), _mm_cmpge_ps(q, _mm_set1_ps(2147483520.0f))));
        if (odd) {
            for (int j = 0; j < 4; ++j) {
                const float p = TapPosition(delay[k + j], (w + k + j) & kRingMask);
                const int i = (int)p;
                index[k + j] = i & kRingMask;
                fraction[k + j] = p - (float)i;
                const int behind = (w + k + j - index[k + j]) & kRingMask;
                near |= behind <= 5;
            }
            odd = 0;
            continue;
        }
        const __m128i i = _mm_cvttps_epi32(q);
        const __m128i ix = _mm_and_si128(i, mask);
        _mm_storeu_si128((__m128i*)(index + k), ix);
        _mm_storeu_ps(fraction + k, _mm_sub_ps(q, _mm_cvtepi32_ps(i)));
        const __m128i behind = _mm_and_si128(_mm_sub_epi32(wk, ix), mask);
        near |= _mm_movemask_epi8(_mm_cmplt_epi32(behind, _mm_set1_epi32(6)));
    }
    return !near;
}

// TapPositions for delays known to lie within 6..kRingSize - 8: no tap position needs more
// than one turn of the ring, none comes near the frames written with it.
KOVA_FX_INLINE void NearTapPositions(const float* delay, int w, int count, int* index, float* fraction)
{
    const __m128i mask = _mm_set1_epi32(kRingMask);
    const __m128 size = _mm_set1_ps((float)KovaFlanger::kRingSize), zero = _mm_setzero_ps();
    __m128i at = _mm_add_epi32(_mm_set1_epi32(w), _mm_setr_epi32(0, 1, 2, 3));
    for (int k = 0; k < count; k += 4, at = _mm_add_epi32(at, _mm_set1_epi32(4))) {
        __m128 q = _mm_sub_ps(_mm_cvtepi32_ps(_mm_and_si128(at, mask)), _mm_loadu_ps(delay + k));
        q = _mm_add_ps(q, _mm_and_ps(_mm_cmplt_ps(q, zero), size));
        const __m128i i = _mm_cvttps_epi32(q);
        _mm_storeu_si128((__m128i*)(index + k), _mm_and_si128(i, mask));
        _mm_storeu_ps(fraction + k, _mm_sub_ps(q, _mm_cvtepi32_ps(i)));
    }
}

// The tap positions of a span of count frames (a multiple of four) from w, for delays baseDelay
// times and over 2^exponent[k]. Returns whether the taps may read and write four frames at a
// time (as TapPositions).
KOVA_FX_INLINE bool SpanTaps(const float* exponent, float baseDelay, int w, int count, int* iL, int* iR, float* fL,
                             float* fR)
{
    float m[kSpan];
    Exp2AsLibrary(exponent, m, count);
    const __m128 base = _mm_set1_ps(baseDelay);
    alignas(16) float delayL[kSpan], delayR[kSpan];
    const __m128 lo = _mm_set1_ps(6.0f), hi = _mm_set1_ps((float)(KovaFlanger::kRingSize - 8));
    __m128 inside = _mm_castsi128_ps(_mm_set1_epi32(-1));
    for (int k = 0; k < count; k += 4) {
        const __m128 mk = _mm_loadu_ps(m + k);
        const __m128 dL = _mm_mul_ps(base, mk), dR = _mm_div_ps(base, mk);
        _mm_store_ps(delayL + k, dL);
        _mm_store_ps(delayR + k, dR);
        inside = _mm_and_ps(inside, _mm_and_ps(_mm_and_ps(_mm_cmpge_ps(dL, lo), _mm_cmple_ps(dL, hi)),
                                               _mm_and_ps(_mm_cmpge_ps(dR, lo), _mm_cmple_ps(dR, hi))));
    }
    if (_mm_movemask_ps(inside) == 0xF) {
        NearTapPositions(delayL, w, count, iL, fL);
        NearTapPositions(delayR, w, count, iR, fR);
        return true;
    }
    const bool left4 = TapPositions(delayL, w, count, iL, fL);
    return TapPositions(delayR, w, count, iR, fR) && left4;
}

// The four-point cubic of ReadDelayTap and its clamp, lane by lane.
KOVA_FX_INLINE __m128 Cubic(__m128 sm1, __m128 s0, __m128 s1, __m128 s2, __m128 f)
{
    const __m128 half = _mm_set1_ps(0.5f), top = _mm_set1_ps(10.0f);
    const __m128 a = _mm_mul_ps(half, _mm_sub_ps(s1, sm1));
    const __m128 b = _mm_sub_ps(_mm_add_ps(_mm_sub_ps(sm1, _mm_mul_ps(_mm_set1_ps(2.5f), s0)),
                                           _mm_mul_ps(_mm_set1_ps(2.0f), s1)),
                                _mm_mul_ps(half, s2));
    const __m128 c = _mm_add_ps(_mm_mul_ps(_mm_set1_ps(1.5f), _mm_sub_ps(s0, s1)), _mm_mul_ps(half, _mm_sub_ps(s2, sm1)));
    const __m128 y = _mm_add_ps(s0, _mm_mul_ps(f, _mm_add_ps(a, _mm_mul_ps(f, _mm_add_ps(b, _mm_mul_ps(f, c))))));
    const __m128 below = _mm_cmplt_ps(y, top); // false for a non-number
    return _mm_max_ps(_mm_or_ps(_mm_and_ps(below, y), _mm_andnot_ps(below, top)), _mm_set1_ps(-10.0f));
}

// Writes v at w of a guarded ring.
KOVA_FX_INLINE void WriteRing(float* ring, int w, float v)
{
    ring[w] = v;
    if (w >= kRingMask)
        ring[-1] = v;
    else if (w < 2)
        ring[KovaFlanger::kRingSize + w] = v;
}

// Stores v at w of a guarded ring, four frames.
KOVA_FX_INLINE void WriteFour(float* ring, int w, __m128 v)
{
    if (w >= 2 && w <= KovaFlanger::kRingSize - 5) {
        _mm_storeu_ps(ring + w, v);
    } else {
        alignas(16) float lanes[4];
        _mm_store_ps(lanes, v);
        for (int j = 0; j < 4; ++j)
            WriteRing(ring, (w + j) & kRingMask, lanes[j]);
    }
}

// ReadDelayTap for four frames in a row of one ring, starting at w: reads all four, then
// writes them. Returns the four taps.
KOVA_FX_INLINE __m128 TapFour(float* ring, const int* index, const float* fraction, __m128 x, __m128 fb,
                              int w)
{
    __m128 sm1 = _mm_loadu_ps(ring + index[0] - 1);
    __m128 s0 = _mm_loadu_ps(ring + index[1] - 1);
    __m128 s1 = _mm_loadu_ps(ring + index[2] - 1);
    __m128 s2 = _mm_loadu_ps(ring + index[3] - 1);
    _MM_TRANSPOSE4_PS(sm1, s0, s1, s2);
    const __m128 y = Cubic(sm1, s0, s1, s2, _mm_loadu_ps(fraction));
    WriteFour(ring, w, _mm_add_ps(_mm_mul_ps(y, fb), x));
    return y;
}

// One frame of both channels in lanes 0 and 1: the taps at index and fraction, their writes at
// w and the output. Returns the peak meters.
KOVA_FX_INLINE __m128 TapFrame(float* left, float* right, float inL, float inR, int indexL, int indexR,
                               float fracL, float fracR, __m128 fb, __m128 lvl, __m128 dr, __m128 wt, int w,
                               float* outL, float* outR, __m128 peak)
{
    const __m128 x = _mm_add_ps(_mm_setr_ps(inL, inR, 0.0f, 0.0f), _mm_set1_ps(KovaFx::kInputOffset));
    const __m128 vL = _mm_loadu_ps(left + indexL - 1);
    const __m128 vR = _mm_loadu_ps(right + indexR - 1);
    const __m128 lo = _mm_unpacklo_ps(vL, vR); // s-1 and s0 of both
    const __m128 hi = _mm_unpackhi_ps(vL, vR); // s1 and s2 of both
    const __m128 y =
        Cubic(lo, _mm_movehl_ps(lo, lo), hi, _mm_movehl_ps(hi, hi), _mm_setr_ps(fracL, fracR, 0.0f, 0.0f));
    const __m128 v = _mm_add_ps(_mm_mul_ps(y, fb), x);
    WriteRing(left, w, _mm_cvtss_f32(v));
    WriteRing(right, w, _mm_cvtss_f32(_mm_shuffle_ps(v, v, 1)));
    const __m128 o = _mm_mul_ps(lvl, _mm_add_ps(_mm_mul_ps(dr, x), _mm_mul_ps(wt, y)));
    *outL = _mm_cvtss_f32(o);
    *outR = _mm_cvtss_f32(_mm_shuffle_ps(o, o, 1));
    return KovaFx::TrackPeakPair(o, peak);
}

#if defined(__GNUC__) && (defined(__i386__) || defined(__x86_64__))
// Cubic on eight lanes (AVX).
KOVA_FX_AVX KOVA_FX_INLINE __m256 CubicWide(__m256 sm1, __m256 s0, __m256 s1, __m256 s2, __m256 f)
{
    const __m256 half = _mm256_set1_ps(0.5f), top = _mm256_set1_ps(10.0f);
    const __m256 a = _mm256_mul_ps(half, _mm256_sub_ps(s1, sm1));
    const __m256 b = _mm256_sub_ps(_mm256_add_ps(_mm256_sub_ps(sm1, _mm256_mul_ps(_mm256_set1_ps(2.5f), s0)),
                                                 _mm256_mul_ps(_mm256_set1_ps(2.0f), s1)),
                                   _mm256_mul_ps(half, s2));
    const __m256 c = _mm256_add_ps(_mm256_mul_ps(_mm256_set1_ps(1.5f), _mm256_sub_ps(s0, s1)),
                                   _mm256_mul_ps(half, _mm256_sub_ps(s2, sm1)));
    const __m256 y =
        _mm256_add_ps(s0, _mm256_mul_ps(f, _mm256_add_ps(a, _mm256_mul_ps(f, _mm256_add_ps(b, _mm256_mul_ps(f, c))))));
    const __m256 below = _mm256_cmp_ps(y, top, _CMP_LT_OS); // false for a non-number
    return _mm256_max_ps(_mm256_or_ps(_mm256_and_ps(below, y), _mm256_andnot_ps(below, top)), _mm256_set1_ps(-10.0f));
}

KOVA_FX_AVX KOVA_FX_INLINE __m256 Pair(__m128 left, __m128 right)
{
    return _mm256_insertf128_ps(_mm256_castps128_ps256(left), right, 1);
}


// The four-frame taps of count frames (a multiple of four) from w: TapFour of both channels at
// once, the left in the low halves (AVX). Returns the peak meters.
KOVA_FX_AVX __m128 TapFoursWide(float* left, float* right, const float* inL, const float* inR, float* outL,
                                float* outR, const int* iL, const int* iR, const float* fL, const float* fR,
                                int count, int w, float feedback, float level, float dry, float wet, __m128 peak)
{
    const __m256 fb = _mm256_set1_ps(feedback), lvl = _mm256_set1_ps(level);
    const __m256 dr = _mm256_set1_ps(dry), wt = _mm256_set1_ps(wet);
    const __m128 offset = _mm_set1_ps(KovaFx::kInputOffset);
    for (int k = 0; k < count; k += 4) {
        __m256 r0 = Pair(_mm_loadu_ps(left + iL[k] - 1), _mm_loadu_ps(right + iR[k] - 1));
        __m256 r1 = Pair(_mm_loadu_ps(left + iL[k + 1] - 1), _mm_loadu_ps(right + iR[k + 1] - 1));
        __m256 r2 = Pair(_mm_loadu_ps(left + iL[k + 2] - 1), _mm_loadu_ps(right + iR[k + 2] - 1));
        __m256 r3 = Pair(_mm_loadu_ps(left + iL[k + 3] - 1), _mm_loadu_ps(right + iR[k + 3] - 1));
        // _MM_TRANSPOSE4_PS in both halves.
        const __m256 t0 = _mm256_unpacklo_ps(r0, r1), t1 = _mm256_unpacklo_ps(r2, r3);
        const __m256 t2 = _mm256_unpackhi_ps(r0, r1), t3 = _mm256_unpackhi_ps(r2, r3);
        const __m256 sm1 = _mm256_castpd_ps(_mm256_unpacklo_pd(_mm256_castps_pd(t0), _mm256_castps_pd(t1)));
        const __m256 s0 = _mm256_castpd_ps(_mm256_unpackhi_pd(_mm256_castps_pd(t0), _mm256_castps_pd(t1)));
        const __m256 s1 = _mm256_castpd_ps(_mm256_unpacklo_pd(_mm256_castps_pd(t2), _mm256_castps_pd(t3)));
        const __m256 s2 = _mm256_castpd_ps(_mm256_unpackhi_pd(_mm256_castps_pd(t2), _mm256_castps_pd(t3)));
        const __m256 y = CubicWide(sm1, s0, s1, s2, Pair(_mm_loadu_ps(fL + k), _mm_loadu_ps(fR + k)));
        const __m256 x =
            Pair(_mm_add_ps(_mm_loadu_ps(inL + k), offset), _mm_add_ps(_mm_loadu_ps(inR + k), offset));
        const __m256 v = _mm256_add_ps(_mm256_mul_ps(y, fb), x);
        const int wk = (w + k) & kRingMask;
        WriteFour(left, wk, _mm256_castps256_ps128(v));
        WriteFour(right, wk, _mm256_extractf128_ps(v, 1));
        const __m256 o = _mm256_mul_ps(lvl, _mm256_add_ps(_mm256_mul_ps(dr, x), _mm256_mul_ps(wt, y)));
        const __m128 oL = _mm256_castps256_ps128(o), oR = _mm256_extractf128_ps(o, 1);
        _mm_storeu_ps(outL + k, oL);
        _mm_storeu_ps(outR + k, oR);
        peak = KovaFx::TrackPeakFour(oL, oR, peak);
    }
    return peak;
}

// The tap positions of a span of count frames (a multiple of four) from w, for delays baseDelay
// times and over 2^exponent[k] (AVX): both channels in one 256-bit vector, the left in the low
// half. Returns whether the taps may read and write four frames at a time (as TapPositions).
KOVA_FX_AVX bool SpanTapsWide(const float* exponent, float baseDelay, int w, int count, int* iL, int* iR, float* fL,
                              float* fR)
{
    alignas(16) float m[kSpan];
    Exp2AsLibraryWide(exponent, m, count);
    const __m128 base = _mm_set1_ps(baseDelay);
    const __m256 lo = _mm256_set1_ps(6.0f), hi = _mm256_set1_ps((float)(KovaFlanger::kRingSize - 8));
    const __m256 size = _mm256_set1_ps((float)KovaFlanger::kRingSize), mask = _mm256_castsi256_ps(_mm256_set1_epi32(kRingMask));
    const __m128i mask4 = _mm_set1_epi32(kRingMask);
    alignas(16) float delayL[kSpan], delayR[kSpan];
    __m256 inside = _mm256_castsi256_ps(_mm256_set1_epi32(-1));
    for (int k = 0; k < count; k += 4) {
        const __m128 mk = _mm_load_ps(m + k);
        const __m128 dL = _mm_mul_ps(base, mk), dR = _mm_div_ps(base, mk);
        _mm_store_ps(delayL + k, dL);
        _mm_store_ps(delayR + k, dR);
        const __m256 d = Pair(dL, dR);
        inside = _mm256_and_ps(inside, _mm256_and_ps(_mm256_cmp_ps(d, lo, _CMP_GE_OS), _mm256_cmp_ps(d, hi, _CMP_LE_OS)));
        // NearTapPositions of both channels.
        const __m128 at = _mm_cvtepi32_ps(_mm_and_si128(_mm_add_epi32(_mm_set1_epi32(w + k), _mm_setr_epi32(0, 1, 2, 3)), mask4));
        __m256 q = _mm256_sub_ps(Pair(at, at), d);
        q = _mm256_add_ps(q, _mm256_and_ps(_mm256_cmp_ps(q, _mm256_setzero_ps(), _CMP_LT_OS), size));
        const __m256i i = _mm256_cvttps_epi32(q);
        const __m256 index = _mm256_and_ps(_mm256_castsi256_ps(i), mask);
        const __m256 fraction = _mm256_sub_ps(q, _mm256_cvtepi32_ps(i));
        _mm_storeu_ps((float*)(iL + k), _mm256_castps256_ps128(index));
        _mm_storeu_ps((float*)(iR + k), _mm256_extractf128_ps(index, 1));
        _mm_storeu_ps(fL + k, _mm256_castps256_ps128(fraction));
        _mm_storeu_ps(fR + k, _mm256_extractf128_ps(fraction, 1));
    }
    if (_mm256_movemask_ps(inside) == 0xFF)
        return true;
    const bool left4 = TapPositions(delayL, w, count, iL, fL);
    return TapPositions(delayR, w, count, iR, fR) && left4;
}
#endif

} // namespace

KOVA_FX_INLINE void KovaFlanger::Render(float** inputs, float** outputs, int sampleFrames, bool wide)
{
    static const float silence[kSpan] = {};
    float* const left = ring[0];
    float* const right = ring[1];
    __m128 peak = PeakPair();

    // The block in parts of up to kPart frames: first the control steps, the LFO, 2^x and the
    // tap positions of every span in the part, then the taps of every span, so that the long
    // chains of the first (LFO and 2^x) overlap from span to span.
    constexpr int kPart = 64;
    struct Plan {
        int frames;
        bool four; // the taps may read and write four frames at a time
        float feedback, level, dry, wet;
    };
    Plan plan[kPart];
    alignas(16) int indexL[kPart + kSpan], indexR[kPart + kSpan];
    alignas(16) float fracL[kPart + kSpan], fracR[kPart + kSpan];

    for (int n = 0; n < sampleFrames;) {
        const int part = sampleFrames - n < kPart ? sampleFrames - n : kPart;
        int spans = 0;
        int w0 = writeIndex;
        for (int done = 0; done < part;) {
            // A span of frames between control steps: every smoothed value holds still.
            const int span = ControlSpan(part - done < kSpan ? part - done : kSpan);

            // The LFO frame by frame.
            const int count = (span + 3) & ~3;
            alignas(16) float exponent[kSpan];
            const float up = lfoStepSize, down = -lfoStepSize, dep = depth;
            float phase = lfoPhase, step = lfoStep;
            for (int k = 0; k < span; ++k) {
                phase += step;
                exponent[k] = dep * phase;
            }
            // The phase moves one way until it reaches a turning point; a span that reaches one
            // runs again frame by frame.
            if (!(step > 0.0f ? phase < 1.0f : step < 0.0f && phase > -1.0f)) {
                phase = lfoPhase;
                step = lfoStep;
                for (int k = 0; k < span; ++k) {
                    phase += step;
                    if (phase >= 1.0f)
                        step = down;
                    else if (phase <= -1.0f)
                        step = up;
                    exponent[k] = dep * phase;
                }
            }
            lfoPhase = phase;
            lfoStep = step;

            // The tap positions: four frames at a time, or for a few frames one by one.
            int* const iL = indexL + done;
            int* const iR = indexR + done;
            float* const fL = fracL + done;
            float* const fR = fracR + done;
            bool four = false;
            if (span < 4) {
                for (int k = 0; k < span; ++k) {
                    const float mk = std::exp2(exponent[k]);
                    const float pL = TapPosition(baseDelay * mk, (w0 + k) & kRingMask);
                    const float pR = TapPosition(baseDelay / mk, (w0 + k) & kRingMask);
                    const int jL = (int)pL, jR = (int)pR;
                    iL[k] = jL & kRingMask;
                    iR[k] = jR & kRingMask;
                    fL[k] = pL - (float)jL;
                    fR[k] = pR - (float)jR;
                }
            } else {
                for (int k = span; k < count; ++k)
                    exponent[k] = 0.0f;
#if defined(__GNUC__) && (defined(__i386__) || defined(__x86_64__))
                if (wide)
                    four = SpanTapsWide(exponent, baseDelay, w0, count, iL, iR, fL, fR);
                else
#endif
                    four = SpanTaps(exponent, baseDelay, w0, count, iL, iR, fL, fR);
            }
            plan[spans++] = Plan {span, four, feedback, level, dry, wet};
            w0 = (w0 + span) & kRingMask;
            done += span;
        }

        int done = 0;
        for (int s = 0; s < spans; ++s) {
            const Plan& p = plan[s];
            const int span = p.frames;
            const float* inL = inputs && inputs[0] ? inputs[0] + n + done : silence;
            const float* inR = inputs && inputs[1] ? inputs[1] + n + done : silence;
            float* const outL = outputs[0] + n + done;
            float* const outR = outputs[1] + n + done;
            const int* const iL = indexL + done;
            const int* const iR = indexR + done;
            const float* const fL = fracL + done;
            const float* const fR = fracR + done;
            const int w = writeIndex;
            const __m128 fb = _mm_set1_ps(p.feedback);
            const __m128 lvl = _mm_set1_ps(p.level), dr = _mm_set1_ps(p.dry), wt = _mm_set1_ps(p.wet);
            const __m128 offset = _mm_set1_ps(KovaFx::kInputOffset);
            int k = 0;
#if defined(__GNUC__) && (defined(__i386__) || defined(__x86_64__))
            if (wide && p.four) {
                k = span & ~3;
                peak = TapFoursWide(left, right, inL, inR, outL, outR, iL, iR, fL, fR, k, w, p.feedback, p.level,
                                    p.dry, p.wet, peak);
            }
#endif
            while (k < span) {
                const int wk = (w + k) & kRingMask;
                if (p.four && span - k >= 4) {
                    const __m128 xL = _mm_add_ps(_mm_loadu_ps(inL + k), offset);
                    const __m128 xR = _mm_add_ps(_mm_loadu_ps(inR + k), offset);
                    const __m128 yL = TapFour(left, iL + k, fL + k, xL, fb, wk);
                    const __m128 yR = TapFour(right, iR + k, fR + k, xR, fb, wk);
                    const __m128 oL = _mm_mul_ps(lvl, _mm_add_ps(_mm_mul_ps(dr, xL), _mm_mul_ps(wt, yL)));
                    const __m128 oR = _mm_mul_ps(lvl, _mm_add_ps(_mm_mul_ps(dr, xR), _mm_mul_ps(wt, yR)));
                    _mm_storeu_ps(outL + k, oL);
                    _mm_storeu_ps(outR + k, oR);
                    peak = KovaFx::TrackPeakFour(oL, oR, peak);
                    k += 4;
                    continue;
                }
                // One frame.
                peak = TapFrame(left, right, inL[k], inR[k], iL[k], iR[k], fL[k], fR[k], fb, lvl, dr, wt, wk, outL + k,
                                outR + k, peak);
                ++k;
            }
            writeIndex = (w + span) & kRingMask;
            done += span;
        }
        n += part;
    }
    SetPeakPair(peak);
}

KOVA_FX_AVX void KovaFlanger::RenderAvx(float** inputs, float** outputs, int frames)
{
    Render(inputs, outputs, frames, true);
}

void KovaFlanger::RenderFew(float** inputs, float** outputs, int frames)
{
    float* const left = ring[0];
    float* const right = ring[1];
    __m128 peak = PeakPair();
    for (int k = 0; k < frames; ++k) {
        ControlSpan(1);
        lfoPhase += lfoStep;
        if (lfoPhase >= 1.0f)
            lfoStep = -lfoStepSize;
        else if (lfoPhase <= -1.0f)
            lfoStep = lfoStepSize;
        const float mk = std::exp2(depth * lfoPhase);
        const int w = writeIndex;
        const float pL = TapPosition(baseDelay * mk, w);
        const float pR = TapPosition(baseDelay / mk, w);
        const int iL = (int)pL, iR = (int)pR;
        peak = TapFrame(left, right, inputs && inputs[0] ? inputs[0][k] : 0.0f, inputs && inputs[1] ? inputs[1][k] : 0.0f,
                        iL & kRingMask, iR & kRingMask, pL - (float)iL, pR - (float)iR, _mm_set1_ps(feedback),
                        _mm_set1_ps(level), _mm_set1_ps(dry), _mm_set1_ps(wet), w, outputs[0] + k, outputs[1] + k,
                        peak);
        writeIndex = (w + 1) & kRingMask;
    }
    SetPeakPair(peak);
}

void KovaFlanger::RenderSse2(float** inputs, float** outputs, int frames)
{
    Render(inputs, outputs, frames, false);
}
