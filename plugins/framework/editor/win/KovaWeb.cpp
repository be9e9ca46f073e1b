/*
 * Finds the home page address and opens it in the user's browser. A HomePage setting takes
 * precedence over the built-in address, and KovaOpenWebPage checks whichever it is given before
 * passing it to the shell.
 */
#include "plugins/framework/editor/KovaControls.h"

#include "common/BoundedText.h"
#include "common/win/UiSeam.h"
#include "plugins/framework/editor/KovaFiles.h"

#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <cstring>

const char kKovaWebAddress[] = "https://kova.example/";

const char* KovaWebAddress(char* out, size_t cap)
{
    if (!out || cap == 0)
        return kKovaWebAddress;
    ReadSetting(out, cap, "HomePage", "KOVA");
    if (!out[0])
        CopyText(out, cap, kKovaWebAddress);
    return out;
}

bool KovaOpenWebPage(const char* address)
{
    // The shell's "open" would also start programs and documents, so only lower-case http and
    // https prefixes pass.
    if (!address || (std::strncmp(address, "http://", 7) != 0 && std::strncmp(address, "https://", 8) != 0))
        return false;
    if (UiIsHeadless()) {
        std::fprintf(stderr, "ui: web page not opened in a headless run: %s\n", address);
        return false;
    }
    HINSTANCE r = ShellExecuteA(nullptr, "open", address, nullptr, nullptr, SW_SHOWMAXIMIZED);
    // ShellExecute reports success as a value above 32; smaller ones are error codes.
    return (INT_PTR)r > 32;
}
