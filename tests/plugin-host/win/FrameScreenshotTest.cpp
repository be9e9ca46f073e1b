// The editor frame of KovaSynthI with its header strip: the next button changes the program, the
// name shows in the header, and the frame is photographed.
#include "../TestShell.h"

#include "host/engine/Plugin.h"
#include "RealPluginList.h"
#include "tests/shell/win/WindowTestHelpers.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using realplugins::kRealPlugins;
using realplugins::RealPlugin;
using realplugins::WindowsPath;

} // namespace

// SendMessageA returns only after the window procedure has handled the message, so each program
// check can follow its click directly. The message loop further down serves timers and painting,
// not the clicks.
TEST(EditorFrame, SynthFrameHeaderAndScreenshot)
{
    const char* path = nullptr;
    for (const RealPlugin* r = kRealPlugins; r->name; ++r)
        if (std::string(r->name) == "KovaSynthI")
            path = r->path;
    if (!path)
        GTEST_SKIP() << "this build has no KovaSynthI";
    SetHostGuiThread();
    TestShell shell;
    CPlugin p;
    ASSERT_TRUE(p.Load(WindowsPath(path).c_str(), kPluginKindInstrument));
    p.OpenEditor();
    HWND frame = (HWND)p.editorWindow;
    ASSERT_TRUE(frame);
    ShowWindow(frame, SW_SHOW);
    // SWP_NOSIZE makes the two zeros after the position meaningless: the frame moves to 20, 20 and
    // keeps the size OpenEditor gave it.
    SetWindowPos(frame, HWND_TOP, 20, 20, 0, 0, SWP_NOSIZE);
    // Copied before the click, because the wrapper's own text is what the click changes.
    std::string first = p.programName;
    SendMessageA(frame, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(280, 10)); // next
    SendMessageA(frame, WM_LBUTTONUP, 0, MAKELPARAM(280, 10));
    EXPECT_NE(std::string(p.programName), first);
    // Programs count from 0, so one step on from the first gives 1, and the step back below gives
    // 0.
    EXPECT_EQ(p.Dispatch(effGetProgram, 0, 0, nullptr, 0.0f), 1);
    SendMessageA(frame, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(70, 10)); // previous
    SendMessageA(frame, WM_LBUTTONUP, 0, MAKELPARAM(70, 10));
    EXPECT_EQ(p.Dispatch(effGetProgram, 0, 0, nullptr, 0.0f), 0);
    // The steps so far went 0, 1, 0; this one leaves program 1 selected for the picture.
    SendMessageA(frame, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(280, 10));
    SendMessageA(frame, WM_LBUTTONUP, 0, MAKELPARAM(280, 10));
    // Thirty rounds with 20 ms sleeps give the editor at least about 600 ms of timers and messages
    // before the picture is taken.
    for (int i = 0; i < 30; ++i) {
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&m);
            DispatchMessageA(&m);
        }
        // RDW_UPDATENOW paints before the call returns, and RDW_ALLCHILDREN takes in the child
        // windows as well as the header.
        RedrawWindow(frame, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
        Sleep(20);
    }
    // Loading a plug-in moves the current folder: the picture goes beside the test program.
    char exe[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, exe, MAX_PATH);
    std::string picture(exe);
    picture = picture.substr(0, picture.find_last_of("\\/") + 1) + "editor-frame-screenshot.bmp";
    EXPECT_TRUE(shelltest::SaveWindowBmp(frame, picture));
    p.CloseEditor();
    p.Unload();
}
