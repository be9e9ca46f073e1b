/*
 * Creates, resets and copies parameter records and fills them from two fixed tables. Construction
 * and the SetRange methods go through Reset, which ends in ClearEvents, so they start from an
 * empty record; SetInfo changes only the texts and range it is given. The undo, redo and recording
 * lists own their items through raw pointers and are emptied with DeleteAll, while the event lists
 * are changed through CSwapList. Values set before a Reset are lost, which fixes the order of
 * assignments in several methods.
 */
#include "host/engine/ParamEvent.h"

#include "common/BoundedText.h"
#include "host/engine/HostTime.h"

namespace {

template <typename T>
void DeleteAll(std::vector<T*>& list)
{
    for (T* item : list)
        delete item;
    list.clear();
}

// For a HostRandom result of 10240 this gives 20 + 128 = 148; results of 0 or more stay at 128 or
// above, which keeps the colours from being dark.
uint32_t RandomChannel()
{
    return (uint32_t)(HostRandom() / 512 + 128);
}

struct MixParamRow {
    const char* name;
    float minimum, maximum, steps;
    int kind; // -1: kind unchanged and no reset
};

// The position in the table is the parameter number, so rows must not be reordered. The two
// crossfade rows, 24 and 25, lie beyond kMixParamCount.
const MixParamRow kMixRows[] = {
    {"Level", 0, 127, 0, 6},       {"Pan", -1, 1, 0, 0},         {"Mute", 0, 1, 2, -1},
    {"EQ ON", 0, 1, 2, -1},        {"LP Freq", 0, 1, 0, 1},      {"LP Q", 0, 1, 0, 5},
    {"LP Gain", -1, 1, 0, 4},      {"BP Freq", 0, 1, 0, 2},      {"BP Q", 0, 1, 0, 5},
    {"BP Gain", -1, 1, 0, 4},      {"HP Freq", 0, 1, 0, 3},      {"HP Q", 0, 1, 0, 5},
    {"HP Gain", -1, 1, 0, 4},      {"Insert1 ON", 0, 1, 2, -1},  {"Insert2 ON", 0, 1, 2, -1},
    {"Send1 ON", 0, 1, 2, -1},     {"Send1 Level", 0, 127, 0, 6}, {"Send2 ON", 0, 1, 2, -1},
    {"Send2 Level", 0, 127, 0, 6}, {"Send3 ON", 0, 1, 2, -1},    {"Send3 Level", 0, 127, 0, 6},
    {"Send4 ON", 0, 1, 2, -1},     {"Send4 Level", 0, 127, 0, 6}, {"Synchro", 0, 1, 2, -1},
    {"CrossfadeA", 0, 1, 2, -1},   {"CrossfadeB", 0, 1, 2, -1},
};

const MixParamRow kMidiRows[] = {
    {"Pitch Bend", 0, 127, 0, 0},
    {"Modulation Wheel", 0, 127, 0, 0},
    {"Aftertouch", 0, 127, 0, 0},
    {"ProgramChange", 0, 127, 0, 7},
};

} // namespace

CParamEvent::CParamEvent()
{
    name[0] = label[0] = display[0] = 0;
    Reset();
}

CParamEvent::~CParamEvent()
{
    DeleteAll(songRedo);
    DeleteAll(songUndo);
    DeleteAll(songRecorded);
    for (int p = 0; p < kPatternCount; ++p) {
        DeleteAll(patternUndo[p]);
        DeleteAll(patternRedo[p]);
        DeleteAll(patternRecorded[p]);
    }
}

// The caller owns the new record. Its value is 0 even when the range does not include 0.
CParamEvent* CParamEvent::InitRange(const char* n, float lo, float hi)
{
    CParamEvent* p = new CParamEvent;
    CopyText(p->name, n);
    p->minimum = lo;
    p->maximum = hi;
    return p;
}

CParamEvent* CParamEvent::InitRangeStep(const char* n, float lo, float hi, float st)
{
    CParamEvent* p = InitRange(n, lo, hi);
    p->steps = st;
    return p;
}

CParamEvent* CParamEvent::InitRangeKind(const char* n, float lo, float hi, float st, int32_t k)
{
    CParamEvent* p = InitRangeStep(n, lo, hi, st);
    p->kind = k;
    return p;
}

CParamEvent* CParamEvent::CopyFrom(const CParamEvent& s)
{
    CParamEvent* p = new CParamEvent;
    CopyText(p->name, s.name);
    CopyText(p->label, s.label);
    CopyText(p->display, s.display);
    p->value = s.value;
    p->colour = s.colour;
    p->minimum = s.minimum;
    p->maximum = s.maximum;
    p->steps = s.steps;
    p->kind = s.kind;
    p->index = s.index;
    p->target = s.target;
    p->touched = 0;
    // Each point is duplicated, so later edits to one record do not reach the other.
    auto copyList = [](const CSwapList<CEventPoint>& from, CSwapList<CEventPoint>& to) {
        std::vector<CEventPoint*> points;
        points.reserve(from.size());
        for (const CEventPoint* e : from.Items())
            points.push_back(new CEventPoint(*e));
        to.MutableHeldOff() = std::move(points); // the new record is not published yet
    };
    copyList(s.songEvents, p->songEvents);
    for (int k = 0; k < kPatternCount; ++k)
        copyList(s.patternEvents[k], p->patternEvents[k]);
    return p;
}

void CParamEvent::Reset()
{
    recordedUntil = 0.0f;
    value = 0.0f;
    name[0] = label[0] = display[0] = 0;
    minimum = 0.0f;
    maximum = 1.0f;
    kind = 0;
    steps = 0.0f;
    uint32_t c1 = RandomChannel();
    uint32_t c2 = RandomChannel();
    uint32_t c3 = RandomChannel();
    // One byte per channel: 148, 128 and 160 give 0x9480A0.
    colour = (c1 << 16) + (c2 << 8) + c3;
    songCursor = 0;
    patternCursor = 0;
    ClearEvents();
}

// Besides the events this forgets index and target, so a caller that wants to keep them must set
// them again afterwards.
void CParamEvent::ClearEvents()
{
    index = -1;
    target = 0;
    touched = 0;
    if (!songEvents.empty())
        songEvents.Clear();
    DeleteAll(songRedo);
    DeleteAll(songUndo);
    DeleteAll(songRecorded);
    // songRecorded is empty now; a flag left at 1 would keep SongRecordingPending true and
    // playback away from this parameter.
    songBuffered = 0;
    for (int k = 0; k < kPatternCount; ++k) {
        if (!patternEvents[k].empty())
            patternEvents[k].Clear();
        DropPatternHistory(k);
    }
}

void CParamEvent::DropPatternHistory(int32_t n)
{
    if (n < 0 || n >= kPatternCount)
        return;
    DeleteAll(patternUndo[n]);
    DeleteAll(patternRedo[n]);
}

// Does no Reset: value, kind, colour, events and history stay as they are.
void CParamEvent::SetInfo(const char* n, float lo, float hi, float st)
{
    CopyText(name, n);
    minimum = lo;
    maximum = hi;
    steps = st;
}

// The name is copied after Reset, which empties it. For the same reason n must not point to this
// record's own name.
void CParamEvent::SetRange(const char* n, float lo, float hi)
{
    Reset();
    CopyText(name, n);
    minimum = lo;
    maximum = hi;
}

void CParamEvent::SetRangeKind(const char* n, float lo, float hi, float st, int32_t k)
{
    SetRange(n, lo, hi);
    // These follow SetRange because its Reset puts both back to 0.
    steps = st;
    kind = k;
}

void CParamEvent::InitMixParam(int32_t n, bool midi)
{
    const MixParamRow* row = nullptr;
    if (midi && n >= 0 && n < (int)(sizeof kMidiRows / sizeof kMidiRows[0]))
        row = &kMidiRows[n];
    else if (!midi && n >= 0 && n < (int)(sizeof kMixRows / sizeof kMixRows[0]))
        row = &kMixRows[n];
    if (row) {
        // Rows with kind -1 go through SetInfo and so keep their events and colour; the others
        // start afresh.
        if (row->kind >= 0)
            SetRangeKind(row->name, row->minimum, row->maximum, row->steps, row->kind);
        else
            SetInfo(row->name, row->minimum, row->maximum, row->steps);
    }
    // Set last, since the Reset inside SetRangeKind puts index to -1. A number outside the table
    // changes nothing but the index.
    index = n;
}
