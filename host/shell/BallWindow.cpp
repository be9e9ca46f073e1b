/*
 * Turns the ball window's numbers into what its controls show and back, and keeps the window bound
 * to the selected ball of one strip. The free functions hold no state. CBallBinding keeps raw
 * pointers into the ball, so each change of strip or ball must pass through BindSelectedBall,
 * which looks the ball up again and then calls Rebound.
 */
#include "host/shell/BallWindow.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "common/BoundedText.h"
#include "host/engine/ParamEvent.h"
#include "host/engine/SwapList.h"
#include "host/model/Instrument.h"
#include "host/model/Records.h"

namespace ballwindow {

// The start is the lower bound and the sign of the range keeps the direction: minimum 96 and
// maximum 32 give start 0.25 and range -0.5.
FaderRange ShownRange(float minimum, float maximum)
{
    float range = (maximum - minimum) / 128.0f;
    return FaderRange{(maximum < minimum ? maximum : minimum) / 128.0f, range};
}

// Inverse of ShownRange: start 0.25 and range -0.5 give s = 32 and r = -64, so minimum 96 and
// maximum 32. The value starts at the lower bound in both directions.
StoredRange StoreRange(float start, float range)
{
    float s = start * 128.0f, r = range * 128.0f;
    if (r >= 0.0f)
        return StoredRange{s, s + r, s};
    return StoredRange{s - r, s, s};
}

// The fixed ids and removal ranges are tested before the mix entries, which take what is left from
// 3 up. A command that fits nowhere gives None.
ParameterCommand DecodeParameterCommand(int command, int m, int hSize, int vSize)
{
    ParameterCommand c;
    if (command == 1 || command == 2) {
        c.kind = ParameterCommand::LearnPlugin;
        c.learnCode = command == 1 ? 0 : 4;
    } else if (command == kInsert1Horizontal || command == kInsert1Horizontal + 1) {
        c.kind = ParameterCommand::LearnInsert1;
        c.learnCode = command == kInsert1Horizontal ? 2 : 6;
    } else if (command == kInsert2Horizontal || command == kInsert2Horizontal + 1) {
        c.kind = ParameterCommand::LearnInsert2;
        c.learnCode = command == kInsert2Horizontal ? 3 : 7;
    } else if (command == kRemoveHorizontalAll || command == kRemoveVerticalAll) {
        c.kind = ParameterCommand::RemoveAll;
        c.vertical = command == kRemoveVerticalAll;
    } else if (command > kRemoveHorizontalAll && command < kRemoveVerticalAll) {
        // The id right after "remove all" is row 0, so 12290 removes row 1.
        c.index = command - kRemoveHorizontalAll - 1;
        if (c.index < hSize)
            c.kind = ParameterCommand::Remove;
    } else if (command > kRemoveVerticalAll && command < kRemoveVerticalAll + 4096) {
        c.index = command - kRemoveVerticalAll - 1;
        c.vertical = true;
        if (c.index < vSize)
            c.kind = ParameterCommand::Remove;
    } else if (command >= 3 && m > 0) {
        // Horizontal entries come first, then the vertical ones. With m = 10, command 5 is
        // horizontal entry 2 and command 15 is vertical entry 2.
        int j = command - 3;
        if (j < m) {
            c.kind = ParameterCommand::MixHorizontal;
            c.index = j;
        } else if (j - m < m) {
            c.kind = ParameterCommand::MixVertical;
            c.vertical = true;
            c.index = j - m;
        }
    }
    // A refused removal has already set index and perhaps vertical; None must not carry them.
    if (c.kind == ParameterCommand::None)
        c.index = 0, c.vertical = false;
    return c;
}

int VisibleRows(int scrollHeight)
{
    // A height of 200 gives (200 - 40) / 40 = 4 rows; small heights still give 1.
    int v = (scrollHeight - 40) / kRowPitch;
    return v < 1 ? 1 : v;
}

ScrollState Scroll(int longest, int scrollHeight, int position)
{
    int v = VisibleRows(scrollHeight);
    if (v >= longest)
        return ScrollState{false, 0};
    // The last position that fills the view: 10 rows with 4 visible stop at 6.
    int top = longest - v;
    return ScrollState{true, position < 0 ? 0 : (position > top ? top : position)};
}

const char* RandomText(float value)
{
    static const char* const texts[] = {"OFF", "1/1", "1/2", "1/4", "1/8", "1/16"};
    // Written as a negation so that NaN also gives "OFF".
    if (!(value >= 1.0f))
        return texts[0];
    // Limited before the cast, which keeps the index within the table; 2.7 gives "1/2".
    int v = value >= 5.0f ? 5 : (int)value;
    return texts[v];
}

int32_t ParseControllerNumber(const char* text)
{
    if (!text)
        return 0;
    errno = 0;
    char* end = nullptr;
    long v = std::strtol(text, &end, 10);
    if (end == text)
        return 0;
    if (v < 0)
        return 0;
    if (v > 127 || errno == ERANGE)
        return 127;
    return (int32_t)v;
}

int ShownRows(const CSwapList<CParamEvent>* list, int first, ShownRow rows[kRows])
{
    if (!list || first < 0)
        return 0;
    const auto& items = list->Items();
    int n = 0;
    for (size_t i = (size_t)first; i < items.size() && n < kRows; ++i, ++n) {
        CopyText(rows[n].name, sizeof rows[n].name, items[i]->name);
        rows[n].range = ShownRange(items[i]->minimum, items[i]->maximum);
    }
    return n;
}

} // namespace ballwindow

CBallBinding::CBallBinding() : randomRate(&idleRandom)
{
    AddPatternUser(this);
}

CBallBinding::~CBallBinding()
{
    RemovePatternUser(this);
}

CBall* CBallBinding::Ball() const
{
    // The selection is kept even when the strip has fewer balls, so it is checked on each lookup.
    if (!strip || selectedBall < 0 || (size_t)selectedBall >= strip->balls.size())
        return nullptr;
    return strip->balls[(size_t)selectedBall];
}

void CBallBinding::BindSelectedBall()
{
    CBall* b = Ball();
    horizontalList = b ? &b->horizontalParams : nullptr;
    verticalList = b ? &b->verticalParams : nullptr;
    // Falls back to idleRandom so that the RANDOM control has a float to point at without a ball.
    randomRate = b ? &b->randomRate : &idleRandom;
    Rebound();
}

void CBallBinding::BindStrip(CInstrument* s)
{
    strip = s;
    BindSelectedBall();
}

void CBallBinding::LetGo()
{
    BindStrip(nullptr);
}

void CBallBinding::RebindTo(CInstrument* s)
{
    if (!s || s != strip)
        return;
    // A strip that freed its patterns is going: its balls go with it.
    BindStrip(s->PatternAt(0) ? s : nullptr);
}
