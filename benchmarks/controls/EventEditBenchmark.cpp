// The parameter-event editor with 100,000 events in the edited list: one pencil edit with its
// undo record, the edit and its Undo, and the picture of a full repaint.
#include "host/controls/EventCtrl.h"
#include "host/model/Instrument.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int kEvents = 100000;

void FillList(CSwapList<CEventPoint>& list)
{
    for (int i = 0; i < kEvents; ++i)
        list.MutableHeldOff().push_back(new CEventPoint((float)i / 24.0f, (float)(i % 128)));
}

struct Fixture {
    Fixture()
    {
        param.SetRange("Level", 0.0f, 127.0f);
        FillList(param.songEvents);
    }
    ~Fixture() { FreeUndoRecords(undo), FreeUndoRecords(redo), FreeAllRetired(); }
    EventLists Lists() { return EventLists{&param.songEvents, &undo, &redo}; }
    CParamEvent param;
    std::vector<CEventUndo*> undo, redo;
};

void BM_PencilEditWithUndoRecord(benchmark::State& state)
{
    Fixture f;
    EventRange range = EventRange::Of(f.param);
    float t = 2000.0f;
    for (auto _ : state) {
        EditDrawEvents(f.Lists(), range, t, 0.5f, t, 0.5f, 24.0f, false, 24.0f, (int32_t)f.undo.size());
        FreeUndoRecords(f.undo);
        CollectRetired();
    }
    state.counters["events"] = (double)f.param.songEvents.size();
}
BENCHMARK(BM_PencilEditWithUndoRecord)->Unit(benchmark::kMicrosecond);

void BM_PencilEditAndUndo(benchmark::State& state)
{
    Fixture f;
    EventRange range = EventRange::Of(f.param);
    for (auto _ : state) {
        EditDrawEvents(f.Lists(), range, 2000.0f, 0.25f, 2001.0f, 0.75f, 24.0f, false, 24.0f, (int32_t)f.undo.size());
        EditUndo(f.Lists());
        FreeUndoRecords(f.redo);
        CollectRetired();
    }
}
BENCHMARK(BM_PencilEditAndUndo)->Unit(benchmark::kMicrosecond);

// The picture of a full repaint: grid, labels, the 100,000-event curve and a selection, at the
// default zoom and at one pixel per step (1,000 steps, 24,000 events in view).
void BM_FullRepaintPicture(benchmark::State& state)
{
    CInstrument strip;
    FillList(strip.mixParams[0]->patternEvents[0]);
    CEventCtrl editor(nullptr, nullptr, nullptr, 0, 0, 1020, 300);
    editor.patternMode = 1;
    editor.SetInstrument(&strip);
    editor.pixelsPerStep = (int)state.range(0);
    editor.firstStep = 1000;
    editor.SelectAll();
    EventPicture picture;
    for (auto _ : state) {
        editor.BuildPicture(editor.firstStep,
                            editor.firstStep + (editor.width - editor.rightMargin - editor.leftMargin) /
                                                   editor.pixelsPerStep,
                            picture);
        benchmark::DoNotOptimize(picture.curves.data());
    }
    editor.SetInstrument(nullptr);
}
BENCHMARK(BM_FullRepaintPicture)->Arg(24)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace
