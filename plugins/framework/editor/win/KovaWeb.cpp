#include "plugins/framework/editor/KovaControls.h"

#include "common/win/UiSeam.h"

#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <cstring>

const char kKovaWebAddress[] = "https://kova.example/";

bool KovaOpenWebPage(const char* address)
{
    if (!address || (std::strncmp(address, "http://", 7) != 0 && std::strncmp(address, "https://", 8) != 0))
        return false;
    if (UiIsHeadless()) {
        std::fprintf(stderr, "ui: web page not opened in a headless run: %s\n", address);
        return false;
    }
    HINSTANCE r = ShellExecuteA(nullptr, "open", address, nullptr, nullptr, SW_SHOWMAXIMIZED);
    return (INT_PTR)r > 32;
}
