// The program's window-system side: its globals, the main window's content object, the tool
// windows, the window procedure and the start-up.
#pragma once

#include <windows.h>

#include "host/model/Presets.h"
#include "host/shell/ArpeggiatorWindow.h"
#include "host/shell/BallWindow.h"
#include "host/shell/ButtonGuard.h"
#include "host/shell/Commands.h"
#include "host/shell/Startup.h"
#include "host/shell/WinControl.h"

#include <string>
#include <vector>

class CAudio;
class CPattern;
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

class CFaderCtrl;
class CInfoCtrl;
class CKnobCtrl;
class CPresetSelectorCtrl;
class CScrollbarCtrl;
class CSwitchCtrl;
class CSwitchFaderCtrl;
class CVuCtrl;
class CPlugin;

// The main window's content: the engine, the master section and transport, the song's presets,
// the strips in rows under the master section and the info line at the bottom.
class CWinControlMain : public CWinControl {
public:
    explicit CWinControlMain(HWND hwnd);
    ~CWinControlMain() override;

    // Places every control and strip for the client size (the resize hook).
    void Layout();
    void OnResizeHook() override { Layout(); }
    // The logo, centred in the client area, under the strips.
    void DrawLogo(HDC dc, const RECT& client);
    void OnPaintHook(HDC dc, const RECT& client) override { DrawLogo(dc, client); }
    void OnVScroll(int code, int thumb) override;
    void OnTopLevelPress(CControl* top) override;

    // Transport and master callbacks.
    static void OnPlay(CControl*);
    // The preset row: a preset chosen (also from MIDI through the timer) and its menu's commands.
    void OnPresetSelect();
    void OnPresetMenu(int command, int preset);
    static void OnStop(CControl*);
    static void OnTempo(CControl* fader);
    static void OnMasterLevel(CControl* fader);
    static void OnCrossfade(CControl*);
    static void OnRelayoutSwitch(CControl*);
    static void OnPlayListScroll(CControl*);
    static void OnMasterInsertSlotMenu(CControl* slot);

    void UpdateTimeCode(int position);
    void SetPlaylistLength(int steps);
    void AllocMasterBuffers();
    void CloseAudio();
    void UpdateMasterInsertSlots();
    // The pattern-mode position display's text (the timer).
    void ShowPatternPosition(const char* text);

    // Song and strips.
    void ClearSong(bool unloadEffects);
    // The load button's popup: new strips from plug-ins and instrument files.
    void OnLoadInstrumentMenu();
    static void OnLoadInstrumentButton(CControl*);
    // The Programs button's popup of the Programs folder's songs.
    void OnProgramsMenu();
    static void OnProgramsButton(CControl*);
    void ResetAll();
    CInstrument* GetCurrentInstrument();
    static void ShowInfo(const std::vector<const char*>& lines, int columnWidth, int messageId);

    // The title: "KovaStudio", or "KovaStudio - " and the song's file.
    void UpdateTitle();
    // The song's file (empty for a new song); File Save is enabled with one.
    void SetProjectPath(const std::string& path);
    // MIDI preset selection handed to MIDI input.
    void ApplyPresetTrigger();
    // A strip leaves the song: nothing of the window may point into it any more.
    void StripRemoved(CInstrument* strip);

    HBITMAP logoBitmap = nullptr;
    HDC logoDC = nullptr;
    HGDIOBJ logoPrevious = nullptr;
    int logoWidth = 0;
    int logoHeight = 0;
    // Where the last layout put the logo (logoShown false: nowhere).
    bool logoShown = false;
    int logoX = 0;
    int logoY = 0;
    CSwitchCtrl* loadInstrumentButton = nullptr;
    CSwitchCtrl* playSwitch = nullptr;
    CSwitchCtrl* stopSwitch = nullptr;
    CSwitchCtrl* automationRecordSwitch = nullptr;
    CSwitchCtrl* loopSwitch = nullptr;
    CSwitchCtrl* syncSwitch = nullptr;
    CSwitchCtrl* timeCode = nullptr;
    CSwitchCtrl* songModeSwitch = nullptr;
    CSwitchCtrl* positionDisplay = nullptr;
    CSwitchCtrl* programsButton = nullptr;
    // The recorder panel and the scope (the timer hands them their share of each tick).
    CRecorderCtrl* recorderPanel = nullptr;
    CScopeCtrl* scope = nullptr;
    CScrollbarCtrl* songScroll = nullptr;
    CPresetSelectorCtrl* presetSelector = nullptr;
    // The song's presets (count, selection, MIDI trigger); the selector is bound to its selection.
    CPresetState presets;
    CFaderCtrl* tempoFader = nullptr;
    CScrollbarCtrl* stripScrollbar = nullptr;
    CInfoCtrl* infoPanel = nullptr;
    CFaderCtrl* masterLevelFader = nullptr;
    CVuCtrl* vuLeft = nullptr;
    CVuCtrl* vuRight = nullptr;
    CKnobCtrl* headphonesKnob = nullptr;
    CFaderCtrl* crossfadeFader = nullptr;
    CSwitchFaderCtrl* masterInsertSlots[2] = {nullptr, nullptr};
    CAudio* engine = nullptr;
    int stripHeight = 117;
    int lastPressedStrip = -1;
    float cpuLoad = 0.0f;
    std::string positionText = "1:01";
    std::string projectPath;
};

// The tempo, master level and crossfade with their controls (project reader, tutorial).
void SetTempoControl(float bpm);
void SetMasterLevelControl(float level);
void SetCrossfadeControl(float value);
// The piano roll's title follows the strip's plug-in and program; the strips' program labels
// follow a changed plug-in (null: titles only).
void UpdateToolWindowTitles(CPlugin* changed);
// The first submenu of menu resource menuId at the cursor; the choice goes to owner as WM_COMMAND.
void ShowMenuPopup(HWND owner, int menuId, int checkedCommand);
// A strip's tool window shows the strip's icon.
void SetWindowIcon(HWND window, CInstrument* strip);

// The four tool windows. Their content comes with their own windows; until then they show their
// title on the console background.
class CToolWindow : public CWinControl {
public:
    CToolWindow(HWND hwnd, int w, int h, const char* title) : CWinControl(hwnd, w, h), title(title) {}
    void OnPaintHook(HDC dc, const RECT& client) override;
    void Show();
    const char* title;
};
class CPianoRollCtrlEx;
class CPatternSelCtrl;
class CScrollbarCtrl;
class CZoomCtrl;
class CInfoCtrl;
class CSplitCtrl;
class CControl;
class CEventCtrl;
// The piano roll: the strip's pattern cells, the note editor with its key scroll bar and zoom,
// a splitter, the parameter events of the pattern, the time scroll bar and zoom, an info panel.
class CWinControlPianoRoll : public CWinControl {
public:
    explicit CWinControlPianoRoll(HWND hwnd);
    // The strip it shows (null when none), and the editors' focus.
    CInstrument* strip = nullptr;
    bool noteEditorFocus = true;
    // Lets go of the strip (window closed, strip removed).
    void Unbind();
    // Shows the window on strip (its selected pattern).
    void OpenOn(CInstrument* s);
    void Open();
    void NewPattern();
    void UpdateMidiMenu();
    void Layout();
    void ClampSplit();
    void EditCommand(EditOp op);
    // The timer's share: the shown pattern follows the strip's selection, the play line and the
    // automatic scroll, the event editor's repaint request, the MIDI menu's texts.
    void Tick(CAudio* audio, bool midiMenuChanged);
    void StepLimitRaised();
    // The strip's selected, playing or current step changed: the cells, and the editors when the
    // selected pattern changed.
    void PatternCellsChanged(bool selectedChanged);
    // The note and event editors show the strip's selected pattern (not under a running drag).
    void FollowSelectedPattern();
    // The window is open on the strip.
    bool Shows(const CInstrument* s) const;

    void OnPaintHook(HDC dc, const RECT& client) override;
    void OnUpdateHook() override;
    void OnMouseWheelHook(int x, int y, unsigned wheel) override;

    static void OnPatternSelect(CInstrument* strip);
    static void OnTimeScroll(CControl* bar);
    static void OnKeyScroll(CControl* bar);
    static void OnTimeZoom(int direction);
    static void OnKeyZoom(int direction);
    static void OnEditorScrollRequest(int32_t direction);
    static void OnPatternLengthChanged(int32_t steps);
    static void OnSplit(int delta);
    static void SetFocusControl(CControl* control);
    static void ShowInfo(const std::vector<const char*>& lines, int columnWidth, int stringId);

    CPianoRollCtrlEx* noteEditor = nullptr;
    CPatternSelCtrl* patternSelector = nullptr;
    CScrollbarCtrl* timeScrollbar = nullptr;
    CScrollbarCtrl* keyScrollbar = nullptr;
    CZoomCtrl* timeZoom = nullptr;
    CZoomCtrl* keyZoom = nullptr;
    CInfoCtrl* infoPanel = nullptr;
    // The parameter events of the shown pattern, below the splitter.
    CEventCtrl* eventEditor = nullptr;
    void EventCommand(EditOp op);
    CSplitCtrl* splitter = nullptr;
    CPattern* placeholder = nullptr;
    char patternFilePath[260] = "";
    int32_t shownStepLimit = -1;
    // The pattern the note and event editors are bound to (-1 none).
    int32_t shownPattern = -1;
};
class CArpeggiatorCtrl;
class CLabelCtrl;
class CSwitchCtrl;
// The ON switch and the arpeggiator panel of one strip.
class CWinControlArpeggiator : public CWinControl, public CArpeggiatorBinding {
public:
    CWinControlArpeggiator(HWND hwnd, int w, int h);
    // Binds the controls to strip's values and shows the window (nothing without a strip).
    void Show();
    static void Restart(CControl*);
    static void UpdateModeLabel(CControl*);

    CLabelCtrl* titleLabel = nullptr;

protected:
    void Rebound() override;
};
class CFaderCtrl;
class CSwitchSelectorCtrl;
// The balls of one strip: which parameters each moves, their ranges, MIDI and RANDOM.
class CWinControlBall : public CWinControl, public CBallBinding {
public:
    explicit CWinControlBall(HWND hwnd);
    void Show();
    // Opened by the strip's XY pad.
    void OpenOn(CInstrument* s);
    void OnUpdateHook() override;
    void OnPaintHook(HDC dc, const RECT& client) override;
    void OnMouseWheelHook(int x, int y, unsigned wheel) override;
    // A range drag ends on the assignment it began on before the strip replaces its balls.
    void EndGestureOn(CInstrument* s) override;
    void UpdateMidiMenu();
    void ShowMidiChannelMenu();
    void ShowControlChangeMenu(int axis);
    void ShowParameterMenu();
    // The menu command of the parameter menu carried out.
    void RunParameterCommand(int command);

    static void OnSelectBall(CControl*);
    static void OnHorizontalRange(CControl*);
    static void OnVerticalRange(CControl*);
    static void FormatRandom(CControl*);
    static void OnScroll(CControl*);

    CScrollbarCtrl* scrollbar = nullptr;
    CLabelCtrl* horizontalLabel = nullptr;
    CLabelCtrl* verticalLabel = nullptr;
    CFaderCtrl* horizontalFaders[40] = {};
    CFaderCtrl* verticalFaders[40] = {};
    float horizontalStarts[40] = {};
    float verticalStarts[40] = {};
    float horizontalRanges[40] = {};
    float verticalRanges[40] = {};
    // The shown rows' names, which the faders' captions point at.
    char rowNames[2][40][64] = {};
    CSwitchSelectorCtrl* randomSelector = nullptr;
    float ballSwitchValues[4] = {1.0f, 0.0f, 0.0f, 0.0f};
    CSwitchCtrl* ballSwitches[4] = {};
    uint8_t controllerAxis = 0;
    // -1 none; bits 0-1 the target (0 plug-in, 2 insert 1, 3 insert 2), 4 the vertical list.
    int32_t learnTarget = -1;

protected:
    void Rebound() override;
};
class CSelectorCtrl;
class CImageCtrl;
class CSwitchCtrl;
// The quick-start slides with a slide selector and the two language flags.
class CWinControlTutorial : public CWinControl {
public:
    CWinControlTutorial(HWND hwnd, int w, int h);
    // Shows the window and the current slide, and applies the slide's action.
    void Show();
    // The slide's bitmap and caption (the paint hook); ChooseSlide also applies its action.
    void ShowSlide();
    void ChooseSlide(int slide);
    void SetLanguage(bool french);
    bool French() const;
    void OnPaintHook(HDC dc, const RECT& client) override;

    static void OnSlideStep(CControl*);
    static void ShowSlideMenu(CControl*);
    static void SetFrench(CControl*);
    static void SetEnglish(CControl*);

    CSelectorCtrl* slideSelector = nullptr;
    CImageCtrl* slideImage = nullptr;
    CSwitchCtrl* frenchButton = nullptr;
    CSwitchCtrl* englishButton = nullptr;
    float slideValue = 0.0f;
    float frenchValue = 0.0f;
    float englishValue = 0.0f;
    int shownBitmap = 0;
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

// The shell the program installs for the engine and the strips.
class IHostShell;
IHostShell& ShellHost();
// The strip's plug-in editor shown through its editor button, as a learn action asks for it
// (the button ends any learn first).
void OpenStripPluginEditor(CInstrument* strip);

// The command table's actions on the windows.
ICommandHost& ShellCommands();

// The program: start-up, message loop, shutdown. Returns the exit code.
int KovaStudioMain(HINSTANCE instance);
// The project reader and writer, the main window's project host and the plug-in allow-list.
void InstallShellProjects();

// True when the backup file may be written (the crashed song in it is kept first).
bool ShellBackupWritable();

class ITimerView;
ITimerView& ShellTimerView();
// The posted tick request has arrived (a new one may be posted).
void ShellTickRequestServed();
