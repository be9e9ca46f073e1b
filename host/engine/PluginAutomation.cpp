// Song-level automation of a plug-in's parameters: playback, seeking, and the commit of
// recorded points.
#include "host/engine/Audio.h"
#include "host/engine/Plugin.h"
#include "host/engine/RecordMerge.h"
#include "host/engine/TextUtil.h"

// Walks each parameter's song points from its saved cursor and sends the ones that are due, so
// several points passed within one block go out in time order. A parameter being recorded or
// touched is skipped, which keeps old points from fighting the new input.
void CPlugin::PlayEvents(float time)
{
    AEffect* e = effect;
    if (!e)
        return;
    for (CParamEvent* r : params.Items()) {
        if (!r || r->SongRecordingPending() || r->touched)
            continue;
        const auto& events = r->songEvents.Items();
        int32_t n = (int32_t)events.size();
        int32_t cursor = r->songCursor;
        if (n == 0 || cursor < 0 || cursor >= n)
            continue;
        while (cursor < n) {
            const CEventPoint* point = events[(size_t)cursor];
            // The first point is exempt from the time test. With points at 4 and 8 and time 0, the
            // one at 4 is sent at once, and the one at 8 waits.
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
    for (CParamEvent* r : params.Items())
        DrainRecordLog(r);
}

bool CPlugin::BuildEventLists()
{
    bool changed = false;
    float now = GetPlayPositionSteps();
    // The commit call stands before the "or", so it runs for each parameter even once changed is
    // true.
    for (CParamEvent* r : params.Items())
        changed = CommitRecordingNow(r, now) || changed;
    return changed;
}

void CPlugin::SetParameterScaled(int index, float value)
{
    AEffect* e = effect;
    if (!PluginParameterAccepted(e, index, 0.0f))
        return;
    for (CParamEvent* r : params.Items()) {
        if (r && r->index == index) {
            // A range of 0.2 to 0.6 turns 0.5 into 0.4. Without a matching entry the value goes
            // out unscaled.
            value = r->minimum + (r->maximum - r->minimum) * value;
            break;
        }
    }
    if (PluginParameterAccepted(e, index, value))
        e->setParameter(e, index, value);
}
