// Random command sequences on the parameter-event editor: after every step the edited list is
// sorted by time with values inside the parameter's range, the selection lies inside the list,
// and an Undo followed by a Redo gives back the same list.
#include "../ParamPutBack.h"

#include "host/controls/EventCtrl.h"
#include "host/controls/SwitchCtrl.h"
#include "host/engine/Audio.h"
#include "host/engine/RecordMerge.h"
#include "host/model/Instrument.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>

namespace {

using Points = std::vector<std::pair<float, float>>;

Points Snapshot(const CSwapList<CEventPoint>& list)
{
    Points out;
    for (const CEventPoint* p : list.Items())
        out.emplace_back(p->time, p->value);
    return out;
}

void Check(CEventCtrl& e)
{
    const CParamEvent* p = e.CurrentParam();
    if (!e.events || !p)
        return;
    const std::vector<CEventPoint*>& v = e.events->Items();
    for (size_t i = 0; i < v.size(); ++i) {
        if (!std::isfinite(v[i]->time) || v[i]->time < 0.0f)
            std::abort();
        if (!(v[i]->value >= p->minimum && v[i]->value <= p->maximum))
            std::abort();
        if (i > 0 && v[i - 1]->time > v[i]->time)
            std::abort();
    }
    // A selection has both ends; a right drag that started on an empty list has only one.
    int n = (int)v.size();
    if (e.selFirst >= 0 && e.selLast >= 0 && (e.selFirst >= n || e.selLast >= n))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    static CAudio audio;
    static bool ready = false;
    if (!ready) {
        SetAudio(&audio);
        ready = true;
    }
    // One strip for the run; the automation the editor made goes at the end of each input (so
    // that an input keeps no blocks and libFuzzer's leak check stays rare), the rest before it.
    static CInstrument& strip = *new CInstrument;
    strip.eventEditorSongMixParam = strip.eventEditorMidiParam = strip.eventEditorMixParam = -1;
    CEventCtrl e(nullptr, nullptr, nullptr, 0, 0, 404, 197);
    e.patternMode = 1;
    strip.selectedPattern = 1;
    e.SetInstrument(&strip);
    size_t i = 0;
    auto next = [&]() -> int { return i < size ? data[i++] : 0; };
    while (i < size) {
        int op = next() % 16;
        int x = next() * 2, y = next();
        switch (op) {
        case 0: e.OnMouseDown(x, y, 0); break;
        case 1: e.OnMouseDown(x, y, 1); break;
        case 2: e.OnMouseMove(x, y); break;
        case 3: e.OnMouseUp(x, y, 0); break;
        case 4: e.RunCommand(kCmdEventUndo + x % 8); break;
        case 5: e.RunCommand(x % 2 ? kCmdEventDeleteParam : kCmdEventDeleteAll); break;
        case 6: CEventCtrl::OnToolSwitch(x % 2 ? e.rulerSwitch : e.pencilSwitch); break;
        case 7:
            e.stepOn = e.stepOn != 0.0f ? 0.0f : 1.0f;
            CEventCtrl::OnStepSwitch(e.stepSwitch);
            break;
        case 8:
            strip.eventEditorMixParam = x % 26;
            e.RefreshTrack();
            break;
        case 9: e.OnKeyDown(y % 2 ? 27 : 16); break;
        case 10: e.firstStep = x % 64; break;
        case 11: {
            // Undo then Redo gives back the list as it was.
            if (!e.events || e.undoStack->empty())
                break;
            Points before = Snapshot(*e.events);
            size_t depth = e.undoStack->size();
            e.Undo();
            e.Redo();
            if (Snapshot(*e.events) != before || e.undoStack->size() != depth)
                std::abort();
            break;
        }
        case 12:
            // A recording commit replaces a span under the editor (it may shorten the list).
            if (e.events) {
                std::vector<CEventPoint*> recorded;
                float t0 = (float)(x % 32);
                if (y % 3)
                    recorded.push_back(new CEventPoint(t0, e.CurrentParam()->minimum));
                MergeRecordedPoints(*e.events, *e.undoStack, *e.redoStack, recorded, t0, t0 + (float)(y % 8));
                e.OnRecordingChanged(nullptr);
            }
            break;
        case 13: e.pixelsPerStep = 1 + x % 48; break;
        case 14: strip.selectedPattern = x % 16; e.RefreshTrack(); break;
        default: {
            EventPicture pic;
            e.BuildPicture(e.firstStep, e.firstStep + 16, pic);
            break;
        }
        }
        Check(e);
    }
    e.SetInstrument(nullptr);
    fuzzput::ClearAutomation(strip.mixParams);
    fuzzput::ClearAutomation(strip.midiParams);
    FreeAllRetired();
    return 0;
}
