/*
 * Holds the engine's set-up and the helpers that its clock, render and editors share: gain tables,
 * automation seeking, play position, plug-in time information and the render hold-off. A block
 * runs between BeginRenderBlock and EndRenderBlock, while other threads bracket their changes with
 * SuspendRender and ResumeRender. The two sides meet only through the atomics suspendCount,
 * renderBusy and renderThread, so the order in which these are written and read matters. Seeking
 * sets the event cursors for a new song position.
 */
#include "host/engine/Audio.h"

#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

#include "host/engine/Globals.h"
#include "host/engine/HostTime.h"
#include "host/engine/ParamEvent.h"
#include "host/engine/Plugin.h"
#include "host/engine/TextUtil.h"
#include "host/model/Instrument.h"

namespace {

// b^n in single precision by repeated squaring; a negative n gives 1 / b^|n|.
float PowInt(float b, int n)
{
    bool negative = n < 0;
    unsigned e = negative ? (unsigned)(-n) : (unsigned)n;
    float result = 1.0f;
    float square = b;
    // Each set bit of the exponent multiplies in one square: for n = 5 the result is b times b^4.
    while (e) {
        if (e & 1)
            result *= square;
        square *= square;
        e >>= 1;
    }
    return negative ? 1.0f / result : result;
}

// The thread rendering the current block (valid while renderBusy is set).
std::atomic<std::thread::id> renderThread{};

} // namespace

float ClampTempo(float tempo)
{
    // A NaN would pass both range tests below, so it is caught first.
    if (!std::isfinite(tempo))
        return 120.0f;
    if (tempo < kMinTempo)
        return kMinTempo;
    if (tempo > kMaxTempo)
        return kMaxTempo;
    return tempo;
}

int32_t ClampStepCount(int32_t steps)
{
    if (steps < kMinStepCount)
        return kMinStepCount;
    if (steps > kMaxStepCount)
        return kMaxStepCount;
    return steps;
}

bool IsPatternIndex(int32_t pattern)
{
    return pattern >= 0 && pattern < kPatternCount;
}

CAudio::CAudio()
{
    running = 0;
    InitTables();
    // Reserved up front so that appending within these sizes does not reallocate, which for
    // delayedNotes would happen during a block.
    instruments.reserve(kMaxStrips);
    delayedNotes.reserve(4096);
    masterInserts[0] = new CPlugin;
    masterInserts[1] = new CPlugin;
    for (int i = 0; i < 4; ++i)
        sendEffects.push_back(new CPlugin);
    PlatformTimerPeriod(true);
}

CAudio::~CAudio()
{
    PlatformTimerPeriod(false);
    for (CPlugin*& p : masterInserts) {
        delete p;
        p = nullptr;
    }
    for (CPlugin* p : sendEffects)
        delete p;
    sendEffects.clear();
    for (CParamEvent* p : masterParams)
        delete p;
    masterParams.clear();
    // Only the registered engine frees the retired memory and clears the global pointer;
    // destroying another instance leaves both alone.
    if (GetAudio() == this) {
        FreeAllRetired();
        SetAudio(nullptr);
    }
}

void CAudio::InitTables()
{
    // Levels 0..127 become gains on exponential curves joined in segments. The send and strip
    // curves both pass 0.25 at level 63 and end at 1.0 and 2.0; the crossfade curve passes about
    // 0.177 at 31 and 0.707 at 63 and ends at 1.0.
    for (int i = 0; i < 128; ++i) {
        if (i < 64) {
            float low = 0.25f * PowInt(1.0920085f, i - 63);
            sendGainTable[i] = low;
            stripGainTable[i] = low;
        } else {
            sendGainTable[i] = PowInt(1.0222485f, i - 127);
            stripGainTable[i] = 2.0f * PowInt(1.0335578f, i - 127);
        }
        if (i < 32)
            crossfadeTable[i] = (float)(0.1767766922712326 * (double)PowInt(1.1308593f, i - 31));
        else if (i < 64)
            crossfadeTable[i] = (float)(0.7071067690849304 * (double)PowInt(1.0457342f, i - 63));
        else
            crossfadeTable[i] = PowInt(1.0055163f, i - 127);
    }
    // Level 0 is practically silent but not zero, so the tables hold no zero gain.
    sendGainTable[0] = stripGainTable[0] = crossfadeTable[0] = 1e-6f;
}

void CAudio::FlagPluginsForReset()
{
    // Only sets a flag on each plug-in; GetTimeInfo reports it on that plug-in's next query.
    for (CPlugin* p : masterInserts)
        if (p)
            p->transportChanged = 1;
    for (CPlugin* p : sendEffects)
        if (p)
            p->transportChanged = 1;
    for (CInstrument* strip : instruments)
        if (strip && strip->plugin)
            strip->plugin->transportChanged = 1;
}

void CAudio::SeekMasterEvents(float position)
{
    // The song cursor is searched for by time, while the pattern cursor goes back to the start.
    for (CParamEvent* p : masterParams) {
        p->songCursor = FindIndexByTime(p->songEvents.Items(), position, true);
        p->patternCursor = 0;
    }
}

void CAudio::SeekAllEvents(float position)
{
    SeekMasterEvents(position);
    for (CInstrument* strip : instruments) {
        if (strip->plugin)
            strip->plugin->SeekEvents(position);
        strip->SeekEvents(position);
        for (CPlugin* insert : strip->inserts)
            if (insert)
                insert->SeekEvents(position);
    }
    for (CPlugin* p : sendEffects)
        if (p)
            p->SeekEvents(position);
    for (CPlugin* p : masterInserts)
        if (p)
            p->SeekEvents(position);
}

int32_t CAudio::FindLongestPattern()
{
    if (instruments.empty())
        return 0;
    // Takes the furthest current step of the pattern-mode strips, leaving out the last strip, and
    // returns the step after it, wrapped to the length of the last strip's playing pattern. With
    // 16 steps, 17 gives 2 and 15 gives 0; if no strip counts, -1 also gives 0.
    int32_t m = -1;
    for (size_t i = 0; i + 1 < instruments.size(); ++i) {
        const CInstrument* strip = instruments[i];
        if (strip->HasPatternMode() && strip->currentStep > m)
            m = strip->currentStep;
    }
    const CInstrument* last = instruments.back();
    const CPattern* playing = last->PatternAt(last->playingPattern);
    int32_t s = ClampStepCount(playing ? playing->stepCount : 16);
    int32_t r = (m % s) + 1;
    return r >= s ? 0 : r;
}

float CAudio::GetStepPhase()
{
    int32_t spb = stepsPerBeat < 1 ? 1 : stepsPerBeat;
    // At 44100 Hz, 120 BPM and 4 steps per beat a step lasts 5512.5 samples. With 1378 left in
    // song step 8 the result is about 8.75.
    float samplesPerStep = (float)((double)sampleRate * 60.0 / spb / ClampTempo(tempo));
    if (!(samplesPerStep > 0.0f))
        return (float)songStep;
    float phase = (float)(1.0 - (double)samplesToNextStep / samplesPerStep);
    return (float)(phase + (double)songStep);
}

VstTimeInfo* CAudio::GetTimeInfo(CPlugin* caller)
{
    thread_local VstTimeInfo info;
    // Built in a local and copied in one go, so fields not set here are zero, not left from the
    // thread's previous call.
    VstTimeInfo fill;
    std::memset(&fill, 0, sizeof fill);
    fill.tempo = (double)tempo;
    fill.sampleRate = (double)sampleRate;
    fill.samplePos = (double)samplePosition;
    fill.nanoSeconds = (double)HostTimeMs() * 1000000.0;
    // Quarter notes since the start: 88200 samples at 44100 Hz and 120 BPM give 4. A zero sample
    // rate gives 0 instead of a division by zero.
    fill.ppqPos = sampleRate > 0 ? fill.samplePos / fill.sampleRate * fill.tempo / 60.0 : 0.0;
    fill.timeSigNumerator = beatsPerBar;
    fill.timeSigDenominator = stepsPerBeat;
    int32_t flags = kVstNanosValid | kVstPpqPosValid | kVstTempoValid | kVstTimeSigValid | kVstClockValid;
    // Reading and clearing in one atomic step reports each change to a plug-in once, and a flag
    // raised meanwhile is kept for the next query.
    if (caller && caller->transportChanged.exchange(0))
        flags |= kVstTransportChanged;
    if (playing != 0.0f)
        flags |= kVstTransportPlaying;
    fill.flags = flags;
    info = fill;
    return &info;
}

// With times 0, 4, 4, 8 and t = 4, insertIndex gives 1, the first equal record, and lastAtOrBefore
// gives 2, the last one. Only insertIndex can return n, when t is later than every record.
int32_t FindTimeIndexRaw(const void* const* list, int32_t n, float t, bool lastAtOrBefore, bool insertIndex)
{
    if (n <= 0 || !list)
        return 0;
    auto key = [list](int32_t i) { return *static_cast<const float*>(list[i]); };
    // The halving jumps only land near the place; the two linear loops after them settle on the
    // first record not earlier than t.
    int32_t i = n / 2;
    int32_t step = (n / 2) / 2;
    while (step != 0) {
        if (t < key(i))
            i -= step;
        else
            i += step;
        if (i < 0)
            i = 0;
        if (i > n - 1)
            i = n - 1;
        step /= 2;
    }
    while (i > 0 && key(i) >= t)
        --i;
    while (i < n && key(i) < t)
        ++i;
    if (insertIndex)
        return i;
    if (lastAtOrBefore) {
        while (i < n && key(i) <= t)
            ++i;
        // Becomes -1 when t is before the first record; the clamp below turns that into 0.
        --i;
    }
    if (i < 1)
        return 0;
    if (i >= n - 1)
        return n - 1;
    return i;
}

// ---------------------------------------------------------------- render hold-off

void CAudio::SuspendRender()
{
    // Raised before renderBusy is read, while the audio thread sets renderBusy before it reads the
    // count. In whatever order they meet, at least one side sees the other.
    suspendCount.fetch_add(1);
    // A block that is rendering on this very thread (offline render) is not waited for.
    if (renderBusy.load() && renderThread.load() == std::this_thread::get_id())
        return;
    while (renderBusy.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void CAudio::ResumeRender()
{
    int32_t count = suspendCount.load();
    // A failed exchange reloads count, so the loop retries with the new value and an unmatched
    // call cannot take the counter below zero.
    while (count > 0 && !suspendCount.compare_exchange_weak(count, count - 1)) {
    }
}

bool CAudio::BeginRenderBlock()
{
    // Stored before renderBusy is set, so a thread that sees this block's busy flag also sees its
    // thread id.
    renderThread.store(std::this_thread::get_id());
    renderBusy.store(1);
    if (suspendCount.load() > 0) {
        // Cleared at once, since a thread in SuspendRender may already be waiting for it.
        renderBusy.store(0);
        if (playing != 0.0f)
            heldOffWhilePlaying.fetch_add(1, std::memory_order_relaxed);
        return false;
    }
    return true;
}

bool CAudio::OnRenderThread() const
{
    return renderBusy.load() && renderThread.load() == std::this_thread::get_id();
}

void CAudio::EndRenderBlock()
{
    // Counted before renderBusy clears, so whoever waited for the block to end also sees the new
    // serial.
    blockSerial.fetch_add(1);
    renderBusy.store(0);
}

void CAudio::RequestClearDelayedNotes()
{
    // With the engine stopped or rendering offline the list is emptied here; otherwise the audio
    // thread may be using it, so only a request is left.
    if (running == 0 || offlineRender != 0)
        delayedNotes.clear();
    else
        clearDelayedRequest.store(1);
}
