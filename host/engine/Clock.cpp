// The sequencer clock: step boundaries, pattern modes, song mode, random balls and the delayed
// notes that carry the steps' notes to the plug-ins.
#include <algorithm>
#include <climits>
#include <cmath>

#include "host/engine/Audio.h"
#include "host/engine/HostShell.h"
#include "host/engine/HostTime.h"
#include "host/engine/Plugin.h"
#include "host/model/Instrument.h"

namespace {

// Note-ons go out two samples after their slot, so a note-off comes at least three after it.
constexpr int32_t kNoteOnLag = 2;
constexpr int32_t kMinNoteOffGap = kNoteOnLag + 1;
// Delays stay far from overflow whatever a note's length.
constexpr int64_t kMaxDelay = INT32_MAX / 2;

bool IsSynchronized(const CInstrument* strip, const CAudio* audio)
{
    return strip->synchro != 0.0f || audio->synchroAll != 0.0f;
}

int32_t StepsOf(const CPattern* pattern)
{
    return pattern ? ClampStepCount(pattern->stepCount) : kMinStepCount;
}

bool IsPlayable(const CInstrument* strip)
{
    return strip && strip->plugin && strip->plugin->loaded.load() && strip->plugin->effect;
}

int32_t ClampDelay(int64_t d)
{
    // The upper cap leaves room for DeliverDelayedNotes to add kNoteOnLag without overflow.
    if (d < 0)
        return 0;
    return d > kMaxDelay ? (int32_t)kMaxDelay : (int32_t)d;
}

// Swing as a fraction of a step, 0..1.
float SwingOf(const CInstrument* strip)
{
    float s = strip->swing;
    // Written as a negation so that NaN also gives no swing.
    if (!(s > 0.0f))
        return 0.0f;
    return s > 1.0f ? 1.0f : s;
}

// The slot of a note within the block; false for a note that does not start in this step.
bool NoteSlot(const CNote* note, int32_t step, int32_t samplesToNextStep, int32_t sps, float swing, int64_t& on,
              int& order)
{
    // Order 0 with a false result makes the callers skip this note and go on with the next.
    if (!std::isfinite(note->start)) {
        order = 0;
        return false;
    }
    double s = std::trunc((double)note->start);
    if (s > step) {
        // Order 1 tells ScheduleStepNotes that it can stop scanning, and -1 that the note's step
        // is already past.
        order = 1;
        return false;
    }
    if (s < step) {
        order = -1;
        return false;
    }
    order = 0;
    // With the step 100 samples into the block and 6000 samples per step, a note at 4.5 in step 4
    // gets slot 100 + 3000 = 3100.
    on = samplesToNextStep + (int64_t)std::trunc(((double)note->start - step) * (double)(float)sps);
    // Swing delays the odd steps alone: at 0.5 and 6000 samples per step, their notes come 3000
    // samples later.
    if (step & 1)
        on += (int64_t)std::trunc((double)sps * swing);
    return true;
}

// Places the end of a note by its length in steps, but at least kMinNoteOffGap after its slot:
// from slot 100, length 0.5 at 6000 samples per step gives 3100, and length 0 gives 103. The
// length is capped before the cast, so a huge one cannot overflow.
int64_t NoteOffSlot(int64_t on, float length, int32_t sps)
{
    int64_t off = on;
    if (std::isfinite(length) && length > 0.0f)
        off = on + (int64_t)std::min(std::trunc((double)sps * length), (double)kMaxDelay);
    if (off < on + kMinNoteOffGap)
        off = on + kMinNoteOffGap;
    return off;
}

int32_t ClampVelocity(int32_t v)
{
    return v < 0 ? 0 : (v > 127 ? 127 : v);
}

} // namespace

// Adds a short MIDI message to one of the plug-in's two lists, the live one or the sequencer's. A
// full list drops the event without telling the caller.
void QueueMidiEvent(CPlugin* plugin, uint8_t status, uint8_t data1, uint8_t data2, int32_t deltaFrames, bool live)
{
    if (!plugin || !plugin->effect)
        return;
    std::vector<VstMidiEvent>& list = live ? plugin->liveEvents : plugin->midiEvents;
    if (list.size() >= (size_t)kMaxMidiEvents)
        return;
    VstMidiEvent e{};
    e.type = kVstMidiType;
    e.byteSize = (VstInt32)sizeof(VstMidiEvent);
    e.deltaFrames = deltaFrames;
    e.flags = kVstMidiEventIsRealtime;
    e.midiData[0] = (char)status;
    e.midiData[1] = (char)data1;
    e.midiData[2] = (char)data2;
    list.push_back(e);
}

int32_t CAudio::SamplesPerStep() const
{
    // 0 means that there is no sample rate yet, and Tick then runs no steps. Other results are at
    // least 1, without which the loop in Tick would not move on.
    if (sampleRate <= 0)
        return 0;
    int32_t spb = stepsPerBeat < 1 ? 1 : stepsPerBeat;
    // The fraction is cut off: 44100 Hz, 4 steps per beat and tempo 120 give 5512.5, so 5512
    // samples.
    double sps = (double)((int64_t)sampleRate * 60) / spb / (double)ClampTempo(tempo);
    if (sps < 1.0)
        return 1;
    if (sps > (double)kMaxDelay)
        return (int32_t)kMaxDelay;
    return (int32_t)sps;
}

// Advances the sequencer by one audio block. Each turn of the loop handles one step boundary
// inside the block and lets the strips put their notes into delayedNotes; what is due then goes to
// the plug-ins.
void CAudio::Tick(int32_t frames)
{
    // The exchange takes the request and resets it in one step, and it is served even for a block
    // without frames.
    if (clearDelayedRequest.exchange(0))
        delayedNotes.clear();
    if (frames <= 0)
        return;
    if (frames > kMaxBlockFrames)
        frames = kMaxBlockFrames;
    int32_t sps = SamplesPerStep();
    if (playing != 0.0f && sps > 0) {
        // Added as unsigned, so a very long run wraps around and does not hit undefined signed
        // overflow.
        samplePosition = (int32_t)((uint32_t)samplePosition + (uint32_t)frames);
        if (samplesToNextStep < 0)
            samplesToNextStep = 0;
        for (;;) {
            // With 512 frames, 300 samples to go and 5512 per step, one step runs at sample 300;
            // the counter then stands at 5812, and 5300 are left for the next block.
            if (samplesToNextStep >= frames) {
                samplesToNextStep -= frames;
                break;
            }
            int32_t restart = -1;
            bool patternMode = songMode == 0.0f;
            // Runs before the strips, because all of them must see the same restart decision for
            // this boundary.
            if (patternMode)
                SynchroPrePass(restart);
            for (CInstrument* strip : instruments) {
                if (!IsPlayable(strip))
                    continue;
                CPattern* play = nullptr;
                int32_t step = -1;
                // False means that the strip waits for its start. Its random balls still move,
                // which StepWork does for the other strips.
                if (patternMode && !PatternLogicPatternMode(strip, restart, play, step)) {
                    MoveRandomBalls(strip, restart);
                    continue;
                }
                if (!patternMode)
                    PatternLogicSongMode(strip, play, step);
                StepWork(strip, restart, play, step, sps);
            }
            if (!patternMode) {
                // Moves on after the strips have played the current step. samplesToNextStep still
                // points at that step, and LoopJump counts on this.
                songStep += 1;
                if (loopOn != 0.0f && songStep >= loopEnd)
                    LoopJump(frames);
            }
            samplesToNextStep += sps;
        }
    }
    // Runs after the steps, so that notes scheduled in this block can go out in it, and also while
    // stopped, so that pending note-offs are still sent.
    DeliverDelayedNotes(frames);
}

// Decides for all synchronized strips whether they restart at this boundary: -1 means no, another
// value is the step to start from. A strip already waiting for its start settles it; otherwise the
// longest playing pattern does.
void CAudio::SynchroPrePass(int32_t& restart)
{
    restart = -1;
    CInstrument* reference = nullptr;
    int32_t referenceSteps = -1;
    int32_t highest = 0;
    for (CInstrument* strip : instruments) {
        if (strip->restartStep < 0 && strip->currentStep > highest)
            highest = strip->currentStep;
        if (!IsSynchronized(strip, this))
            continue;
        const CPattern* playing = strip->PatternAt(strip->playingPattern);
        // The reference is the synchronized strip in pattern mode with the longest playing
        // pattern; of equal ones, the first.
        if (strip->HasPatternMode() && playing && StepsOf(playing) > referenceSteps) {
            reference = strip;
            referenceSteps = StepsOf(playing);
        }
        if (strip->restartStep >= 0) {
            restart = strip->restartStep;
            break;
        }
    }
    // The step that the furthest strip reaches at this boundary, used to line up waiting strips
    // with the bar.
    syncStep = highest < INT32_MAX ? highest + 1 : highest;
    // A reference exists only when some strip is synchronized.
    if (restart < 0 && reference && referenceSteps <= reference->currentStep + 1)
        restart = 0;
}

// Moves a strip on by one step, then handles a start or the end of its pattern, and reports what
// to play. The order matters: the checks below work on the step just advanced.
bool CAudio::PatternLogicPatternMode(CInstrument* strip, int32_t restart, CPattern*& play, int32_t& step)
{
    bool synced = IsSynchronized(strip, this);
    int32_t bar = beatsPerBar < 1 ? 1 : beatsPerBar;
    if (strip->restartStep < 0) {
        // Jumps to the end of the pattern, so that the end handling below runs at once: a 16-step
        // pattern at step 7 goes to 16 and wraps with the reference.
        if (synced && restart >= 0 && strip->playingPattern >= 0)
            strip->currentStep = StepsOf(strip->PatternAt(strip->playingPattern));
        else if (strip->currentStep >= 0 && strip->currentStep < INT32_MAX)
            strip->currentStep += 1;
    } else if (!synced || syncStep % bar == 0 || syncStep == 1) {
        // A strip that is not synchronized starts right away, a synchronized one on a bar line or
        // when no running strip is past step 0. With 4 beats per bar, syncStep 8 starts it and 9
        // keeps it waiting.
        strip->currentStep = strip->restartStep.load();
        strip->restartStep = -1;
    }

    CPattern* pattern = strip->PatternAt(strip->playingPattern);
    bool mode = strip->HasPatternMode();
    if ((!pattern || strip->currentStep < 0) && mode) {
        if (!pattern && (!synced || restart >= 0)) {
            for (int k = 0; k < kPatternCount; ++k) {
                if (strip->chainFlags[k]) {
                    strip->queuedPattern = k;
                    strip->selectedPattern = k;
                    strip->currentStep = 0;
                    break;
                }
            }
        } else {
            // A synchronized strip just asks for a start here and stays silent until the condition
            // above is met.
            if (!synced)
                strip->currentStep = 0;
            else
                strip->restartStep = 0;
            // Puts position zero on this boundary. If it lies 300 samples into a block of 512, the
            // position is -300 now and 212 for the next block.
            samplePosition = -samplesToNextStep;
            strip->PrepareEvents();
        }
    } else if (pattern && strip->currentStep >= 0 && !mode && strip->restartPending == 0) {
        // The pattern plays once.
        if (strip->currentStep >= strip->stepNumber) {
            // Grows in steps of 16 up to kMaxStepCount: reaching step 16 with a stepNumber of 16
            // makes it 32.
            if (strip->stepNumber <= kMaxStepCount - 16)
                strip->stepNumber += 16;
            extendedInstruments.Push(strip);
        }
        if (strip->currentStep >= StepsOf(pattern)) {
            // With nothing valid queued the strip stops, marked by step -1; otherwise the queued
            // pattern starts on this same boundary.
            if (!IsPatternIndex(strip->queuedPattern)) {
                strip->queuedPattern = -1;
                strip->currentStep = -1;
            } else {
                strip->playingPattern = strip->queuedPattern.load();
                strip->queuedPattern = -1;
                strip->currentStep = 0;
                samplePosition = -samplesToNextStep;
                strip->PrepareEvents();
            }
        }
    } else if (pattern && strip->currentStep >= StepsOf(pattern)) {
        // End of the pattern. A queued pattern comes first, then the chain, then a random choice;
        // with none of them the same pattern starts again.
        strip->restartPending = 0;
        if (IsPatternIndex(strip->queuedPattern)) {
            strip->playingPattern = strip->queuedPattern.load();
            strip->queuedPattern = -1;
        } else if (strip->chainMode != 0.0f) {
            // Searches from the next pattern and wraps around, so with 2 and 5 flagged they
            // alternate. With no flag set, the full round ends where it began and the pattern
            // repeats.
            for (int i = 0; i < kPatternCount; ++i) {
                strip->playingPattern = (strip->playingPattern + 1) % kPatternCount;
                if (strip->chainFlags[strip->playingPattern])
                    break;
            }
            strip->shownSelectedPattern = strip->selectedPattern;
            if (followPlaying != 0.0f)
                strip->selectedPattern = strip->playingPattern.load();
        } else if (strip->randomMode != 0.0f) {
            for (int i = 0; i < kPatternCount; ++i) {
                // Scales 0..32767 to 0..15, for example 20000 to 9. An unflagged result is drawn
                // again, at most kPatternCount times, after which the current pattern repeats.
                int r = HostRandom() * 16 / 32768;
                if (strip->chainFlags[r]) {
                    strip->playingPattern = r;
                    break;
                }
            }
            strip->shownSelectedPattern = strip->selectedPattern;
            if (followPlaying != 0.0f)
                strip->selectedPattern = strip->playingPattern.load();
        }
        strip->queuedPattern = IsPatternIndex(strip->queuedPattern) ? strip->queuedPattern.load() : -1;
        strip->currentStep = 0;
        samplePosition = -samplesToNextStep;
        strip->PrepareEvents();
    }

    step = strip->currentStep;
    play = step >= 0 ? strip->PatternAt(strip->playingPattern) : nullptr;
    // A strip waiting for its synchronized start plays nothing until it starts.
    return strip->restartStep < 0;
}

// Picks the play-list block that sounds at songStep and points the strip at its pattern and step.
// With no block, play stays null and StepWork sets the strip's step to -1.
bool CAudio::PatternLogicSongMode(CInstrument* strip, CPattern*& play, int32_t& step)
{
    const std::vector<CPlayListBlock*>& blocks = strip->playList.Items();
    int32_t taken = -1;
    int64_t takenD = 0;
    for (size_t i = 0; i < blocks.size(); ++i) {
        const CPlayListBlock* b = blocks[i];
        const CPattern* pattern = strip->PatternAt(b->pattern);
        if (!pattern)
            continue;
        int64_t d = (int64_t)songStep - b->startStep;
        // Of overlapping blocks, the one that started last wins. At step 10, blocks from 0 and 8
        // have distances 10 and 2, so the second plays; on a tie the first in the list stays.
        if (d >= 0 && d < StepsOf(pattern) && (taken < 0 || d < takenD)) {
            taken = (int32_t)i;
            takenD = d;
        }
    }
    int32_t cursor = strip->playListCursor;
    // With no block under the position, the last one played goes on repeating if its state is
    // above 0: a 16-step block from step 0 is at step 4 when the song is at 20.
    if (taken < 0 && cursor >= 0 && (size_t)cursor < blocks.size() && blocks[(size_t)cursor]->state > 0) {
        const CPlayListBlock* b = blocks[(size_t)cursor];
        if (const CPattern* pattern = strip->PatternAt(b->pattern)) {
            int64_t d = ((int64_t)songStep - b->startStep) % StepsOf(pattern);
            if (d >= 0) {
                taken = cursor;
                takenD = d;
            }
        }
    }
    if (taken < 0) {
        play = nullptr;
        step = -1;
        return false;
    }
    strip->playListCursor = taken;
    strip->playingPattern = blocks[(size_t)taken]->pattern;
    strip->shownSelectedPattern = strip->selectedPattern;
    if (followPlaying != 0.0f)
        strip->selectedPattern = strip->playingPattern.load();
    strip->currentStep = (int32_t)takenD;
    // The strip's events are prepared at the start of a block, not again on its later steps.
    if (takenD == 0)
        strip->PrepareEvents();
    play = strip->PatternAt(strip->playingPattern);
    step = (int32_t)takenD;
    return true;
}

void CAudio::MoveRandomBalls(CInstrument* strip, int32_t restart)
{
    bool synced = IsSynchronized(strip, this);
    for (CBall* ball : strip->balls.Items()) {
        int32_t n = BallRateExponent(ball->randomRate);
        if (n == 0)
            continue;
        ball->randomCountdown -= 1;
        // A ball is due on a synchronized restart, when its countdown has run out, or when the
        // countdown is out of range. It then still waits for a step that is a multiple of its
        // period.
        if (!((synced && restart >= 0) || ball->randomCountdown < 1 || ball->randomCountdown > 15))
            continue;
        // Exponent 1 gives a period of 1 step and exponent 3 one of 4, so such a ball moves at
        // steps 0, 4, 8 and so on.
        int32_t period = 1 << (n - 1);
        if (strip->currentStep % period != 0)
            continue;
        ball->randomCountdown = period;
        auto move = [&](float& position, const CSwapList<CParamEvent>& assignments) {
            int x = HostRandom() * 128 / 32768;
            x = x < 0 ? 0 : (x > 127 ? 127 : x);
            position = (float)x;
            float t = (float)x / 128.0f;
            for (const CParamEvent* p : assignments.Items()) {
                // Blends minimum and maximum by the position, with limits in 1/128 units: x = 64
                // between 0 and 128 gives 0.5. As x ends at 127, the maximum itself is not quite
                // reached.
                float v = t * p->maximum / 128.0f + (1.0f - t) * p->minimum / 128.0f;
                if (p->target == CParamEvent::kTargetPlugin && strip->plugin)
                    strip->plugin->SetParameterScaled(p->index, v);
                else if (p->target == CParamEvent::kTargetMix)
                    strip->SetMixParamNormalized(p->index, v);
            }
        };
        move(ball->x, ball->horizontalParams);
        move(ball->y, ball->verticalParams);
        strip->ballMoved.store(1);
    }
}

// Does one strip's work at a step boundary: balls, arpeggiator, then notes. An active arpeggiator
// also runs without a pattern, and it replaces the pattern's and the preview's notes.
void CAudio::StepWork(CInstrument* strip, int32_t restart, CPattern* play, int32_t step, int32_t sps)
{
    if (songMode == 0.0f)
        MoveRandomBalls(strip, restart);
    bool arpeggiator = strip->arpOn != 0.0f && strip->keyboardOn != 0.0f;
    if (arpeggiator)
        StepArpeggiator(strip, play, sps);
    if (!play) {
        strip->currentStep = -1;
        return;
    }
    if (CInstrument* shown = pianoRollStrip.load()) {
        if (sampleRate > 0) {
            // The host time at which step 0 of the pattern falls, often in the past. For step 2 at
            // 5512 samples per step, 300 samples ahead, that is 300 - 11024 = -10724 samples,
            // about 243 ms ago at 44100 Hz.
            int64_t ahead = ((int64_t)samplesToNextStep - (int64_t)step * sps) * 1000 + (int64_t)blockSize * 5;
            patternStartTime = HostTimeMs() + (uint32_t)(ahead / sampleRate);
        }
        if (shown == strip && strip->selectedPattern == strip->playingPattern) {
            float swing = SwingOf(strip);
            // Notes being dragged sound along with the pattern when it is the one selected. The
            // whole list is scanned, without relying on its order.
            for (const CNote* note : draggedNotes.Items()) {
                int64_t on = 0;
                int order = 0;
                if (!NoteSlot(note, step, samplesToNextStep, sps, swing, on, order) || note->key < 0 || note->key > 127)
                    continue;
                delayedNotes.emplace_back(strip->plugin, note->key, ClampVelocity(note->velocity), ClampDelay(on));
                delayedNotes.emplace_back(strip->plugin, note->key, 0, ClampDelay(NoteOffSlot(on, note->length, sps)));
            }
        }
    }
    if (!arpeggiator) {
        ScheduleStepNotes(strip, play, step, sps, false);
        ScheduleStepNotes(strip, strip->previewPattern, step, sps, true);
    }
}

void CAudio::ScheduleStepNotes(CInstrument* strip, CPattern* pattern, int32_t step, int32_t sps, bool preview)
{
    if (!strip || !pattern)
        return;
    const std::vector<CNote*>& notes = pattern->notes.Items();
    // Starts two notes before the index found for this step, or at 0 for a low index; notes from
    // other steps are sorted out by NoteSlot.
    int32_t i = FindTimeIndex(notes, (float)step, false, false) - 2;
    if (i < 1)
        i = 0;
    float swing = SwingOf(strip);
    for (; (size_t)i < notes.size(); ++i) {
        const CNote* note = notes[(size_t)i];
        int64_t on = 0;
        int order = 0;
        if (!NoteSlot(note, step, samplesToNextStep, sps, swing, on, order)) {
            // The notes are taken to be sorted by start, so none after this one can belong to the
            // step.
            if (order > 0)
                break;
            continue;
        }
        if (note->key < 0 || note->key > 127)
            continue;
        if (preview && note->velocity == 0) {
            // Cancels this strip's pending notes of the key: note-ons are dropped, note-offs go
            // out at this step so that nothing hangs.
            size_t kept = 0;
            for (size_t r = 0; r < delayedNotes.size(); ++r) {
                CDelayedNote& d = delayedNotes[r];
                if (d.plugin == strip->plugin && d.key == note->key) {
                    if (d.velocity != 0)
                        continue;
                    d.delay = samplesToNextStep;
                }
                // Compacts the list in place; kept cannot pass r, so no unread entry is
                // overwritten.
                delayedNotes[kept++] = d;
            }
            delayedNotes.resize(kept);
            break;
        }
        // A note becomes two entries, and velocity 0 marks the note-off. The note-on must be added
        // first, because LoopJump sends them in list order.
        delayedNotes.emplace_back(strip->plugin, note->key, ClampVelocity(note->velocity), ClampDelay(on));
        float length = note->length;
        float cap = note->start + (float)StepsOf(pattern);
        if (length > cap)
            length = cap;
        delayedNotes.emplace_back(strip->plugin, note->key, 0, ClampDelay(NoteOffSlot(on, length, sps)));
    }
}

void CAudio::LoopJump(int32_t frames)
{
    // Comes before songStep changes, so that the song pass ends at the position before the jump.
    PrepareEvents();
    // Everything pending goes out now, in list order (a note's on before its off), inside this
    // block and before the first step after the jump.
    int64_t limit = std::min((int64_t)frames - 1, (int64_t)samplesToNextStep + SamplesPerStep() - 1);
    for (const CDelayedNote& d : delayedNotes) {
        int64_t at = d.velocity == 0 ? d.delay : (int64_t)d.delay + kNoteOnLag;
        if (at > limit)
            at = limit;
        if (at < 0)
            at = 0;
        if (d.velocity == 0)
            QueueMidiEvent(d.plugin, 0x80, (uint8_t)d.key, 0, (int32_t)at, false);
        else
            QueueMidiEvent(d.plugin, 0x90, (uint8_t)d.key, (uint8_t)d.velocity, (int32_t)at, false);
    }
    delayedNotes.clear();
    songStep = loopStart;
    // The phase is asked for after songStep has been set, so that the events are sought at the
    // loop start.
    SeekAllEvents(GetStepPhase());
    eventEditorRedraw.store(1);
}

// Queues the notes that fall into this block and takes its length off the delays of the others,
// which move to the front of the list.
void CAudio::DeliverDelayedNotes(int32_t frames)
{
    size_t kept = 0;
    for (size_t r = 0; r < delayedNotes.size(); ++r) {
        CDelayedNote d = delayedNotes[r];
        if (d.velocity == 0) {
            if (d.delay < frames) {
                QueueMidiEvent(d.plugin, 0x80, (uint8_t)d.key, 0, d.delay < 0 ? 0 : d.delay, false);
                continue;
            }
        } else if (d.delay + kNoteOnLag < frames) {
            int32_t at = d.delay + kNoteOnLag;
            QueueMidiEvent(d.plugin, 0x90, (uint8_t)d.key, (uint8_t)d.velocity, at < 0 ? 0 : at, false);
            continue;
        }
        d.delay -= frames;
        delayedNotes[kept++] = d;
    }
    delayedNotes.resize(kept);
}

// Readies automation for a new start or a loop. On the render thread it just ends the song pass
// and clears the touched marks; on other threads it rebuilds the event lists.
void CAudio::PrepareEvents()
{
    if (!OnHostGuiThread() && OnRenderThread()) {
        // The loop jump: the song pass ends here. The GUI thread, which owns the lists, merges
        // what it recorded (ServeAutomationRecording); playback resumes where nothing was moved.
        EndSongPass(GetStepPhase());
        auto untouch = [](CParamEvent* p) {
            if (p)
                p->touched = 0;
        };
        auto untouchPlugin = [&](CPlugin* p) {
            if (p)
                for (CParamEvent* r : p->params.Items())
                    untouch(r);
        };
        for (CInstrument* strip : instruments) {
            untouchPlugin(strip->plugin);
            for (CPlugin* insert : strip->inserts)
                untouchPlugin(insert);
            for (CParamEvent* p : strip->mixParams)
                untouch(p);
            for (CParamEvent* p : strip->midiParams)
                untouch(p);
            if (songStep == loopStart)
                strip->playListCursor = -1;
        }
        for (CPlugin* p : sendEffects)
            untouchPlugin(p);
        for (CPlugin* p : masterInserts)
            untouchPlugin(p);
        for (CParamEvent* p : masterParams)
            untouch(p);
        return;
    }
    for (CInstrument* strip : instruments) {
        if (strip->plugin)
            strip->plugin->BuildEventLists();
        strip->BuildEventLists();
        // Forgets the last played block, so that PatternLogicSongMode cannot go on repeating it
        // from the loop start.
        if (songStep == loopStart)
            strip->playListCursor = -1;
        for (CPlugin* insert : strip->inserts)
            if (insert)
                insert->BuildEventLists();
    }
    for (CPlugin* p : sendEffects)
        if (p)
            p->BuildEventLists();
    for (CPlugin* p : masterInserts)
        if (p)
            p->BuildEventLists();
    BuildMasterEventLists();
    // The transport: a new pass, so that moves made from here on start afresh, with spare log
    // blocks for the audio thread ready.
    EndSongPass(GetStepPhase());
    TopUpRecordBlocks();
    // The new number makes ServeAutomationRecording commit the pattern moves still buffered under
    // the old one; the release pairs with its acquire load.
    for (CInstrument* strip : instruments)
        strip->patternPass.fetch_add(1, std::memory_order_release);
}
