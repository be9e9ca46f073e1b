/*
 * Routes the messages of the main window and the tool windows through one function, Route, which
 * finds the CWinControl behind the handle and calls its event method. Route tells through handled
 * whether it dealt with the message, and the two window procedures differ in how they pass that
 * answer on to Windows. Shell() holds the state the messages share, such as the focus, the last
 * mouse position and the guard that can refuse a button press. Apart from the two colour messages,
 * a window without an entry in winControlList gets default handling.
 */
#include "host/shell/win/Shell.h"

#include <mmsystem.h>
#include <windowsx.h>

#include "host/controls/SwitchCtrl.h"
#include "host/controls/win/Gdi.h"
#include "host/engine/Audio.h"
#include "host/engine/Globals.h"
#include "host/engine/win/GlobalsWin.h"
#include "host/engine/win/Settings.h"
#include "host/model/Instrument.h"
#include "host/shell/MainTimer.h"

namespace {

CWinControl* FindWindowObject(HWND window)
{
    for (CWinControl* w : Shell().winControlList)
        if (w->hwnd == window)
            return w;
    return nullptr;
}

// The main window's placement, unless it is minimised (its rectangle is then off screen).
void SaveMainPlacement(HWND main)
{
    WINDOWPLACEMENT placement{};
    // GetWindowPlacement fails unless length holds the size of the structure.
    placement.length = sizeof(placement);
    if (!GetWindowPlacement(main, &placement) || placement.showCmd == SW_SHOWMINIMIZED || IsIconic(main))
        return;
    SaveWindowPlacement(main, "Main", "Windows");
    SettingsWriteInt("Windows", "MainShow", (int)placement.showCmd);
}

void CloseToolWindow(CWinControl* w)
{
    CAudio* audio = GetAudio();
    const char* name = nullptr;
    // The flags and switches of every instrument are reset, not just those of the one on show, so
    // that no switch stays lit for a hidden window.
    if (w == (CWinControl*)GetWinControlPianoRoll()) {
        if (audio)
            for (CInstrument* s : audio->instruments) {
                s->pianoRollWindowOn = 0.0f;
                if (s->pianoRollSwitch)
                    s->pianoRollSwitch->Update(false, true);
            }
        GetWinControlPianoRoll()->Unbind();
        name = "PianoRoll";
    } else if (w == (CWinControl*)GetWinControlArpeggiator()) {
        if (audio)
            for (CInstrument* s : audio->instruments) {
                s->arpeggiatorWindowOn = 0.0f;
                if (s->arpeggiatorSwitch)
                    s->arpeggiatorSwitch->Update(false, true);
            }
        name = "Arpeggiator";
    } else if (w == (CWinControl*)GetWinControlBall()) {
        GetWinControlBall()->LetGo();
        name = "Ball";
    } else {
        // Whatever is not one of the three windows above is saved as the tutorial, so the main
        // window must not be passed in; Route handles its closing separately.
        name = "Tutorial";
    }
    SaveWindowPlacement(w->hwnd, name, "Windows");
    ShowWindow(w->hwnd, SW_HIDE);
}

void KeyDown(CWinControl* w, int vk, LPARAM second)
{
    CAudio* audio = GetAudio();
    // A held space bar repeats: only its first press toggles the transport.
    if (vk == VK_SPACE && !(second & (1 << 30)) && audio) {
        audio->playing = audio->playing == 0.0f ? 1.0f : 0.0f;
        CWinControlMain::OnPlay(nullptr);
    } else if (vk == VK_HOME) {
        CWinControlMain::OnStop(nullptr);
    }
    w->OnKeyDown(vk);
}

// The routing of all five windows. handled false: the caller's default applies.
LRESULT Route(HWND window, UINT message, WPARAM first, LPARAM second, bool& handled)
{
    ShellState& shell = Shell();
    shell.focus = GetFocus();
    handled = true;
    // The colour messages come before the lookup because they need no window object.
    switch (message) {
    case WM_CTLCOLORDLG:
        return (LRESULT)shell.backgroundBrush;
    case WM_CTLCOLORSTATIC:
        SetTextColor((HDC)first, 0x303030);
        return 0;
    default:
        break;
    }
    // These macros keep the sign: during a capture the mouse can be left of or above the client
    // area, which gives negative values. For messages that carry no position, x and y are
    // meaningless.
    int x = GET_X_LPARAM(second);
    int y = GET_Y_LPARAM(second);
    // This runs before the lookup, so a captured control is told of the release whichever window
    // received it. The window's own OnButtonUp still follows below.
    if (message == WM_LBUTTONUP)
        ReleaseFirstCapture(shell.winControlList, x, y, 0);

    CWinControl* w = FindWindowObject(window);
    if (!w) {
        handled = false;
        return 0;
    }
    bool isMain = window == shell.mainWindow;
    CWinControlMain* main = GetWinControlMain();
    switch (message) {
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    case WM_SIZE:
        // A minimised window reports a size of zero, so nothing is laid out for it.
        if (first != SIZE_MINIMIZED)
            w->Refresh();
        return 0;
    case WM_SETFOCUS:
        // Only these three windows are remembered as the last focused tool window; the main window
        // and the tutorial leave the old value in place.
        if (w == (CWinControl*)GetWinControlPianoRoll() || w == (CWinControl*)GetWinControlArpeggiator() ||
            w == (CWinControl*)GetWinControlBall()) {
            shell.lastFocusedToolWindow = window;
            SetActiveWindowHwnd(window);
        }
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        // BeginPaint marks the window as painted; without it Windows would keep sending WM_PAINT.
        // RedrawAll draws through a DC of its own, so ps is not passed on.
        BeginPaint(window, &ps);
        w->RedrawAll();
        EndPaint(window, &ps);
        SaveMainPlacement(shell.mainWindow);
        return 0;
    }
    case WM_CLOSE:
        if (isMain) {
            SaveMainPlacement(window);
            // The default handling destroys the main window, which brings WM_DESTROY and ends the
            // message loop. A tool window is only hidden, so it can be shown again.
            handled = false;
            return 0;
        }
        CloseToolWindow(w);
        return 0;
    case WM_ERASEBKGND:
        // Claiming the background as erased avoids flicker, as RedrawAll covers the whole client
        // area.
        return 1;
    case WM_KEYDOWN:
        KeyDown(w, (int)first, second);
        return 0;
    case WM_KEYUP:
        w->OnKeyUp((int)first);
        return 0;
    case WM_COMMAND:
        if (RunCommand(ShellCommands(), LOWORD(first)))
            return 0;
        handled = false;
        return 0;
    case kMsgTickRequest:
        ShellTickRequestServed();
        MainWindowOnTimer();
        return 0;
    case WM_TIMER:
        MainWindowOnTimer();
        return 0;
    case WM_HSCROLL:
        w->OnHScroll(LOWORD(first), HIWORD(first));
        return 0;
    case WM_VSCROLL:
        w->OnVScroll(LOWORD(first), HIWORD(first));
        return 0;
    case WM_MOUSEMOVE:
        shell.lastMoveX = x;
        shell.lastMoveY = y;
        w->OnMouseMove(x, y);
        return 0;
    case WM_LBUTTONDBLCLK:
        // In the main window a double click enters a value where value entry is enabled; on any
        // other control it stays the second press it is.
        if (!isMain) {
            w->OnDoubleClick(x, y);
            return 0;
        }
        if (CControl* target = w->DoubleClickTarget(x, y); target && target->entryTitle) {
            w->OnDoubleClick(x, y);
            return 0;
        }
        [[fallthrough]];
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK: // a quick second right press is a press like the first
    {
        // A refused press is swallowed here, but its release still reaches OnButtonUp.
        if (!shell.buttonGuard.PressAllowed(timeGetTime()))
            return 0;
        bool right = message == WM_RBUTTONDOWN || message == WM_RBUTTONDBLCLK;
        if (!right && main)
            main->dropCapture = false;
        w->OnButtonDown(x, y, right ? 1 : 0);
        return 0;
    }
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
        shell.buttonGuard.Released(timeGetTime());
        w->OnButtonUp(x, y, message == WM_LBUTTONUP ? 0 : 1);
        return 0;
    case WM_CAPTURECHANGED:
        // The second parameter is the window that gains the capture; if it is this one, nothing
        // was lost.
        if ((HWND)second != window)
            w->CaptureLost();
        return 0;
    case WM_MOUSEWHEEL:
        // Wheel messages carry screen coordinates, so the client position of the last mouse move
        // is used instead.
        w->OnMouseWheel(shell.lastMoveX, shell.lastMoveY, (unsigned)first);
        return 0;
    case WM_EXITSIZEMOVE:
        if (isMain) {
            RECT r;
            GetWindowRect(window, &r);
            SizeLimit s = ApplyMinimumSize(r.right - r.left, r.bottom - r.top, kMainMinimumAfterResize);
            // The size is set only when the limit changed it. SWP_NOMOVE and SWP_NOZORDER make
            // Windows ignore the null handle and the zero position.
            if (s.width != r.right - r.left || s.height != r.bottom - r.top)
                SetWindowPos(window, nullptr, 0, 0, s.width, s.height, SWP_NOMOVE | SWP_NOZORDER);
        }
        w->OnMoveSizeEnd();
        return 0;
    default:
        handled = false;
        return 0;
    }
}

} // namespace

bool IsHostWindow(HWND window)
{
    return window && FindWindowObject(window) != nullptr;
}

LRESULT CALLBACK MainWndProc(HWND window, UINT message, WPARAM first, LPARAM second)
{
    bool handled = false;
    LRESULT result = Route(window, message, first, second, handled);
    return handled ? result : DefWindowProcA(window, message, first, second);
}

INT_PTR CALLBACK ToolWindowDlgProc(HWND window, UINT message, WPARAM first, LPARAM second)
{
    bool handled = false;
    LRESULT result = Route(window, message, first, second, handled);
    if (!handled)
        return FALSE;
    // The colour messages answer with the brush itself; the others through the message result.
    if (message == WM_CTLCOLORDLG || message == WM_CTLCOLORSTATIC)
        return (INT_PTR)result;
    // A dialog procedure returns only whether it handled the message; the actual result has to be
    // left in DWLP_MSGRESULT.
    SetWindowLongPtrA(window, DWLP_MSGRESULT, result);
    return TRUE;
}
