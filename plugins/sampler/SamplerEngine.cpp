/*
 * Plays samples from sixteen slots through a pool of voices and keeps the programs, chunks and
 * files behind them. Programs and live slots change under stateLock_; rendering takes no lock, but
 * reads atomics and picks up request counters that other threads raise. A block runs BeginBlock,
 * then ControlTick and RenderFrame for each frame, then EndBlock. Files are read with the lock
 * free, on the calling thread where that is allowed and otherwise on the loader thread. A replaced
 * sample is retired and freed later, once the blocks that could still read it have ended.
 */
#include "plugins/sampler/SamplerEngine.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <new>

#include "common/BoundedText.h"
#include "plugins/sampler/SamplerFiles.h"

namespace sampler {

// Indexed by kind, so the order must match the kind constants. Parameter 20 is slot 1, kind 1, and
// GetParameterName prints it as "2 Level".
const char* const kKindNames[kKindCount] = {
    "Wave",      "Level",   "Pan",      "Attack",        "Decay",        "Sustain", "Release", "EnvTune",
    "EnvLevel",  "Tune",    "TuneFine", "LevelVelocity", "TuneVelocity", "Hold",    "Reverse", "Loop",
    "WaveBegin", "WaveEnd", ""};

namespace {

// Set by BeginBlock and cleared by EndBlock on the thread that processes, so InsideBlock answers
// for the calling thread: another thread, or another engine on this thread, gets false.
thread_local const SamplerEngine* t_processing = nullptr;

bool ValidSlot(int32_t s)
{
    return s >= 0 && s < kSlotCount;
}

// Values from outside: kinds 1..17 within 0..1, the root key a note number.
float SanitizeValue(int32_t kind, float v)
{
    if (kind == kRootKey) {
        if (!std::isfinite(v))
            return kDefaultRootKey;
        return v < 0.0f ? 0.0f : (v > 127.0f ? 127.0f : v);
    }
    // Tested before the clamp, because a NaN fails both comparisons below and would pass through
    // unchanged.
    if (!std::isfinite(v))
        return kKindDefaults[kind];
    return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
}

float Clamp01(float v)
{
    return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
}

// Least significant byte first whatever the machine's own order, so chunks and WAV images have one
// layout: 0x12345678 is stored as 78 56 34 12.
void PutLe32(uint8_t* p, uint32_t v)
{
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
    p[2] = (uint8_t)(v >> 16);
    p[3] = (uint8_t)(v >> 24);
}
void PutLe16(uint8_t* p, uint32_t v)
{
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
}
// The float's bits are copied rather than converted, so GetFloat gives back exactly the value
// stored.
void PutFloat(uint8_t* p, float f)
{
    uint32_t u;
    std::memcpy(&u, &f, 4);
    PutLe32(p, u);
}
float GetFloat(const uint8_t* p)
{
    uint32_t u = (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
    float f;
    std::memcpy(&f, &u, 4);
    return f;
}
// A fixed text field of a chunk: at most size - 1 characters.
void GetText(char* dst, size_t cap, const uint8_t* p, size_t size)
{
    size_t n = 0;
    // Ends at the terminator, the field's end or the buffer's end, whichever comes first. A field
    // of 8 bytes without a terminator yields 7 characters.
    while (n + 1 < size && n + 1 < cap && p[n])
        ++n;
    std::memcpy(dst, p, n);
    dst[n] = 0;
}

// The twelfth root of 2, rounded: twelve of these steps double the pitch.
constexpr double kSemitone = 1.0594631;

} // namespace

// ---------------------------------------------------------------- host defaults

bool SamplerHost::ReadWholeFile(const char* path, std::vector<uint8_t>& bytes)
{
    return ReadFileBytes(path, bytes);
}

// Milliseconds from a clock that does not step back, cut to 32 bits. The count wraps after about
// 49.7 days, which Now() absorbs.
uint32_t SamplerHost::TickCount()
{
    using namespace std::chrono;
    return (uint32_t)duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Spreads 0..1 over -1..1: 0.25 prints as -0.50 and the centre, 0.5, as 0.00.
void FormatBipolar(char* text, size_t cap, float value)
{
    FormatText(text, cap, "%.2f", 2.0f * value - 1.0f);
}

// ---------------------------------------------------------------- construction

SamplerEngine::SamplerEngine(const char* baseFolder, SamplerHost* host) : host_(host ? host : &defaultHost_)
{
    CopyText(baseFolder_, baseFolder ? baseFolder : "");
    // -1 means that nothing plays in the slot.
    for (auto& c : playCursor_)
        c.store(-1);
    for (int32_t s = 0; s < kSlotCount; ++s)
        ResetSlot(s);
    // A voice whose number is no slot is skipped by the ValidSlot tests until a note gives it one.
    for (int32_t v = 0; v < kVoiceCount; ++v)
        voices_[v].slot = v;
    // A program keeps kinds 1..17 at values[kind - 1]. Kind 0 is the path, and the root key has an
    // array of its own.
    for (auto& p : programs_) {
        for (int32_t k = 1; k <= kValueKinds; ++k)
            for (int32_t s = 0; s < kSlotCount; ++s)
                p.values[k - 1][s] = kKindDefaults[k];
        for (int32_t s = 0; s < kSlotCount; ++s)
            p.rootKeys[s] = kDefaultRootKey;
        CopyText(p.name, "-");
    }
    for (auto& s : slots_)
        s.pitchFactor = 1.0f;
    // Allocated here, so that no chunk or retirement allocates under the state lock.
    chunk_.reserve(kBankChunkSize);
    retired_.reserve(4 * kSlotCount);
    // Fills the live slots from program 0 and derives their pitch, level, envelope and range.
    SetProgram(0);
    // Started last, because the thread works on the members set above.
    loader_ = std::thread([this] { LoaderThread(); });
}

SamplerEngine::~SamplerEngine()
{
    // The loader has to be gone first, or it could publish a sample into a slot that has just been
    // emptied.
    StopLoader();
    for (auto& s : slots_)
        delete s.sample.exchange(nullptr);
    // Freed without waiting for blocksEnded_, so processing must have stopped before the engine is
    // destroyed.
    for (auto& r : retired_)
        delete r.buffer;
}

// Empties the live slot and leaves the programs alone. Only the level gain is derived here, so
// RefreshSlot must follow: AddSlot calls it directly, the constructor reaches it through
// SetProgram.
void SamplerEngine::ResetSlot(int32_t s)
{
    Slot& sl = slots_[s];
    Retire(sl.sample.exchange(nullptr));
    SetLivePath(s, "");
    for (int32_t k = 1; k < kRootKey; ++k)
        sl.values[k] = kKindDefaults[k];
    sl.values[kRootKey] = kDefaultRootKey;
    sl.levelGain = kDefaultLevel;
}

// ---------------------------------------------------------------- derived values

void SamplerEngine::ComputePitch(int32_t s)
{
    Slot& sl = slots_[s];
    // Tune becomes whole semitones from -72 to 72: 0.5 gives floor(72) - 72 = 0, and 0.51 gives
    // floor(73.44) - 72 = 1.
    double tune = std::floor(144.0 * (double)sl.Value(kTune)) - 72.0;
    // 1.122462 is two semitones, so the exponent of -0.5..0.5 makes TuneFine reach one semitone
    // down or up.
    sl.pitchFactor =
        (float)(std::pow(kSemitone, tune) * std::pow(1.122462, (double)sl.Value(kTuneFine) - 0.5));
}

void SamplerEngine::ComputeLevel(int32_t s)
{
    Slot& sl = slots_[s];
    float level = sl.Value(kLevel);
    // 400^level / 100 runs from about 0.01 to 4 and passes 1 near level 0.77. At or below 0.01 the
    // gain is 1e-6, some 120 dB down, rather than zero.
    sl.levelGain = level > 0.01f ? (float)(std::pow(400.0, (double)level) / 100.0) : 1e-6f;
}

void SamplerEngine::ComputeEnvelope(int32_t s)
{
    Slot& sl = slots_[s];
    double rate = (float)sampleRate_;
    // The attack lasts 0.002 s * 1000^attack, from 2 ms to 2 s. At 44100 Hz and attack 0 that is
    // 88.2 frames, a step of about 0.0113.
    sl.attackStep = (float)(1.0 / (std::pow(1000.0, (double)sl.Value(kAttack)) * 0.002 * rate));
    // Decay and release fall to 0.00001 of the level, -100 dB, in 0.01 s * 1000^value, from 10 ms
    // to 10 s. The shortest is 441 frames at 44100 Hz, a multiplier of about 0.974 a frame.
    double ln = std::log(0.00001);
    sl.decayMul = (float)std::exp(ln / (std::pow(1000.0, (double)sl.Value(kDecay)) * 0.01 * rate));
    sl.releaseMul = (float)std::exp(ln / (std::pow(1000.0, (double)sl.Value(kRelease)) * 0.01 * rate));
}

void SamplerEngine::ComputeRange(int32_t s)
{
    Slot& sl = slots_[s];
    // An end before the begin is pulled up to it, so the range is empty and not negative: begin
    // 0.6 turns an end of 0.5 into 0.6. The program's own value is not changed.
    if (sl.Value(kWaveEnd) < sl.Value(kWaveBegin))
        sl.values[kWaveEnd] = sl.Value(kWaveBegin);
    // A range past the data would read beyond it: both ends stay within 0..1.
    double length = sl.Length();
    // Kept in frames: with 1000 frames of data, 0.25 and 0.75 become 250 and 750. A new sample
    // therefore needs a new ComputeRange.
    sl.rangeBegin = (float)(length * Clamp01(sl.Value(kWaveBegin)));
    sl.rangeEnd = (float)(length * Clamp01(sl.Value(kWaveEnd)));
}

// Needed after a bulk change of a slot's values and after a change of sampleRate_, which the
// envelope factors contain. The gain request makes playing voices take the new level and step
// without a glide.
void SamplerEngine::RefreshSlot(int32_t s)
{
    ComputePitch(s);
    ComputeLevel(s);
    ComputeEnvelope(s);
    ComputeRange(s);
    RequestGainRefresh();
}

// ---------------------------------------------------------------- parameters

void SamplerEngine::ApplyKind(int32_t s, int32_t kind)
{
    // Kinds not listed, such as sustain, reverse and loop, have no derived value: the voices read
    // them from the slot when they use them.
    switch (kind) {
    case kLevel:
    case kPan:
        ComputeLevel(s); // the voices glide to it at their next gain update
        break;
    case kAttack:
    case kDecay:
    case kRelease:
        ComputeEnvelope(s);
        break;
    case kEnvLevel:
        // ApplyRequests sees the counter move and drops the voices' envelopes to the floor. The
        // release order pairs with its acquire load, so what was written before the request is
        // visible with it.
        envelopeResets_.fetch_add(1, std::memory_order_release);
        break;
    case kTune:
    case kTuneFine:
        ComputePitch(s);
        // Each voice holds its own step. Without the request a playing note would keep the old
        // pitch until the next gain update, up to 16 frames later.
        RequestStepRefresh();
        break;
    case kHold:
        // Hold decides whether a released voice goes on sounding, so the voices are stopped when
        // it changes.
        RequestSilence();
        break;
    case kWaveBegin:
    case kWaveEnd:
        ComputeRange(s);
        break;
    default:
        break;
    }
}

void SamplerEngine::SetParameter(int32_t index, float value)
{
    if (index < 0 || index >= kParameterCount)
        return;
    // Index 41 is slot 2, kind 3.
    int32_t s = index / kKindCount;
    if (index % kKindCount != kWave) {
        std::lock_guard<std::recursive_mutex> lock(stateLock_);
        SetParameterLocked(index, value);
        return;
    }
    // The value is not used: the live path goes into the program at once, the sample loads
    // here or on the loader thread.
    {
        std::lock_guard<std::recursive_mutex> lock(stateLock_);
        CopyText(programs_[curProgram_.load()].paths[s], slots_[s].path);
    }
    // Called with the lock released. LoadNow locks only its first and last step, and an outer hold
    // on this recursive mutex would last through the file read.
    RequestLoads(1u << s);
}

// Writes the current program and the live slot together, so the two stay equal for this value. The
// caller holds stateLock_ and passes no Wave index, for which kind - 1 would be -1.
void SamplerEngine::SetParameterLocked(int32_t index, float value)
{
    int32_t s = index / kKindCount, kind = index % kKindCount;
    KovaProgram& prog = programs_[curProgram_.load()];
    // From the host, a chunk or the editor: kinds 1..17 within 0..1, the root key a note.
    value = SanitizeValue(kind, value);
    // Nothing is derived from the root key: NoteOn compares it directly, and playing voices take
    // it at their next step update.
    if (kind == kRootKey) {
        prog.rootKeys[s] = value;
        slots_[s].values[kRootKey] = value;
        return;
    }
    prog.values[kind - 1][s] = value;
    slots_[s].values[kind] = value;
    ApplyKind(s, kind);
    Editor().ParameterChanged(s, kind, value);
}

float SamplerEngine::GetParameter(int32_t index) const
{
    if (index < 0 || index >= kParameterCount)
        return 0.0f;
    int32_t kind = index % kKindCount;
    // A path is no number and a root key is a note number beyond 0..1, so both read as 0.
    if (kind == kWave || kind == kRootKey)
        return 0.0f;
    return slots_[index / kKindCount].Value(kind);
}

void SamplerEngine::GetParameterName(int32_t index, char* text, size_t cap) const
{
    if (!text || cap == 0)
        return;
    // Set first, so that a bad index leaves an empty text and not an unset one.
    text[0] = 0;
    if (index < 0 || index >= kParameterCount)
        return;
    FormatText(text, cap, "%i %s", (int)(index / kKindCount + 1), kKindNames[index % kKindCount]);
}

void SamplerEngine::GetParameterDisplay(int32_t index, char* text, size_t cap) const
{
    if (!text || cap == 0)
        return;
    text[0] = 0;
    if (index < 0 || index >= kParameterCount)
        return;
    int32_t s = index / kKindCount, kind = index % kKindCount;
    const Slot& sl = slots_[s];
    switch (kind) {
    case kWave: {
        char path[kPathSize];
        // A copy made under the lock, because a load may shorten the live path meanwhile.
        GetSlotPath(s, path, sizeof path);
        CopyText(text, cap, FileNameOfPath(path));
        break;
    }
    case kRootKey:
        break;
    case kPan:
    case kTune:
        FormatBipolar(text, cap, sl.Value(kind));
        break;
    default:
        FormatText(text, cap, "%.2f", (double)sl.Value(kind));
        break;
    }
}

// ---------------------------------------------------------------- programs

void SamplerEngine::SetProgram(int32_t index)
{
    if (index < 0 || index >= kProgramCount)
        return;
    if (InsideBlock()) {
        // From MIDI: at once when the state is free, else the loader thread applies it.
        std::unique_lock<std::recursive_mutex> lock(stateLock_, std::try_to_lock);
        // Waiting for the lock could stall the audio thread. The index is left for the loader
        // thread instead, and a later change overwrites it, so the last one wins.
        if (!lock.owns_lock()) {
            pendingProgram_.store(index);
            return;
        }
        pendingProgram_.store(-1);
        // No file is read inside a block: the slots that need one are queued as bits for the
        // loader thread.
        pendingLoads_.fetch_or(ApplyProgramLocked(index));
        return;
    }
    uint32_t loads;
    {
        std::lock_guard<std::recursive_mutex> lock(stateLock_);
        pendingProgram_.store(-1); // an earlier change from MIDI gives way to this one
        loads = ApplyProgramLocked(index);
    }
    RequestLoads(loads);
}

// Copies a program into the live slots and returns a bit for each slot whose path changed, which
// the caller must load. Until that load ends, the slot holds its former sample under the new path
// and values. The caller holds stateLock_.
uint32_t SamplerEngine::ApplyProgramLocked(int32_t index)
{
    curProgram_.store(index);
    KovaProgram& prog = programs_[index];
    uint32_t loads = 0;
    // The count is built aside and published once: the audio thread never sees it at 0.
    int32_t inUse = 0;
    for (int32_t s = 0; s < kSlotCount; ++s) {
        Slot& sl = slots_[s];
        if (std::strcmp(prog.paths[s], sl.path) != 0) {
            SetLivePath(s, prog.paths[s]);
            loads |= 1u << s;
        }
        // The highest slot with a path sets the count, gaps included: paths in slots 0 and 4 give
        // five slots in use, and no path at all gives one.
        if (sl.path[0])
            inUse = s;
        for (int32_t k = 1; k <= kValueKinds; ++k)
            sl.values[k] = prog.values[k - 1][s];
        sl.values[kRootKey] = prog.rootKeys[s];
        RefreshSlot(s);
    }
    slotsInUse_ = inUse + 1;
    Editor().SlotsChanged();
    return loads;
}

void SamplerEngine::SetProgramName(const char* name)
{
    std::lock_guard<std::recursive_mutex> lock(stateLock_);
    CopyText(programs_[curProgram_.load()].name, name ? name : "");
}

void SamplerEngine::GetProgramName(char* text, size_t cap) const
{
    std::lock_guard<std::recursive_mutex> lock(stateLock_);
    CopyText(text, cap, programs_[curProgram_.load()].name);
}

bool SamplerEngine::GetProgramNameIndexed(int32_t index, char* text, size_t cap) const
{
    if (index < 0 || index >= kProgramCount)
        return false;
    std::lock_guard<std::recursive_mutex> lock(stateLock_);
    CopyText(text, cap, programs_[index].name);
    return true;
}

// ---------------------------------------------------------------- slot operations

void SamplerEngine::SetLivePath(int32_t s, const char* path)
{
    path = path ? path : "";
    // The same path keeps its generation, so a load already under way for it can still be
    // published.
    if (std::strcmp(slots_[s].path, path) == 0)
        return;
    CopyText(slots_[s].path, path);
    loadGen_[s].fetch_add(1); // a load of the path before is no longer the slot's
}

// Changes the live path alone. The program takes it when Wave is set or the slot is stored, and no
// load starts here.
void SamplerEngine::SetSlotPath(int32_t slot, const char* path)
{
    if (!ValidSlot(slot))
        return;
    std::lock_guard<std::recursive_mutex> lock(stateLock_);
    SetLivePath(slot, path);
}

void SamplerEngine::GetSlotPath(int32_t slot, char* text, size_t cap) const
{
    std::lock_guard<std::recursive_mutex> lock(stateLock_);
    CopyText(text, cap, slots_[Clamp(slot, kSlotCount)].path);
}

void SamplerEngine::SetSolo(bool on, int32_t slot)
{
    // A number that is no slot leaves the soloed slot as it was, while the switch is still set.
    if (ValidSlot(slot))
        soloSlot_.store(slot);
    soloOn_.store(on);
}

// AddSlot calls this with stateLock_ already held, which works because the mutex is recursive.
void SamplerEngine::StoreSlotToProgram(int32_t slot)
{
    if (!ValidSlot(slot))
        return;
    std::lock_guard<std::recursive_mutex> lock(stateLock_);
    KovaProgram& prog = programs_[curProgram_.load()];
    const Slot& sl = slots_[slot];
    CopyText(prog.paths[slot], sl.path);
    for (int32_t k = 1; k <= kValueKinds; ++k)
        prog.values[k - 1][slot] = sl.Value(k);
    prog.rootKeys[slot] = sl.Value(kRootKey);
}

int32_t SamplerEngine::AddSlot()
{
    int32_t s;
    {
        std::lock_guard<std::recursive_mutex> lock(stateLock_);
        int32_t inUse = slotsInUse_;
        if (inUse >= kSlotCount)
            return -1;
        float highest = 0.0f;
        for (int32_t k = 0; k < inUse; ++k)
            if (slots_[k].Value(kRootKey) > highest)
                highest = slots_[k].Value(kRootKey);
        s = inUse;
        ResetSlot(s);
        // One key above the highest in use: keys 36 and 40 give 41. It starts at 24 when the keys
        // in use are all 0, and stays at 127 once the highest is 127.
        float key = highest == 0.0f ? 24.0f : highest + 1.0f;
        slots_[s].values[kRootKey] = key > 127.0f ? 127.0f : key;
        RefreshSlot(s);
        StoreSlotToProgram(s);
        // Raised last, so that NoteOn cannot choose the slot before its values are set.
        slotsInUse_ = inUse + 1;
    }
    // ResetSlot may have retired a sample. Collecting can sleep, so it happens after the lock is
    // released.
    CollectRetired(100);
    return s;
}

bool SamplerEngine::RemoveSlot(int32_t slot)
{
    // The editor's waveform view lets go of the data that moves and of the removed slot's.
    Editor().BeginSampleChange();
    bool removedOne = RemoveSlotLocked(slot);
    Editor().EndSampleChange();
    CollectRetired(100);
    return removedOne;
}

// Closes the gap by moving each later slot down one place, in the live state and in the current
// program; other programs are not touched. Removing slot 1 of four moves 2 to 1 and 3 to 2, then
// clears place 3. A single slot cannot be removed.
bool SamplerEngine::RemoveSlotLocked(int32_t slot)
{
    std::lock_guard<std::recursive_mutex> lock(stateLock_);
    int32_t inUse = slotsInUse_;
    if (inUse < 2 || slot < 0 || slot >= inUse)
        return false;
    KovaProgram& prog = programs_[curProgram_.load()];
    const SampleBuffer* removed = slots_[slot].sample.load();
    // Fewer slots first, so no note picks a place while it moves.
    slotsInUse_ = inUse - 1;
    for (int32_t s = slot; s + 1 < inUse; ++s) {
        Slot& d = slots_[s];
        Slot& n = slots_[s + 1];
        // Where the path differs this also raises the place's load number, so a load begun for its
        // former content is not published over the moved slot.
        SetLivePath(s, n.path);
        // A plain store without Retire: two places share the pointer for a moment, until the next
        // step overwrites the source. Only the removed slot's sample loses its owner.
        d.sample.store(n.sample.load());
        for (int32_t k = 1; k < kKindCount; ++k)
            d.values[k] = n.Value(k);
        CopyText(prog.paths[s], prog.paths[s + 1]);
        for (int32_t k = 0; k < kValueKinds; ++k)
            prog.values[k][s] = prog.values[k][s + 1];
        prog.rootKeys[s] = prog.rootKeys[s + 1];
    }
    // The freed last place.
    static const float kFreed[kKindCount] = {0.0f, kDefaultLevel, 0.5f, 0.0f, 1.0f, 0.0f, 1.0f,
                                             0.5f, 0.0f,          0.5f, 0.5f, 0.0f, 0.0f, 0.0f,
                                             0.0f, 0.0f,          0.0f, 0.0f, 0.0f};
    int32_t last = inUse - 1;
    Slot& f = slots_[last];
    SetLivePath(last, "");
    f.sample.store(nullptr);
    prog.paths[last][0] = 0;
    for (int32_t k = 1; k < kKindCount; ++k)
        f.values[k] = kFreed[k];
    // kFreed is indexed by kind, a program's values by kind - 1, hence the shift.
    for (int32_t k = 0; k < kValueKinds; ++k)
        prog.values[k][last] = kFreed[k + 1];
    prog.rootKeys[last] = 0.0f;
    RefreshSlot(last);
    for (int32_t s = 0; s < inUse - 1; ++s)
        RefreshSlot(s);
    RequestSilence(); // voices of moved slots would now play other data
    // No slot points at it any more, but a block that loaded the pointer earlier may still be
    // reading it, so it is retired and not deleted.
    Retire(removed);
    Editor().SlotsChanged();
    return true;
}

void SamplerEngine::SetSampleRate(float rate)
{
    // An unchanged rate stops here, which spares reloading the slots below.
    if (!std::isfinite(rate) || rate <= 0.0f || rate == (float)sampleRate_)
        return;
    {
        std::lock_guard<std::recursive_mutex> lock(stateLock_);
        sampleRate_ = rate;
        for (int32_t s = 0; s < kSlotCount; ++s)
            RefreshSlot(s);
    }
    // (1 << 16) - 1 sets sixteen bits, so each slot loads its path again.
    RequestLoads((1u << kSlotCount) - 1);
}

// ---------------------------------------------------------------- chunks

void SamplerEngine::WriteSlotRecord(uint8_t* p, const char* path, const float* values, float rootKey,
                                    bool withRoot) const
{
    // A record is the fixed path field, seventeen floats and then, with withRoot, the root key.
    // SetChunk reads the same offsets.
    CopyText((char*)p, kPathSize, path);
    for (int32_t k = 0; k < kValueKinds; ++k)
        PutFloat(p + kPathSize + 4 * k, values[k]);
    if (withRoot)
        PutFloat(p + kPathSize + 4 * kValueKinds, rootKey);
}

int32_t SamplerEngine::GetChunk(void** data, bool preset)
{
    // A copy of one moment: no program, chunk or parameter changes while it is made.
    std::lock_guard<std::recursive_mutex> lock(stateLock_);
    float values[kValueKinds];
    if (preset) {
        // Stays within the capacity reserved by the constructor, so nothing is allocated under the
        // lock.
        chunk_.assign(kPresetChunkSize, 0);
        // A preset is taken from the live slots and not from the stored program, so it includes a
        // path that was set but not yet stored.
        for (int32_t s = 0; s < kSlotCount; ++s) {
            for (int32_t k = 0; k < kValueKinds; ++k)
                values[k] = slots_[s].Value(k + 1);
            WriteSlotRecord(chunk_.data() + s * kSlotRecordSize, slots_[s].path, values,
                            slots_[s].Value(kRootKey), true);
        }
    } else {
        chunk_.assign(kBankChunkSize, 0);
        // A bank opens with the live root keys; after them come the programs, each a name followed
        // by sixteen slot records.
        for (int32_t s = 0; s < kSlotCount; ++s)
            PutFloat(chunk_.data() + 4 * s, slots_[s].Value(kRootKey));
        for (int32_t p = 0; p < kProgramCount; ++p) {
            // The root keys take 16 * 4 = 64 bytes, so program p starts at 64 + p * (kNameSize +
            // kPresetChunkSize).
            uint8_t* base = chunk_.data() + kSlotCount * 4 + p * (kNameSize + kPresetChunkSize);
            const KovaProgram& prog = programs_[p];
            CopyText((char*)base, kNameSize, prog.name);
            for (int32_t s = 0; s < kSlotCount; ++s) {
                for (int32_t k = 0; k < kValueKinds; ++k)
                    values[k] = prog.values[k][s];
                WriteSlotRecord(base + kNameSize + s * kSlotRecordSize, prog.paths[s], values,
                                prog.rootKeys[s], true);
            }
        }
    }
    // The caller gets a pointer into chunk_, whose bytes the next GetChunk overwrites. With data
    // null it learns just the size.
    if (data)
        *data = chunk_.data();
    return (int32_t)chunk_.size();
}

int32_t SamplerEngine::SetChunk(const void* data, int32_t size, bool preset)
{
    if (!data || InsideBlock()) // a one-thread host may set chunks between blocks
        return 0;
    const uint8_t* bytes = (const uint8_t*)data;
    if (preset) {
        int32_t record;
        // The byte size alone tells the two layouts apart. Any other size is refused before
        // anything has changed.
        if (size == kPresetChunkSize)
            record = kSlotRecordSize;
        else if (size == kOldPresetChunkSize)
            record = kOldSlotRecordSize;
        else
            return 0;
        bool withRoot = record == kSlotRecordSize;
        uint32_t loads = 0;
        {
            std::lock_guard<std::recursive_mutex> lock(stateLock_);
            KovaProgram& prog = programs_[curProgram_.load()];
            int32_t inUse = 0;
            for (int32_t s = 0; s < kSlotCount; ++s) {
                const uint8_t* r = bytes + s * record;
                char path[kPathSize];
                GetText(path, sizeof path, r, kPathSize);
                // A path that differs from the program's or from the data the slot holds loads.
                if (std::strcmp(path, prog.paths[s]) != 0 || std::strcmp(path, slots_[s].path) != 0) {
                    CopyText(prog.paths[s], path);
                    loads |= 1u << s;
                }
                // Comes after the comparison, which needs the slot's former path.
                // ApplyProgramLocked below then finds both paths equal, so the bit set above is
                // what gets the file loaded.
                SetLivePath(s, path);
                if (path[0])
                    inUse = s;
                // A record without a root key leaves the current program's key as it was.
                int32_t kinds = withRoot ? kRootKey : kValueKinds;
                for (int32_t k = 1; k <= kinds; ++k)
                    SetParameterLocked(s * kKindCount + k,
                                       SanitizeValue(k, GetFloat(r + kPathSize + 4 * (k - 1))));
            }
            slotsInUse_ = inUse + 1;
            loads |= ApplyProgramLocked(curProgram_.load());
        }
        RequestLoads(loads);
        return 1;
    }
    int32_t record;
    if (size == kBankChunkSize)
        record = kSlotRecordSize;
    else if (size == kOldBankChunkSize)
        record = kOldSlotRecordSize;
    else
        return 0;
    bool withRoot = record == kSlotRecordSize;
    std::lock_guard<std::recursive_mutex> lock(stateLock_);
    // A bank fills the stored programs and these live root keys. The live paths and other values
    // are not touched here; applying a program brings them in.
    for (int32_t s = 0; s < kSlotCount; ++s)
        slots_[s].values[kRootKey] = SanitizeValue(kRootKey, GetFloat(bytes + 4 * s));
    for (int32_t p = 0; p < kProgramCount; ++p) {
        const uint8_t* base = bytes + kSlotCount * 4 + p * (kNameSize + kSlotCount * record);
        KovaProgram& prog = programs_[p];
        GetText(prog.name, sizeof prog.name, base, kNameSize);
        for (int32_t s = 0; s < kSlotCount; ++s) {
            const uint8_t* r = base + kNameSize + s * record;
            GetText(prog.paths[s], kPathSize, r, kPathSize);
            for (int32_t k = 1; k <= kValueKinds; ++k)
                prog.values[k - 1][s] = SanitizeValue(k, GetFloat(r + kPathSize + 4 * (k - 1)));
            // Older records have no root key, so the slots get one key each, 36 for slot 0 up to
            // 51 for slot 15.
            prog.rootKeys[s] = withRoot ? SanitizeValue(kRootKey, GetFloat(r + kPathSize + 4 * kValueKinds))
                                        : (float)(36 + s);
        }
    }
    return 1;
}

// ---------------------------------------------------------------- sample load

// What one load carries from its first step to its last.
struct SamplerEngine::LoadJob {
    // The slot's load number when this load began. A different number at the end means that the
    // slot has moved on.
    uint32_t generation = 0;
    bool empty = false;    // no path: the slot empties
    bool read = false;     // the file is to be read
    bool replace = false;  // the file was read: the slot's data goes, for the new sample if any
    char full[kMaxPathLength] = {};
    std::unique_ptr<SampleBuffer> buffer;
};

void SamplerEngine::LoadSample(int32_t slot)
{
    // Inside a block the call does nothing, whereas setting Wave there queues the load.
    if (!ValidSlot(slot) || InsideBlock())
        return;
    RequestLoads(1u << slot);
}

bool SamplerEngine::MayReadFiles() const
{
    return !InsideBlock() && audioThread_.MayReadFiles();
}

// Bit s stands for slot s: a mask of 5 is slots 0 and 2. They load here, or are queued when this
// thread may not read files. Call it without stateLock_, since it reads files and may sleep.
void SamplerEngine::RequestLoads(uint32_t mask)
{
    if (!mask)
        return;
    if (!MayReadFiles()) {
        pendingLoads_.fetch_or(mask);
        return;
    }
    for (int32_t s = 0; s < kSlotCount; ++s)
        if (mask & (1u << s))
            LoadNow(s);
    CollectRetired(100);
}

void SamplerEngine::LoadNow(int32_t s)
{
    // Three steps: the path is settled under the lock, the file is read and decoded with the lock
    // free, and the result is published under the lock again.
    LoadJob job;
    {
        std::lock_guard<std::recursive_mutex> lock(stateLock_);
        // While this is above 0, RenderFrame skips RenderVoice and the voices are silent. It is a
        // counter, so loads that overlap on different threads do not end each other's silence.
        suspended_.fetch_add(1);
        PrepareLoadLocked(s, job);
    }
    ReadAndDecode(job);
    // The waveform view lets go of the sample it shows (waiting only for a draw in progress).
    Editor().BeginSampleChange();
    {
        std::lock_guard<std::recursive_mutex> lock(stateLock_);
        FinishLoadLocked(s, job);
        suspended_.fetch_sub(1);
        Editor().SlotsChanged();
    }
    Editor().EndSampleChange();
    // A sample that arrived too late for its slot is freed here, outside the lock.
}

void SamplerEngine::PrepareLoadLocked(int32_t s, LoadJob& job)
{
    // fetch_add returns the former number, so + 1 is the one now current. A later load or path
    // change raises it and makes this job stale.
    job.generation = loadGen_[s].fetch_add(1) + 1;
    Slot& sl = slots_[s];
    if (!sl.path[0]) {
        job.empty = true;
        return;
    }
    size_t baseLen = std::strlen(baseFolder_);
    // A path inside the base folder is kept relative: with base /snd, /snd/kick.wav becomes
    // /kick.wav. The separator test keeps /snd2/kick.wav from matching.
    if (baseLen > 0 && std::strncmp(sl.path, baseFolder_, baseLen) == 0 &&
        (sl.path[baseLen] == '\\' || sl.path[baseLen] == '/')) {
        // Goes through a second buffer because source and target overlap.
        char shortened[kPathSize];
        CopyText(shortened, sl.path + baseLen);
        // Written directly: SetLivePath would raise the load number and make this very job stale.
        CopyText(sl.path, shortened);
        CopyText(programs_[curProgram_.load()].paths[s], shortened);
    }
    // A path too long for the system is refused: the slot keeps its data.
    if (baseLen > 0 && (sl.path[0] == '\\' || sl.path[0] == '/')) {
        if (baseLen + std::strlen(sl.path) >= sizeof job.full)
            return;
        FormatText(job.full, sizeof job.full, "%s%s", baseFolder_, sl.path);
    } else {
        CopyText(job.full, sl.path);
    }
    if (checked_ && std::strcmp(checkedPath_, job.full) == 0 && std::strlen(job.full) > 4) {
        // The file the editor has just checked: decoded once.
        job.replace = true;
        // The job takes the buffer over, so a further load of the same path reads the file.
        job.buffer = std::move(checked_);
        return;
    }
    job.read = true;
}

void SamplerEngine::ReadAndDecode(LoadJob& job)
{
    if (!job.read)
        return;
    // A file that cannot be held in memory leaves the slot empty.
    try {
        std::vector<uint8_t> bytes;
        // A failed read, or a path of four characters or fewer, returns with replace still false,
        // and the slot keeps its sample.
        if (!host_->ReadWholeFile(job.full, bytes) || std::strlen(job.full) <= 4)
            return;
        // From here on the old sample goes whatever the decoder says: a file that was read but
        // gives no sound leaves the slot empty.
        job.replace = true;
        auto buffer = std::make_unique<SampleBuffer>();
        if (DecodeFile(job.full, bytes, *buffer) && buffer->length > 0)
            job.buffer = std::move(buffer);
    } catch (const std::bad_alloc&) {
        job.replace = true;
        job.buffer.reset();
    }
}

void SamplerEngine::FinishLoadLocked(int32_t s, LoadJob& job)
{
    Slot& sl = slots_[s];
    // Published only when no later load or path change of the slot came meanwhile.
    if (job.generation == loadGen_[s].load() && (job.empty || job.replace)) {
        try {
            // Clearing comes first, so a job without a buffer empties the slot. With release()
            // below, the slot owns the new sample until it is retired or the engine ends.
            Publish(s, nullptr);
            if (job.buffer)
                Publish(s, job.buffer.release());
        } catch (const std::bad_alloc&) {
            // Not freed: the audio thread may still read it.
        }
    }
    if (sl.Value(kWaveEnd) < sl.Value(kWaveBegin))
        sl.values[kWaveEnd] = sl.Value(kWaveBegin);
    // The range is held in frames, so it must follow the new length even though WaveBegin and
    // WaveEnd are the same.
    ComputeRange(s);
    ComputeEnvelope(s);
    // The voices' positions belong to the former data.
    RequestSilence();
}

bool SamplerEngine::SampleFileLoads(const char* path)
{
    if (!path || !path[0] || std::strlen(path) >= kMaxPathLength)
        return false;
    try {
        std::vector<uint8_t> bytes;
        auto buffer = std::make_unique<SampleBuffer>();
        if (!host_->ReadWholeFile(path, bytes))
            return false;
        DecodeStatus status = DecodeSampleFile(path, bytes.data(), bytes.size(), *buffer, host_);
        if (status != DecodeStatus::Ok || buffer->length <= 0) {
            // A file that is there but holds no sound the sampler plays: the user is told.
            host_->ShowFormatError();
            return false;
        }
        // Kept for the load that follows (the editor's Wave set), which then reads nothing. The
        // one it replaces is freed outside the lock.
        std::lock_guard<std::recursive_mutex> lock(stateLock_);
        checked_.swap(buffer);
        // PrepareLoadLocked hands the buffer on only when the full path it builds is this same
        // string.
        CopyText(checkedPath_, path);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

// Tells the user about a bad format alone; other failures just give no sample. SampleFileLoads
// reports any failed decode.
bool SamplerEngine::DecodeFile(const char* fullPath, const std::vector<uint8_t>& bytes, SampleBuffer& out)
{
    DecodeStatus status = DecodeSampleFile(fullPath, bytes.data(), bytes.size(), out, host_);
    if (status == DecodeStatus::BadFormat)
        host_->ShowFormatError();
    return status == DecodeStatus::Ok;
}

// One atomic exchange, so a render finds either the former pointer or the new one. The caller
// holds stateLock_, which guards retired_.
void SamplerEngine::Publish(int32_t s, const SampleBuffer* buffer)
{
    Retire(slots_[s].sample.exchange(buffer));
}

void SamplerEngine::Retire(const SampleBuffer* buffer)
{
    if (!buffer)
        return;
    // Notes how many blocks had started when the pointer left its slot. With 7 started, the buffer
    // can go once 7 have ended, since a block that starts later no longer finds it. The pointer
    // must therefore be out of its slot before this call.
    retired_.push_back({buffer, blocksStarted_.load()});
}

size_t SamplerEngine::RetiredCount() const
{
    std::lock_guard<std::recursive_mutex> lock(stateLock_);
    return retired_.size();
}

void SamplerEngine::CollectRetired(int waitMs)
{
    // The highest block number that a retired sample waits for; once that block has ended, so have
    // the earlier ones.
    uint64_t newest = 0;
    {
        std::lock_guard<std::recursive_mutex> lock(stateLock_);
        if (retired_.empty())
            return;
        for (auto& r : retired_)
            newest = r.started > newest ? r.started : newest;
    }
    // Wait (briefly, and holding nothing) for the audio thread to end the block that may still
    // read old data.
    for (int waited = 0; blocksEnded_.load(std::memory_order_acquire) < newest && waited < waitMs; ++waited)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Taken out under the lock, freed outside it.
    const SampleBuffer* dead[4 * kSlotCount];
    // Frees in batches of up to 4 * 16 = 64 and goes round again only when a full batch left
    // something behind. Samples whose block has not ended stay for a later call.
    for (bool more = true; more;) {
        size_t count = 0;
        {
            std::lock_guard<std::recursive_mutex> lock(stateLock_);
            // A slot render that begins after this test takes its pointer from the slot, where a
            // retired sample no longer is.
            if (dataReaders_.load() != 0)
                return; // a slot render holds some data: freed by a later collection
            uint64_t ended = blocksEnded_.load(std::memory_order_acquire);
            size_t kept = 0;
            for (auto& r : retired_) {
                // Entries that stay move down over those taken out, so the list shrinks in place.
                if (ended >= r.started && count < std::size(dead))
                    dead[count++] = r.buffer;
                else
                    retired_[kept++] = r;
            }
            more = count == std::size(dead) && kept > 0;
            retired_.resize(kept);
        }
        for (size_t i = 0; i < count; ++i)
            delete dead[i];
    }
}

// ---------------------------------------------------------------- deferred work

void SamplerEngine::RunDeferred()
{
    uint32_t loads = 0;
    {
        // Taken under the lock: a program set meanwhile either comes after this one or has
        // withdrawn it.
        std::lock_guard<std::recursive_mutex> lock(stateLock_);
        int32_t p = pendingProgram_.exchange(-1);
        if (p >= 0)
            loads = ApplyProgramLocked(p);
    }
    // Joined with the queued bits, so the program's slots and those asked for separately load once
    // each through LoadQueued.
    pendingLoads_.fetch_or(loads);
    LoadQueued();
    CollectRetired(100);
}

void SamplerEngine::LoadQueued()
{
    // One file at a time: a stop leaves the rest queued, undone.
    while (!stopLoader_.load()) {
        uint32_t loads = pendingLoads_.load();
        if (!loads)
            return;
        int32_t s = 0;
        while (!(loads & (1u << s)))
            ++s;
        // Cleared before the load: a request for the same slot that arrives meanwhile sets the bit
        // again and gets its own load.
        pendingLoads_.fetch_and(~(1u << s));
        LoadNow(s);
    }
}

void SamplerEngine::StopLoader()
{
    stopLoader_.store(true);
    // Waits for a file already being loaded. A second call finds nothing to join and returns.
    if (loader_.joinable())
        loader_.join();
}

// Polls about every 10 ms, so the audio thread hands work over by storing an atomic and has nobody
// to wake.
void SamplerEngine::LoaderThread()
{
    while (!stopLoader_.load()) {
        if (pendingProgram_.load() >= 0 || pendingLoads_.load() != 0)
            RunDeferred();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

bool SamplerEngine::InsideBlock() const
{
    return t_processing == this;
}

// ---------------------------------------------------------------- audio thread

void SamplerEngine::BeginBlock(bool transportStopped)
{
    // Counted before the block reads any sample pointer. A sample retired during the block then
    // carries at least this number and outlives the block.
    blocksStarted_.fetch_add(1);
    t_processing = this;
    // A position of -1 marks a voice as stopped, and RenderVoice returns at once for it.
    if (transportStopped)
        for (auto& v : voices_)
            v.position = -1.0;
}

int32_t SamplerEngine::PlayCursor(int32_t slot) const
{
    return ValidSlot(slot) ? playCursor_[slot].load(std::memory_order_relaxed) : -1;
}

void SamplerEngine::EndBlock()
{
    int32_t cursor[kSlotCount];
    for (auto& c : cursor)
        c = -1;
    for (const Voice& v : voices_) {
        // The first voice found for a slot gives its cursor; later voices of that slot are passed
        // over.
        if (!ValidSlot(v.slot) || cursor[v.slot] >= 0 || v.position < 0.0)
            continue;
        bool inRange = v.rangeBegin <= v.position && v.position < v.rangeEnd;
        // A released voice still counts while Hold is on and its position lies within the range.
        if (v.gate == 1 || (slots_[v.slot].Value(kHold) != 0.0f && inRange))
            cursor[v.slot] = (int32_t)v.position;
    }
    for (int32_t s = 0; s < kSlotCount; ++s)
        playCursor_[s].store(cursor[s], std::memory_order_relaxed);
    t_processing = nullptr;
    // Comes last, when the block reads no more samples: CollectRetired takes this number as leave
    // to free. The release order makes the block's reads finished before the number shows.
    blocksEnded_.fetch_add(1, std::memory_order_release);
}

void SamplerEngine::ControlTick()
{
    // Requests from other threads apply before this frame's MIDI, so a note that follows a
    // load in the same frame still sounds.
    ApplyRequests();
    // Each 16th frame the gains of active voices move a step towards their targets, and their
    // playing steps are recomputed to follow the envelope.
    if (++controlCounter_ >= 16) {
        controlCounter_ = 0;
        for (auto& v : voices_)
            if (v.active)
                UpdateVoiceGains(v, true);
    }
}

void SamplerEngine::ApplyRequests()
{
    // A request is a counter compared with the number last seen here, so several between two
    // frames merge into one. The voices themselves are changed on the audio thread, without a
    // lock.
    uint32_t n = silenceRequests_.load(std::memory_order_acquire);
    if (n != silenceSeen_) {
        silenceSeen_ = n;
        for (auto& v : voices_)
            v.position = -1.0;
    }
    n = envelopeResets_.load(std::memory_order_acquire);
    if (n != envelopeResetSeen_) {
        envelopeResetSeen_ = n;
        for (auto& v : voices_)
            v.envelope = kEnvelopeFloor;
    }
    n = gainRefresh_.load(std::memory_order_acquire);
    if (n != gainRefreshSeen_) {
        gainRefreshSeen_ = n;
        for (auto& v : voices_)
            UpdateVoiceGains(v, false);
    }
    n = stepRefresh_.load(std::memory_order_acquire);
    if (n != stepRefreshSeen_) {
        stepRefreshSeen_ = n;
        for (auto& v : voices_)
            UpdateVoiceStep(v);
    }
    // After the silence request, which would otherwise stop the voice that an audition has just
    // started.
    ApplyAudition();
}

void SamplerEngine::ApplyAudition()
{
    // The plain load spares an atomic exchange on the frames without a request, where it reads 0.
    uint64_t a = auditionStart_.load(std::memory_order_relaxed)
                     ? auditionStart_.exchange(0, std::memory_order_acq_rel)
                     : 0;
    if (a) {
        // From the lowest byte up: voice, slot, note, velocity; the upper 32 bits hold the press
        // number. Voice 1, slot 2, note 60, velocity 100 make the lower half 0x643C0201.
        int32_t voice = (int32_t)(a & 0xFF), slot = (int32_t)((a >> 8) & 0xFF);
        int32_t note = (int32_t)((a >> 16) & 0xFF), velocity = (int32_t)((a >> 24) & 0xFF);
        BeginVoice(voices_[voice], slot, note, velocity);
        auditionStarted_ = (uint32_t)(a >> 32);
        auditionBlock_ = blocksStarted_.load(std::memory_order_relaxed);
    }
    uint64_t r = auditionRelease_.load(std::memory_order_acquire);
    if (!r)
        return;
    // The signed difference holds when the press numbers wrap: a release of press 0 after a start
    // of 0xFFFFFFFF gives 1. Above 0 the start is still to come, at 0 the presses match, below 0
    // the release is old.
    int32_t behind = (int32_t)((uint32_t)(r >> 32) - auditionStarted_);
    if (behind > 0)
        return; // its start is not taken yet
    // The release of the press that started this block waits for the next block: a click
    // shorter than a block still sounds.
    if (behind == 0 && blocksStarted_.load(std::memory_order_relaxed) == auditionBlock_)
        return;
    if (!auditionRelease_.compare_exchange_strong(r, 0, std::memory_order_acq_rel))
        return; // a newer release came: the next frame takes it
    if (behind < 0)
        return; // the release of an earlier press: a newer one plays on
    Voice& v = voices_[(int32_t)(r & 0xFF)];
    v.gate = 0;
    v.envState = kEnvRelease;
}

void SamplerEngine::StartVoice(int32_t voice, int32_t slot, int32_t note, int32_t velocity)
{
    if (voice < 0 || voice >= kVoiceCount || !ValidSlot(slot))
        return;
    note = note < 0 ? 0 : (note > 127 ? 127 : note);
    // At least 1, which also keeps the packed word from being 0, the mark for no request, when all
    // its other parts are 0.
    velocity = velocity < 1 ? 1 : (velocity > 127 ? 127 : velocity);
    uint32_t press = auditionPresses_.fetch_add(1, std::memory_order_relaxed) + 1;
    // One 64-bit store, so the audio thread cannot see half a press. A press that comes before the
    // last was taken replaces it.
    auditionStart_.store((uint64_t)press << 32 | (uint64_t)voice | (uint64_t)slot << 8 | (uint64_t)note << 16 |
                         (uint64_t)velocity << 24);
}

void SamplerEngine::ReleaseVoice(int32_t voice)
{
    if (voice < 0 || voice >= kVoiceCount)
        return;
    // Releases the latest press (bit 16 marks a request).
    uint32_t press = auditionPresses_.load(std::memory_order_relaxed);
    auditionRelease_.store((uint64_t)press << 32 | 1u << 16 | (uint64_t)voice);
}

void SamplerEngine::UpdateVoiceGains(Voice& v, bool smoothed)
{
    if (!ValidSlot(v.slot))
        return;
    const Slot& sl = slots_[v.slot];
    // Smoothed calls cover 1% of the remaining distance, a glide without clicks; the others jump
    // to the target.
    float k = smoothed ? 0.01f : 1.0f;
    float levelVel = sl.Value(kLevelVelocity);
    // LevelVelocity blends between a fixed level and one that follows velocity. At 0.5, velocity
    // 64 gives 0.25 + 1 - 0.5 = 0.75 of the slot's gain; at 0 the factor is 1.
    float a = ((float)v.velocity * levelVel / 128.0f + 1.0f - levelVel) * sl.levelGain;
    float pan = sl.Value(kPan);
    // Right of the centre the right side keeps its full gain and the left falls along two lines
    // that meet at 0.75: its factor is 1 at 0.5, 0.25 at 0.75 and 0 at 1.
    if (pan > 0.5f) {
        float m = pan < 0.75f ? 2.5f - 3.0f * pan : 1.0f - pan;
        v.rightGain += k * (a - v.rightGain);
        v.leftGain += k * (a * m - v.leftGain);
    } else {
        // The mirror image for the left half. The exact centre also comes here, with a factor of
        // 1, so both sides are equal.
        float m = pan > 0.25f ? 3.0f * pan - 0.5f : pan;
        v.leftGain += k * (a - v.leftGain);
        v.rightGain += k * (a * m - v.rightGain);
    }
    UpdateVoiceStep(v);
}

void SamplerEngine::UpdateVoiceStep(Voice& v)
{
    if (!ValidSlot(v.slot))
        return;
    const Slot& sl = slots_[v.slot];
    // Three factors on the slot's pitch: velocity raises it to almost double, EnvTune bends it
    // with the envelope, and the distance from the root key counts in semitones. EnvTune 1 at full
    // envelope gives 4^0.5 = 2, an octave up; a note 12 above the root key doubles it too.
    v.step = ((float)v.velocity * sl.Value(kTuneVelocity) / 128.0f + 1.0f) * sl.pitchFactor *
             (float)std::pow(4.0, (double)((sl.Value(kEnvTune) - 0.5f) * v.envelope)) *
             (float)std::pow(kSemitone, (double)((float)v.note - sl.Value(kRootKey)));
}

void SamplerEngine::ExecuteMidi(const uint8_t* midi)
{
    // The low four bits are the MIDI channel and are dropped, so messages on any channel count.
    uint8_t status = midi[0] & 0xF0;
    uint8_t d1 = midi[1] & 0x7F, d2 = midi[2] & 0x7F;
    switch (status) {
    case 0xC0:
        SetProgram(d1);
        break;
    case 0xB0:
        // Controller 123 is MIDI's All Notes Off. The voices go into release and are not cut here.
        if (d1 == 123)
            for (auto& v : voices_) {
                v.gate = 0;
                v.envState = kEnvRelease;
            }
        break;
    case 0x90:
        // In MIDI a note-on with velocity 0 means note-off.
        if (d2 > 0)
            NoteOn(d1, d2);
        else
            NoteOff(d1);
        break;
    case 0x80:
        NoteOff(d1);
        break;
    default:
        break;
    }
}

int64_t SamplerEngine::Now()
{
    // Counts from 1 at the first note, so that voices that never played (start 0) are earlier.
    uint32_t tick = host_->TickCount();
    // The unsigned 32-bit difference holds across the tick's wrap: from 0xFFFFFFF0 to 0x10 is 32
    // ms. The sum grows in 64 bits and does not wrap with it.
    clock_ = clock_ == 0 ? 1 : clock_ + (int64_t)(uint32_t)(tick - lastTick_);
    lastTick_ = tick;
    return clock_;
}

void SamplerEngine::NoteOn(int32_t note, int32_t velocity)
{
    // The slot first: a note that finds none leaves every voice as it was.
    int32_t inUse = slotsInUse_;
    if (inUse < 1)
        return;
    if (inUse > kSlotCount)
        inUse = kSlotCount;
    int32_t slot = -1, highest = -1;
    float best = 0.0f, top = 0.0f;
    // Takes the lowest root key at or above the note: with keys 36, 48 and 60, note 40 plays slot
    // key 48, and note 70, above them all, plays key 60. On equal keys the lower slot wins.
    for (int32_t s = 0; s < inUse; ++s) {
        float key = slots_[s].Value(kRootKey);
        if (key >= (float)note && (slot < 0 || key < best)) {
            slot = s;
            best = key;
        }
        if (highest < 0 || key > top) {
            highest = s;
            top = key;
        }
    }
    if (slot < 0)
        slot = highest;

    int64_t now = Now();
    int32_t chosen = -1;
    // A voice that last had this note is used again first, sounding or not, so a repeated note
    // does not pile up voices.
    for (int32_t v = 0; v < kVoiceCount && chosen < 0; ++v)
        if (voices_[v].note == note)
            chosen = v;
    // The first pass takes the released voice that started longest ago. If there is none, the
    // second pass does the same among held voices, which takes a note away.
    for (int pass = 0; pass < 2 && chosen < 0; ++pass) {
        int64_t earliest = 0;
        for (int32_t v = 0; v < kVoiceCount; ++v) {
            const Voice& voice = voices_[v];
            if (pass == 0 && voice.gate != 0)
                continue;
            int64_t age = voice.startTime - now; // below 0: earlier than now
            // A voice started in this same millisecond has age 0 and is passed over, so the notes
            // of one chord do not take voices from each other.
            if (age < 0 && (chosen < 0 || age < earliest)) {
                chosen = v;
                earliest = age;
            }
        }
    }
    // Each voice began at this very time, so the new note is dropped.
    if (chosen < 0)
        return;
    Voice& v = voices_[chosen];
    v.startTime = now;
    BeginVoice(v, slot, note, velocity);
    v.lightEvent.store(1, std::memory_order_relaxed);
}

// The envelope is left as it is: a voice still active rises from its present level, while
// RenderFrame resets one that had gone inactive. Gains are not set here either.
void SamplerEngine::BeginVoice(Voice& v, int32_t slot, int32_t note, int32_t velocity)
{
    const Slot& sl = slots_[slot];
    v.slot = slot;
    v.note = note;
    v.gate = 1;
    v.velocity = velocity;
    v.rangeBegin = sl.rangeBegin;
    v.rangeEnd = sl.rangeEnd;
    v.position = sl.Value(kReverse) == 0.0f ? v.rangeBegin : v.rangeEnd;
    v.envState = kEnvAttack;
}

// Releases a single voice, the highest-numbered one that holds the note.
void SamplerEngine::NoteOff(int32_t note)
{
    for (int32_t i = kVoiceCount - 1; i >= 0; --i) {
        Voice& v = voices_[i];
        if (v.note == note && v.gate == 1) {
            v.gate = 0;
            v.envState = kEnvRelease;
            v.lightEvent.store(0, std::memory_order_relaxed);
            return;
        }
    }
}

// Moves a voice on by one frame, envelope first, then position, and gives its interpolated sound.
// Level and pan are applied by RenderFrame.
inline void SamplerEngine::RenderVoice(Voice& v, const Slot& s, float& outL, float& outR)
{
    outL = outR = 0.0f;
    if (v.position < 0.0)
        return;
    // Tested before the envelope moves, and in this order, so a voice at its peak with sustain 1
    // passes from attack through decay to sustain in one frame.
    if (v.envState == kEnvAttack && v.envelope >= 1.0f)
        v.envState = kEnvDecay;
    if (v.envState == kEnvDecay && v.envelope <= s.Value(kSustain))
        v.envState = kEnvSustain;
    switch (v.envState) {
    case kEnvAttack:
        v.envelope += s.attackStep;
        break;
    case kEnvDecay:
        v.envelope *= s.decayMul;
        break;
    case kEnvRelease:
        v.envelope *= s.releaseMul;
        break;
    default:
        break;
    }
    // The upper limit gives the attack a definite end at 1. The floor is how RenderFrame knows
    // that a released voice has faded out.
    v.envelope = v.envelope < kEnvelopeFloor ? kEnvelopeFloor : (v.envelope > 1.0f ? 1.0f : v.envelope);

    float begin = s.rangeBegin, end = s.rangeEnd;
    // Copied from the slot each frame, so a change of the range reaches notes that are already
    // playing.
    v.rangeBegin = begin;
    v.rangeEnd = end;
    if (s.Value(kReverse) == 0.0f) {
        if (v.position < begin)
            v.position = begin;
        // Past the end a looping voice returns to the begin. Without a loop it stays at the end,
        // where the range test below keeps it silent.
        if (v.position < end)
            v.position += v.step;
        else
            v.position = s.Value(kLoop) != 0.0f ? begin : end;
    } else {
        if (v.position > end)
            v.position = end;
        // In reverse the loop goes on only while the key is held; after note-off the voice stops
        // at the begin.
        if (v.position > begin)
            v.position -= v.step;
        else if (s.Value(kLoop) != 0.0f && v.gate == 1)
            v.position = end - 1.0;
        else
            v.position = -1.0; // stopped at the range begin, silent as at the range end forward
    }
    // Interpolation needs a following frame, so in a range of 0 to 100 only positions below 99
    // sound.
    if (!(v.position >= begin && v.position < (double)end - 1.0))
        return;
    // Loaded once and used to the end, since a load may swap the slot's pointer at any moment.
    const SampleBuffer* sample = s.sample.load();
    if (!sample)
        return;
    int32_t i = (int32_t)v.position;
    if (i + 1 >= sample->length) // data replaced under a stale range
        return;
    // Position 10.25 mixes three quarters of frame 10 with one quarter of frame 11.
    float f = (float)(v.position - i);
    float g = s.Value(kEnvLevel) != 0.0f ? v.envelope : 1.0f;
    g *= 1.0f / 32768.0f;
    const int16_t* d = sample->data.data();
    if (sample->stereo) {
        float l0 = d[2 * i], l1 = d[2 * i + 2], r0 = d[2 * i + 1], r1 = d[2 * i + 3];
        outL = (l0 + f * (l1 - l0)) * g;
        outR = (r0 + f * (r1 - r0)) * g;
    } else {
        float a = d[i], b = d[i + 1];
        outL = outR = (a + f * (b - a)) * g;
    }
}

void SamplerEngine::RenderFrame(float& left, float& right)
{
    float sumL = 0.0f, sumR = 0.0f;
    // Read once a frame, so the voices of one frame are either all silent or all rendered.
    bool suspended = suspended_.load(std::memory_order_acquire) != 0;
    bool solo = soloOn_.load(std::memory_order_relaxed);
    int32_t soloSlot = soloSlot_.load(std::memory_order_relaxed);
    for (auto& v : voices_) {
        if (!ValidSlot(v.slot)) {
            v.active = false;
            continue;
        }
        const Slot& s = slots_[v.slot];
        // A looping voice with Hold plays on after note-off: its position may stand at the range
        // end for the one frame before it wraps.
        bool held = s.Value(kHold) != 0.0f && v.position >= 0.0 &&
                    (s.Value(kLoop) != 0.0f || (v.rangeBegin <= v.position && v.position < v.rangeEnd));
        // A voice lives while its key is down, while EnvLevel lets its release fade, or while Hold
        // carries it. With both off it is cut at note-off.
        bool sounds = v.gate == 1 || (s.Value(kEnvLevel) != 0.0f && v.envelope > kEnvelopeFloor) || held;
        if (!sounds) {
            v.active = false;
            continue;
        }
        // A voice that comes to life jumps to its gains, since a glide would start from those of
        // its last note. Position and envelope start afresh as well.
        if (!v.active) {
            v.active = true;
            UpdateVoiceGains(v, false);
            v.rangeBegin = s.rangeBegin;
            v.rangeEnd = s.rangeEnd;
            v.position = s.Value(kReverse) == 0.0f ? v.rangeBegin : v.rangeEnd;
            v.envState = kEnvAttack;
            v.envelope = kEnvelopeFloor;
        }
        float l = 0.0f, r = 0.0f;
        if (!suspended)
            RenderVoice(v, s, l, r);
        // Voices outside the solo slot are rendered but not added, so they stand at the right
        // place when solo ends.
        if (!solo || v.slot == soloSlot) {
            sumL += l * v.leftGain;
            sumR += r * v.rightGain;
        }
    }
    left = sumL;
    right = sumR;
}

// Overwrites both buffers rather than adding to them. The transport counts as running, so voices
// carry on from the block before.
void SamplerEngine::Process(float* left, float* right, int32_t frames)
{
    BeginBlock(false);
    for (int32_t i = 0; i < frames; ++i) {
        ControlTick();
        RenderFrame(left[i], right[i]);
    }
    EndBlock();
}

// ---------------------------------------------------------------- slot render

bool SamplerEngine::RenderSlotWavImage(int32_t slot, std::vector<uint8_t>& out) const
{
    // Cleared first, so a false result comes with an empty image.
    out.clear();
    if (!ValidSlot(slot))
        return false;
    // The slot's data is held without the state lock: nothing retired is freed meanwhile.
    dataReaders_.fetch_add(1);
    struct Release {
        std::atomic<int32_t>& readers;
        // Runs on the early returns and on an exception too; a count left above 0 would keep
        // CollectRetired from freeing anything.
        ~Release() { readers.fetch_sub(1); }
    } release{dataReaders_};
    const Slot& s = slots_[slot];
    const SampleBuffer* sample = s.sample.load();
    int32_t length = sample ? sample->length : 0;
    float wb = Clamp01(s.Value(kWaveBegin)), we = Clamp01(s.Value(kWaveEnd));
    // 1000 frames of data from 0.25 to 0.75 make 500, the most that is rendered. A slot pitched up
    // reaches the end of its range sooner and stops there.
    double framesD = std::trunc(((double)we - (double)wb) * (double)length);
    if (framesD <= 0.0 || !sample)
        return false;
    int32_t frames = (int32_t)framesD;
    int32_t channels = sample->stereo ? 2 : 1;
    uint32_t rate = (uint32_t)(float)sampleRate_;

    // Render first, then the header with the frames really rendered.
    std::vector<int16_t> pcm;
    pcm.reserve((size_t)frames * channels);
    float envelope = kEnvelopeFloor;
    int32_t state = kEnvAttack;
    float level = s.Value(kLevel);
    double gainLevel = level > 0.01f ? std::pow(400.0, (double)level) / 100.0 : 1e-6;
    double b = (double)length * wb, e = (double)length * we;
    bool reverse = s.Value(kReverse) != 0.0f;
    double pos = reverse ? e : b;
    double r = std::pow(1000.0, (double)s.Value(kRelease)) * 0.01 * (double)(float)sampleRate_;
    // The release begins its own length before the end, so the sound has faded by then at normal
    // speed: an end of 44100 and r = 441 give 43659. In reverse it is counted up from the begin.
    // Either way it is kept from passing the data.
    double releasePoint = reverse ? (b + r > e ? e : b + r) : (e - r < 0.0 ? 0.0 : e - r);
    float sustain = s.Value(kSustain), envTune = s.Value(kEnvTune);
    bool envLevel = s.Value(kEnvLevel) != 0.0f;
    const int16_t* d = sample->data.data();
    for (int32_t n = 0; n < frames; ++n) {
        if (state == kEnvAttack && envelope >= 1.0f)
            state = kEnvDecay;
        if (state == kEnvDecay && envelope <= sustain)
            state = kEnvSustain;
        if (state == kEnvAttack)
            envelope += s.attackStep;
        else if (state == kEnvDecay)
            envelope *= s.decayMul;
        else if (state == kEnvRelease)
            envelope *= s.releaseMul;
        envelope = envelope < kEnvelopeFloor ? kEnvelopeFloor : (envelope > 1.0f ? 1.0f : envelope);
        // Tune, TuneFine and the envelope bend set the speed. There is no note here, so velocity,
        // root key and pan play no part.
        double step = std::pow(4.0, (double)(envelope * (envTune - 0.5f))) * (double)s.pitchFactor;
        if (!reverse) {
            if (pos >= releasePoint)
                state = kEnvRelease;
            pos += step;
        } else {
            if (pos <= releasePoint)
                state = kEnvRelease;
            pos -= step;
        }
        // The position moves before it is read, as in RenderVoice. That also brings a reverse
        // start, which stands at e, into the range.
        if (pos < b || pos >= e)
            break;
        double vl = 0.0, vr = 0.0;
        int32_t i = (int32_t)pos;
        // Interpolation needs frame i + 1: nothing is read past the range or the data.
        if (pos < e - 1.0 && i + 1 < length) {
            double f = pos - i;
            if (channels == 2) {
                vl = d[2 * i] + f * (d[2 * i + 2] - d[2 * i]);
                vr = d[2 * i + 1] + f * (d[2 * i + 3] - d[2 * i + 1]);
            } else {
                vl = d[i] + f * (d[i + 1] - d[i]);
            }
        }
        double g = (envLevel ? envelope : 1.0) * gainLevel / 32768.0;
        for (int c = 0; c < channels; ++c) {
            double v = (c == 0 ? vl : vr) * g;
            v = v < -1.0 ? -1.0 : (v > 1.0 ? 1.0 : v);
            // After the clamp the product lies within 32767.5 either way and is cut towards zero
            // to at most 32767, so the cast cannot overflow.
            pcm.push_back((int16_t)(v * 32767.5));
        }
    }

    uint32_t dataBytes = (uint32_t)(pcm.size() * 2);
    // RIFF header 12, fmt header 8 and body 18, data header 8: 46 bytes, which is where the
    // samples start.
    out.assign(12 + 8 + 18 + 8 + dataBytes, 0);
    uint8_t* p = out.data();
    std::memcpy(p, "RIFF", 4);
    // The RIFF size leaves out its own first eight bytes, the tag and this field.
    PutLe32(p + 4, (uint32_t)out.size() - 8);
    std::memcpy(p + 8, "WAVE", 4);
    std::memcpy(p + 12, "fmt ", 4);
    PutLe32(p + 16, 18);
    PutLe16(p + 20, 1);
    PutLe16(p + 22, (uint32_t)channels);
    PutLe32(p + 24, rate);
    // Bytes a second, with two bytes for each sample: stereo at 44100 Hz gives 176400.
    PutLe32(p + 28, rate * 2 * (uint32_t)channels);
    PutLe16(p + 32, 2 * (uint32_t)channels);
    PutLe16(p + 34, 16);
    // An 18-byte fmt body ends with the size of its extension, here none.
    PutLe16(p + 36, 0);
    std::memcpy(p + 38, "data", 4);
    PutLe32(p + 42, dataBytes);
    for (size_t i = 0; i < pcm.size(); ++i)
        PutLe16(p + 46 + 2 * i, (uint16_t)pcm[i]);
    return true;
}

// The image is complete in memory before the file is touched, so a slot with nothing to render
// leaves an existing file as it was. Returns 0 on success and -1 otherwise.
int32_t SamplerEngine::RenderSlotToWav(int32_t slot, const char* path)
{
    if (!path || !path[0])
        return -1;
    std::vector<uint8_t> image;
    if (!RenderSlotWavImage(slot, image))
        return -1;
    return WriteFileSafely(path, image.data(), image.size()) ? 0 : -1;
}

} // namespace sampler
