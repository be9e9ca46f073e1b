// The document dialogs: the common file dialogs through the UI seam, owned by the main window,
// starting in the folder a setting names and storing the chosen folder there.
#include "host/model/DocumentDialogs.h"

#include <string>

#include "common/BoundedText.h"
#include "common/win/UiSeam.h"
#include "host/engine/TextUtil.h"
#include "host/engine/win/GlobalsWin.h"
#include "host/engine/win/Settings.h"

bool PlatformChooseDocumentFile(const DocumentFileDialog& d, char* path, size_t pathSize)
{
    if (!path || pathSize == 0)
        return false;
    // Filter: pairs of zero-terminated texts, ended by an empty one.
    std::string filter;
    filter.append(d.filterName).push_back('\0');
    filter.append(d.pattern).push_back('\0');
    if (d.allFiles) {
        filter.append("All File (*.*)").push_back('\0');
        filter.append("*.*").push_back('\0');
    }
    filter.push_back('\0');
    char folder[260] = "";
    SettingsReadString("Settings", d.folderSetting, folder);
    char file[260];
    CopyText(file, path);

    OPENFILENAMEA ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = GetMainHwnd();
    ofn.lpstrFilter = filter.c_str();
    ofn.lpstrFile = file;
    ofn.nMaxFile = sizeof file;
    ofn.lpstrInitialDir = folder[0] ? folder : nullptr;
    ofn.lpstrTitle = d.title;
    ofn.lpstrDefExt = d.defaultExt;
    ofn.Flags = OFN_EXPLORER | OFN_HIDEREADONLY |
                (d.save ? OFN_PATHMUSTEXIST | OFN_OVERWRITEPROMPT : OFN_FILEMUSTEXIST);
    bool ok = d.save ? UiGetSaveFileName(&ofn) : UiGetOpenFileName(&ofn);
    if (!ok || !file[0])
        return false;
    file[sizeof file - 1] = 0;
    char dir[260];
    GetDirectoryPart(file, dir);
    SettingsWriteString("Settings", d.folderSetting, dir);
    CopyText(path, pathSize, file);
    return true;
}
