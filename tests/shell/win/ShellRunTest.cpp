// The program under wine, run as a child process of this test in a base folder of its own:
// first run, clean second run, a run killed while playing and recovered with Yes or No, and the
// autosave through a temporary file. The child is this program with one test selected; it runs
// the program core and reports what it saw.
#include <windows.h>

#include "common/win/UiSeam.h"
#include "host/engine/Audio.h"
#include "host/engine/Globals.h"
#include "host/engine/win/Settings.h"
#include "host/model/Project.h"
#include "host/shell/MainTimer.h"
#include "host/shell/ProjectFiles.h"
#include "host/shell/ShellSeams.h"
#include "host/shell/win/Shell.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// An unset variable and an empty one both read as "", so callers compare strings and need no null
// check. ShellRun::Run sets the values before it starts the child, which inherits them.
std::string Env(const char* name)
{
    const char* v = std::getenv(name);
    return v ? v : "";
}

// ---------------------------------------------------------------- the child
struct ChildAnswerer : IUiAnswerer {
    // Counts message boxes only; dialogs, popup menus and file dialogs are turned down without
    // being counted.
    int asked = 0;
    std::string lastText;
    int OnMessageBox(HWND, const char* text, const char*, UINT type) override
    {
        ++asked;
        lastText = text ? text : "";
        // The mask strips the icon and default-button bits, so a question box with an icon still
        // compares equal. Any answer text other than "yes", an unset one included, means No.
        if ((type & MB_TYPEMASK) == MB_YESNO)
            return Env("KOVA_SHELL_ANSWER") == "yes" ? IDYES : IDNO;
        if ((type & MB_TYPEMASK) == MB_YESNOCANCEL)
            return IDNO; // a changed song is let go
        return IDOK;
    }
    // Dialogs, menus and file choosers are cancelled at once, because a modal window would wait
    // for a user who is not there until the parent's 60 seconds run out.
    INT_PTR OnDialog(HINSTANCE, const char*, HWND, DLGPROC, LPARAM) override { return IDCANCEL; }
    int OnPopupMenu(HMENU, UINT, int, int, HWND) override { return 0; }
    bool OnFileDialog(OPENFILENAMEA*, bool) override { return false; }
};

// One object, built on first use, serves the test that installs it, the code that reads its count
// and the exported function at the end, so all of them see the same count and last text.
ChildAnswerer& Answerer()
{
    static ChildAnswerer a;
    return a;
}

// Filled on the GUI thread and written out in one go by WriteReport; anything added after that
// call never reaches the parent.
std::map<std::string, std::string> g_report;
bool g_sawTemporary = false;
std::string g_backupWhileWriting;

// Binary mode keeps line ends as they are in the file. A file that cannot be opened gives an empty
// string, not an error.
std::string ReadFileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The song writer of the child: notes whether the backup is written through its temporary file.
bool ChildWrite(std::FILE* f)
{
    std::string backup = Shell().folders.backup;
    // The test is made from inside the writer, the only moment when the temporary file can be
    // seen: it is gone once the save is over. The backup read here must therefore still hold the
    // previous song in full.
    if (GetFileAttributesA((backup + ".tmp").c_str()) != INVALID_FILE_ATTRIBUTES) {
        g_sawTemporary = true;
        g_backupWhileWriting = ReadFileText(backup);
    }
    return WriteSongStandIn(f, *GetAudio());
}

bool ChildRead(std::FILE* f, const char*)
{
    // The hold is a scoped object, so it lasts until the read has returned, on success and on
    // failure alike.
    CRenderHoldOff hold(GetAudio());
    return ReadSongStandIn(f, *GetAudio());
}

void WriteReport()
{
    // One "key=value" line per entry. Each CR and each LF becomes its own '|', so "a\r\nb" is
    // reported as "a||b" and a value never spreads over two lines. Keys must not contain '=',
    // since the reader splits at the first one; values may.
    std::ofstream out(Env("KOVA_SHELL_REPORT"));
    for (const auto& [k, v] : g_report) {
        std::string one = v;
        for (char& c : one)
            if (c == '\r' || c == '\n')
                c = '|';
        out << k << "=" << one << "\n";
    }
}

// The File menu's command ids in order, 0 for a separator.
std::string FileMenuIds()
{
    HMENU file = GetSubMenu(Shell().mainMenu, 0);
    std::string ids;
    // The ids are joined by single blanks so that the whole menu compares as one string; a popup
    // entry would show up as -1.
    for (int i = 0; i < GetMenuItemCount(file); ++i)
        ids += (i ? " " : "") + std::to_string((int)GetMenuItemID(file, i));
    return ids;
}

// Messages as the user's input and menus send them, through the window procedure.
void DriveWindows()
{
    // This runs on the thread that owns the windows, so each SendMessageA returns only after the
    // window procedure has handled it, and the result can be read on the next line.
    HWND main = Shell().mainWindow;
    CAudio* audio = GetAudio();
    auto flag = [](bool b) { return std::string(b ? "1" : "0"); };
    // The state is compared with this starting value, so the check works whether the song was
    // playing or stopped.
    float before = audio->playing;
    SendMessageA(main, WM_KEYDOWN, VK_SPACE, 1);
    std::string space = flag(audio->playing != before);
    // Bit 30 of lParam says that the key was already down, which is how Windows marks auto-repeat.
    // The three presses should give "111": toggled, unchanged by the repeat, back at the start.
    SendMessageA(main, WM_KEYDOWN, VK_SPACE, 1 | (1 << 30)); // held: repeats change nothing
    space += flag(audio->playing != before);
    SendMessageA(main, WM_KEYDOWN, VK_SPACE, 1);
    space += flag(audio->playing == before);
    g_report["space"] = space;

    // Closing a tool window hides it; it stays alive for the next time.
    CWinControl* roll = (CWinControl*)GetWinControlPianoRoll();
    // Shown first, because a window that was hidden all along would pass the check without
    // WM_CLOSE having done anything.
    ShowWindow(roll->hwnd, SW_SHOW);
    SendMessageA(roll->hwnd, WM_CLOSE, 0, 0);
    g_report["roll-closed"] = flag(IsWindow(roll->hwnd) && !IsWindowVisible(roll->hwnd));

    // A Settings toggle from the menu: value and check mark.
    SendMessageA(main, WM_COMMAND, 33053, 0);
    // Three results in one string: the stored value, the menu's check mark and the audio object's
    // flag. "111" means that all three agree; a value that was never stored would begin with -1.
    g_report["autoscroll"] = std::to_string(SettingsReadInt("Settings", "AutomaticScroll", -1)) +
                             flag(GetMenuState(Shell().mainMenu, 33053, MF_BYCOMMAND) & MF_CHECKED) +
                             flag(audio->autoScroll != 0.0f);
    g_report["english-checked"] = flag(GetMenuState(Shell().mainMenu, 33016, MF_BYCOMMAND) & MF_CHECKED);
    g_report["save-greyed"] = flag(GetMenuState(Shell().mainMenu, 32931, MF_BYCOMMAND) & MF_GRAYED);
    HMENU help = GetSubMenu(Shell().mainMenu, 2);
    char last[64] = "";
    GetMenuStringA(help, GetMenuItemCount(help) - 1, last, sizeof(last), MF_BYPOSITION);
    // The greyed flag is glued to the text, so the expected "Version 1.51" is the text "Version
    // 1.5" followed by 1 for greyed.
    g_report["help-last"] = std::string(last) +
                            flag(GetMenuState(help, GetMenuItemCount(help) - 1, MF_BYPOSITION) & MF_GRAYED);
    char recent[MAX_PATH] = "";
    GetMenuStringA(GetSubMenu(Shell().mainMenu, 0), 33000, recent, sizeof(recent), MF_BYCOMMAND);
    g_report["recent-item"] = recent;
    // An unknown command reaches the default procedure; a recent project that is missing changes nothing.
    SendMessageA(main, WM_COMMAND, 40000, 0);
    SendMessageA(main, WM_COMMAND, 33000, 0);
    // Read after both commands, so it shows that neither of them changed the loaded song.
    g_report["after-missing-recent"] = LastLoadedProgramFile();
    g_report["file-menu"] = FileMenuIds();
    // The song restored at the start has no file of its own: replacing it asks first.
    const int askedBeforeOpen = Answerer().asked;
    ShellOpenProgram(Shell().folders.currentSong);
    g_report["replace-asked"] = std::to_string(Answerer().asked - askedBeforeOpen);
    g_report["file-menu-after-open"] = FileMenuIds();
    // A read that breaks off leaves the song without a file: Save does not write it over the song
    // that was open.
    ProjectFileHandlers handlers = GetProjectFileHandlers();
    // A copy with only the reader replaced; the writer stays the child's own.
    ProjectFileHandlers breaking = handlers;
    breaking.read = [](std::FILE*, const char*) { return false; };
    SetProjectFileHandlers(breaking);
    ShellOpenProgram(Shell().folders.currentSong);
    // Put back at once, so that later reads go through ChildRead again.
    SetProjectFileHandlers(handlers);
    g_report["path-after-broken-read"] = CurrentProjectPath();
    g_report["save-greyed-after-broken-read"] = flag(GetMenuState(Shell().mainMenu, 32931, MF_BYCOMMAND) & MF_GRAYED);

    // The accelerators are the host windows' only: not a plug-in's text field.
    HWND edit = CreateWindowA("EDIT", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    // One digit per window: main window, piano roll, foreign edit field. The expected "110"
    // accepts the first two and refuses the edit field, although it belongs to the same process.
    g_report["host-windows"] = flag(IsHostWindow(main)) + flag(IsHostWindow(roll->hwnd)) + flag(IsHostWindow(edit));
    DestroyWindow(edit);
}

// Runs on the GUI thread once start-up is over.
void ChildAct()
{
    CAudio* audio = GetAudio();
    // Taken before DriveWindows, which raises questions of its own, so the count and the text
    // cover start-up alone.
    g_report["asked"] = std::to_string(Answerer().asked);
    g_report["question"] = Answerer().lastText;
    g_report["playing"] = audio->playing != 0.0f ? "1" : "0";
    g_report["tempo"] = std::to_string((int)audio->tempo);
    CWinControl* tutorial = (CWinControl*)GetWinControlTutorial();
    g_report["tutorial"] = tutorial && IsWindowVisible(tutorial->hwnd) ? "1" : "0";
    g_report["loaded"] = LastLoadedProgramFile();
    // The lambda is called on the spot and only keeps the buffer local to this one entry.
    g_report["title"] = [] {
        char t[256] = "";
        GetWindowTextA(Shell().mainWindow, t, sizeof(t));
        return std::string(t);
    }();
    FILETIME created, exited, kernel, user, now;
    GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
    GetSystemTimeAsFileTime(&now);
    auto ticks = [](FILETIME t) { return ((uint64_t)t.dwHighDateTime << 32) | t.dwLowDateTime; };
    // File times count units of 100 nanoseconds, so dividing by 10000 gives milliseconds:
    // 12,340,000 units are 1234 ms. Both times are system time, which makes the difference the age
    // of the process.
    g_report["startup-ms"] = std::to_string((ticks(now) - ticks(created)) / 10000);
    g_report["instruments"] = std::to_string(Shell().pluginInstrumentList.size());

    if (Env("KOVA_SHELL_DRIVE") == "1")
        DriveWindows();

    // Set after the start-up values are reported and after DriveWindows, which opens songs and
    // would change the tempo again. An empty text keeps the tempo of the loaded song.
    std::string newTempo = Env("KOVA_SHELL_TEMPO");
    if (!newTempo.empty())
        audio->tempo = (float)std::atof(newTempo.c_str());
    std::string mode = Env("KOVA_SHELL_CHILD");
    if (mode == "crash") {
        // Playing, the autosave comes due: the song goes to backup.prg through backup.prg.tmp.
        audio->playing = 1.0f;
        CWinControlMain::OnPlay(nullptr);
        // With one tick left, the direct timer call below makes the autosave due now, without
        // waiting for real time to pass. The save is done when that call returns, so its results
        // can be reported straight away.
        SetBackupCountdown(1);
        MainWindowOnTimer();
        g_report["autosave-temporary"] = g_sawTemporary ? "1" : "0";
        // Keeps the first two lines. "KovaStudio song" and its line end take positions 0 to 15, so
        // a search from 16 skips that line end and stops at the one after the tempo. Without a
        // second line end the whole text is kept.
        g_report["backup-while-writing"] = g_backupWhileWriting.substr(0, g_backupWhileWriting.find('\n', 16));
        g_report["countdown-after"] = std::to_string(GetBackupCountdown());
        // The report has to be on disk before the process ends itself: termination runs no
        // destructors and no shutdown code, so the song is not saved at exit either. The parent
        // checks for exit code 3.
        WriteReport();
        TerminateProcess(GetCurrentProcess(), 3);
    }
    // Written before the window closes, so it says nothing about the shutdown; the parent judges
    // that from the files and settings left behind.
    WriteReport();
    if (Env("KOVA_SHELL_DRIVE") == "1") {
        // Closed from the taskbar while minimised: the last normal placement stays stored.
        SettingsWriteInt("Windows", "MainLeft", 321);
        ShowWindow(Shell().mainWindow, SW_MINIMIZE);
    }
    // Posted, not sent, so the close is handled by the message loop after this function has
    // returned and the driver thread's call has been answered.
    PostMessageA(Shell().mainWindow, WM_CLOSE, 0, 0);
}

// Belongs to a window created on the GUI thread, so whatever it handles runs there, even when
// another thread sent the message.
LRESULT CALLBACK DriverProc(HWND w, UINT m, WPARAM a, LPARAM b)
{
    if (m == WM_APP) {
        ChildAct();
        return 0;
    }
    return DefWindowProcA(w, m, a, b);
}

// Waits until the main timer exists, then hands over to the GUI thread. SendMessageA to a window
// of another thread is served only when that thread looks for messages, and it blocks here until
// ChildAct has finished.
DWORD WINAPI DriverThread(LPVOID driver)
{
    while (!GetMainTimer())
        Sleep(20);
    SendMessageA((HWND)driver, WM_APP, 0, 0);
    return 0;
}

// Skipped in an ordinary test run; it does its work only in a process started by ShellRun::Run. In
// crash mode the process ends inside KovaStudioMain, so the lines after that call are not reached.
TEST(ShellChild, Run)
{
    if (Env("KOVA_SHELL_CHILD").empty())
        GTEST_SKIP() << "runs as the child of the other tests";
    // The answerer and the file handlers must be in place before KovaStudioMain, because start-up
    // can already ask about a backup and read a song.
    UiSetAnswerer(&Answerer());
    ProjectFileHandlers handlers;
    handlers.read = ChildRead;
    handlers.write = ChildWrite;
    SetProjectFileHandlers(handlers);
    WNDCLASSA wc{};
    wc.lpfnWndProc = DriverProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "KovaShellDriver";
    RegisterClassA(&wc);
    // A message-only window: it is never shown and gets no broadcasts, so it does not disturb the
    // program's own windows.
    HWND driver = CreateWindowA("KovaShellDriver", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
    // Once the message loop runs, the driver's message is served on the GUI thread.
    HANDLE thread = CreateThread(nullptr, 0, DriverThread, driver, 0, nullptr);
    int code = KovaStudioMain(GetModuleHandleA(nullptr));
    WaitForSingleObject(thread, 5000);
    CloseHandle(thread);
    EXPECT_EQ(code, 0);
}

// ---------------------------------------------------------------- the runs
struct RunResult {
    DWORD exitCode = 0;
    // Wall-clock time of the whole child process, from just before it is created until it has
    // ended.
    double ms = 0;
    std::map<std::string, std::string> report;
};

// Gives each test a fresh folder and empty settings, which all its Run calls share; that is how a
// later run finds what an earlier one left. The stored CurrentDir belongs to the user, not to the
// test, so these tests must not run side by side.
struct ShellRun : ::testing::Test {
    void SetUp() override
    {
        char temp[MAX_PATH];
        GetTempPathA(MAX_PATH, temp);
        // Process id and test name keep the folders of different test runs and different tests
        // apart.
        base = std::string(temp) + "kova-shell-" + std::to_string(GetCurrentProcessId()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name();
        CreateDirectoryA(base.c_str(), nullptr);
        CreateDirectoryA((base + "\\PluginInstruments").c_str(), nullptr);
        // Names to try the plug-in search on: three spellings of the extension, one name without
        // any and one where .dll is not at the end. The first run expects two hits, A.dll and
        // B.DLL.
        for (const char* n : {"A.dll", "B.DLL", "C.Dll", "D", "E.dll.txt"})
            std::ofstream(base + "\\PluginInstruments\\" + n) << "x";
        // Saved before the keys are deleted, so that TearDown can put it back.
        RegGetStringValue(HKEY_CURRENT_USER, "Software\\KOVA\\Settings", "CurrentDir", sharedBefore,
                          sizeof(sharedBefore));
        DeleteSettingsKey("Settings");
        DeleteSettingsKey("RecentFiles");
        DeleteSettingsKey("Windows");
        // Comes after the deletes, which would otherwise remove it. It points the child at this
        // test's folder.
        SettingsWriteString("Settings", "CurrentDir", (base + "\\").c_str());
    }

    // The program's own base folder is the one of the next program started in this prefix.
    void TearDown() override
    {
        DeleteSettingsKey("Settings");
        DeleteSettingsKey("RecentFiles");
        DeleteSettingsKey("Windows");
        // Restored last, so none of the deletes above can take it away again.
        RegSetStringValue(HKEY_CURRENT_USER, "Software\\KOVA\\Settings", "CurrentDir", sharedBefore);
    }

    RunResult Run(const char* mode, const char* answer = "no", const char* tempo = "", bool drive = false)
    {
        SetEnvironmentVariableA("KOVA_SHELL_DRIVE", drive ? "1" : "0");
        RunResult r;
        std::string report = base + "\\report.txt";
        // A child that dies early must not leave the previous run's report to be read as its own.
        DeleteFileA(report.c_str());
        SetEnvironmentVariableA("KOVA_SHELL_CHILD", mode);
        SetEnvironmentVariableA("KOVA_SHELL_ANSWER", answer);
        SetEnvironmentVariableA("KOVA_SHELL_TEMPO", tempo);
        SetEnvironmentVariableA("KOVA_SHELL_REPORT", report.c_str());
        char exe[MAX_PATH];
        GetModuleFileNameA(nullptr, exe, MAX_PATH);
        // Quoted because the path may contain blanks; the filter selects only the child's test.
        std::string cmd = std::string("\"") + exe + "\" --gtest_filter=ShellChild.Run";
        STARTUPINFOA si{};
        si.cb = sizeof(si);
        PROCESS_INFORMATION pi{};
        auto t0 = std::chrono::steady_clock::now();
        // The command line is passed as a writable buffer, as CreateProcessA requires. With no
        // environment block given, the child inherits the variables set above.
        EXPECT_TRUE(CreateProcessA(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
        EXPECT_EQ(WaitForSingleObject(pi.hProcess, 60000), WAIT_OBJECT_0);
        r.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        GetExitCodeProcess(pi.hProcess, &r.exitCode);
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
        // Removed again, so that a process started later from here does not take itself for the
        // child.
        SetEnvironmentVariableA("KOVA_SHELL_CHILD", nullptr);
        std::ifstream in(report);
        std::string line;
        while (std::getline(in, line)) {
            // Splits at the first '=', so "backup-while-writing=KovaStudio song|Tempo=120.000"
            // keeps the second one in its value. Lines without '=' are dropped.
            size_t eq = line.find('=');
            if (eq != std::string::npos)
                r.report[line.substr(0, eq)] = line.substr(eq + 1);
        }
        EXPECT_FALSE(r.report.empty()) << "the child wrote no report";
        return r;
    }

    // Folders count as well as files, since only the attributes are asked for.
    bool Exists(const std::string& rel) { return GetFileAttributesA((base + "\\" + rel).c_str()) != INVALID_FILE_ATTRIBUTES; }
    std::string Tempo(const std::string& rel)
    {
        std::string text = ReadFileText(base + "\\" + rel);
        size_t at = text.find("Tempo=");
        // Returns the whole part of the tempo as text. In "KovaStudio song\nTempo=120.000" the key
        // is at 16 and the point at 25, so 25 - 16 - 6 = 3 characters remain: "120". A missing
        // file or key gives "".
        return at == std::string::npos ? "" : text.substr(at + 6, text.find('.', at) - at - 6);
    }
    // The default of -99 differs from every value the tests expect, so a setting that was never
    // written fails the comparison.
    int Setting(const char* name, int def = -99) { return SettingsReadInt("Settings", name, def); }
    std::string Text(const char* section, const char* name)
    {
        char t[512] = "";
        SettingsReadString(section, name, t);
        return t;
    }

    std::string base;
    char sharedBefore[512] = "";
};

TEST_F(ShellRun, FirstRunSetsUpTheBaseFolderAndASecondRunStartsQuietly)
{
    // 133 is set only after start-up and differs from the empty song's 120, so finding it in
    // current.prg later proves that the exit saved the song.
    RunResult first = Run("exit", "no", "133");
    EXPECT_EQ(first.exitCode, 0u);
    for (const char* folder : {"Patterns", "Presets", "Instruments", "Programs", "PluginEffects", "PluginInstruments"})
        EXPECT_TRUE(Exists(folder)) << folder;
    EXPECT_EQ(first.report["asked"], "0");
    EXPECT_EQ(first.report["loaded"], "") << "nothing to load on a first run";
    EXPECT_EQ(first.report["playing"], "1");
    EXPECT_EQ(first.report["tutorial"], "1");
    EXPECT_EQ(first.report["title"], "KovaStudio");
    EXPECT_EQ(first.report["instruments"], "2") << "A.dll and B.DLL";
    EXPECT_EQ(Setting("Init"), 1);
    EXPECT_EQ(Setting("ErrorClosed"), 0);
    EXPECT_EQ(Setting("BackupClosed"), 1);
    EXPECT_EQ(Setting("MasterControlDownPosition"), 0);
    EXPECT_EQ(Text("Settings", "ProgramDir"), base + "\\Programs\\");
    EXPECT_EQ(Text("Settings", "PluginDir"), base + "\\PluginInstruments\\");
    // Read straight from the registry, past the settings functions, to check the value under the
    // key itself.
    char shared[512] = "";
    RegGetStringValue(HKEY_CURRENT_USER, "Software\\KOVA\\Settings", "CurrentDir", shared, sizeof(shared));
    EXPECT_EQ(std::string(shared), base + "\\");
    const char* demos[] = {"HouseMusic", "HouseYa", "Siren", "Tempo100", "BassDrums"};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(Text("RecentFiles", ("Project" + std::to_string(i + 1)).c_str()),
                  base + "\\Programs\\" + demos[i] + ".prg");
    EXPECT_TRUE(Exists("backup.prg"));
    EXPECT_EQ(Tempo("current.prg"), "133") << "the song is saved at exit";
    EXPECT_FALSE(Exists("current.prg.tmp"));

    // Nothing is reset in between: this run starts from the folder and settings the first one
    // left, and no tempo is given, so 133 can only come from the saved song.
    RunResult second = Run("exit", "no", "", true);
    EXPECT_EQ(second.exitCode, 0u);
    EXPECT_EQ(second.report["asked"], "0");
    EXPECT_EQ(second.report["tutorial"], "0");
    EXPECT_EQ(second.report["playing"], "0");
    EXPECT_EQ(second.report["loaded"], base + "\\current.prg");
    EXPECT_EQ(second.report["tempo"], "133");
    EXPECT_EQ(second.report["space"], "111") << "toggled, still toggled after a held repeat, toggled back";
    EXPECT_EQ(second.report["roll-closed"], "1");
    EXPECT_EQ(second.report["autoscroll"], "111");
    EXPECT_EQ(second.report["english-checked"], "1") << "nothing stored means English texts, and its mark";
    EXPECT_EQ(second.report["save-greyed"], "1");
    EXPECT_EQ(second.report["help-last"], "Version 1.51");
    EXPECT_EQ(second.report["recent-item"], base + "\\Programs\\HouseMusic.prg");
    EXPECT_EQ(second.report["after-missing-recent"], base + "\\current.prg");
    // The recent projects follow Exit; no placeholder of the menu resource is left.
    EXPECT_EQ(second.report["file-menu"], "32946 32933 0 32931 32932 33092 0 105 0 33000 33001 33002 33003 33004");
    EXPECT_EQ(second.report["replace-asked"], "1");
    EXPECT_EQ(second.report["path-after-broken-read"], "");
    EXPECT_EQ(second.report["save-greyed-after-broken-read"], "1");
    EXPECT_EQ(second.report["file-menu-after-open"],
              "32946 32933 0 32931 32932 33092 0 105 0 33000 33001 33002 33003 33004 33005");
    EXPECT_EQ(second.report["host-windows"], "110");
    EXPECT_EQ(SettingsReadInt("Windows", "MainLeft", -1), 321) << "a minimised window stores no placement";
    EXPECT_NE(SettingsReadInt("Windows", "MainShow", -1), SW_SHOWMINIMIZED);
    std::printf("start-up to a painted main window and a running message loop: %.0f ms (whole run %.0f ms)\n",
                std::atof(second.report["startup-ms"].c_str()), second.ms);
}

TEST_F(ShellRun, ARunKilledWhilePlayingIsRecoveredAtTheNextStart)
{
    // Uses up the first-run behaviour and leaves a song at tempo 120, so that 97 below can be told
    // from what was there before.
    Run("exit"); // the first run
    RunResult crash = Run("crash", "no", "97");
    EXPECT_EQ(crash.exitCode, 3u);
    EXPECT_EQ(crash.report["autosave-temporary"], "1") << "backup.prg is written through backup.prg.tmp";
    EXPECT_EQ(crash.report["backup-while-writing"], "KovaStudio song|Tempo=120.000") << "the old backup stays whole";
    EXPECT_EQ(crash.report["countdown-after"], "3000");
    EXPECT_EQ(Tempo("backup.prg"), "97");
    EXPECT_FALSE(Exists("backup.prg.tmp"));
    // A clean exit leaves 1 here, as the first test checks; the 0 left by the killed run marks the
    // backup as one to offer.
    EXPECT_EQ(Setting("BackupClosed"), 0);
    EXPECT_EQ(Setting("ErrorClosed"), 0);

    // Yes loads the crashed song.
    RunResult yes = Run("exit", "yes");
    EXPECT_EQ(yes.report["asked"], "1");
    EXPECT_EQ(yes.report["question"], "Le logiciel ne s'est pas ferm\xe9 correctement lors de la derni\xe8re "
                                      "utilisation !||Voulez-vous charger le dernier Backup ?");
    EXPECT_EQ(yes.report["loaded"], base + "\\backup.prg");
    EXPECT_EQ(yes.report["tempo"], "97");
    EXPECT_EQ(Setting("BackupClosed"), 1);

    // No starts with the empty song, and keeps the crashed one under another name.
    Run("crash", "no", "88");
    RunResult no = Run("exit", "no");
    EXPECT_EQ(no.report["asked"], "1");
    EXPECT_EQ(no.report["loaded"], "");
    EXPECT_EQ(no.report["tempo"], "120");
    // The declined song, 88, has moved aside, and backup.prg already holds the new empty song at
    // 120.
    EXPECT_EQ(Tempo("backup-previous.prg"), "88");
    EXPECT_EQ(Tempo("backup.prg"), "120");

    // Killed again and declined again: the first crashed song moves on, it is not replaced.
    Run("crash", "no", "77");
    Run("exit", "no");
    // The newest declined song always takes the plain name; the older one gets the number.
    EXPECT_EQ(Tempo("backup-previous.prg"), "77");
    EXPECT_EQ(Tempo("backup-previous-2.prg"), "88");

    // A backup cut short after one of its lines is told in the question whether to load it.
    Run("crash", "no", "66");
    // Replaces the backup after the kill and before the next start, so the program still sees an
    // unclean end but finds only two lines of a song. Binary mode writes the line ends exactly as
    // given.
    std::ofstream(base + "\\backup.prg", std::ios::binary | std::ios::trunc) << "VERSION;1.5;FILE;\r\nTEMPO;66.000000;\r\n";
    RunResult cut = Run("exit", "no");
    EXPECT_EQ(cut.report["asked"], "1");
    EXPECT_EQ(cut.report["question"],
              "This song file is incomplete: it ends before all of it was written.||What can be read: 0 strips, "
              "0 notes.||||Le logiciel ne s'est pas ferm\xe9 correctement lors de la derni\xe8re utilisation !||"
              "Voulez-vous charger le dernier Backup ?");
}

// The menus and accelerators of the resource files, item by item (0: a separator).
std::vector<std::pair<int, std::string>> MenuItems(HMENU menu)
{
    std::vector<std::pair<int, std::string>> items;
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        char text[128] = "";
        GetMenuStringA(menu, (UINT)i, text, sizeof(text), MF_BYPOSITION);
        if (HMENU sub = GetSubMenu(menu, i)) {
            items.push_back({-1, text});
            for (auto& item : MenuItems(sub))
                items.push_back(item);
        } else {
            items.push_back({(int)GetMenuItemID(menu, i), text});
        }
    }
    return items;
}

std::vector<int> Ids(const std::vector<std::pair<int, std::string>>& items)
{
    std::vector<int> ids;
    for (auto& i : items)
        ids.push_back(i.first);
    return ids;
}

TEST(ShellResources, MenusAndAcceleratorsCarryTheCommandIds)
{
    HINSTANCE self = GetModuleHandleA(nullptr);
    HMENU main = LoadMenuA(self, MAKEINTRESOURCEA(109));
    ASSERT_NE(main, nullptr);
    auto items = MenuItems(main);
    // The resource holds eight places for recent projects, 33000 to 33007; the running program
    // shows only those in use, as the expected file menu of the second run shows.
    EXPECT_EQ(Ids(items), (std::vector<int>{-1, 32946, 32933, 0, 32931, 32932, 33092, 0, 105, 0, 33000, 33001, 33002, 33003,
                                            33004, 33005, 33006, 33007, -1, 32930, 32810, 0, 33011, 33016, 33061,
                                            33053, 33072, 33057, 33073, -1, 33069, 33017, 33059, 0, 33019}));
    // A menu that belongs to no window is not freed by Windows, so each one loaded here is
    // destroyed by hand.
    DestroyMenu(main);
    HMENU roll = LoadMenuA(self, MAKEINTRESOURCEA(205));
    ASSERT_NE(roll, nullptr);
    EXPECT_EQ(Ids(MenuItems(roll)),
              (std::vector<int>{-1, 32799, 32934, 0, 32935, 32936, 33050, 0, 32797, -1, 32895, 32896, 0, 32907, 32908,
                                32909, 32910, 0, 32911, 0, 32953, 32954, 32955, 0, 32959, 32963, -1, 32899, 32900, 0,
                                32901, 32902, 32903, 32904, 32905, 0, 32906, 0, 32919, 0, 32920, -1, 33055, 32980,
                                32981, 32983, 32987, 32988, 32989, 32991}));
    DestroyMenu(roll);
    HMENU ball = LoadMenuA(self, MAKEINTRESOURCEA(304));
    ASSERT_NE(ball, nullptr);
    EXPECT_EQ(Ids(MenuItems(ball)), (std::vector<int>{33085, -1, 33065, 33066, 33067}));
    DestroyMenu(ball);

    // Every id of the menus is one the command table names.
    HMENU all[] = {LoadMenuA(self, MAKEINTRESOURCEA(109)), LoadMenuA(self, MAKEINTRESOURCEA(205)),
                   LoadMenuA(self, MAKEINTRESOURCEA(304))};
    for (HMENU m : all) {
        for (auto& [id, text] : MenuItems(m)) {
            // Passes over separators (0) and popup titles (-1), which carry no command.
            if (id > 0) {
                EXPECT_NE(FindCommand(id), nullptr) << id << " " << text;
            }
        }
        DestroyMenu(m);
    }

    HACCEL table = LoadAcceleratorsA(self, MAKEINTRESOURCEA(109));
    ASSERT_NE(table, nullptr);
    ACCEL keys[16];
    // Copies at most 16 entries and returns how many it copied; seven are expected.
    int n = CopyAcceleratorTableA(table, keys, 16);
    std::vector<std::string> got;
    // Written as key code and command, in table order: "Ctrl+90=32800" is Ctrl+Z, and "46=32824"
    // is the Delete key without Ctrl. Shift and Alt are not shown in this text.
    for (int i = 0; i < n; ++i)
        got.push_back(std::string((keys[i].fVirt & FCONTROL) ? "Ctrl+" : "") + std::to_string(keys[i].key) + "=" +
                      std::to_string(keys[i].cmd));
    EXPECT_EQ(got, (std::vector<std::string>{"Ctrl+90=32800", "Ctrl+89=32806", "Ctrl+88=32822", "Ctrl+67=32811",
                                             "Ctrl+86=32812", "46=32824", "Ctrl+65=32818"}));
    DestroyAcceleratorTable(table);
}

} // namespace

// Exported under a plain C name so that another module in the process can look it up. It hands out
// the child's own static object, so questions from there are counted too; the caller must not
// delete it.
extern "C" __declspec(dllexport) IUiAnswerer* KovaUiProcessAnswerer()
{
    return &Answerer();
}
