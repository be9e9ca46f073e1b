// Automation recording: moves into the buffers, the logs drained, passes committed (RecordMerge.h).
#include <cmath>

#include "host/engine/Audio.h"
#include "host/engine/HostShell.h"
#include "host/engine/Plugin.h"
#include "host/engine/RecordMerge.h"
#include "host/engine/TextUtil.h"
#include "host/model/Instrument.h"

namespace {

// A before b in the wrapping pass count.
bool PassBefore(uint32_t a, uint32_t b)
{
    // The unsigned difference wraps, so 0xFFFFFFFF comes before 1: the difference is -2 as a
    // signed number. This holds while the two passes are less than 2^31 apart.
    return (int32_t)(a - b) < 0;
}

void DeletePoints(std::vector<CEventPoint*>& points)
{
    for (CEventPoint* e : points)
        delete e;
    points.clear();
}

bool AnyPatternPoints(const CParamEvent* p)
{
    for (const auto& buffer : p->patternRecorded)
        if (!buffer.empty())
            return true;
    return false;
}

bool RecordsOnAudioThread()
{
    CAudio* audio = GetAudio();
    return !OnHostGuiThread() && audio && audio->OnRenderThread();
}

} // namespace

// Replaces the slice of the list between t0 and end by the recorded points and logs both sides for
// undo. The list takes over the recorded points, so the buffer is cleared at the end without
// deleting them.
void MergeRecordedPoints(CSwapList<CEventPoint>& list, std::vector<CEventUndo*>& undo, std::vector<CEventUndo*>& redo,
                         std::vector<CEventPoint*>& recorded, float t0, float end)
{
    // The new edit makes the redo entries obsolete, and they are owned here.
    for (CEventUndo* r : redo)
        delete r;
    redo.clear();
    const std::vector<CEventPoint*>& items = list.Items();
    int a = FindIndexByTime(items, t0, false);
    int b = FindIndexByTime(items, end, false);
    // An end before t0 gives an empty slice: nothing is removed and the points are just inserted
    // at a.
    if (b < a)
        b = a;
    // The entries of one merge share a group number, the size of the undo stack before it: with 5
    // entries there, all the new ones get 5.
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
    // The old points are retired after the edit has taken them out of the list.
    for (CEventPoint* p : removed)
        RetireObject(p);
    recorded.clear();
}

void AppendRecordedPoint(std::vector<CEventPoint*>& recorded, float time, float value)
{
    if (!std::isfinite(time) || !std::isfinite(value))
        return;
    // Keeps the buffer in strictly rising time. After a point at 2.0, moves at 2.0 and 1.5 are
    // dropped, so the first value at a given time stays.
    if (!recorded.empty() && !(time > recorded.back()->time))
        return;
    recorded.push_back(new CEventPoint(time, value));
}

// Routes a move by thread: the render thread just writes it to the log, to be picked up by
// DrainRecordLog, while other threads append to the buffers at once. Lane -1 is the song, and
// lanes from 0 are patterns.
void RecordAutomationMove(CParamEvent* p, int32_t lane, uint32_t pass, float time, float value)
{
    if (!p || lane < -1 || lane >= kPatternCount || !std::isfinite(time) || !std::isfinite(value))
        return;
    if (RecordsOnAudioThread()) {
        // Counts the song entries that really got into the log; DrainRecordLog counts the same
        // entries again in songDrained as it takes them out.
        if (p->recordLog.Append(CRecordEntry{lane, pass, time, value}) == CRecordLog::Result::Appended && lane < 0)
            p->songLogged.fetch_add(1, std::memory_order_release);
        return;
    }
    AppendRecorded(p, lane, pass, time, value);
}

// Puts a move into the buffer of its lane and first commits an older pass that is still open
// there. The result is true when a point was added, so a late pass or a time that does not rise
// gives false.
bool AppendRecorded(CParamEvent* p, int32_t lane, uint32_t pass, float time, float value)
{
    if (!p || lane < -1 || lane >= kPatternCount || !std::isfinite(time) || !std::isfinite(value))
        return false;
    CAudio* audio = GetAudio();
    if (lane < 0) {
        if (PassBefore(pass, p->songPass))
            return false; // its pass is over and committed
        // The first move of a newer pass closes the old one. Points that cannot be merged are
        // dropped, because the buffer must not mix two passes.
        if (!p->songRecorded.empty() && p->songPass != pass) {
            CommitSongRecording(p, audio ? audio->SongPassEnd(p->songPass) : time, true);
        }
        p->songPass = pass;
        size_t before = p->songRecorded.size();
        AppendRecordedPoint(p->songRecorded, time, value);
        p->songBuffered = p->songRecorded.empty() ? 0 : 1;
        return p->songRecorded.size() > before;
    }
    if (PassBefore(pass, p->patternPass))
        return false;
    // A lone point at time 0 leaves recordedUntil at 0, so the buffers are checked as well.
    if (p->patternPass != pass && (AnyPatternPoints(p) || p->recordedUntil > 0.0f))
        CommitPatternRecordings(p);
    p->patternPass = pass;
    // The end is shared by all pattern lanes: a move on one lane also extends the range that the
    // others replace.
    if (time > p->recordedUntil)
        p->recordedUntil = time;
    std::vector<CEventPoint*>& buffer = p->patternRecorded[lane];
    size_t before = buffer.size();
    AppendRecordedPoint(buffer, time, value);
    return buffer.size() > before;
}

int32_t DrainRecordLog(CParamEvent* p)
{
    if (!p)
        return 0;
    uint32_t song = 0;
    int32_t n = p->recordLog.Drain([&](const CRecordEntry& e) {
        AppendRecorded(p, e.lane, e.pass, e.time, e.value);
        // Counts the entry even when AppendRecorded turned it down, so that songDrained can catch
        // up with songLogged.
        if (e.lane < 0)
            ++song;
    });
    if (song)
        p->songDrained.fetch_add(song, std::memory_order_relaxed);
    return n;
}

// Merges the song buffer from its first point up to end. When that point is not before end, say
// 8.0 against 6.0, there is no range to replace: the points stay buffered, or are deleted with
// dropUnmerged.
bool CommitSongRecording(CParamEvent* p, float end, bool dropUnmerged)
{
    if (!p || p->songRecorded.empty())
        return false;
    bool merged = false;
    float t0 = p->songRecorded.front()->time;
    if (t0 < end) {
        MergeRecordedPoints(p->songEvents, p->songUndo, p->songRedo, p->songRecorded, t0, end);
        merged = true;
    } else if (dropUnmerged) {
        DeletePoints(p->songRecorded);
    }
    p->songBuffered = p->songRecorded.empty() ? 0 : 1;
    return merged;
}

bool CommitPatternRecordings(CParamEvent* p)
{
    if (!p)
        return false;
    bool changed = false;
    for (int k = 0; k < kPatternCount; ++k) {
        std::vector<CEventPoint*>& recorded = p->patternRecorded[k];
        if (recorded.empty())
            continue;
        // Each lane replaces from its own first point to the shared end. With recordedUntil at
        // 6.0, a lane with points at 2.0 and 3.0 replaces 2.0 to 6.0, and a lane whose first point
        // is at 6.0 has no range and is skipped.
        float t0 = recorded.front()->time;
        if (!(t0 < p->recordedUntil))
            continue;
        MergeRecordedPoints(p->patternEvents[k], p->patternUndo[k], p->patternRedo[k], recorded, t0, p->recordedUntil);
        changed = true;
    }
    // Deletes the points of skipped lanes. Merged buffers are already empty, so points that now
    // belong to a list are not touched.
    for (auto& buffer : p->patternRecorded)
        DeletePoints(buffer);
    p->recordedUntil = 0.0f;
    return changed;
}

bool CommitRecordingNow(CParamEvent* p, float now)
{
    if (!p)
        return false;
    // The log goes first, so that moves still waiting in it are part of this commit.
    DrainRecordLog(p);
    p->touched = 0;
    bool changed = CommitSongRecording(p, now, false);
    // The call stands before "changed" so that the pattern lanes are committed even when the song
    // merge already succeeded.
    return CommitPatternRecordings(p) || changed;
}

void ServeAutomationRecording()
{
    TopUpRecordBlocks();
    CAudio* audio = GetAudio();
    if (!audio)
        return;
    IHostShell* shell = GetHostShell();
    // Read once for the whole walk; a pass that ends meanwhile is closed by a later call.
    const uint32_t songPass = audio->songPass.load(std::memory_order_acquire);
    const bool armed = audio->recordAutomation != 0.0f;
    // One parameter: its log, then the passes that ended without a later move to close them.
    auto serve = [&](CParamEvent* p, CInstrument* strip) {
        if (!p)
            return false;
        if (armed)
            p->recordLog.Reserve();
        bool changed = DrainRecordLog(p) > 0;
        // The log may have brought moves of a pass newer than the number read above. PassBefore
        // keeps such a pass open.
        if (!p->songRecorded.empty() && p->songPass != songPass && PassBefore(p->songPass, songPass)) {
            CommitSongRecording(p, audio->SongPassEnd(p->songPass), true);
            p->songPass = songPass;
            changed = true;
        }
        // Without a strip the parameter is compared with itself, so no pattern pass is closed here
        // for send effects and master parameters.
        uint32_t patternPass = strip ? strip->patternPass.load(std::memory_order_acquire) : p->patternPass;
        if (p->patternPass != patternPass && (AnyPatternPoints(p) || p->recordedUntil > 0.0f)) {
            CommitPatternRecordings(p);
            changed = true;
        }
        p->patternPass = patternPass;
        return changed;
    };
    auto servePlugin = [&](CPlugin* plugin, CInstrument* strip) {
        if (!plugin)
            return;
        bool changed = false;
        for (CParamEvent* p : plugin->params.Items())
            changed = serve(p, strip) || changed;
        if (changed) {
            shell->RequestParamEventRedraw(plugin);
            if (strip)
                shell->RequestPianoRollRedraw(strip);
        }
    };
    for (CInstrument* strip : audio->instruments) {
        if (!strip)
            continue;
        servePlugin(strip->plugin, strip);
        for (CPlugin* insert : strip->inserts)
            servePlugin(insert, strip);
        bool changed = false;
        for (CParamEvent* p : strip->mixParams)
            changed = serve(p, strip) || changed;
        for (CParamEvent* p : strip->midiParams)
            changed = serve(p, strip) || changed;
        if (changed)
            shell->RequestPianoRollRedraw(strip);
    }
    for (CPlugin* fx : audio->sendEffects)
        servePlugin(fx, nullptr);
    for (CPlugin* fx : audio->masterInserts)
        servePlugin(fx, nullptr);
    bool master = false;
    for (CParamEvent* p : audio->masterParams)
        master = serve(p, nullptr) || master;
    if (master)
        audio->eventEditorRedraw.store(1);
}
