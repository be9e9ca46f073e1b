/*
 * Connects the editors with the Windows desktop: settings in the current user's registry, a folder
 * listing, the sample menu, file dialogs, the writing of wave files and the wait cursor. The
 * functions keep no state between calls. Failures come back as an empty text or list, zero or
 * false, while the registry writers report nothing. Listing and menu belong together: names from
 * ScanSampleFolder can feed KovaSampleMenu, whose command number leads back to an entry.
 */
#include "plugins/framework/editor/KovaFiles.h"

#include "common/BoundedText.h"
#include "common/win/UiSeam.h"

#include <windows.h>
#include <commdlg.h>
#include <mmsystem.h>

#include <cstring>

namespace {

void SettingsKey(char* key, size_t cap, const char* product)
{
    FormatText(key, cap, "Software\\%s\\%s", product ? product : "", "Settings");
}

} // namespace

void ReadSetting(char* out, size_t cap, const char* valueName, const char* product)
{
    if (!out || cap == 0)
        return;
    // Emptied up front, so a missing key, a missing value or one of another type reads as empty
    // text.
    out[0] = 0;
    char key[300];
    SettingsKey(key, sizeof key, product);
    HKEY h;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, key, 0, KEY_READ, &h) != ERROR_SUCCESS)
        return;
    char value[kKovaDialogPathSize + 1] = {};
    // Registry text may come without a terminator. The query is offered one byte less than the
    // buffer holds, which leaves room to add it; a longer value fails the query and out stays
    // empty.
    DWORD type = 0, size = kKovaDialogPathSize;
    if (RegQueryValueExA(h, valueName, nullptr, &type, reinterpret_cast<BYTE*>(value), &size) == ERROR_SUCCESS &&
        type == REG_SZ) {
        value[size < sizeof value ? size : sizeof value - 1] = 0;
        CopyText(out, cap, value);
    }
    RegCloseKey(h);
}

void RegWriteString(const char* subKey, const char* value, const char* valueName)
{
    HKEY h;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, subKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr) !=
        ERROR_SUCCESS)
        return;
    const char* v = value ? value : "";
    // REG_SZ data counts its terminator, so "abc" goes out as 4 bytes; at most 260 bytes are
    // written.
    RegSetValueExA(h, valueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(v), (DWORD)strnlen(v, 259) + 1);
    RegCloseKey(h);
}

void WriteSetting(const char* value, const char* valueName, const char* product)
{
    char key[300];
    SettingsKey(key, sizeof key, product);
    RegWriteString(key, value, valueName);
}

std::vector<std::string> ScanSampleFolder(const char* folder)
{
    std::vector<std::string> names;
    char pattern[2 * kKovaDialogPathSize];
    CopyText(pattern, folder ? folder : "");
    const size_t n = std::strlen(pattern);
    // Both "C:\Waves" and "C:\Waves\" become "C:\Waves\*.*". An empty folder gets no separator, as
    // that would name the root of the drive instead of the current directory.
    if (n > 0 && !IsKovaPathSeparator(pattern[n - 1]))
        AppendText(pattern, "\\");
    AppendText(pattern, "*.*");
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(pattern, &found);
    if (search == INVALID_HANDLE_VALUE)
        return names;
    do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && IsSampleFileName(found.cFileName))
            names.emplace_back(found.cFileName);
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return names;
}

int KovaSampleMenu(void* owner, const char* saveText, const std::vector<std::string>& files, const char* checkedName)
{
    HMENU menu = CreatePopupMenu();
    if (!menu)
        return 0;
    AppendMenuA(menu, MF_STRING, kKovaMenuLoad, "Load Wave ...");
    AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuA(menu, MF_STRING, kKovaMenuSave, saveText);
    AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
    const int itemHeight = GetSystemMetrics(SM_CYMENU) > 0 ? GetSystemMetrics(SM_CYMENU) : 18;
    const int limit = GetSystemMetrics(SM_CYSCREEN) - 40;
    // Starts at four rows for the two commands and two separators above the files. With 20 pixel
    // rows and a limit of 1040, 48 files fill the first column (80 + 48 * 20 = 1040) and the 49th
    // opens a new one, whose height restarts at 20.
    int columnHeight = 4 * itemHeight;
    const size_t count = files.size() < (size_t)kKovaMenuMaxFiles ? files.size() : (size_t)kKovaMenuMaxFiles;
    for (size_t i = 0; i < count; ++i) {
        UINT flags = MF_STRING;
        columnHeight += itemHeight;
        if (columnHeight > limit) {
            flags |= MF_MENUBARBREAK;
            columnHeight = itemHeight;
        }
        if (checkedName && files[i] == checkedName)
            flags |= MF_CHECKED;
        // Commands are the file's index plus one, because zero already means that nothing was
        // chosen: command 3 is files[2].
        AppendMenuA(menu, flags, (UINT_PTR)(i + 1), files[i].c_str());
    }
    int command =
        UiTrackPopupMenuAtCursor(menu, TPM_RETURNCMD | TPM_LEFTALIGN | TPM_RIGHTBUTTON, static_cast<HWND>(owner));
    DestroyMenu(menu);
    return command;
}

namespace {

bool RunFileDialog(OPENFILENAMEA& ofn, bool save, char* out, size_t cap)
{
    char file[kKovaDialogPathSize] = {};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = nullptr;
    ofn.lpstrFile = file;
    ofn.nMaxFile = sizeof file;
    ofn.lpstrTitle = "Choose the Wave file";
    const bool ok = save ? UiGetSaveFileName(&ofn) : UiGetOpenFileName(&ofn);
    file[sizeof file - 1] = 0;
    // A path that the caller's field cannot hold whole is refused: nothing changes.
    if (!ok || !file[0] || std::strlen(file) >= cap)
        return false;
    CopyText(out, cap, file);
    return true;
}

} // namespace

bool KovaChooseFile(const char* const* filters, int filterCount, int first, const char* initialFolder, char* out,
                    size_t cap, int* chosen)
{
    // Windows expects label and pattern pairs, each text ended by a null and the list by one more:
    // "Wave", "*.wav" becomes Wave\0*.wav\0\0. The string has to outlive the dialog, which reads
    // it through c_str.
    std::string filter;
    for (int i = 0; i < 2 * filterCount; ++i) {
        filter += filters[i];
        filter.push_back('\0');
    }
    filter.push_back('\0');
    OPENFILENAMEA ofn{};
    ofn.lpstrFilter = filter.c_str();
    // Windows counts filters from 1 and takes 0 for a custom filter, so values below 1 select the
    // first.
    ofn.nFilterIndex = (DWORD)(first > 0 ? first : 1);
    ofn.lpstrInitialDir = initialFolder && initialFolder[0] ? initialFolder : nullptr;
    ofn.Flags = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_HIDEREADONLY;
    if (!RunFileDialog(ofn, false, out, cap))
        return false;
    if (chosen)
        *chosen = (int)ofn.nFilterIndex;
    return true;
}

bool KovaChooseSaveWave(const char* initialFolder, char* out, size_t cap)
{
    OPENFILENAMEA ofn{};
    ofn.lpstrFilter = "Wave File (*.wav)\0*.wav\0\0";
    ofn.lpstrDefExt = "wav";
    ofn.lpstrInitialDir = initialFolder && initialFolder[0] ? initialFolder : nullptr;
    ofn.Flags = OFN_EXPLORER | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT;
    return RunFileDialog(ofn, true, out, cap);
}

bool KovaWriteWaveFile(const char* path, const std::vector<uint8_t>& image)
{
    if (!path || !path[0] || image.empty())
        return false;
    char temp[2 * kKovaDialogPathSize];
    if (std::strlen(path) + 10 >= sizeof temp)
        return false;
    // The image goes to a temporary file beside the target, and only a complete one is moved over
    // it. A failed write therefore leaves an existing file at path as it was.
    FormatText(temp, sizeof temp, "%s.kovatmp", path);
    HMMIO file = mmioOpenA(temp, nullptr, MMIO_CREATE | MMIO_WRITE | MMIO_EXCLUSIVE);
    if (!file)
        return false;
    bool ok = true;
    size_t at = 0;
    while (ok && at < image.size()) {
        const LONG piece = (LONG)((image.size() - at) < (1u << 20) ? (image.size() - at) : (1u << 20));
        ok = mmioWrite(file, reinterpret_cast<const char*>(image.data() + at), piece) == piece;
        at += (size_t)piece;
    }
    // The call stands before "&& ok" so that flush and close run even after a failed write; the
    // file must be closed before it can be moved or deleted.
    ok = mmioFlush(file, 0) == MMSYSERR_NOERROR && ok;
    ok = mmioClose(file, 0) == MMSYSERR_NOERROR && ok;
    if (ok)
        ok = MoveFileExA(temp, path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
    if (!ok)
        DeleteFileA(temp);
    return ok;
}

KovaWaitCursor::KovaWaitCursor() : previous(SetCursor(LoadCursor(nullptr, IDC_WAIT))) {}

KovaWaitCursor::~KovaWaitCursor()
{
    SetCursor(static_cast<HCURSOR>(previous));
}
