/*
 * Connects the MIDI router to the strips. On the audio thread ProcessMidiInput takes messages from
 * the input queue, and HandleMidiMessage copies the strip settings into views, routes the message
 * and lets EngineSink carry out the decisions. Live events, held keys and balls are handled at
 * once, while program changes and recorded notes wait in queues and presets, activity and menu
 * refreshes in atomics. ServeMidiTimerWork and the Take functions collect that work on the GUI
 * side.
 */
#include "host/engine/MidiEngine.h"

#include <atomic>

#include "host/engine/Arpeggiator.h"
#include "host/engine/Audio.h"
#include "host/engine/HostTime.h"
#include "host/engine/Plugin.h"
#include "host/engine/RecordMerge.h"
#include "host/model/Instrument.h"

namespace {

struct ProgramRequest {
    CInstrument* strip;
    int32_t program;
};
struct NoteRequest {
    CInstrument* strip;
    float start, length;
    int32_t key, velocity;
};

// Kept across messages because it holds the note-ons that still wait for their note-off.
CMidiRouter engineRouter;
CHandoffQueue<ProgramRequest, 64> programRequests;
CHandoffQueue<NoteRequest, 256> noteRequests;
// A single value with -1 for none: a newer preset replaces one that was not yet taken.
std::atomic<int32_t> pendingPreset{-1};
std::atomic<int32_t> activity{0};
std::atomic<uint8_t> menuRefresh{0};
std::atomic<int32_t> presetChannel{0};
std::atomic<uint8_t> presetByProgram{0};
std::atomic<int32_t> presetBaseNote{36};

// The flag alone is not enough; the plug-in's effect must exist as well.
bool IsLoaded(const CInstrument* s) { return s->plugin && s->plugin->loaded.load() && s->plugin->effect; }

// Carries out the router's decisions. A strip number is an index into the instrument list, so the
// list must keep the order and size it had when the views were built from it.
class EngineSink : public IMidiRouteSink {
public:
    EngineSink(CAudio* a, const std::vector<CInstrument*>& s) : audio(a), strips(s) {}

    void QueueLive(int s, uint8_t status, uint8_t d1, uint8_t d2, uint32_t time) override
    {
        QueueMidiEvent(strips[s]->plugin, status, d1, d2, (int32_t)time, true);
    }
    void KeyboardKey(int s, int32_t key, bool down) override
    {
        if (down)
            strips[s]->heldKeys.Add(key);
        else
            strips[s]->heldKeys.RemoveAll(key);
        // Published after the change, so the list that is handed on already includes this key.
        strips[s]->heldKeys.Publish();
        strips[s]->keyboardRedrawPending.store(1);
    }
    void LearnKey(int s, int32_t state, int32_t key) override
    {
        CInstrument* t = strips[s];
        if (state == 0)
            t->midiKeyFrom = key;
        else
            t->midiKeyTo = key;
        // Ends the learn. The views are rebuilt for the next message, which is then routed
        // normally.
        t->keyRangeLearn = -1;
        menuRefresh.store(1);
        t->keyboardRedrawPending.store(1);
    }
    void BallController(int s, int32_t channel, int32_t cc, int32_t value) override
    {
        CInstrument* t = strips[s];
        for (CBall* b : t->balls.Items()) {
            // Ball channels use the strips' numbering, where 1 accepts every channel.
            if (b->midiChannel != channel && b->midiChannel != 1)
                continue;
            if (b->horizontalCc == cc) {
                b->x = (float)value;
                t->ApplyBall(*b);
                t->ballRedrawPending.store(1);
            }
            // Not an else: one controller may drive both axes, and the ball is then applied once
            // for each.
            if (b->verticalCc == cc) {
                b->y = (float)value;
                t->ApplyBall(*b);
                t->ballRedrawPending.store(1);
            }
        }
    }
    // Only queued here; ServeMidiTimerWork makes the change on the plug-in.
    void ProgramChange(int s, int32_t program) override { programRequests.Push({strips[s], program}); }
    void RecordParam(int s, int32_t index, float time, float value) override
    {
        audio->RecordMidiParam(strips[s], index, time, value);
    }
    void RecordNote(int s, float start, float length, int32_t key, int32_t velocity) override
    {
        noteRequests.Push({strips[s], start, length, key, velocity});
    }
    void PresetTrigger(int32_t preset) override { pendingPreset.store(preset); }
    void Activity(int32_t value) override { activity.store(value); }

private:
    CAudio* audio;
    const std::vector<CInstrument*>& strips;
};

} // namespace

void SetMidiPresetTrigger(int32_t channel, bool byProgramChange, int32_t baseNote)
{
    presetChannel.store(channel);
    presetByProgram.store(byProgramChange ? 1 : 0);
    presetBaseNote.store(baseNote);
}

// The exchange reads and resets in one step, so a preset stored by the audio thread at that moment
// is either returned now or kept for the next call.
int32_t TakeMidiPendingPreset() { return pendingPreset.exchange(-1); }
int32_t TakeMidiActivity() { return activity.exchange(0); }
bool TakeMidiMenuRefresh() { return menuRefresh.exchange(0) != 0; }
CMidiRouter& EngineMidiRouter() { return engineRouter; }

void ServeMidiTimerWork(const MidiTimerHooks& hooks)
{
    ProgramRequest p;
    while (programRequests.Pop(p)) {
        // Tested again here because the plug-in may have changed between the queueing and this
        // timer call.
        if (!p.strip || !p.strip->plugin || !IsLoaded(p.strip))
            continue;
        p.strip->plugin->SetProgram(p.program);
        // The hook replaces the default repaint, so a caller that sets it must refresh the header
        // itself.
        if (hooks.programChanged)
            hooks.programChanged(p.strip->plugin);
        else
            InvalidateProgramHeader(p.strip->plugin);
    }
    NoteRequest n;
    while (noteRequests.Pop(n)) {
        if (!n.strip)
            continue;
        // True means the hook has already added the note; adding it again below would double it.
        if (hooks.recordedNote && hooks.recordedNote(n.strip, n.start, n.length, n.key, n.velocity))
            continue;
        // The note goes to the pattern selected now, which need not be the one selected when it
        // was played. Without such a pattern it is dropped.
        if (CPattern* pattern = n.strip->PatternAt(n.strip->selectedPattern))
            pattern->AddNote(n.start, n.length, n.key, n.velocity);
    }
}

void CAudio::ProcessMidiInput()
{
    // Key requests and notes from the GUI are applied to all strips before the first queued
    // message, so incoming keys act on an up-to-date held list.
    for (CInstrument* strip : instruments) {
        strip->heldKeys.ApplyRequests();
        strip->SendGuiNotes();
    }
    MidiInMessage m;
    while (PopMidiInMessage(m))
        HandleMidiMessage(&m);
}

void CAudio::HandleMidiMessage(const MidiInMessage* m)
{
    if (!m)
        return;
    // One view per strip, rebuilt per message (the previous message may have ended a learn).
    // Blocks render one at a time, so the rendering thread reuses one vector.
    static std::vector<MidiRouteStrip> views;
    // Clearing keeps the capacity, so the vector allocates only when there are more strips than
    // before.
    views.clear();
    CInstrument* pianoRoll = pianoRollStrip.load();
    for (CInstrument* s : instruments) {
        MidiRouteStrip v;
        // Views are pushed for unloaded strips too, which keeps view index and instrument index
        // equal.
        v.loaded = IsLoaded(s);
        v.channel = s->midiInChannel;
        v.keyboardOn = s->keyboardOn != 0.0f;
        v.arpOn = s->arpOn != 0.0f;
        v.keyFrom = s->midiKeyFrom;
        v.keyTo = s->midiKeyTo;
        v.transpose = s->midiTranspose;
        v.pitchBend = s->midiPitchBend != 0;
        v.modWheel = s->midiModWheel != 0;
        v.afterTouch = s->midiAfterTouch != 0;
        v.programChange = s->midiProgramChange != 0;
        v.keyRangeLearn = s->keyRangeLearn;
        v.pianoRoll = s == pianoRoll;
        views.push_back(v);
    }
    MidiPresetTrigger preset;
    // The three settings are separate atomics, so a change made during these loads may be seen in
    // part for one message.
    preset.channel = presetChannel.load();
    preset.byProgramChange = presetByProgram.load() != 0;
    preset.baseNote = presetBaseNote.load();
    MidiRouteClock clock;
    clock.patternStartTime = patternStartTime;
    clock.tempo = tempo;
    clock.stepsPerBeat = stepsPerBeat;
    clock.recordAutomation = recordAutomation != 0.0f;
    clock.playing = playing != 0.0f;
    EngineSink sink(this, instruments);
    engineRouter.Route(*m, views, preset, clock, sink);
    // Turns the router's strip indices into pointers, in the same order.
    midiTargets.clear();
    for (int t : engineRouter.targets)
        midiTargets.push_back(instruments[t]);
}

void CAudio::RecordMidiParam(CInstrument* strip, int32_t index, float time, float value)
{
    // The router passes fixed indices 0 to 3, so a strip with fewer MIDI parameters ignores the
    // rest.
    if (!strip || index < 0 || index >= (int32_t)strip->midiParams.size())
        return;
    CParamEvent* p = strip->midiParams[index];
    if (!p)
        return;
    // Marked as moved even when recording is off or no pattern plays.
    p->touched = 1;
    if (recordAutomation == 0.0f || !IsPatternIndex(strip->playingPattern))
        return;
    // On the audio thread into the parameter's log (no allocation); the GUI thread takes it over.
    RecordAutomationMove(p, strip->playingPattern, strip->patternPass.load(std::memory_order_acquire), time, value);
}

void CAudio::StepArpeggiator(CInstrument* strip, CPattern*, int32_t sps)
{
    if (!strip)
        return;
    CPlugin* plugin = strip->plugin;
    // Notes are not sent from here: the callback appends each to delayedNotes with its plug-in and
    // delay. The keys come from heldKeys, which KeyboardKey fills from MIDI input.
    ArpeggiatorStep(*strip, strip->heldKeys.Keys(), strip->heldKeys.Count(), sps, samplesToNextStep, HostRandom,
                    [&](int32_t key, int32_t velocity, int32_t delay) {
                        delayedNotes.emplace_back(plugin, key, velocity, delay);
                    });
}

#ifndef _WIN32
// An empty body lets ServeMidiTimerWork call this on every platform.
void InvalidateProgramHeader(CPlugin*) {}
#endif
