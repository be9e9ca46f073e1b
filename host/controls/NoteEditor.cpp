/*
 * Edits the notes of a pattern on a grid through mouse gestures and commands, with undo and redo.
 * A gesture lifts the pressed notes out of the pattern into selection, changes the copies there,
 * and puts them back when it finishes; until then they exist only in selection. Note edits are
 * logged as records of kind 1 (added) or 0 (removed), and records sharing a group number are
 * undone together. Commands that edit notes finish a running gesture first. The searches rely on
 * the pattern's list being sorted by start.
 */
#include "host/controls/NoteEditor.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "common/DrumProtocol.h"
#include "host/model/Instrument.h"

namespace {

constexpr int32_t kVkControl = 0x11;
constexpr int32_t kVkEscape = 0x1B;
constexpr float kMinLength = 0.1f;
constexpr float kMaxNewLength = 16.0f;

using NoteVector = std::vector<CNote*>;

// First index whose start is at or after t.
int32_t FirstAtOrAfter(const NoteVector& v, float t)
{
    return (int32_t)(std::lower_bound(v.begin(), v.end(), t, [](const CNote* n, float s) { return n->start < s; }) -
                     v.begin());
}

// Selection, clipboard and undo records hold copies, not pointers, so a note is recognised by its
// four values. Exact float comparison works because the copies are unaltered, and identical notes
// are interchangeable.
bool SameNote(const CNote& a, const CNote& b)
{
    return a.start == b.start && a.length == b.length && a.key == b.key && a.velocity == b.velocity;
}

float SwingAmount(const CInstrument* strip)
{
    float s = strip->swing;
    // Written as a negated test so that NaN also gives 0; the result lies in 0 to 1.
    if (!(s > 0.0f))
        return 0.0f;
    return s > 1.0f ? 1.0f : s;
}

} // namespace

float NoteWarp(float v)
{
    // Only NaN differs from itself.
    if (!(v == v))
        return 0.0f;
    float a = std::fabs(v);
    float whole = std::trunc(a);
    float part = (a - whole + 0.5f) / 1.5f;
    if (part > 1.0f)
        part = 1.0f;
    float w = whole + part;
    if (v < 0.0f)
        return 0.0f; // a negative result becomes 0
    return w;
}

// The first third of each step collapses onto the whole number, which makes dragged values stick
// to steps: 4.2 gives 4, while 4.5 gives 4.25. The sign is kept, so callers limit negative results
// themselves.
float NoteUnwarp(float w)
{
    if (!(w == w))
        return 0.0f;
    float a = std::fabs(w);
    float whole = std::trunc(a);
    float v = whole + std::max(0.0f, 1.5f * (a - whole) - 0.5f);
    return w < 0.0f ? -v : v;
}

// Only notes with the same start are compared, and the first match wins. The index holds only
// until the list next changes.
int32_t FindPatternNote(const CPattern* pattern, const CNote& note)
{
    if (!pattern)
        return -1;
    const NoteVector& v = pattern->notes.Items();
    for (int32_t i = FirstAtOrAfter(v, note.start); i < (int32_t)v.size(); ++i) {
        if (v[(size_t)i]->start > note.start)
            break;
        if (SameNote(*v[(size_t)i], note))
            return i;
    }
    return -1;
}

// The result tells StepHistory whether the note was still there, and so whether the step is worth
// recording.
bool RemovePatternNote(CPattern* pattern, const CNote& note)
{
    int32_t i = FindPatternNote(pattern, note);
    if (i >= 0)
        pattern->notes.Erase((size_t)i);
    return i >= 0;
}

// Octaves count from -1: key 60 gives "C 4" and key 61 gives "C#4". Keys outside 0 to 127 are
// clamped first, which keeps both table lookups in range.
std::string NoteName(int32_t key)
{
    static const char letters[] = "CCDDEFFGGAAB";
    static const char sharps[] = " # #  # # # ";
    int32_t k = std::clamp(key, 0, 127);
    char text[16];
    std::snprintf(text, sizeof text, "%c%c%i", letters[k % 12], sharps[k % 12], k / 12 - 1);
    return text;
}

// ---- binding

bool CNoteEditor::SetPattern(CPattern* p)
{
    // Refused during a gesture, because lifted notes would otherwise be put back into a different
    // pattern. Callers must look at the result.
    if (GestureActive())
        return false;
    pattern = p;
    maxLengthOf = nullptr; // a new list may take the address of a deleted one
    selection.clear();
    undoList.clear();
    redoList.clear();
    MenuChanged();
    return true;
}

// First half of a pair with RebindTo. It remembers which pattern slot of the strip is being
// edited, while the old pointer can still be compared; RebindTo then looks the slot up again after
// the strip's patterns have changed.
void CNoteEditor::EndGestureOn(CInstrument* s)
{
    if (!s || s != strip)
        return;
    ReleaseGesture();
    boundNumber = -1;
    for (int32_t n = 0; n < kPatternCount; ++n)
        if (pattern && s->PatternAt(n) == pattern)
            boundNumber = n;
}

void CNoteEditor::RebindTo(CInstrument* s)
{
    if (!s || s != strip)
        return;
    CPattern* now = s->PatternAt(boundNumber);
    boundNumber = -1;
    if (!now && s->PatternAt(0) == nullptr)
        strip = nullptr; // the strip freed its patterns: it is going
    // The history was made on what the strip held before.
    SetPattern(now);
    Changed();
}

// The clipboard is kept, so Paste still works afterwards.
void CNoteEditor::ClearHistory()
{
    selection.clear();
    undoList.clear();
    redoList.clear();
    MenuChanged();
    Changed();
}

// ---- geometry and hit tests

int32_t CNoteEditor::KeyAt(int32_t wy) const
{
    // Rows run downward from key 127. With no scrolling and 10 pixels per key, a point 25 pixels
    // under the ruler is in row 2, key 125.
    return std::clamp(127 - (wy - y - kRulerHeight) / ppk - firstKeyRow, 0, 127);
}

// The longest length bounds how far back a search must start to find notes still sounding at a
// time. It is recomputed only when the list's address or its note count differs from the cached
// pair.
float CNoteEditor::MaxNoteLength() const
{
    if (!pattern)
        return 0.0f;
    const NoteVector& v = pattern->notes.Items();
    if (maxLengthOf != &v || maxLengthCount != v.size()) {
        float m = 0.0f;
        for (const CNote* n : v)
            m = std::max(m, n->length);
        maxLength = m;
        maxLengthOf = &v;
        maxLengthCount = v.size();
    }
    return maxLength;
}

// Returns a half-open index range that may hold too much: notes that end before from can be in it,
// so the caller must still check each one. A note starting exactly at to is included.
std::pair<int32_t, int32_t> CNoteEditor::NotesAround(float from, float to) const
{
    if (!pattern)
        return {0, 0};
    const NoteVector& v = pattern->notes.Items();
    // A note reaching into [from, to) starts no earlier than from minus the longest length.
    int32_t first = FirstAtOrAfter(v, from - MaxNoteLength() - 0.001f);
    int32_t last = FirstAtOrAfter(v, std::nextafter(to, 1e30f));
    return {first, std::max(first, last)};
}

// The earliest note in the list wins when several overlap. Rows have a pixel of slack above and
// below. Lifted notes are not in the pattern, so only HitTestSelection can find those.
int32_t CNoteEditor::HitTestNote(int32_t wx, int32_t wy) const
{
    if (!pattern || wx < x + keyboardWidth)
        return -1;
    const NoteVector& v = pattern->notes.Items();
    if (v.empty())
        return -1;
    float t = TimeAt(wx);
    int32_t dy = wy - y;
    // Drawn and hit by overlap: a long note is hit along its whole length.
    for (int32_t i = FirstAtOrAfter(v, t - MaxNoteLength() - 0.001f); i < (int32_t)v.size(); ++i) {
        const CNote& n = *v[(size_t)i];
        if (n.start > t)
            break;
        if (t > n.start + n.length)
            continue;
        int32_t r = RowOf(n.key);
        int32_t top = r * ppk + kRulerHeight;
        if (r >= 0 && top <= height && dy >= top - 1 && dy <= top + ppk + 1)
            return i;
    }
    return -1;
}

// Checks the copies in selection, in selection order, with 0.04 step of slack at either end. All
// are scanned because selection need not be sorted by start.
int32_t CNoteEditor::HitTestSelection(int32_t wx, int32_t wy) const
{
    if (wx < x + keyboardWidth)
        return -1;
    float t = TimeAt(wx);
    int32_t dy = wy - y;
    for (size_t i = 0; i < selection.size(); ++i) {
        const CNote& n = selection[i];
        if (t < n.start - 0.04f || t > n.start + n.length + 0.04f)
            continue;
        int32_t r = RowOf(n.key);
        int32_t top = r * ppk + kRulerHeight;
        if (r >= 0 && top <= height && dy >= top - 1 && dy <= top + ppk + 1)
            return (int32_t)i;
    }
    return -1;
}

RulerLabel CNoteEditor::LabelFor(int32_t step) const
{
    RulerLabel l;
    // A mask that rounds a step down to the one carrying the label. If four steps fit in a cell, m
    // is 3 and step 6 is labelled as 4; when one step fills a cell or more, m is 0 and every step
    // has its own label.
    int32_t m = std::max(kRulerCellWidth / pps - 1, 0);
    l.step = step & ~m;
    l.x = (l.step - firstStep) * pps + keyboardWidth + (pps - kRulerCellWidth) / 2;
    // A label may slide half its width under the keyboard on the left, but must fit whole on the
    // right.
    l.visible = l.x >= keyboardWidth - kRulerCellWidth / 2 && l.x + kRulerCellWidth <= width;
    int32_t steps = pattern ? pattern->stepCount : 0;
    if (playStep >= 0 && l.step == (playStep & ~m))
        l.cell = 2;
    else if (l.step >= steps || l.step < 0)
        l.cell = 0;
    else
        l.cell = 1;
    return l;
}

NoteEditMenu CNoteEditor::EditMenu() const
{
    NoteEditMenu m;
    m.paste = !clipboard.empty();
    m.selection = !selection.empty();
    m.undo = !undoList.empty();
    m.redo = !redoList.empty();
    m.selectAllKnown = pattern != nullptr;
    m.selectAll = pattern && !pattern->notes.empty();
    return m;
}

std::vector<std::pair<int32_t, float>> CNoteEditor::DrumMirror() const
{
    using namespace drum_protocol;
    std::vector<std::pair<int32_t, float>> calls;
    if (!pattern)
        return calls;
    calls.emplace_back(kHostClearSteps, 0.0f);
    // The drum machine has 64 steps and 128 keys; anything else has no place there.
    auto add = [&calls](const CNote& n) {
        // Velocity is raised to at least 1, so a note is not passed on with 0.
        SendStepMessages(n.start, n.key, std::max(n.velocity, 1),
                         [&calls](int32_t index, float value) { calls.emplace_back(index, value); });
    };
    for (const CNote* n : pattern->notes.Items())
        add(*n);
    // Lifted notes are missing from the pattern during a gesture, so they are taken from
    // selection. At other times this repeats notes already sent above.
    for (const CNote& n : selection)
        add(n);
    return calls;
}

// ---- info

void CNoteEditor::ShowNoteInfo(const CNote* note)
{
    if (!view)
        return;
    std::vector<std::string> lines;
    if (note) {
        char text[64];
        lines.push_back(NoteName(note->key));
        std::snprintf(text, sizeof text, "Velocity: %i", note->velocity);
        lines.push_back(text);
        std::snprintf(text, sizeof text, "Time: %.2f", (double)note->start);
        lines.push_back(text);
        std::snprintf(text, sizeof text, "Duration: %.2f", (double)note->length);
        lines.push_back(text);
    }
    view->ShowInfo(lines, 80, -1);
}

void CNoteEditor::ShowCursorInfo(int32_t wx, int32_t wy)
{
    if (!view)
        return;
    char text[64];
    std::snprintf(text, sizeof text, "Time: %.2f", (double)StepAt(wx));
    view->ShowInfo({NoteName(KeyAt(wy)), text}, 80, -1);
}

// ---- edits

void CNoteEditor::PushUndo(const CNoteUndo& record)
{
    undoList.push_back(record);
    MenuChanged();
}

// A negative group asks for a new one, numbered by the size of the undo list. That is the index
// its first record gets, so a later group gets a higher number. Other callers pass one number for
// several notes to have them undone together.
void CNoteEditor::AddNote(float start, float length, int32_t key, int32_t velocity, int32_t group)
{
    if (!pattern)
        return;
    pattern->AddNote(start, length, key, velocity);
    int32_t g = group < 0 ? (int32_t)undoList.size() : group;
    PushUndo(CNoteUndo(CNote(start, length, key, velocity), 1, g));
    if (strip) {
        int32_t end = (int32_t)(start + length);
        // Leaves 4 spare steps: a note at 15 of length 2.5 ends in step 17, and a stepNumber of 16
        // becomes 21.
        if (end > strip->stepNumber)
            strip->stepNumber = end + 4;
    }
}

// Notes that arrive during a gesture wait until EndGesture. Logged at once, their records would
// lie after liftMark, and CancelGesture would cut them off the undo list while the notes stayed in
// the pattern.
void CNoteEditor::AddRecordedNote(float start, float length, int32_t key, int32_t velocity)
{
    if (GestureActive()) {
        heldRecorded.emplace_back(start, length, key, velocity);
        return;
    }
    AddNote(start, length, key, velocity, recordingGroup);
    Changed();
}

void CNoteEditor::NewNoteAt(int32_t wx, int32_t wy, int32_t group)
{
    AddNote((float)StepAt(wx), newNoteLength, KeyAt(wy), newNoteVelocity, group);
    Changed();
}

// Takes the selected notes out of the pattern and logs a removal for each, leaving selection
// itself untouched for the caller to alter, put back or clear.
void CNoteEditor::Lift(int32_t group)
{
    if (!pattern)
        return;
    // One new list for the whole selection: each selected note takes out the first entry of
    // its four values not taken yet.
    std::vector<CNote*> gone;
    pattern->notes.Edit([&](NoteVector& v) {
        // One flag per list entry, so two identical selected notes take out two entries rather
        // than finding the same one twice.
        std::vector<uint8_t> drop(v.size(), 0);
        for (const CNote& n : selection) {
            for (int32_t i = FirstAtOrAfter(v, n.start); i < (int32_t)v.size() && v[(size_t)i]->start <= n.start; ++i) {
                if (!drop[(size_t)i] && SameNote(*v[(size_t)i], n)) {
                    drop[(size_t)i] = 1;
                    break;
                }
            }
        }
        // Closes the gaps in place without reordering, which keeps the list sorted.
        size_t out = 0;
        for (size_t i = 0; i < v.size(); ++i) {
            if (drop[i])
                gone.push_back(v[i]);
            else
                v[out++] = v[i];
        }
        v.resize(out);
    });
    // Done after Edit, when the new list no longer refers to these notes.
    for (CNote* n : gone)
        RetireObject(n);
    for (const CNote& n : selection)
        undoList.emplace_back(n, 0, group);
    MenuChanged();
}

// Inserts copies of the selected notes and logs an addition for each. The selection stays, so the
// notes are still selected afterwards.
void CNoteEditor::PutBack(int32_t group)
{
    if (!pattern || selection.empty())
        return;
    // As adding one by one: each new note goes in front of the notes with its start, so among
    // new notes of one start the later one comes first.
    std::vector<size_t> order(selection.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    // Sorts indices, not selection, whose first note must stay first as the drag reference. With A
    // in the pattern at 4 and B, C selected at 4, the result is C, B, A.
    std::stable_sort(order.begin(), order.end(), [this](size_t a, size_t b) {
        if (selection[a].start != selection[b].start)
            return selection[a].start < selection[b].start;
        return a > b;
    });
    pattern->notes.Edit([&](NoteVector& v) {
        NoteVector merged;
        merged.reserve(v.size() + order.size());
        size_t i = 0;
        for (size_t k : order) {
            const CNote& n = selection[k];
            // The strict comparison places a new note ahead of existing ones with an equal start.
            while (i < v.size() && v[i]->start < n.start)
                merged.push_back(v[i++]);
            merged.push_back(new CNote(n));
        }
        while (i < v.size())
            merged.push_back(v[i++]);
        v.swap(merged);
    });
    for (const CNote& n : selection)
        undoList.emplace_back(n, 1, group);
    MenuChanged();
}

// Probes the left edge of the cell. HitTestNote counts a note's end as a hit, so one running from
// 3 to 4 is found in cell 4; the last test still calls that cell free.
bool CNoteEditor::CellFree(int32_t wx, int32_t wy) const
{
    int32_t c = (wx - x - keyboardWidth) / pps;
    int32_t m = HitTestNote(c * pps + x + keyboardWidth, wy);
    if (m < 0)
        return true;
    const CNote& n = *pattern->notes[(size_t)m];
    return n.start + n.length <= (float)(c + firstStep);
}

// The first selected note leads the drag, and the others follow by the same difference.
void CNoteEditor::SetReference()
{
    hasReference = !selection.empty();
    if (!hasReference)
        return;
    reference = selection.front();
    // Both dragged values start on the warped scale, so the drag does not jump at its start.
    reference.start = NoteWarp(reference.start);
    reference.length = NoteWarp(reference.length);
}

void CNoteEditor::OnMouseDown(int32_t wx, int32_t wy, bool right)
{
    if (!pattern || wx < x + keyboardWidth)
        return;
    if (GestureActive())
        FinishGesture();
    // Everything the gesture logs gets this number, so a single undo reverses the lift and the put
    // back together.
    gestureGroup = (int32_t)undoList.size();
    // A left click on step s of the ruler makes the pattern s + 1 steps long. It returns before
    // gestureButton is set, so no gesture starts.
    if (wy - y < kRulerHeight) {
        int32_t s = StepAt(wx);
        if (s < 0 || right || (strip && s > strip->stepNumber))
            return;
        pattern->stepCount = s + 1;
        if (playStep > s + 1)
            playStep = s + 1;
        if (view) {
            view->RulerChanged();
            view->PatternLengthChanged(s + 1);
        }
        return;
    }
    gestureButton = right ? 1 : 0;
    anchorX = wx;
    anchorY = wy;
    rightDragAxis = -1;
    // Taken before Lift, so that CancelGesture can cut the undo list back to this size.
    liftMark = undoList.size();
    int32_t sel = HitTestSelection(wx, wy);
    if (sel >= 0) {
        if (right) {
            if (view)
                view->SetCursor(NoteCursor::SizeAll);
            Lift(gestureGroup);
            SetReference();
            lifted = true;
            return;
        }
        // Control with a left press drops the note from the selection; nothing is lifted, and the
        // note stays in the pattern.
        if (controlDown) {
            selection.erase(selection.begin() + sel);
        } else {
            Lift(gestureGroup);
            SetReference();
            lifted = true;
        }
    } else {
        pressedNote = HitTestNote(wx, wy);
        if (pressedNote >= 0) {
            if (!controlDown)
                selection.clear();
            // Copied before Lift, which finds notes by value and makes the index out of date.
            selection.push_back(*pattern->notes[(size_t)pressedNote]);
            Lift(gestureGroup);
            SetReference();
            lifted = true;
        } else if (!selection.empty()) {
            // A press on empty space with a selection only clears it; no note is created until a
            // left drag goes on to free cells.
            selection.clear();
            painting = !right;
        } else if (!right) {
            painting = true;
            if (CellFree(wx, wy))
                NewNoteAt(wx, wy, gestureGroup);
        } else if (view) {
            view->SetCursor(NoteCursor::Cross);
        }
    }
    MenuChanged();
    Changed();
}

void CNoteEditor::OnMouseMove(int32_t wx, int32_t wy)
{
    if (!pattern)
        return;
    int32_t h = HitTestNote(wx, wy);
    if (gestureButton != 1 && view)
        view->SetCursor(h >= 0 ? NoteCursor::Hand : NoteCursor::Arrow);

    // Dragging past an edge scrolls the view. The anchor moves by the same distance, so it stays
    // on its step or row: scrolling 2 steps at 20 pixels each moves it 40 pixels left. A velocity
    // drag is left out because it needs free vertical travel.
    if ((gestureButton == 0 || gestureButton == 1) && view && rightDragAxis != 1) {
        int32_t oldStep = firstStep, oldRow = firstKeyRow;
        if (wx < x + keyboardWidth) {
            view->ScrollRequest(0);
            anchorX -= (firstStep - oldStep) * pps;
        } else if (wx > x + width) {
            view->ScrollRequest(2);
            anchorX -= (firstStep - oldStep) * pps;
        } else if (wy < y + kRulerHeight) {
            view->ScrollRequest(1);
            anchorY -= (firstKeyRow - oldRow) * ppk;
        } else if (wy > y + height - 5) {
            view->ScrollRequest(3);
            anchorY -= (firstKeyRow - oldRow) * ppk;
        }
    }
    if (wx < x + keyboardWidth) {
        ShowCursorInfo(wx, wy);
        return;
    }

    if (gestureButton == 0 && painting) {
        if (h < 0 && CellFree(wx, wy))
            NewNoteAt(wx, wy, gestureGroup);
    } else if (gestureButton == 0 && !selection.empty()) {
        float dt = (float)(wx - anchorX) / (float)pps;
        if (dt != 0.0f && hasReference) {
            // The distance is counted from the anchor on the warped scale, so repeated moves do
            // not add up errors. From start 2.0 (warped 2.333), half a step right gives 2.833 and
            // unwarps to 2.75; 0.2 step left gives 2.133 and stays at 2.0.
            float s = NoteUnwarp(reference.start + dt);
            if (s < 0.0f)
                s = 0.0f;
            float d = s - selection.front().start;
            // No selected note may go before step 0.
            float lowest = selection.front().start;
            for (const CNote& n : selection)
                lowest = std::min(lowest, n.start);
            // Limits the shift for the whole group, which keeps its spacing: with the lowest start
            // at 1, a shift of -3 becomes -1.
            if (lowest + d < 0.0f)
                d = -lowest;
            for (CNote& n : selection)
                n.start = std::max(0.0f, n.start + d);
            Changed();
        }
        if (hasReference) {
            int32_t dk = (wy - anchorY) / ppk;
            if (dk != 0) {
                // The keys move together or not at all, so one note at the edge of 0 to 127 cannot
                // change the intervals.
                bool fits = true;
                for (const CNote& n : selection)
                    fits = fits && n.key - dk >= 0 && n.key - dk <= 127;
                if (fits)
                    for (CNote& n : selection)
                        n.key -= dk;
                anchorY = wy;
                Changed();
            }
        }
        ShowNoteInfo(&selection.front());
        return;
    } else if (gestureButton == 1 && hasReference) {
        // The first move of more than 5 pixels fixes the axis until the gesture ends, 0 for length
        // and 1 for velocity. Horizontal is checked first and so wins when both qualify.
        if (rightDragAxis == -1) {
            if (std::abs(wx - anchorX) > 5) {
                rightDragAxis = 0;
            } else if (std::abs(wy - anchorY) > 5) {
                rightDragAxis = 1;
                anchorY = wy;
            }
        }
        if (rightDragAxis == -1) {
            if (view)
                view->SetCursor(NoteCursor::SizeAll);
        } else if (rightDragAxis == 0) {
            if (view)
                view->SetCursor(NoteCursor::SizeWE);
            if (selection.empty())
                return;
            float l = NoteUnwarp(reference.length + (float)(wx - anchorX) / (float)pps);
            // The negated form also catches NaN.
            if (!(l >= kMinLength))
                l = kMinLength;
            float d = l - selection.front().length;
            // Every selected length stays at 0.1 or more.
            float shortest = selection.front().length;
            for (const CNote& n : selection)
                shortest = std::min(shortest, n.length);
            if (shortest + d < kMinLength)
                d = kMinLength - shortest;
            // The dragged length becomes the length of notes created later, up to 16 steps.
            newNoteLength = std::min(l, kMaxNewLength);
            for (CNote& n : selection)
                n.length = std::max(kMinLength, n.length + d);
            Changed();
            ShowNoteInfo(&selection.front());
            return;
        } else {
            if (view)
                view->SetCursor(NoteCursor::SizeNS);
            int32_t dv = wy - anchorY;
            if (dv == 0 || selection.empty())
                return;
            // One unit per pixel, upward being louder. The anchor follows the pointer, so each
            // move applies only its own distance. Notes are clamped one by one, so differences
            // between them can shrink at 1 and 127.
            for (CNote& n : selection)
                n.velocity = std::clamp(n.velocity - dv, 1, 127);
            anchorY = wy;
            Changed();
            ShowNoteInfo(&selection.front());
            return;
        }
    } else if (gestureButton == 1) {
        if (view)
            view->SetCursor(NoteCursor::Cross);
        // Rebuilt from nothing on each move, so notes leave the selection when the band shrinks.
        selection.clear();
        const NoteVector& v = pattern->notes.Items();
        if (!v.empty()) {
            int32_t t1 = StepAt(wx), t0 = StepAt(anchorX);
            // The binary searches narrow the candidates by start step, using the last note at or
            // before the pointer and the first at or after the anchor. The box test below then
            // rejects those that miss the band. Dragging left swaps the two ends, hence the min
            // and max in the loop.
            int32_t i1 = std::clamp(FirstAtOrAfter(v, std::nextafter((float)t1, 1e30f)) - 1, 0, (int32_t)v.size() - 1);
            int32_t i0 = std::clamp(FirstAtOrAfter(v, (float)t0), 0, (int32_t)v.size() - 1);
            int32_t bx0 = std::min(anchorX, wx), bx1 = std::max(anchorX, wx);
            int32_t by0 = std::min(anchorY, wy), by1 = std::max(anchorY, wy);
            for (int32_t i = std::min(i0, i1); i <= std::max(i0, i1); ++i) {
                const CNote& n = *v[(size_t)i];
                int32_t r = RowOf(n.key);
                if (!RowShown(r))
                    continue;
                int32_t nx0 = TimeX(n.start) + x, nx1 = TimeX(n.start + n.length) + x;
                int32_t ny0 = y + kRulerHeight + r * ppk + 1, ny1 = y + kRulerHeight + r * ppk + ppk;
                // A note misses the band only if both its edges lie beyond the same side.
                bool outside = (nx0 < bx0 && nx1 < bx0) || (nx0 > bx1 && nx1 > bx1) || (ny0 < by0 && ny1 < by0) ||
                               (ny0 > by1 && ny1 > by1);
                if (!outside)
                    selection.push_back(n);
            }
        }
        MenuChanged();
        if (view)
            view->RepaintWithBand(anchorX, anchorY, wx, wy);
        return;
    }

    if (!view)
        return;
    if (wy - y <= kRulerHeight)
        view->ShowInfo({}, -1, 131);
    else if (h >= 0)
        ShowNoteInfo(pattern->notes[(size_t)h]);
    else
        ShowCursorInfo(wx, wy);
}

void CNoteEditor::EndGesture()
{
    gestureButton = -1;
    pressedNote = -1;
    lifted = false;
    painting = false;
    hasReference = false;
    rightDragAxis = -1;
    // Runs after the gesture state is reset and, on a cancel, after the undo list has been cut, so
    // the records of the waiting notes survive.
    std::vector<CNote> held;
    held.swap(heldRecorded);
    for (const CNote& n : held)
        AddNote(n.start, n.length, n.key, n.velocity, recordingGroup);
    MenuChanged();
}

// Lifted notes must go back here, or they would be lost from the pattern. The selection stays as
// it is.
void CNoteEditor::FinishGesture()
{
    if (lifted) {
        // Notes moved past the step maximum do not raise it.
        PutBack(gestureGroup);
    }
    EndGesture();
}

// The copies in selection have been changed by the drag, so the original notes are rebuilt from
// the removal records that Lift wrote after liftMark.
void CNoteEditor::CancelGesture()
{
    if (lifted && pattern) {
        // The lifted notes go back where they were, and the lift leaves no records.
        std::vector<CNote> dragged;
        dragged.swap(selection);
        for (size_t i = liftMark; i < undoList.size(); ++i)
            if (undoList[i].kind == 0 && undoList[i].group == gestureGroup)
                selection.push_back(undoList[i].note);
        undoList.resize(std::min(liftMark, undoList.size()));
        size_t keep = undoList.size();
        PutBack(gestureGroup);
        // Drops the additions PutBack has just logged; a cancelled drag must not leave an undo
        // step.
        undoList.resize(keep);
    }
    selection.clear();
    EndGesture();
}

void CNoteEditor::OnMouseUp(int32_t, int32_t, bool)
{
    if (!GestureActive())
        return;
    FinishGesture();
    if (view)
        view->Pause(20);
}

void CNoteEditor::OnDoubleClick(int32_t wx, int32_t wy)
{
    if (!pattern)
        return;
    if (GestureActive())
        FinishGesture();
    // Only what the point hits is deleted: a selected note (the whole selection goes), or a note.
    if (!selection.empty() && HitTestSelection(wx, wy) >= 0) {
        // Uses the group of the last press, so records that follow each other directly are undone
        // in one step with it.
        Lift(gestureGroup);
        selection.clear();
    } else {
        int32_t n = HitTestNote(wx, wy);
        if (n >= 0) {
            // Copied first, because the undo record must outlive the entry erased below.
            CNote note = *pattern->notes[(size_t)n];
            PushUndo(CNoteUndo(note, 0, (int32_t)undoList.size()));
            pattern->notes.Erase((size_t)n);
            selection.clear();
        }
    }
    MenuChanged();
    Changed();
}

void CNoteEditor::OnKeyDown(int32_t vk)
{
    if (vk == kVkControl)
        controlDown = true;
    else if (vk == kVkEscape) {
        CancelGesture();
        Changed();
    }
}

void CNoteEditor::OnKeyUp(int32_t)
{
    controlDown = false;
}

// ---- commands

void CNoteEditor::Undo()
{
    StepHistory(undoList, redoList, false);
}

void CNoteEditor::Redo()
{
    StepHistory(redoList, undoList, true);
}

// Takes the newest group off one list, applies it to the pattern and moves it to the other list
// under a new number. That number is again the index of its first record there. It calls the
// pattern's own AddNote, so replaying logs nothing extra.
void CNoteEditor::StepHistory(std::vector<CNoteUndo>& from, std::vector<CNoteUndo>& to, bool forward)
{
    if (GestureActive())
        FinishGesture();
    if (from.empty() || !pattern)
        return;
    selection.clear();
    // A removal that finds nothing is not recorded (the redo list outlives new edits, so a note it
    // removes may be gone already), so the way back adds nothing either; a group that changes
    // nothing is passed over.
    bool changed = false;
    while (!changed && !from.empty()) {
        int32_t g = from.back().group;
        int32_t into = (int32_t)to.size();
        while (!from.empty() && from.back().group == g) {
            const CNoteUndo& rec = from.back();
            bool done = true;
            // Undo adds back a removed note (kind 0) and takes out an added one (kind 1); redo
            // does the opposite.
            if ((rec.kind == 1) == forward)
                pattern->AddNote(rec.note.start, rec.note.length, rec.note.key, rec.note.velocity);
            else
                done = RemovePatternNote(pattern, rec.note);
            if (done)
                to.push_back(CNoteUndo::CopyWithGroup(rec, into));
            changed |= done;
            // Removed last, because rec refers to this element.
            from.pop_back();
        }
    }
    Changed();
    MenuChanged();
}

// Copies keep their absolute start times, and an empty selection empties the clipboard.
void CNoteEditor::Copy()
{
    if (GestureActive())
        FinishGesture();
    clipboard = selection;
    MenuChanged();
}

void CNoteEditor::Cut()
{
    Copy();
    DeleteSelection();
}

// Ending the gesture first returns lifted notes to the pattern, so Lift can find them. The
// removals form a group of their own.
void CNoteEditor::DeleteSelection()
{
    if (GestureActive())
        FinishGesture();
    if (selection.empty())
        return;
    Lift((int32_t)undoList.size());
    selection.clear();
    MenuChanged();
    Changed();
}

void CNoteEditor::SelectAll()
{
    // Lifted notes have to be back in the pattern before the scan, or they would be missed.
    if (GestureActive())
        FinishGesture();
    selection.clear();
    if (pattern)
        for (const CNote* n : pattern->notes.Items())
            selection.push_back(*n);
    MenuChanged();
    Changed();
}

// Puts the notes at the times they were copied from, all in one undo group, then selects them.
// Clipboard notes are left unchanged, so pasting again adds another set.
void CNoteEditor::Paste()
{
    if (GestureActive())
        FinishGesture();
    if (clipboard.empty() || !pattern)
        return;
    selection.clear();
    int32_t g = (int32_t)undoList.size();
    for (const CNote& n : clipboard)
        AddNote(n.start, n.length, n.key, n.velocity, g);
    // Fetched after the additions, since an edit may replace the list. New notes go ahead of
    // others with the same start, so the first entry with a matching key is a pasted one.
    const NoteVector& v = pattern->notes.Items();
    for (const CNote& c : clipboard) {
        for (int32_t i = FirstAtOrAfter(v, c.start); i < (int32_t)v.size() && v[(size_t)i]->start <= c.start; ++i) {
            if (v[(size_t)i]->key == c.key) {
                selection.push_back(*v[(size_t)i]);
                break;
            }
        }
    }
    Changed();
    MenuChanged();
}

// Common frame for commands that alter the selected notes. Lift must come before the change, since
// it finds notes by their old values; PutBack then inserts the altered copies at their sorted
// places. Both log under one group, so one undo restores the old values.
template <typename F>
void CNoteEditor::ChangeSelected(F&& change)
{
    if (GestureActive())
        FinishGesture();
    if (selection.empty() || !pattern)
        return;
    int32_t g = (int32_t)undoList.size();
    Lift(g);
    for (CNote& n : selection)
        change(n);
    PutBack(g);
    MenuChanged();
    Changed();
}

// Rounds to the nearest step, halves upward: 2.5 becomes 3 and 2.4 becomes 2.
void CNoteEditor::QuantizeStartTimes()
{
    ChangeSelected([](CNote& n) { n.start = std::trunc(n.start + 0.5f); });
}

void CNoteEditor::QuantizeDurations()
{
    ChangeSelected([](CNote& n) {
        n.length = std::trunc(n.length + 0.5f);
        // Without this a length of 0.3 would round to 0; the shortest result is one step.
        if (n.length < 1.0f)
            n.length = 1.0f;
    });
}

void CNoteEditor::ApplySwing()
{
    if (!strip)
        return;
    float swing = SwingAmount(strip);
    ChangeSelected([swing](CNote& n) {
        // Shifts notes whose whole step is odd: with swing 0.3, a start of 3.0 becomes 3.3 and 2.0
        // stays. The fraction is ignored, so 3.3 still counts as step 3 and a second use moves it
        // again.
        if (((int64_t)std::trunc(n.start)) % 2 != 0)
            n.start += swing;
    });
}
