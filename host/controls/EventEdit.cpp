/*
 * Edits a list of event points kept in time order, with undo and redo by group. An edit checks its
 * input, empties the redo list and then, inside one Change call, takes spans out and may put new
 * points in, leaving a record of each point on the undo stack. Undo and redo are one routine with
 * the two stacks swapped: it applies the opposites of the top group's records, newest first. The
 * index searches and the merge rely on time order, so an edit has to leave the list sorted.
 */
#include "host/controls/EventEdit.h"

#include "host/engine/TextUtil.h"

#include <algorithm>
#include <cmath>
#include <iterator>

using PointVector = std::vector<CEventPoint*>;

namespace {

int LowerBound(const PointVector& v, float t)
{
    return FindIndexByTime(v, t, false);
}

// First index at or after from whose time is greater than t.
int UpperBound(const PointVector& v, int from, float t)
{
    int n = (int)v.size();
    while (from < n && !(v[(size_t)from]->time > t))
        ++from;
    return from;
}

void Record(std::vector<CEventUndo*>& stack, const CEventPoint& p, int32_t kind, int32_t group)
{
    stack.push_back(new CEventUndo(p, kind, group));
}

// A new edit group: the redo list no longer fits the list.
void BeginGroup(const EventLists& l)
{
    FreeUndoRecords(*l.redo);
}

// Runs change on one copy of the list and retires what it took out.
template <typename F>
void Change(const EventLists& l, F&& change)
{
    // Points are collected during the edit and retired only after Edit has returned with the new
    // list in place, because a reader may still be walking the old one.
    PointVector removed;
    l.events->Edit([&](PointVector& v) { change(v, removed); });
    for (CEventPoint* p : removed)
        RetireObject(p);
}

// Takes v[lo..hi) out into removed, recording each with kind on stack.
void TakeSpan(PointVector& v, int lo, int hi, PointVector& removed, std::vector<CEventUndo*>& stack, int32_t kind,
              int32_t group)
{
    if (hi <= lo)
        return;
    for (int i = lo; i < hi; ++i)
        Record(stack, *v[(size_t)i], kind, group);
    removed.insert(removed.end(), v.begin() + lo, v.begin() + hi);
    v.erase(v.begin() + lo, v.begin() + hi);
}

// Inserts owned points at lo, recording each as added.
void PutSpan(PointVector& v, int lo, const PointVector& points, std::vector<CEventUndo*>& stack, int32_t group)
{
    for (CEventPoint* p : points)
        Record(stack, *p, CEventUndo::kAdded, group);
    v.insert(v.begin() + lo, points.begin(), points.end());
}

// Reverses one run of records of a kind. Odd kinds take out the very events the edit added
// (matched by time and value), even kinds put their points back in time order (before events of
// the same time, in run order). One pass over the list each.
void ApplyRun(PointVector& v, PointVector& removed, const std::vector<const CEventPoint*>& run, int32_t kind,
              int32_t group, std::vector<CEventUndo*>& receiving)
{
    if (run.empty())
        return;
    // Kinds come in pairs, 0 with 1 and 2 with 3. Reversing an odd kind records kind - 1 and
    // reversing an even one kind + 1, so reversing twice leads back to the same kind.
    if (kind & 1) {
        std::vector<size_t> gone;
        gone.reserve(run.size());
        // Marks entries already claimed by this run. Two added points of time 4 and value 0.5
        // would otherwise both match the same entry; with the mark the second moves on to the
        // next.
        std::vector<uint8_t> taken(v.size(), 0);
        for (const CEventPoint* p : run) {
            size_t n = v.size();
            size_t i = (size_t)LowerBound(v, p->time);
            while (i < n && v[i]->time == p->time && (v[i]->value != p->value || taken[i]))
                ++i;
            if (i < n && v[i]->time == p->time) {
                taken[i] = 1;
                gone.push_back(i);
            }
        }
        if (gone.empty())
            return;
        // Matches were found in run order; the adjacency test and the compaction below need
        // ascending indexes.
        std::sort(gone.begin(), gone.end());
        for (size_t i : gone) {
            Record(receiving, *v[i], kind - 1, group);
            removed.push_back(v[i]);
        }
        if (gone.back() - gone.front() + 1 == gone.size()) {
            v.erase(v.begin() + (ptrdiff_t)gone.front(), v.begin() + (ptrdiff_t)gone.back() + 1);
            return;
        }
        // Closes the gaps in one pass, w being the next slot to fill and k the next index to drop.
        // With 2 and 4 gone from six entries, 3 moves to 2 and 5 moves to 3, leaving four.
        size_t w = gone.front(), k = 0;
        for (size_t i = gone.front(); i < v.size(); ++i) {
            if (k < gone.size() && gone[k] == i)
                ++k;
            else
                v[w++] = v[i];
        }
        v.resize(w);
    } else {
        PointVector back;
        back.reserve(run.size());
        for (const CEventPoint* p : run) {
            Record(receiving, *p, kind + 1, group);
            back.push_back(new CEventPoint(*p));
        }
        auto earlier = [](const CEventPoint* a, const CEventPoint* b) { return a->time < b->time; };
        std::stable_sort(back.begin(), back.end(), earlier);
        // Usually the points go back into one gap; otherwise they are merged in.
        int at = LowerBound(v, back.front()->time);
        // Equal bounds mean that no event lies between the first and last point: with 1 and 8 in
        // the list, points at 3 and 5 both give index 1.
        if (at == LowerBound(v, back.back()->time)) {
            v.insert(v.begin() + at, back.begin(), back.end());
            return;
        }
        PointVector merged;
        merged.reserve(v.size() + back.size());
        // On equal times merge takes from its first range, so the returning points come before the
        // list's own, just as with the insert above.
        std::merge(back.begin(), back.end(), v.begin(), v.end(), std::back_inserter(merged), earlier);
        v.swap(merged);
    }
}

// Takes the top group of from back, leaving its reverse on to.
bool Reverse(const EventLists& l, std::vector<CEventUndo*>& from, std::vector<CEventUndo*>& to)
{
    if (!l.Valid() || from.empty())
        return false;
    // A group is the unbroken run of records at the top with one number, so neighbouring groups
    // that shared a number would be reversed together.
    int32_t group = from.back()->group;
    size_t first = from.size();
    while (first > 0 && from[first - 1]->group == group)
        --first;
    Change(l, [&](PointVector& v, PointVector& removed) {
        // Runs of one kind, from the top down; each lists its points in recorded order.
        size_t end = from.size();
        std::vector<const CEventPoint*> run;
        // A move may leave kinds 2 2 0 1 1. From the top, the moved points go out, the overwritten
        // event returns, then the sources, which leaves 0 0 1 3 3 on the other stack. Redo reads
        // that from its top and so repeats the move in its first order.
        while (end > first) {
            int32_t kind = from[end - 1]->kind;
            size_t begin = end;
            while (begin > first && from[begin - 1]->kind == kind)
                --begin;
            run.clear();
            for (size_t i = begin; i < end; ++i)
                run.push_back(from[i]->point);
            ApplyRun(v, removed, run, kind, group, to);
            end = begin;
        }
    });
    // The runs above point into these records, so they can go only once the change is done.
    for (size_t i = first; i < from.size(); ++i)
        delete from[i];
    from.resize(first);
    return true;
}

} // namespace

// A range may run downwards, so the bounds are put in order first. NaN would fail both comparisons
// and pass through; it and both infinities become the lower bound.
float EventRange::Clamp(float v) const
{
    float lo = std::min(minimum, maximum), hi = std::max(minimum, maximum);
    if (!std::isfinite(v))
        return lo;
    return v < lo ? lo : (v > hi ? hi : v);
}

// With 4 steps over 0..1, fraction 0.5 gives trunc(4 * 0.5 * 0.99) = 1 and 1 / 3 = 0.33, while
// fraction 1 gives 3 / 3 = 1. Without the 0.99 the top would come to 4 / 3 before clamping.
float EventRange::ValueAt(float fraction) const
{
    float v = (maximum - minimum) * fraction + minimum;
    // Quantised like the parameter's switch positions; one position (or none) has nothing to divide.
    if (steps > 1.0f)
        v = std::trunc(steps * v * 0.99f) / (steps - 1.0f);
    return Clamp(v);
}

void FreeUndoRecords(std::vector<CEventUndo*>& records)
{
    for (CEventUndo* r : records)
        delete r;
    records.clear();
}

void FreePoints(std::vector<CEventPoint*>& points)
{
    for (CEventPoint* p : points)
        delete p;
    points.clear();
}

void EditDrawEvents(const EventLists& l, const EventRange& r, float ta, float fa, float tb, float fb,
                    float resolution, bool stepWiden, float ticksPerStep, int32_t group)
{
    if (!l.Valid() || !(resolution > 0.0f) || !std::isfinite(ta) || !std::isfinite(tb))
        return;
    fa = std::clamp(fa, 0.0f, 1.0f);
    fb = std::clamp(fb, 0.0f, 1.0f);
    if (tb < ta) {
        std::swap(ta, tb);
        std::swap(fa, fb);
    }
    // Widened after ordering, so that a line drawn leftwards covers its last step too.
    if (stepWiden && ticksPerStep > 0.0f)
        tb = tb + 1.0f - 1.0f / ticksPerStep;
    ta = std::max(ta, 0.0f);
    tb = std::max(tb, 0.0f);
    int na = (int)std::trunc(ta * resolution);
    int nb = (int)std::trunc(tb * resolution);
    float df = nb != na ? (fb - fa) / (float)(nb - na) : 0.0f;
    float f = fa;
    PointVector made;
    made.reserve((size_t)(nb - na + 1));
    float previous = 0.0f;
    for (int n = na; n <= nb; ++n, f += df) {
        float v = r.ValueAt(std::clamp(f, 0.0f, 1.0f));
        // The first unit makes a point whatever its value, so made is not empty and front() and
        // back() below are valid.
        if (n > na && v == previous)
            continue;
        made.push_back(new CEventPoint((float)n / resolution, v));
        previous = v;
    }
    // The span covers the new points even where a unit's time rounds below ta.
    float from = std::min(ta, made.front()->time), to = std::max(tb, made.back()->time);
    BeginGroup(l);
    Change(l, [&](PointVector& v, PointVector& removed) {
        int lo = LowerBound(v, from);
        int hi = UpperBound(v, lo, to);
        TakeSpan(v, lo, hi, removed, *l.undo, CEventUndo::kRemoved, group);
        PutSpan(v, lo, made, *l.undo, group);
    });
}

int EditPlacePaste(const EventLists& l, const EventRange& r, const std::vector<CEventPoint*>& clip, float dt, float dv,
                   int32_t group)
{
    if (!l.Valid() || clip.empty() || !std::isfinite(dt) || !std::isfinite(dv))
        return -1;
    PointVector made;
    made.reserve(clip.size());
    for (const CEventPoint* p : clip)
        made.push_back(new CEventPoint(std::max(0.0f, p->time + dt), r.Clamp(p->value + dv)));
    int lo = 0;
    BeginGroup(l);
    Change(l, [&](PointVector& v, PointVector& removed) {
        lo = LowerBound(v, made.front()->time);
        // Pasting 4 to 8 over events at 4, 6 and 8 takes out 4 and 6; the old 8 stays behind the
        // new one. A single point gives hi = lo and removes nothing.
        int hi = std::max(lo, LowerBound(v, made.back()->time));
        TakeSpan(v, lo, hi, removed, *l.undo, CEventUndo::kRemoved, group);
        PutSpan(v, lo, made, *l.undo, group);
    });
    return lo;
}

int EditMove(const EventLists& l, const EventRange& r, int s0, int s1, float dt, float dv, float resolution,
             std::vector<CEventPoint*>& clip)
{
    if (!l.Valid() || s0 < 0 || s1 < s0 || (size_t)s1 >= l.events->size() || !std::isfinite(dt) || !std::isfinite(dv))
        return -1;
    if (!(resolution > 0.0f))
        resolution = 1.0f;
    const PointVector& now = l.events->Items();
    PointVector moved;
    for (int i = s0; i <= s1; ++i) {
        const CEventPoint* p = now[(size_t)i];
        // The resulting time is snapped, not dt: with a resolution of 4, 2.5 + 0.3 = 2.8 becomes
        // 11 / 4 = 2.75.
        float t = std::max(0.0f, std::trunc((p->time + dt) * resolution) / resolution);
        moved.push_back(new CEventPoint(t, r.Clamp(p->value - dv)));
    }
    // The stack size before the edit becomes the group number: with 5 records there, this edit's
    // records get 5.
    int32_t group = (int32_t)l.undo->size();
    int lo = 0;
    BeginGroup(l);
    Change(l, [&](PointVector& v, PointVector& removed) {
        // The sources leave first, so that the destination search does not find them and lo is
        // already an index into the list without them.
        TakeSpan(v, s0, s1 + 1, removed, *l.undo, CEventUndo::kMoveSource, group);
        lo = LowerBound(v, moved.front()->time);
        int hi = std::max(lo, LowerBound(v, moved.back()->time));
        TakeSpan(v, lo, hi, removed, *l.undo, CEventUndo::kRemoved, group);
        PutSpan(v, lo, moved, *l.undo, group);
    });
    // Reached only on success, so a rejected move leaves the clip as it was. The list now owns the
    // moved points, hence the separate copies.
    FreePoints(clip);
    for (const CEventPoint* p : moved)
        clip.push_back(new CEventPoint(*p));
    return lo;
}

void EditRemoveSpan(const EventLists& l, int lo, int hi)
{
    if (!l.Valid() || lo < 0 || hi < lo || (size_t)hi >= l.events->size())
        return;
    int32_t group = (int32_t)l.undo->size();
    BeginGroup(l);
    Change(l, [&](PointVector& v, PointVector& removed) {
        TakeSpan(v, lo, hi + 1, removed, *l.undo, CEventUndo::kRemoved, group);
    });
}

void EditSmooth(const EventLists& l, int s0, int s1, float resolution)
{
    if (!l.Valid() || s0 < 0 || s1 < s0 || (size_t)s1 >= l.events->size())
        return;
    if (!(resolution > 0.0f))
        resolution = 1.0f;
    const PointVector& now = l.events->Items();
    int n = (int)std::trunc(now[(size_t)s0]->time * resolution);
    float value = now[(size_t)s0]->value;
    // The first unit may begin before an event that stays in front of the span: no new event
    // goes there, so the list stays in time order.
    float earliest = s0 > 0 ? now[(size_t)s0 - 1]->time : -HUGE_VALF;
    PointVector made;
    // n and value carry over from one target to the next. Each unit closes a fifth of the
    // remaining gap: from 0 toward 1 come 0.2, 0.36 and 0.488. A target in the unit already
    // reached adds nothing.
    for (int i = s0 + 1; i <= s1; ++i) {
        int ni = (int)std::trunc(now[(size_t)i]->time * resolution);
        for (; n < ni; ++n) {
            value += (now[(size_t)i]->value - value) * 0.2f;
            float t = (float)n / resolution;
            if (t >= earliest)
                made.push_back(new CEventPoint(t, value));
        }
    }
    int32_t group = (int32_t)l.undo->size();
    BeginGroup(l);
    Change(l, [&](PointVector& v, PointVector& removed) {
        TakeSpan(v, s0, s1, removed, *l.undo, CEventUndo::kRemoved, group);
        PutSpan(v, s0, made, *l.undo, group);
    });
}

void EditClearList(const EventLists& l)
{
    // An empty list returns before BeginGroup, so the redo list survives.
    if (!l.Valid() || l.events->empty())
        return;
    int32_t group = (int32_t)l.undo->size();
    BeginGroup(l);
    Change(l, [&](PointVector& v, PointVector& removed) {
        TakeSpan(v, 0, (int)v.size(), removed, *l.undo, CEventUndo::kRemoved, group);
    });
}

// BeginGroup is not called on this path, since it would throw away the redo records that the walk
// depends on.
bool EditUndo(const EventLists& l)
{
    return l.Valid() && Reverse(l, *l.undo, *l.redo);
}

bool EditRedo(const EventLists& l)
{
    return l.Valid() && Reverse(l, *l.redo, *l.undo);
}

bool SelectionInside(int& selFirst, int& selLast, size_t n)
{
    if (selFirst >= 0 && selLast >= 0 && (size_t)selFirst < n && (size_t)selLast < n)
        return true;
    selFirst = selLast = -1;
    return false;
}
