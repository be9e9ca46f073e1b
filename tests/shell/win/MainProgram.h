// The program's main frame window, its content object, engine and timer as the start-up makes
// them, for the shell's window tests. A test's fixture derives from MainProgram with its own
// answerer of the UI seam, then adds its tool windows.
#pragma once
#include <windows.h>

#include "common/win/UiSeam.h"
#include "host/engine/Audio.h"
#include "host/engine/Globals.h"
#include "host/engine/HostShell.h"
#include "host/engine/Plugin.h"
#include "host/engine/win/GlobalsWin.h"
#include "host/engine/win/Settings.h"
#include "host/model/Instrument.h"
#include "host/shell/MainTimer.h"
#include "host/shell/win/Shell.h"
#include "tests/shell/win/WindowTestHelpers.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace shelltest {

struct IntSetting {
    const char* section;
    const char* name;
    int value;
};

struct MainProgramSetup {
    const char* className;
    int width;
    int height;
    // The program's own host shell for the fixture's life (else the one already set stays).
    bool shellHost;
    // Written after the common ones (no output device, no MIDI in, no presets), before the window.
    std::vector<IntSetting> settings;
};

template <class Answerer>
struct MainProgram {
    Answerer answerer;
    CMainTimer timer{Shell().settings, ShellTimerView()};
    CWinControlMain* main = nullptr;
    HWND window = nullptr;
    IHostShell* previousShell = nullptr;

    explicit MainProgram(const MainProgramSetup& setup)
    {
        UiSetAnswerer(&answerer);
        SetHostGuiThread();
        if (setup.shellHost) {
            ownsShell = true;
            previousShell = SetHostShell(&ShellHost());
        }
        SettingsWriteString("AudioSettings", "OutputDevice", "");
        SettingsWriteString("AudioSettings", "MidiInDevice", "OFF");
        SettingsWriteInt("Settings", "PresetOn", 0);
        for (const IntSetting& s : setup.settings)
            SettingsWriteInt(s.section, s.name, s.value);
        HINSTANCE instance = GetModuleHandleA(nullptr);
        Shell().instance = instance;
        SetInstance(instance);
        std::snprintf(Shell().className, sizeof(Shell().className), "%s", setup.className);
        WNDCLASSEXA wc{};
        wc.cbSize = sizeof(wc);
        wc.lpfnWndProc = MainWndProc;
        wc.hInstance = instance;
        wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
        wc.lpszMenuName = MAKEINTRESOURCEA(kIdMainMenu);
        wc.lpszClassName = Shell().className;
        RegisterClassExA(&wc);
        window = CreateWindowExA(0, Shell().className, "KovaStudio", WS_OVERLAPPEDWINDOW, 0, 0, setup.width,
                                 setup.height, nullptr, nullptr, instance, nullptr);
        Shell().mainWindow = window;
        Shell().mainMenu = GetMenu(window);
        SetMainHwnd(window);
        main = new CWinControlMain(window);
        Shell().winControlList.push_back(main);
        SetWinControlMain(main);
        SetMainTimer(&timer);
        ShowWindow(window, SW_SHOWNORMAL);
    }
    ~MainProgram()
    {
        Halt();
        SetMainTimer(nullptr);
        main->ClearSong(true);
        main->CloseAudio();
        if (ownsShell)
            SetHostShell(previousShell == &ShellHost() ? nullptr : previousShell);
        UiSetAnswerer(nullptr);
    }
    MainProgram(const MainProgram&) = delete;
    MainProgram& operator=(const MainProgram&) = delete;

    // The program's 40 ms tick on the main window.
    void StartTimer() { SetTimer(window, 1, 40, nullptr); }
    void Stop()
    {
        main->engine->playing = 0.0f;
        CWinControlMain::OnPlay(nullptr);
    }
    // The tick killed and the transport stopped, once: a fixture calls it before it lets go of
    // its tool windows.
    void Halt()
    {
        if (halted)
            return;
        halted = true;
        KillTimer(window, 1);
        Stop();
    }

    // A strip as the program adds one, with the plug-in dll when given.
    CInstrument* AddStrip(const char* dll, const char* title)
    {
        CInstrument* s = new CInstrument(window, nullptr, main->backDC, 0);
        if (dll) {
            EXPECT_TRUE(s->plugin->Load(dll, kPluginKindInstrument)) << dll;
            // The path kept as a choice of the plug-in keeps it, so the strip's files name it.
            MakeStoredPluginPath(dll, GetAppDir(), s->plugin->path, sizeof s->plugin->path);
        }
        std::snprintf(s->title, sizeof(s->title), "%s", title);
        s->UpdateTitleButton();
        {
            CRenderHoldOff hold(main->engine);
            main->engine->instruments.push_back(s);
        }
        main->children.push_back(s);
        main->OnSize();
        return s;
    }

  private:
    bool ownsShell = false;
    bool halted = false;
};

} // namespace shelltest
