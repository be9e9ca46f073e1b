// The native build's stand-in for the window system: nothing is drawn; settings, skin sizes and
// dialog answers come from here, and what the controls asked for is counted.
#pragma once

#include "host/controls/ControlPlatform.h"

#include <functional>
#include <map>
#include <string>

struct NullPlatform {
    std::map<std::string, int> settings;          // "Section/Name" -> value
    std::map<int, std::pair<int, int>> skinSizes; // resource id -> width, height
    // Answers the value-entry dialog: true with text for OK, false for Cancel.
    std::function<bool(CControl*, std::string&)> valueEntry;
    int captures = 0;
    int releases = 0;
    int messages = 0;
    int lastMessageId = -1;
    int menus = 0;
    // Answers run-time popup menus (none: nothing chosen); the last menu tracked is kept.
    std::function<int(const std::vector<ControlMenuItem>&)> menuAnswer;
    std::vector<ControlMenuItem> lastMenu;
    int trackedMenus = 0;
    ControlCursor cursor = ControlCursor::Arrow;
};

NullPlatform& GetNullPlatform();
// Back to the start: no settings, no skins, no answers, counters at zero.
void ResetNullPlatform();
