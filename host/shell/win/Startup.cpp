/*
 * Runs the whole life of the program: it resolves the folders, builds the main and tool windows,
 * recovers a crashed song, runs the message loop and stores the song on the way out.
 * KovaStudioMain drives these steps in a fixed order, since later ones use what earlier ones leave
 * in g_shell: the class name, the folders, the main window and the writable flags. CShellHost is
 * registered first and turns requests from the plug-in host into calls on whichever window is
 * concerned, doing nothing or returning a neutral value when a window it looks up is absent.
 * CRecoveryIo does the same for file work and questions during crash recovery. Other shell code
 * reaches the shared state through Shell() and ShellBackupWritable().
 */
#include "host/shell/win/Shell.h"

#include "common/BoundedText.h"
#include "common/win/UiSeam.h"
#include "host/controls/ControlPlatform.h"
#include "host/engine/Audio.h"
#include "host/engine/Lame.h"
#include "host/engine/Globals.h"
#include "host/controls/SwitchCtrl.h"
#include "host/controls/win/Gdi.h"
#include "host/engine/HostShell.h"
#include "host/engine/Plugin.h"
#include "host/model/Instrument.h"
#include "host/engine/win/GlobalsWin.h"
#include "host/controls/EventCtrl.h"
#include "host/controls/PianoRollCtrl.h"
#include "host/model/DocumentExtent.h"
#include "host/model/Documents.h"
#include <cstdio>
#include "host/engine/win/Settings.h"
#include "host/engine/win/TextWin.h"
#include "host/shell/MainTimer.h"
#include "host/shell/ProjectFiles.h"
#include "host/shell/SongChanges.h"
#include "host/shell/win/SettingsDialogs.h"

#include <cstring>
#include <string>
#include <type_traits>

namespace {

// Must stay above g_backgroundBrushInit: objects in one source file are constructed in order of
// definition, and the brush initialiser writes into this one.
ShellState g_shell;

// The process-wide background brush, made before WinMain runs.
struct BackgroundBrushInit {
    // 0x303030 is a dark grey, 48 in each of red, green and blue. The shell owns the brush;
    // KovaStudioMain deletes it at the very end.
    BackgroundBrushInit() { g_shell.backgroundBrush = CreateSolidBrush(0x303030); }
} g_backgroundBrushInit;

// What the plug-in host needs of the program.
class CShellHost : public IHostShell {
public:
    // The null owner means no program window is disabled while the message is up.
    void ShowMessage(const char* text, const char* caption) override
    {
        UiMessageBox(nullptr, text, caption, MB_OK);
    }
    bool AskYesNo(const char* text, const char* caption) override { return HostPlatformAskYesNo(text, caption); }
    void RunTimerBody() override { MainWindowOnTimer(); }
    void RequestTimerTick() override { MainWindowOnTimer(); }
    // The strip is looked up from the plug-in and then checked the other way round, so a strip
    // that now holds a different plug-in keeps its editor state. The value is cleared before the
    // switch is updated, because the switch has to show the new value.
    void EditorFrameClosed(CPlugin* plugin) override
    {
        CInstrument* strip = plugin ? plugin->FindOwnerInstrument() : nullptr;
        if (strip && strip->plugin == plugin) {
            strip->editorWindowOn = 0.0f;
            if (strip->editorSwitch)
                strip->editorSwitch->Update(false, true);
        }
    }
    void UpdateToolWindowTitles(CPlugin* changed) override { ::UpdateToolWindowTitles(changed); }
    void SetTempoControl(float bpm) override { ::SetTempoControl(bpm); }
    // Redraws only when the piano roll is bound to this very strip; a change in another strip
    // costs nothing.
    void RequestPianoRollRedraw(CInstrument* strip) override
    {
        CWinControlPianoRoll* roll = GetWinControlPianoRoll();
        if (roll && roll->strip == strip && roll->noteEditor)
            roll->noteEditor->Redraw(true);
    }
    void RequestParamEventRedraw(CPlugin* plugin) override
    {
        CWinControlPianoRoll* roll = GetWinControlPianoRoll();
        if (roll && roll->eventEditor)
            roll->eventEditor->OnRecordingChanged(plugin);
    }
    // Gives the strip bound to the piano roll only while the event editor's learnState is exactly
    // 1. CancelParamLearn stores -1 there, after which this returns null.
    CInstrument* EventEditorLearnStrip() override
    {
        CWinControlPianoRoll* roll = GetWinControlPianoRoll();
        return roll && roll->eventEditor && roll->eventEditor->learnState == 1 ? roll->strip : nullptr;
    }
    // The note editor holds a pattern obtained from the strip earlier, so after a replacement it
    // is handed the strip's currently selected one again.
    void StripPatternsReplaced(CInstrument* strip) override
    {
        CWinControlPianoRoll* roll = GetWinControlPianoRoll();
        if (roll && roll->strip == strip && roll->noteEditor)
            roll->noteEditor->SetPattern(strip->PatternAt(strip->selectedPattern));
    }
    void ReopenPianoRoll(CInstrument* strip) override
    {
        if (CWinControlPianoRoll* roll = GetWinControlPianoRoll())
            if (strip)
                roll->OpenOn(strip);
    }
    void EnablePianoRollSave(bool on) override
    {
        CWinControlPianoRoll* roll = GetWinControlPianoRoll();
        if (!roll)
            return;
        // The name is copied whether the save item is being enabled or greyed. snprintf cuts a
        // name that is too long and still ends it with a zero.
        if (CPianoRollFile* file = GetPianoRollFile())
            std::snprintf(roll->patternFilePath, sizeof roll->patternFilePath, "%s", file->patternFileName);
        EnableMenuItem(GetMenu(roll->hwnd), cmd::kPatternSave, MF_BYCOMMAND | (on ? MF_ENABLED : MF_GRAYED));
    }
    // No window of the program reaches the pattern detector: it never holds a wave.
    bool DetectorWavePath(CInstrument*, char*, size_t) override { return false; }
    bool AskPresetName(const char* title, char* name, size_t size) override
    {
        return ::AskPresetName(title, name, size);
    }
    void StripRemoved(CInstrument* strip) override
    {
        if (CWinControlMain* main = GetWinControlMain())
            main->StripRemoved(strip);
    }
    // Returns the address of the shell's own list, not a copy, so the caller sees the current
    // content. Both lists stay empty until KovaStudioMain has scanned the folders, which happens
    // after the windows are created.
    const std::vector<std::string>* ScannedPlugins(bool effects) override
    {
        return effects ? &g_shell.pluginEffectList : &g_shell.pluginInstrumentList;
    }
    void LayoutStrips() override
    {
        if (CWinControlMain* main = GetWinControlMain())
            main->OnSize();
    }
    void SetPlaylistLength(int steps) override
    {
        if (CWinControlMain* main = GetWinControlMain())
            main->SetPlaylistLength(steps);
    }
    // The strips' piano-roll and arpeggiator buttons.
    bool PianoRollActive() override
    {
        CWinControlPianoRoll* w = GetWinControlPianoRoll();
        return w && GetActiveWindowHwnd() == w->hwnd;
    }
    // Returns false only when there is no piano roll window, so the caller can tell a request that
    // was carried out from one that could not be.
    bool ShowPianoRoll(CInstrument* strip, bool on) override
    {
        CWinControlPianoRoll* w = GetWinControlPianoRoll();
        if (!w)
            return false;
        // The placement is stored before the window is shown or hidden, in both directions.
        SaveWindowPlacement(w->hwnd, "PianoRoll", "Windows");
        if (on) {
            w->OpenOn(strip);
            SetWindowIcon(w->hwnd, strip);
            SetFocus(w->hwnd);
        } else {
            // The roll is unbound from its strip before it disappears, so the strip comparisons in
            // this class are made against an unbound window afterwards.
            w->Unbind();
            ShowWindow(w->hwnd, SW_HIDE);
        }
        return true;
    }
    bool ShowArpeggiator(CInstrument* strip, bool on) override
    {
        CWinControlArpeggiator* w = GetWinControlArpeggiator();
        if (!w)
            return false;
        // Unlike the piano roll, the arpeggiator's placement is stored only while the window is
        // visible.
        if (IsWindowVisible(w->hwnd))
            SaveWindowPlacement(w->hwnd, "Arpeggiator", "Windows");
        if (on) {
            // The strip is assigned before Show, so that Show already works with the new strip.
            w->strip = strip;
            w->Show();
            SetWindowIcon(w->hwnd, strip);
            SetFocus(w->hwnd);
        } else {
            ShowWindow(w->hwnd, SW_HIDE);
        }
        return true;
    }
    void RefreshPianoRollMidiMenu() override
    {
        if (CWinControlPianoRoll* w = GetWinControlPianoRoll())
            w->UpdateMidiMenu();
    }
    // A strip changed by its menu, a document or a preset: the windows bound to it follow.
    void StripChanged(CInstrument* strip) override
    {
        CWinControlPianoRoll* roll = GetWinControlPianoRoll();
        // The piano roll is opened again on the same strip, while the ball window below is closed
        // instead. The arpeggiator goes by the strip's own arpeggiatorWindowOn value and not by
        // which strip the window is bound to.
        if (roll && roll->strip == strip)
            roll->Open();
        CWinControlBall* ball = GetWinControlBall();
        if (ball && ball->strip == strip) {
            // The ball is let go while the window is still up, then the placement is stored, and
            // only then is the window hidden.
            ball->LetGo();
            SaveWindowPlacement(ball->hwnd, "Ball", "Windows");
            ShowWindow(ball->hwnd, SW_HIDE);
        }
        CWinControlArpeggiator* arp = GetWinControlArpeggiator();
        if (arp && strip->arpeggiatorWindowOn != 0.0f)
            arp->Show();
    }
    CPresetState* Presets() override
    {
        CWinControlMain* main = GetWinControlMain();
        return main ? &main->presets : nullptr;
    }
    // A strip's keyboard may have come or gone with the recalled presets.
    void PresetSelectionDone() override
    {
        if (CWinControlMain* main = GetWinControlMain())
            main->OnSize();
    }
    void PresetRecalled(CInstrument* strip) override { ShowStripContent(strip); }
    // An instrument or pattern file read into the strip: the windows bound to it show what was read.
    void StripDocumentLoaded(CInstrument* strip) override { ShowStripContent(strip); }
    // The ball and arpeggiator windows follow the strip's change by themselves (CPatternChange).
    void ShowStripContent(CInstrument* strip)
    {
        CWinControlPianoRoll* roll = GetWinControlPianoRoll();
        if (roll && roll->strip == strip)
            roll->Open();
    }
    // The ball window: opened by a strip's XY pad; its learn state read by the host callback.
    void OpenBallWindow(CInstrument* strip) override
    {
        if (CWinControlBall* ball = GetWinControlBall())
            ball->OpenOn(strip);
    }
    // The result is -1 without a window or a bound strip. EndBallLearn stores the same -1, so
    // callers have a single value for "not learning".
    int BallLearnCode() override
    {
        CWinControlBall* ball = GetWinControlBall();
        return ball && ball->strip ? ball->learnTarget : -1;
    }
    // Here -1 stands for no ball window; otherwise the window's own value is passed on unchanged.
    int BallSelected() override
    {
        CWinControlBall* ball = GetWinControlBall();
        return ball ? ball->selectedBall : -1;
    }
    CInstrument* BallStrip() override
    {
        CWinControlBall* ball = GetWinControlBall();
        return ball ? ball->strip : nullptr;
    }
    void RedrawBallWindow() override
    {
        if (CWinControlBall* ball = GetWinControlBall())
            ball->Refresh();
    }
    void EndBallLearn() override
    {
        if (CWinControlBall* ball = GetWinControlBall())
            ball->learnTarget = -1;
    }
    // The strip's editor button: the event editor's and the ball window's learn end.
    void CancelParamLearn() override
    {
        CWinControlPianoRoll* roll = GetWinControlPianoRoll();
        if (roll && roll->eventEditor)
            roll->eventEditor->learnState = -1;
        EndBallLearn();
    }
};

// Serves RunCrashRecovery, which takes its file checks, copies, loading and questions through this
// interface. KovaStudioMain needs it for that one call only, so it lives on the stack there.
class CRecoveryIo : public IRecoveryIo {
public:
    bool FileExists(const std::string& path) override
    {
        DWORD a = GetFileAttributesA(path.c_str());
        // A folder that happens to carry the song's name does not count as a file.
        return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
    }
    bool KeepCopy(const std::string& from, const std::string& to) override { return CopyFileReplacing(from, to); }
    bool LoadSong(const std::string& path) override { return LoadProgramFile(path.c_str()); }
    std::string CutSongNotice(const std::string& path) override
    {
        return IncompleteDocumentNotice(path.c_str(), DocumentKind::Song);
    }
    bool Ask(const std::string& question) override
    {
        // The box has no owner, so MB_TOPMOST keeps it from opening behind other windows. Anything
        // but Yes counts as no.
        return UiMessageBox(nullptr, question.c_str(), "KOVA Studio", MB_YESNO | MB_TOPMOST) == IDYES;
    }
};

// g_shell.className must be filled before this call, and InitInstance must pass the same name to
// CreateWindowExA.
ATOM RegisterMainWindowClass(HINSTANCE instance)
{
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof(wc);
    wc.style = CS_DBLCLKS; // value entry by a double click
    wc.lpfnWndProc = MainWndProc;
    wc.hInstance = instance;
    wc.hIcon = LoadIconA(instance, MAKEINTRESOURCEA(kIdIcon));
    wc.hIconSm = LoadIconA(instance, MAKEINTRESOURCEA(kIdSmallIcon));
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    // Windows accepts a system colour index in place of a brush if 1 is added to it.
    wc.hbrBackground = (HBRUSH)(COLOR_WINDOW + 1);
    // The menu comes with the class: InitInstance creates the window with a null menu and still
    // gets this one from GetMenu.
    wc.lpszMenuName = MAKEINTRESOURCEA(kIdMainMenu);
    wc.lpszClassName = g_shell.className;
    return RegisterClassExA(&wc);
}

// An existing folder makes the call fail without harm, and the result is ignored, so it can run at
// every start. Only the last level of the path is created; the parent must exist.
void CreateFolder(const std::string& path)
{
    CreateDirectoryA(path.c_str(), nullptr);
}

// The folder must end with a backslash, because the search pattern is appended directly: "C:\X\"
// gives "C:\X\*.*". A folder that is missing or can't be read gives an empty entry list.
std::vector<std::string> ScanPluginFolder(const std::string& folder, bool effects)
{
    std::vector<ScanEntry> entries;
    WIN32_FIND_DATAA found;
    HANDLE h = FindFirstFileA((folder + "*.*").c_str(), &found);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            // Every entry is collected with its folder flag, including "." and ".."; which of them
            // count as plug-ins is left to FilterPluginEntries.
            entries.push_back({found.cFileName, (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0});
        } while (FindNextFileA(h, &found));
        FindClose(h);
    }
    return FilterPluginEntries(entries, effects);
}

// A tool window's default rectangle: its default size centred on the primary screen.
RECT CentredRect(int w, int h)
{
    // For a 900 by 600 window on a 1920 by 1080 screen, left is (1920 - 900) / 2 = 510 and top is
    // (1080 - 600) / 2 = 240, giving the rectangle 510, 240, 1410, 840.
    int left = (GetSystemMetrics(SM_CXSCREEN) - w) / 2;
    int top = (GetSystemMetrics(SM_CYSCREEN) - h) / 2;
    return RECT{left, top, left + w, top + h};
}

// g_shell.mainWindow must be set first, since it becomes the dialog's parent. Windows sends
// WM_INITDIALOG during this call, before CreateToolWindow has made the object for the dialog.
HWND CreateToolDialog(int id)
{
    return CreateDialogParamA(g_shell.instance, MAKEINTRESOURCEA(id), g_shell.mainWindow, ToolWindowDlgProc, 0);
}

// Placed from "Windows"; sizeW/H when the size is fixed (then stored as it is).
void PlaceToolWindow(CWinControl* w, const char* name, int defaultW, int defaultH, int fixedW, int fixedH)
{
    RECT r;
    LoadWindowRect(&r, w->hwnd, name, "Windows", CentredRect(defaultW, defaultH));
    // A fixed size overrides the stored one while the stored corner is kept. The ball window
    // passes 445 and 0: with a stored left of 100 its right becomes 545 and its height stays as
    // loaded. The explicit SetWindowPos runs only when both sizes are fixed.
    if (fixedW > 0) {
        r.right = r.left + fixedW;
        if (fixedH > 0) {
            r.bottom = r.top + fixedH;
            SetWindowPos(w->hwnd, nullptr, r.left, r.top, fixedW, fixedH, SWP_NOZORDER | SWP_NOREDRAW);
        }
    }
    // The corrected rectangle is written back, so the settings hold the fixed size even if they
    // held another one before.
    SaveWindowRect(w->hwnd, name, "Windows", r);
    ShowWindow(w->hwnd, SW_HIDE);
}

// A tool window: its modeless dialog, its object (created with the fixed size when it has one),
// its place from the settings; hidden.
template <class Window>
Window* CreateToolWindow(int dialogId, const char* name, int defaultW, int defaultH, int fixedW, int fixedH)
{
    // A failed dialog gives null and leaves winControlList untouched, so that list never receives
    // a null from here.
    HWND dialog = CreateToolDialog(dialogId);
    if (!dialog)
        return nullptr;
    Window* w;
    // The constructor is picked at compile time. CWinControlTutorial takes a window and two sizes,
    // so it gets 640 and 580; a class without such a constructor gets the dialog alone.
    if constexpr (std::is_constructible_v<Window, HWND, int, int>)
        w = new Window(dialog, fixedW, fixedH);
    else
        w = new Window(dialog);
    g_shell.winControlList.push_back(w);
    PlaceToolWindow(w, name, defaultW, defaultH, fixedW, fixedH);
    return w;
}

// Returns false only if the main window can't be created. A tool window that fails just stays
// null, which is why its users test for it.
bool InitInstance(HINSTANCE instance)
{
    g_shell.instance = instance;
    SetInstance(instance);
    HWND main = CreateWindowExA(0, g_shell.className, "KovaStudio", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                                CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, instance, nullptr);
    if (!main)
        return false;
    // Stored before the tool windows are created, because CreateToolDialog reads it as their
    // parent.
    g_shell.mainWindow = main;
    g_shell.mainMenu = GetMenu(main);
    SetMainHwnd(main);
    CWinControlMain* mainObject = new CWinControlMain(main);
    g_shell.winControlList.push_back(mainObject);
    SetWinControlMain(mainObject);

    auto* pianoRoll = CreateToolWindow<CWinControlPianoRoll>(kIdPianoRollDialog, "PianoRoll", 900, 600, 0, 0);
    auto* arpeggiator = CreateToolWindow<CWinControlArpeggiator>(kIdArpeggiatorDialog, "Arpeggiator", 270, 150, 270, 150);
    auto* ball = CreateToolWindow<CWinControlBall>(kIdBallDialog, "Ball", 445, 436, 445, 0);
    if (ball)
        SetMenu(ball->hwnd, LoadMenuA(instance, MAKEINTRESOURCEA(kIdBallMenu)));
    auto* tutorial = CreateToolWindow<CWinControlTutorial>(kIdTutorialDialog, "Tutorial", 640, 580, 640, 580);
    SetToolWindows(pianoRoll, nullptr, arpeggiator, ball, tutorial);

    RECT r;
    RestoreWindowPlacement(&r, main, "Main", "Windows");
    // The restored size is raised to the minimum where needed. SWP_NOMOVE keeps the restored
    // position, so the zeros passed as coordinates have no effect.
    SizeLimit s = ApplyMinimumSize(r.right - r.left, r.bottom - r.top, kMainMinimumAtStart);
    SetWindowPos(main, nullptr, 0, 0, s.width, s.height, SWP_NOMOVE | SWP_NOZORDER);
    int show = g_shell.settings.ReadInt("Windows", "MainShow", SW_SHOWMAXIMIZED);
    // These three minimised states and values outside 0 to 11 are replaced, so a stored 2
    // (SW_SHOWMINIMIZED) opens as a normal window. With nothing stored the window opens maximised.
    if (show == SW_SHOWMINIMIZED || show == SW_MINIMIZE || show == SW_SHOWMINNOACTIVE || show < 0 || show > 11)
        show = SW_SHOWNORMAL;
    ShowWindow(main, show);

    // The projects are written as Project1, Project2 and so on, and this has to come before
    // BuildRecentFilesMenu, which works from those same settings.
    if (IsFirstRun(g_shell.settings)) {
        std::vector<std::string> recent = FirstRunRecentProjects(g_shell.folders);
        for (size_t i = 0; i < recent.size(); ++i)
            g_shell.settings.WriteString("RecentFiles", ("Project" + std::to_string(i + 1)).c_str(), recent[i]);
    }
    BuildRecentFilesMenu(GetSubMenu(g_shell.mainMenu, 0), "RecentFiles", "Project", cmd::kRecentCount,
                         cmd::kRecentPosition, cmd::kRecentFirst);
    UpdateWindow(main);
    return true;
}

// Must run once per start: the version item is appended to the help menu, so a second call would
// add it again.
void SetMenusFromSettings()
{
    HMENU menu = g_shell.mainMenu;
    EnableMenuItem(menu, cmd::kSave, MF_BYCOMMAND | MF_GRAYED);
    g_shell.settings.WriteInt("Settings", "MasterControlDownPosition", 0);
    SettingsChecks c = ReadSettingsChecks(g_shell.settings);
    auto check = [menu](int id, bool on) {
        CheckMenuItem(menu, (UINT)id, MF_BYCOMMAND | (on ? MF_CHECKED : MF_UNCHECKED));
    };
    check(cmd::kEnglish, c.english);
    check(cmd::kFrench, c.french);
    check(cmd::kSoloCumul, c.soloCumul);
    check(cmd::kPresetOn, c.presetOn);
    check(cmd::kLevelOff, c.levelOff);
    HMENU help = GetSubMenu(menu, 2);
    AppendMenuA(help, MF_STRING | MF_GRAYED, cmd::kVersion, "Version 1.5");
    // The web item shows the address it opens.
    ModifyMenuA(help, cmd::kHomePage, MF_BYCOMMAND | MF_STRING, cmd::kHomePage,
                HomePageAddress(g_shell.settings).c_str());
    // Windows does not redraw the menu bar by itself after a change to a window's menu.
    DrawMenuBar(g_shell.mainWindow);
}

} // namespace

ShellState& Shell()
{
    return g_shell;
}

// The answer sticks once it is true. While it is false, each call tries the copy again, so a copy
// that failed at startup gets another chance at the timer's next backup.
bool ShellBackupWritable()
{
    // A crashed song that could not be kept yet is kept before its file is written again.
    if (!g_shell.backupWritable)
        g_shell.backupWritable = CopyFileReplacing(g_shell.folders.backup, KeptBackupPath(g_shell.folders));
    return g_shell.backupWritable;
}

// One instance, built at the first call and alive until the process ends, so the pointer given to
// SetHostShell stays valid.
IHostShell& ShellHost()
{
    static CShellHost host;
    return host;
}

// Goes through the same handler as the strip's editor button. The value is set first because the
// handler receives only the switch. A strip without an editor switch is left alone.
void OpenStripPluginEditor(CInstrument* strip)
{
    if (!strip || !strip->editorSwitch)
        return;
    strip->editorWindowOn = 1.0f;
    CInstrument::OnEditorButton(strip->editorSwitch);
}

int KovaStudioMain(HINSTANCE instance)
{
    SetHostGuiThread();
    SetHostShell(&ShellHost());
    // The hooks are installed before any window exists, so controls find them in place from their
    // first message.
    ControlHooks& hooks = GetControlHooks();
    hooks.setValueEntryTarget = [](CControl* c, int x, int y) { SetValueEntryTarget(c, x, y); };
    hooks.setContextMenuControl = SetContextMenuControl;
    hooks.showMenuPopup = ShowMenuPopup;
    GetEventEditorHooks().openPluginEditor = OpenStripPluginEditor;

    // 1.
    if (LoadStringA(instance, kIdClassName, g_shell.className, sizeof(g_shell.className)) <= 0)
        std::strcpy(g_shell.className, "KOVABOX");
    RegisterMainWindowClass(instance);
    g_shell.accelerators = LoadAcceleratorsA(instance, MAKEINTRESOURCEA(kIdAccelerators));
    // 2.
    char program[MAX_PATH] = "";
    // The buffer starts zero-filled and the size passed is one less than its length, so the last
    // byte stays zero even if a long path is cut.
    GetModuleFileNameA(nullptr, program, MAX_PATH - 1);
    std::string base = ResolveBaseFolder(g_shell.settings.ReadString("Settings", "CurrentDir"), program);
    g_shell.folders = BuildShellFolders(base);
    // f refers to g_shell.folders itself, and is used right through to the exit code below.
    const ShellFolders& f = g_shell.folders;
    CopyText(GetAppDir(), 260, f.base.c_str());
    CopyText(GetInstrumentsDir(), 260, f.instruments.c_str());
    CopyText(GetPluginInstrumentsDir(), 260, f.pluginInstruments.c_str());
    CopyText(GetPluginEffectsDir(), 260, f.pluginEffects.c_str());
    CopyText(GetPatternsDir(), 260, f.patterns.c_str());
    CopyText(GetProgramsDir(), 260, f.programs.c_str());
    InstallShellProjects();
    // 3.
    CreateFolder(f.patterns);
    CreateFolder(f.instruments);
    CreateFolder(f.pluginInstruments);
    SetCurrentDirectoryA(f.pluginInstruments.c_str());
    // 4.
    if (!InitInstance(instance))
        return 0;
    // 5. and 6.
    g_shell.pluginInstrumentList = ScanPluginFolder(f.pluginInstruments, false);
    CreateFolder(f.pluginEffects);
    SetCurrentDirectoryA(f.pluginEffects.c_str());
    g_shell.pluginEffectList = ScanPluginFolder(f.pluginEffects, true);
    // 7. to 9.
    SetCurrentDirectoryA(f.base.c_str());
    RegSetStringValue(HKEY_CURRENT_USER, "Software\\KOVA\\Settings", "CurrentDir", f.base.c_str());
    for (const FolderSetting& fs : kFolderSettings) {
        // The base must already end with a backslash: "C:\Kova\" and a folder "X" give
        // "C:\Kova\X\". The stored setting keeps the closing backslash.
        std::string path = f.base + fs.folder + "\\";
        CreateFolder(path);
        g_shell.settings.WriteString("Settings", fs.setting, path);
    }
    // 10. to 13.
    static CMainTimer timer(g_shell.settings, ShellTimerView());
    timer.autosave.Reload(ReadBackupMinutes(g_shell.settings));
    // File New and Open compare with the empty song: a song restored from current.prg or
    // backup.prg has no file of its own, and would be lost at the next quit if replaced unasked.
    NoteSongAsStored();
    CRecoveryIo io;
    RecoveryOutcome recovery = RunCrashRecovery(g_shell.settings, io, f, timer.autosave.ticks);
    g_shell.backupWritable = recovery.backupWritable;
    g_shell.currentWritable = recovery.currentWritable;
    // If recovery could not keep the crashed song, this tries once more; should that fail too, the
    // backup file is left as it is.
    if (ShellBackupWritable())
        SaveProgramFile(f.backup.c_str());
    // Written after RunCrashRecovery has had the settings, so the value left by the last run is
    // still there for it.
    g_shell.settings.WriteInt("Settings", "ErrorClosed", 0);
    // 14.
    CWinControlMain* main = GetWinControlMain();
    // Recovery may have loaded another song, so the playlist takes its length from the engine only
    // now.
    main->SetPlaylistLength(main->engine->songLength);
    // 15. and 16.
    SetMainTimer(&timer);
    // A tick every 40 ms, at most 25 a second. The timer object is registered just before, so the
    // first tick already finds it.
    SetTimer(g_shell.mainWindow, 1, 40, nullptr);
    SetMenusFromSettings();
    // 17.
    int speed = 10;
    // The speed is taken over only if Windows reports it; it is put back after the message loop.
    if (SystemParametersInfoA(SPI_GETMOUSESPEED, 0, &speed, 0))
        g_shell.savedMouseSpeed = speed;
    SetSavedMouseSpeed(g_shell.savedMouseSpeed);
    // 18.
    bool autoScroll = ReadSettingsChecks(g_shell.settings).autoScroll;
    CheckMenuItem(g_shell.mainMenu, cmd::kAutoScroll, MF_BYCOMMAND | (autoScroll ? MF_CHECKED : MF_UNCHECKED));
    main->engine->autoScroll = autoScroll ? 1.0f : 0.0f;
    main->engine->followPlaying = 1.0f;
    // 19.
    if (IsFirstRun(g_shell.settings)) {
        // The engine value is set before OnPlay is called, the same pair of steps
        // CWinControlTutorial::ChooseSlide uses to start playback.
        main->engine->playing = 1.0f;
        CWinControlMain::OnPlay(nullptr);
        if (CWinControlTutorial* t = GetWinControlTutorial())
            t->Show();
    }
    // Both IsFirstRun checks, here and in InitInstance, come before this write.
    g_shell.settings.WriteInt("Settings", "Init", 1);
    main->RedrawAll();

    // 20.
    MSG msg{};
    // GetMessageA gives 0 for WM_QUIT and -1 on an error; comparing with > 0 ends the loop in both
    // cases.
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        // A message used as an accelerator must not be dispatched as well, or the key would act
        // twice. Windows that are not the host's get their keys untouched.
        if (g_shell.accelerators && IsHostWindow(msg.hwnd) &&
            TranslateAcceleratorA(msg.hwnd, g_shell.accelerators, &msg))
            continue;
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }

    // 21. A take still recording ends as STOP ends it.
    EndLiveTake(main->engine);
    UiLog(("blocks held off while playing: " + std::to_string(main->engine->heldOffWhilePlaying.load())).c_str());
    SetMainTimer(nullptr);
    // SPI_SETMOUSESPEED expects the speed itself in the pointer argument, not an address, hence
    // the cast.
    SystemParametersInfoA(SPI_SETMOUSESPEED, 0, (void*)(intptr_t)g_shell.savedMouseSpeed, 0);
    // The same rule as for the backup: a song that could not be kept earlier is copied away first,
    // and if that fails the current song file is not overwritten.
    if (g_shell.currentWritable ||
        (g_shell.currentWritable = CopyFileReplacing(f.currentSong, KeptCurrentSongPath(f))))
        SaveProgramFile(f.currentSong.c_str());
    g_shell.settings.WriteInt("Settings", "BackupClosed", 1);
    main->CloseAudio();
    Sleep(500);
    DeleteObject(g_shell.backgroundBrush);
    g_shell.backgroundBrush = nullptr;
    // The wParam of WM_QUIT is the exit code given to PostQuitMessage.
    return (int)msg.wParam;
}
