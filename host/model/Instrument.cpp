/*
 * Builds, resets and frees a console strip, and turns mix parameter numbers into its fields. Work
 * that replaces or empties patterns runs inside a CPatternChange, so editors let go before the
 * first change and bind again after the last. Replaced patterns are retired because another thread
 * may still read them, whereas plug-in wrappers and parameters are deleted at once and need the
 * render held off. PrepareEvents and SeekEvents set the automation cursors that playback continues
 * from.
 */
#include "host/model/Instrument.h"

#include "common/BoundedText.h"
#include "host/engine/Audio.h"
#include "host/engine/HostShell.h"
#include "host/engine/HostTime.h"
#include "host/engine/Plugin.h"
#include "host/engine/TextUtil.h"
#include "host/controls/PatternUsers.h"

namespace {

// The list owns its records; it is emptied as well, so that it can be filled again or deleted
// twice without dangling pointers.
void DeleteParams(std::vector<CParamEvent*>& list)
{
    for (CParamEvent* p : list)
        delete p;
    list.clear();
}

// The history is dropped even when the list is empty, since the two are kept separately.
void ClearPatternLists(CParamEvent* p, int n)
{
    if (!p->patternEvents[n].empty())
        p->patternEvents[n].Clear();
    p->DropPatternHistory(n);
}

} // namespace

// Scopes nest by counting: Reset opens one and ResetPatterns a second inside it, and gestures end
// just at the step from 0 to 1. The count is a plain integer, so scopes on one strip must not open
// on two threads at once.
CInstrument::CPatternChange::CPatternChange(CInstrument* s) : strip(s)
{
    if (strip->patternChanges++ == 0)
        EndPatternGestures(strip);
}

// Rebinding waits for the outermost scope, so users do not bind to a strip that is half changed.
CInstrument::CPatternChange::~CPatternChange()
{
    if (--strip->patternChanges == 0)
        RebindPatternUsers(strip);
}

CInstrument::CInstrument(int32_t presetSlots) : CInstrument(nullptr, nullptr, nullptr, presetSlots)
{
}

CInstrument::CInstrument(HWND hostWnd_, CControl* owner_, HDC backDC_, int32_t presetSlots)
    : CControl(hostWnd_, owner_, backDC_, 0, 0, 0, 0, nullptr)
{
    backgroundColour = 0x303030;
    ready = 0;
    ballRedrawPending = 0;
    // The parameter lists and the plug-in wrapper come before Reset, which walks them.
    CreateMixParams(mixParams, midiParams);
    plugin = new CPlugin;
    keyRangeLearn = -1;
    ballMoved = 0;
    keyboardRedrawPending = 0;
    Reset();
    // Reset leaves the window switches, the solo state, the meter and the smoothed gains alone, so
    // a new strip sets them here.
    editorWindowOn = 0.0f;
    gainSmooth[0] = gainSmooth[1] = 0.0f;
    for (float& g : sendGainSmooth)
        g = 0.0f;
    level = 73.67f;
    pan = mute = solo = mutedBySolo = vu = 0.0f;
    pianoRollWindowOn = keyboardOn = crossfadeA = crossfadeB = arpeggiatorWindowOn = 0.0f;
    CreateChildControls();
    balls.MutableHeldOff().push_back(new CBall); // nothing plays this strip yet
    // A strip added while a solo is active stays silent.
    if (CAudio* audio = GetAudio()) {
        for (CInstrument* other : audio->instruments) {
            if (other != this && other->mutedBySolo != 0.0f) {
                mutedBySolo = 1.0f;
                break;
            }
        }
    }
    for (int32_t i = 0; i < presetSlots; ++i)
        presets.push_back(new CPreset);
    // Set last, once the controls, parameters, balls and presets exist.
    ready = 1;
}

CInstrument::~CInstrument()
{
    // DeleteChildren nulls the pointers it frees, so a strip that was already emptied through it
    // is not freed twice here. Presets and the icon are not part of it.
    DeleteChildren();
    for (CPreset* p : presets)
        delete p;
    presets.clear();
    ReleaseIcon();
}

void CInstrument::Reset()
{
    // Held to the end of Reset, so the editors bind again after the patterns, modes and automation
    // are all in place.
    CPatternChange change(this);
    loopMode = 1.0f;
    chainMode = randomMode = swing = 0.0f;

    iconIndex = -1;
    filePath[0] = 0;
    title[0] = 0;
    midiInChannel = 0;
    midiKeyFrom = 0;
    midiKeyTo = 127;
    midiTranspose = 0;
    midiPitchBend = midiModWheel = midiAfterTouch = midiProgramChange = 1;
    stepNumber = 64;
    eventEditorSongMixParam = eventEditorMidiParam = eventEditorMixParam = -1;

    // Each channel starts at 128, which keeps the colour light. The packing relies on random
    // values below 32768: 32767 / 256 + 128 is 255, and a larger value would spill into the next
    // channel.
    uint32_t blue = (uint32_t)(HostRandom() / 256 + 128);
    uint32_t green = (uint32_t)(HostRandom() / 256 + 128);
    uint32_t red = (uint32_t)(HostRandom() / 256 + 128);
    colour = (blue << 16) | (green << 8) | red;

    // An editor or the audio thread may still read the replaced patterns.
    for (CPattern*& p : patterns) {
        RetireObject(p);
        p = new CPattern;
    }
    RetireObject(previewPattern);
    previewPattern = new CPattern;

    selectedPattern = playingPattern = 0;
    // Announced after the new patterns are in place and the selection is back at 0, so the shell
    // does not meet the old ones.
    GetHostShell()->StripPatternsReplaced(this);
    queuedPattern = -1;
    // -1 is no valid pattern or step, so nothing counts as shown, playing or waiting.
    shownSelectedPattern = shownPlayingPattern = shownStep = playListCursor = currentStep = restartStep = -1;
    for (int32_t& f : chainFlags)
        f = 0;

    level = 73.67f;
    arpCountdown = arpNoteIndex = arpExtStep = arpRepeat = 0;
    arpDirection = 1;
    pan = mute = crossfadeA = crossfadeB = synchro = 0.0f;
    arpOn = arpMode = arpHole = arpExt = arpExtMode = arpVelocity = arpInterval = arpGateTime = arpTempo = 0.0f;

    if (!playList.empty())
        playList.Clear();
    touchedMixParams.store(0);

    // The old inserts are switched off and closed before new empty ones take their place.
    for (CPlugin*& insert : inserts) {
        // On the constructor's call the slots are still null and there is nothing to unload.
        if (insert) {
            insert->Unload();
            delete insert;
        }
        insert = new CPlugin;
    }
    insertOn[0] = insertOn[1] = 0.0f;
    for (KeptInsert& k : keptInserts)
        k = KeptInsert();

    for (int i = 0; i < 4; ++i)
        sendOn[i] = sendLevel[i] = 0.0f;
    eqOn = 0.0f;
    eqFreq[0] = 0.240767598f;
    eqFreq[1] = 0.481535196f;
    eqFreq[2] = 0.688931108f;
    for (int b = 0; b < 3; ++b) {
        eqQ[b] = 0.707f;
        eqGain[b] = 0.0f;
    }
    // Fresh bands: changes still waiting are dropped, the state is cleared and each band gets
    // coefficients computed from the defaults.
    TakeEqChanges();
    for (int b = 0; b < 3; ++b) {
        eqBands[b].ClearState();
        UpdateEqBand(b);
    }

    // The patterns are new, but this also sets their length to 16 steps and empties the
    // per-pattern automation of the plug-in and MIDI parameters.
    ResetPatterns();

    // The plug-in's automated parameters lose their automation but keep the parameter each one
    // addresses, so that they still name a real parameter when saved.
    if (plugin) {
        for (CParamEvent* p : plugin->params.Items()) {
            int32_t index = p->index;
            int32_t target = p->target;
            p->ClearEvents();
            p->index = index;
            p->target = target;
        }
    }

    if (!balls.empty())
        balls.Clear();
}

// Empties the pattern objects in place, where Reset replaces them, so pointers to them stay valid.
// Song-level automation is not touched.
void CInstrument::ResetPatterns(bool pluginParams)
{
    CPatternChange change(this);
    loopMode = 1.0f;
    chainMode = randomMode = swing = 0.0f;
    for (int n = 0; n < kPatternCount; ++n) {
        chainFlags[n] = 0;
        if (patterns[n]) {
            if (!patterns[n]->notes.empty())
                patterns[n]->ClearNotes();
            patterns[n]->stepCount = 16;
        }
        if (plugin && pluginParams) {
            for (CParamEvent* p : plugin->params.Items())
                ClearPatternLists(p, n);
        }
        for (CParamEvent* p : midiParams)
            ClearPatternLists(p, n);
    }
}

// The controls go first, while the data they show still exists. The scope's rebinding runs after
// the last line, when the pattern and plug-in pointers are already null.
void CInstrument::DeleteChildren()
{
    CPatternChange change(this);
    DeleteChildControls();
    for (CPattern*& p : patterns) {
        RetireObject(p);
        p = nullptr;
    }
    RetireObject(previewPattern);
    previewPattern = nullptr;
    delete plugin;
    plugin = nullptr;
    for (CPlugin*& insert : inserts) {
        delete insert;
        insert = nullptr;
    }
    if (!playList.empty())
        playList.Clear();
    touchedMixParams.store(0);
    DeleteParams(mixParams);
    DeleteParams(midiParams);
}

// A record's place in its list is its parameter number; SetMixParamNormalized depends on that when
// it indexes mixParams by n.
void CInstrument::CreateMixParams(std::vector<CParamEvent*>& mix, std::vector<CParamEvent*>& midi)
{
    DeleteParams(mix);
    DeleteParams(midi);
    for (int32_t n = 0; n < kMixParamCount; ++n) {
        CParamEvent* p = new CParamEvent;
        p->InitMixParam(n, false);
        mix.push_back(p);
    }
    for (int32_t n = 0; n < kMidiParamCount; ++n) {
        CParamEvent* p = new CParamEvent;
        p->InitMixParam(n, true);
        midi.push_back(p);
    }
}

void CInstrument::SetMixParam(int32_t n, float value)
{
    // The EQ takes three numbers per band and the sends two per line: 8 is (8 - 5) / 3, the Q of
    // band 1, and 18 is (18 - 16) / 2, the level of send 1.
    switch (n) {
    case 0: level = value; break;
    case 1: pan = value; break;
    case 2: mute = value; break;
    case 3: eqOn = value; break;
    case 4: case 7: case 10: eqFreq[(n - 4) / 3] = value; break;
    case 5: case 8: case 11: eqQ[(n - 5) / 3] = value; break;
    case 6: case 9: case 12: eqGain[(n - 6) / 3] = value; break;
    case 13: case 14: insertOn[n - 13] = value; break;
    case 15: case 17: case 19: case 21: sendOn[(n - 15) / 2] = value; break;
    case 16: case 18: case 20: case 22: sendLevel[(n - 16) / 2] = value; break;
    case 23: synchro = value; break;
    default: break;
    }
    // The band's coefficients are derived from the three fields, so a change to one of them needs
    // a recompute: 4..6 give band 0, 7..9 band 1, 10..12 band 2.
    if (n >= 4 && n <= 12)
        UpdateEqBand((n - 4) / 3);
    // The range test keeps the shift defined for a 32-bit value. The bit is merged atomically
    // because either thread may set one while the timer takes them.
    if (n >= 0 && n < 32)
        touchedMixParams.fetch_or(1u << n);
}

// Maps 0..1 linearly onto the parameter's own range: with limits -1 and 1, 0.75 becomes 0.5. The
// value is not clamped, and an unknown number is ignored.
void CInstrument::SetMixParamNormalized(int32_t n, float v)
{
    if (n < 0 || n >= (int32_t)mixParams.size())
        return;
    const CParamEvent* p = mixParams[(size_t)n];
    SetMixParam(n, p->minimum + (p->maximum - p->minimum) * v);
}

void CInstrument::PrepareEvents()
{
    // The pattern (re)starts: its pass of recorded moves ends. On the audio thread the GUI thread
    // merges them at its timer (ServeAutomationRecording) and raises the repaint then.
    CAudio* audio = GetAudio();
    bool onAudio = !OnHostGuiThread() && audio && audio->OnRenderThread();
    bool changed = false;
    if (!onAudio) {
        if (plugin)
            changed = plugin->BuildEventLists();
        // BuildEventLists stands on the left so that it runs even when the plug-in's lists have
        // already changed; the other way round, the short circuit would skip it.
        changed = BuildEventLists() || changed;
    }
    // Raised after any commit above, so moves recorded from here on belong to the next pass.
    patternPass.fetch_add(1, std::memory_order_release);
    auto restart = [onAudio](CParamEvent* p) {
        if (!p)
            return;
        p->patternCursor = 0;
        // Cleared here only on the audio path, where no commit ran above.
        if (onAudio)
            p->touched = 0;
    };
    if (plugin) {
        for (CParamEvent* p : plugin->params.Items())
            restart(p);
    }
    for (CParamEvent* p : midiParams)
        restart(p);
    for (CParamEvent* p : mixParams)
        restart(p);
    // Changes are noted only off the audio path, so the rendering thread does not ask for a
    // repaint here.
    if (changed)
        GetHostShell()->RequestPianoRollRedraw(this);
}

// Places the song cursors by time and starts the pattern cursors over. It covers the strip's own
// mix and MIDI parameters; those of the plug-in are not moved here, unlike in PrepareEvents.
void CInstrument::SeekEvents(float time)
{
    for (CParamEvent* p : mixParams) {
        p->songCursor = FindIndexByTime(p->songEvents.Items(), time, true);
        p->patternCursor = 0;
    }
    for (CParamEvent* p : midiParams) {
        p->songCursor = FindIndexByTime(p->songEvents.Items(), time, true);
        p->patternCursor = 0;
    }
}
