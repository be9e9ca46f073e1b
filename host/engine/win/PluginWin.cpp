// The Windows side of CPlugin: the editor frame with its header, the program, editor and slot
// menus, the plug-in chooser and the program and bank file dialogs.
#include "common/BoundedText.h"
#include "common/win/UiSeam.h"
#include "host/engine/Globals.h"
#include "host/engine/HostShell.h"
#include "host/engine/Plugin.h"
#include "host/engine/PluginFrame.h"
#include "host/engine/win/GlobalsWin.h"
#include "host/engine/win/Settings.h"
#include "host/engine/win/TextWin.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Ties the template's only item to the GetDlgItem call in InitEditorWindow; both must use the same
// id.
constexpr int kEditorChildId = 1000;
// Room for the 23-pixel strip drawn from y = 3, with 4 pixels left below it; the plug-in's child
// window starts right under it.
constexpr int kHeaderHeight = 30;
// The frame of an editor that gives no rectangle.
constexpr int kDefaultEditorWidth = 400;
constexpr int kDefaultEditorHeight = 300;
// Limits the size a plug-in reports, so that a nonsense rectangle cannot produce a giant window.
constexpr int kMaxEditorSize = 8192;
// Program entries use the ids from 2000 up, so the limit keeps them within 2000 to 6095, clear of
// the small ids of the slot menu.
constexpr int kMaxMenuPrograms = 4096;

// TrackAtCursor returns these ids directly and no WM_COMMAND is sent. None may be 0, which means
// the menu was dismissed.
enum EditorMenuId {
    kLoadBank = 32965,
    kSaveBank = 32971,
    kSaveBankAs = 32972,
    kLoadPreset = 32967,
    kSavePreset = 32970,
    kSavePresetAs = 32973,
    kRenamePreset = 32975,
    kCopy = 33008,
    kPaste = 33009,
};

// Frames that are open, with their wrappers (GUI thread).
std::vector<CPlugin*>& OpenFrames()
{
    static std::vector<CPlugin*> frames;
    return frames;
}

// Finds the wrapper a window message belongs to. Null for a window not yet registered by
// WM_INITDIALOG and for one ForgetFrame has already dropped.
CPlugin* FrameOwner(HWND frame)
{
    for (CPlugin* p : OpenFrames())
        if (p->editorWindow == frame)
            return p;
    return nullptr;
}

// Where the frame stands is where the next frame opens, also after a restart: kept whenever a
// frame goes, however it goes (its close box, the strip's switch, an unload, the program's end).
void KeepFramePlacement(HWND frame)
{
    RECT r;
    // A minimized window reports a place far off the screen; storing that would open the next
    // frame out of sight.
    if (!frame || !IsWindow(frame) || IsIconic(frame) || !GetWindowRect(frame, &r))
        return;
    SaveWindowRect(frame, "Plugin", "Windows", r);
}

// Does nothing when the plug-in is not in the list, so it can be called for one without a frame.
void ForgetFrame(CPlugin* p)
{
    auto& frames = OpenFrames();
    frames.erase(std::remove(frames.begin(), frames.end(), p), frames.end());
}

// A refused plug-in (attached, not loaded) offers no programs and no editor.
bool Offered(const CPlugin* p)
{
    return p->effect && p->loaded.load();
}

// Bounds both the menus and the checks on their results. A negative count, or a plug-in that is
// not offered, gives 0, so no program can be picked.
int ProgramCount(CPlugin* p)
{
    if (!Offered(p) || p->effect->numPrograms < 0)
        return 0;
    return std::min(p->effect->numPrograms, kMaxMenuPrograms);
}

// TPM_RETURNCMD makes the call wait and return the chosen id, or 0 when the menu is dismissed.
int TrackAtCursor(HMENU menu, HWND owner)
{
    return UiTrackPopupMenuAtCursor(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_LEFTALIGN | TPM_TOPALIGN, owner);
}

// Ids depend on the program alone, column breaks also on firstPosition: with 3, program 5 gets id
// 2005 and asks for a break at position 8.
void AppendPrograms(CPlugin* p, HMENU menu, int firstPosition)
{
    int current = (int)p->Dispatch(effGetProgram, 0, 0, nullptr, 0.0f);
    int n = ProgramCount(p);
    for (int i = 0; i < n; ++i) {
        char name[kVstHostStringBuffer] = {};
        p->Dispatch(effGetProgramNameIndexed, i, 0, name, 0.0f);
        // A plug-in may fill the buffer to its end, so the terminator is forced before the name is
        // used as text.
        name[sizeof name - 1] = 0;
        UINT flags = MF_STRING | (i == current ? MF_CHECKED : 0u) |
                     (ProgramMenuBreakBefore(firstPosition + i) ? MF_MENUBARBREAK : 0u);
        AppendMenuA(menu, flags, 2000 + i, name);
    }
}

// The header strip: bitmap 307 holds one 23-pixel row per button state; programs without it
// (test hosts) get plain drawn buttons.
HDC HeaderBitmapDc()
{
    // Loaded once and kept until the program ends. The second flag remembers a failed attempt, so
    // that a missing bitmap is not looked up again at every paint.
    static HDC dc = nullptr;
    static bool tried = false;
    if (!tried) {
        tried = true;
        HBITMAP bitmap =
            (HBITMAP)LoadImageA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(307), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION);
        if (bitmap) {
            dc = CreateCompatibleDC(nullptr);
            SelectObject(dc, bitmap);
        }
    }
    return dc;
}

// Paints the whole header from headerButton and programName, with the bitmap or with drawn
// buttons. Both variants must keep the horizontal limits HeaderCommand uses: 63, 96 and 266.
void DrawHeader(CPlugin* p, HWND frame, HDC dc)
{
    RECT client;
    GetClientRect(frame, &client);
    RECT header{0, 0, client.right, kHeaderHeight};
    HBRUSH back = CreateSolidBrush(0x303030);
    FillRect(dc, &header, back);
    DeleteObject(back);
    HFONT font = CreateUiFont("Tahoma", 12, false);
    HGDIOBJ oldFont = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, 0xc0c0c0);
    // A value outside 0 to 4 is drawn as released, so the copy below never reads past the five
    // rows it expects.
    int state = p->headerButton >= 0 && p->headerButton <= 4 ? p->headerButton : 0;
    if (HDC skin = HeaderBitmapDc()) {
        // The state selects the row: state 2, the program name, copies from y = 46.
        BitBlt(dc, 3, 3, 302, 23, skin, 0, state * 23, SRCCOPY);
        RECT name{106, 7, 262, 26};
        DrawTextA(dc, p->programName, -1, &name, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
    } else {
        struct Button {
            int left, right, state;
            const char* text;
        } buttons[] = {{3, 62, 1, "MENU"}, {63, 95, 3, "<"}, {96, 265, 2, nullptr}, {266, 305, 4, ">"}};
        for (const Button& b : buttons) {
            RECT r{b.left, 3, b.right, 26};
            HBRUSH face = CreateSolidBrush(state == b.state ? 0x606060 : 0x464646);
            FillRect(dc, &r, face);
            DeleteObject(face);
            FrameRect(dc, &r, (HBRUSH)GetStockObject(BLACK_BRUSH));
            // The third button has no text of its own and shows the program name.
            DrawTextA(dc, b.text ? b.text : p->programName, -1, &r,
                      DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
        }
    }
    // A font still selected into a device context must not be deleted, so the old one goes back
    // first.
    SelectObject(dc, oldFont);
    DeleteObject(font);
}

// Runs the action under x: below 63 the editor menu, below 96 the previous program, below 266 the
// program menu, beyond that the next one. Menus and dialogs run their own message loop, so the
// frame may be gone when this returns; WM_LBUTTONDOWN checks for that.
void HeaderCommand(CPlugin* p, HWND frame, int x)
{
    if (!p->effect)
        return;
    if (x < 63) {
        int id = p->ShowEditorMenu();
        switch (id) {
        case kLoadBank:
            p->LoadFxbDialog();
            break;
        case kSaveBankAs:
            p->SaveFxbDialog();
            break;
        case kLoadPreset:
            p->LoadFxpDialog();
            break;
        case kSavePreset:
            p->SaveFxp();
            break;
        case kSavePresetAs:
            p->SaveFxpDialog();
            break;
        case kRenamePreset: {
            char name[512];
            CopyText(name, p->programName);
            char sent[kVstMaxProgNameLen];
            // Cancelling the question or a false from FrameRenameText leaves both the plug-in and
            // the host with the old name.
            if (GetHostShell()->AskPresetName("Preset Name", name, sizeof name) &&
                FrameRenameText(p->programName, name, sent, sizeof sent)) {
                // The plug-in and the host keep the same, cut name.
                p->Dispatch(effSetProgramName, 0, 0, sent, 0.0f);
                CopyText(p->programName, sent);
                GetHostShell()->UpdateToolWindowTitles(p);
            }
            break;
        }
        case kCopy:
            p->StoreState();
            break;
        case kPaste:
            p->RecallState();
            break;
        }
    } else if (x < 96) {
        // The current program is asked from the plug-in each time, since it may have changed it
        // itself. A negative result means there is no program to step to.
        int n = FrameStepProgram((int)p->Dispatch(effGetProgram, 0, 0, nullptr, 0.0f), -1, ProgramCount(p));
        if (n >= 0)
            p->SetProgram(n);
    } else if (x < 266) {
        int id = p->ShowProgramMenu(frame);
        // A dismissed menu gives 0 and fails the first test. The count is taken again because the
        // plug-in may have changed while the menu was open.
        if (id >= 2000 && id - 2000 < ProgramCount(p))
            p->SetProgram(id - 2000);
    } else {
        int n = FrameStepProgram((int)p->Dispatch(effGetProgram, 0, 0, nullptr, 0.0f), 1, ProgramCount(p));
        if (n >= 0)
            p->SetProgram(n);
    }
}

// The dialog procedure of every editor frame. The first message that matters, WM_INITDIALOG, gets
// its plug-in from the pending pointer OpenEditor set; later ones look it up through FrameOwner.
// TRUE means handled, FALSE leaves the message to the dialog manager.
INT_PTR CALLBACK PluginFrameWndProc(HWND hwnd, UINT msg, WPARAM, LPARAM lParam)
{
    if (msg == WM_INITDIALOG) {
        CPlugin* p = GetPendingEditorPlugin();
        if (!p)
            return TRUE;
        // The handle and the list entry must stand before InitEditorWindow, which reads the handle
        // and shows the frame: painting finds its plug-in through them.
        p->editorWindow = hwnd;
        OpenFrames().push_back(p);
        p->InitEditorWindow();
        return TRUE;
    }
    CPlugin* p = FrameOwner(hwnd);
    // Messages sent before WM_INITDIALOG or during DestroyEditorFrame have no owner and get the
    // default treatment.
    if (!p)
        return FALSE;
    switch (msg) {
    case WM_CLOSE: {
        // The shell hears of the closing first, while the plug-in still has its window;
        // CloseEditor then tears it down.
        GetHostShell()->EndBallLearn();
        GetHostShell()->EditorFrameClosed(p);
        KeepFramePlacement(hwnd);
        p->CloseEditor();
        return TRUE;
    }
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        // Valid only between BeginPaint and EndPaint, hence cleared again before the context is
        // released.
        p->headerDc = dc;
        DrawHeader(p, hwnd, dc);
        p->headerDc = nullptr;
        EndPaint(hwnd, &ps);
        return TRUE;
    }
    case WM_LBUTTONDOWN: {
        // The casts to short keep the sign of the packed coordinates.
        int x = (short)LOWORD(lParam), y = (short)HIWORD(lParam);
        int zone = FrameHeaderZone(x, y);
        if (zone == kFrameNone)
            return FALSE;
        p->headerButton = zone;
        InvalidateRect(hwnd, nullptr, FALSE);
        // Paints the pressed button now: HeaderCommand may stay inside a menu or dialog, and the
        // waiting repaint would come too late.
        UpdateWindow(hwnd);
        HeaderCommand(p, hwnd, x);
        // A popup swallows the release: the header shows released once the action is done.
        if (FrameOwner(hwnd) == p) {
            p->headerButton = 0;
            InvalidateRect(hwnd, nullptr, FALSE);
        }
        return TRUE;
    }
    case WM_LBUTTONUP:
        p->headerButton = 0;
        if (p->editorWindow == hwnd)
            InvalidateRect(hwnd, nullptr, FALSE);
        return TRUE;
    case WM_DESTROY:
        // Gone with the main window (the program's end), not through CloseEditor.
        KeepFramePlacement(hwnd);
        // Frames closed by DestroyEditorFrame do not get this far: ForgetFrame has run by then, so
        // FrameOwner found nothing above.
        return FALSE;
    }
    return FALSE;
}

// The frame: a modeless dialog with one child (id 1000) under a 30-pixel header.
std::vector<WORD> FrameTemplate()
{
    // Builds a DLGTEMPLATE in memory as a run of 16-bit words. Windows reads it by position, so
    // the order and number of the entries are fixed.
    std::vector<WORD> t;
    auto dword = [&t](DWORD v) {
        // Low word first, as a 32-bit value lies in memory on Windows.
        t.push_back(LOWORD(v));
        t.push_back(HIWORD(v));
    };
    // DS_SETFONT announces the font size and face name that follow the title; without the flag
    // they would be read as the start of the item.
    dword(WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | DS_SETFONT);
    dword(WS_EX_TOOLWINDOW);
    t.push_back(1);       // one item
    t.push_back(0);       // x
    t.push_back(0);       // y
    // The size is in dialog units and only provisional: InitEditorWindow sets the real one in
    // pixels.
    t.push_back(200);     // cx
    t.push_back(150);     // cy
    t.push_back(0);       // no menu
    t.push_back(0);       // default class
    t.push_back(0);       // empty title
    t.push_back(8);       // font size
    // Template strings are UTF-16 even for the ANSI create call; widening each character is enough
    // for plain ASCII.
    for (const char* c = "Tahoma"; *c; ++c)
        t.push_back((WORD)*c);
    t.push_back(0);
    // With this face name the header takes 20 words and needs no filler. A title or a name of
    // another length can make the count odd, and the item would then be misread.
    if (t.size() % 2)
        t.push_back(0); // DWORD alignment of the item
    dword(WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN);
    dword(0);
    t.push_back(0);
    t.push_back(20);
    t.push_back(200);
    t.push_back(120);
    t.push_back(kEditorChildId);
    // This mark says that a predefined class number follows instead of a class name.
    t.push_back(0xFFFF);
    t.push_back(0x0082); // static
    t.push_back(0);      // no text
    t.push_back(0);      // no creation data
    return t;
}

// Works on its own copy of the path and writes it back only after a choice, so a cancelled dialog
// leaves the caller's text unchanged. The path passed in must be terminated; it is the name the
// dialog offers first.
bool FileDialog(CPlugin* p, bool save, const char* title, const char* filter, const char* ext, char* path, size_t size)
{
    char file[260];
    CopyText(file, path);
    OPENFILENAMEA ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = GetMainHwnd();
    ofn.lpstrFilter = filter;
    ofn.lpstrFile = file;
    ofn.nMaxFile = sizeof file;
    ofn.lpstrTitle = title;
    ofn.lpstrDefExt = ext;
    ofn.Flags = save ? (OFN_PATHMUSTEXIST | OFN_OVERWRITEPROMPT) : (OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST);
    (void)p;
    bool ok = save ? UiGetSaveFileName(&ofn) : UiGetOpenFileName(&ofn);
    if (!ok)
        return false;
    file[sizeof file - 1] = 0;
    CopyText(path, size, file);
    return true;
}

// Pairs of label and pattern; the literal's own terminator supplies the second null that ends the
// list.
const char kPresetFilter[] = "Plugin Preset File (*.fxp)\0*.fxp\0All Files\0*.*\0";
const char kBankFilter[] = "Plugin Bank File (*.fxb)\0*.fxb\0All Files\0*.*\0";

} // namespace

// Opens at most one frame per plug-in, and only if it is offered and has an editor. If the
// creation fails before WM_INITDIALOG, editorWindow stays null and a later call can try again.
void CPlugin::OpenEditor()
{
    if (!Offered(this) || !(effect->flags & effFlagsHasEditor) || editorWindow)
        return;
    // WM_INITDIALOG arrives while the create call is still running, so the plug-in must be set
    // before it. It is cleared right after, so that no other dialog can pick it up.
    SetPendingEditorPlugin(this);
    static const std::vector<WORD> frame = FrameTemplate();
    CreateDialogIndirectParamA(GetModuleHandleA(nullptr), reinterpret_cast<LPCDLGTEMPLATEA>(frame.data()),
                               GetMainHwnd(), PluginFrameWndProc, 0);
    SetPendingEditorPlugin(nullptr);
}

// Called from WM_INITDIALOG. Opens the plug-in's editor in the child window, fits child and frame
// to the size it reports, and shows the frame only then, so it appears at its final size.
void CPlugin::InitEditorWindow()
{
    HWND frame = (HWND)editorWindow;
    if (!frame)
        return;
    HWND child = GetDlgItem(frame, kEditorChildId);
    SetWindowLongA(frame, GWL_STYLE, GetWindowLongA(frame, GWL_STYLE) & ~WS_THICKFRAME);
    // Opened before the size is asked, because some plug-ins know their rectangle only once the
    // editor exists.
    Dispatch(effEditOpen, 0, 0, child, 0.0f);
    // The plug-in sets this to a rectangle of its own, which is not freed here. It stays null when
    // the plug-in gives none, and the default size applies.
    ERect* rect = nullptr;
    Dispatch(effEditGetRect, 0, 0, &rect, 0.0f);
    int width = kDefaultEditorWidth, height = kDefaultEditorHeight;
    if (rect && rect->right > 0 && rect->bottom > 0) {
        width = std::min<int>(rect->right, kMaxEditorSize);
        height = std::min<int>(rect->bottom, kMaxEditorSize);
    }
    RECT outer, client;
    GetWindowRect(frame, &outer);
    GetClientRect(frame, &client);
    // Adds the border, which is the window size less the client size. If the window is 406 by 329
    // around a client area of 400 by 300, an editor of 400 by 300 needs 406 wide and 300 + 29 + 30
    // = 359 high.
    int frameWidth = width + (outer.right - outer.left) - client.right;
    int frameHeight = height + (outer.bottom - outer.top) - client.bottom + kHeaderHeight;
    RECT placed;
    RECT fallback{100, 100, 100 + frameWidth, 100 + frameHeight};
    LoadWindowRect(&placed, frame, "Plugin", "Windows", fallback);
    SetWindowPos(child, nullptr, 0, kHeaderHeight, width, height, SWP_NOZORDER);
    // Only the place comes from the stored rectangle: it may have been saved by another plug-in's
    // frame of a different size.
    SetWindowPos(frame, nullptr, placed.left, placed.top, frameWidth, frameHeight, SWP_NOZORDER);
    ShowWindow(frame, SW_SHOW);
    Dispatch(effEditIdle, 0, 0, nullptr, 0.0f);
    char title[256];
    FormatText(title, "%s - %s", effectName, programName);
    SetWindowTextA(frame, title);
}

// Ends the editor while its child window still exists, as the plug-in has to remove its own
// windows from it, and only then destroys the frame. Does nothing when no frame is open.
void CPlugin::CloseEditor()
{
    HWND frame = (HWND)editorWindow;
    if (!frame)
        return;
    ShowWindow(frame, SW_HIDE);
    // The plug-in may already be detached while its frame still stands; the frame must go all the
    // same.
    if (effect)
        Dispatch(effEditClose, 0, 0, nullptr, 0.0f);
    DestroyEditorFrame();
}

// The place is read while the window exists. The list entry and the handle go before
// DestroyWindow, so messages sent during the destruction find no owner and a nested CloseEditor
// returns at once.
void CPlugin::DestroyEditorFrame()
{
    HWND frame = (HWND)editorWindow;
    KeepFramePlacement(frame);
    ForgetFrame(this);
    editorWindow = nullptr;
    if (frame)
        DestroyWindow(frame);
}

// Returns the chosen id, 2000 plus the program, or 0 when dismissed or when the plug-in is not
// offered. The caller does the switching.
int CPlugin::ShowProgramMenu(void* owner)
{
    if (!Offered(this))
        return 0;
    HMENU menu = CreatePopupMenu();
    AppendPrograms(this, menu, 0);
    int id = TrackAtCursor(menu, (HWND)owner);
    DestroyMenu(menu);
    return id;
}

// Only returns the chosen id; HeaderCommand carries it out.
int CPlugin::ShowEditorMenu()
{
    HMENU menu = CreatePopupMenu();
    AppendMenuA(menu, MF_STRING, kLoadBank, "Load Bank ...");
    AppendMenuA(menu, MF_STRING, kSaveBankAs, "Save Bank As ...");
    AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuA(menu, MF_STRING, kLoadPreset, "Load Preset ...");
    // Saving without a question needs a known file, so the entry is grey until a preset path is
    // set.
    AppendMenuA(menu, MF_STRING | (fxpPath[0] ? 0u : MF_GRAYED), kSavePreset, "Save Preset");
    AppendMenuA(menu, MF_STRING, kSavePresetAs, "Save Preset As ...");
    AppendMenuA(menu, MF_STRING, kRenamePreset, "Rename Preset ...");
    AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuA(menu, MF_STRING, kCopy, "Copy");
    // Grey until there is a kept state to recall.
    AppendMenuA(menu, MF_STRING | (keptState ? 0u : MF_GRAYED), kPaste, "Paste");
    int id = TrackAtCursor(menu, (HWND)editorWindow);
    DestroyMenu(menu);
    return id;
}

// The menu of an effect slot, which unlike the two above also carries out the choice. Ids 1 to 3
// are the slot's actions and those from 2000 up its programs; 0, a dismissed menu, matches no
// branch.
void CPlugin::ShowSlotMenu(void* owner, bool isSendSlot, CInstrument* strip, int insertNumber)
{
    HMENU menu = CreatePopupMenu();
    // A refused plug-in can only be removed; so can one a document named that did not load.
    AppendMenuA(menu, MF_STRING, 1, isSendSlot ? "Select Master Effect Plugin..." : "Select Insert Effect Plugin...");
    AppendMenuA(menu, MF_STRING | (Offered(this) ? 0u : MF_GRAYED), 2, "Edit...");
    AppendMenuA(menu, MF_STRING | (effect || path[0] ? 0u : MF_GRAYED), 3, "Remove");
    if (Offered(this)) {
        AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
        AppendPrograms(this, menu, 3);
    }
    int id = TrackAtCursor(menu, (HWND)owner);
    DestroyMenu(menu);
    // Balls reach a strip's own inserts only, never the master effects its send slots show.
    CInstrument* ballStrip = isSendSlot ? nullptr : strip;
    if (id == 1)
        SelectPlugin(this, true, nullptr, ballStrip, insertNumber);
    else if (id == 2)
        OpenEditor();
    else if (id == 3) {
        // The emptied slot names no plug-in any more, and no ball names its parameters.
        Unload();
        // Cleared after Unload, because a path left behind would keep Remove enabled for an empty
        // slot.
        path[0] = 0;
        DropBallAssignments(ballStrip, insertNumber);
    }
    else if (id >= 2000 && id - 2000 < ProgramCount(this))
        SetProgram(id - 2000);
}

void CPlugin::LoadFxpDialog()
{
    char file[260];
    // The dialog gets a copy, so fxpPath keeps the last accepted file if the user cancels or the
    // load fails.
    CopyText(file, fxpPath);
    if (FileDialog(this, false, "Choose the Preset file", kPresetFilter, "fxp", file, sizeof file))
        LoadFxpFile(file); // remembers the path only when the file was accepted
}

void CPlugin::SaveFxpDialog()
{
    char file[260];
    CopyText(file, fxpPath);
    if (!FileDialog(this, true, "Choose the Preset file", kPresetFilter, "fxp", file, sizeof file))
        return;
    // Setting this path is also what enables Save Preset in the editor menu.
    CopyText(fxpPath, file);
    SaveFxpFile(file);
}

void CPlugin::LoadFxbDialog()
{
    char file[260];
    CopyText(file, fxbPath);
    if (!FileDialog(this, false, "Choose the Bank file", kBankFilter, "fxb", file, sizeof file))
        return;
    LoadFxbFile(file);
    // Selected after the load, so that it acts on the new bank's programs; the titles are
    // refreshed last, after the switch.
    SetProgram(0);
    GetHostShell()->UpdateToolWindowTitles(this);
}

void CPlugin::SaveFxbDialog()
{
    char file[260];
    CopyText(file, fxbPath);
    if (!FileDialog(this, true, "Choose the Bank file", kBankFilter, "fxb", file, sizeof file))
        return;
    CopyText(fxbPath, file);
    SaveFxbFile(file);
}

// Returns 1 with the path in out, 0 when the menu is dismissed, and -1 when the file dialog is
// cancelled or the entry gives no usable path. Unless the result is 1, out is empty.
int ChoosePluginPath(bool isEffect, char* out, size_t outSize)
{
    CopyText(out, outSize, "");
    const std::vector<std::string>* names = GetHostShell()->ScannedPlugins(isEffect);
    HMENU menu = CreatePopupMenu();
    AppendMenuA(menu, MF_STRING, 8192, "Load Plugin...");
    AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
    // The list may be null, which leaves only the file entry. Name i gets id 4096 + i, so ids up
    // to 8191 are free for names below the file entry's 8192.
    for (size_t i = 0; names && i < names->size(); ++i)
        AppendMenuA(menu, MF_STRING, 4096 + (UINT)i, (*names)[i].c_str());
    int id = TrackAtCursor(menu, GetMainHwnd());
    DestroyMenu(menu);
    if (id == 0)
        return 0;
    if (id == 8192) {
        // Instruments and effects remember their last folder separately.
        const char* setting = isEffect ? "EffectDir" : "PluginDir";
        char folder[260];
        SettingsReadString("Settings", setting, folder);
        char file[260] = "";
        OPENFILENAMEA ofn{};
        ofn.lStructSize = sizeof ofn;
        ofn.hwndOwner = GetMainHwnd();
        ofn.lpstrFilter = "VST Dll (*.dll)\0*.dll\0";
        ofn.lpstrFile = file;
        ofn.nMaxFile = sizeof file;
        ofn.lpstrInitialDir = folder[0] ? folder : nullptr;
        ofn.lpstrTitle = "Choose the VST Plugin Dll";
        ofn.lpstrDefExt = "dll";
        ofn.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST;
        if (!UiGetOpenFileName(&ofn))
            return -1;
        file[sizeof file - 1] = 0;
        char chosenFolder[260];
        GetDirectoryPart(file, chosenFolder);
        SettingsWriteString("Settings", setting, chosenFolder);
        CopyText(out, outSize, file);
        return 1;
    }
    size_t n = (size_t)(id - 4096);
    // The id is checked first: below 4096 the subtraction would have wrapped to a huge index.
    if (id < 4096 || !names || n >= names->size())
        return -1;
    char path[260];
    int len = FormatText(path, "%s%s.dll", isEffect ? GetPluginEffectsDir() : GetPluginInstrumentsDir(),
                         (*names)[n].c_str());
    // A length of 259 is refused along with longer ones, since a text cut to the buffer would have
    // just that length; 258 is the longest accepted.
    if ((size_t)len + 1 >= sizeof path)
        return -1; // would not fit: never load a cut path
    CopyText(out, outSize, path);
    return 1;
}

// Not counted or nested: each call sets the cursor outright, so one call with false ends any
// number of waits.
void SetPluginWaitCursor(bool wait)
{
    SetCursor(LoadCursor(nullptr, wait ? IDC_WAIT : IDC_ARROW));
}

void HostPlatformMessage(const char* text, const char* caption)
{
    UiMessageBox(nullptr, text, caption, MB_OK);
}

bool HostPlatformAskYesNo(const char* text, const char* caption)
{
    // No is the default button, so a hasty Enter declines; any answer but Yes counts as no.
    return UiMessageBox(nullptr, text, caption, MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) == IDYES;
}
