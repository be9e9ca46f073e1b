// The master parameters (tempo, master level, the two master insert switches): their song
// automation, its recording from the master controls and its commit.
#include <cmath>

#include "host/engine/Audio.h"
#include "host/engine/Plugin.h"
#include "host/engine/RecordMerge.h"
#include "host/engine/TextUtil.h"
#include "host/model/Instrument.h"

void CAudio::CreateMasterParams()
{
    // The hold is requested only when this object is the current engine, and it is taken before
    // the old parameters are deleted.
    CRenderHoldOff hold(GetAudio() == this ? this : nullptr);
    for (CParamEvent* p : masterParams)
        delete p;
    masterParams.clear();
    // The order of these pushes fixes the indices that SetMasterParam switches on: 0 tempo, 1
    // level, 2 and 3 the inserts.
    masterParams.push_back(
        CParamEvent::InitRangeKind("Tempo", kMinTempo, kMaxTempo, 0.0f, CParamEvent::kPlain));
    masterParams.push_back(
        CParamEvent::InitRangeKind("MasterLevel", 0.0f, 127.0f, 0.0f, CParamEvent::kLevel));
    masterParams.push_back(CParamEvent::InitRangeKind("Insert1-On", 0.0f, 1.0f, 2.0f, CParamEvent::kPlain));
    masterParams.push_back(CParamEvent::InitRangeKind("Insert2-On", 0.0f, 1.0f, 2.0f, CParamEvent::kPlain));
}

void CAudio::AllocateOutputBus()
{
    if (outputBus)
        return;
    // One zeroed block serves both channels: the first kMaxBlockFrames floats are channel 0, the
    // rest channel 1.
    busStorage.reset(new float[2 * (size_t)kMaxBlockFrames]());
    busChannels[0] = busStorage.get();
    busChannels[1] = busStorage.get() + kMaxBlockFrames;
    outputBus = busChannels;
}

void CAudio::SetMasterParam(int32_t index, float value)
{
    // A NaN would pass both comparisons of the level clamp and be stored.
    if (!std::isfinite(value))
        return;
    switch (index) {
    case 0:
        tempo = ClampTempo(value);
        break;
    case 1:
        masterLevel = value < 0.0f ? 0.0f : (value > 127.0f ? 127.0f : value);
        break;
    case 2:
    case 3:
        masterInsertOn[index - 2] = value;
        break;
    default:
        return;
    }
    // Reached only for indices 0 to 3, since the default case returns.
    changedMasterParams.Push(index);
}

void CAudio::PlayMasterEvents(float position)
{
    for (size_t i = 0; i < masterParams.size() && i < 4; ++i) {
        CParamEvent* p = masterParams[i];
        // A parameter that was moved by hand or is still being recorded is left alone, so the song
        // does not override the control.
        if (!p || p->SongRecordingPending() || p->touched)
            continue;
        const std::vector<CEventPoint*>& events = p->songEvents.Items();
        int32_t n = (int32_t)events.size();
        int32_t cursor = p->songCursor;
        if (n == 0 || cursor < 0 || cursor >= n)
            continue;
        while (cursor < n) {
            const CEventPoint* e = events[(size_t)cursor];
            // The first event applies even before its time. With events at 4 and 8, position 2
            // applies the one at 4 and stops at 8 with the cursor at 1.
            if (e->time > position && cursor != 0)
                break;
            SetMasterParam((int32_t)i, e->value);
            ++cursor;
        }
        p->songCursor = cursor;
    }
}

void CAudio::BuildMasterEventLists()
{
    float now = GetStepPhase();
    for (CParamEvent* p : masterParams)
        CommitRecordingNow(p, now);
}

void CAudio::RecordMasterParamEvent(int32_t index, float value)
{
    if (index < 0 || (size_t)index >= masterParams.size() || !masterParams[(size_t)index])
        return;
    // Set even when nothing is recorded, because PlayMasterEvents skips touched parameters.
    masterParams[(size_t)index]->touched = 1;
    if (recordAutomation == 0.0f)
        return;
    RecordAutomationMove(masterParams[(size_t)index], -1, songPass.load(std::memory_order_acquire),
                         GetPlayPositionSteps(), value);
    eventEditorRedraw.store(1);
}
