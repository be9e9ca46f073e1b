// The Windows side of the shared text functions: string tables, fonts, recent-file menus and
// folder scans.
#pragma once

#include "host/engine/TextUtil.h"

#include <windows.h>

#include <string>
#include <vector>

// The module whose string tables LoadLocalizedString reads (default: the program).
void SetStringModule(HMODULE module);

// The string id in English (2057) or French (1036) by the settings
// "Settings"/"DisplayInfoMessagesEnglish" and "DisplayInfoMessagesFrench"; empty when missing.
void LoadLocalizedString(char* out, size_t outSize, UINT id);
template <size_t N>
inline void LoadLocalizedString(char (&out)[N], UINT id)
{
    LoadLocalizedString(out, N, id);
}

HFONT CreateUiFont(const char* face, int height, bool bold);

std::vector<std::string> ReadRecentFileList(const char* section, const char* prefix, int count);
void BuildRecentFilesMenu(HMENU menu, const char* section, const char* prefix, int count, int position,
                          int firstId);
void AddRecentFile(HMENU menu, const char* section, const char* prefix, int count, int position, int firstId,
                   const char* path);

// Scans the folder in path (a writable buffer of 260 characters) into node, recursively.
// With a filter, only files whose extension equals it exactly are taken.
void ScanFolderTree(CFolderNode* node, char* path, const char* filter);
// Subfolders become popup menus, files items with the id baseId + their 1-based place in flat.
// Files whose id would pass lastId are left out; a greyed "..." item marks the cut list.
void BuildFolderMenu(HMENU menu, const CFolderNode* node, std::vector<std::string>& flat, int baseId,
                     int lastId = 0x7fffffff);
// The folder's tree scanned and appended to menu as BuildFolderMenu does; the program's current
// directory stays what it was.
void AppendFolderMenu(HMENU menu, const char* folder, const char* filter, std::vector<std::string>& flat,
                      int baseId, int lastId = 0x7fffffff);
