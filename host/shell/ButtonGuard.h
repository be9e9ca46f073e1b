// The 20 ms guard after a button release: a press of either button in any window that comes
// sooner is dropped. Times are milliseconds of a 32-bit clock that wraps.
#pragma once

#include <cstdint>

class CButtonGuard {
public:
    static constexpr uint32_t kMilliseconds = 20;

    // True when a press at `now` is to be handled.
    bool PressAllowed(uint32_t now) const { return !armed || (int32_t)(now - until) >= 0; }
    void Released(uint32_t now)
    {
        until = now + kMilliseconds;
        armed = true;
    }

private:
    uint32_t until = 0;
    bool armed = false;
};
