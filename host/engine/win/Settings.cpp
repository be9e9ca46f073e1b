/*
 * Keeps strings, numbers and window rectangles as named registry values. The Reg functions work on
 * a given root and subkey and open and close the key within one call, so no handle outlives it.
 * The Settings functions build the section's key path and pass it on with the current user's root.
 * Window positions rest on these: a rectangle is stored as four numbers, and a loaded one goes
 * through LimitWindowRect with the screen size before the window is moved.
 */
#include "host/engine/win/Settings.h"

#include "common/BoundedText.h"
#include "host/engine/WindowRect.h"

namespace {

const char kSettingsRoot[] = "Software\\KOVASequencer";

// "Software\KOVASequencer\<section>", at most 99 characters.
void SectionKey(char (&key)[100], const char* section)
{
    // The root and its backslash take 23 characters, which leaves 76 for the section.
    FormatText(key, "%s\\%s", kSettingsRoot, section ? section : "");
}

// name + suffix, e.g. "PianoRoll" + "Left".
void ValueName(char (&out)[128], const char* name, const char* suffix)
{
    FormatText(out, "%s%s", name ? name : "", suffix);
}

} // namespace

LONG RegSetStringValue(HKEY root, const char* subkey, const char* name, const char* text)
{
    HKEY key;
    DWORD disposition;
    LONG status = RegCreateKeyExA(root, subkey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key,
                                  &disposition);
    if (status != ERROR_SUCCESS)
        return status;
    const char* value = text ? text : "";
    // The size of a REG_SZ value counts the terminator: "abc" is written as 4 bytes, an empty or
    // null text as 1.
    RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value), (DWORD)(strlen(value) + 1));
    return RegCloseKey(key);
}

LONG RegGetStringValue(HKEY root, const char* subkey, const char* name, char* out, size_t outSize)
{
    if (!out || outSize == 0)
        return ERROR_INVALID_PARAMETER;
    out[0] = 0;
    HKEY key;
    LONG status = RegOpenKeyA(root, subkey, &key);
    if (status != ERROR_SUCCESS)
        return status;
    // The registry takes a 32-bit size, so a larger outSize is capped instead of losing its high
    // bits in the cast.
    DWORD size = (DWORD)(outSize > 0x7FFFFFFF ? 0x7FFFFFFF : outSize);
    status = RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(out), &size);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS) {
        // A failed query can leave part of the data in out, so it is emptied again.
        out[0] = 0;
        return status;
    }
    // Stored data may lack its terminator: add one, or read as empty when there is no room.
    if (size == 0 || out[size - 1] != 0) {
        // size now holds the number of bytes read. Three bytes "abc" in a buffer of 4 get their
        // zero at index 3; a buffer of 3 has no place for it.
        if (size < outSize) {
            out[size] = 0;
        } else {
            out[0] = 0;
            return ERROR_MORE_DATA;
        }
    }
    return status;
}

LONG RegSetDwordValue(HKEY root, const char* subkey, const char* name, int value)
{
    HKEY key;
    DWORD disposition;
    LONG status = RegCreateKeyExA(root, subkey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key,
                                  &disposition);
    if (status != ERROR_SUCCESS)
        return status;
    // The cast keeps the bit pattern, so negative numbers survive: -8 is stored as 0xFFFFFFF8 and
    // RegGetDwordValue returns it as -8.
    DWORD data = (DWORD)value;
    RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&data), sizeof(data));
    return RegCloseKey(key);
}

int RegGetDwordValue(HKEY root, const char* subkey, const char* name, int defaultValue)
{
    HKEY key;
    if (RegOpenKeyA(root, subkey, &key) != ERROR_SUCCESS)
        return defaultValue;
    // The stored type is not examined: up to 4 bytes land over the default.
    int value = defaultValue;
    DWORD size = sizeof(value);
    LONG status = RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size);
    RegCloseKey(key);
    // A missing value fails, and so does one longer than 4 bytes; both give the default, whatever
    // the query left in value.
    return status == ERROR_SUCCESS ? value : defaultValue;
}

LONG DeleteSettingsKey(const char* section)
{
    char key[100];
    SectionKey(key, section);
    // The section goes with all its values, so a caller that rewrites a section must read what it
    // wants to keep first. RegDeleteKeyA refuses a key that has subkeys.
    return RegDeleteKeyA(HKEY_CURRENT_USER, key);
}

LONG SettingsWriteString(const char* section, const char* name, const char* text)
{
    char key[100];
    SectionKey(key, section);
    return RegSetStringValue(HKEY_CURRENT_USER, key, name, text);
}

LONG SettingsReadString(const char* section, const char* name, char* out, size_t outSize)
{
    char key[100];
    SectionKey(key, section);
    return RegGetStringValue(HKEY_CURRENT_USER, key, name, out, outSize);
}

LONG SettingsWriteInt(const char* section, const char* name, int value)
{
    char key[100];
    SectionKey(key, section);
    return RegSetDwordValue(HKEY_CURRENT_USER, key, name, value);
}

int SettingsReadInt(const char* section, const char* name, int defaultValue)
{
    char key[100];
    SectionKey(key, section);
    return RegGetDwordValue(HKEY_CURRENT_USER, key, name, defaultValue);
}

void SaveWindowRect(HWND, const char* name, const char* section, const RECT& rect)
{
    char value[128];
    // LoadWindowRect forms the same four names; a suffix changed here must change there too, or
    // saved positions are no longer found.
    ValueName(value, name, "Left");
    SettingsWriteInt(section, value, rect.left);
    ValueName(value, name, "Top");
    SettingsWriteInt(section, value, rect.top);
    ValueName(value, name, "Width");
    SettingsWriteInt(section, value, rect.right - rect.left);
    ValueName(value, name, "Height");
    SettingsWriteInt(section, value, rect.bottom - rect.top);
}

RECT* LoadWindowRect(RECT* out, HWND window, const char* name, const char* section, const RECT& defaultRect)
{
    char value[128];
    ValueName(value, name, "Left");
    // Each of the four numbers falls back to its default on its own, so a partly stored rectangle
    // mixes saved and default values.
    int left = SettingsReadInt(section, value, defaultRect.left);
    ValueName(value, name, "Top");
    int top = SettingsReadInt(section, value, defaultRect.top);
    ValueName(value, name, "Width");
    int width = SettingsReadInt(section, value, defaultRect.right - defaultRect.left);
    ValueName(value, name, "Height");
    int height = SettingsReadInt(section, value, defaultRect.bottom - defaultRect.top);

    KovaRect r = LimitWindowRect(left, top, width, height, GetSystemMetrics(SM_CXSCREEN),
                                 GetSystemMetrics(SM_CYSCREEN));
    out->left = r.left;
    out->top = r.top;
    out->right = r.right;
    out->bottom = r.bottom;
    // Without a window the rectangle is only worked out and handed back through out.
    if (window)
        MoveWindow(window, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
    return out;
}

void SaveWindowPlacement(HWND window, const char* name, const char* section)
{
    if (!window)
        return;
    WINDOWPLACEMENT placement{};
    placement.length = sizeof(placement);
    GetWindowPlacement(window, &placement);
    bool isMain = name && strcmp(name, "Main") == 0;
    // A maximised or minimised window keeps the values saved earlier, so its normal size is not
    // overwritten. The name "Main" is exempt from this test.
    if (placement.showCmd != SW_SHOWNORMAL && !isMain)
        return;
    RECT rect;
    if (GetWindowRect(window, &rect))
        SaveWindowRect(window, name, section, rect);
}

RECT* RestoreWindowPlacement(RECT* out, HWND window, const char* name, const char* section)
{
    // With nothing stored this proposes a window 400 wide and 300 high, with its corner at 40, 40.
    const RECT defaultRect{40, 40, 440, 340};
    return LoadWindowRect(out, window, name, section, defaultRect);
}
