#include "host/engine/PluginLibrary.h"

#include <windows.h>

void* SystemLibraryOpen(const char* fullPath)
{
    // The plug-in's own dependencies are searched beside it, not in the current folder.
    return (void*)LoadLibraryExA(fullPath, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

void* SystemLibrarySymbol(void* library, const char* name)
{
    return (void*)GetProcAddress((HMODULE)library, name);
}

void SystemLibraryClose(void* library)
{
    FreeLibrary((HMODULE)library);
}

void PluginSetCurrentFolder(const char* folder)
{
    if (folder && folder[0])
        SetCurrentDirectoryA(folder);
}
