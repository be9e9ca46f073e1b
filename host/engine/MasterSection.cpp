// The master parameters (tempo, master level, the two master insert switches): their song
// automation, its recording from the master controls and its commit.
#include <cmath>

#include "host/engine/Audio.h"
#include "host/engine/Plugin.h"
#include "host/engine/RecordMerge.h"
#include "host/engine/TextUtil.h"
#include "host/model/Instrument.h"

void MergeRecordedPoints(CSwapList<CEventPoint>& list, std::vector<CEventUndo*>& undo,
                         std::vector<CEventPoint*>& recorded, float t0, float end)
{
    const std::vector<CEventPoint*>& items = list.Items();
    int a = FindIndexByTime(items, t0, false);
    int b = FindIndexByTime(items, end, false);
    if (b < a)
        b = a;
    int32_t group = (int32_t)undo.size();
    for (int i = a; i < b; ++i)
        undo.push_back(new CEventUndo(*items[(size_t)i], CEventUndo::kRemoved, group));
    for (CEventPoint* p : recorded)
        undo.push_back(new CEventUndo(*p, CEventUndo::kAdded, group));
    std::vector<CEventPoint*> removed;
    list.Edit([&](std::vector<CEventPoint*>& v) {
        removed.assign(v.begin() + a, v.begin() + b);
        v.erase(v.begin() + a, v.begin() + b);
        v.insert(v.begin() + a, recorded.begin(), recorded.end());
    });
    for (CEventPoint* p : removed)
        RetireObject(p);
    recorded.clear();
}

void AppendRecordedPoint(std::vector<CEventPoint*>& recorded, float time, float value)
{
    if (!std::isfinite(time) || !std::isfinite(value))
        return;
    if (!recorded.empty() && !(time > recorded.back()->time))
        return;
    recorded.push_back(new CEventPoint(time, value));
}

void CAudio::CreateMasterParams()
{
    CRenderHoldOff hold(GetAudio() == this ? this : nullptr);
    for (CParamEvent* p : masterParams)
        delete p;
    masterParams.clear();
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
    busStorage.reset(new float[2 * (size_t)kMaxBlockFrames]());
    busChannels[0] = busStorage.get();
    busChannels[1] = busStorage.get() + kMaxBlockFrames;
    outputBus = busChannels;
}

void CAudio::SetMasterParam(int32_t index, float value)
{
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
    changedMasterParams.Push(index);
}

void CAudio::PlayMasterEvents(float position)
{
    for (size_t i = 0; i < masterParams.size() && i < 4; ++i) {
        CParamEvent* p = masterParams[i];
        if (!p || !p->songRecorded.empty() || p->touched)
            continue;
        const std::vector<CEventPoint*>& events = p->songEvents.Items();
        int32_t n = (int32_t)events.size();
        int32_t cursor = p->songCursor;
        if (n == 0 || cursor < 0 || cursor >= n)
            continue;
        while (cursor < n) {
            const CEventPoint* e = events[(size_t)cursor];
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
    MasterPoint point;
    while (masterRecordQueue.Pop(point)) {
        if (point.index >= 0 && (size_t)point.index < masterParams.size() &&
            masterParams[(size_t)point.index])
            AppendRecordedPoint(masterParams[(size_t)point.index]->songRecorded, point.time, point.value);
    }
    for (CParamEvent* p : masterParams) {
        if (!p)
            continue;
        p->touched = 0;
        if (p->songRecorded.empty())
            continue;
        float t0 = p->songRecorded.front()->time;
        float now = GetStepPhase();
        if (!(t0 < now))
            continue;
        MergeRecordedPoints(p->songEvents, p->songUndo, p->songRecorded, t0, now);
    }
}

void CAudio::RecordMasterParamEvent(int32_t index, float value)
{
    if (index < 0 || (size_t)index >= masterParams.size() || !masterParams[(size_t)index])
        return;
    masterParams[(size_t)index]->touched = 1;
    if (recordAutomation != 0.0f)
        masterRecordQueue.Push(MasterPoint{index, GetPlayPositionSteps(), value});
}
