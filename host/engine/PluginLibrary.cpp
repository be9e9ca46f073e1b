/*
 * Passes open, symbol and close requests for plug-in libraries either to an installed loader or to
 * the system's. The choice is made anew on each call from one shared pointer, so a library should
 * be closed under the same loader that opened it. The loader struct is kept by address and must
 * outlive its use here.
 */
#include "host/engine/PluginLibrary.h"

namespace {
const PluginLibraryLoader* g_loader = nullptr;
}

const PluginLibraryLoader* SetPluginLibraryLoader(const PluginLibraryLoader* loader)
{
    const PluginLibraryLoader* old = g_loader;
    g_loader = loader;
    return old;
}

bool IsFullLibraryPath(const char* path)
{
    if (!path)
        return false;
    auto sep = [](char c) { return c == '\\' || c == '/'; };
    if (sep(path[0]) && sep(path[1]))
        return true;
    char d = path[0];
    bool letter = (d >= 'A' && d <= 'Z') || (d >= 'a' && d <= 'z');
    // The tests run left to right and stop at the terminator, so a string as short as "C" is not
    // read past its end.
    return letter && path[1] == ':' && sep(path[2]);
}

void* PluginLibraryOpen(const char* fullPath)
{
    if (!IsFullLibraryPath(fullPath))
        return nullptr;
    return g_loader ? g_loader->open(fullPath) : SystemLibraryOpen(fullPath);
}

void* PluginLibrarySymbol(void* library, const char* name)
{
    if (!library)
        return nullptr;
    return g_loader ? g_loader->symbol(library, name) : SystemLibrarySymbol(library, name);
}

void PluginLibraryClose(void* library)
{
    if (!library)
        return;
    if (g_loader)
        g_loader->close(library);
    else
        SystemLibraryClose(library);
}

#if !defined(_WIN32)
void* SystemLibraryOpen(const char*)
{
    return nullptr;
}
void* SystemLibrarySymbol(void*, const char*)
{
    return nullptr;
}
void SystemLibraryClose(void*) {}
void PluginSetCurrentFolder(const char*) {}
#endif
