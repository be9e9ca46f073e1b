#include "host/shell/win/Shell.h"

#include "host/engine/Audio.h"
#include "host/engine/Globals.h"
#include "host/controls/DisplayCtrls.h"
#include "host/controls/PianoRollCtrl.h"
#include "host/controls/ScrollbarCtrl.h"
#include "host/model/Instrument.h"
#include "host/controls/InfoCtrl.h"
#include "host/controls/SwitchCtrl.h"
#include "host/controls/win/Gdi.h"
#include "host/controls/RecorderCtrl.h"
#include "host/controls/win/Gdi.h"
#include "host/engine/Lame.h"
#include "host/shell/MainTimer.h"
#include "host/shell/ProjectFiles.h"
#include "common/BoundedText.h"
#include "common/win/UiSeam.h"
#include "host/engine/win/TextWin.h"

#include <string>

namespace {

constexpr UINT kDropoutsString = 160;

// The window side of the tick: the main window's read-outs. The strip controls, the piano roll,
// the recorder and the scope take their share when their windows exist.
class CShellTimerView : public ITimerView {
public:
    bool MainWindowReady() override { return GetWinControlMain() != nullptr; }
    void SaveBackup() override
    {
        if (ShellBackupWritable())
            SaveProgramFile(Shell().folders.backup.c_str());
    }
    void PumpRecorder(CAudio* audio) override
    {
        // The recorder panel writes the buffers and shows the progress; without it the buffers
        // are written here.
        CWinControlMain* main = GetWinControlMain();
        if (main && main->recorderPanel) {
            main->recorderPanel->TimerTick();
            return;
        }
        CLame* recorder = audio->recorder.load();
        if (recorder && recorder->IsRecording() && recorder->HasFullBuffer())
            recorder->Pump();
    }
    int32_t PresetCount() override { return GetWinControlMain()->presets.count; }
    void SelectPreset(int32_t preset) override
    {
        CWinControlMain* main = GetWinControlMain();
        main->presets.selected = (float)preset;
        main->OnPresetSelect();
    }
    void ShowCpu(float load, uint32_t dropouts) override
    {
        CWinControlMain* main = GetWinControlMain();
        main->cpuLoad = load;
        if (main->infoPanel != cpuPanel) {
            cpuPanel = main->infoPanel;
            cpuFigure = CCpuFigure();
        }
        // The word in the display language, looked up when the count changes (not at every tick).
        if (dropouts != dropoutsLogged) {
            dropoutsLogged = dropouts;
            UiLog(("audio dropouts: " + std::to_string(dropouts)).c_str());
            LoadLocalizedString(dropoutWord, sizeof dropoutWord, kDropoutsString);
            if (!dropoutWord[0])
                CopyText(dropoutWord, "Dropouts");
        }
        char text[96];
        // The line is repainted here: while a song plays nothing else repaints it.
        if (cpuFigure.Update(load, dropouts, dropoutWord, text, sizeof(text))) {
            main->infoPanel->SetSideText(text);
            main->infoPanel->Redraw(true);
        }
    }
    void ShowPatternPosition(const char* text) override { GetWinControlMain()->ShowPatternPosition(text); }
    void ShowSongPosition(int32_t step) override { GetWinControlMain()->UpdateTimeCode(step); }
    void MasterChanged(int32_t index) override
    {
        CWinControlMain* main = GetWinControlMain();
        CAudio* audio = main->engine;
        if (index == 0)
            SetTempoControl(audio->tempo);
        else if (index == 1)
            SetMasterLevelControl(audio->masterLevel);
        else
            main->UpdateMasterInsertSlots();
    }
    void ScopeTick(CAudio* audio) override
    {
        CWinControlMain* main = GetWinControlMain();
        if (main->scope && audio->scopeOn != 0.0f)
            main->scope->TimerTick();
        // The meters and the PLAY switch follow the engine (the space bar and the tutorial move it).
        main->vuLeft->Redraw(true);
        main->vuRight->Redraw(true);
        bool playing = audio->playing != 0.0f;
        if (playing != wasPlaying)
            main->playSwitch->Redraw(true);
        wasPlaying = playing;
    }
    void StepLimitRaised(CInstrument* strip) override
    {
        CWinControlPianoRoll* roll = GetWinControlPianoRoll();
        if (roll && roll->Shows(strip))
            roll->StepLimitRaised();
    }
    void PatternCellsChanged(CInstrument* strip, bool selectedChanged) override
    {
        CWinControlPianoRoll* roll = GetWinControlPianoRoll();
        if (roll && roll->Shows(strip))
            roll->PatternCellsChanged(selectedChanged);
    }
    void FollowSong(CInstrument*, int32_t step) override
    {
        CWinControlMain* main = GetWinControlMain();
        CScrollbarCtrl* bar = main->songScroll;
        if (!bar || bar->dragging || (step >= bar->position && step <= bar->position + bar->visibleUnits))
            return;
        // Playback ran past the song's end: the song grows.
        if (step > bar->totalUnits)
            main->SetPlaylistLength(step + 16);
        bar->SetPos(step);
        bar->Redraw(true);
        if (bar->onChange)
            bar->onChange(bar);
    }
    // The MIDI activity value has no indicator in this program's windows: it is taken and dropped.
    void PianoRollTick(CAudio* audio, int32_t, bool midiMenuChanged) override
    {
        if (CWinControlPianoRoll* roll = GetWinControlPianoRoll())
            roll->Tick(audio, midiMenuChanged);
    }
    bool RecordedNote(CInstrument* strip, float start, float length, int32_t key, int32_t velocity) override
    {
        CWinControlPianoRoll* roll = GetWinControlPianoRoll();
        if (!roll || !roll->Shows(strip))
            return false;
        roll->FollowSelectedPattern();
        // A note of its own undo group; held back while a drag runs.
        roll->noteEditor->editor.AddRecordedNote(start, length, key, velocity);
        return true;
    }
    void RequestTick() override
    {
        if (!requested.exchange(true))
            PostMessageA(Shell().mainWindow, kMsgTickRequest, 0, 0);
    }
    std::atomic<bool> requested{false};

private:
    bool wasPlaying = false;
    CCpuFigure cpuFigure;
    CInfoCtrl* cpuPanel = nullptr;
    uint32_t dropoutsLogged = 0;
    char dropoutWord[64] = "Dropouts";
};

} // namespace

ITimerView& ShellTimerView()
{
    static CShellTimerView view;
    return view;
}

void ShellTickRequestServed()
{
    static_cast<CShellTimerView&>(ShellTimerView()).requested.store(false);
}
