// The program's window-system side: its globals, the main window's content object, the tool
// windows, the window procedure and the start-up.
#pragma once

#include <windows.h>

#include "host/shell/ButtonGuard.h"
#include "host/shell/Commands.h"
#include "host/shell/Startup.h"
#include "host/shell/WinControl.h"

#include <string>
#include <vector>

class CAudio;
class CInstrument;
class CRecorderCtrl;
class CScopeCtrl;

// Resource ids.
constexpr int kIdMainMenu = 109;
constexpr int kIdAccelerators = 109;
constexpr int kIdClassName = 109;
constexpr int kIdIcon = 107;
constexpr int kIdSmallIcon = 146;
constexpr int kIdPianoRollDialog = 168;
constexpr int kIdArpeggiatorDialog = 143;
constexpr int kIdBallDialog = 212;
constexpr int kIdTutorialDialog = 254;
constexpr int kIdPianoRollMenu = 205;
constexpr int kIdBallMenu = 304;
// A tick asked for from another thread.
constexpr UINT kMsgTickRequest = WM_APP + 1;

// Host settings in the registry.
class CRegistrySettings : public IShellSettings {
public:
    int ReadInt(const char* section, const char* name, int defaultValue) override;
    void WriteInt(const char* section, const char* name, int value) override;
    std::string ReadString(const char* section, const char* name) override;
    void WriteString(const char* section, const char* name, const std::string& text) override;
};

// The main window's content: the engine, the song's presets and the transport.
class CWinControlMain : public CWinControl {
public:
    explicit CWinControlMain(HWND hwnd);
    ~CWinControlMain() override;

    // PLAY switch: starts or stops the transport after the engine's play state.
    static void OnPlay(CControl*);
    // STOP switch: rewinds, keeping the play state.
    static void OnStop(CControl*);
    void SetPlaylistLength(int steps);
    void CloseAudio();
    // The title: "KovaStudio", or "KovaStudio - " and the song's file.
    void UpdateTitle();
    // The song's file (empty for a new song); File Save is enabled with one.
    void SetProjectPath(const std::string& path);

    void OnPaintHook(HDC dc, const RECT& client) override;
    void OnTopLevelPress(CControl* top) override;

    CAudio* engine = nullptr;
    int presetCount = 0;
    int currentPreset = -1;
    int previousPreset = -1;
    // MIDI preset selection: channel 0 off, 1 omni, 2..17 channels 1..16; trigger 0 note-on, else
    // program change. Handed to MIDI input with ApplyPresetTrigger.
    int presetMidiChannel = 0;
    int presetMidiNote = 0;
    int presetTrigger = 1;
    void ApplyPresetTrigger();
    // A strip leaves the song: nothing of the window may point into it any more.
    void StripRemoved(CInstrument* strip);
    int lastPressedStrip = -1;
    float cpuLoad = 0.0f;
    // The recorder panel and the scope of the console (null until the console has them): the
    // timer hands them their share of each tick.
    CRecorderCtrl* recorderPanel = nullptr;
    CScopeCtrl* scope = nullptr;
    std::string positionText = "1:01";
    std::string projectPath;
};

// The four tool windows. Their content comes with their own windows; until then they show their
// title on the console background.
class CToolWindow : public CWinControl {
public:
    CToolWindow(HWND hwnd, int w, int h, const char* title) : CWinControl(hwnd, w, h), title(title) {}
    void OnPaintHook(HDC dc, const RECT& client) override;
    void Show();
    const char* title;
};
class CWinControlPianoRoll : public CToolWindow {
public:
    explicit CWinControlPianoRoll(HWND hwnd) : CToolWindow(hwnd, 0, 0, "Piano Roll") {}
    // The strip it shows (null when none), and the editors' focus.
    CInstrument* strip = nullptr;
    bool noteEditorFocus = true;
    void Unbind();
};
class CWinControlArpeggiator : public CToolWindow {
public:
    CWinControlArpeggiator(HWND hwnd, int w, int h) : CToolWindow(hwnd, w, h, "Arpeggiator") {}
};
class CWinControlBall : public CToolWindow {
public:
    explicit CWinControlBall(HWND hwnd) : CToolWindow(hwnd, 0, 0, "Ball") {}
    CInstrument* strip = nullptr;
};
class CWinControlTutorial : public CToolWindow {
public:
    CWinControlTutorial(HWND hwnd, int w, int h) : CToolWindow(hwnd, w, h, "Quick start") {}
    void OnPaintHook(HDC dc, const RECT& client) override;
};

// The program's state.
struct ShellState {
    HINSTANCE instance = nullptr;
    HWND mainWindow = nullptr;
    HMENU mainMenu = nullptr;
    HACCEL accelerators = nullptr;
    HBRUSH backgroundBrush = nullptr;
    char className[101] = "";
    ShellFolders folders;
    std::vector<CWinControl*> winControlList;
    std::vector<std::string> pluginInstrumentList;
    std::vector<std::string> pluginEffectList;
    int savedMouseSpeed = 10;
    CButtonGuard buttonGuard;
    HWND lastFocusedToolWindow = nullptr;
    int lastMoveX = 0;
    int lastMoveY = 0;
    // The window with the keyboard focus when the current message arrived.
    HWND focus = nullptr;
    CRegistrySettings settings;
    // False while a crashed song's file could not be kept under another name.
    bool backupWritable = true;
    bool currentWritable = true;
};
ShellState& Shell();

LRESULT CALLBACK MainWndProc(HWND window, UINT message, WPARAM first, LPARAM second);
INT_PTR CALLBACK ToolWindowDlgProc(HWND window, UINT message, WPARAM first, LPARAM second);
// The accelerators apply to the host's own five windows only.
bool IsHostWindow(HWND window);

// The command table's actions on the windows.
ICommandHost& ShellCommands();

// The program: start-up, message loop, shutdown. Returns the exit code.
int KovaStudioMain(HINSTANCE instance);

// True when the backup file may be written (the crashed song in it is kept first).
bool ShellBackupWritable();

// What the start-up asks the user; a test program replaces it.
bool AskLoadBackupQuestion();

class ITimerView;
ITimerView& ShellTimerView();
// The posted tick request has arrived (a new one may be posted).
void ShellTickRequestServed();
