// What the event editor asked of the stand-in window system (native tests read it).
#pragma once

#include "host/controls/EventCtrl.h"

#include <functional>

struct EventNullPlatform {
    EventMenuState menu;   // the last menu state applied
    int cursor = 0;        // 0 arrow, 1 cross, 2 size-all
    int mouseSpeed = -1;   // the last system mouse speed set, -1 none
    int repaints = 0;
    // Answers the parameter menu (none: dismissed); the last menu shown is kept.
    std::function<int(const std::vector<EventMenuEntry>&)> menuAnswer;
    std::vector<EventMenuEntry> lastMenu;
};

EventNullPlatform& GetEventNullPlatform();
