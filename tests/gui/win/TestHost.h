// A small VST host for the editor tests: loads a plug-in DLL by full path through the raw
// AEffect interface, records what the plug-in tells the host, opens the editor in a frame
// window at the size the editor gives, and drives it with posted mouse messages.
#pragma once

#include "common/win/UiSeam.h"
#include "sdk/vst/vst2.h"

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

struct HostEvent {
    VstInt32 opcode;
    VstInt32 index;
    float value;
};

class TestHost {
public:
    ~TestHost();

    bool Load(const std::string& path);
    // Drives the editor of an effect that another host loaded (Unload then only closes the editor).
    bool Adopt(AEffect* loaded);
    void Unload(); // effClose, then the library is freed
    AEffect* Effect() const { return effect; }
    VstIntPtr Dispatch(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr, float opt = 0);

    // The editor in a top-level window whose client area is the editor's rectangle.
    bool OpenEditor(int* width = nullptr, int* height = nullptr);
    void CloseEditor();
    HWND Window() const { return window; }
    HWND Frame() const { return window ? GetWindow(window, GW_CHILD) : nullptr; }
    void Idle(int times = 1); // effEditIdle with the messages pumped between

    // Posted mouse gestures in frame coordinates; the messages are handled before they return.
    void Click(int x, int y, bool right = false);
    void Drag(int x0, int y0, int x1, int y1, int steps = 10, bool right = false);
    // Runs gestures, idles, closes and reopens the editor, four times over. The GDI objects of
    // the process after the first cycle and after the last (0, 0 when the editor did not reopen).
    std::pair<DWORD, DWORD> GdiAcrossReopening(const std::function<void()>& gestures);
    // Clicks a text field at (x, y), types text into the edit box it opens and presses Enter.
    bool Type(int x, int y, const char* text);

    // The frame's pixels (BGR) and a PNG of them.
    bool Capture(std::vector<unsigned char>& bgr, int& w, int& h);
    bool SavePng(const std::string& path);
    // The frame's pixels as they are now, read one by one without a capture each.
    struct Picture {
        std::vector<unsigned char> bgr;
        int w = 0, h = 0;
        COLORREF At(int x, int y) const; // CLR_INVALID outside
    };
    Picture Snapshot();
    COLORREF Pixel(int x, int y) { return Snapshot().At(x, y); }

    static std::vector<HostEvent>& Log();
    static std::vector<HostEvent> Gestures(); // only begin-edit, automate and end-edit
    static std::vector<HostEvent> GesturesOf(VstInt32 index); // those of one parameter
    static int IdleCalls();

private:
    HMODULE library = nullptr;
    AEffect* effect = nullptr;
    bool adopted = false;
    HWND window = nullptr;
};

void PumpMessages();
DWORD GdiObjects();

// Answers the plug-ins' popup menus for the whole process (they ask through the UI seam): the
// command to choose and what was asked.
struct TestAnswerer : IUiAnswerer {
    int popupAnswer = 0;
    int popups = 0;
    int lastPopupItems = 0;
    // The message boxes shown, as "caption: text".
    std::vector<std::string> messages;
    int OnMessageBox(HWND, const char* text, const char* caption, UINT type) override
    {
        messages.push_back(std::string(caption ? caption : "") + ": " + (text ? text : ""));
        return UiCancelAnswer(type);
    }
    INT_PTR OnDialog(HINSTANCE, const char*, HWND, DLGPROC, LPARAM) override { return IDCANCEL; }
    int OnPopupMenu(HMENU menu, UINT, int, int, HWND) override
    {
        popups++;
        lastPopupItems = GetMenuItemCount(menu);
        return popupAnswer;
    }
    // The path a file dialog answers ("" cancels it), and the dialogs asked.
    std::string fileAnswer;
    int fileDialogs = 0;
    bool OnFileDialog(OPENFILENAMEA* ofn, bool) override
    {
        fileDialogs++;
        if (fileAnswer.empty() || fileAnswer.size() >= ofn->nMaxFile)
            return false;
        lstrcpynA(ofn->lpstrFile, fileAnswer.c_str(), (int)ofn->nMaxFile);
        return true;
    }
};
TestAnswerer& Answerer();
