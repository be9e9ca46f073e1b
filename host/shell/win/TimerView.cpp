#include "host/shell/win/Shell.h"

#include "host/engine/Audio.h"
#include "host/engine/Globals.h"
#include "host/controls/DisplayCtrls.h"
#include "host/controls/RecorderCtrl.h"
#include "host/controls/win/Gdi.h"
#include "host/engine/Lame.h"
#include "host/shell/MainTimer.h"
#include "host/shell/ProjectFiles.h"

namespace {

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
        CLame* recorder = audio->recorder;
        if (recorder && recorder->IsRecording() && recorder->HasFullBuffer())
            recorder->Pump();
    }
    int32_t PresetCount() override { return GetWinControlMain()->presetCount; }
    void SelectPreset(int32_t preset) override
    {
        CWinControlMain* main = GetWinControlMain();
        main->previousPreset = main->currentPreset;
        main->currentPreset = preset;
    }
    void ShowCpu(float load) override
    {
        CWinControlMain* main = GetWinControlMain();
        bool changed = (int)(main->cpuLoad * 100.0f) != (int)(load * 100.0f);
        main->cpuLoad = load;
        if (changed)
            dirty = true;
    }
    void ShowPatternPosition(const char* text) override
    {
        CWinControlMain* main = GetWinControlMain();
        if (main->positionText != text) {
            main->positionText = text;
            dirty = true;
        }
    }
    void ShowSongPosition(int32_t step) override
    {
        CAudio* audio = GetAudio();
        int perBar = audio ? audio->beatsPerBar * audio->stepsPerBeat : 16;
        char text[32];
        std::snprintf(text, sizeof(text), "%i:%.2i", step / (perBar < 1 ? 1 : perBar) + 1,
                      step % (perBar < 1 ? 1 : perBar) + 1);
        ShowPatternPosition(text);
    }
    void MasterChanged(int32_t) override { dirty = true; }
    void ScopeTick(CAudio* audio) override
    {
        CWinControlMain* main = GetWinControlMain();
        if (main->scope && audio->scopeOn != 0.0f)
            main->scope->TimerTick();
        // The last duty of the tick: the main window's read-outs are repainted once if they changed.
        bool playing = audio->playing != 0.0f;
        if (playing != wasPlaying || tempo != audio->tempo)
            dirty = true;
        wasPlaying = playing;
        tempo = audio->tempo;
        if (dirty)
            GetWinControlMain()->RedrawAll();
        dirty = false;
    }
    void RequestTick() override
    {
        if (!requested.exchange(true))
            PostMessageA(Shell().mainWindow, kMsgTickRequest, 0, 0);
    }
    std::atomic<bool> requested{false};

private:
    bool dirty = false;
    bool wasPlaying = false;
    float tempo = 0.0f;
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
