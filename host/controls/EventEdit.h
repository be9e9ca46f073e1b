// Editing of one parameter's event list with grouped undo and redo: the pencil and ruler, paste,
// move, cut, delete, smooth and the delete commands, and the undo/redo walk. No window system.
//
// Every edit changes the published list once (one copy, CSwapList::Edit), so the audio thread
// only ever reads a whole list; removed points are retired, never freed while a block may read
// them. The undo and redo stacks belong to the GUI thread. Each new edit group empties the redo
// list. Kinds of CEventUndo: 0 removed, 1 added, 2 removed as a move's source, 3 its mirror.
#pragma once

#include "host/engine/ParamEvent.h"

#include <cstdint>
#include <vector>

// The lists of one parameter that an edit changes.
struct EventLists {
    CSwapList<CEventPoint>* events = nullptr;
    std::vector<CEventUndo*>* undo = nullptr;
    std::vector<CEventUndo*>* redo = nullptr;
    bool Valid() const { return events && undo && redo; }
};

// The value range of the edited parameter.
struct EventRange {
    float minimum = 0.0f;
    float maximum = 1.0f;
    float steps = 0.0f;
    static EventRange Of(const CParamEvent& p) { return EventRange{p.minimum, p.maximum, p.steps}; }
    float Clamp(float v) const;
    // The value at a fraction 0..1 of the range, quantised to the parameter's steps.
    float ValueAt(float fraction) const;
};

// Releases every record of a stack.
void FreeUndoRecords(std::vector<CEventUndo*>& records);
void FreePoints(std::vector<CEventPoint*>& points);

// Pencil and ruler between (ta, fa) and (tb, fb) (snapped times, fractions 0..1): every event in
// [ta, tb] is replaced by one event per resolution unit whose value changes. With step widening,
// tb covers the rest of its step (ticksPerStep ticks).
void EditDrawEvents(const EventLists& l, const EventRange& r, float ta, float fa, float tb, float fb,
                    float resolution, bool stepWiden, float ticksPerStep, int32_t group);
// Places copies of clip moved by (dt, dv); values are clamped to the range. Events from the first
// new time up to (not including) the last new time leave. Returns the index of the first new
// event (-1 when clip is empty).
int EditPlacePaste(const EventLists& l, const EventRange& r, const std::vector<CEventPoint*>& clip, float dt, float dv,
                   int32_t group);
// Moves the events s0..s1 (s0 <= s1, inside the list) by dt steps (snapped) and -dv in value
// (clamped); what lies in the destination span leaves. The moved points are copied into clip
// (which is emptied first). Returns the index of the first moved event.
int EditMove(const EventLists& l, const EventRange& r, int s0, int s1, float dt, float dv, float resolution,
             std::vector<CEventPoint*>& clip);
// Removes the events lo..hi (inclusive) as one group.
void EditRemoveSpan(const EventLists& l, int lo, int hi);
// Rebuilds s0..s1 as one event per unit easing toward the next selected value; s1 stays. Units
// that begin before the event in front of s0 get none.
void EditSmooth(const EventLists& l, int s0, int s1, float resolution);
// Removes every event as one group.
void EditClearList(const EventLists& l);
// Takes back (or repeats) the top group; false when the stack is empty.
bool EditUndo(const EventLists& l);
bool EditRedo(const EventLists& l);

// Ends a selection that is not inside a list of size n: true when both ends are inside.
bool SelectionInside(int& selFirst, int& selLast, size_t n);
