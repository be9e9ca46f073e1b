// Every message box, modal dialog, popup menu and file dialog goes through here, so that a
// test can answer them. Without an answerer the real Windows calls run, except in a headless
// run (environment variable KOVA_HEADLESS_UI set), where each call returns its "cancel"
// answer at once and is reported on stderr: no box can hang a test run. A headless run of the
// whole program is scripted through the file that KOVA_UI_SCRIPT names: each line answers the
// next question of its kind and is then taken out of the file ("open PATH", "save PATH",
// "menu ID", "box ID", "dialog ID", "box show" and "dialog show" for the real box or dialog); a
// question with no line of its kind gets its cancel answer.
// A "menu" answer that is not a number names the item by its text, submenus searched too.
// Every question of a headless run is also appended to the file KOVA_UI_LOG names, if any.
#pragma once

#include <windows.h>
#include <commdlg.h>

#include <string>

class IUiAnswerer {
public:
    virtual ~IUiAnswerer() = default;
    virtual int OnMessageBox(HWND owner, const char* text, const char* caption, UINT type) = 0;
    // templateName is a resource name or MAKEINTRESOURCE id.
    virtual INT_PTR OnDialog(HINSTANCE instance, const char* templateName, HWND parent, DLGPROC proc,
                             LPARAM param) = 0;
    // The chosen command id, 0 for none.
    virtual int OnPopupMenu(HMENU menu, UINT flags, int x, int y, HWND owner) = 0;
    // Fills ofn->lpstrFile and returns true, or returns false for a cancelled dialog.
    virtual bool OnFileDialog(OPENFILENAMEA* ofn, bool save) = 0;
    // A document or web page the shell would open: -1 leaves it to the real call; otherwise
    // nothing is opened and the answer stands for the result (1 opened, 0 no program opened it).
    virtual int OnShellOpen(const char*) { return -1; }
};

// The answerer in force (null: the real dialogs). Returns the previous one. A program may also
// export `extern "C" IUiAnswerer* KovaUiProcessAnswerer()`: the seams of every module of the
// process without an answerer of their own (plug-in DLLs) then ask it.
IUiAnswerer* UiSetAnswerer(IUiAnswerer* answerer);
bool UiIsHeadless();
// A line for the run's log, after "log: ": stderr, and the file KOVA_UI_LOG names, if any.
void UiLog(const char* line);

int UiMessageBox(HWND owner, const char* text, const char* caption, UINT type);
INT_PTR UiDialogBoxParam(HINSTANCE instance, const char* templateName, HWND parent, DLGPROC proc, LPARAM param);
// TrackPopupMenu with TPM_RETURNCMD: the chosen command id, 0 for none.
int UiTrackPopupMenu(HMENU menu, UINT flags, int x, int y, HWND owner);
// The same at the pointer, the owner (if any) brought to the foreground first so that the menu
// closes when the user clicks elsewhere.
int UiTrackPopupMenuAtCursor(HMENU menu, UINT flags, HWND owner);
// Opens a document or web page with the program the user chose for it (not in a headless run).
// False when nothing opened it: no program for its kind, a missing file, a headless run.
bool UiShellOpen(HWND owner, const char* target);
bool UiGetOpenFileName(OPENFILENAMEA* ofn);
bool UiGetSaveFileName(OPENFILENAMEA* ofn);

// The first line of a headless run's script for this kind of question ("open", "save", "menu",
// "box", "dialog"), taken out of the script and logged with what was asked; false, and the
// question logged as unanswered, when there is none.
bool UiScriptedAnswer(const char* kind, const char* what, const char* text, std::string& answer);

// The answer a headless run gives a message box of this type.
int UiCancelAnswer(UINT type);
