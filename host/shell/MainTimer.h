// The 40 ms tick: autosave, the hand-offs of the audio thread and MIDI input, the drum machine's
// step editor kept in step with the host, and the screen updates of what changed.
#pragma once

#include "host/shell/ShellSettings.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class CAudio;
class CInstrument;
class CPattern;
class CPlugin;

// ---- pieces of the tick
// Ticks until the next autosave; 0 or below is off.
class CAutosaveCountdown {
public:
    void Reload(int minutes) { ticks = minutes * kTicksPerMinute; }
    // One tick: true when the countdown has just reached 0 (the caller saves, then reloads).
    bool Tick()
    {
        if (ticks <= 0)
            return false;
        return --ticks == 0;
    }
    int ticks = 0;
};

// The pattern cell's blink: lit while stopped or before the first step, otherwise lit for two
// steps and dark for two.
int BlinkPhase(bool playing, int32_t step);

// "bar:beat" of the pattern-mode step counter; bar and beat below 1 count as 1.
void FormatPatternPosition(char* out, size_t outSize, int32_t step, int32_t beatsPerBar, int32_t stepsPerBeat);

// The program's CPU figure on the main window's info line, kept to the hundredth of a percent.
class CCpuFigure {
public:
    // True, with the text in out, when the figure differs from the one shown (or none is shown yet);
    // the caller then shows the text and repaints the line. Dropouts, once there are any, lead
    // the line after the word given for them.
    bool Update(float load, uint32_t dropouts, const char* dropoutWord, char* out, size_t outSize);

private:
    bool shown = false;
    long long hundredths = 0;
    uint32_t dropoutsShown = 0;
};

struct DrumMessage {
    int32_t index;
    float value;
    bool operator==(const DrumMessage& o) const { return index == o.index && value == o.value; }
};
// The messages that show a newly selected pattern in the drum machine: the pattern number, the
// clear, then gate and velocity of every note in list order, for steps 0..63 and keys 0..127.
std::vector<DrumMessage> DrumPatternMessages(const CPattern* pattern, int32_t selected);

// ---- the windows' side
// What the tick asks of the windows. Every hook is the program's to implement (a window that
// does not exist yet answers "nothing shown").
class ITimerView {
public:
    virtual ~ITimerView() = default;
    // The main window's object exists (before it does, the tick ends after the recorder).
    virtual bool MainWindowReady() = 0;
    // The autosave: the song into the backup file.
    virtual void SaveBackup() = 0;
    virtual void PumpRecorder(CAudio*) = 0;
    virtual int32_t PresetCount() = 0;
    virtual void SelectPreset(int32_t) = 0;
    virtual void ShowCpu(float load, uint32_t dropouts) = 0;
    virtual void ShowPatternPosition(const char*) = 0;
    virtual void ShowSongPosition(int32_t) = 0;
    // A strip's step limit grew (the piano roll's layout follows when it shows it).
    virtual void StepLimitRaised(CInstrument*) = 0;
    // The selected, playing or step values of a strip changed: the piano roll's pattern cells,
    // and, when the selected pattern changed (selectedChanged), its note and event editors.
    virtual void PatternCellsChanged(CInstrument*, bool selectedChanged) = 0;
    // Song mode while playing: the song view follows the song step (once per visible strip).
    virtual void FollowSong(CInstrument*, int32_t songStep) = 0;
    // A master parameter changed by automation: 0 tempo, 1 level, 2 and 3 the insert switches.
    virtual void MasterChanged(int32_t) = 0;
    // The piano roll's share: play line, repaints, MIDI activity and the MIDI menu's texts.
    virtual void PianoRollTick(CAudio*, int32_t midiActivity, bool midiMenuChanged) = 0;
    // A note recorded from MIDI: true when the piano roll took it (it shows the strip).
    virtual bool RecordedNote(CInstrument*, float start, float length, int32_t key, int32_t velocity) = 0;
    virtual void ScopeTick(CAudio*) = 0;
    // A call of the tick from another thread asks the GUI thread for one.
    virtual void RequestTick() = 0;
};

// ---- the tick
class CMainTimer {
public:
    CMainTimer(IShellSettings& settings, ITimerView& view) : settings(settings), view(view) {}

    // Runs one tick on the GUI thread; on another thread, or inside a running tick, only asks
    // for one. Returns true when it ran.
    bool Run(CAudio* audio);

    CAutosaveCountdown autosave;
    IShellSettings& settings;
    ITimerView& view;

private:
    void Body(CAudio* audio);
    void Strip(CAudio* audio, CInstrument* strip);
    bool running = false;
};

// The program's timer and the tick the window procedure and idle requests run.
CMainTimer* GetMainTimer();
void SetMainTimer(CMainTimer* timer);
void MainWindowOnTimer();
// The autosave countdown, set at start and by the backup-time dialog.
int GetBackupCountdown();
void SetBackupCountdown(int ticks);
