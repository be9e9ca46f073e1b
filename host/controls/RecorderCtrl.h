// The main window's recorder panel: the title "RECORDER", a FILE switch that chooses the file, a
// START/STOP switch and two text lines (file name, status). It drives the engine's recorder
// (CLame): the file choice, START and STOP, the 40 ms timer's pumping and progress text, and the
// STOP that offline renders ask for.
#pragma once

#include "host/controls/Control.h"
#include "host/controls/SelectorCtrl.h"
#include "host/controls/SwitchCtrl.h"
#include "host/engine/Lame.h"

#include <cstddef>

class CAudio;

// What the panel needs of the platform: the save dialog ("Choose the MP3 or Wave file", folder
// setting "Settings"/"Mp3File") and the encoder message. Windows fills these in; tests replace them.
struct RecorderPanelPlatform {
    bool (*chooseFile)(char* path, size_t pathSize) = nullptr;
    void (*encoderMissing)() = nullptr;
};
RecorderPanelPlatform& GetRecorderPanelPlatform();
// The platform's own (win/; natively: no dialog, nothing shown).
bool RecorderChooseFile(char* path, size_t pathSize);
void RecorderEncoderMissing();

class CRecorderCtrl : public CControl {
  public:
    // The size is fixed: 330 x 36.
    CRecorderCtrl(HWND hostWnd, void* owner, HDC backDC, int x, int y, int width, int height);
    ~CRecorderCtrl() override;

    void Draw() override;
    void SetFileName(const char* text);
    void SetStatusText(const char* text);

    // The FILE switch (the main window's OnRecorderFile).
    void OnRecorderFile();
    // The START/STOP switch (the main window's OnRecorderStartStop).
    void OnRecorderStartStop();
    // The 40 ms timer: pumps the recorder while a full buffer waits and shows the progress.
    void TimerTick();

    // The engine (GetAudio when null).
    CAudio* audio = nullptr;
    SkinImage panel;
    HFONT font = nullptr;
    CSwitchCtrl* fileSwitch = nullptr;
    CSwitchCtrl* startSwitch = nullptr;
    CLabelCtrl* fileLabel = nullptr;
    CLabelCtrl* statusLabel = nullptr;
    // The recorder's file; empty when none is chosen (START then asks for one).
    char recorderPath[260] = {};

  private:
    CAudio* Engine() const;
    // After a recording ended (STOP, a failed write, the size limit): START, FILE shown, no path.
    void ShowStopped(const char* fileText, const char* statusText);
    // After STOP or a failed write: as ShowStopped, with where a take is that is not at its path.
    void ShowTakeEnded(const CLame& rec, bool ok);
    void ShowProgress(const CLame& rec);

    class Seam : public IRecorderPanel {
      public:
        explicit Seam(CRecorderCtrl* p) : panel(p) {}
        void StopLiveRecording(CAudio* audio) override;
        void ShowStatus(const char* text) override;
        CRecorderCtrl* panel;
    } seam{this};
};
