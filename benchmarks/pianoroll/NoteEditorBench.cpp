// The note editor on a pattern of 10,000 notes: hit test, one edit with its undo, quantize of
// all notes, and the note lookup of a full repaint.
#include "host/controls/NoteEditor.h"
#include "host/model/Instrument.h"

#include <benchmark/benchmark.h>

namespace {

// Notes come in groups of four to a step, at offsets 0, 0.13, 0.26 and 0.39, so starts only rise
// with i. Note 5 starts at 1.13 on key 36 + 35 = 71, and the last, 9999, falls in step 2499, just
// inside the 2500 steps set below. Keys stay within 36 to 95.
struct Big {
    CInstrument strip;
    CPattern pattern;
    CNoteEditor ed;
    Big()
    {
        strip.stepNumber = 3000;
        ed.SetStrip(&strip);
        std::vector<CNote*> notes;
        for (int i = 0; i < 10000; ++i)
            notes.push_back(new CNote((float)(i / 4) + 0.13f * (float)(i % 4), 0.9f, 36 + (i * 7) % 60, 100));
        pattern.notes.MutableHeldOff() = std::move(notes);
        pattern.stepCount = 2500;
        ed.SetPattern(&pattern);
        ed.firstStep = 1200;
        ed.firstKeyRow = 30;
        ed.width = 1800;
        ed.height = 900;
    }
};

void BM_HitTest(benchmark::State& state)
{
    Big b;
    int x = b.ed.x + 300;
    for (auto _ : state) {
        for (int y = b.ed.y + 40; y < b.ed.y + 600; y += 7)
            benchmark::DoNotOptimize(b.ed.HitTestNote(x, y));
    }
    // The inner loop covers 560 pixels in strides of 7, which makes 80 probes a pass; change this
    // factor together with the loop bounds.
    state.SetItemsProcessed(state.iterations() * 80);
}
BENCHMARK(BM_HitTest);

void BM_EditAndUndo(benchmark::State& state)
{
    Big b;
    for (auto _ : state) {
        b.ed.AddNote(1300.5f, 1.0f, 60, 100, -1);
        b.ed.Undo();
        // The clean-up runs inside the timed loop, so its cost is part of the figure; it also
        // keeps redo entries from piling up between passes.
        b.ed.redoList.clear();
        CollectRetired();
    }
}
BENCHMARK(BM_EditAndUndo)->Unit(benchmark::kMicrosecond);

void BM_QuantizeAll(benchmark::State& state)
{
    Big b;
    b.ed.SelectAll();
    for (auto _ : state) {
        b.ed.QuantizeStartTimes();
        // Dropping the undo entry and collecting retired objects is left out of the time, unlike
        // in BM_EditAndUndo.
        state.PauseTiming();
        b.ed.undoList.clear();
        CollectRetired();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_QuantizeAll)->Unit(benchmark::kMillisecond);

// The note lookup of a full repaint: the notes of every visible column.
void BM_RepaintLookup(benchmark::State& state)
{
    Big b;
    for (auto _ : state) {
        int drawn = 0;
        int columns = b.ed.width / b.ed.pps;
        for (int s = b.ed.firstStep; s < b.ed.firstStep + columns; ++s) {
            // NotesAround gives a half-open index range of candidates; NoteOverlaps then decides
            // for each one, so a note reaching into two columns counts in both.
            auto [first, last] = b.ed.NotesAround((float)s, (float)s + 1.0f);
            for (int i = first; i < last; ++i)
                drawn += CNoteEditor::NoteOverlaps(*b.pattern.notes.Items()[(size_t)i], (float)s, (float)s + 1.0f);
        }
        benchmark::DoNotOptimize(drawn);
    }
}
BENCHMARK(BM_RepaintLookup)->Unit(benchmark::kMicrosecond);

} // namespace
