// The main window's load button (new strips from a plug-in or an instrument file) and its
// Programs button (the songs of the Programs folder).
#include "host/shell/win/Shell.h"

#include "common/BoundedText.h"
#include "common/win/UiSeam.h"
#include "host/engine/Audio.h"
#include "host/engine/Globals.h"
#include "host/engine/win/TextWin.h"
#include "host/model/AddInstrument.h"
#include "host/model/PluginTrust.h"
#include "host/shell/ShellSeams.h"

#include <string>
#include <vector>

namespace {

// The ids split the menu into ranges that must not overlap: files from 1 to 4094, "Load
// Instrument..." at 4095, listed plug-ins from 4096 to 8191 and "Load Plugin..." at 8192.
constexpr int kLoadPluginId = 8192;
constexpr int kFirstPluginId = 4096;
constexpr int kLoadInstrumentId = 4095;
constexpr int kFirstFileId = 1;

// The open dialog; empty when cancelled.
std::string AskFile(HWND owner, const char* filter, const char* ext, const char* title, const std::string& folder)
{
    // Must start empty, because the dialog takes the buffer's content as the file name to show
    // first.
    char path[MAX_PATH] = "";
    OPENFILENAMEA ofn{};
    ofn.lStructSize = sizeof(ofn);
    ofn.hwndOwner = owner;
    ofn.lpstrFilter = filter;
    ofn.lpstrFile = path;
    ofn.nMaxFile = sizeof(path);
    ofn.lpstrInitialDir = folder.c_str();
    ofn.lpstrDefExt = ext;
    ofn.lpstrTitle = title;
    ofn.Flags = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_HIDEREADONLY | OFN_NOCHANGEDIR;
    return UiGetOpenFileName(&ofn) ? std::string(path) : std::string();
}

// Keeps the last separator, so that a file name can be added directly: "C:\Plug\a.dll" gives
// "C:\Plug\". A bare file name gives an empty string.
std::string FolderOf(const std::string& path)
{
    size_t cut = path.find_last_of("\\/");
    return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

// The popup at the pointer; the chosen item's id, 0 for none.
int PopupAtCursor(HMENU popup, HWND owner)
{
    // TPM_RETURNCMD makes the call return the chosen id, and TPM_NONOTIFY keeps the owner from
    // getting messages about it.
    return UiTrackPopupMenuAtCursor(popup, TPM_RETURNCMD | TPM_NONOTIFY | TPM_LEFTALIGN | TPM_TOPALIGN, owner);
}

} // namespace

// Builds the menu, waits for a choice and loads what the id stands for. With all strips in use it
// returns before any menu appears.
void CWinControlMain::OnLoadInstrumentMenu()
{
    if (!engine || engine->instruments.size() >= (size_t)kMaxStrips)
        return;
    std::vector<std::string> names = GetPluginInstrumentList();
    HMENU popup = CreatePopupMenu();
    HMENU added = CreatePopupMenu();
    AppendMenuA(added, MF_STRING, kLoadPluginId, "Load Plugin...");
    AppendMenuA(added, MF_SEPARATOR, 0, nullptr);
    // Stops short of 8192, so even a very long list cannot run into the id of "Load Plugin...".
    for (size_t i = 0; i < names.size() && kFirstPluginId + i < (size_t)kLoadPluginId; ++i)
        AppendMenuA(added, MF_STRING, kFirstPluginId + i, names[i].c_str());
    AppendMenuA(popup, MF_POPUP | MF_STRING, (UINT_PTR)added, "New");
    AppendMenuA(popup, MF_STRING, kLoadInstrumentId, "Load Instrument...");
    AppendMenuA(popup, MF_SEPARATOR, 0, nullptr);
    std::vector<std::string> files;
    // File ids stay below "Load Instrument...".
    AppendFolderMenu(popup, GetInstrumentsDir(), nullptr, files, kFirstFileId - 1, kLoadInstrumentId - 1);
    int id = PopupAtCursor(popup, hwnd);
    // Destroys the "New" submenu too. The names and files vectors outlive it, and the chosen id is
    // looked up in them.
    DestroyMenu(popup);
    IShellSettings& settings = Shell().settings;
    if (id == kLoadPluginId) {
        std::string path = AskFile(hwnd, "VST Dll (*.dll)\0*.dll\0", "dll", "Choose the VST Plugin Dll",
                                   settings.ReadString("Settings", "PluginDir"));
        if (path.empty())
            return;
        // Only the folder is kept, and the next dialog opens there.
        settings.WriteString("Settings", "PluginDir", FolderOf(path));
        // A library the user chose: files may name its folder from now on.
        AllowPluginFolderOf(path.c_str());
        AddInstrumentFromPlugin(path.c_str(), nullptr);
    } else if (id >= kFirstPluginId && id < kLoadPluginId && (size_t)(id - kFirstPluginId) < names.size()) {
        const std::string& name = names[(size_t)(id - kFirstPluginId)];
        // List names carry no folder or extension: id 4098 is names[2], and both are added here.
        std::string path = std::string(GetPluginInstrumentsDir()) + name + ".dll";
        AddInstrumentFromPlugin(path.c_str(), name.c_str());
    } else if (id == kLoadInstrumentId) {
        std::string path = AskFile(hwnd, "KOVA Instrument (*.ist)\0*.ist\0", "ist", "Choose the KOVA Instrument",
                                   GetInstrumentsDir());
        if (!path.empty())
            AddInstrumentFromFile(path.c_str());
    } else if (id >= kFirstFileId && (size_t)(id - kFirstFileId) < files.size()) {
        AddInstrumentFromFile(files[(size_t)(id - kFirstFileId)].c_str());
    }
}

// Control callbacks are static, so the window is looked up and the call passed on to it.
void CWinControlMain::OnLoadInstrumentButton(CControl*)
{
    if (CWinControlMain* main = GetWinControlMain())
        main->OnLoadInstrumentMenu();
}

// File ids start at 1 because 0 means the menu was closed: id 3 opens files[2].
void CWinControlMain::OnProgramsMenu()
{
    HMENU popup = CreatePopupMenu();
    std::vector<std::string> files;
    AppendFolderMenu(popup, GetProgramsDir(), nullptr, files, 0);
    int id = PopupAtCursor(popup, hwnd);
    DestroyMenu(popup);
    if (id >= 1 && (size_t)id <= files.size())
        ShellOpenProgram(files[(size_t)id - 1]);
}

void CWinControlMain::OnProgramsButton(CControl*)
{
    if (CWinControlMain* main = GetWinControlMain())
        main->OnProgramsMenu();
}
