// The strip's side of its pattern selector, keyboard and program selector: selecting, copying
// and mode changes of patterns, the keyboard's range marks and keys, program steps.
#include <cmath>
#include <vector>

#include "host/controls/KeyboardExCtrl.h"
#include "host/controls/PatternSelCtrl.h"
#include "host/controls/ScrollbarCtrl.h"
#include "host/controls/SelectorCtrl.h"
#include "host/controls/StripActions.h"
#include "host/engine/Audio.h"
#include "host/engine/HostShell.h"
#include "host/engine/HostTime.h"
#include "host/engine/Plugin.h"
#include "host/model/Instrument.h"
#include "host/model/StripPlatform.h"

namespace {

// Replaces the target's points by clones, so the two lists share no point and either can be edited
// or freed alone. The clones are built first and handed over in one Assign.
void CopyPoints(CSwapList<CEventPoint>& to, const CSwapList<CEventPoint>& from)
{
    std::vector<CEventPoint*> copies;
    copies.reserve(from.size());
    for (const CEventPoint* p : from)
        copies.push_back(new CEventPoint(*p));
    to.Assign(std::move(copies));
}

} // namespace

// Fills the table through which the controls call the strip. The lambdas capture nothing and get
// their strip as an argument, so one table serves all strips.
void CInstrument::RegisterStripActions()
{
    StripActions& a = GetStripActions();
    a.selectPattern = [](CInstrument* s, int n) { s->SelectPattern(n); };
    a.keepPatternMode = [](CInstrument* s, int n) { s->KeepPatternMode(n); };
    a.copyPattern = [](CInstrument* s, int from, int to) { s->CopyPattern(from, to); };
    a.patternChanged = [](CInstrument* s) { OnPatternSelected(s); };
    a.setPluginParameter = [](CInstrument* s, int index, float value) {
        if (s->plugin)
            s->plugin->SetParameter(index, value);
    };
    a.openBallWindow = [](CInstrument* s) { GetHostShell()->OpenBallWindow(s); };
}

// With playback at a step of pattern 2, picking 5 selects it but only queues it, and
// playingPattern stays 2. Picking 5 again finds it already selected, so it plays at once from step
// 0 and the queue returns to -1. When stopped, a pick takes effect directly and restartStep
// becomes -1. Numbers outside the pattern range are ignored.
void CInstrument::SelectPattern(int32_t n)
{
    if (n < 0 || n >= kPatternCount)
        return;
    int32_t old = selectedPattern;
    CAudio* audio = GetAudio();
    bool running = audio && audio->playing != 0.0f;
    bool tellLoops = false;
    if (n != old && running) {
        if (n == queuedPattern) {
            playingPattern = n;
            restartStep = 0;
            tellLoops = true;
        } else {
            queuedPattern = n;
        }
    } else {
        playingPattern = n;
        queuedPattern = -1;
        restartStep = running ? 0 : -1;
        tellLoops = true;
    }
    selectedPattern = n;
    // With no current step there is nothing to wait for, so even a pattern that was just queued
    // becomes the playing one.
    if (currentStep < 0)
        playingPattern = n;
    // The plug-in is told playingPattern, and not for a pattern that was merely queued above.
    if (tellLoops && plugin && plugin->isLoops)
        plugin->SetParameter(0x20102, (float)playingPattern);
    // Two cells are enough: the old one loses its mark and the new one gains it.
    if (patternSelector && patternSelector->visible) {
        patternSelector->DrawPatternCell(old, true, false);
        patternSelector->DrawPatternCell(n, true, false);
    }
    SendPatternToDrums();
    GetHostShell()->RequestPianoRollRedraw(this);
}

// Clears the modes other than n but does not switch n on, unlike SetPatternMode. A number outside
// 0..2 clears all three.
void CInstrument::KeepPatternMode(int32_t n)
{
    if (n != 0)
        loopMode = 0.0f;
    if (n != 1)
        chainMode = 0.0f;
    if (n != 2)
        randomMode = 0.0f;
    if (patternSelector)
        patternSelector->Attach(this, patternSelector->visible != 0);
}

// Exactly one mode is on for n = 0, 1 or 2, and none for other values.
void CInstrument::SetPatternMode(int32_t n)
{
    loopMode = n == 0 ? 1.0f : 0.0f;
    chainMode = n == 1 ? 1.0f : 0.0f;
    randomMode = n == 2 ? 1.0f : 0.0f;
    if (patternSelector)
        patternSelector->Attach(this, patternSelector->visible != 0);
    GetHostShell()->RequestPianoRollRedraw(this);
}

// Copies step count, notes and automation as clones, so later edits of one pattern do not reach
// the other. Chain flags stay with their pattern. A missing pattern, or copying onto itself, does
// nothing.
void CInstrument::CopyPattern(int32_t from, int32_t to)
{
    CPattern* source = PatternAt(from);
    CPattern* target = PatternAt(to);
    if (!source || !target || from == to)
        return;
    CPatternChange change(this);
    target->stepCount = source->stepCount;
    std::vector<CNote*> notes;
    notes.reserve(source->notes.size());
    for (const CNote* note : source->notes)
        notes.push_back(new CNote(*note));
    target->notes.Assign(std::move(notes));
    // The target's undo and redo records were made against the events the copy replaces.
    auto copy = [from, to](CParamEvent* p) {
        CopyPoints(p->patternEvents[to], p->patternEvents[from]);
        p->DropPatternHistory(to);
    };
    // Automation lies in three lists, the plug-in's, the MIDI and the mix parameters; leaving one
    // out would pair the copied notes with the target's old curves.
    if (plugin)
        for (CParamEvent* p : plugin->params)
            copy(p);
    for (CParamEvent* p : midiParams)
        copy(p);
    for (CParamEvent* p : mixParams)
        copy(p);
    SendPatternToDrums();
    GetHostShell()->RequestPianoRollRedraw(this);
}

void CInstrument::RefreshKeyboard()
{
    if (!keyboard)
        return;
    keyboard->rangeLow = midiKeyFrom;
    keyboard->rangeHigh = midiKeyTo;
    keyboard->Redraw(true);
}

void CInstrument::OnKeyboardNote(CKeyboardExCtrl* k, int key, int release)
{
    CInstrument* strip = k ? static_cast<CInstrument*>(k->owner) : nullptr;
    if (!strip || key < 0 || key > 127)
        return;
    // While a range end is being learned, one key event sets it (0 the low end, otherwise the high
    // end) and switches learning off. That event returns here, so it neither sounds nor enters the
    // held keys.
    if (strip->keyRangeLearn >= 0) {
        if (strip->keyRangeLearn == 0)
            strip->midiKeyFrom = key;
        else
            strip->midiKeyTo = key;
        strip->keyRangeLearn = -1;
        GetHostShell()->RefreshPianoRollMidiMenu();
        strip->RefreshKeyboard();
        return;
    }
    // The render applies the change: the arpeggiator plays the held keys.
    if (release)
        strip->heldKeys.RequestRemoveFirst(key);
    else
        strip->heldKeys.RequestAdd(key);
    if (strip->arpOn != 0.0f)
        return;
    // Without the arpeggiator the key plays at once: the next block sends it.
    uint32_t now = HostTimeMs();
    // The press is stamped one millisecond later than a release would be: at time 1000 a release
    // gets 1000 and a press 1001, so a release handled in the same millisecond lies before the
    // press.
    if (release)
        strip->QueueGuiNote(0x80, (uint8_t)key, 0, now);
    else
        strip->QueueGuiNote(0x90, (uint8_t)key, 127, now + 1);
}

// Passes a note from the keyboard to SendGuiNotes through the queue. The result is that of the
// push, so false means the note was not queued.
bool CInstrument::QueueGuiNote(uint8_t status, uint8_t key, uint8_t velocity, uint32_t receiveTime)
{
    GuiNote n;
    n.status = status;
    n.key = key;
    n.velocity = velocity;
    n.receiveTime = receiveTime;
    return guiNotes.Push(n);
}

// Empties the queue completely, so notes pushed since the last call all go to the plug-in in this
// one.
void CInstrument::SendGuiNotes()
{
    GuiNote n;
    while (guiNotes.Pop(n))
        QueueMidiEvent(plugin, n.status, n.key, n.velocity, (int32_t)n.receiveTime, true);
}

void CInstrument::OnKeyboardScroll(CControl* c)
{
    CInstrument* strip = c ? static_cast<CInstrument*>(c->owner) : nullptr;
    if (!strip || !strip->keyboard)
        return;
    strip->keyboard->scrollX = static_cast<CScrollbarCtrl*>(c)->position;
    strip->keyboard->Redraw(true);
}

void CInstrument::OnPatternSelected(CInstrument* strip)
{
    if (strip)
        GetHostShell()->RequestPianoRollRedraw(strip);
}

// Steps one program up for zone 1 and down for any other zone, without wrapping: from program 0
// down gives -1, and with 128 programs 127 up gives 128, and both are refused.
void CInstrument::OnProgramSelect(CControl* c)
{
    auto* selector = static_cast<CSelectorCtrl*>(c);
    CInstrument* strip = selector ? static_cast<CInstrument*>(selector->owner) : nullptr;
    if (!strip || !strip->plugin || !strip->plugin->effect)
        return;
    int count = strip->plugin->effect->numPrograms;
    int current = (int)strip->plugin->Dispatch(effGetProgram, 0, 0, nullptr, 0.0f);
    int next = current + (selector->pressedZone == 1 ? 1 : -1);
    if (next >= 0 && next < count)
        strip->plugin->SetProgram(next);
    InvalidateEditorFrame(strip->plugin);
}
