// Random gestures and commands on the piano roll's note editor: the notes stay sorted, start at
// step 0 or later and last at least 0.1 step, an undo followed by a redo restores the pattern and
// a redo followed by an undo gives the pattern before the redo back.
#include "host/controls/NoteEditor.h"
#include "host/model/Instrument.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr size_t kMostNotes = 1024;

std::vector<CNote> Snapshot(const CPattern& p)
{
    std::vector<CNote> out;
    for (const CNote* n : p.notes.Items())
        out.push_back(*n);
    return out;
}

bool Same(const std::vector<CNote>& a, const std::vector<CNote>& b)
{
    if (a.size() != b.size())
        return false;
    // The order of notes with equal starts may differ; compare as multisets.
    std::vector<bool> used(b.size(), false);
    for (const CNote& n : a) {
        bool found = false;
        for (size_t i = 0; i < b.size() && !found; ++i)
            if (!used[i] && b[i].start == n.start && b[i].length == n.length && b[i].key == n.key &&
                b[i].velocity == n.velocity)
                used[i] = found = true;
        if (!found)
            return false;
    }
    return true;
}

void Check(const CNoteEditor& ed, const CPattern& p)
{
    const auto& v = p.notes.Items();
    for (size_t i = 0; i < v.size(); ++i) {
        if (!(v[i]->start >= 0.0f) || !(v[i]->length >= 0.1f - 1e-6f) || v[i]->key < 0 || v[i]->key > 127)
            std::abort();
        if (i > 0 && v[i - 1]->start > v[i]->start)
            std::abort();
    }
    if (!ed.GestureActive())
        for (const CNote& n : ed.selection)
            if (!(n.start >= 0.0f) || !(n.length >= 0.1f - 1e-6f))
                std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    // One strip for the run: the editor reads its swing and may raise its step count.
    static CInstrument& strip = *new CInstrument;
    strip.swing = 0.3f;
    strip.stepNumber = 64;
    CPattern pattern;
    CNoteEditor ed;
    ed.SetStrip(&strip);
    ed.SetPattern(&pattern);
    ed.firstKeyRow = 30;
    size_t i = 0;
    auto next = [&]() -> int { return i < size ? data[i++] : 0; };
    while (i < size) {
        int op = next() % 21;
        int px = ed.x + (next() * ed.width) / 200 - 20;
        int py = ed.y + (next() * ed.height) / 200 - 20;
        switch (op) {
        case 0: ed.OnMouseDown(px, py, false); break;
        case 1: ed.OnMouseDown(px, py, true); break;
        case 2:
        case 3: ed.OnMouseMove(px, py); break;
        case 4: ed.OnMouseUp(px, py, false); break;
        case 5: ed.OnDoubleClick(px, py); break;
        case 6: ed.OnKeyDown(next() & 1 ? 0x11 : 0x1B); break;
        case 7: ed.OnKeyUp(0x11); break;
        case 8: ed.Cut(); break;
        case 9: ed.Copy(); break;
        case 10: ed.Paste(); break;
        case 11: ed.DeleteSelection(); break;
        case 12: ed.SelectAll(); break;
        case 13: ed.QuantizeStartTimes(); break;
        case 14: ed.QuantizeDurations(); break;
        case 15: ed.ApplySwing(); break;
        case 16: ed.AddRecordedNote((float)(next() % 64) / 2.0f, 0.1f + (float)(next() % 16) / 4.0f, next() % 128, 1 + next() % 127); break;
        case 17: ed.firstStep = next() % 8; ed.pps = 3 << (next() % 6); break;
        case 18: ed.Undo(); break;
        case 19: {
            // Undo then redo, outside a gesture, gives the pattern back.
            ed.OnMouseUp(px, py, false);
            if (!ed.undoList.empty()) {
                std::vector<CNote> before = Snapshot(pattern);
                ed.Undo();
                ed.Redo();
                if (!Same(before, Snapshot(pattern)))
                    std::abort();
            }
            break;
        }
        case 20: {
            // Redo then undo, outside a gesture, gives the pattern before the redo back.
            ed.OnMouseUp(px, py, false);
            if (!ed.redoList.empty()) {
                std::vector<CNote> before = Snapshot(pattern);
                size_t undone = ed.undoList.size();
                ed.Redo();
                // A redo whose notes are all gone already changes nothing and records nothing.
                if (ed.undoList.size() != undone)
                    ed.Undo();
                if (!Same(before, Snapshot(pattern)))
                    std::abort();
            }
            break;
        }
        }
        Check(ed, pattern);
        // Select all, copy and paste double the notes each time: past this many an input only
        // measures how long a huge pattern takes.
        if (pattern.notes.size() > kMostNotes)
            break;
    }
    ed.OnMouseUp(0, 0, false);
    Check(ed, pattern);
    FreeAllRetired();
    return 0;
}
