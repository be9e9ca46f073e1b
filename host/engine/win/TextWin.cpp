/*
 * Reads localized strings from a module's resources, keeps recent-file lists in the registry and
 * in a menu, and turns folders on disk into nested menus. A recent-file list lives in numbered
 * values of one settings section; adding a file rewrites them and then rebuilds the menu from what
 * was stored. Folder menus take two passes: ScanFolderTree fills a tree of nodes, then
 * BuildFolderMenu walks it and collects the file paths in flat, whose order gives the command ids.
 */
#include "host/engine/win/TextWin.h"

#include "common/BoundedText.h"
#include "host/engine/win/Settings.h"

namespace {
// While this is null, strings come from the module of the running program.
HMODULE g_stringModule = nullptr;

const WORD kEnglish = 2057;
const WORD kFrench = 1036;
} // namespace

void SetStringModule(HMODULE module)
{
    g_stringModule = module;
}

void LoadLocalizedString(char* out, size_t outSize, UINT id)
{
    if (!out || outSize == 0)
        return;
    out[0] = 0;
    WORD language = kEnglish;
    // French needs both conditions: the English value stored as something other than 1, and the
    // French value 1 or absent. With nothing stored, both read as 1 and English stays.
    if (SettingsReadInt("Settings", "DisplayInfoMessagesEnglish", 1) != 1 &&
        SettingsReadInt("Settings", "DisplayInfoMessagesFrench", 1) == 1)
        language = kFrench;

    HMODULE module = g_stringModule ? g_stringModule : GetModuleHandleA(nullptr);
    // String tables are stored in blocks of 16 numbered from 1: id 35 is in block 3 (35 / 16 + 1),
    // at entry 3 (35 % 16).
    HRSRC block = FindResourceExA(module, MAKEINTRESOURCEA(6) /* RT_STRING */, MAKEINTRESOURCEA(id / 16 + 1),
                                  language);
    if (!block)
        return;
    HGLOBAL loaded = LoadResource(module, block);
    DWORD size = SizeofResource(module, block);
    const WCHAR* p = loaded ? static_cast<const WCHAR*>(LockResource(loaded)) : nullptr;
    if (!p)
        return;
    const WCHAR* end = p + size / sizeof(WCHAR);
    // Sixteen counted strings; walk to entry id mod 16 without reading past the block.
    for (UINT i = 0; i < id % 16; ++i) {
        if (p >= end)
            return;
        // An entry is a length word followed by that many characters without a terminator, so a
        // string of 5 takes 6 words and an unused entry is a single zero word.
        p += 1 + *p;
    }
    if (p >= end)
        return;
    UINT length = *p++;
    if (p + length > end)
        length = (UINT)(end - p);
    size_t n = 0;
    // The loop stops one short of outSize to leave room for the zero. The mask would turn the
    // curly apostrophe 0x2019 into the control code 0x19, so it is replaced first; other
    // characters keep their low byte.
    for (; n < length && n + 1 < outSize; ++n)
        out[n] = p[n] == 0x2019 ? '\'' : (char)(p[n] & 0xFF);
    out[n] = 0;
}

HFONT CreateUiFont(const char* face, int height, bool bold)
{
    // A negative height asks for the height of the characters themselves; a positive one would
    // include the internal leading.
    return CreateFontA(-height, 0, 0, 0, bold ? 700 : 400, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_STROKE_PRECIS,
                       CLIP_STROKE_PRECIS, 1, VARIABLE_PITCH | FF_SWISS, face);
}

std::vector<std::string> ReadRecentFileList(const char* section, const char* prefix, int count)
{
    std::vector<std::string> list;
    for (int n = 1; n <= count; ++n) {
        char name[128];
        FormatText(name, "%s%i", prefix, n);
        char path[MAX_PATH];
        SettingsReadString(section, name, path);
        // A missing or unreadable value leaves path empty, so gaps in the numbering are passed
        // over. Values 1 to 4 holding a, nothing, a, b give the list a, b.
        if (!path[0])
            continue;
        bool seen = false;
        for (const std::string& s : list)
            seen = seen || s == path;
        if (!seen)
            list.push_back(path);
    }
    return list;
}

void BuildRecentFilesMenu(HMENU menu, const char* section, const char* prefix, int count, int position,
                          int firstId)
{
    // Takes out the separator and up to count files. The position stays the same because each
    // removal moves the next item into it.
    for (int i = 0; i <= count; ++i)
        RemoveMenu(menu, position, MF_BYPOSITION);
    std::vector<std::string> list = ReadRecentFileList(section, prefix, count);
    if (list.empty())
        return;
    AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
    // The whole key is deleted, so the section must hold nothing but this list. Rewriting it
    // closes gaps and drops duplicates, and leaves value i + 1 matching the item with id firstId +
    // i.
    DeleteSettingsKey(section);
    for (size_t i = 0; i < list.size(); ++i) {
        AppendMenuA(menu, MF_STRING, firstId + (UINT_PTR)i, list[i].c_str());
        char name[128];
        FormatText(name, "%s%i", prefix, (int)i + 1);
        SettingsWriteString(section, name, list[i].c_str());
    }
}

void AddRecentFile(HMENU menu, const char* section, const char* prefix, int count, int position, int firstId,
                   const char* path)
{
    std::vector<std::string> list = ReadRecentFileList(section, prefix, count);
    DeleteSettingsKey(section);
    char name[128];
    FormatText(name, "%s1", prefix);
    SettingsWriteString(section, name, path);
    // The new path takes one of the count places, so at most count - 1 older ones stay: with count
    // 4 and four stored files, the first three move to values 2 to 4.
    size_t keep = list.size() < (size_t)(count - 1) ? list.size() : (size_t)(count > 0 ? count - 1 : 0);
    for (size_t i = 0; i < keep; ++i) {
        FormatText(name, "%s%i", prefix, (int)i + 2);
        SettingsWriteString(section, name, list[i].c_str());
    }
    // A path that was already listed is now stored twice. The rebuild reads the list again and
    // keeps the first place, so adding b to a, b ends as b, a.
    BuildRecentFilesMenu(menu, section, prefix, count, position, firstId);
}

void ScanFolderTree(CFolderNode* node, char* path, const char* filter)
{
    if (!node || !path || !path[0])
        return;
    DWORD attributes = GetFileAttributesA(path);
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
        return;
    size_t len = strlen(path);
    if (path[len - 1] != '\\' && path[len - 1] != '/') {
        // The backslash and the terminator both need room, so a path of 258 characters is the
        // longest that can still be extended.
        if (len + 1 >= MAX_PATH)
            return;
        path[len++] = '\\';
        path[len] = 0;
    }
    // The search pattern below is relative, so this must come first. Recursive calls change the
    // directory again, but the open search handle goes on listing this folder.
    if (!SetCurrentDirectoryA(path))
        return;
    WIN32_FIND_DATAA entry;
    HANDLE find = FindFirstFileA("*.*", &entry);
    if (find == INVALID_HANDLE_VALUE)
        return;
    do {
        const char* name = entry.cFileName;
        if (!strcmp(name, ".") || !strcmp(name, ".."))
            continue;
        char full[MAX_PATH];
        // len includes the added backslash, so the sum is the full length of the joined path.
        if (FormatText(full, "%s%s", path, name) != (int)(len + strlen(name)))
            continue; // too long for a path buffer
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            char childPath[MAX_PATH];
            if (FormatText(childPath, "%s\\", full) != (int)strlen(full) + 1)
                continue;
            CFolderNode* child = new CFolderNode(name, childPath);
            // The child is attached before its scan, so a folder without matching files still
            // shows up as a submenu.
            node->subfolders.push_back(child);
            ScanFolderTree(child, childPath, filter);
        } else {
            const char* dot = strrchr(name, '.');
            // Names without a dot are left out even when there is no filter. The last dot counts:
            // "a.b.mid" has the extension "mid".
            if (!dot)
                continue;
            if (filter && StringDiffers(std::string(dot + 1), filter))
                continue;
            node->files.push_back(full);
        }
    } while (FindNextFileA(find, &entry));
    FindClose(find);
}

void AppendFolderMenu(HMENU menu, const char* folder, const char* filter, std::vector<std::string>& flat,
                      int baseId, int lastId)
{
    // ScanFolderTree may append a backslash to its path, so it works on a copy of folder.
    char path[MAX_PATH];
    CopyText(path, folder);
    CFolderNode root("", path);
    // The scan changes the current directory.
    char current[MAX_PATH] = "";
    GetCurrentDirectoryA(sizeof current, current);
    ScanFolderTree(&root, path, filter);
    if (current[0])
        SetCurrentDirectoryA(current);
    BuildFolderMenu(menu, &root, flat, baseId, lastId);
}

void BuildFolderMenu(HMENU menu, const CFolderNode* node, std::vector<std::string>& flat, int baseId, int lastId)
{
    if (!node)
        return;
    // Subfolders come first and are filled depth first, so their files get lower ids than those
    // lying directly in this folder.
    for (const CFolderNode* sub : node->subfolders) {
        HMENU popup = CreatePopupMenu();
        AppendMenuA(menu, MF_POPUP | MF_STRING, (UINT_PTR)popup, sub->name);
        BuildFolderMenu(popup, sub, flat, baseId, lastId);
    }
    for (const std::string& file : node->files) {
        // The sum is made in 64 bits because lastId may be the largest int. With baseId 1000 and
        // lastId 1002, two files fit and the third becomes "...". Only this folder's loop ends;
        // later folders with files show their own "...".
        if ((long long)baseId + (long long)flat.size() + 1 > lastId) {
            AppendMenuA(menu, MF_STRING | MF_GRAYED, 0, "...");
            break;
        }
        // flat is added to, not cleared, so several menus can share one numbering. Since the push
        // comes before the id is formed, a chosen id maps back to flat[id - baseId - 1].
        flat.push_back(file);
        char title[MAX_PATH];
        GetFileTitleNoExt(file.c_str(), title);
        AppendMenuA(menu, MF_STRING, (UINT_PTR)(baseId + (int)flat.size()), title);
    }
}
