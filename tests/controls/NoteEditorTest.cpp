// The piano roll's note editing, driven with window coordinates as the control receives them.
#include "host/controls/NoteEditor.h"
#include "host/model/Instrument.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Drives a real note editor with pixel positions and checks the pattern, the undo list and the
// view callbacks that result. A Fixture wires strip, pattern and recording view to the editor and
// turns musical times and keys into window points. Those points depend on the scroll and zoom at
// the moment of the call, so a test must change the view first and compute points afterwards. Most
// gestures are rows of one table: setup, script, then the notes and undo records as text, compared
// exactly. The remaining tests call the editor's helpers directly.
constexpr int kVkControl = 0x11;
constexpr int kVkEscape = 0x1B;

// Stands in for the control's window. It records what the gestures report and plays the scrolling
// host where the editor needs an answer.
struct Recorder : INoteEditorView {
    int repaints = 0;
    std::vector<int> scrolls;
    std::vector<int> lengths;
    std::vector<std::string> info;
    // Null until the Fixture sets it, and dereferenced by a scroll request of 2, so it has to be
    // set before a gesture reaches the edge.
    CNoteEditor* editor = nullptr;
    void Repaint() override { ++repaints; }
    void ShowInfo(const std::vector<std::string>& lines, int32_t, int32_t id) override
    {
        info = lines;
        // An id of 0 or more replaces the lines passed along with it, so a lookup by id can be
        // told from literal text.
        if (id >= 0)
            info = {"string " + std::to_string(id)};
    }
    void ScrollRequest(int32_t d) override
    {
        scrolls.push_back(d);
        // Scrolls at once, inside the callback, so the editor sees firstStep change in the middle
        // of its own mouse handling.
        if (d == 2)
            editor->firstStep += 1;
    }
    void PatternLengthChanged(int32_t n) override { lengths.push_back(n); }
    void RepaintWithBand(int32_t, int32_t, int32_t, int32_t) override {}
    void RulerChanged() override {}
    void SetCursor(NoteCursor) override {}
    void EditMenuChanged() override {}
    void Pause(int32_t) override {}
};

// The declaration order matters: the editor takes the view's address and points at strip and
// pattern, so they are built before it and destroyed after it. A copy would still point into the
// original.
struct Fixture {
    CInstrument strip;
    CPattern pattern;
    Recorder view;
    CNoteEditor ed{&view};
    Fixture()
    {
        view.editor = &ed;
        // The step maximum that several rows count on: a ruler click past 64 is ignored, and a
        // note ending past 64 raises it.
        strip.stepNumber = 64;
        ed.SetStrip(&strip);
        ed.SetPattern(&pattern);
        // Rows count down from key 127, so 127 - 40 = 87. The keys around 60 used below then fall
        // inside the view.
        ed.firstKeyRow = 40; // key 87 at the top row
    }
    // Window point of time t (steps) in the row of key.
    int X(float t) const { return ed.x + ed.keyboardWidth + (int)((t - (float)ed.firstStep) * (float)ed.pps); }
    // The 30 pixels are the ruler above the rows, and half of ppk aims at the middle of the row,
    // away from the tolerance at its edges.
    int Y(int key) const { return ed.y + 30 + ed.RowOf(key) * ed.ppk + ed.ppk / 2; }
    void Add(float s, float l, int k, int v = 100) { pattern.AddNote(s, l, k, v); }
    // Lists start/length/key/velocity in the pattern's own order, with a space after each note, so
    // expected strings end in a space. %g prints 3 rather than 3.000000.
    std::string Notes() const
    {
        std::string out;
        for (const CNote* n : pattern.notes.Items()) {
            char t[64];
            std::snprintf(t, sizeof t, "%g/%g/%d/%d ", n->start, n->length, n->key, n->velocity);
            out += t;
        }
        return out;
    }
    // Writes each record as kind, "g", group. Kind 1 is an added note and kind 0 a removed one, so
    // a moved note reads "0g0 1g0". Records with the same group are undone together.
    std::string Undo() const
    {
        std::string out;
        for (const CNoteUndo& r : ed.undoList)
            out += std::to_string(r.kind) + "g" + std::to_string(r.group) + " ";
        return out;
    }
    void Click(float t, int key, bool right = false)
    {
        ed.OnMouseDown(X(t), Y(key), right);
        ed.OnMouseUp(X(t), Y(key), right);
    }
    // Sends a single move event, so the whole distance arrives in one jump. Gestures that need
    // intermediate positions send their events by hand.
    void Drag(float t0, int k0, float t1, int k1, bool right = false)
    {
        ed.OnMouseDown(X(t0), Y(k0), right);
        ed.OnMouseMove(X(t1), Y(k1));
        ed.OnMouseUp(X(t1), Y(k1), right);
    }
};

TEST(NoteEditor, WarpAndUnwarp)
{
    for (float v : {0.0f, 0.25f, 0.5f, 0.99f, 1.0f, 3.3f, 15.75f, 100.5f})
        EXPECT_NEAR(NoteUnwarp(NoteWarp(v)), v, 1e-4f) << v;
    // After the resting third, the other two thirds are stretched by 1.5 to fill the step: for
    // 2.5, (0.5 - 1/3) * 1.5 = 0.25, giving 2.25.
    struct Row {
        float w, v;
    } rows[] = {{0.0f, 0.0f}, {0.2f, 0.0f}, {1.3f, 1.0f}, {2.0f + 1.0f / 3.0f, 2.0f}, {2.5f, 2.25f}, {2.999f, 2.9985f}};
    for (const Row& r : rows)
        EXPECT_NEAR(NoteUnwarp(r.w), r.v, 1e-3f) << r.w; // the first third of a step rests on it
    // Warping clamps negative times to 0, while unwarping mirrors them around 0: -1.5 becomes -(1
    // + 0.25). The round trip therefore holds only from 0 upwards.
    EXPECT_EQ(NoteWarp(-2.5f), 0.0f);
    EXPECT_NEAR(NoteUnwarp(-1.5f), -1.25f, 1e-5f);
}

TEST(NoteEditor, HitTests)
{
    Fixture f;
    // Among equal starts the newer note goes in front, so the indices are 0 for key 59, 1 for key
    // 60 and 2 for key 70.
    f.Add(2, 1, 60);
    f.Add(2, 1, 59);  // the row below
    f.Add(4, 40, 70); // a long note
    CNoteEditor& ed = f.ed;
    int top60 = ed.y + 30 + ed.RowOf(60) * ed.ppk;
    struct Row {
        int x, y, hit;
        const char* what;
    } rows[] = {
        {f.X(2.5f), f.Y(60), 1, "inside (59 was inserted in front)"},
        {f.X(2.5f), f.Y(59), 0, "the row below"},
        {f.X(2.5f), top60 - 1, 1, "one pixel above the row"},
        {f.X(2.5f), top60 + ed.ppk + 1, 0, "one pixel into the row below: the first of both rows in list order"},
        {f.X(2.5f), top60 - 3, -1, "beyond the band"},
        {f.X(3.5f), f.Y(60), -1, "after the end"},
        {ed.x + 10, f.Y(60), -1, "keyboard column"},
        {f.X(39.0f), f.Y(70), 2, "a 40-step note at step 35 of it"},
    };
    for (const Row& r : rows)
        EXPECT_EQ(ed.HitTestNote(r.x, r.y), r.hit) << r.what;

    // The result is an index into the selection, not the pattern: key 60 is 0 here although it is
    // 1 in the pattern.
    ed.selection = {CNote(2, 1, 60, 100)};
    // At 96 pixels per step the tolerance shows: 3.03 lies 2 pixels past the note's end and still
    // hits, 3.1 lies 9 pixels past it and misses.
    ed.pps = 96;
    EXPECT_EQ(ed.HitTestSelection(f.X(3.03f), f.Y(60)), 0);
    EXPECT_EQ(ed.HitTestSelection(f.X(1.97f), f.Y(60)), 0);
    EXPECT_EQ(ed.HitTestSelection(f.X(3.1f), f.Y(60)), -1);
    EXPECT_EQ(ed.HitTestSelection(ed.x + 5, f.Y(60)), -1);

    // Overlap search for drawing: the long note reaches a column far after its start.
    auto [first, last] = ed.NotesAround(30.0f, 31.0f);
    bool found = false;
    // The range is half open and only narrows the candidates, so the caller still has to test each
    // one for overlap. Key 70 starts at step 4 and lasts to 44, well across 30 to 31.
    for (int i = first; i < last; ++i)
        found = found || (CNoteEditor::NoteOverlaps(*f.pattern.notes[i], 30.0f, 31.0f) && f.pattern.notes[i]->key == 70);
    EXPECT_TRUE(found);
}

TEST(NoteEditor, RulerLabels)
{
    Fixture f;
    // Wide enough for all 20 steps at the largest zoom, 20 * 96 = 1920 pixels plus the keyboard.
    f.ed.width = 4000;
    struct Row {
        int pps, stride;
    } rows[] = {{3, 8}, {6, 4}, {12, 2}, {24, 1}, {48, 1}, {96, 1}};
    for (const Row& r : rows) {
        f.ed.pps = r.pps;
        // Labels stay at least 24 pixels apart: at 6 pixels per step the stride is 4, so steps 4
        // to 7 all carry label 4.
        for (int s = 0; s < 20; ++s)
            EXPECT_EQ(f.ed.LabelFor(s).step, s / r.stride * r.stride) << r.pps << " " << s;
    }
    f.ed.pps = 24;
    f.pattern.stepCount = 16;
    f.ed.playStep = 5;
    // Cell 2 marks the playing step, 1 a step inside the pattern and 0 one beyond it. With 16
    // steps the last inside is 15. A playStep of -1 marks none.
    EXPECT_EQ(f.ed.LabelFor(5).cell, 2);
    EXPECT_EQ(f.ed.LabelFor(4).cell, 1);
    EXPECT_EQ(f.ed.LabelFor(16).cell, 0);
    f.ed.playStep = -1;
    EXPECT_EQ(f.ed.LabelFor(5).cell, 1);
    EXPECT_FALSE(f.ed.LabelFor(-3).visible);
}

TEST(NoteEditor, DrumMirrorOrderAndBound)
{
    Fixture f;
    f.Add(1.5f, 1, 36, 90);
    f.Add(70, 1, 38, 90); // past the drum machine's 64 steps
    // Put straight into the selection and not into the pattern, because the mirror has to send
    // both lists. The note at -1 must be dropped, like the one at 70.
    f.ed.selection = {CNote(3, 1, 40, 127), CNote(-1, 1, 40, 127)};
    auto calls = f.ed.DrumMirror();
    // The order is part of the check: one leading call, then pattern notes, then selected notes,
    // each as an on value followed by its velocity. The offset is key * 128 + step, with the start
    // cut to a whole step: 1.5 on key 36 gives 36 * 128 + 1 = 4609.
    std::vector<std::pair<int32_t, float>> want = {{0x500004, 0.0f},
                                                   {0x400000 + 36 * 128 + 1, 1.0f},
                                                   {0x480000 + 36 * 128 + 1, 90.0f},
                                                   {0x400000 + 40 * 128 + 3, 1.0f},
                                                   {0x480000 + 40 * 128 + 3, 127.0f}};
    EXPECT_EQ(calls, want);
}

TEST(NoteEditor, FindAndRemoveWithDuplicates)
{
    Fixture f;
    f.Add(1, 1, 60);
    f.Add(1, 1, 60);
    f.Add(0.5f, 1, 60);
    // The note at 0.5 sorts to index 0, so 1 is the first of the two equal notes.
    EXPECT_EQ(FindPatternNote(&f.pattern, CNote(1, 1, 60, 100)), 1);
    // Removes one match, not both. Removing a note that is not there, as with start 9 below,
    // changes nothing.
    RemovePatternNote(&f.pattern, CNote(1, 1, 60, 100));
    EXPECT_EQ(f.Notes(), "0.5/1/60/100 1/1/60/100 ");
    RemovePatternNote(&f.pattern, CNote(9, 1, 60, 100));
    EXPECT_EQ(f.pattern.notes.size(), 2u);
    EXPECT_EQ(NoteName(60), "C 4");
    EXPECT_EQ(NoteName(61), "C#4");
    EXPECT_EQ(NoteName(0), "C -1");
}

// Scripted gestures: a starting pattern, a script, the pattern and undo list after it.
struct GestureRow {
    const char* name;
    // Null leaves the pattern empty.
    std::function<void(Fixture&)> setup;
    std::function<void(Fixture&)> script;
    const char* notes;
    const char* undo; // nullptr: not checked
};

TEST(NoteEditor, GestureTable)
{
    auto one = [](Fixture& f) { f.Add(2, 1, 60); };
    auto two = [](Fixture& f) {
        f.Add(2, 1, 60);
        f.Add(5, 2, 62);
    };
    // New notes snap to the start of the clicked step, with length 1 and velocity 127: a click at
    // 3.5 gives "3/1/64/127". Notes added by setup have velocity 100, which tells the two apart.
    std::vector<GestureRow> rows = {
        {"click on an empty cell adds a note", nullptr, [](Fixture& f) { f.Click(3.5f, 64); }, "3/1/64/127 ", "1g0 "},
        {"click on a note: one group, pattern unchanged", one, [](Fixture& f) { f.Click(2.5f, 60); }, "2/1/60/100 ",
         "0g0 1g0 "},
        {"painted drag: one group", nullptr,
         [](Fixture& f) {
             f.ed.OnMouseDown(f.X(0.5f), f.Y(60), false);
             f.ed.OnMouseMove(f.X(1.5f), f.Y(60));
             f.ed.OnMouseMove(f.X(2.5f), f.Y(60));
             f.ed.OnMouseUp(f.X(2.5f), f.Y(60), false);
         },
         "0/1/60/127 1/1/60/127 2/1/60/127 ", "1g0 1g0 1g0 "},
        {"move drag, then undo restores", one,
         [](Fixture& f) {
             // Moves by 2 steps and -2 keys, from 2/60 to 4/58. One undo takes back both the
             // removal and the addition.
             f.Drag(2.5f, 60, 4.5f, 58);
             f.ed.Undo();
         },
         "2/1/60/100 ", ""},
        {"move drag, undo, redo re-applies", one,
         [](Fixture& f) {
             f.Drag(2.5f, 60, 4.5f, 58);
             f.ed.Undo();
             f.ed.Redo();
         },
         "4/1/58/100 ", nullptr},
        {"double-click deletes in one group", one,
         [](Fixture& f) {
             f.Click(2.5f, 60);
             // The delete joins the group of the click before it, so a single undo reverts the
             // whole double-click.
             f.ed.OnDoubleClick(f.X(2.5f), f.Y(60));
             f.ed.OnMouseUp(f.X(2.5f), f.Y(60), false);
         },
         "", "0g0 1g0 0g0 "},
        {"ruler click sets the step count", nullptr,
         [](Fixture& f) {
             // A point 10 pixels down lies in the ruler. Step 7 is clicked, so the pattern becomes
             // 8 steps long, and the view is told once.
             f.ed.OnMouseDown(f.X(7.5f), f.ed.y + 10, false);
             EXPECT_EQ(f.pattern.stepCount, 8);
             EXPECT_EQ(f.view.lengths, std::vector<int>{8});
             f.ed.firstStep = 60;
             f.ed.OnMouseDown(f.X(70.5f), f.ed.y + 10, false); // beyond the step maximum
             EXPECT_EQ(f.pattern.stepCount, 8);
         },
         "", ""},
        {"right drag sideways sets the length and later notes' length", one,
         [](Fixture& f) {
             // Two steps to the right add 2 to the length of 1. The resulting 3 is also kept for
             // notes drawn later.
             f.Drag(2.5f, 60, 4.5f, 60, true);
             EXPECT_FLOAT_EQ(f.ed.newNoteLength, 3.0f);
         },
         "2/3/60/100 ", "0g0 1g0 "},
        {"right drag upward raises the velocity", one,
         [](Fixture& f) {
             f.ed.OnMouseDown(f.X(2.5f), f.Y(60), true);
             f.ed.OnMouseMove(f.X(2.5f), f.Y(60) - 10); // decides the axis
             // Velocity counts from where the axis was decided, one per pixel: 30 - 10 = 20 raises
             // 100 to 120. Unlike a length drag, this leaves the value for new notes alone.
             f.ed.OnMouseMove(f.X(2.5f), f.Y(60) - 30);
             f.ed.OnMouseUp(f.X(2.5f), f.Y(60) - 30, true);
             EXPECT_EQ(f.ed.newNoteVelocity, 127);
         },
         "2/1/60/120 ", nullptr},
        {"right drag on empty space selects by band", two,
         [](Fixture& f) {
             f.ed.OnMouseDown(f.X(1.5f), f.Y(61) , true);
             f.ed.OnMouseMove(f.X(3.5f), f.Y(59));
             f.ed.OnMouseUp(f.X(3.5f), f.Y(59), true);
             // Guards the index on the next line. A failure leaves only this lambda, and the row's
             // other checks still run.
             ASSERT_EQ(f.ed.selection.size(), 1u);
             EXPECT_EQ(f.ed.selection[0].key, 60);
         },
         "2/1/60/100 5/2/62/100 ", ""},
        {"key move past 127 moves none", [](Fixture& f) { f.Add(2, 1, 127); f.Add(2, 1, 120); },
         [](Fixture& f) {
             // Brings keys 120 and 122 into view. Moving up by 2 would take key 127 to 129, so key
             // 120 has to stay as well.
             f.ed.firstKeyRow = 0;
             f.ed.SelectAll();
             f.Drag(2.5f, 120, 2.5f, 122);
         },
         "2/1/127/100 2/1/120/100 ", nullptr},
        {"paste after copy doubles in place and selects the new notes", two,
         [](Fixture& f) {
             f.ed.SelectAll();
             f.ed.Copy();
             f.ed.Paste();
             EXPECT_EQ(f.ed.selection.size(), 2u);
         },
         "2/1/60/100 2/1/60/100 5/2/62/100 5/2/62/100 ", "1g0 1g0 "},
        {"quantize starts, durations and swing: a group each",
         [](Fixture& f) { f.Add(2.6f, 0.3f, 60); f.Add(4.2f, 1.6f, 62); },
         [](Fixture& f) {
             // Swing shifts only the odd step here: 2.6 is rounded to 3 and then moved by 0.5 to
             // 3.5, while 4.2 becomes 4 and stays. The groups 0, 4 and 8 equal the undo list's
             // length when each command began.
             f.strip.swing = 0.5f;
             f.ed.SelectAll();
             f.ed.QuantizeStartTimes();
             f.ed.QuantizeDurations();
             f.ed.ApplySwing();
         },
         "3.5/1/60/100 4/2/62/100 ", "0g0 0g0 1g0 1g0 0g4 0g4 1g4 1g4 0g8 0g8 1g8 1g8 "},
        {"a note past the step maximum raises it", nullptr,
         [](Fixture& f) {
             // The note ends at 72.5, past the maximum of 64.
             f.ed.AddNote(70.0f, 2.5f, 60, 100, -1);
             EXPECT_EQ(f.strip.stepNumber, 76);
         },
         "70/2.5/60/100 ", "1g0 "},
        {"after an undo a new edit keeps the redo list", one,
         [](Fixture& f) {
             f.Drag(2.5f, 60, 4.5f, 60);
             f.ed.Undo();
             f.Click(8.5f, 64);
             EXPECT_EQ(f.ed.redoList.size(), 2u);
             f.ed.Redo();
         },
         "4/1/60/100 8/1/64/127 ", nullptr},

        // Mended faults.
        {"fix: a move keeps every selected note at step 0 or later", two,
         [](Fixture& f) {
             f.ed.SelectAll();
             // The drag asks for -5 steps but gets -2, the most the earliest note allows. Both
             // move by that amount, which keeps their spacing.
             f.Drag(5.5f, 62, 0.5f, 62); // the first selected note could reach 0, the other -3
         },
         "0/1/60/100 3/2/62/100 ", nullptr},
        {"fix: a length drag keeps every length at 0.1 or more", two,
         [](Fixture& f) {
             f.ed.SelectAll();
             f.ed.OnMouseDown(f.X(5.5f), f.Y(62), true);
             // The shortest note limits the change for all: 1 to 0.1 is -0.9, so the length of 2
             // becomes 1.1.
             f.ed.OnMouseMove(f.X(0.0f), f.Y(62));
             f.ed.OnMouseUp(f.X(0.0f), f.Y(62), true);
         },
         "2/0.1/60/100 5/1.1/62/100 ", nullptr},
        {"fix: the length drag does not jump at its start", [](Fixture& f) { f.Add(2, 1.5f, 60); },
         [](Fixture& f) {
             f.ed.OnMouseDown(f.X(2.5f), f.Y(60), true);
             f.ed.OnMouseMove(f.X(2.5f) + 8, f.Y(60));
             f.ed.OnMouseMove(f.X(2.5f), f.Y(60)); // back at the anchor
             f.ed.OnMouseUp(f.X(2.5f), f.Y(60), true);
         },
         "2/1.5/60/100 ", nullptr},
        {"fix: Escape cancels a drag without losing the notes", two,
         [](Fixture& f) {
             f.ed.SelectAll();
             f.ed.OnMouseDown(f.X(2.5f), f.Y(60), false);
             f.ed.OnMouseMove(f.X(6.5f), f.Y(58));
             // Cancelling also drops the removal recorded when the notes were lifted, so the undo
             // list ends empty. The button release that follows must do nothing.
             f.ed.OnKeyDown(kVkEscape);
             f.ed.OnMouseUp(f.X(6.5f), f.Y(58), false);
         },
         "2/1/60/100 5/2/62/100 ", ""},
        {"fix: Select All during a drag makes no duplicates", two,
         [](Fixture& f) {
             f.ed.OnMouseDown(f.X(2.5f), f.Y(60), false);
             f.ed.OnMouseMove(f.X(3.5f), f.Y(60));
             // Ends the drag where it stands, so the lifted note is back in the pattern at step 3
             // before everything is selected.
             f.ed.SelectAll();
             f.ed.OnMouseUp(f.X(3.5f), f.Y(60), false);
         },
         "3/1/60/100 5/2/62/100 ", "0g0 1g0 "},
        {"fix: Paste during a drag makes no duplicates", two,
         [](Fixture& f) {
             f.ed.SelectAll();
             f.ed.Copy();
             f.ed.OnMouseDown(f.X(2.5f), f.Y(60), false);
             f.ed.OnMouseMove(f.X(3.5f), f.Y(60));
             // The dragged notes land at 3 and 6 first, then the copies arrive at their original 2
             // and 5.
             f.ed.Paste();
             f.ed.OnMouseUp(f.X(3.5f), f.Y(60), false);
         },
         "2/1/60/100 3/1/60/100 5/2/62/100 6/2/62/100 ", nullptr},
        {"fix: Ctrl+double-click deletes only the note it hits", two,
         [](Fixture& f) {
             f.ed.SelectAll();
             f.ed.OnKeyDown(kVkControl);
             f.ed.OnMouseDown(f.X(2.5f), f.Y(60), false); // takes it out of the selection
             f.ed.OnMouseUp(f.X(2.5f), f.Y(60), false);
             // Key 62 is still selected at this point and must survive.
             f.ed.OnDoubleClick(f.X(2.5f), f.Y(60));
             f.ed.OnMouseUp(f.X(2.5f), f.Y(60), false);
             f.ed.OnKeyUp(kVkControl);
         },
         "5/2/62/100 ", "0g0 "},
        {"fix: a note recorded during a drag waits for its end, in its own group", one,
         [](Fixture& f) {
             f.ed.OnMouseDown(f.X(2.5f), f.Y(60), false);
             f.ed.OnMouseMove(f.X(3.5f), f.Y(60));
             f.ed.AddRecordedNote(8.0f, 1.0f, 70, 90);
             // A dragged note is out of the pattern until the drag ends, and the recorded one is
             // not in yet either.
             EXPECT_EQ(f.pattern.notes.size(), 0u);
             f.ed.OnMouseUp(f.X(3.5f), f.Y(60), false);
             f.ed.Undo(); // only the recorded note
         },
         "3/1/60/100 ", "0g0 1g0 "},
        {"fix: a redo after a new edit, then an undo, gives the pattern before the redo back", two,
         [](Fixture& f) {
             f.ed.SelectAll();
             f.ed.DeleteSelection();
             f.ed.Undo(); // both back; the redo list deletes both again
             f.Click(2.5f, 60);
             f.ed.DeleteSelection(); // a new edit deletes one; the redo list is kept
             f.ed.Redo();            // deletes the other; the first is gone already
             EXPECT_EQ(f.Notes(), "");
             // Brings back only what the redo really removed, key 62. Key 60 belongs to the
             // earlier delete and needs a further undo.
             f.ed.Undo();
         },
         "5/2/62/100 ", nullptr},
        {"fix: a redo that finds nothing to do leaves the undo list alone", one,
         [](Fixture& f) {
             f.ed.SelectAll();
             f.ed.DeleteSelection();
             f.ed.Undo();
             f.ed.SelectAll();
             f.ed.DeleteSelection();
             // The note to delete is already gone. The redo entries are used up all the same, but
             // no empty group is added, so the next undo still reaches the second delete.
             f.ed.Redo();
             EXPECT_TRUE(f.ed.redoList.empty());
             EXPECT_EQ(f.Undo(), "0g0 ");
             f.ed.Undo(); // the second delete
         },
         "2/1/60/100 ", ""},
        {"edge scrolling moves the anchor with the view", one,
         [](Fixture& f) {
             f.ed.OnMouseDown(f.X(2.5f), f.Y(60), false);
             f.ed.OnMouseMove(f.ed.x + f.ed.width + 3, f.Y(60)); // past the right edge: scroll by one step
             EXPECT_EQ(f.view.scrolls, std::vector<int>{2});
             EXPECT_EQ(f.ed.firstStep, 1);
             // With firstStep now 1, this is the very pixel that was pressed at 2.5. The note
             // still moves by one step, which shows that the anchor scrolled along.
             f.ed.OnMouseMove(f.X(3.5f), f.Y(60)); // the note follows the mouse to step 3 of the moved view
             f.ed.OnMouseUp(f.X(3.5f), f.Y(60), false);
         },
         "3/1/60/100 ", nullptr},
    };
    for (const GestureRow& row : rows) {
        // A new Fixture for each row, so history, clipboard and remembered note length cannot leak
        // into the next.
        Fixture f;
        if (row.setup)
            row.setup(f);
        row.script(f);
        EXPECT_EQ(f.Notes(), row.notes) << row.name;
        if (row.undo)
            EXPECT_EQ(f.Undo(), row.undo) << row.name;
        // No script may leave a gesture open, including those that cancel or interrupt a drag.
        EXPECT_FALSE(f.ed.GestureActive()) << row.name;
    }
}

TEST(NoteEditor, EditMenuAndHistory)
{
    Fixture f;
    NoteEditMenu m = f.ed.EditMenu();
    EXPECT_FALSE(m.paste || m.selection || m.undo || m.redo || m.selectAll);
    EXPECT_TRUE(m.selectAllKnown);
    f.Click(1.5f, 60);
    f.ed.SelectAll();
    f.ed.Copy();
    m = f.ed.EditMenu();
    EXPECT_TRUE(m.paste && m.selection && m.undo && m.selectAll && !m.redo);
    // A gesture holds the pattern against a switch; otherwise a switch forgets history.
    CPattern other;
    f.ed.OnMouseDown(f.X(1.5f), f.Y(60), false);
    // The refusal matters because the lifted note has to return to the pattern it came from.
    EXPECT_FALSE(f.ed.SetPattern(&other));
    f.ed.OnMouseUp(f.X(1.5f), f.Y(60), false);
    EXPECT_TRUE(f.ed.SetPattern(&other));
    EXPECT_TRUE(f.ed.undoList.empty() && f.ed.selection.empty());
    // The clipboard outlives the switch, so notes can be copied from one pattern to another.
    EXPECT_FALSE(f.ed.clipboard.empty());
}

} // namespace
