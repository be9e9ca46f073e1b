// What the controls need of the window system and of the program around them. The Windows
// build implements these in win/, the native build in null/ (no window system: nothing is drawn,
// settings and answers come from the test).
#pragma once

#include "host/controls/ControlTypes.h"

#include <string>
#include <vector>

class CControl;
class CInfoCtrl;

enum class ControlCursor { Arrow, Hand, UpDown };

// Mouse capture to a window (all moves and the release go to it) and its release.
void ControlSetCapture(HWND window);
void ControlReleaseCapture();
void ControlSetCursor(ControlCursor cursor);

int ControlReadSettingInt(const char* section, const char* name, int defaultValue);

// A message box titled "KOVA STUDIO" over the main window with the localized string id.
void ControlShowStringMessage(int stringId);

// The modal value-entry dialog for the control (its title, its value text); on OK the text goes
// to ApplyValueEntryText.
void ControlRunValueEntry(CControl* control);

// The control's context menu (its menuId) at the cursor; the chosen command goes to the main
// window.
void ControlShowContextMenu(CControl* control);

// One entry of a popup menu built at run time; id 0 is a separator.
struct ControlMenuItem {
    int id = 0;
    std::string text;
    bool greyed = false;
    bool checked = false;
};
// Tracks the popup menu at the cursor, owned by the window; the chosen id, 0 for none.
int ControlTrackMenu(HWND owner, const std::vector<ControlMenuItem>& items);

// Skins and fonts.
bool SkinLoad(SkinImage& skin, int resourceId);
// A bitmap of the given size compatible with the back buffer, with its own memory DC.
bool SkinCreate(SkinImage& skin, HDC compatible, int width, int height);
void SkinFree(SkinImage& skin);
// A font of the face (null or "" for the system's default face) by pixel height and weight.
HFONT ControlCreateFont(const char* face, int height, int weight);
void ControlDeleteFont(HFONT font);

// What the program around the controls provides; the shell fills these in at start (pointing
// the two setters at the engine's SetValueEntryTarget and SetContextMenuControl). All may stay
// null: hover help then goes nowhere for controls without a panel of their own, and context
// menus are loaded from the program's resources and tracked here. The main window and the
// instance come from GetMainHwnd and GetInstance.
struct ControlHooks {
    CInfoCtrl* mainInfoPanel = nullptr;
    void (*setValueEntryTarget)(CControl* control, int x, int y) = nullptr;
    void (*setContextMenuControl)(CControl* control) = nullptr;
    // Shows the menu resource's first submenu for the owner window (checking item check, -1 none).
    void (*showMenuPopup)(HWND owner, int menuId, int check) = nullptr;
};
ControlHooks& GetControlHooks();

// The OK of the value-entry dialog: the control's onTextEntry gets the text when it has one;
// otherwise text that begins with a finite number sets the bound value, clamped to the range,
// and the control is updated with notify and redraw. Any other text changes nothing.
// Returns true when the bound value was set or the text handed on.
bool ApplyValueEntryText(CControl* control, const char* text);
// The finite number at the start of text (after blanks), as atof reads it; false when there is none.
bool ParseEntryNumber(const char* text, float* out);
