/*
 * Gives the sampler engine its Windows message box and a modeless progress window for MP3 reading,
 * and keeps the DLL loaded while the object lives. Opening stores the path and creates the dialog,
 * showing rebuilds the text from that path, and closing destroys the window. The destructor closes
 * the window before it gives up the module reference.
 */
#include "plugins/sampler/win/SamplerPlatformWin.h"

#include "common/BoundedText.h"
#include "common/win/UiSeam.h"
#include "plugins/readers/SampleReaders.h"
#include "plugins/sampler/resources/SamplerResources.h"

HINSTANCE SamplerModule()
{
    HMODULE module = nullptr;
    // The function's own address names the module; the count stays as it was, so callers have
    // nothing to release.
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCSTR>(&SamplerModule), &module);
    return module;
}

SamplerPlatformWin::SamplerPlatformWin()
{
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCSTR>(&SamplerModule),
                       &pinned);
}

SamplerPlatformWin::~SamplerPlatformWin()
{
    Mp3ProgressClose();
    if (pinned)
        FreeLibrary(pinned); // the host still holds its own reference while this code runs
}

void SamplerPlatformWin::ShowFormatError()
{
    UiMessageBox(nullptr, "No Compatible Format !", "KOVA Sampler", MB_OK);
}

void SamplerPlatformWin::Mp3ProgressOpen(const char* path)
{
    CopyText(progressPath, path ? path : "");
    if (progress)
        DestroyWindow(progress);
    progress =
        CreateDialogParamA(SamplerModule(), MAKEINTRESOURCEA(IDD_SAMPLER_MP3_PROGRESS), nullptr, nullptr, 0);
    if (progress)
        ShowWindow(progress, SW_SHOW);
}

void SamplerPlatformWin::Mp3ProgressShow(int dots)
{
    // Also covers a dialog that could not be created.
    if (!progress)
        return;
    char text[sampler::kMaxPathLength + 80];
    FormatMp3Progress(progressPath, dots, text, sizeof text);
    SetDlgItemTextA(progress, IDC_SAMPLER_MP3_TEXT, text);
    UpdateWindow(progress);
}

void SamplerPlatformWin::Mp3ProgressClose()
{
    if (progress)
        DestroyWindow(progress);
    progress = nullptr;
}
