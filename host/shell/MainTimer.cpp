/*
 * Runs the main window's periodic tick: it collects what the engine, plug-ins and MIDI input left
 * in flags, queues and counters and shows it through the view and the strips' controls.
 * MainWindowOnTimer passes the engine to the registered timer's Run, which keeps Body to the GUI
 * thread and to one call at a time. Body does the window-wide work and calls Strip for each strip
 * with a plug-in. Strip compares the current patterns and step with the shown ones to decide on
 * cell drawing and drum messages, then stores them as shown.
 */
#include "host/shell/MainTimer.h"

#include "common/BoundedText.h"
#include "common/DrumProtocol.h"
#include "host/controls/Control.h"
#include "host/controls/CreatorCtrl.h"
#include "host/controls/FaderCtrl.h"
#include "host/controls/FilterCtrl.h"
#include "host/controls/KnobCtrl.h"
#include "host/controls/PatternSelCtrl.h"
#include "host/controls/SwitchCtrl.h"
#include "host/engine/Audio.h"
#include "host/engine/HostCallback.h"
#include "host/engine/HostShell.h"
#include "host/engine/MidiEngine.h"
#include "host/engine/Plugin.h"
#include "host/engine/TextUtil.h"
#include "host/model/Instrument.h"
#include "host/model/Records.h"

#include <atomic>

namespace dp = drum_protocol;

// Changes every two steps: steps 0 and 1 give 1, steps 2 and 3 give 0, step 4 gives 1 again. A
// stopped or not yet started strip stays at 1.
int BlinkPhase(bool playing, int32_t step)
{
    if (!playing || step < 0)
        return 1;
    return (step / 2) % 2 == 0 ? 1 : 0;
}

// With 4 beats of 4 steps, step 17 is bar 17 / 16 + 1 = 2 and step 17 % 16 + 1 = 2, shown as
// "2:02". A negative step reads as "1:01".
void FormatPatternPosition(char* out, size_t outSize, int32_t step, int32_t beatsPerBar, int32_t stepsPerBeat)
{
    int64_t perBar = (int64_t)(beatsPerBar < 1 ? 1 : beatsPerBar) * (stepsPerBeat < 1 ? 1 : stepsPerBeat);
    int64_t c = step < 0 ? 0 : step;
    FormatText(out, outSize, "%i:%.2i", (int)(c / perBar + 1), (int)(c % perBar + 1));
}

// Writes out and returns true only when the figure differs from the last one, so the caller can
// skip needless redraws. Loads of 12.341 and 12.349 both count as 1234 hundredths and give no new
// text. The first call writes whatever the values; a NaN, the one value not equal to itself,
// counts as 0.
bool CCpuFigure::Update(float load, uint32_t dropouts, const char* dropoutWord, char* out, size_t outSize)
{
    // A stalled block can measure far beyond 100 %; the figure stays finite and comparable.
    double v = load == load ? (double)load : 0.0;
    v = v < 0.0 ? 0.0 : (v > 1e9 ? 1e9 : v);
    long long h = (long long)(v * 100.0);
    if (shown && h == hundredths && dropouts == dropoutsShown)
        return false;
    shown = true;
    hundredths = h;
    dropoutsShown = dropouts;
    if (dropouts > 0)
        FormatText(out, outSize, "%s: %u   CPU %.2f%%", dropoutWord ? dropoutWord : "", (unsigned)dropouts, v);
    else
        FormatText(out, outSize, "CPU %.2f%%", v);
    return true;
}

std::vector<DrumMessage> DrumPatternMessages(const CPattern* pattern, int32_t selected)
{
    std::vector<DrumMessage> m;
    // The order counts: the number and the clear go ahead of the step messages, so that the clear
    // does not undo them. Without a pattern these two are the whole list.
    m.push_back({dp::kHostPatternNumber, (float)selected});
    m.push_back({dp::kHostClearSteps, 0.0f});
    if (!pattern || selected < 0)
        return m;
    for (const CNote* n : pattern->notes)
        dp::SendStepMessages(n->start, n->key, n->velocity, [&m](int32_t i, float v) { m.push_back({i, v}); });
    return m;
}

namespace {

void IdleEditor(CPlugin* p)
{
    // loaded is tested before EditorOpen, so a plug-in that is not loaded is not asked about its
    // editor.
    if (p && p->loaded.load() && p->EditorOpen())
        p->Dispatch(effEditIdle, 0, 0, nullptr, 0.0f);
}

void RedrawWithText(CControl* c, const char* text)
{
    if (!c)
        return;
    CopyText(c->valueText, text);
    c->Redraw(true);
}

// Atomic, and loaded once per use by the functions below, so the pointer they test is the one they
// call.
std::atomic<CMainTimer*> g_timer{nullptr};
int g_backupCountdown = 0;

} // namespace

bool CMainTimer::Run(CAudio* audio)
{
    // On another thread the tick is only asked for and false comes back. This test comes first, so
    // running is touched on the GUI thread alone and can be a plain bool.
    if (!OnHostGuiThread()) {
        view.RequestTick();
        return false;
    }
    // Drops a tick that arrives while Body is still at work, as can happen when a call made from
    // it runs a message loop.
    if (running)
        return false;
    running = true;
    Body(audio);
    running = false;
    return true;
}

void CMainTimer::Body(CAudio* audio)
{
    // 1. Autosave.
    if (autosave.Tick()) {
        view.SaveBackup();
        // The minutes are read again after the save, so the new countdown uses the setting as it
        // stands now.
        autosave.Reload(ReadBackupMinutes(settings));
    }
    // 2. Recorder.
    if (audio)
        view.PumpRecorder(audio);
    // 3.
    if (!audio || !view.MainWindowReady())
        return;
    // Reports of plug-ins and MIDI input that arrived on other threads.
    ServeHostCallbackQueue();
    {
        // Notes recorded from MIDI go through the piano roll when it shows their strip.
        static ITimerView* current = nullptr;
        // A static can be used in the lambda without a capture. It is set again on each tick, so
        // the hook reaches the view of the timer now running.
        current = &view;
        MidiTimerHooks hooks;
        hooks.recordedNote = [](CInstrument* strip, float start, float length, int32_t key, int32_t velocity) {
            return current->RecordedNote(strip, start, length, key, velocity);
        };
        ServeMidiTimerWork(hooks);
    }
    // 4. Preset mailbox.
    int32_t preset = TakeMidiPendingPreset();
    // Both ends are checked, so a negative number or one past the end of the preset list selects
    // nothing.
    if (preset >= 0 && preset < view.PresetCount())
        view.SelectPreset(preset);
    // 5. CPU and meters.
    view.ShowCpu(audio->cpuLoad, audio->dropouts.load(std::memory_order_relaxed));
    bool playing = audio->playing != 0.0f;
    // 6. Position.
    if (playing) {
        // Reached only while playing, so after a stop the last position stays as it was. Song mode
        // shows the song step, pattern mode the engine's syncStep as bar and step.
        if (audio->songMode != 0.0f) {
            view.ShowSongPosition(audio->songStep);
        } else {
            char text[32];
            FormatPatternPosition(text, sizeof(text), audio->syncStep, audio->beatsPerBar, audio->stepsPerBeat);
            view.ShowPatternPosition(text);
        }
    }
    // 7. Editors of the master section.
    IdleEditor(audio->masterInserts[0]);
    IdleEditor(audio->masterInserts[1]);
    for (CPlugin* send : audio->sendEffects)
        IdleEditor(send);
    // 8. Step limits.
    CInstrument* raised = nullptr;
    // Emptied in one go, so several raises since the last tick are handled together.
    while (audio->extendedInstruments.Pop(raised))
        view.StepLimitRaised(raised);
    // 9. Strips.
    for (CInstrument* strip : audio->instruments)
        if (strip && strip->plugin)
            Strip(audio, strip);
    // Master automation, once per tick whatever the strips.
    int32_t master = 0;
    while (audio->changedMasterParams.Pop(master))
        view.MasterChanged(master);
    // 10. Piano roll.
    view.PianoRollTick(audio, TakeMidiActivity(), TakeMidiMenuRefresh());
    // 11. Scope.
    view.ScopeTick(audio);
}

void CMainTimer::Strip(CAudio* audio, CInstrument* strip)
{
    CPlugin* plugin = strip->plugin;
    bool drums = plugin->isDrums && plugin->loaded.load();
    bool playing = audio->playing != 0.0f;
    // 1. Editor idle.
    if (strip->editorWindowOn != 0.0f)
        IdleEditor(plugin);
    // The inserts do not depend on editorWindowOn, which holds back only the idle call of the
    // strip's own plug-in.
    IdleEditor(strip->inserts[0]);
    IdleEditor(strip->inserts[1]);
    // 2.
    if (drums)
        plugin->SetParameter(dp::kHostPlayPosition, (float)strip->currentStep);
    // 3.
    bool selectedChanged = strip->selectedPattern != strip->shownSelectedPattern;
    bool playingChanged = strip->playingPattern != strip->shownPlayingPattern;
    if (selectedChanged || playingChanged || strip->currentStep != strip->shownStep) {
        strip->blinkPhase = BlinkPhase(playing, strip->currentStep);
        if (audio->followPlaying != 0.0f) {
            view.PatternCellsChanged(strip, selectedChanged);
            CPatternSelCtrl* cells = strip->patternSelector;
            if (cells && cells->visible) {
                // The selected cell keeps its highlight; the playing one follows the blink.
                cells->DrawPatternCell(strip->shownSelectedPattern, true, false);
                // Comes after the old cell: when only the step moved, both numbers are the same
                // and this second call, with the highlight, must be the one that lasts.
                cells->DrawPatternCell(strip->selectedPattern, true, true);
                cells->DrawPatternCell(strip->playingPattern, true, false);
                if (playingChanged)
                    cells->DrawPatternCell(strip->shownPlayingPattern, true, false);
            }
        }
    }
    // 4. and 5.
    if (selectedChanged && drums) {
        if (strip->previewPattern)
            strip->previewPattern->ClearNotes();
        // Sent only when the selection changes, since the list covers the whole pattern. The
        // preview notes are cleared first.
        for (const DrumMessage& m : DrumPatternMessages(strip->PatternAt(strip->selectedPattern),
                                                        strip->selectedPattern))
            plugin->SetParameter(m.index, m.value);
    }
    if (playingChanged && drums)
        plugin->SetParameter(dp::kHostPlayingPattern, (float)strip->playingPattern);
    // 6.
    strip->shownSelectedPattern = strip->selectedPattern;
    strip->shownPlayingPattern = strip->playingPattern;
    strip->shownStep = strip->currentStep;
    // 7.
    if (!strip->visible)
        return;
    // The keyboard follows a key range learned from MIDI input.
    if (strip->keyboardRedrawPending.exchange(0))
        strip->RefreshKeyboard();
    if (strip->ballMoved.exchange(0) && strip->ballPad)
        strip->ballPad->Update(true, true);
    if (strip->ballRedrawPending.load() == 1) {
        strip->ballRedrawPending.store(0);
        if (strip->ballPad)
            strip->ballPad->Redraw(true);
    }
    // Reads and clears the bits in one step, so a bit set by another thread in between is kept for
    // the next tick. A hidden strip returns before this and keeps its bits until it is shown. A
    // value of 0x12 holds 2 and 0x10: the pan text is renewed and the EQ curve redrawn.
    uint32_t touched = strip->touchedMixParams.exchange(0);
    char text[40];
    if (touched & 1u) {
        FormatGainDb(strip->level, text, 1);
        RedrawWithText(strip->levelFader, text);
    }
    if (touched & 2u) {
        FormatText(text, "%.2f", (double)strip->pan);
        RedrawWithText(strip->panKnob, text);
    }
    if ((touched & 4u) && strip->muteSwitch)
        strip->muteSwitch->Redraw(true);
    if ((touched & 8u) && strip->eqOnSwitch)
        strip->eqOnSwitch->Redraw(true);
    if ((touched & 0x1FF0u) && strip->eqCurve)
        strip->eqCurve->Redraw(true);
    if (audio->songMode != 0.0f) {
        if (playing && audio->followPlaying != 0.0f)
            view.FollowSong(strip, audio->songStep);
    } else if (strip->selectedPattern >= 0) {
        CPattern* p = strip->PatternAt(strip->selectedPattern);
        // Pattern mode only. A selected number without a pattern passes a step count of 0.
        if (strip->stepLeds)
            strip->stepLeds->SetStep(strip->currentStep, p ? p->stepCount : 0);
    }
    if (strip->vuMeter)
        strip->vuMeter->Redraw(true);
}

CMainTimer* GetMainTimer()
{
    return g_timer.load();
}

void SetMainTimer(CMainTimer* timer)
{
    g_timer.store(timer);
}

void MainWindowOnTimer()
{
    if (CMainTimer* timer = g_timer.load())
        timer->Run(GetAudio());
}

int GetBackupCountdown()
{
    CMainTimer* timer = g_timer.load();
    // The registered timer's own count wins; the global stands in while there is none.
    return timer ? timer->autosave.ticks : g_backupCountdown;
}

void SetBackupCountdown(int ticks)
{
    // Stored in both places, so the value can be read back whether or not a timer is registered.
    g_backupCountdown = ticks;
    if (CMainTimer* timer = g_timer.load())
        timer->autosave.ticks = ticks;
}
