// The strip's mix and MIDI parameters: song-level playback, the commit of recorded moves, the
// EQ bands and the recording callbacks of the level fader, pan knob and mute switch.
#include <cmath>
#include <cstdio>

#include "common/BoundedText.h"
#include "host/engine/Audio.h"
#include "host/engine/HostShell.h"
#include "host/engine/Plugin.h"
#include "host/engine/RecordMerge.h"
#include "host/engine/TextUtil.h"
#include "host/model/Instrument.h"

namespace {

// True when the caller may write the strip's live EQ state itself: it renders the block right
// now, or no block can run beside it.
bool OwnsEqState(const CAudio* audio)
{
    if (!audio)
        return true;
    if (audio->OnRenderThread())
        return true;
    return audio->suspendCount.load() > 0 || audio->offlineRender != 0 || audio->running == 0;
}

} // namespace

void CInstrument::PlayEvents(float time)
{
    for (size_t n = 0; n < mixParams.size(); ++n) {
        CParamEvent* p = mixParams[n];
        if (!p || p->SongRecordingPending() || p->touched)
            continue;
        const std::vector<CEventPoint*>& events = p->songEvents.Items();
        int32_t count = (int32_t)events.size();
        int32_t cursor = p->songCursor;
        if (count == 0 || cursor < 0)
            continue;
        while (cursor < count) {
            const CEventPoint* e = events[(size_t)cursor];
            if (e->time > time && cursor != 0)
                break;
            SetMixParam((int32_t)n, e->value);
            ++cursor;
        }
        p->songCursor = cursor;
    }
}

bool CInstrument::BuildEventLists()
{
    bool changed = false;
    float now = GetPlayPositionSteps();
    for (CParamEvent* p : mixParams)
        changed = CommitRecordingNow(p, now) || changed;
    for (CParamEvent* p : midiParams)
        changed = CommitRecordingNow(p, now) || changed;
    return changed;
}

void CInstrument::UpdateEqBand(int32_t band)
{
    if (band < 0 || band > 2)
        return;
    CAudio* audio = GetAudio();
    float gain = 20.0f * eqGain[band];
    float frequency = 20.0f * (float)std::pow(800.0, (double)eqFreq[band]);
    CEqBand record;
    record.band = band;
    CalcEqCoefficients(audio, &record, band, gain, frequency, eqQ[band]);
    if (OwnsEqState(audio)) {
        // Changes still waiting are older than this one.
        TakeEqChanges();
        eqBands[band].TakeCoefficients(record);
    } else {
        eqChangeQueue.Push(record); // dropped while 100 wait
    }
}

void CInstrument::TakeEqChanges()
{
    CEqBand record;
    while (eqChangeQueue.Pop(record))
        if (record.band >= 0 && record.band <= 2)
            eqBands[record.band].TakeCoefficients(record);
}

void CInstrument::RecordMixMove(int32_t n, float value)
{
    if (n < 0 || (size_t)n >= mixParams.size())
        return;
    mixParams[(size_t)n]->touched = 1;
    CAudio* audio = GetAudio();
    if (!audio || audio->recordAutomation == 0.0f)
        return;
    // The GUI thread's move: in the buffer at once, drawn by the event editor while recording.
    RecordAutomationMove(mixParams[(size_t)n], -1, audio->songPass.load(std::memory_order_acquire),
                         GetPlayPositionSteps(), value);
    GetHostShell()->RequestParamEventRedraw(plugin);
    GetHostShell()->RequestPianoRollRedraw(this);
}

void CInstrument::OnLevelChange(CControl* c)
{
    CInstrument* strip = c ? static_cast<CInstrument*>(c->owner) : nullptr;
    if (!strip)
        return;
    FormatGainDb(strip->level, c->valueText, 1);
    strip->RecordMixMove(0, strip->level);
}

void CInstrument::OnPanChange(CControl* c)
{
    CInstrument* strip = c ? static_cast<CInstrument*>(c->owner) : nullptr;
    if (!strip)
        return;
    FormatText(c->valueText, "%.2f", (double)strip->pan);
    strip->RecordMixMove(1, strip->pan);
}

void CInstrument::OnMuteChange(CControl* c)
{
    CInstrument* strip = c ? static_cast<CInstrument*>(c->owner) : nullptr;
    if (!strip)
        return;
    strip->RecordMixMove(2, strip->mute);
}

void CInstrument::OnEqChange(CControl* c)
{
    CInstrument* strip = c ? static_cast<CInstrument*>(c->owner) : nullptr;
    if (!strip)
        return;
    int32_t band = strip->draggedEqBand;
    if (band >= 0 && band <= 2)
        strip->UpdateEqBand(band);
}
