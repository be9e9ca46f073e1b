// The Windows side of the offline renders: the file dialog of the render to file, the loop
// creator's dialog and its run from the strip menu, and the encoder message.
#include <windows.h>
#include <commdlg.h>
#include <shellapi.h>

#include <cstdlib>
#include <cstring>

#include "common/BoundedText.h"
#include "common/win/UiSeam.h"
#include "host/engine/Audio.h"
#include "host/engine/Lame.h"
#include "host/engine/LoopCreatorDialog.h"
#include "host/engine/TextUtil.h"
#include "host/engine/win/GlobalsWin.h"
#include "host/engine/win/SaveFileDialog.h"
#include "host/engine/win/Settings.h"
#include "host/engine/win/TextWin.h"
#include "host/model/Instrument.h"

namespace {

const char kCaption[] = "KovaStudio";

// Shows the wait cursor for as long as the object lives. It restores the arrow, not the cursor
// that was there before, so its scope should end before any message box opens.
class CCursor {
public:
    CCursor() { SetCursor(LoadCursor(nullptr, IDC_WAIT)); }
    ~CCursor() { SetCursor(LoadCursor(nullptr, IDC_ARROW)); }
};

std::string FolderOf(const char* path)
{
    return GetDirectoryOfPath(path ? path : "");
}

void SetItemInt(HWND dlg, int id, int value)
{
    char text[32];
    FormatText(text, "%i", value);
    SetDlgItemTextA(dlg, id, text);
}

// Takes the raw text, cut to each field's size; ValidateLoopCreatorFields judges it later, and
// only for OK.
void ReadFields(HWND dlg, LoopCreatorFields& f)
{
    GetDlgItemTextA(dlg, kLoopDlgBankPath, f.bankPath, sizeof f.bankPath);
    GetDlgItemTextA(dlg, kLoopDlgProgram, f.program, sizeof f.program);
    GetDlgItemTextA(dlg, kLoopDlgLoop, f.loop, sizeof f.loop);
    GetDlgItemTextA(dlg, kLoopDlgMp3Offset, f.mp3Offset, sizeof f.mp3Offset);
    GetDlgItemTextA(dlg, kLoopDlgMp3Correction, f.mp3Correction, sizeof f.mp3Correction);
}

// Shared by OK and Cancel, so the texts may be unvalidated: atoi stores 0 for one that does not
// start with a number. Program and loop are left out because only OK keeps them.
void StoreDialogSettings(HWND dlg, const LoopCreatorFields& f)
{
    SaveWindowPlacement(dlg, "LoopCreator", "Windows");
    SettingsWriteString("LoopCreator", "FxbFile", f.bankPath);
    SettingsWriteInt("LoopCreator", "Mp3Offset", std::atoi(f.mp3Offset));
    SettingsWriteInt("LoopCreator", "Mp3Correction", std::atoi(f.mp3Correction));
}

void ChooseBankFile(HWND dlg)
{
    char path[260] = {};
    GetDlgItemTextA(dlg, kLoopDlgBankPath, path, sizeof path);
    if (AskSaveFile(dlg, "Choose the FXB file", "Kova FXB File (*.fxb)\0*.fxb\0", "fxb", nullptr, path, sizeof path))
        SetDlgItemTextA(dlg, kLoopDlgBankPath, path);
}

} // namespace

// The path is input and output: it must hold a terminated string on entry, which the dialog offers
// as the file name. The filter is a list of null-separated pairs ended by an empty string; the
// callers' literals get that second null from their own terminator.
bool AskSaveFile(HWND owner, const char* title, const char* filter, const char* defaultExt, const char* folder,
                 char* path, size_t pathSize)
{
    OPENFILENAMEA ofn = {};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = owner;
    ofn.lpstrFilter = filter;
    ofn.lpstrFile = path;
    ofn.nMaxFile = (DWORD)pathSize;
    // Null, not an empty string, leaves the choice of the starting folder to Windows.
    ofn.lpstrInitialDir = folder && *folder ? folder : nullptr;
    ofn.lpstrTitle = title;
    ofn.lpstrDefExt = defaultExt;
    ofn.Flags = OFN_EXPLORER | OFN_PATHMUSTEXIST | OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY;
    return UiGetSaveFileName(&ofn);
}

void ShowEncoderMessage()
{
    char text[512];
    LoadLocalizedString(text, 139);
    // Without the localized text the English one is shown, so the question is never blank.
    if (!*text)
        CopyText(text, "To make this recording in MP3 format, the software needs the dll lame_enc.dll. \r\n"
                       "Would you download it ?");
    if (UiMessageBox(nullptr, text, kCaption, MB_YESNO | MB_TOPMOST) != IDYES)
        return;
    char page[260];
    SettingsReadString("Settings", "Mp3EncoderPage", page);
    // The open verb starts whatever file or program it is given, so a setting that IsHttpAddress
    // does not accept is replaced by the default page.
    const char* address = IsHttpAddress(page) ? page : kDefaultEncoderPage;
    ShellExecuteA(nullptr, "open", address, nullptr, nullptr, SW_SHOWNORMAL);
}

void CAudio::RenderToFile()
{
    if (instruments.empty())
        return;
    char path[260] = {};
    char folder[260];
    SettingsReadString("Settings", "LoopsDir", folder);
    if (!AskSaveFile(GetMainHwnd(), "Choose the Audio file", "WAVE (*.wav)\0*.wav\0", "wav", folder, path,
                     sizeof path))
        return;
    // Stored before the render, so the next dialog starts in this folder even if the render fails.
    SettingsWriteString("Settings", "LoopsDir", FolderOf(path).c_str());
    int result;
    {
        // The block ends the wait cursor before the encoder message can appear.
        CCursor wait;
        result = RenderToFilePath(path);
    }
    // Only -2 leads to a message here; every other result ends silently.
    if (result == -2)
        ShowEncoderMessage();
}

// The settings carry the values between this dialog and RunLoopCreator: OK writes them, and
// RunLoopCreator reads them back once the dialog has closed. WM_INITDIALOG fills the fields from
// the same keys.
INT_PTR CALLBACK LoopCreatorDlgProc(HWND dlg, UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG: {
        char bank[260];
        SettingsReadString("LoopCreator", "FxbFile", bank);
        SetDlgItemTextA(dlg, kLoopDlgBankPath, bank);
        HWND program = GetDlgItem(dlg, kLoopDlgProgram);
        HWND loop = GetDlgItem(dlg, kLoopDlgLoop);
        char text[8];
        for (int i = 1; i <= 8; ++i) {
            FormatText(text, "%i", i);
            SendMessageA(program, CB_ADDSTRING, 0, (LPARAM)text);
        }
        SendMessageA(loop, CB_ADDSTRING, 0, (LPARAM) "ALL");
        for (int i = 1; i <= 16; ++i) {
            FormatText(text, "%i", i);
            SendMessageA(loop, CB_ADDSTRING, 0, (LPARAM)text);
        }
        int preset = SettingsReadInt("LoopCreator", "Preset", 0);
        // The setting counts from 0 and the list from 1: a stored 3 shows as 4. Anything outside 0
        // to 7 shows program 1.
        SetItemInt(dlg, kLoopDlgProgram, preset >= 0 && preset < 8 ? preset + 1 : 1);
        int l = SettingsReadInt("LoopCreator", "Loop", 0);
        // Loops are stored as shown, 1 to 16; 0 and any value out of range select ALL.
        if (l >= 1 && l <= 16)
            SetItemInt(dlg, kLoopDlgLoop, l);
        else
            SetDlgItemTextA(dlg, kLoopDlgLoop, "ALL");
        SetItemInt(dlg, kLoopDlgMp3Offset, SettingsReadInt("LoopCreator", "Mp3Offset", 13500));
        SetItemInt(dlg, kLoopDlgMp3Correction, SettingsReadInt("LoopCreator", "Mp3Correction", 1150));
        RECT r;
        // Only the stored place: the dialog keeps its own size.
        if (RestoreWindowPlacement(&r, nullptr, "LoopCreator", "Windows"))
            SetWindowPos(dlg, GetMainHwnd(), r.left, r.top, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
        return TRUE;
    }
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case kLoopDlgChooseBank:
            ChooseBankFile(dlg);
            return TRUE;
        case IDOK: {
            LoopCreatorFields f = {};
            ReadFields(dlg, f);
            LoopCreatorValues v;
            // The values in v are used only when no problem is returned.
            const char* problem = ValidateLoopCreatorFields(f, &v);
            if (problem) {
                // Bad values keep the dialog open.
                UiMessageBox(dlg, problem, kCaption, MB_OK | MB_ICONWARNING);
                return TRUE;
            }
            // Program and loop come from the validated values, while StoreDialogSettings takes the
            // remaining fields from the text. All are written before EndDialog, since
            // RunLoopCreator reads them next.
            SettingsWriteInt("LoopCreator", "Preset", v.program);
            SettingsWriteInt("LoopCreator", "Loop", v.loop);
            StoreDialogSettings(dlg, f);
            EndDialog(dlg, IDOK);
            return TRUE;
        }
        // Cancel still keeps the bank path, the two MP3 numbers and the window's place, but not
        // the program and loop.
        case IDCANCEL: {
            LoopCreatorFields f = {};
            ReadFields(dlg, f);
            StoreDialogSettings(dlg, f);
            EndDialog(dlg, IDCANCEL);
            return TRUE;
        }
        }
        break;
    }
    return FALSE;
}

// Runs the dialog, then the render, for one strip. Returns 0 when the dialog is not confirmed,
// otherwise the result of CreateLoops, so the caller also learns of failures that get no message
// here.
int RunLoopCreator(CInstrument* strip, int32_t loop, bool mp3)
{
    CAudio* audio = GetAudio();
    if (!audio || !strip)
        return CAudio::kLoopsBadArguments;
    // Written first so that the dialog opens on the loop picked in the menu. The user may change
    // it there, which is why it is read again below instead of using the parameter.
    SettingsWriteInt("LoopCreator", "Loop", loop);
    if (UiDialogBoxParam(GetInstance(), MAKEINTRESOURCEA(kLoopCreatorDialog), GetMainHwnd(), LoopCreatorDlgProc, 0) !=
        IDOK)
        return 0;
    char bank[260];
    SettingsReadString("LoopCreator", "FxbFile", bank);
    int result;
    {
        // As in RenderToFile, the arrow is back before any of the messages below.
        CCursor wait;
        result = audio->CreateLoops(strip, SettingsReadInt("LoopCreator", "Loop", 0),
                                    SettingsReadInt("LoopCreator", "Preset", 0), bank, mp3,
                                    SettingsReadInt("LoopCreator", "Mp3Offset", 13500),
                                    SettingsReadInt("LoopCreator", "Mp3Correction", 1150));
    }
    if (result == CAudio::kLoopsNoEncoder)
        ShowEncoderMessage();
    else if (result == CAudio::kLoopsNotABank)
        UiMessageBox(GetMainHwnd(), "No Compatible File !", kCaption, MB_OK | MB_TOPMOST);
    else if (result == CAudio::kLoopsBadPath)
        UiMessageBox(GetMainHwnd(), "The bank's name is empty or too long for its loop files.", kCaption,
                     MB_OK | MB_TOPMOST);
    return result;
}
