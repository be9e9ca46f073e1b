// The piano roll's note editing: geometry, hit tests, gestures, grouped undo, clipboard,
// quantize and swing, on one strip's pattern. No window system here: the piano-roll control
// draws what this model holds and hands it the mouse and the keys.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "host/controls/PatternUsers.h"
#include "host/model/Records.h"

class CInstrument;

// One undo or redo record: a copy of the note, 0 removed from the pattern / 1 added to it, and
// the number of the action it belongs to.
struct CNoteUndo {
    CNote note;
    int32_t kind = 0;
    int32_t group = 0;
    CNoteUndo() = default;
    CNoteUndo(const CNote& n, int32_t k, int32_t g) : note(n), kind(k), group(g) {}
    static CNoteUndo CopyWithGroup(const CNoteUndo& record, int32_t g) { return CNoteUndo(record.note, record.kind, g); }
};

// Snap warp of dragged starts and lengths: the first third of each step of travel rests on the
// whole step.
float NoteWarp(float v);
float NoteUnwarp(float w);

// Index of the first note with the four values of note, searched from the first note starting at
// or after its start; -1 when none. Removing takes out that one entry (retired, not freed).
int32_t FindPatternNote(const CPattern* pattern, const CNote& note);
bool RemovePatternNote(CPattern* pattern, const CNote& note);

// "C 4" for key 60.
std::string NoteName(int32_t key);

// Step numbers of the ruler: which step carries the label of the column of step, where, and in
// which of the three ruler cells.
struct RulerLabel {
    int32_t step = 0;     // labelled step (its text is step + 1)
    int32_t x = 0;        // left of the cell, from the control's left edge
    bool visible = false;
    int32_t cell = 0;     // 0 outside the played range, 1 inside, 2 the play step
};

enum class NoteCursor { Arrow, Hand, SizeAll, Cross, SizeWE, SizeNS };

// What the model asks of the control around it.
class INoteEditorView {
public:
    virtual ~INoteEditorView() = default;
    // Full repaint and show (Redraw(true)).
    virtual void Repaint() = 0;
    // Repaint without showing, the rubber band's outline over it, then show the note area.
    virtual void RepaintWithBand(int32_t, int32_t, int32_t, int32_t) = 0;
    // The ruler changed (step count): its cells and the strip's song length.
    virtual void RulerChanged() = 0;
    virtual void SetCursor(NoteCursor) = 0;
    // Lines with a column width and string id -1, or the localized string id with no lines.
    virtual void ShowInfo(const std::vector<std::string>&, int32_t, int32_t) = 0;
    virtual void EditMenuChanged() = 0;
    // Ask the owner to scroll: 0 left, 1 up, 2 right, 3 down. The owner moves firstStep or
    // firstKeyRow of the model.
    virtual void ScrollRequest(int32_t) = 0;
    virtual void PatternLengthChanged(int32_t) = 0;
    // The release waits a little before it returns.
    virtual void Pause(int32_t) = 0;
};

// The "Edit Note" menu's enabled items.
struct NoteEditMenu {
    bool paste = false;
    bool selection = false; // cut, copy, delete, quantize starts and durations, swing
    bool undo = false;
    bool redo = false;
    bool selectAll = false;
    bool selectAllKnown = false; // without a pattern "Select All" stays as it is
};

class CNoteEditor final : public IPatternUser {
public:
    static constexpr int32_t kRulerHeight = 30;
    static constexpr int32_t kKeyboardWidth = 49;
    static constexpr int32_t kRulerCellWidth = 24;

    explicit CNoteEditor(INoteEditorView* view = nullptr) : view(view) { AddPatternUser(this); }
    ~CNoteEditor() { RemovePatternUser(this); }
    CNoteEditor(const CNoteEditor&) = delete;
    CNoteEditor& operator=(const CNoteEditor&) = delete;

    // The strip is about to change its patterns: a gesture on them ends with the notes put back,
    // then the editor shows the pattern of the same number again.
    void EndGestureOn(CInstrument* s) override;
    void RebindTo(CInstrument* s) override;
    // The gesture ends as a release would end it (the capture of the window was lost).
    void ReleaseGesture()
    {
        if (GestureActive())
            FinishGesture();
    }

    // ---- binding
    void SetStrip(CInstrument* s) { strip = s; }
    // Ignored during a gesture; otherwise shows the pattern and forgets selection and history.
    bool SetPattern(CPattern* p);
    void ClearHistory();

    // ---- geometry (window coordinates)
    int32_t x = 10, y = 50, width = 400, height = 300;
    int32_t firstStep = 0;
    int32_t firstKeyRow = 0;
    int32_t pps = 24;
    int32_t ppk = 6;
    int32_t playStep = -1;
    int32_t keyboardWidth = kKeyboardWidth;

    // Row of key from the note area's top; shown when 0 <= row and row * ppk <= height - 30.
    int32_t RowOf(int32_t key) const { return 127 - key - firstKeyRow; }
    bool RowShown(int32_t row) const { return row >= 0 && row * ppk <= height - kRulerHeight; }
    float TimeAt(int32_t wx) const { return (float)(wx - x - keyboardWidth) / (float)pps + (float)firstStep; }
    int32_t StepAt(int32_t wx) const { return (wx - x - keyboardWidth) / pps + firstStep; }
    int32_t KeyAt(int32_t wy) const;
    // x of time t in the note area (control coordinates).
    int32_t TimeX(float t) const { return (int32_t)((t - (float)firstStep) * (float)pps) + keyboardWidth; }

    int32_t HitTestNote(int32_t wx, int32_t wy) const;
    int32_t HitTestSelection(int32_t wx, int32_t wy) const;
    // Pattern indices [first, last) of the notes that may overlap [from, to) in steps; each must
    // still be tested for overlap (NoteOverlaps).
    std::pair<int32_t, int32_t> NotesAround(float from, float to) const;
    static bool NoteOverlaps(const CNote& n, float from, float to) { return n.start + n.length >= from && n.start <= to; }
    // Longest note of the shown pattern (recomputed when the list changed).
    float MaxNoteLength() const;

    RulerLabel LabelFor(int32_t step) const;
    NoteEditMenu EditMenu() const;
    // (index, value) calls that mirror the pattern and the selection into the drum machine.
    std::vector<std::pair<int32_t, float>> DrumMirror() const;

    // ---- info texts
    void ShowNoteInfo(const CNote* note);
    void ShowCursorInfo(int32_t wx, int32_t wy);

    // ---- gestures (window coordinates)
    void OnMouseDown(int32_t wx, int32_t wy, bool right);
    void OnMouseMove(int32_t wx, int32_t wy);
    void OnMouseUp(int32_t wx, int32_t wy, bool right);
    void OnDoubleClick(int32_t wx, int32_t wy);
    void OnKeyDown(int32_t vk);
    void OnKeyUp(int32_t vk);
    bool GestureActive() const { return gestureButton >= 0; }
    bool IsMovingLifted() const { return gestureButton == 0 && lifted; }

    // ---- commands (each first ends a running gesture as a release would)
    void Undo();
    void Redo();
    void Cut();
    void Copy();
    void Paste();
    void DeleteSelection();
    void SelectAll();
    void QuantizeStartTimes();
    void QuantizeDurations();
    void ApplySwing();

    void PushUndo(const CNoteUndo& record);
    void AddNote(float start, float length, int32_t key, int32_t velocity, int32_t group);
    void NewNoteAt(int32_t wx, int32_t wy, int32_t group);
    // A note recorded from MIDI (GUI thread, from the timer): added as a group of its own; held
    // back while a gesture runs and added when it ends.
    void AddRecordedNote(float start, float length, int32_t key, int32_t velocity);

    // ---- state
    CInstrument* strip = nullptr;
    CPattern* pattern = nullptr;
    std::vector<CNote> selection;
    std::vector<CNoteUndo> undoList;
    std::vector<CNoteUndo> redoList;
    std::vector<CNote> clipboard;
    float newNoteLength = 1.0f;
    int32_t newNoteVelocity = 127;
    int32_t recordingGroup = -1;
    bool controlDown = false;

    int32_t gestureButton = -1;
    int32_t anchorX = 0, anchorY = 0;
    int32_t pressedNote = -1;
    int32_t rightDragAxis = -1;
    bool hasReference = false;
    CNote reference;
    bool lifted = false;
    bool painting = false;
    int32_t gestureGroup = 0;

    INoteEditorView* view;

private:
    void Lift(int32_t group);
    void PutBack(int32_t group);
    int32_t boundNumber = -1; // number of the shown pattern in its strip while the strip changes them
    bool CellFree(int32_t wx, int32_t wy) const;
    void EndGesture();
    void FinishGesture();
    void CancelGesture();
    // Undo (forward false) or redo: plays the last group of `from` that changes something, each
    // change it makes going onto `to` as one group.
    void StepHistory(std::vector<CNoteUndo>& from, std::vector<CNoteUndo>& to, bool forward);
    void SetReference();
    void Changed() { if (view) view->Repaint(); }
    void MenuChanged() { if (view) view->EditMenuChanged(); }
    template <typename F> void ChangeSelected(F&& change);
    size_t liftMark = 0; // undo-list size before the gesture's lift
    std::vector<CNote> heldRecorded;
    mutable const void* maxLengthOf = nullptr;
    mutable size_t maxLengthCount = 0;
    mutable float maxLength = 0.0f;
};
