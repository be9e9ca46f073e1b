// Song-level automation of a plug-in's parameters: playback, seeking, and the commit of
// recorded points.
#include "host/engine/Audio.h"
#include "host/engine/Plugin.h"
#include "host/engine/RecordMerge.h"
#include "host/engine/TextUtil.h"

void CPlugin::PlayEvents(float time)
{
    AEffect* e = effect;
    if (!e)
        return;
    for (CParamEvent* r : params.Items()) {
        if (!r || !r->songRecorded.empty() || r->touched)
            continue;
        const auto& events = r->songEvents.Items();
        int32_t n = (int32_t)events.size();
        int32_t cursor = r->songCursor;
        if (n == 0 || cursor < 0 || cursor >= n)
            continue;
        while (cursor < n) {
            const CEventPoint* point = events[(size_t)cursor];
            if (point->time > time && cursor != 0)
                break;
            if (PluginParameterAccepted(e, r->index, point->value))
                e->setParameter(e, r->index, point->value);
            ++cursor;
        }
        r->songCursor = cursor;
    }
}

void CPlugin::SeekEvents(float time)
{
    for (CParamEvent* r : params.Items()) {
        if (!r)
            continue;
        r->songCursor = FindIndexByTime(r->songEvents.Items(), time, true);
        r->patternCursor = 0;
    }
}

void CPlugin::TakeRecordedReports()
{
    RecordedReport report;
    while (recordQueue.Pop(report)) {
        CParamEvent* r = nullptr;
        for (CParamEvent* p : params.Items())
            if (p && p->index == report.index) {
                r = p;
                break;
            }
        if (!r)
            continue;
        if (report.pattern < 0) {
            AppendRecordedPoint(r->songRecorded, report.time, report.value);
        } else if (report.pattern < kPatternCount) {
            if (report.time > r->recordedUntil)
                r->recordedUntil = report.time;
            AppendRecordedPoint(r->patternRecorded[report.pattern], report.time, report.value);
        }
    }
}

bool CPlugin::BuildEventLists()
{
    TakeRecordedReports();
    bool changed = false;
    const auto& records = params.Items();
    for (CParamEvent* r : records) {
        if (!r)
            continue;
        r->touched = 0;
        if (r->songRecorded.empty())
            continue;
        float t0 = r->songRecorded.front()->time;
        float now = GetPlayPositionSteps();
        if (!(t0 < now))
            continue;
        MergeRecordedPoints(r->songEvents, r->songUndo, r->songRecorded, t0, now);
        changed = true;
    }
    for (int k = 0; k < kPatternCount; ++k) {
        for (CParamEvent* r : records) {
            if (!r || r->patternRecorded[k].empty())
                continue;
            float t0 = r->patternRecorded[k].front()->time;
            if (!(t0 < r->recordedUntil))
                continue;
            MergeRecordedPoints(r->patternEvents[k], r->patternUndo[k], r->patternRecorded[k], t0, r->recordedUntil);
            changed = true;
        }
    }
    for (CParamEvent* r : records) {
        if (!r)
            continue;
        for (auto& buffer : r->patternRecorded) {
            for (CEventPoint* p : buffer)
                delete p;
            buffer.clear();
        }
        r->recordedUntil = 0.0f;
    }
    return changed;
}

void CPlugin::SetParameterScaled(int index, float value)
{
    AEffect* e = effect;
    if (!PluginParameterAccepted(e, index, 0.0f))
        return;
    for (CParamEvent* r : params.Items()) {
        if (r && r->index == index) {
            value = r->minimum + (r->maximum - r->minimum) * value;
            break;
        }
    }
    if (PluginParameterAccepted(e, index, value))
        e->setParameter(e, index, value);
}
