// The ball window's rules: an assignment's min/max shown as a fader start and signed range and
// stored back, the parameter menu's commands, the rows that fit, the RANDOM text and the typed
// controller number.
#pragma once

#include <cstdint>

#include "host/controls/PatternUsers.h"

class CBall;
class CParamEvent;
template <class T> class CSwapList;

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

// One assignment row as the window shows it: a copy of the name (the row never points into an
// assignment, which its ball may free) and the fader's start and range.
struct ShownRow {
    char name[64];
    FaderRange range;
};
// Rows first.. of list (at most kRows); the count shown.
int ShownRows(const CSwapList<CParamEvent>* list, int first, ShownRow rows[kRows]);

} // namespace ballwindow

// What the ball window holds of its strip: the strip, the selected ball's two assignment lists and
// its RANDOM value. It follows every replacement of the strip's balls (a preset recall, a reset,
// a document read, the strip removed): bound to the selected ball when the strip has it, to
// nothing otherwise, never to a ball the strip let go of.
class CBallBinding : public IPatternUser {
public:
    CBallBinding();
    CBallBinding(const CBallBinding&) = delete;
    CBallBinding& operator=(const CBallBinding&) = delete;

    // The selected ball of the strip, or null when the strip has none at that number.
    CBall* Ball() const;
    // The lists and the RANDOM value follow the selected ball (none when the strip lacks it).
    void BindSelectedBall();
    // Bound to strip s (null: none).
    void BindStrip(CInstrument* s);
    // Lets go of the strip (window closed, strip removed).
    void LetGo();
    void RebindTo(CInstrument* s) override;

    CInstrument* strip = nullptr;
    int32_t selectedBall = 0;
    CSwapList<CParamEvent>* horizontalList = nullptr;
    CSwapList<CParamEvent>* verticalList = nullptr;
    // The selected ball's RANDOM value, or idleRandom while no ball is bound.
    float* randomRate;
    float idleRandom = 0.0f;

protected:
    ~CBallBinding();
    // The binding changed: the window's controls take it and it shows it.
    virtual void Rebound() = 0;
};
