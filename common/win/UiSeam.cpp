#include "common/win/UiSeam.h"

#include <shellapi.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace {
std::atomic<IUiAnswerer*> g_answerer{nullptr};

void ReportUnanswered(const char* what, const char* text)
{
    std::fprintf(stderr, "ui: unanswered %s: %s\n", what, text ? text : "");
    std::fflush(stderr);
}
} // namespace

IUiAnswerer* UiSetAnswerer(IUiAnswerer* answerer)
{
    return g_answerer.exchange(answerer);
}

// The answerer in force: this module's own, else the one a test program publishes for the
// whole process (the export "KovaUiProcessAnswerer" of the program), so that the seams of the
// DLLs it loads answer through it too.
static IUiAnswerer* CurrentAnswerer()
{
    if (IUiAnswerer* a = g_answerer.load())
        return a;
    using ProcessAnswerer = IUiAnswerer* (*)();
    static const ProcessAnswerer process = reinterpret_cast<ProcessAnswerer>(
        reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleA(nullptr), "KovaUiProcessAnswerer")));
    return process ? process() : nullptr;
}

bool UiIsHeadless()
{
    const char* v = std::getenv("KOVA_HEADLESS_UI");
    return v && *v && *v != '0';
}

int UiCancelAnswer(UINT type)
{
    switch (type & MB_TYPEMASK) {
    case MB_OK:
        return IDOK;
    case MB_YESNO:
        return IDNO;
    case MB_ABORTRETRYIGNORE:
        return IDABORT;
    default:
        return IDCANCEL;
    }
}

int UiMessageBox(HWND owner, const char* text, const char* caption, UINT type)
{
    if (IUiAnswerer* a = CurrentAnswerer())
        return a->OnMessageBox(owner, text, caption, type);
    if (UiIsHeadless()) {
        ReportUnanswered("message box", text);
        return UiCancelAnswer(type);
    }
    return MessageBoxA(owner, text, caption, type);
}

INT_PTR UiDialogBoxParam(HINSTANCE instance, const char* templateName, HWND parent, DLGPROC proc, LPARAM param)
{
    if (IUiAnswerer* a = CurrentAnswerer())
        return a->OnDialog(instance, templateName, parent, proc, param);
    if (UiIsHeadless()) {
        char id[32];
        std::snprintf(id, sizeof(id), "%u", (unsigned)(UINT_PTR)templateName);
        ReportUnanswered("dialog", IS_INTRESOURCE(templateName) ? id : templateName);
        return IDCANCEL;
    }
    return DialogBoxParamA(instance, templateName, parent, proc, param);
}

int UiTrackPopupMenu(HMENU menu, UINT flags, int x, int y, HWND owner)
{
    if (IUiAnswerer* a = CurrentAnswerer())
        return a->OnPopupMenu(menu, flags, x, y, owner);
    if (UiIsHeadless()) {
        ReportUnanswered("popup menu", "");
        return 0;
    }
    return (int)TrackPopupMenu(menu, flags | TPM_RETURNCMD, x, y, 0, owner, nullptr);
}

void UiShellOpen(HWND owner, const char* target)
{
    if (IUiAnswerer* a = CurrentAnswerer())
        if (a->OnShellOpen(target))
            return;
    // A headless run opens nothing outside the program.
    if (UiIsHeadless())
        return;
    ShellExecuteA(owner, nullptr, target, nullptr, nullptr, SW_SHOWMAXIMIZED);
}

static bool FileDialog(OPENFILENAMEA* ofn, bool save)
{
    if (IUiAnswerer* a = CurrentAnswerer())
        return a->OnFileDialog(ofn, save);
    if (UiIsHeadless()) {
        ReportUnanswered(save ? "save dialog" : "open dialog", ofn ? ofn->lpstrTitle : nullptr);
        return false;
    }
    return save ? GetSaveFileNameA(ofn) != FALSE : GetOpenFileNameA(ofn) != FALSE;
}

bool UiGetOpenFileName(OPENFILENAMEA* ofn)
{
    return FileDialog(ofn, false);
}

bool UiGetSaveFileName(OPENFILENAMEA* ofn)
{
    return FileDialog(ofn, true);
}
