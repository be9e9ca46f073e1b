// Loading plug-in libraries. Libraries are loaded by full path only, never through the search
// path. Tests can put a loader of their own in place of the system's.
#pragma once

struct PluginLibraryLoader {
    void* (*open)(const char* fullPath);
    void* (*symbol)(void* library, const char* name);
    void (*close)(void* library);
};

// The loader in force (null: the system's). Returns the previous one.
const PluginLibraryLoader* SetPluginLibraryLoader(const PluginLibraryLoader* loader);

// A path is full when it starts with a drive and a separator ("C:\", "C:/") or two separators
// (a network path).
bool IsFullLibraryPath(const char* path);

// Null when the path is not full or the library does not load.
void* PluginLibraryOpen(const char* fullPath);
void* PluginLibrarySymbol(void* library, const char* name);
void PluginLibraryClose(void* library);

// Sets the process's current folder (before a plug-in loads).
void PluginSetCurrentFolder(const char* folder);

// The system's loader (LoadLibrary on Windows; elsewhere nothing loads).
void* SystemLibraryOpen(const char* fullPath);
void* SystemLibrarySymbol(void* library, const char* name);
void SystemLibraryClose(void* library);
