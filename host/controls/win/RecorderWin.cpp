// The recorder panel's drawing and its file dialog.
#include "host/controls/win/Gdi.h"

#include "common/BoundedText.h"
#include "host/controls/ControlPlatform.h"
#include "host/controls/RecorderCtrl.h"
#include "host/engine/TextUtil.h"
#include "host/engine/win/GlobalsWin.h"
#include "host/engine/win/SaveFileDialog.h"
#include "host/engine/win/Settings.h"

void CRecorderCtrl::Draw()
{
    if (!backDC)
        return;
    if (panel.dc)
        BitBlt(backDC, absX, absY, width, height, panel.dc, 0, 0, SRCCOPY);
    else
        gdi::FillSolid(backDC, absX, absY, absX + width, absY + height, bgColour);
    // The caption is centred in a fixed box at the top left, whatever the panel's size.
    RECT r{absX, absY, absX + 120, absY + 14};
    gdi::Text(backDC, "RECORDER", r, font, 0xffffff, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
}

bool RecorderChooseFile(char* path, size_t pathSize)
{
    char folder[260];
    // Despite its key, the setting holds a folder: it is where the dialog starts.
    SettingsReadString("Settings", "Mp3File", folder);
    // NULs separate the filter's labels and patterns, and the literal's own closing NUL supplies
    // the second one that ends the list.
    if (!AskSaveFile(GetMainHwnd(), "Choose the MP3 or Wave file",
                     "MP3 File (*.mp3)\0*.mp3\0Wave File (*.wav)\0*.wav\0", "mp3", folder, path, pathSize))
        return false;
    // Saved after a successful choice, so cancelling keeps the old folder.
    SettingsWriteString("Settings", "Mp3File", GetDirectoryOfPath(path).c_str());
    return true;
}

void RecorderEncoderMissing()
{
    ShowEncoderMessage();
}
