// The ball window's rules: an assignment's min/max shown as a fader start and signed range and
// stored back, the parameter menu's commands, the rows that fit, the RANDOM text and the typed
// controller number.
#pragma once

#include <cstdint>

namespace ballwindow {

constexpr int kRows = 40;
constexpr int kRowPitch = 40;
constexpr int kRemoveHorizontalAll = 12288, kRemoveVerticalAll = 16384;
constexpr int kInsert1Horizontal = 4096, kInsert2Horizontal = 8192;

struct FaderRange {
    float start, range; // on the faders' 0..1 scale
};
// min/max on the ball's 0..128 scale, shown as a start and a signed range.
FaderRange ShownRange(float minimum, float maximum);
struct StoredRange {
    float minimum, maximum, value;
};
StoredRange StoreRange(float start, float range);

// A parameter-menu command for m mix entries per submenu.
struct ParameterCommand {
    enum Kind { None, LearnPlugin, LearnInsert1, LearnInsert2, MixHorizontal, MixVertical, RemoveAll, Remove } kind = None;
    bool vertical = false;
    int index = 0;     // mix entry or list row
    int learnCode = -1; // learn target for the learn commands
};
// hSize and vSize: the lists' sizes (a removal beyond them does nothing).
ParameterCommand DecodeParameterCommand(int command, int m, int hSize, int vSize);

// The rows that fit under the lists in a scroll bar of height h; the scroll bar shows when the
// longer list has more.
int VisibleRows(int scrollHeight);
struct ScrollState {
    bool shown;
    int position;
};
ScrollState Scroll(int longest, int scrollHeight, int position);

// "OFF" or "1/1" .. "1/16".
const char* RandomText(float value);

// The typed controller number, clamped to 0..127 (0 for no digits).
int32_t ParseControllerNumber(const char* text);

} // namespace ballwindow
