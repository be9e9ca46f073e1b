/*
 * Turns MIDI notes and stored program values into stereo audio from a fixed set of voices.
 * Parameter changes go in two steps: Store calls write programs and live values, Apply calls
 * derive targets, rates and gains from them. At each control tick BeginFrame moves the active
 * voices towards their targets, and RenderSpan produces the frames between ticks with those values
 * held still. It renders voices in SSE2 groups of four, singly for noise, or frame by frame for
 * very short spans. Wave tables are shared by all engines; filter and octave tables belong to each
 * engine's sample rate.
 */
#include "plugins/synth/SynthEngine.h"

#include "common/BoundedText.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include <emmintrin.h>

#if defined(__GNUC__)
// Once a body is expanded at its call, a wave number passed as a constant removes the switch that
// would otherwise run for each sample.
#define KOVA_HOT inline __attribute__((always_inline))
#else
#define KOVA_HOT inline
#endif

namespace synth {

namespace {

constexpr float kN = (float)kTableSize;
// Close to the twelfth root of two, so raising it to a number of semitones gives a frequency
// ratio: the power of 12 is about 2.
constexpr float kSemitone = 1.0594631f;
constexpr float kTwoPi = 6.2831855f;
// Far above any audible pitch; keeps the phase arithmetic bounded for any setting.
constexpr float kMaxIncrement = 64.0f * kN;

// v below lo gives lo, above hi gives hi, anything else (a NaN too) itself; written so that it
// compiles to one maximum and one minimum instruction.
inline float Clamp(float v, float lo, float hi)
{
    // Operand order counts. Both comparisons are false for a NaN, so v survives, just as
    // _mm_max_ps(lo, v) and _mm_min_ps(hi, t) return their second operand in ClampLanes.
    const float t = lo > v ? lo : v;
    return hi < t ? hi : t;
}

// A DCO's wave setting as 0..4, or 5 for a number outside (no wave).
inline int WaveNumber(float setting)
{
    // Truncation puts the waves a quarter apart: 0.5 gives 2, 0.99 still gives 3 and 1.0 gives 4.
    const int w = (int)(4.0f * setting);
    return w >= 0 && w <= 4 ? w : 5;
}

inline int ClampIndex(double v)
{
    // The negated test sends a NaN to 0 too, and both limits are checked in double so that a huge
    // value does not reach the int conversion.
    if (!(v > 0.0))
        return 0;
    if (v >= (double)kTableMask)
        return kTableMask;
    return (int)v;
}

// One step of an envelope. Attack adds a constant until the level reaches 1, decay multiplies down
// to the sustain level, release multiplies towards the floor, and sustain leaves the level alone.
// The step that finds attack finished already applies the first decay factor, while the step that
// finds decay finished only changes the stage.
inline void StepEnvelope(Envelope& e, const EnvRates& r, float sustain)
{
    switch (e.stage) {
    case kAttack:
        if (e.level >= 1.0f) {
            e.stage = kDecay;
            e.level *= r.decay;
        } else {
            e.level += r.attack;
        }
        break;
    case kDecay:
        // The level is not set to sustain but rests at the first value at or below it. From 1.0
        // with a decay factor of 0.9 and a sustain of 0.5 it stops near 0.478.
        if (e.level <= sustain)
            e.stage = kSustain;
        else
            e.level *= r.decay;
        break;
    case kRelease: e.level *= r.release; break;
    default: break;
    }
    // The negated comparison catches a NaN as well. The floor is also the mark by which a voice
    // with its gate off counts as finished, so release has to land exactly on it.
    if (!(e.level >= kEnvFloor))
        e.level = kEnvFloor;
    else if (e.level > 1.0f)
        e.level = 1.0f;
}

inline float TriangleAt(const float* tri, float p)
{
    // Linear interpolation between two neighbouring entries; the mask lets the last entry blend
    // into the first. At p = 10.25 the result is tri[10] plus a quarter of the step to tri[11].
    int i0 = (int)p;
    float f = p - (float)i0;
    i0 &= kTableMask;
    int i1 = (i0 + 1) & kTableMask;
    return tri[i0] + f * (tri[i1] - tri[i0]);
}

// The pulse wave: two clipped, steep triangles half a width apart; the width glides to its target.
inline float PulseAt(const float* tri, Dco& d, float phase)
{
    // The width covers a thousandth of the remaining distance per sample, so a jump of the target
    // at a control tick is spread over many samples.
    d.pw += (d.pwTarget - d.pw) * 0.001f;
    // Multiplying by 100 before clipping leaves only a narrow slope around each zero crossing: the
    // edges are steep but still take a few table positions.
    const float g = Clamp(100.0f * TriangleAt(tri, phase), -1.0f, 1.0f);
    // The second triangle is read further on by an amount that grows as the width shrinks: a width
    // of 1 gives 8192 table positions, a width of 0.5 gives 12288.
    float h = phase + ((1.0f - d.pw) * 50.0f + 50.0f) * 163.84f;
    if (h >= kN)
        h -= kN;
    return g + Clamp(100.0f * TriangleAt(tri, h), -1.0f, 1.0f);
}

// Advances a phase by inc and brings it below N; returns true when it wrapped.
inline bool Advance(float& phase, float inc)
{
    float p = phase + inc;
    bool wrapped = false;
    if (p >= kN) {
        // p - N lies at or above 0; fmod gives below N or, for an infinity, a NaN.
        p -= kN;
        // One subtraction is enough while inc is below N. Larger increments, which VoiceControl
        // allows up to kMaxIncrement, need the fmod.
        if (p >= kN) {
            p = std::fmod(p, kN);
            if (!(p >= 0.0f))
                p = 0.0f;
        }
        wrapped = true;
    } else if (!(p >= 0.0f)) {
        // A negative sum or a NaN restarts the phase at zero, so the table indices made from it
        // stay valid.
        p = 0.0f;
    }
    phase = p;
    return wrapped;
}

int64_t SteadyMilliseconds(void*)
{
    using namespace std::chrono;
    // The added one keeps the stamp above zero even at the clock's start: NoteEvent passes over
    // voices whose startStamp is not below now, and that stamp is zero after a reset.
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count() + 1;
}

int CRandom(void*) { return std::rand(); }

void BuildShared(SharedTables* t)
{
    const float step = kTwoPi / kN;
    // The angle is summed in float, so its rounding is part of the table. Computing i * step
    // instead would change the samples slightly.
    float angle = 0.0f;
    for (int i = 0; i < kTableSize; ++i) {
        t->sine[i] = (float)std::sin((double)angle);
        angle += step;
    }
    for (int i = 0; i < kTableSize; ++i) {
        // The triangle starts at -1, reaches 1 at half the table and comes back down. At three
        // quarters v is 2 here and folds to 0.
        float v = 4.0f * (float)i / kN - 1.0f;
        if (v > 1.0f)
            v = 2.0f - v;
        t->triangle[i] = v;
    }
    // Table n holds harmonics 1 .. 2^(10-n) - 1; each table adds its harmonics to the next one's.
    std::vector<float> sum(kTableSize, 0.0f);
    // Going from the last table down, only new harmonics have to be summed: n = 9 gets harmonic 1,
    // n = 8 adds 2 and 3, n = 7 adds 4 to 7. sum carries the earlier ones along.
    int done = 0;
    for (int n = kSawTables - 1; n >= 0; --n) {
        int top = (1 << (10 - n)) - 1;
        for (int k = done + 1; k <= top; ++k) {
            const float inv = 1.0f / (float)k;
            // Stepping k entries per table position reads the k-th harmonic out of the one sine
            // table; the mask wraps the index.
            unsigned idx = 0;
            for (int i = 0; i < kTableSize; ++i) {
                sum[i] += t->sine[idx & kTableMask] * inv;
                idx += (unsigned)k;
            }
        }
        done = top;
        for (int i = 0; i < kTableSize; ++i)
            t->saw[n][i] = 0.6f * sum[i];
    }
    // Q values rise geometrically from 0.1 to just under 10, a factor of 100 spread evenly over
    // the table.
    float q = 0.1f;
    const float qmul = (float)std::pow(100.0, 1.0 / kTableSize);
    for (int i = 0; i < kTableSize; ++i) {
        t->q[i] = q;
        q *= qmul;
    }
    // Frequency ratio of note n to note 0. Note 12 gives about 2 and note 36 about 8, which is the
    // fixed factor used when a DCO does not follow the keyboard.
    for (int n = 0; n < 128; ++n)
        t->noteFactor[n] = std::pow(kSemitone, (float)n);
}

} // namespace

const SharedTables& GetSharedTables()
{
    // Static storage, filled once: nothing to free when the module unloads.
    static SharedTables tables;
    // The language runs a static initialiser once even if several threads arrive together, so the
    // tables are complete before a caller gets the reference.
    static const bool built = (BuildShared(&tables), true);
    (void)built;
    return tables;
}

KovaProgram::KovaProgram()
{
    for (int k = 0; k < kNumValues; ++k)
        values[k] = ProgramDefault(k);
    // The whole field is cleared, not just ended, because getChunk copies all its bytes into the
    // bank.
    std::memset(name, 0, sizeof(name));
    CopyText(name, "-");
}

// ---------------------------------------------------------------- construction and tables

SynthEngine::SynthEngine() : shared(GetSharedTables())
{
    clockFn = SteadyMilliseconds;
    randomFn = CRandom;
    // The order counts: the tables need the sample rate, and setProgram ends in UpdatePart, which
    // reads the tables for each voice's filter and LFOs.
    BuildTables();
    ResetVoices();
    setProgram(0);
}

void SynthEngine::SetClock(ClockFn fn, void* context)
{
    // A null function brings the default clock back; that one ignores its context.
    clockFn = fn ? fn : SteadyMilliseconds;
    clockContext = context;
}

void SynthEngine::SetRandom(RandomFn fn, void* context)
{
    randomFn = fn ? fn : CRandom;
    randomContext = context;
}

// Keeping 15 bits whatever the source returns puts Random() / 16384 - 1 between -1 and just below
// 1.
int SynthEngine::Random() { return randomFn(randomContext) & 0x7FFF; }
int64_t SynthEngine::Now() { return clockFn(clockContext); }

void SynthEngine::BuildTables()
{
    const double sr = sampleRate;
    octaveIndex.assign(kTableSize, 0);
    // octaveIndex picks the saw table for an increment of m positions per sample. m * d is its
    // frequency divided by 20 Hz, and the whole part of its base-2 logarithm plus one is the
    // table. 440 Hz gives a ratio of 22, a logarithm of 4.46 and table 5, whose highest harmonic,
    // 31, lies at 13640 Hz; table 4 would reach 27720 Hz.
    const double d = sr / kTableSize / 20.0;
    // Entry 0 keeps table 0, since the logarithm of zero has no finite value.
    for (int m = 1; m < kTableSize; ++m) {
        double o = std::trunc(std::log(m * d) / std::log(2.0)) + 1.0;
        octaveIndex[m] = (int)std::clamp(o, 0.0, 9.0);
    }
    filterSin.assign(kTableSize, 0.0f);
    filterCos.assign(kTableSize, 0.0f);
    const double w0 = 0.000142 * sr / 1311.0;
    // Angles climb geometrically by a factor of about 596 over the table, so equal distances in
    // the index are equal distances in pitch.
    const double lnr = std::log(1311.0 / 2.2) / kTableSize;
    // Above the Nyquist frequency the sections would turn unstable: stop just below it.
    const double wmax = 0.99 * 3.14159265358979;
    for (int j = 0; j < kTableSize; ++j) {
        double w = std::min(w0 * std::exp(lnr * j), wmax);
        // Half the sine is stored because the filter formulas use it in that form: divided by Q it
        // is alpha, and it is also the band-pass gain.
        filterSin[j] = (float)(0.5 * std::sin(w));
        filterCos[j] = (float)std::cos(w);
    }
    // Table positions per semitone: a semitone's share of the logarithm divided by the logarithm
    // gained per position. VoiceFilter uses it to turn semitones into an index.
    stepsPerSemitone = (float)((std::log(2.0) / 12.0) / lnr);
}

float SynthEngine::FilterOmega(int j) const
{
    j = std::clamp(j, 0, kTableMask);
    // Doubling the stored half sine restores the sine, and atan2 gives the right angle beyond a
    // quarter turn too, where the cosine is negative.
    return std::atan2(2.0f * filterSin[j], filterCos[j]);
}

void SynthEngine::setSampleRate(float rate)
{
    // Rates outside 1 kHz .. 1 MHz are not audio rates: ignore them.
    if (!(rate >= 1000.0f && rate <= 1000000.0f) || rate == sampleRate)
        return;
    sampleRate = rate;
    // The tables come first because UpdatePart reads them. It then recomputes the increments,
    // envelope rates and LFO steps, which all contain the sample rate.
    BuildTables();
    UpdatePart();
}

// ---------------------------------------------------------------- parameters and programs

float SynthEngine::Live(int kind) const
{
    // Mono mode has a member of its own, so it is answered before the array's range check.
    if (kind == kMonoMode)
        return liveMono;
    if (kind < 0 || kind >= kNumValues)
        return 0.0f;
    return live[kind];
}

// Stores and applies in one call, for a caller that may touch the voices. KovaSynth uses
// StoreParameter alone on host calls and applies the kinds later from the render code.
void SynthEngine::setParameter(int index, float value)
{
    StoreParameter(index, value);
    ApplyParameter(index);
}

void SynthEngine::StoreParameter(int index, float value)
{
    if (index < 0 || index >= kNumKinds)
        return;
    const float stored = StoredForm(index, value);
    // Writers of programs and live values take this object, and getChunk reads through the same
    // one, so a new writer needs it too.
    kova::ConsistentCopy::Writing writing(stores);
    // An edit goes into the current program as well as the live values, so selecting another
    // program and coming back keeps it.
    KovaProgram& p = programs[currentProgram];
    if (index == kMonoMode) {
        p.mono = stored;
        liveMono = stored;
        return;
    }
    p.values[index] = stored;
    live[index] = stored;
}

void SynthEngine::ApplyParameter(int index)
{
    if (index < 0 || index >= kNumKinds)
        return;
    if (index == kMonoMode) {
        // voicesMono is the mode the voices are playing in, liveMono the one asked for. A change
        // resets the voices because the two modes track held notes differently: one by each
        // voice's gate, the other by the note stack.
        if (liveMono != voicesMono) {
            voicesMono = liveMono;
            ResetVoices();
        }
        return;
    }
    Recompute(index);
}

// Maps a kind to the derived values that depend on it. Kinds that fall to default trigger nothing
// here; MakeTick, NoteOn and the span setup read many of those straight from the live values.
void SynthEngine::Recompute(int kind)
{
    switch (kind) {
    case kDco1Coarse: case kDco1Fine: case kDco1Keyboard: UpdateDco1Pitch(); break;
    case kDco2Coarse: case kDco2Fine: case kDco2Keyboard: UpdateDco2Pitch(); break;
    case kDco1OverDrive: UpdateDco1Drive(); break;
    case kDco2OverDrive: UpdateDco2Drive(); break;
    case kDcoMix: UpdateDcoMix(); break;
    case kDcoEnvAttack: case kDcoEnvDecay: case kDcoEnvSustain: case kDcoEnvRelease: UpdateDcoEnvelope(); break;
    case kFilterKeyboard: case kFilterType: case kFilterPente: case kFilterFrequency: case kFilterQ: UpdateFilter(); break;
    case kFilterEnvAttack: case kFilterEnvDecay: case kFilterEnvSustain: case kFilterEnvRelease:
        UpdateFilterEnvelope();
        break;
    case kLfo1Rate: UpdateLfo1Rate(); break;
    case kLfo1Depth: UpdateLfo1Depth(); break;
    case kLfo2Rate: UpdateLfo2Rate(); break;
    case kLfo2Depth: UpdateLfo2Depth(); break;
    case kOutEnvAttack: case kOutEnvDecay: case kOutEnvSustain: case kOutEnvRelease: UpdateOutputEnvelope(); break;
    case kOutLevel: case kOutBalance: UpdateLevel(); break;
    default: break;
    }
}

float SynthEngine::getParameter(int index) const
{
    if (index < 0 || index >= kNumKinds)
        return 0.0f;
    if (index == kMonoMode)
        return liveMono;
    // Routings read back in steps of a third, whatever value was stored: routing number 2 comes
    // back as 0.667.
    if (IsRoutingKind(index))
        return (float)RoutingNumber(live[index]) / 3.0f;
    return live[index];
}

void SynthEngine::getParameterName(int index, char* text, size_t cap) const
{
    CopyText(text, cap, ParameterName(index));
}

void SynthEngine::getParameterDisplay(int index, char* text, size_t cap) const
{
    FormatParameterDisplay(index, Live(index), text, cap);
}

void SynthEngine::setProgram(int program)
{
    if (StoreProgram(program))
        ApplyProgram();
}

bool SynthEngine::StoreProgram(int program)
{
    if (program < 0 || program >= kNumPrograms)
        return false;
    kova::ConsistentCopy::Writing writing(stores);
    currentProgram = program;
    const KovaProgram& p = programs[program];
    for (int k = 0; k < kNumValues; ++k)
        live[k] = p.values[k];
    // Only 0 and 1 reach liveMono here, so its exact comparison with voicesMono is sound.
    liveMono = p.mono > 0.5f ? 1.0f : 0.0f;
    return true;
}

void SynthEngine::ApplyProgram()
{
    if (liveMono != voicesMono) {
        voicesMono = liveMono;
        ResetVoices();
    }
    UpdatePart();
}

void SynthEngine::setProgramName(const char* name)
{
    kova::ConsistentCopy::Writing writing(stores);
    char* dst = programs[currentProgram].name;
    // Without this, the end of a longer old name would stay behind the new one and travel along in
    // a bank chunk.
    std::memset(dst, 0, kProgramNameSize);
    CopyText(dst, kProgramNameSize, name);
}

void SynthEngine::getProgramName(char* text, size_t cap) const
{
    // One byte more than the field supplies the end mark for a name that fills it completely.
    char name[kProgramNameSize + 1] = {};
    std::memcpy(name, programs[currentProgram].name, kProgramNameSize);
    CopyText(text, cap, name);
}

bool SynthEngine::getProgramNameIndexed(int index, char* text, size_t cap) const
{
    if (index < 0 || index >= kNumPrograms)
        return false;
    char name[kProgramNameSize + 1] = {};
    std::memcpy(name, programs[index].name, kProgramNameSize);
    CopyText(text, cap, name);
    return true;
}

// Recomputes everything derived from the live values. The voices' control values come last because
// they are worked out from the targets the earlier calls set. Without smoothing, drive, mix,
// gains, cutoff and Q go straight to their targets; pitch still glides by the glissando setting.
void SynthEngine::UpdatePart()
{
    UpdateDcoEnvelope();
    UpdateOutputEnvelope();
    UpdateFilterEnvelope();
    UpdateDco1Pitch();
    UpdateDco2Pitch();
    UpdateFilter();
    UpdateDco1Drive();
    UpdateDco2Drive();
    UpdateLfo1Rate();
    UpdateLfo2Rate();
    UpdateLevel();
    UpdateLfo1Depth();
    UpdateLfo2Depth();
    UpdateDcoMix();
    for (int v = 0; v < kVoices; ++v)
        UpdateVoiceControl(v, false);
}

// ---------------------------------------------------------------- chunks

namespace {

// Copying bytes needs no alignment at the target and writes the float in the machine's own byte
// order.
void PutFloat(uint8_t* at, float v)
{
    std::memcpy(at, &v, 4);
}

} // namespace

int SynthEngine::getChunk(void** data, bool isPreset)
{
    // The buffer is a member because the caller receives a pointer into it. The next call refills
    // it, so the pointer must not be used after that.
    chunk.assign(isPreset ? kPresetChunkSize : kBankChunkSize, 0);
    stores.Read([&] {
        if (isPreset) {
            // A preset holds the live state as getParameter reports it, with routings in thirds
            // and mono mode included. A bank holds the stored values unchanged.
            for (int k = 0; k < kNumKinds; ++k)
                PutFloat(chunk.data() + 4 * k, getParameter(k));
            return;
        }
        for (int p = 0; p < kNumPrograms; ++p) {
            // Each record is the name field, then the values in the order of their kinds, then the
            // mono value. setChunk reads the same layout.
            uint8_t* rec = chunk.data() + p * kBankRecordSize;
            const KovaProgram& prog = programs[p];
            std::memcpy(rec, prog.name, kProgramNameSize);
            for (int k = 0; k < kNumValues; ++k)
                PutFloat(rec + kProgramNameSize + 4 * k, prog.values[k]);
            PutFloat(rec + kProgramNameSize + kNumValues * 4, prog.mono);
        }
    });
    if (data)
        *data = chunk.data();
    return (int)chunk.size();
}

namespace {

float ReadFloat(const uint8_t* p)
{
    float v;
    std::memcpy(&v, p, 4);
    return v;
}

float OldDcoMix(float o12, float o31)
{
    if (!(o31 >= 0.02f))
        return 0.0f;
    if (!(o12 >= 0.02f))
        return 1.0f;
    if (o12 >= o31)
        return 0.5f * o31 / o12;
    return 1.0f - 0.5f * o12 / o31;
}

} // namespace

int SynthEngine::setChunk(const void* data, int size, bool isPreset)
{
    if (!data)
        return 0;
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    if (isPreset) {
        // The size has to match exactly; otherwise nothing is changed and the caller gets 0.
        if (size != kPresetChunkSize)
            return 0;
        float values[kNumKinds];
        std::memcpy(values, bytes, sizeof(values));
        // Through setParameter the voices follow at once. The bank forms below only replace the
        // stored programs and leave the live values as they are.
        for (int k = 0; k < kNumKinds; ++k)
            setParameter(k, values[k]);
        return 1;
    }
    kova::ConsistentCopy::Writing writing(stores);
    if (size == kBankChunkSize) {
        for (int p = 0; p < kNumPrograms; ++p) {
            const uint8_t* rec = bytes + p * kBankRecordSize;
            KovaProgram& prog = programs[p];
            std::memcpy(prog.name, rec, kProgramNameSize);
            // A name that fills the whole field loses its last byte to the end mark.
            prog.name[kProgramNameSize - 1] = 0;
            for (int k = 0; k < kNumValues; ++k)
                prog.values[k] = SanitizeStored(k, ReadFloat(rec + kProgramNameSize + 4 * k));
            prog.mono = SanitizeStored(kMonoMode, ReadFloat(rec + kProgramNameSize + kNumValues * 4));
        }
        return 1;
    }
    if (size == kOldBankChunkSize) {
        for (int p = 0; p < kNumPrograms; ++p) {
            const uint8_t* rec = bytes + p * kOldBankRecordSize;
            // An old record holds 69 floats in another order. Kinds 0 to 11 stand at their own
            // number, 13 to 24 and 32 to 57 are found six places further on, and 63 to 66 one
            // place further on. The remaining kinds get fixed values or come from single old
            // entries.
            float o[69];
            std::memcpy(o, rec + kProgramNameSize, sizeof(o));
            KovaProgram& prog = programs[p];
            std::memcpy(prog.name, rec, kProgramNameSize);
            prog.name[kProgramNameSize - 1] = 0;
            float v[kNumValues];
            for (int k = 0; k <= 11; ++k)
                v[k] = o[k];
            // 0.5 is neutral: MakeTick subtracts 0.5, so the DCO envelope leaves the pitch alone,
            // whatever values it is given below.
            v[kDco1EnvFreq] = 0.5f;
            v[kDco2EnvFreq] = 0.5f;
            for (int k = 13; k <= 24; ++k)
                v[k] = o[k + 6];
            v[kDcoSynchro] = 0.0f;
            v[kDcoEnvAttack] = 0.0f;
            v[kDcoMix] = OldDcoMix(o[12], o[31]);
            v[kDcoEnvDecay] = 0.2f;
            v[kDcoEnvSustain] = 0.2f;
            v[kDcoEnvRelease] = 0.3f;
            for (int k = 32; k <= 57; ++k)
                v[k] = o[k + 6];
            // Two groups of four envelope values compete for the one output envelope. The group of
            // the larger level wins: o[34] to o[37] if o[31] is larger, otherwise o[15] to o[18].
            const int env = o[12] < o[31] ? 34 : 15;
            for (int k = 0; k < 4; ++k)
                v[kOutEnvAttack + k] = o[env + k];
            v[kOutVelocity] = o[13];
            for (int k = 63; k <= 66; ++k)
                v[k] = o[k + 1];
            for (int k = 0; k < kNumValues; ++k)
                prog.values[k] = SanitizeStored(k, v[k]);
            prog.mono = SanitizeStored(kMonoMode, o[68]);
        }
        return 1;
    }
    return 0;
}

bool SynthEngine::ApplyFactoryImage(const uint8_t* image, size_t size)
{
    if (!image || size < (size_t)kFactoryHeaderSize)
        return false;
    // Header words are read with the highest byte first on any machine: bytes 01 02 03 04 give
    // 0x01020304.
    auto be = [&](size_t off) {
        return (uint32_t)image[off] << 24 | (uint32_t)image[off + 1] << 16 | (uint32_t)image[off + 2] << 8 |
               (uint32_t)image[off + 3];
    };
    const uint32_t magic = be(0);
    // The first word is accepted in either byte order; the other words checked here in one order
    // only.
    const bool ccnk = magic == 0x43636E4Bu || magic == 0x4B6E6343u;
    if (!ccnk || be(8) != 0x46424368u || be(12) != 1u || be(16) != 0x34353174u)
        return false;
    const uint32_t chunkSize = be(156);
    // size was checked against the header above, so the subtraction cannot wrap. Adding the header
    // to chunkSize instead could overflow where size_t has 32 bits.
    if (chunkSize > size - kFactoryHeaderSize)
        return false;
    return setChunk(image + kFactoryHeaderSize, (int)chunkSize, false) == 1;
}

// ---------------------------------------------------------------- derived values

void SynthEngine::DcoPitch(int which)
{
    // The DCO 2 kinds follow kDco2Wave in the same order as the DCO 1 kinds follow 0, so base plus
    // a DCO 1 kind names the matching setting of either DCO.
    const int base = which == 1 ? 0 : kDco2Wave;
    const float coarse = live[base + kDco1Coarse];
    const float fine = live[base + kDco1Fine];
    const float bend = live[base + kDco1PitchBend];
    // Coarse moves in whole semitones from -72 to 72, and fine adds up to one semitone either way.
    // Coarse 0.5 with fine 0.75 gives 0 + 0.5 semitones.
    const float semis = std::floor(144.0f * coarse) - 72.0f + (2.0f * fine - 1.0f);
    // The bend range is a whole number of semitones from -24 to 24, and a negative one turns the
    // wheel's direction round. A setting of 0.75 gives 12.
    const float range = std::floor(48.0f * bend) - 24.0f;
    // 1.1892071 is three semitones up and 0.015625 six octaves down. With a tuning of 440 Hz and
    // the other factors at 1 this is 8.18 Hz, the pitch of MIDI note 0, so noteFactor can be
    // applied to it directly.
    const float note0 =
        std::pow(kSemitone, range * pitchBend) * tuning * 1.1892071f * 0.015625f * std::pow(kSemitone, semis);
    const float inc = kN / sampleRate * note0;
    const bool keyboard = live[base + kDco1Keyboard] != 0.0f;
    if (which == 1)
        dco1Base = inc;
    else
        dco2Base = inc;
    // Writing to all voices lets held notes follow a change of pitch settings or bend. NoteOn
    // forms the same product from dco1Base or dco2Base for a new note.
    for (KovaVoice& v : voices) {
        Dco& d = which == 1 ? v.dco1 : v.dco2;
        d.incTarget = inc * (keyboard ? shared.noteFactor[v.note & 127] : 8.0f);
    }
}

void SynthEngine::UpdateDco1Pitch() { DcoPitch(1); }
void SynthEngine::UpdateDco2Pitch() { DcoPitch(2); }

void SynthEngine::UpdateDco1Drive()
{
    // The drive is exponential: a setting of 0 gives a gain of 1, 0.5 about 3.16 and 1 gives 10.
    const float t = std::pow(10.0f, live[kDco1OverDrive]);
    for (KovaVoice& v : voices)
        v.dco1.driveTarget = t;
}

void SynthEngine::UpdateDco2Drive()
{
    const float t = std::pow(10.0f, live[kDco2OverDrive]);
    for (KovaVoice& v : voices)
        v.dco2.driveTarget = t;
}

void SynthEngine::UpdateDcoMix()
{
    const float m = live[kDcoMix];
    float g1, g2;
    if (m > 0.5f) {
        // One DCO stays at full gain while the other falls in two straight pieces that meet at a
        // gain of 0.25. m = 0.6 gives g1 = 0.7, m = 0.75 gives 0.25 and m = 1 gives 0; at m = 0.5
        // both are at 1.
        g1 = m < 0.75f ? 2.5f - 3.0f * m : 1.0f - m;
        g2 = 1.0f;
    } else {
        g1 = 1.0f;
        g2 = m > 0.25f ? 3.0f * m - 0.5f : m;
    }
    for (KovaVoice& v : voices) {
        v.dco1.mixTarget = g1;
        v.dco2.mixTarget = g2;
    }
}

namespace {

EnvRates MakeRates(float a, float d, float r, float rate)
{
    EnvRates e;
    // rate is the number of steps per second. An attack setting from 0 to 1 takes 2 ms to 2 s for
    // the full climb, so setting 0 at 48000 steps per second needs 96 steps. Decay and release
    // fall to a hundredth of the starting level in 10 ms to 10 s.
    e.attack = (float)(1.0 / (std::pow(1000.0, a) * 0.002 * rate));
    e.decay = (float)std::exp(std::log(0.01) / (std::pow(1000.0, d) * 0.01 * rate));
    e.release = (float)std::exp(std::log(0.01) / (std::pow(1000.0, r) * 0.01 * rate));
    return e;
}

} // namespace

void SynthEngine::UpdateDcoEnvelope()
{
    dcoRates = MakeRates(live[kDcoEnvAttack], live[kDcoEnvDecay], live[kDcoEnvRelease], sampleRate);
}

void SynthEngine::UpdateFilterEnvelope()
{
    // This envelope is stepped by VoiceFilter at control ticks and not per sample, hence the lower
    // rate. The factor has to fit the control period, or the times would be off.
    filterRates =
        MakeRates(live[kFilterEnvAttack], live[kFilterEnvDecay], live[kFilterEnvRelease], 0.0625f * sampleRate);
}

void SynthEngine::UpdateOutputEnvelope()
{
    outRates = MakeRates(live[kOutEnvAttack], live[kOutEnvDecay], live[kOutEnvRelease], sampleRate);
}

void SynthEngine::UpdateFilter()
{
    for (int i = 0; i < kVoices; ++i) {
        voices[i].filter.cutoffTarget = live[kFilterFrequency];
        voices[i].filter.qTarget = live[kFilterQ];
        // The targets go in first because this call reads them. With smoothing on, cutoff and Q
        // cover a twentieth of the way now and the rest over the following ticks.
        UpdateVoiceFilter(i, true);
    }
}

void SynthEngine::UpdateLfo1Rate()
{
    // 500^x / 25 runs from 0.04 to 20 cycles per second. The factor 16 scales the step from one
    // sample to a control tick of 16 samples, because the LFO moves once per tick.
    lfo1Step = std::pow(500.0f, live[kLfo1Rate]) * (kN / sampleRate / 25.0f) * 16.0f;
}

void SynthEngine::UpdateLfo2Rate()
{
    lfo2Step = std::pow(500.0f, live[kLfo2Rate]) * (kN / sampleRate / 25.0f) * 16.0f;
}

void SynthEngine::UpdateLfo1Depth()
{
    const float d = live[kLfo1Depth];
    // At 0.01 or below the depth is exactly zero. Above that it is exponential: 0.5 gives 0.1 and
    // 1 gives 2.
    const float depth = d > 0.01f ? std::pow(400.0f, d) / 200.0f : 0.0f;
    for (KovaVoice& v : voices)
        v.lfo1.depth = depth;
}

void SynthEngine::UpdateLfo2Depth()
{
    const float d = live[kLfo2Depth];
    // This curve ends lower than LFO 1's: just above zero it gives 0.01, at 0.5 it gives 0.1 and
    // at 1 it gives 1.
    const float depth = d > 0.0f ? std::pow(100.0f, d) / 100.0f : 0.0f;
    for (KovaVoice& v : voices)
        v.lfo2.depth = depth;
}

void SynthEngine::UpdateLevel()
{
    // Two exponential curves meet at 0.5, where both give about 0.283; changing one base or
    // divisor without the other would make the level jump there. A full setting gives 2, and 0.01
    // or less gives a gain close to silence but not zero.
    const float l = live[kOutLevel];
    float g;
    if (l > 0.5f)
        g = std::pow(50.0f, l) / 25.0f;
    else if (l > 0.01f)
        g = std::pow(200.0f, l) / 50.0f;
    else
        g = 0.000001f;
    for (KovaVoice& v : voices)
        v.levelGain = g;
}

// ---------------------------------------------------------------- voices and notes

void SynthEngine::ResetVoices()
{
    // Silences the voices without clearing them: with the gate off and the level at the floor,
    // RenderSpan drops a voice, while its phases, filter memories and targets stay. An empty stack
    // makes the next mono key count as the first one.
    stackCount = 0;
    ++resetCount;
    for (KovaVoice& v : voices) {
        v.dcoEnv.level = kEnvFloor;
        v.filterEnv.level = kEnvFloor;
        v.outEnv.level = kEnvFloor;
        v.gate = 0;
        v.active = false;
        // Zero is older than any time from the default clock, so NoteEvent prefers a voice that
        // has not been used since the reset.
        v.startStamp = 0;
    }
}

void SynthEngine::Restart()
{
    // Assigning a new voice wipes phases, filter memories and targets as well. The two calls after
    // it must follow in this order: one puts the envelope levels at the floor, the other works out
    // the lost targets and control values again.
    for (KovaVoice& v : voices)
        v = KovaVoice{};
    ResetVoices();
    UpdatePart();
}

// Starts a voice on the note already held in v.note, so the caller must set that first. Without
// retrigger only the pitch targets change: velocity, envelopes and LFOs run on, and the glissando
// carries the pitch over to the new note.
void SynthEngine::NoteOn(int index, int velocity, bool retrigger)
{
    KovaVoice& v = voices[index & (kVoices - 1)];
    if (retrigger) {
        v.velocity = std::clamp(velocity, 1, 127);
        v.gate = 1;
        // Only the stage changes. A voice that still sounds climbs from its present level instead
        // of dropping to zero first.
        v.dcoEnv.stage = kAttack;
        v.filterEnv.stage = kAttack;
        v.outEnv.stage = kAttack;
        // The flag is carried out by the render code: DCO 1 turns its phase back at its next
        // frame, DCO 2 waits until its wave changes sign.
        if (live[kDco1Sync] != 0.0f)
            v.dco1.reset = true;
        if (live[kDco2Sync] != 0.0f)
            v.dco2.reset = true;
    }
    const float factor = shared.noteFactor[v.note & 127];
    v.dco1.incTarget = dco1Base * (live[kDco1Keyboard] != 0.0f ? factor : 8.0f);
    v.dco2.incTarget = dco2Base * (live[kDco2Keyboard] != 0.0f ? factor : 8.0f);
    if (retrigger && live[kLfo1Sync] != 0.0f) {
        const float d = live[kLfo1Delay];
        v.lfo1.phase = 0.0f;
        // The delay counts control ticks of 16 samples and lasts 200^d hundredths of a second. At
        // 48000 Hz a setting of 1 gives 6000 ticks, or 2 seconds.
        v.lfo1.delay = d > 0.01f ? (int)(std::pow(200.0f, d) * sampleRate * 0.0625f * 0.01f) : 0;
        // The random wave takes its value at the note itself and skips the delay. With the sync
        // setting at exactly 1, Lfo1Step draws no further values, so this one holds until the next
        // retrigger.
        if (live[kLfo1Wave] == 1.0f) {
            v.lfo1.delay = 0;
            v.lfo1.held = (float)Random() / 16384.0f - 1.0f;
        } else {
            v.lfo1.held = 0.0f;
        }
    }
    if (retrigger && live[kLfo2Sync] != 0.0f) {
        const float d = live[kLfo2Delay];
        v.lfo2.phase = 0.0f;
        v.lfo2.delay = d >= 0.01f ? (int)(std::pow(200.0f, d) * sampleRate * 0.0625f * 0.01f) : 0;
        if (live[kLfo2Wave] == 1.0f) {
            v.lfo2.delay = 0;
            v.lfo2.held = (float)Random() / 16384.0f - 1.0f;
        } else {
            v.lfo2.held = 0.0f;
        }
    }
}

void SynthEngine::NoteEvent(int note, int velocity, bool on)
{
    if (voicesMono == 0.0f) {
        // The first voice that last had this note is used again, sounding or not, so repeating a
        // key does not spread it over several voices. A note-off finds its voice in the same way.
        int target = -1;
        for (int i = 0; i < kVoices; ++i)
            if (voices[i].note == note) {
                target = i;
                break;
            }
        if (!on) {
            // If no voice has the note any more, its voice has been given to another note since,
            // or the note was dropped, and there is nothing to release.
            if (target >= 0) {
                KovaVoice& v = voices[target];
                v.gate = 0;
                v.dcoEnv.stage = kRelease;
                v.filterEnv.stage = kRelease;
                v.outEnv.stage = kRelease;
            }
            return;
        }
        const int64_t now = Now();
        if (target < 0) {
            // A voice is free once its gate is off, even if its release still sounds, and the one
            // started longest ago is taken: stamps 500, 200 and 900 choose the second. A stamp at
            // or after now is passed over. When no voice qualifies, the new note is dropped.
            for (int i = 0; i < kVoices; ++i) {
                const KovaVoice& v = voices[i];
                if (v.gate != 0 || v.startStamp >= now)
                    continue;
                if (target < 0 || v.startStamp < voices[target].startStamp)
                    target = i;
            }
            if (target < 0)
                return;
        }
        KovaVoice& v = voices[target];
        v.startStamp = now;
        v.note = note;
        NoteOn(target, velocity, true);
        return;
    }
    // Monophonic legato on voice 0.
    const int before = stackCount;
    // The note is first taken out wherever it stands, and a note-on then puts it on top, so the
    // stack holds each key once in playing order. With 60 and 64 held, releasing 64 leaves 60 on
    // top, which sounds again.
    int w = 0;
    for (int r = 0; r < stackCount; ++r)
        if (noteStack[r] != note)
            noteStack[w++] = noteStack[r];
    stackCount = w;
    if (on && stackCount < 128)
        noteStack[stackCount++] = note;
    KovaVoice& v = voices[0];
    if (stackCount > 0) {
        const int vel = velocity != 0 ? velocity : v.velocity;
        v.startStamp = Now();
        v.note = noteStack[stackCount - 1];
        // Only the first key after an empty stack retriggers. While others are held the envelopes
        // run on and just the pitch moves, also when a released key gives the sound back to an
        // older one.
        NoteOn(0, vel, before == 0);
    } else {
        v.gate = 0;
        v.dcoEnv.stage = kRelease;
        v.filterEnv.stage = kRelease;
        v.outEnv.stage = kRelease;
    }
}

void SynthEngine::HandleMidi(uint8_t status, uint8_t data1, uint8_t data2)
{
    // The masks keep note numbers within 0 to 127, so the note stack, which holds each note once,
    // has room for them all.
    data1 &= 0x7F;
    data2 &= 0x7F;
    // The low four bits are the MIDI channel and are ignored: messages on any channel play the
    // same voices.
    switch (status & 0xF0) {
    case 0xE0:
        // Only the high byte of the wheel is used. 64 is the centre, 0 gives -1 and 127 gives
        // about 0.984.
        pitchBend = ((float)data2 - 64.0f) / 64.0f;
        UpdateDco1Pitch();
        UpdateDco2Pitch();
        break;
    case 0xC0:
        setProgram(data1);
        break;
    case 0xB0:
        if (data1 == 1) {
            modWheel = (float)data2 / 127.0f;
        } else if (data1 == 123) {
            // Controller 123 is all notes off. The voices are released, not cut, and emptying the
            // stack makes the next mono key retrigger.
            for (KovaVoice& v : voices) {
                v.gate = 0;
                v.dcoEnv.stage = kRelease;
                v.filterEnv.stage = kRelease;
                v.outEnv.stage = kRelease;
            }
            stackCount = 0;
        }
        break;
    case 0x90:
        // A note-on with velocity 0 counts as a note-off, as MIDI defines it.
        NoteEvent(data1, data2, data2 != 0);
        break;
    case 0x80:
        NoteEvent(data1, data2, false);
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------- control tick

namespace {

// The output of the LFO a routing number names.
inline float LfoOf(const KovaVoice& v, int route) { return route == 1 ? v.lfo1.output : v.lfo2.output; }

// c * 2^x; 2^0 is one exactly, so no call for it.
inline float TimesExp2(float c, float x) { return x == 0.0f ? c : c * std::exp2(x); }

} // namespace

// What the settings select for a control tick, the same for every voice.
struct SynthEngine::TickSetting {
    bool smoothing;
    // Share of the distance to a target that one tick covers: a hundredth when smoothing, all of
    // it otherwise.
    float t;
    // Pitch, pulse width (DCO 1, DCO 2).
    int pitchLfo[2], pulseLfo[2];
    // envFreq is centred on zero, so either sign bends the pitch. glide is a divisor and at least
    // 1, which arrives at once; at its highest, 201, the pitch moves very slowly.
    float envFreq[2], glide[2], pulse[2];
    // Filter.
    bool slope24, keyboard;
    int cutoffLfo, qLfo, type;
    float envelope, envSustain;
    // LFOs.
    int lfo1Wave, lfo2Wave;
    const float* lfo1Saw;
    const float* lfo2Saw;
    // lfo1Free lets the random wave draw new values during a note. lfo2OneShot makes LFO 2 run
    // through its wave once and then hold.
    bool lfo1Free, lfo2OneShot, lfo1Wheel, lfo2Wheel;
    // Level and balance.
    int levelLfo, balanceLfo;
    float velocity, balance;
};

// Decodes the settings once, so that BeginFrame can hand one result to all its voices. The result
// describes the live values at this moment and must not be kept across a change of settings.
SynthEngine::TickSetting SynthEngine::MakeTick(bool smoothing) const
{
    TickSetting s;
    s.smoothing = smoothing;
    s.t = smoothing ? 0.01f : 1.0f;
    for (int which = 0; which < 2; ++which) {
        const int base = which == 0 ? 0 : kDco2Wave;
        s.pitchLfo[which] = RoutingNumber(live[base + kDco1LfoFrequency]);
        s.pulseLfo[which] = RoutingNumber(live[base + kDco1LfoPulse]);
        s.envFreq[which] = live[base + kDco1EnvFreq] - 0.5f;
        s.glide[which] = live[base + kDco1Glissando] * 200.0f + 1.0f;
        s.pulse[which] = live[base + kDco1Pulse];
    }
    // The stored value 0 selects one filter section and any other value two.
    s.slope24 = live[kFilterPente] == 0.0f;
    s.keyboard = live[kFilterKeyboard] != 0.0f;
    s.cutoffLfo = RoutingNumber(live[kFilterLfoFrequency]);
    s.qLfo = RoutingNumber(live[kFilterLfoQ]);
    // Settings 0, 0.5 and 1 become types 0, 1 and 2.
    s.type = (int)(2.0f * live[kFilterType]);
    s.envelope = 2.0f * live[kFilterEnvelop] - 1.0f;
    s.envSustain = live[kFilterEnvSustain];
    s.lfo1Wave = (int)(4.0f * live[kLfo1Wave]);
    s.lfo2Wave = (int)(4.0f * live[kLfo2Wave]);
    s.lfo1Saw = shared.saw[octaveIndex[ClampIndex(lfo1Step)]];
    s.lfo2Saw = shared.saw[octaveIndex[ClampIndex(lfo2Step)]];
    s.lfo1Free = live[kLfo1Sync] != 1.0f;
    s.lfo2OneShot = live[kLfo2Sync] == 1.0f;
    s.lfo1Wheel = live[kLfo1ModWheel] != 0.0f;
    s.lfo2Wheel = live[kLfo2ModWheel] != 0.0f;
    s.levelLfo = RoutingNumber(live[kOutLfoLevel]);
    s.balanceLfo = RoutingNumber(live[kOutLfoBalance]);
    s.velocity = live[kOutVelocity];
    s.balance = 2.0f * live[kOutBalance] - 1.0f;
    return s;
}

void SynthEngine::UpdateVoiceControl(int index, bool smoothing) { VoiceControl(index, MakeTick(smoothing)); }

// One control tick for one voice, in an order that shapes the sound: pitch and filter read the LFO
// outputs left by the tick before, then both LFOs step, and pulse width, level and balance read
// the new outputs.
void SynthEngine::VoiceControl(int index, const TickSetting& s)
{
    KovaVoice& v = voices[index & (kVoices - 1)];
    const float t = s.t;
    // Pitch: LFO, DCO envelope, glide.
    for (int which = 0; which < 2; ++which) {
        Dco& d = which == 0 ? v.dco1 : v.dco2;
        float c = d.incTarget;
        // An LFO output of 1 doubles the pitch and -1 halves it, so the depth counts in octaves.
        if (s.pitchLfo[which] != 0)
            c = TimesExp2(c, LfoOf(v, s.pitchLfo[which]));
        // At full envelope level, envFreq 0.5 raises the pitch by 3.5 octaves, and -0.5 lowers it
        // by as much.
        const float goal = TimesExp2(c, 7.0f * (s.envFreq[which] * v.dcoEnv.level)); // 128^x
        // Each tick covers one part in glide of the distance left. From 100 to a goal of 200 with
        // a glide of 5 the increment goes to 120, then to 136.
        float inc = d.inc + (goal - d.inc) / s.glide[which];
        // The negated test turns a NaN into 0 too, so d.inc recovers at the next tick instead of
        // carrying the NaN along.
        if (!(inc >= 0.0f))
            inc = 0.0f;
        d.inc = inc > kMaxIncrement ? kMaxIncrement : inc;
    }
    VoiceFilter(index, s);
    v.dco1.drive += t * (v.dco1.driveTarget - v.dco1.drive);
    v.dco2.drive += t * (v.dco2.driveTarget - v.dco2.drive);
    Lfo1Step(v, s);
    Lfo2Step(v, s);
    for (int which = 0; which < 2; ++which) {
        Dco& d = which == 0 ? v.dco1 : v.dco2;
        float pw = s.pulse[which];
        // Any number from 2 on means LFO 2, the same reading as in LfoOf.
        const int r = s.pulseLfo[which];
        if (r == 1)
            pw += v.lfo1.output;
        else if (r >= 2)
            pw += v.lfo2.output;
        d.pwTarget = Clamp(pw, 0.01f, 1.0f);
    }
    v.dco1.mix += t * (v.dco1.mixTarget - v.dco1.mix);
    v.dco2.mix += t * (v.dco2.mixTarget - v.dco2.mix);
    // Level and balance.
    float k = (s.velocity * (float)(v.velocity - 127) * 0.0078125f + 1.0f) * v.levelGain;
    // The LFO only takes level away: an output of -1 leaves it whole, 0 halves it and 1 mutes it.
    if (s.levelLfo != 0)
        k *= 1.0f - (LfoOf(v, s.levelLfo) + 1.0f) * 0.5f;
    float m = s.balance;
    if (s.balanceLfo != 0)
        m += LfoOf(v, s.balanceLfo);
    // Balance from -1 to 1 becomes 0 to 1 and follows the same two-piece curve as the DCO mix. In
    // the centre both sides get the full gain k; away from it one side keeps k and the other
    // falls.
    const float n = m * 0.5f + 0.5f;
    if (n > 0.5f) {
        v.rightGain += t * (k - v.rightGain);
        v.leftGain += t * (k * (n < 0.75f ? 2.5f - 3.0f * n : 1.0f - n) - v.leftGain);
    } else {
        v.leftGain += t * (k - v.leftGain);
        v.rightGain += t * (k * (n > 0.25f ? 3.0f * n - 0.5f : n) - v.rightGain);
    }
}

void SynthEngine::UpdateVoiceFilter(int index, bool smoothing) { VoiceFilter(index, MakeTick(smoothing)); }

void SynthEngine::VoiceFilter(int index, const TickSetting& s)
{
    KovaVoice& v = voices[index & (kVoices - 1)];
    Filter& f = v.filter;
    // Abrupt coefficient changes at high Q can pump the memories without bound; a section
    // that has left any audible range (or holds no number) starts again from silence.
    if (!(std::fabs(f.y1) + std::fabs(f.y2) + std::fabs(f.z1) + std::fabs(f.z2) < 1e5f))
        f.x1 = f.x2 = f.y1 = f.y2 = f.u1 = f.u2 = f.z1 = f.z2 = 0.0f;
    // At 24 dB the second section stands; switched on, it starts from silence.
    if (s.slope24)
        f.z1 = f.z2 = 0.0f;
    float c = f.cutoffTarget;
    if (s.cutoffLfo != 0)
        c = TimesExp2(c, 3.0f * LfoOf(v, s.cutoffLfo));
    // Smoothing moves cutoff and Q by a twentieth of the distance per tick. A voice that starts
    // passes false and takes the target at once, so it does not sweep in from its last note's
    // setting.
    if (s.smoothing)
        f.cutoff += 0.05f * (c - f.cutoff);
    else
        f.cutoff = c;
    float q = f.qTarget;
    // Same shape as the level modulation: an output of -1 leaves q, and 1 brings it to 0.
    if (s.qLfo != 0)
        q *= 1.0f - (LfoOf(v, s.qLfo) + 1.0f) * 0.5f;
    if (s.smoothing)
        f.q += 0.05f * (q - f.q);
    else
        f.q = q;
    // The cutoff is added up in semitones. A cutoff of 0.5 with no envelope gives 64; note 60 with
    // keyboard tracking adds 36 and makes 100. The index below starts at 32, so that is 68
    // semitones up the table.
    float semis = (s.envelope * v.filterEnv.level + f.cutoff) * 128.0f;
    if (s.keyboard)
        semis += (float)(v.note - 24);
    const int j = ClampIndex(((double)semis - 32.0) * stepsPerSemitone);
    // q selects from the geometric table: 0 gives a Q of 0.1, 0.5 about 1, and 1 just under 10.
    const int k = ClampIndex((double)f.q * kTableSize);
    lastFilterIndex[index & (kVoices - 1)] = j;
    const float Q = shared.q[k];
    const float alpha = filterSin[j] / Q;
    // All coefficients are divided by 1 + alpha here, which spares FilterSample a division for
    // each sample.
    const float g = 1.0f / (1.0f + alpha);
    f.a1 = -2.0f * filterCos[j] * g;
    f.a2 = (1.0f - alpha) * g;
    // Type 0 is low-pass, 1 band-pass and 2 high-pass. Both filter sections use these
    // coefficients. With any other number the b values of the last tick stay in place.
    switch (s.type) {
    case 0:
        f.b1 = (1.0f - filterCos[j]) * g;
        f.b0 = f.b2 = f.b1 / 2.0f;
        break;
    case 1:
        f.b1 = 0.0f;
        f.b0 = filterSin[j] * g;
        f.b2 = -f.b0;
        break;
    case 2:
        f.b1 = -(1.0f + filterCos[j]) * g;
        f.b0 = f.b2 = -f.b1 / 2.0f;
        break;
    default:
        break;
    }
    // The envelope steps after its level was used, so the first tick of a note still sees the
    // level it starts from.
    StepEnvelope(v.filterEnv, filterRates, s.envSustain);
}

void SynthEngine::StepLfo1(KovaVoice& v) { Lfo1Step(v, MakeTick(true)); }
void SynthEngine::StepLfo2(KovaVoice& v) { Lfo2Step(v, MakeTick(true)); }

void SynthEngine::Lfo1Step(KovaVoice& v, const TickSetting& s)
{
    Lfo& l = v.lfo1;
    // While the delay runs the output is silent and the phase waits at the start, so the wave
    // begins from its first position when the count ends.
    if (l.delay > 0) {
        --l.delay;
        l.output = 0.0f;
        l.phase = 0.0f;
        return;
    }
    const float step = lfo1Step;
    Advance(l.phase, step);
    const int i = (int)l.phase & kTableMask;
    switch (s.lfo1Wave) {
    case 0: l.held = shared.sine[i]; break;
    case 1: l.held = shared.triangle[i]; break;
    case 2: l.held = s.lfo1Saw[i]; break;
    // Read from its end, the same table gives the saw running the other way.
    case 3: l.held = s.lfo1Saw[kTableMask - i]; break;
    case 4:
        // A new random value is drawn when the next step would cross the middle of the table, once
        // per cycle at ordinary rates. Between draws held keeps the last one.
        if (s.lfo1Free && i < kTableSize / 2 && ((int)(l.phase + step) & kTableMask) >= kTableSize / 2)
            l.held = (float)Random() / 16384.0f - 1.0f;
        break;
    default: break;
    }
    // held stays without depth and wheel, so a change of either acts at once even on a random
    // value that is being held.
    l.output = l.depth * l.held;
    if (s.lfo1Wheel)
        l.output *= modWheel;
}

void SynthEngine::Lfo2Step(KovaVoice& v, const TickSetting& s)
{
    Lfo& l = v.lfo2;
    if (l.delay > 0) {
        --l.delay;
        l.output = 0.0f;
        l.phase = 0.0f;
        return;
    }
    const float step = lfo2Step;
    const bool oneShot = s.lfo2OneShot;
    // In one-shot mode the phase stops at the last position a step can reach below N, and the
    // output rests there. NoteOn sets the phase back to zero for the next run.
    if (!oneShot)
        Advance(l.phase, step);
    else if (l.phase + step < kN)
        l.phase += step;
    const int i = (int)l.phase & kTableMask;
    switch (s.lfo2Wave) {
    case 0: l.held = shared.sine[i]; break;
    case 1: l.held = shared.triangle[i]; break;
    case 2: l.held = s.lfo2Saw[i]; break;
    // Wave 3 is a square here, while LFO 1 has the reversed saw under the same number.
    case 3: l.held = i < kTableSize / 2 ? -1.0f : 1.0f; break;
    case 4:
        if (!oneShot && i < kTableSize / 2 && ((int)(l.phase + step) & kTableMask) >= kTableSize / 2)
            l.held = (float)Random() / 16384.0f - 1.0f;
        break;
    default: break;
    }
    l.output = l.depth * l.held;
    if (s.lfo2Wheel)
        l.output *= modWheel;
}

// ---------------------------------------------------------------- audio

SynthEngine::DcoSpan SynthEngine::SpanOf(const Dco& d, int waveKind, int outputEnvKind) const
{
    DcoSpan s;
    // The number is not folded to 5 as WaveNumber does; one outside 0 to 4 reaches the default
    // branch and gives silence. The wave passed on with this span must match it, because saw and
    // fmOffset are filled in for one wave only.
    s.wave = (int)(4.0f * live[waveKind]);
    s.dcoEnv = live[outputEnvKind] != 0.0f;
    // The saw table and the FM offset only where the wave reads them.
    if (s.wave == 1)
        s.saw = shared.saw[octaveIndex[ClampIndex(d.inc)]];
    if (s.wave == 4)
        s.fmOffset = shared.sine[(int)d.inc & kTableMask] * (1.0f / kTwoPi);
    return s;
}

// One sample of DCO 1, which must run before DCO 2 in the same frame. On a wrap with synchro it
// hands its phase to DCO 2, and it leaves its plain sample in dco1Raw for DCO 2's ring modulation.
KOVA_HOT float SynthEngine::Dco1Value(KovaVoice& v, const DcoSpan& s, bool synchro, int wave)
{
    Dco& d = v.dco1;
    // The phase is copied instead of set to zero, so the fraction of a step beyond the wrap is
    // kept. DCO 2 then advances from there in the same frame.
    if (Advance(d.phase, d.inc) && synchro)
        v.dco2.phase = d.phase;
    const float phase = d.phase;
    const int i = (int)phase & kTableMask;
    float value;
    switch (wave) {
    case 0: value = shared.sine[i]; break;
    case 1: value = s.saw[i]; break;
    case 2: value = PulseAt(shared.triangle, d, phase); break;
    case 3: value = shared.triangle[i]; break;
    case 4: value = (float)Random() / 16384.0f - 1.0f; break;
    default: value = 0.0f; break;
    }
    // The phase turns back after this frame's value was read, so the restart is heard from the
    // next frame on.
    if (d.reset) {
        d.reset = false;
        d.phase = kN / 4.0f;
    }
    v.dco1Raw = value;
    return value;
}

// A wave value shaped by its envelope, drive and mix.
inline float Shaped(const Dco& d, float env, float value) { return Clamp(env * d.drive * value, -1.0f, 1.0f) * d.mix; }

KOVA_HOT float SynthEngine::Dco1Sample(KovaVoice& v, const DcoSpan& s, bool synchro, int wave)
{
    const float value = Dco1Value(v, s, synchro, wave);
    // The envelope multiplies before the clip, so a driven voice leaves saturation as it fades.
    // With a drive of 4, a peak of 1 is clipped at level 0.5, where it would be 2, and passes as
    // 0.8 at level 0.2.
    return Shaped(v.dco1, s.dcoEnv ? v.dcoEnv.level : v.outEnv.level, value);
}

KOVA_HOT float SynthEngine::Dco2Value(KovaVoice& v, const DcoSpan& s, int wave)
{
    Dco& d = v.dco2;
    Advance(d.phase, d.inc);
    const float phase = d.phase;
    const int i = (int)phase & kTableMask;
    float value;
    switch (wave) {
    case 0: value = shared.sine[i]; break;
    case 1: value = s.saw[i]; break;
    case 2: value = PulseAt(shared.triangle, d, phase); break;
    // Ring modulation with DCO 1's sample before envelope, drive and mix, so it works even when
    // DCO 1 itself is mixed out.
    case 3: value = shared.sine[i] * v.dco1Raw; break;
    case 4: {
        // This wave uses the pulse width as the depth of its phase modulation. At a width of 1,
        // DCO 1's phase shifts this one by up to five cycles either way.
        d.pw += (d.pwTarget - d.pw) * 0.001f;
        // The phase in cycles: modulation, own phase and a small offset from the increment.
        const float mod = d.pw * shared.sine[(int)v.dco1.phase & kTableMask] * 5.0f;
        float h = mod + phase * (1.0f / kN) + s.fmOffset;
        // Into 0..1 whatever the index: h lies within about -5..7 here.
        int whole = (int)h;
        // The int conversion rounds towards zero, so negative values need one less to get the
        // floor. h = -2.3 gives -2, then -3, and the rest is 0.7.
        if ((float)whole > h)
            --whole;
        h -= (float)whole;
        value = shared.sine[(int)(h * kN) & kTableMask];
        break;
    }
    default: value = 0.0f; break;
    }
    // The restart waits for a change of sign between the last sample and this one, so the wave is
    // near zero when its phase jumps.
    if (d.reset && value * v.dco2Prev < 0.0f) {
        d.reset = false;
        d.phase = kN / 4.0f;
    }
    v.dco2Prev = value;
    return value;
}

KOVA_HOT float SynthEngine::Dco2Sample(KovaVoice& v, const DcoSpan& s, int wave)
{
    const float value = Dco2Value(v, s, wave);
    return Shaped(v.dco2, s.dcoEnv ? v.dcoEnv.level : v.outEnv.level, value);
}

KOVA_HOT float SynthEngine::FilterSample(KovaVoice& v, float input, bool second)
{
    Filter& f = v.filter;
    // Taken before the memories shift. The second section needs the first one's output from two
    // frames ago, and f.u2 will by then hold the one from the previous frame.
    const float u2 = f.u2;
    // The terms go in one at a time in a fixed order. GroupPiece repeats that order, and another
    // one could round differently and break the match between the two.
    float y = f.b0 * input;
    y += f.b1 * f.x1;
    y += f.b2 * f.x2;
    y -= f.a1 * f.y1;
    y -= f.a2 * f.y2;
    f.x2 = f.x1;
    f.x1 = input;
    f.y2 = f.y1;
    f.y1 = y;
    f.u2 = f.u1;
    f.u1 = y;
    // The second section runs only at 48 dB; at 24 dB its input memory still follows.
    if (!second)
        return y;
    float z = f.b0 * y;
    z += f.b1 * f.u2;
    z += f.b2 * u2;
    z -= f.a1 * f.z1;
    z -= f.a2 * f.z2;
    f.z2 = f.z1;
    f.z1 = z;
    return z;
}

float SynthEngine::RenderDco1(KovaVoice& v)
{
    const DcoSpan s = SpanOf(v.dco1, kDco1Wave, kDco1OutputEnv);
    return Dco1Sample(v, s, live[kDcoSynchro] != 0.0f, s.wave);
}

float SynthEngine::RenderDco2(KovaVoice& v)
{
    const DcoSpan s = SpanOf(v.dco2, kDco2Wave, kDco2OutputEnv);
    return Dco2Sample(v, s, s.wave);
}

float SynthEngine::RenderFilter(KovaVoice& v, float input)
{
    return FilterSample(v, input, live[kFilterPente] != 0.0f);
}

// ---------------------------------------------------------------- four voices at a time

// Four voices side by side, one in each lane of an SSE2 register. Every lane does the float
// operations of the single-voice code in the same order, so each voice's samples come out the
// same bit for bit; only the table reads go lane by lane.
namespace {

using V = __m128;
using VI = __m128i;

KOVA_HOT V Splat(float x) { return _mm_set1_ps(x); }
// m ? a : b, lane by lane.
KOVA_HOT V Pick(V m, V a, V b) { return _mm_or_ps(_mm_and_ps(m, a), _mm_andnot_ps(m, b)); }
// As Clamp: lo > v ? lo : v, then hi < t ? hi : t.
KOVA_HOT V ClampLanes(V v, V lo, V hi) { return _mm_min_ps(hi, _mm_max_ps(lo, v)); }
// Truncates like the int cast in the single-voice code. A number that does not fit an int converts
// to a value with only the top bit set, which the mask turns into index 0.
KOVA_HOT VI TableIndex(V p) { return _mm_and_si128(_mm_cvttps_epi32(p), _mm_set1_epi32(kTableMask)); }

// SSE2 has no instruction for this, so the indices go through memory. They are not checked here
// and must already lie within the table.
KOVA_HOT V Gather(const float* t, VI index)
{
    alignas(16) int32_t i[4];
    _mm_store_si128(reinterpret_cast<VI*>(i), index);
    return _mm_setr_ps(t[i[0]], t[i[1]], t[i[2]], t[i[3]]);
}

// StepEnvelope's bounds: below the floor (or no number) the floor, above one one.
KOVA_HOT V EnvBounds(V l) { return _mm_min_ps(_mm_max_ps(l, Splat(kEnvFloor)), Splat(1.0f)); }

// An envelope in four lanes. Between two changes of stage a step is level * mul + add (times
// one plus the attack rate, times the decay or release rate plus zero, or times one plus zero:
// each the single operation StepEnvelope does), then the clamp; a lane reaching high (attack)
// or low (decay) changes stage, which StepEnvelope's own choices then carry out.
struct EnvLanes {
    V level;
    VI stage;
    // All four follow from stage, so whoever changes stage has to call Prepare again before the
    // next quick step.
    V mul, add, high, low;

    KOVA_HOT void Prepare(const EnvRates& r, V sustain)
    {
        const V attack = _mm_castsi128_ps(_mm_cmpeq_epi32(stage, _mm_set1_epi32(kAttack)));
        const V decay = _mm_castsi128_ps(_mm_cmpeq_epi32(stage, _mm_set1_epi32(kDecay)));
        const V release = _mm_castsi128_ps(_mm_cmpeq_epi32(stage, _mm_set1_epi32(kRelease)));
        mul = Pick(decay, Splat(r.decay), Pick(release, Splat(r.release), Splat(1.0f)));
        add = _mm_and_ps(attack, Splat(r.attack));
        // A step leaves levels within the floor and one, so 2 and -1 are never reached; a level
        // beyond them (from no step) takes the full step.
        high = Pick(attack, Splat(1.0f), Splat(2.0f));
        low = Pick(decay, sustain, Splat(-1.0f));
    }

    // One step in the lanes m holds (Masked), or in every lane.
    template <bool Masked>
    KOVA_HOT void Step(const EnvRates& r, V sustain, V m)
    {
        // One test covers all lanes and stages. As long as nothing turns, a single multiply and
        // add serves them all; one turning lane sends all four through StepFull, which gives the
        // others the same result.
        V turn = _mm_or_ps(_mm_cmpge_ps(level, high), _mm_cmple_ps(level, low));
        if (Masked)
            turn = _mm_and_ps(turn, m);
        if (_mm_movemask_ps(turn)) {
            StepFull(r, sustain, m);
            Prepare(r, sustain);
            return;
        }
        const V l = EnvBounds(_mm_add_ps(_mm_mul_ps(level, mul), add));
        level = Masked ? Pick(m, l, level) : l;
    }

    // StepEnvelope, lane by lane.
    KOVA_HOT void StepFull(const EnvRates& r, V sustain, V m)
    {
        const V one = Splat(1.0f);
        const V attack = _mm_castsi128_ps(_mm_cmpeq_epi32(stage, _mm_set1_epi32(kAttack)));
        const V decay = _mm_castsi128_ps(_mm_cmpeq_epi32(stage, _mm_set1_epi32(kDecay)));
        const V release = _mm_castsi128_ps(_mm_cmpeq_epi32(stage, _mm_set1_epi32(kRelease)));
        const V top = _mm_cmpge_ps(level, one);
        const V below = _mm_cmple_ps(level, sustain);
        const V decayed = _mm_mul_ps(level, Splat(r.decay));
        V l = Pick(attack, Pick(top, decayed, _mm_add_ps(level, Splat(r.attack))), level);
        // A decaying lane already at or below sustain keeps its level in this step and only
        // changes stage, as StepEnvelope does.
        l = Pick(_mm_andnot_ps(below, decay), decayed, l);
        l = Pick(release, _mm_mul_ps(level, Splat(r.release)), l);
        l = EnvBounds(l);
        // Attack to decay, decay to sustain: one stage on.
        const V next = _mm_or_ps(_mm_and_ps(attack, top), _mm_and_ps(decay, below));
        level = Pick(m, l, level);
        // A true mask is -1 as an integer, so subtracting it adds one. This relies on attack,
        // decay and sustain having consecutive numbers in that order.
        stage = _mm_sub_epi32(stage, _mm_castps_si128(_mm_and_ps(next, m)));
    }
};

// Advance in every lane; wrapped receives the lanes that wrapped. Plain: every phase lies in
// 0..N and every increment below N, so one subtraction brings the sum below N.
template <bool Plain>
KOVA_HOT V AdvanceLanes(V phase, V inc, V& wrapped)
{
    const V n = Splat(kN);
    if (Plain) {
        const V p = _mm_add_ps(phase, inc);
        wrapped = _mm_cmpge_ps(p, n);
        return _mm_sub_ps(p, _mm_and_ps(wrapped, n));
    }
    V p = _mm_add_ps(phase, inc);
    wrapped = _mm_cmpge_ps(p, n);
    p = Pick(wrapped, _mm_sub_ps(p, n), p);
    // Lanes still at N or above after one subtraction take fmod one by one. An infinity turns into
    // a NaN there, and the last line makes it zero.
    if (_mm_movemask_ps(_mm_cmpge_ps(p, n))) {
        alignas(16) float q[4];
        _mm_store_ps(q, p);
        for (float& x : q)
            if (x >= kN)
                x = std::fmod(x, kN);
        p = _mm_load_ps(q);
    }
    // Below zero or no number: zero (a wrapped lane lies at or above zero already).
    return _mm_and_ps(p, _mm_cmpge_ps(p, _mm_setzero_ps()));
}

KOVA_HOT V TriangleLanes(const float* tri, V p)
{
    const VI i0 = _mm_cvttps_epi32(p);
    // The fraction is taken against the unmasked index, as in TriangleAt. After masking, the
    // difference would be wrong for a position at or beyond N.
    const V f = _mm_sub_ps(p, _mm_cvtepi32_ps(i0));
    const VI mask = _mm_set1_epi32(kTableMask);
    const VI a = _mm_and_si128(i0, mask);
    const VI b = _mm_and_si128(_mm_add_epi32(a, _mm_set1_epi32(1)), mask);
    const V ta = Gather(tri, a);
    return _mm_add_ps(ta, _mm_mul_ps(f, _mm_sub_ps(Gather(tri, b), ta)));
}

KOVA_HOT V PulseLanes(const float* tri, V& pw, V pwTarget, V phase)
{
    pw = _mm_add_ps(pw, _mm_mul_ps(_mm_sub_ps(pwTarget, pw), Splat(0.001f)));
    const V lo = Splat(-1.0f), hi = Splat(1.0f), hundred = Splat(100.0f), fifty = Splat(50.0f);
    const V g = ClampLanes(_mm_mul_ps(hundred, TriangleLanes(tri, phase)), lo, hi);
    V h = _mm_add_ps(phase, _mm_mul_ps(_mm_add_ps(_mm_mul_ps(_mm_sub_ps(hi, pw), fifty), fifty), Splat(163.84f)));
    h = Pick(_mm_cmpge_ps(h, Splat(kN)), _mm_sub_ps(h, Splat(kN)), h);
    return _mm_add_ps(g, ClampLanes(_mm_mul_ps(hundred, TriangleLanes(tri, h)), lo, hi));
}

// The waves both DCOs have: sine, saw (sawOffset: each lane's table within the saw tables) and
// pulse (its width gliding in the lanes m holds); none for any other number.
template <int Wave, bool Masked>
KOVA_HOT V CommonWave(const SharedTables& t, VI sawOffset, V& pw, V pwTarget, V phase, V m)
{
    switch (Wave) {
    case 0: return Gather(t.sine, TableIndex(phase));
    // The saw tables lie one behind the other, so the start of a lane's table is added to its
    // index and all lanes read from one base.
    case 1: return Gather(t.saw[0], _mm_add_epi32(TableIndex(phase), sawOffset));
    case 2: {
        // PulseLanes moves the width in all four lanes. Working on a copy lets a lane whose voice
        // has ended keep the width it ended with.
        V width = pw;
        const V w = PulseLanes(t.triangle, width, pwTarget, phase);
        pw = Masked ? Pick(m, width, pw) : width;
        return w;
    }
    default: return _mm_setzero_ps();
    }
}

// What a group's frames need beside its lanes, fixed for the span.
struct GroupSetting {
    const SharedTables* shared;
    EnvRates outRates, dcoRates;
    float outSustain, dcoSustain;
    // filter1 and filter2 send a DCO through the filter, dcoEnv1 and dcoEnv2 give it the DCO
    // envelope instead of the output envelope, and second adds the other filter section.
    bool dcoEnvRuns, filter1, filter2, synchro, second, dcoEnv1, dcoEnv2;
};

// The voice state of four voices, lane by lane.
struct Lanes {
    // reset1, reset2 and gateOff are masks with all bits set where true, ready for Pick and
    // movemask. The other members here are plain numbers.
    V phase1, inc1, pw1, pwTarget1, drive1, mix1, reset1, raw1;
    V phase2, inc2, pw2, pwTarget2, drive2, mix2, reset2, prev2, fmOffset2;
    EnvLanes outEnv, dcoEnv;
    V gateOff;
    V b0, b1, b2, a1, a2, x1, x2, y1, y2, u1, u2, z1, z2;
    V leftGain, rightGain;
    VI saw1, saw2; // where each lane's saw table starts within the shared saw tables
};

// The most frames handled in one round, and the size of the arrays that pass levels, waves and
// outputs from one step to the next.
constexpr int kPiece = 16;

// Frames of one piece after the envelopes: waves, shaping, filter, output gains. Masked: some
// lane ends within the piece (alive[f] holds the lanes that still live at frame f).
template <int Wave1, int Wave2, bool Masked, bool Plain>
KOVA_HOT void GroupPiece(Lanes& L, const GroupSetting& k, const V* alive, const V* outLevel, const V* dcoLevel,
                         bool& reset1, int n, V* outLeft, V* outRight)
{
    const SharedTables& t = *k.shared;
    const float* const sine = t.sine;
    const bool synchro = k.synchro, filter1 = k.filter1, filter2 = k.filter2, second = k.second;
    const V zero = _mm_setzero_ps(), quarter = Splat(kN / 4.0f);
    // With no lane ending in the piece, the choice is settled at compile time and the select
    // disappears from the loop.
    auto keep = [](V m, V now, V before) { return Masked ? Pick(m, now, before) : now; };
    // Working on local copies lets the values stay in registers through the loop; they are put
    // back into L once it is done.
    V phase1 = L.phase1, pw1 = L.pw1, raw1 = L.raw1, phase2 = L.phase2, pw2 = L.pw2, reset2 = L.reset2,
      prev2 = L.prev2;
    const V inc1 = L.inc1, inc2 = L.inc2, pwTarget1 = L.pwTarget1, pwTarget2 = L.pwTarget2, fmOffset2 = L.fmOffset2;
    const VI saw1 = L.saw1, saw2 = L.saw2;
    V wave1[kPiece], wave2[kPiece];
    // FM reads its wave where its first read points: without a reset waiting (whose phase would
    // follow the wave), the second reads of all frames go after the first ones, side by side.
    const bool deferFm = Wave2 == 4 && !_mm_movemask_ps(reset2);
    VI fmIndex[kPiece];
    for (int f = 0; f < n; ++f) {
        const V m = Masked ? alive[f] : V();
        // DCO 1
        V wrapped;
        V p1 = keep(m, AdvanceLanes<Plain>(phase1, inc1, wrapped), phase1);
        // Lanes that wrapped take DCO 1's phase before DCO 2 advances, the same order as Dco1Value
        // followed by Dco2Value. A lane whose voice has ended must not take part.
        if (synchro)
            phase2 = Pick(Masked ? _mm_and_ps(wrapped, m) : wrapped, p1, phase2);
        const V w1 =
            Wave1 == 3 ? Gather(t.triangle, TableIndex(p1)) : CommonWave<Wave1, Masked>(t, saw1, pw1, pwTarget1, p1, m);
        if (reset1) {
            // Only the span's first frame can hold a reset, and there every lane lives.
            p1 = Pick(L.reset1, quarter, p1);
            L.reset1 = zero;
            reset1 = false;
        }
        phase1 = p1;
        raw1 = keep(m, w1, raw1);
        wave1[f] = w1;
        // DCO 2
        V unused;
        const V p2 = keep(m, AdvanceLanes<Plain>(phase2, inc2, unused), phase2);
        V w2;
        switch (Wave2) {
        case 3: w2 = _mm_mul_ps(Gather(sine, TableIndex(p2)), w1); break;
        case 4: {
            const V pw = _mm_add_ps(pw2, _mm_mul_ps(_mm_sub_ps(pwTarget2, pw2), Splat(0.001f)));
            pw2 = keep(m, pw, pw2);
            const V mod = _mm_mul_ps(_mm_mul_ps(pw, Gather(sine, TableIndex(p1))), Splat(5.0f));
            V h = _mm_add_ps(_mm_add_ps(mod, _mm_mul_ps(p2, Splat(1.0f / kN))), fmOffset2);
            VI whole = _mm_cvttps_epi32(h);
            // One less where truncation went up (below zero): the floor.
            whole = _mm_add_epi32(whole, _mm_castps_si128(_mm_cmpgt_ps(_mm_cvtepi32_ps(whole), h)));
            h = _mm_sub_ps(h, _mm_cvtepi32_ps(whole));
            const VI index = TableIndex(_mm_mul_ps(h, Splat(kN)));
            if (deferFm) {
                // Skipping the reset test below loses nothing: deferFm is set only when no lane
                // has a reset waiting, and this loop sets none.
                fmIndex[f] = index;
                phase2 = p2;
                continue;
            }
            w2 = Gather(sine, index);
            break;
        }
        default: w2 = CommonWave<Wave2, Masked>(t, saw2, pw2, pwTarget2, p2, m); break;
        }
        // A branch, not a select: the next phase must not wait for this frame's table reads.
        if (_mm_movemask_ps(reset2)) {
            V turned = _mm_and_ps(reset2, _mm_cmplt_ps(_mm_mul_ps(w2, prev2), zero));
            if (Masked)
                turned = _mm_and_ps(turned, m);
            phase2 = Pick(turned, quarter, p2);
            reset2 = _mm_andnot_ps(turned, reset2);
        } else {
            phase2 = p2;
        }
        prev2 = keep(m, w2, prev2);
        wave2[f] = w2;
    }
    if (deferFm)
        for (int f = 0; f < n; ++f) {
            // Done in frame order, so prev2 ends as the wave of each lane's last living frame,
            // which the sign test of a later reset compares with.
            const V w2 = Gather(sine, fmIndex[f]);
            prev2 = keep(Masked ? alive[f] : V(), w2, prev2);
            wave2[f] = w2;
        }
    L.phase1 = phase1;
    L.pw1 = pw1;
    L.raw1 = raw1;
    L.phase2 = phase2;
    L.pw2 = pw2;
    L.reset2 = reset2;
    L.prev2 = prev2;

    const V lo = Splat(-1.0f), hi = Splat(1.0f);
    const V drive1 = L.drive1, mix1 = L.mix1, drive2 = L.drive2, mix2 = L.mix2;
    const V b0 = L.b0, b1 = L.b1, b2 = L.b2, a1 = L.a1, a2 = L.a2, leftGain = L.leftGain, rightGain = L.rightGain;
    V x1 = L.x1, x2 = L.x2, y1 = L.y1, y2 = L.y2, u1 = L.u1, u2 = L.u2, z1 = L.z1, z2 = L.z2;
    const V* env1 = k.dcoEnv1 ? dcoLevel : outLevel;
    const V* env2 = k.dcoEnv2 ? dcoLevel : outLevel;
    for (int f = 0; f < n; ++f) {
        const V m = Masked ? alive[f] : V();
        // input collects what goes through the filter and direct what passes by it; the filtered
        // result joins direct before the gains.
        V direct = zero, input = zero;
        const V d1 = _mm_mul_ps(ClampLanes(_mm_mul_ps(_mm_mul_ps(env1[f], drive1), wave1[f]), lo, hi), mix1);
        if (filter1)
            input = d1;
        else
            direct = _mm_add_ps(direct, d1);
        const V d2 = _mm_mul_ps(ClampLanes(_mm_mul_ps(_mm_mul_ps(env2[f], drive2), wave2[f]), lo, hi), mix2);
        if (filter2)
            input = _mm_add_ps(input, d2);
        else
            direct = _mm_add_ps(direct, d2);
        // With both DCOs passing by the filter, its memories stay as they are, and RenderGroup
        // does not store them back.
        if (filter1 || filter2) {
            V y = _mm_mul_ps(b0, input);
            y = _mm_add_ps(y, _mm_mul_ps(b1, x1));
            y = _mm_add_ps(y, _mm_mul_ps(b2, x2));
            y = _mm_sub_ps(y, _mm_mul_ps(a1, y1));
            y = _mm_sub_ps(y, _mm_mul_ps(a2, y2));
            // The first section's output from two frames ago, saved for the second section before
            // the shift, as in FilterSample.
            const V u2Before = u2;
            x2 = keep(m, x1, x2);
            x1 = keep(m, input, x1);
            y2 = keep(m, y1, y2);
            y1 = keep(m, y, y1);
            u2 = keep(m, u1, u2);
            u1 = keep(m, y, u1);
            if (second) {
                V z = _mm_mul_ps(b0, y);
                z = _mm_add_ps(z, _mm_mul_ps(b1, u2));
                z = _mm_add_ps(z, _mm_mul_ps(b2, u2Before));
                z = _mm_sub_ps(z, _mm_mul_ps(a1, z1));
                z = _mm_sub_ps(z, _mm_mul_ps(a2, z2));
                z2 = keep(m, z1, z2);
                z1 = keep(m, z, z1);
                y = z;
            }
            direct = _mm_add_ps(direct, y);
        }
        // Lanes whose voice has ended produce numbers here too. SumLanes leaves them out by
        // counting the frames each lane lived.
        outLeft[f] = _mm_mul_ps(direct, leftGain);
        outRight[f] = _mm_mul_ps(direct, rightGain);
    }
    L.x1 = x1;
    L.x2 = x2;
    L.y1 = y1;
    L.y2 = y2;
    L.u1 = u1;
    L.u2 = u2;
    L.z1 = z1;
    L.z2 = z2;
}

// The envelopes of up to a piece of frames, which alone decide where each voice ends; returns
// the frames lived by any lane. MayEnd: some lane's gate is off, so it can end here.
template <bool MayEnd>
KOVA_HOT int EnvelopePass(EnvLanes& outEnv, EnvLanes& dcoEnv, V& live, VI& lived, V gateOff, const GroupSetting& k,
                          V outSustain, V dcoSustain, int want, V* alive, V* outLevel, V* dcoLevel)
{
    const V floor = Splat(kEnvFloor);
    const bool dcoEnvRuns = k.dcoEnvRuns;
    for (int n = 0; n < want; ++n) {
        if (MayEnd) {
            // The test comes before the step, so a voice that is at the floor when a frame begins
            // adds nothing to it. live only loses lanes, and an ended voice does not come back
            // within the span.
            live = _mm_andnot_ps(_mm_and_ps(gateOff, _mm_cmple_ps(outEnv.level, floor)), live);
            if (!_mm_movemask_ps(live))
                return n;
        }
        outEnv.Step<MayEnd>(k.outRates, outSustain, live);
        if (dcoEnvRuns)
            dcoEnv.Step<MayEnd>(k.dcoRates, dcoSustain, live);
        alive[n] = live;
        outLevel[n] = outEnv.level;
        dcoLevel[n] = dcoEnv.level;
        // Each living lane's mask is -1, so the subtraction adds one to its count of frames.
        lived = _mm_sub_epi32(lived, _mm_castps_si128(live));
    }
    return want;
}

// Adds lane j's outputs of frames 0..count[j] - 1 to the channel, lane after lane.
KOVA_HOT void SumLanes(float* __restrict out, const V* values, const int32_t* count, int lanes)
{
    // values[f] holds frame f of all four lanes, so lane j of frame f is the float at 4 * f + j.
    const float* v = reinterpret_cast<const float*>(values);
    for (int j = 0; j < lanes; ++j)
        for (int f = 0; f < count[j]; ++f)
            out[f] += v[4 * f + j];
}

// The same for every lane living through frames 0..n - 1: four frames at a time, lanes turned
// into frames; each frame still adds lane 0 first.
KOVA_HOT void SumLanesEvenly(float* __restrict out, const V* values, int n, int lanes)
{
    int f = 0;
    for (; f + 4 <= n; f += 4) {
        V a = values[f], b = values[f + 1], c = values[f + 2], d = values[f + 3];
        _MM_TRANSPOSE4_PS(a, b, c, d);
        // Starting from the output and adding one lane after another rounds as the single-voice
        // sum does. Adding the lanes to each other first could change the last bit.
        V s = _mm_add_ps(_mm_loadu_ps(out + f), a);
        if (lanes > 1)
            s = _mm_add_ps(s, b);
        if (lanes > 2)
            s = _mm_add_ps(s, c);
        if (lanes > 3)
            s = _mm_add_ps(s, d);
        _mm_storeu_ps(out + f, s);
    }
    if (f < n) {
        // One to three frames are left over, and every lane gets the same count for them.
        const int32_t rest[4] = {n - f, n - f, n - f, n - f};
        SumLanes(out + f, values + f, rest, lanes);
    }
}

// The group's frames; returns the lanes still living (bit j for lane j).
template <int Wave1, int Wave2>
int GroupFrames(Lanes& L, const GroupSetting& k, int lanes, float* __restrict left, float* __restrict right,
                int frames)
{
    const V outSustain = Splat(k.outSustain), dcoSustain = Splat(k.dcoSustain);
    const int all = (1 << lanes) - 1;
    // Lanes beyond the group start as not living: with three lanes the mask is 7, and the fourth
    // stays out of the end test and the result.
    V live = _mm_castsi128_ps(_mm_cmplt_epi32(_mm_setr_epi32(0, 1, 2, 3), _mm_set1_epi32(lanes)));
    // A voice ends only once its gate is off.
    const bool mayEnd = _mm_movemask_ps(_mm_and_ps(L.gateOff, live)) != 0;
    // Phases within 0..N and increments below N (any audible pitch) stay so.
    const V n0 = Splat(kN), zero = _mm_setzero_ps();
    const V inRange = _mm_and_ps(_mm_and_ps(_mm_and_ps(_mm_cmpge_ps(L.phase1, zero), _mm_cmplt_ps(L.phase1, n0)),
                                            _mm_and_ps(_mm_cmpge_ps(L.phase2, zero), _mm_cmplt_ps(L.phase2, n0))),
                                 _mm_and_ps(_mm_and_ps(_mm_cmpge_ps(L.inc1, zero), _mm_cmplt_ps(L.inc1, n0)),
                                            _mm_and_ps(_mm_cmpge_ps(L.inc2, zero), _mm_cmplt_ps(L.inc2, n0))));
    // All four lanes are tested, the spare ones too, because a piece without masks advances them
    // as well.
    const bool plain = _mm_movemask_ps(inRange) == 0xF;
    bool reset1 = _mm_movemask_ps(L.reset1) != 0;
    EnvLanes outEnv = L.outEnv, dcoEnv = L.dcoEnv;
    outEnv.Prepare(k.outRates, outSustain);
    dcoEnv.Prepare(k.dcoRates, dcoSustain);
    V alive[kPiece], outLevel[kPiece], dcoLevel[kPiece], outLeft[kPiece], outRight[kPiece];
    for (int start = 0; start < frames; start += kPiece) {
        const int want = std::min(kPiece, frames - start);
        VI lived = _mm_setzero_si128();
        const int n = mayEnd ? EnvelopePass<true>(outEnv, dcoEnv, live, lived, L.gateOff, k, outSustain, dcoSustain,
                                                  want, alive, outLevel, dcoLevel)
                             : EnvelopePass<false>(outEnv, dcoEnv, live, lived, L.gateOff, k, outSustain,
                                                   dcoSustain, want, alive, outLevel, dcoLevel);
        // No lane lived into this piece. A count above zero but below want means the last voice
        // ended inside it, and the loop stops after adding those frames.
        if (n == 0)
            break;
        // Lanes only ever drop out, so one that is alive in the last frame lived through the whole
        // piece. If all do, the masks are not needed.
        const bool even = _mm_movemask_ps(alive[n - 1]) == all;
        if (even && plain)
            GroupPiece<Wave1, Wave2, false, true>(L, k, alive, outLevel, dcoLevel, reset1, n, outLeft, outRight);
        else if (even)
            GroupPiece<Wave1, Wave2, false, false>(L, k, alive, outLevel, dcoLevel, reset1, n, outLeft, outRight);
        else
            GroupPiece<Wave1, Wave2, true, false>(L, k, alive, outLevel, dcoLevel, reset1, n, outLeft, outRight);
        // Each frame sums the voices in their order.
        if (even) {
            SumLanesEvenly(left + start, outLeft, n, lanes);
            SumLanesEvenly(right + start, outRight, n, lanes);
        } else {
            alignas(16) int32_t count[4];
            _mm_store_si128(reinterpret_cast<VI*>(count), lived);
            SumLanes(left + start, outLeft, count, lanes);
            SumLanes(right + start, outRight, count, lanes);
        }
        if (n < want)
            break;
    }
    L.outEnv = outEnv;
    L.dcoEnv = dcoEnv;
    return _mm_movemask_ps(live);
}

} // namespace

void SynthEngine::BeginFrame()
{
    // The counter runs on from block to block, so ticks keep their distance whatever the block
    // size. A caller has to render the earlier frames first when TickDue says so, because the tick
    // changes the values they use.
    if (++controlCounter >= kControlPeriod) {
        controlCounter = 0;
        // One decoded setting serves all voices. Inactive ones are left out; RenderSpan gives them
        // fresh control values when they start to sound.
        const TickSetting s = MakeTick(true);
        for (int i = 0; i < kVoices; ++i)
            if (voices[i].active)
                VoiceControl(i, s);
    }
}

// One voice over a whole span, with both waves fixed at compile time. RenderSpan takes this way
// when DCO 1 plays noise and the span is long enough to repay the copy.
template <int Wave1, int Wave2>
void SynthEngine::VoiceFrames(KovaVoice& voice, const DcoSpan& s1, const DcoSpan& s2, const SpanFlags& k,
                              float* __restrict left, float* __restrict right, int frames)
{
    // A copy nothing else can reach, so the voice's state stays in registers.
    KovaVoice v = voice;
    const bool dcoEnvRuns = k.dcoEnvRuns, filter1 = k.filter1, filter2 = k.filter2, synchro = k.synchro,
               second = k.second;
    const float outSustain = k.outSustain, dcoSustain = k.dcoSustain;
    const EnvRates outR = outRates, dcoR = dcoRates;
    // In pieces of a few frames: first the envelopes, which alone decide where the voice ends,
    // then the waves of the frames it lives (their table reads overlap from frame to frame),
    // then shaping, filter and output.
    constexpr int kPiece = 16;
    float outLevel[kPiece], dcoLevel[kPiece], wave1[kPiece], wave2[kPiece];
    for (int start = 0; start < frames; start += kPiece) {
        const int want = std::min(kPiece, frames - start);
        int n = 0;
        for (; n < want; ++n) {
            if (v.gate == 0 && v.outEnv.level <= kEnvFloor) {
                v.active = false;
                break;
            }
            StepEnvelope(v.outEnv, outR, outSustain);
            if (dcoEnvRuns)
                StepEnvelope(v.dcoEnv, dcoR, dcoSustain);
            outLevel[n] = v.outEnv.level;
            dcoLevel[n] = v.dcoEnv.level;
        }
        for (int f = 0; f < n; ++f) {
            // The two waves are made frame by frame together, since DCO 2 reads the phase and
            // sample DCO 1 has just left. Doing all of DCO 1 first would give it those of the
            // piece's last frame.
            wave1[f] = Dco1Value(v, s1, synchro, Wave1);
            wave2[f] = Dco2Value(v, s2, Wave2);
        }
        const float* env1 = s1.dcoEnv ? dcoLevel : outLevel;
        const float* env2 = s2.dcoEnv ? dcoLevel : outLevel;
        float* l = left + start;
        float* r = right + start;
        for (int f = 0; f < n; ++f) {
            float direct = 0.0f, input = 0.0f;
            const float d1 = Shaped(v.dco1, env1[f], wave1[f]);
            if (filter1)
                input = d1;
            else
                direct += d1;
            const float d2 = Shaped(v.dco2, env2[f], wave2[f]);
            if (filter2)
                input += d2;
            else
                direct += d2;
            if (filter1 || filter2)
                direct += FilterSample(v, input, second);
            l[f] += direct * v.leftGain;
            r[f] += direct * v.rightGain;
        }
        if (n < want)
            break;
    }
    // The whole voice is written back, so any change made to the original while the loop ran would
    // be lost.
    voice = v;
}

template <int Wave1, int... Wave2>
constexpr SynthEngine::VoiceFramesFn SynthEngine::VoiceFramesRow(int wave2)
{
    // One instance per DCO 2 wave in the order given. The list must be 0 to 5 for wave2 to serve
    // directly as the index; 5 is the silent one.
    constexpr VoiceFramesFn row[] = {&SynthEngine::VoiceFrames<Wave1, Wave2>...};
    return row[wave2];
}

void SynthEngine::RenderGroup(const int* index, int lanes, const SpanFlags& k, float* left, float* right,
                              int frames)
{
    // A voice that fills the lanes beyond the group: it is silent and never written back.
    static const KovaVoice spare;
    KovaVoice* w[4] = {};
    const KovaVoice* v[4];
    for (int j = 0; j < 4; ++j) {
        // w lists the voices to write back and is null beyond the group. v is what gets read, and
        // it has a voice in each lane.
        w[j] = j < lanes ? &voices[index[j]] : nullptr;
        v[j] = j < lanes ? w[j] : &spare;
    }
    const int w1 = WaveNumber(live[kDco1Wave]), w2 = WaveNumber(live[kDco2Wave]);
    // Increments change only at a tick: the saw table and the FM offset they select hold for the span.
    Lanes L;
    alignas(16) int32_t saw1[4] = {}, saw2[4] = {};
    alignas(16) float fmOffset[4] = {};
    for (int j = 0; j < 4; ++j) {
        if (w1 == 1)
            saw1[j] = octaveIndex[ClampIndex(v[j]->dco1.inc)] * kTableSize;
        if (w2 == 1)
            saw2[j] = octaveIndex[ClampIndex(v[j]->dco2.inc)] * kTableSize;
        if (w2 == 4)
            fmOffset[j] = SpanOf(v[j]->dco2, kDco2Wave, kDco2OutputEnv).fmOffset;
    }
    L.saw1 = _mm_load_si128(reinterpret_cast<const __m128i*>(saw1));
    L.saw2 = _mm_load_si128(reinterpret_cast<const __m128i*>(saw2));
    L.fmOffset2 = _mm_load_ps(fmOffset);
#define KOVA_LANES(field) _mm_setr_ps(v[0]->field, v[1]->field, v[2]->field, v[3]->field)
#define KOVA_INT_LANES(field) _mm_setr_epi32(v[0]->field, v[1]->field, v[2]->field, v[3]->field)
// A true test becomes -1, which has all bits set and so is a full mask for its lane.
#define KOVA_MASK_LANES(test) \
    _mm_castsi128_ps(_mm_setr_epi32(-(int)(v[0]->test), -(int)(v[1]->test), -(int)(v[2]->test), -(int)(v[3]->test)))
    L.phase1 = KOVA_LANES(dco1.phase);
    L.inc1 = KOVA_LANES(dco1.inc);
    L.pw1 = KOVA_LANES(dco1.pw);
    L.pwTarget1 = KOVA_LANES(dco1.pwTarget);
    L.drive1 = KOVA_LANES(dco1.drive);
    L.mix1 = KOVA_LANES(dco1.mix);
    L.reset1 = KOVA_MASK_LANES(dco1.reset);
    L.raw1 = KOVA_LANES(dco1Raw);
    L.phase2 = KOVA_LANES(dco2.phase);
    L.inc2 = KOVA_LANES(dco2.inc);
    L.pw2 = KOVA_LANES(dco2.pw);
    L.pwTarget2 = KOVA_LANES(dco2.pwTarget);
    L.drive2 = KOVA_LANES(dco2.drive);
    L.mix2 = KOVA_LANES(dco2.mix);
    L.reset2 = KOVA_MASK_LANES(dco2.reset);
    L.prev2 = KOVA_LANES(dco2Prev);
    L.outEnv.level = KOVA_LANES(outEnv.level);
    L.dcoEnv.level = KOVA_LANES(dcoEnv.level);
    L.outEnv.stage = KOVA_INT_LANES(outEnv.stage);
    L.dcoEnv.stage = KOVA_INT_LANES(dcoEnv.stage);
    L.gateOff = KOVA_MASK_LANES(gate == 0);
    L.b0 = KOVA_LANES(filter.b0);
    L.b1 = KOVA_LANES(filter.b1);
    L.b2 = KOVA_LANES(filter.b2);
    L.a1 = KOVA_LANES(filter.a1);
    L.a2 = KOVA_LANES(filter.a2);
    L.x1 = KOVA_LANES(filter.x1);
    L.x2 = KOVA_LANES(filter.x2);
    L.y1 = KOVA_LANES(filter.y1);
    L.y2 = KOVA_LANES(filter.y2);
    L.u1 = KOVA_LANES(filter.u1);
    L.u2 = KOVA_LANES(filter.u2);
    L.z1 = KOVA_LANES(filter.z1);
    L.z2 = KOVA_LANES(filter.z2);
    L.leftGain = KOVA_LANES(leftGain);
    L.rightGain = KOVA_LANES(rightGain);
#undef KOVA_LANES
#undef KOVA_INT_LANES
#undef KOVA_MASK_LANES

    GroupSetting g;
    g.shared = &shared;
    g.outRates = outRates;
    g.dcoRates = dcoRates;
    g.outSustain = k.outSustain;
    g.dcoSustain = k.dcoSustain;
    g.dcoEnvRuns = k.dcoEnvRuns;
    g.filter1 = k.filter1;
    g.filter2 = k.filter2;
    g.synchro = k.synchro;
    g.second = k.second;
    g.dcoEnv1 = live[kDco1OutputEnv] != 0.0f;
    g.dcoEnv2 = live[kDco2OutputEnv] != 0.0f;
    using GroupFn = int (*)(Lanes&, const GroupSetting&, int, float*, float*, int);
    // Indexed by the two wave numbers, 5 being no wave. Row 4 is empty because RenderSpan does not
    // group voices while DCO 1 plays noise; a caller that did would reach a null pointer.
    static constexpr GroupFn table[6][6] = {
        {&GroupFrames<0, 0>, &GroupFrames<0, 1>, &GroupFrames<0, 2>, &GroupFrames<0, 3>, &GroupFrames<0, 4>, &GroupFrames<0, 5>},
        {&GroupFrames<1, 0>, &GroupFrames<1, 1>, &GroupFrames<1, 2>, &GroupFrames<1, 3>, &GroupFrames<1, 4>, &GroupFrames<1, 5>},
        {&GroupFrames<2, 0>, &GroupFrames<2, 1>, &GroupFrames<2, 2>, &GroupFrames<2, 3>, &GroupFrames<2, 4>, &GroupFrames<2, 5>},
        {&GroupFrames<3, 0>, &GroupFrames<3, 1>, &GroupFrames<3, 2>, &GroupFrames<3, 3>, &GroupFrames<3, 4>, &GroupFrames<3, 5>},
        {},
        {&GroupFrames<5, 0>, &GroupFrames<5, 1>, &GroupFrames<5, 2>, &GroupFrames<5, 3>, &GroupFrames<5, 4>, &GroupFrames<5, 5>},
    };
    const int living = table[w1][w2](L, g, lanes, left, right, frames);

    alignas(16) float lane[4];
    alignas(16) int32_t whole[4];
// The loop stops at lanes, so what was computed for spare lanes is dropped and no null entry of w
// is touched.
#define KOVA_STORE(value, field)                  \
    _mm_store_ps(lane, value);                    \
    for (int j = 0; j < lanes; ++j)               \
        w[j]->field = lane[j];
#define KOVA_STORE_INT(value, field)                             \
    _mm_store_si128(reinterpret_cast<__m128i*>(whole), value);  \
    for (int j = 0; j < lanes; ++j)                              \
        w[j]->field = whole[j];
    // Back what the frames change.
    KOVA_STORE(L.phase1, dco1.phase)
    KOVA_STORE(L.raw1, dco1Raw)
    KOVA_STORE(L.phase2, dco2.phase)
    KOVA_STORE(L.prev2, dco2Prev)
    if (w1 == 2) {
        // Only the pulse wave moves DCO 1's width, so for the others the voice already holds the
        // right value.
        KOVA_STORE(L.pw1, dco1.pw)
    }
    // Wave 4 glides the width as well, because it uses it as modulation depth.
    if (w2 == 2 || w2 == 4) {
        KOVA_STORE(L.pw2, dco2.pw)
    }
    KOVA_STORE(L.outEnv.level, outEnv.level)
    KOVA_STORE(L.dcoEnv.level, dcoEnv.level)
    KOVA_STORE_INT(L.outEnv.stage, outEnv.stage)
    KOVA_STORE_INT(L.dcoEnv.stage, dcoEnv.stage)
    if (k.filter1 || k.filter2) {
        KOVA_STORE(L.x1, filter.x1)
        KOVA_STORE(L.x2, filter.x2)
        KOVA_STORE(L.y1, filter.y1)
        KOVA_STORE(L.y2, filter.y2)
        KOVA_STORE(L.u1, filter.u1)
        KOVA_STORE(L.u2, filter.u2)
        if (k.second) {
            KOVA_STORE(L.z1, filter.z1)
            KOVA_STORE(L.z2, filter.z2)
        }
    }
#undef KOVA_STORE
#undef KOVA_STORE_INT
    const int reset1 = _mm_movemask_ps(L.reset1), reset2 = _mm_movemask_ps(L.reset2);
    for (int j = 0; j < lanes; ++j) {
        w[j]->dco1.reset = (reset1 >> j) & 1;
        w[j]->dco2.reset = (reset2 >> j) & 1;
        // A lane missing here ended within the span. Clearing active makes its next start take
        // control values without smoothing and keeps it out of the ticks until then.
        if (!((living >> j) & 1))
            w[j]->active = false;
    }
}

void SynthEngine::RenderSpan(float* __restrict left, float* __restrict right, int frames)
{
    constexpr int kCopySpan = 4;
    // The channels are overwritten here, and everything after this adds to them, so with no voice
    // sounding the output is exactly this offset.
    for (int f = 0; f < frames; ++f) {
        left[f] = kOutputOffset;
        right[f] = kOutputOffset;
    }
    if (frames <= 0)
        return;
    SpanFlags k;
    k.dcoEnvRuns = live[kDco1EnvFreq] > 0.0f || live[kDco2EnvFreq] > 0.0f || live[kDco1OutputEnv] > 0.0f ||
                   live[kDco2OutputEnv] > 0.0f;
    k.filter1 = live[kFilterDco1] != 0.0f;
    k.filter2 = live[kFilterDco2] != 0.0f;
    k.outSustain = live[kOutEnvSustain];
    k.dcoSustain = live[kDcoEnvSustain];
    k.synchro = live[kDcoSynchro] != 0.0f;
    k.second = live[kFilterPente] != 0.0f;
    // Noise on DCO 1 draws its numbers voice after voice: those voices go one by one.
    const bool noise = WaveNumber(live[kDco1Wave]) == 4;
    const bool grouped = frames >= kCopySpan && !noise;
    int group[4];
    int lanes = 0;
    // Voice by voice: the span holds no control tick and no event, so every frame of a voice
    // sees what it would see frame by frame, and each frame still sums voice 0 first.
    for (int i = 0; i < kVoices; ++i) {
        if (voices[i].gate == 0 && voices[i].outEnv.level <= kEnvFloor) {
            voices[i].active = false;
            continue;
        }
        // A voice that starts to sound has missed the ticks since it ended. Its gains, drive and
        // filter go to their targets at once; smoothing would let it move in from the values of
        // its last note.
        if (!voices[i].active) {
            voices[i].active = true;
            UpdateVoiceControl(i, false);
        }
        if (grouped) {
            // Sounding voices are collected in index order, a full group is rendered at once and
            // the rest after the loop. Six voices give a group of four and one of two.
            group[lanes++] = i;
            if (lanes == 4) {
                RenderGroup(group, lanes, k, left, right, frames);
                lanes = 0;
            }
            continue;
        }
        KovaVoice& v = voices[i];
        // Increments change only at a tick: what they select holds for the span.
        const DcoSpan s1 = SpanOf(v.dco1, kDco1Wave, kDco1OutputEnv);
        const DcoSpan s2 = SpanOf(v.dco2, kDco2Wave, kDco2OutputEnv);
        if (frames < kCopySpan) {
            // Too few frames to repay copying the voice: frame by frame in place.
            for (int f = 0; f < frames; ++f) {
                if (v.gate == 0 && v.outEnv.level <= kEnvFloor) {
                    v.active = false;
                    break;
                }
                StepEnvelope(v.outEnv, outRates, k.outSustain);
                if (k.dcoEnvRuns)
                    StepEnvelope(v.dcoEnv, dcoRates, k.dcoSustain);
                float direct = 0.0f, input = 0.0f;
                const float d1 = Dco1Sample(v, s1, k.synchro, s1.wave);
                if (k.filter1)
                    input = d1;
                else
                    direct += d1;
                const float d2 = Dco2Sample(v, s2, s2.wave);
                if (k.filter2)
                    input += d2;
                else
                    direct += d2;
                if (k.filter1 || k.filter2)
                    direct += FilterSample(v, input, k.second);
                left[f] += direct * v.leftGain;
                right[f] += direct * v.rightGain;
            }
            continue;
        }
        (this->*VoiceFramesRow<4, 0, 1, 2, 3, 4, 5>(WaveNumber(live[kDco2Wave])))(v, s1, s2, k, left, right, frames);
    }
    if (lanes > 0)
        RenderGroup(group, lanes, k, left, right, frames);
}

void SynthEngine::Process(float* left, float* right, int frames)
{
    int done = 0;
    for (int f = 0; f < frames; ++f) {
        // Frames before a due tick are rendered first, with the control values they belong to.
        // With ticks at frames 10 and 26 of a block of 32, the spans are 10, 16 and 6 frames. A
        // tick at frame 0 has nothing before it to render.
        if (TickDue() && f > done) {
            RenderSpan(left + done, right + done, f - done);
            done = f;
        }
        BeginFrame();
    }
    RenderSpan(left + done, right + done, frames - done);
}

} // namespace synth
