// The strip's window-system side: its icon, its editor frame, the load popup and the strip menu.
#include <windows.h>

#include "common/BoundedText.h"
#include "common/win/UiSeam.h"
#include "host/engine/Audio.h"
#include "host/engine/Globals.h"
#include "host/engine/LoopCreatorDialog.h"
#include "host/engine/Plugin.h"
#include "host/engine/win/GlobalsWin.h"
#include "host/engine/win/TextWin.h"
#include "host/model/Instrument.h"
#include "host/model/StripPlatform.h"
#include "host/model/win/StripMenuWin.h"

namespace {

constexpr int kProgramNameItem = 1051;

// TPM_RETURNCMD asks for the chosen id as the result and TPM_NONOTIFY keeps menu messages from the
// owner, so the callers act on the returned number.
int TrackAtCursor(HMENU menu, HWND owner)
{
    return UiTrackPopupMenuAtCursor(menu, TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON | TPM_LEFTALIGN | TPM_TOPALIGN,
                                    owner);
}

} // namespace

// The caller owns the returned menu and must destroy it; the submenus are attached with MF_POPUP,
// so they go with it. The two vectors receive the file entries' paths and must outlive the
// tracking, because the menu itself reports only an id.
HMENU BuildStripMenu(CInstrument* strip, std::vector<std::string>& instrumentFiles,
                     std::vector<std::string>& patternFiles)
{
    // Cleared first so that no path from an earlier menu is left to be matched with an id of this
    // one.
    instrumentFiles.clear();
    patternFiles.clear();
    HMENU menu = CreatePopupMenu();
    HMENU instrument = CreatePopupMenu();
    AppendMenuA(instrument, MF_STRING, CInstrument::kMenuReset, "Reset Instrument");
    AppendMenuA(instrument, MF_STRING, CInstrument::kMenuLoadInstrument, "Load Instrument...");
    AppendMenuA(instrument, MF_STRING, CInstrument::kMenuSaveInstrument, "Save Instrument As...");
    AppendMenuA(instrument, MF_SEPARATOR, 0, nullptr);
    AppendFolderMenu(instrument, GetInstrumentsDir(), nullptr, instrumentFiles, CInstrument::kMenuInstrumentFileBase,
                 CInstrument::kMenuInstrumentFileLast);
    AppendMenuA(menu, MF_POPUP | MF_STRING, (UINT_PTR)instrument, "Instrument");
    AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);

    HMENU pattern = CreatePopupMenu();
    AppendMenuA(pattern, MF_STRING, CInstrument::kMenuLoadPattern, "Load Pattern...");
    AppendMenuA(pattern, MF_STRING, CInstrument::kMenuSavePattern, "Save Pattern As ...");
    AppendMenuA(pattern, MF_SEPARATOR, 0, nullptr);
    AppendFolderMenu(pattern, GetPatternsDir(), "ptn", patternFiles, CInstrument::kMenuPatternFileBase,
                 CInstrument::kMenuPatternFileLast);
    AppendMenuA(menu, MF_POPUP | MF_STRING, (UINT_PTR)pattern, "Pattern");
    AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);

    // The loop creator starts on all patterns or on one.
    HMENU loops = CreatePopupMenu();
    AppendMenuA(loops, MF_STRING, CInstrument::kMenuLoopCreatorFirst, "All Patterns...");
    // The offset from the first id is the pattern number: offset 0 is all patterns, offset 3 is
    // "Pattern 3...". Pattern numbers therefore start at 1 here.
    for (int n = 1; n <= kPatternCount; ++n) {
        char text[32];
        FormatText(text, "Pattern %i...", n);
        AppendMenuA(loops, MF_STRING, (UINT_PTR)(CInstrument::kMenuLoopCreatorFirst + n), text);
    }
    AppendMenuA(menu, MF_POPUP | MF_STRING, (UINT_PTR)loops, "Loop Creator");
    AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);

    AppendMenuA(menu, MF_STRING, CInstrument::kMenuSelectPlugin, "Select Plugin");
    AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
    CAudio* audio = GetAudio();
    // Moves that would leave the list are greyed. With 3 strips, position 0 greys Move Up and
    // position 2 greys Move Down (2 + 1 >= 3). A negative position greys both, and without an
    // audio object the count is 0, so Move Down is grey at every position.
    int at = strip->ConsoleIndex();
    int count = audio ? (int)audio->instruments.size() : 0;
    AppendMenuA(menu, MF_STRING | (at <= 0 ? MF_GRAYED : 0u), CInstrument::kMenuMoveUp, "Move Up");
    AppendMenuA(menu, MF_STRING | (at < 0 || at + 1 >= count ? MF_GRAYED : 0u), CInstrument::kMenuMoveDown,
                "Move Down");
    AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuA(menu, MF_STRING, CInstrument::kMenuRemove, "Remove Instrument");
    return menu;
}

int TrackStripMenu(CInstrument* strip, std::vector<std::string>& instrumentFiles,
                   std::vector<std::string>& patternFiles)
{
    HMENU menu = BuildStripMenu(strip, instrumentFiles, patternFiles);
    int id = TrackAtCursor(menu, strip->hostWnd);
    // The menu can go before the id is acted on: the paths are in the caller's vectors, not in the
    // menu.
    DestroyMenu(menu);
    return id;
}

// Shows the instruments folder alone as a popup. It returns false and leaves path untouched when
// no file was chosen.
bool ChooseInstrumentFromFolder(CInstrument* strip, std::string& path)
{
    HMENU menu = CreatePopupMenu();
    std::vector<std::string> files;
    AppendFolderMenu(menu, GetInstrumentsDir(), nullptr, files, 0, 0x7fff);
    int id = TrackAtCursor(menu, strip->hostWnd);
    DestroyMenu(menu);
    // With base 0 the file ids count from 1, since 0 is what tracking returns for a dismissed
    // menu. Id 1 picks files[0], and an id above files.size() is refused.
    if (id < 1 || (size_t)id > files.size())
        return false;
    path = files[(size_t)id - 1];
    return true;
}

void RunStripLoopCreator(CInstrument* strip, int loop)
{
    RunLoopCreator(strip, loop, true);
}

// Needs a non-null plugin, unlike the two functions that follow. A plugin without an editor window
// is left alone.
void ShowEditorFrame(CPlugin* plugin)
{
    HWND frame = static_cast<HWND>(plugin->editorWindow);
    if (!frame)
        return;
    // The name is written before the frame is shown, so the frame does not appear with an older
    // program name.
    SetDlgItemTextA(frame, kProgramNameItem, plugin->programName);
    ShowWindow(frame, SW_SHOW);
    // SWP_NOMOVE and SWP_NOSIZE make the four zeros ignored; only the stacking order changes.
    SetWindowPos(frame, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

void InvalidateEditorFrame(CPlugin* plugin)
{
    // Marks the whole client area for repainting, background included; the painting itself comes
    // with a later WM_PAINT.
    if (plugin && plugin->editorWindow)
        InvalidateRect(static_cast<HWND>(plugin->editorWindow), nullptr, TRUE);
}

void SetEditorFrameTitle(CPlugin* plugin, const char* name)
{
    if (!plugin || !plugin->editorWindow || !name)
        return;
    char title[512];
    // For name "Lead" and program "Bass 1" the title reads "Lead - Bass 1".
    FormatText(title, "%s - %s", name, plugin->programName);
    SetWindowTextA(static_cast<HWND>(plugin->editorWindow), title);
}

// The strip owns its icon handle. Nulling it after the destroy makes a second call harmless and
// lets UpdateIcon call this whether or not an icon exists.
void CInstrument::ReleaseIcon()
{
    if (icon)
        DestroyIcon(static_cast<HICON>(icon));
    icon = nullptr;
}

// Draws a 16 x 16 colour bitmap, either a piece of the numbered skin resource or the strip's
// number in white on black, joins it with a checkerboard mask into an icon, and replaces the old
// icon with it.
void CInstrument::UpdateIcon()
{
    // A number that names no bitmap gives the numbered icon.
    HBITMAP skin = nullptr;
    // A resource number has 16 bits, so the index may be at most 65305 (230 + 65305 = 65535); a
    // larger one would wrap to another resource. LoadImageA returns null for a missing bitmap,
    // which leads to the numbered icon as well.
    if (iconIndex >= 0 && iconIndex <= 0xffff - 230)
        skin = (HBITMAP)LoadImageA(GetInstance() ? GetInstance() : GetModuleHandleA(nullptr), MAKEINTRESOURCEA(230 + iconIndex), IMAGE_BITMAP, 0, 0,
                                   LR_CREATEDIBSECTION);
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    // Made compatible with the screen, not with dc: a new memory DC holds a monochrome bitmap, and
    // a bitmap compatible with it would have no colours.
    HBITMAP colourBitmap = CreateCompatibleBitmap(screen, 16, 16);
    HGDIOBJ old = SelectObject(dc, colourBitmap);
    if (skin) {
        HDC src = CreateCompatibleDC(screen);
        HGDIOBJ oldSrc = SelectObject(src, skin);
        // Copies the 16 x 16 piece whose top left corner is at (12, 3) in the skin.
        BitBlt(dc, 0, 0, 16, 16, src, 12, 3, SRCCOPY);
        // The skin must be out of the DC before DeleteObject, which fails on a selected bitmap.
        SelectObject(src, oldSrc);
        DeleteDC(src);
        DeleteObject(skin);
    } else {
        RECT r{0, 0, 16, 16};
        FillRect(dc, &r, (HBRUSH)GetStockObject(BLACK_BRUSH));
        HFONT font = CreateFontA(11, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, nullptr);
        HGDIOBJ oldFont = SelectObject(dc, font);
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, RGB(255, 255, 255));
        char number[16];
        // tag counts from 0 and the icon from 1: tag 0 shows "1".
        FormatText(number, "%i", tag + 1);
        DrawTextA(dc, number, -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        SelectObject(dc, oldFont);
        DeleteObject(font);
    }
    // Takes the colour bitmap out of the DC, so that it is free for CreateIconIndirect and for its
    // deletion.
    SelectObject(dc, old);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
    // The mask: 1 where x + y is odd, so the picture shows on every other pixel.
    WORD rows[16];
    for (int y = 0; y < 16; ++y)
        rows[y] = (WORD)(y % 2 ? 0xaaaa : 0x5555);
    // Monochrome rows are word aligned, most significant bit first; bytes in memory order.
    BYTE bits[32];
    for (int y = 0; y < 16; ++y) {
        bits[y * 2] = (BYTE)(rows[y] >> 8);
        bits[y * 2 + 1] = (BYTE)(rows[y] & 0xff);
    }
    // Where a mask bit is 0 the colour pixel replaces the screen; where it is 1 the pixel is
    // combined with what lies behind.
    HBITMAP mask = CreateBitmap(16, 16, 1, 1, bits);
    ICONINFO info{};
    info.fIcon = TRUE;
    info.hbmColor = colourBitmap;
    info.hbmMask = mask;
    HICON made = CreateIconIndirect(&info);
    // CreateIconIndirect copies both bitmaps, so these are still ours to delete.
    DeleteObject(colourBitmap);
    DeleteObject(mask);
    // The old icon goes only once the new one has been made. If that failed, made is null and the
    // strip is left without an icon.
    ReleaseIcon();
    icon = made;
}
