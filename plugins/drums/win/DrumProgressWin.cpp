// The MP3 loading window: a modeless dialog whose one text shows the file and a row of dots.
#include <windows.h>

#include "plugins/drums/win/DrumProgressWin.h"
#include "plugins/drums/win/DrumResources.h"
#include "plugins/readers/SampleReaders.h"
#include "common/BoundedText.h"

namespace {

HMODULE ThisModule()
{
    // The address of a function in this module finds the plug-in's DLL; a null name would give the
    // host's program, which lacks the dialog resource. The reference count is unchanged, so
    // nothing needs freeing.
    HMODULE module = nullptr;
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCSTR>(&CreateDrumProgress), &module);
    return module;
}

INT_PTR CALLBACK NoProc(HWND, UINT, WPARAM, LPARAM)
{
    // FALSE leaves every message to the default dialog handling.
    return FALSE;
}

class DrumProgressWin : public Mp3Progress {
  public:
    explicit DrumProgressWin(const char* path)
    {
        CopyText(file, path);
        window = CreateDialogParamA(ThisModule(), MAKEINTRESOURCEA(IDD_DRUM_PROGRESS), nullptr, NoProc, 0);
        // Shown without taking the focus from the host.
        if (window)
            ShowWindow(window, SW_SHOWNOACTIVATE);
    }
    ~DrumProgressWin() override
    {
        if (window)
            DestroyWindow(window);
    }
    void Show(int dots) override
    {
        // Without a window, loading simply goes on unseen.
        if (!window)
            return;
        char text[400];
        FormatMp3Progress(file, dots, text, sizeof text);
        SetDlgItemTextA(window, IDC_DRUM_PROGRESS_TEXT, text);
        // Paints at once, without waiting for a message loop.
        UpdateWindow(window);
    }

  private:
    char file[512] = {};
    HWND window = nullptr;
};

} // namespace

// The caller owns the result; deleting it closes the window.
Mp3Progress* CreateDrumProgress(const char* path)
{
    return new DrumProgressWin(path);
}
