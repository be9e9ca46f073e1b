// A note editor on a strip's pattern 0 with the note of step 2 lifted by a drag to step 4, for the
// tests of what a strip's changes do to an editor under a drag.
#pragma once

#include "host/controls/NoteEditor.h"
#include "host/model/Instrument.h"

struct DraggingEditor {
    CNoteEditor ed;
    explicit DraggingEditor(CInstrument* s)
    {
        ed.SetStrip(s);
        ed.SetPattern(s->patterns[0]);
        ed.firstKeyRow = 57;
        ed.OnMouseDown(X(2.5f), Y(60), false);
        ed.OnMouseMove(X(4.5f), Y(60));
    }
    int X(float t) const { return ed.x + ed.keyboardWidth + (int)((t - (float)ed.firstStep) * (float)ed.pps); }
    int Y(int key) const { return ed.y + 30 + ed.RowOf(key) * ed.ppk + ed.ppk / 2; }
};
