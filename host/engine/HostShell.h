// What the plug-in host needs of the application shell: message boxes, window titles, the timer
// body, the owner window, and the learn state of the event editor and the ball window. The shell
// installs its own implementation with SetHostShell; until then CHostShellDefaults answers.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

class CPlugin;
class CInstrument;
struct CPresetState;

// Every hook is pure: the program's shell names what it does for each one.
class IHostShell {
public:
    virtual ~IHostShell() = default;

    // A message box without owner, OK button.
    virtual void ShowMessage(const char* text, const char* caption) = 0;
    // A Yes/No question without owner, No as the default button; true for Yes.
    virtual bool AskYesNo(const char* text, const char* caption) = 0;
    // The strip's program label and the tool-window titles follow the plug-in's program name.
    virtual void UpdateToolWindowTitles(CPlugin*) = 0;
    // The 40 ms timer body, run for a plug-in's idle request; called on the GUI thread only, never
    // inside itself. The timer itself also calls ServeHostCallbackQueue (HostCallback.h).
    virtual void RunTimerBody() = 0;
    // An idle request from another thread: the GUI thread is asked for one tick.
    virtual void RequestTimerTick() = 0;

    // The learn getters are read on whatever thread a plug-in reports from: plain field reads.
    // Event-editor learn: the strip whose instrument gets learned parameters, when the piano
    // roll's parameter-event editor works per pattern with learn action 1; else null.
    virtual CInstrument* EventEditorLearnStrip() = 0;
    // Ball learn: learn code (-1 none), the selected ball and the ball window's strip.
    virtual int BallLearnCode() = 0;
    virtual int BallSelected() = 0;
    virtual CInstrument* BallStrip() = 0;
    virtual void RedrawBallWindow() = 0;
    // Closing an editor frame returns the ball learn to -1.
    virtual void EndBallLearn() = 0;
    // Redraw requests served by the timer.
    virtual void RequestParamEventRedraw(CPlugin*) = 0;
    virtual void RequestPianoRollRedraw(CInstrument*) = 0;
    // The ball window opens for the strip (its XY pad's right click).
    virtual void OpenBallWindow(CInstrument*) = 0;
    // The song tempo and the main window's TEMPO control (callers clamp the value); without a
    // shell the engine's tempo is set and the plug-ins flagged for a transport reset.
    virtual void SetTempoControl(float bpm) = 0;
    // An editor frame closed by the user: the strip's editor button goes off.
    virtual void EditorFrameClosed(CPlugin*) = 0;
    // The one-line name entry ("Preset Name"); false when cancelled or unavailable.
    virtual bool AskPresetName(const char*, char*, size_t) = 0;
    // A strip was taken out of the song (before its controls are deleted): the windows let go of it.
    virtual void StripRemoved(CInstrument*) = 0;
    // The scanned plug-in names of PluginEffects or PluginInstruments; null when none.
    virtual const std::vector<std::string>* ScannedPlugins(bool) = 0;
    // Documents: an instrument file was loaded into the strip (the piano-roll and arpeggiator
    // windows that show it refresh); the piano roll's "Save" item; the piano roll re-opened on
    // its strip after a pattern file was loaded; the wave the pattern detector holds for the
    // strip (false when none).
    virtual void StripDocumentLoaded(CInstrument*) = 0;
    // The strip's patterns were replaced by new ones (a reset or a document read into it): a
    // window showing one of the old ones takes the new one.
    virtual void StripPatternsReplaced(CInstrument*) = 0;
    virtual void EnablePianoRollSave(bool) = 0;
    virtual void ReopenPianoRoll(CInstrument*) = 0;
    virtual bool DetectorWavePath(CInstrument*, char*, size_t) = 0;
    // ---- the strips' buttons, menu and presets
    // The song's preset state held by the main window; null without one.
    virtual CPresetState* Presets() = 0;
    // A recalled strip: the piano roll (when it edits it) takes its selected pattern, the ball
    // window its balls.
    virtual void PresetRecalled(CInstrument*) = 0;
    // After a preset selection: the main window lays out again, the arpeggiator window refreshes
    // and the piano roll re-opens.
    virtual void PresetSelectionDone() = 0;
    // The main window lays the strips out again (keyboard on or off, a strip moved or removed).
    virtual void LayoutStrips() = 0;
    // The piano-roll and arpeggiator windows open for the strip (on) or close (off); false when
    // the window does not exist. The caller keeps the strips' buttons.
    virtual bool ShowPianoRoll(CInstrument*, bool) = 0;
    virtual bool ShowArpeggiator(CInstrument*, bool) = 0;
    // The piano-roll window is the last activated window (a lit button of a covered window
    // brings it back instead of closing it).
    virtual bool PianoRollActive() = 0;
    // Parameter learn of the event editor and the ball window ends.
    virtual void CancelParamLearn() = 0;
    // A strip's document, plug-in or pattern file changed: the tool windows bound to it open
    // again (the ball window lets go of it).
    virtual void StripChanged(CInstrument* strip) = 0;
    // The piano roll's MIDI menu follows the key range.
    virtual void RefreshPianoRollMidiMenu() = 0;
    // The song's playlist length (steps).
    virtual void SetPlaylistLength(int) = 0;
};

// What answers before a shell is installed (no windows, no learn, message boxes through the
// platform's seam); tests derive their shells from it.
class CHostShellDefaults : public IHostShell {
public:
    void ShowMessage(const char* text, const char* caption) override;
    bool AskYesNo(const char* text, const char* caption) override;
    void UpdateToolWindowTitles(CPlugin*) override {}
    void RunTimerBody() override {}
    void RequestTimerTick() override {}
    CInstrument* EventEditorLearnStrip() override { return nullptr; }
    int BallLearnCode() override { return -1; }
    int BallSelected() override { return -1; }
    CInstrument* BallStrip() override { return nullptr; }
    void RedrawBallWindow() override {}
    void EndBallLearn() override {}
    void RequestParamEventRedraw(CPlugin*) override {}
    void RequestPianoRollRedraw(CInstrument*) override {}
    void OpenBallWindow(CInstrument*) override {}
    void SetTempoControl(float bpm) override;
    void EditorFrameClosed(CPlugin*) override {}
    bool AskPresetName(const char*, char*, size_t) override { return false; }
    void StripRemoved(CInstrument*) override {}
    const std::vector<std::string>* ScannedPlugins(bool) override { return nullptr; }
    void StripDocumentLoaded(CInstrument*) override {}
    void StripPatternsReplaced(CInstrument*) override {}
    void EnablePianoRollSave(bool) override {}
    void ReopenPianoRoll(CInstrument*) override {}
    bool DetectorWavePath(CInstrument*, char*, size_t) override { return false; }
    CPresetState* Presets() override { return nullptr; }
    void PresetRecalled(CInstrument*) override {}
    void PresetSelectionDone() override {}
    void LayoutStrips() override {}
    bool ShowPianoRoll(CInstrument*, bool) override { return false; }
    bool ShowArpeggiator(CInstrument*, bool) override { return false; }
    bool PianoRollActive() override { return false; }
    void CancelParamLearn() override {}
    void StripChanged(CInstrument* strip) override { StripDocumentLoaded(strip); }
    void RefreshPianoRollMidiMenu() override {}
    void SetPlaylistLength(int) override {}
};

// The shell in force (never null). SetHostShell(null) restores the defaults.
IHostShell* GetHostShell();
IHostShell* SetHostShell(IHostShell* shell);

// The GUI thread is the one that called this (the shell calls it at start; tests too).
void SetHostGuiThread();
bool OnHostGuiThread();

// Platform message box (the UI seam on Windows, stderr elsewhere).
void HostPlatformMessage(const char* text, const char* caption);
// Platform Yes/No box (the UI seam on Windows; elsewhere the answer is No).
bool HostPlatformAskYesNo(const char* text, const char* caption);
