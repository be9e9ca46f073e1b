// The host's settings in the current user's registry, one key per section under
// HKEY_CURRENT_USER "Software\KOVASequencer". Readers supply the default and never write.
#pragma once

#include <windows.h>

#include <cstddef>

LONG RegSetStringValue(HKEY root, const char* subkey, const char* name, const char* text);
// On any failure, and when the stored text does not fit, out holds the empty string.
LONG RegGetStringValue(HKEY root, const char* subkey, const char* name, char* out, size_t outSize);
LONG RegSetDwordValue(HKEY root, const char* subkey, const char* name, int value);
int RegGetDwordValue(HKEY root, const char* subkey, const char* name, int defaultValue);
LONG DeleteSettingsKey(const char* section);

LONG SettingsWriteString(const char* section, const char* name, const char* text);
LONG SettingsReadString(const char* section, const char* name, char* out, size_t outSize);
template <size_t N>
inline LONG SettingsReadString(const char* section, const char* name, char (&out)[N])
{
    return SettingsReadString(section, name, out, N);
}
LONG SettingsWriteInt(const char* section, const char* name, int value);
int SettingsReadInt(const char* section, const char* name, int defaultValue);

void SaveWindowRect(HWND window, const char* name, const char* section, const RECT& rect);
RECT* LoadWindowRect(RECT* out, HWND window, const char* name, const char* section, const RECT& defaultRect);
void SaveWindowPlacement(HWND window, const char* name, const char* section);
RECT* RestoreWindowPlacement(RECT* out, HWND window, const char* name, const char* section);
