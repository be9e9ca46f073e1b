// AudioMasterCallback: answers the plug-ins' queries, serves their idle requests on the GUI
// thread, and turns their parameter reports into learn, the drum-machine protocol and recording.
#include "host/engine/HostCallback.h"

#include "common/BoundedText.h"
#include "host/engine/Audio.h"
#include "host/engine/HostShell.h"
#include "host/engine/HostTime.h"
#include "host/engine/ParamEvent.h"
#include "host/engine/MidiInput.h"
#include "host/engine/Plugin.h"
#include "host/engine/RecordMerge.h"
#include "host/model/DrumStepProtocol.h"
#include "host/model/Instrument.h"
#include "host/model/Records.h"

#include <cstring>
#include <mutex>
#include <vector>

namespace {

constexpr int32_t kDrumReportBit = 0x200000;

// A report that waits for the GUI thread: learn from the audio thread, and everything a thread of
// the plug-in's own reports (such a thread must not walk the strip list). The play position is
// taken when the report is made.
struct PendingReport {
    AEffect* effect;
    int32_t opcode;
    int32_t index;
    float value;
    float songPosition;
    uint32_t songPass;
    uint32_t timeMs;
    bool learnOnly;
};
// Learn and drum reports from the audio thread, which must neither lock nor allocate.
CMultiProducerQueue<PendingReport, 256> g_pending;

// Reports from the plug-ins' own threads: as many as come between two timer ticks (a plug-in
// may report a whole program's parameters at once), so that no recorded move or shown change is
// lost. The GUI thread holds the lock only to take the list over. The bound only stops a
// plug-in that never ceases while the GUI thread is held up.
class COwnThreadReports {
public:
    void Push(const PendingReport& r)
    {
        std::lock_guard<std::mutex> hold(lock);
        if (list.size() < kMax)
            list.push_back(r);
    }
    // GUI thread: everything reported so far, in order, into an empty taken.
    void TakeAll(std::vector<PendingReport>& taken)
    {
        std::lock_guard<std::mutex> hold(lock);
        taken.swap(list);
    }

private:
    static constexpr size_t kMax = size_t(1) << 20;
    std::mutex lock;
    std::vector<PendingReport> list;
};
COwnThreadReports g_ownThreadReports;

// The AEffects of loaded wrappers, compared by address only (never dereferenced from here).
constexpr size_t kLiveSlots = 512;
std::atomic<AEffect*> g_live[kLiveSlots];

// The timer body runs on the GUI thread only and never inside itself.
bool g_inIdle = false;

template <size_t N>
void AskParamText(CPlugin* p, VstInt32 opcode, int32_t index, char (&field)[N])
{
    char buffer[kVstHostStringBuffer] = {};
    p->Dispatch(opcode, index, 0, buffer, 0.0f);
    buffer[sizeof buffer - 1] = 0;
    CopyText(field, buffer);
}

CParamEvent* FindParam(CPlugin* p, int32_t index)
{
    for (CParamEvent* r : p->params.Items())
        if (r && r->index == index)
            return r;
    return nullptr;
}

bool IsParamIndexOf(CPlugin* p, int32_t index)
{
    return p && p->effect && index >= 0 && index < p->effect->numParams;
}

// The wrapper of a strip that a ball assignment target addresses (0 instrument, 2 and 3 inserts).
CPlugin* TargetWrapper(CInstrument* strip, int32_t target)
{
    if (!strip)
        return nullptr;
    switch (target) {
    case CParamEvent::kTargetPlugin:
        return strip->plugin;
    case CParamEvent::kTargetInsert1:
        return strip->inserts[0];
    case CParamEvent::kTargetInsert2:
        return strip->inserts[1];
    }
    return nullptr;
}

void RemoveAssignment(CSwapList<CParamEvent>& list, int32_t target, int32_t index)
{
    const auto& items = list.Items();
    for (size_t i = 0; i < items.size(); ++i) {
        if (items[i]->target == target && items[i]->index == index) {
            list.Erase(i);
            return;
        }
    }
}

// GUI thread. Learn for both editors, each checking its own conditions.
void Learn(CPlugin* caller, int32_t index)
{
    IHostShell* shell = GetHostShell();

    // Event-editor learn: only the attached strip's own instrument, only its real parameters, and
    // never the drum machine's step reports.
    CInstrument* strip = shell->EventEditorLearnStrip();
    if (strip && caller && caller == strip->plugin && IsParamIndexOf(caller, index) && !(index & kDrumReportBit) &&
        !FindParam(caller, index)) {
        CParamEvent* r = new CParamEvent();
        r->index = index;
        AskParamText(caller, effGetParamName, index, r->name);
        AskParamText(caller, effGetParamLabel, index, r->label);
        AskParamText(caller, effGetParamDisplay, index, r->display);
        r->value = caller->effect->getParameter(caller->effect, index);
        // Learned while recording is armed: its moves have a block of their own before the next
        // timer tick sets one aside.
        CAudio* audio = GetAudio();
        if (audio && audio->recordAutomation != 0.0f)
            r->recordLog.Reserve();
        caller->params.PushBack(r);
    }

    // Ball learn: the target's own wrapper must be the one that reported.
    int code = shell->BallLearnCode();
    CInstrument* ballStrip = shell->BallStrip();
    int selected = shell->BallSelected();
    if (code < 0 || !ballStrip || !caller || selected < 0 || selected >= (int)ballStrip->balls.size())
        return;
    int32_t target = code & 3;
    if (TargetWrapper(ballStrip, target) != caller || !IsParamIndexOf(caller, index))
        return;
    CBall* ball = ballStrip->balls[(size_t)selected];
    if (!ball)
        return;
    RemoveAssignment(ball->horizontalParams, target, index);
    RemoveAssignment(ball->verticalParams, target, index);
    CParamEvent* r = new CParamEvent();
    r->index = index;
    r->target = target;
    AskParamText(caller, effGetParamName, index, r->name);
    AskParamText(caller, effGetParamLabel, index, r->label);
    AskParamText(caller, effGetParamDisplay, index, r->display);
    if (target == CParamEvent::kTargetInsert1)
        AppendText(r->name, " (INSERT 1)");
    else if (target == CParamEvent::kTargetInsert2)
        AppendText(r->name, " (INSERT 2)");
    if (code & 4)
        ball->verticalParams.PushBack(r);
    else
        ball->horizontalParams.PushBack(r);
    shell->RedrawBallWindow();
}

uint32_t CurrentSongPass()
{
    CAudio* audio = GetAudio();
    return audio ? audio->songPass.load(std::memory_order_acquire) : 0;
}

bool LearnArmed()
{
    IHostShell* shell = GetHostShell();
    return shell->EventEditorLearnStrip() || shell->BallLearnCode() >= 0;
}

// Opcode 0 after the learn: the drum-machine protocol or recording.
void Report(CPlugin* caller, CInstrument* strip, int32_t index, float value, float songPosition, uint32_t songPass,
            uint32_t timeMs)
{
    if ((index & kDrumReportBit) && strip && caller->isDrums) {
        if (caller == strip->plugin)
            DecodeDrumReport(strip, index, value);
        return;
    }
    if (index < 0)
        return;
    CParamEvent* r = FindParam(caller, index);
    if (!r)
        return;
    r->touched = 1;
    CAudio* audio = GetAudio();
    if (!audio || audio->recordAutomation == 0.0f)
        return;
    // On the GUI thread the move is in the buffers now; the audio thread's moves are drawn once
    // the timer has drained them (ServeAutomationRecording raises the repaints then).
    bool gui = OnHostGuiThread();
    if (audio->songMode != 0.0f) {
        RecordAutomationMove(r, -1, songPass, songPosition, value);
        if (gui)
            GetHostShell()->RequestParamEventRedraw(caller);
        return;
    }
    if (!strip)
        return;
    int32_t pattern = strip->playingPattern;
    if (pattern < 0 || pattern >= kPatternCount)
        return;
    float tempo = audio->tempo > 0.0f ? audio->tempo : 120.0f;
    int32_t spb = audio->stepsPerBeat > 0 ? audio->stepsPerBeat : 4;
    // The pattern start lies a few blocks ahead right after a restart: a signed difference, so
    // that the first moves of a pass are at 0 and not some 3.4e7 steps late.
    float t = MillisecondsToSteps(audio->patternStartTime, timeMs, tempo, spb);
    RecordAutomationMove(r, pattern, strip->patternPass.load(std::memory_order_acquire), t, value);
    if (gui)
        GetHostShell()->RequestPianoRollRedraw(strip);
}

} // namespace

CPlugin* FindCallingPlugin(AEffect* effect, CInstrument** strip)
{
    if (strip)
        *strip = nullptr;
    CAudio* audio = GetAudio();
    if (!effect || !audio)
        return nullptr;
    for (CInstrument* s : audio->instruments) {
        if (!s)
            continue;
        CPlugin* candidates[3] = {s->plugin, s->inserts[0], s->inserts[1]};
        for (CPlugin* p : candidates) {
            if (p && p->effect == effect) {
                if (strip)
                    *strip = s;
                return p;
            }
        }
    }
    for (CPlugin* p : audio->sendEffects)
        if (p && p->effect == effect)
            return p;
    for (CPlugin* p : audio->masterInserts)
        if (p && p->effect == effect)
            return p;
    return nullptr;
}

void RegisterLiveEffect(AEffect* effect)
{
    if (!effect || IsLiveEffect(effect))
        return;
    for (auto& slot : g_live) {
        AEffect* expected = nullptr;
        if (slot.compare_exchange_strong(expected, effect))
            return;
    }
}

void UnregisterLiveEffect(AEffect* effect)
{
    if (!effect)
        return;
    for (auto& slot : g_live) {
        AEffect* expected = effect;
        slot.compare_exchange_strong(expected, nullptr);
    }
}

bool IsLiveEffect(AEffect* effect)
{
    if (!effect)
        return false;
    for (const auto& slot : g_live)
        if (slot.load() == effect)
            return true;
    return false;
}

void ServeHostCallbackQueue()
{
    if (!OnHostGuiThread())
        return;
    auto serve = [](const PendingReport& report) {
        CInstrument* strip = nullptr;
        CPlugin* caller = FindCallingPlugin(report.effect, &strip);
        if (!caller)
            return;
        if (LearnArmed())
            Learn(caller, report.index);
        if (!report.learnOnly && report.opcode == audioMasterAutomate)
            Report(caller, strip, report.index, report.value, report.songPosition, report.songPass, report.timeMs);
    };
    PendingReport report;
    while (g_pending.Pop(report))
        serve(report);
    std::vector<PendingReport> taken; // a plug-in asked here may make the timer run inside this
    g_ownThreadReports.TakeAll(taken);
    for (const PendingReport& r : taken)
        serve(r);
    ServeAutomationRecording();
}

VstIntPtr VSTCALLBACK AudioMasterCallback(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr, void* ptr,
                                          float opt)
{
    switch (opcode) {
    case audioMasterVersion:
        return kVstVersion;
    case audioMasterIdle:
        if (!OnHostGuiThread()) {
            GetHostShell()->RequestTimerTick();
        } else if (!g_inIdle) {
            g_inIdle = true;
            ServeHostCallbackQueue();
            GetHostShell()->RunTimerBody();
            g_inIdle = false;
        }
        return 0;
    case audioMasterWantMidi:
        return 1;
    case audioMasterGetProductString:
        if (ptr)
            std::memcpy(ptr, "KOVA Sequencer", 15);
        return 1;
    case audioMasterGetVendorVersion:
    case audioMasterUpdateDisplay:
        return 1;
    case audioMasterAutomate:
    case audioMasterBeginEdit:
    case audioMasterGetTime:
        break;
    default:
        return 0;
    }

    CAudio* audio = GetAudio();
    bool gui = OnHostGuiThread();
    if (!gui && !(audio && audio->OnRenderThread())) {
        // A thread of the plug-in's own: the strip list may change under it.
        if (opcode == audioMasterGetTime)
            return audio && IsLiveEffect(effect) ? (VstIntPtr)audio->GetTimeInfo(nullptr) : 0;
        g_ownThreadReports.Push(PendingReport{effect, opcode, index, opt, GetPlayPositionSteps(), CurrentSongPass(),
                                              HostTimeMs(), false});
        return 0;
    }

    CInstrument* strip = nullptr;
    CPlugin* caller = FindCallingPlugin(effect, &strip);
    if (opcode == audioMasterGetTime)
        return caller && audio ? (VstIntPtr)audio->GetTimeInfo(caller) : 0;
    if (LearnArmed()) {
        if (gui)
            Learn(caller, index);
        else if (caller)
            g_pending.Push(PendingReport{effect, opcode, index, opt, 0.0f, 0, 0, true});
    }
    if (opcode == audioMasterAutomate && caller) {
        // The drum machine's reports change pattern lists, which only the GUI thread edits.
        if (!gui && (index & kDrumReportBit) && caller->isDrums) {
            g_pending.Push(PendingReport{effect, opcode, index, opt, 0.0f, 0, 0, false});
            return 0;
        }
        Report(caller, strip, index, opt, GetPlayPositionSteps(), CurrentSongPass(), HostTimeMs());
    }
    return 0;
}
