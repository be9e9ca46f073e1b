/*
 * Edits automation curves, which are lists of time and value points held by the parameters of a
 * strip, its plug-in or the master. SetTrack picks the parameter lists for the current mode and
 * points events, undoStack and redoStack into the current parameter, so it has to run again when
 * the strip, pattern, mode or choice changes. Mouse handlers convert pixels to steps and values
 * and pass the edits on through Lists(), while BuildPicture only reads. Selection, drag and paste
 * state is shared by the handlers, the commands and the picture, and ResetSelection clears it.
 */
#include "host/controls/EventCtrl.h"

#include "host/controls/ControlPlatform.h"
#include "host/controls/SwitchCtrl.h"
#include "host/engine/Audio.h"
#include "host/engine/Globals.h"
#include "host/engine/Plugin.h"
#include "host/engine/TextUtil.h"
#include "host/model/Instrument.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

constexpr COLORREF kGridBack = 0x303030;
constexpr COLORREF kValueLine = 0x404040;
constexpr COLORREF kBeatLine = 0x206020;
constexpr COLORREF kBarLine = 0x4040A0;
constexpr COLORREF kSelection = 0xFF8080;

// Menu ids of the parameter menu: kind * 1000 + index.
enum { kMenuMidi = 1000, kMenuMix = 2000, kMenuPlugin = 3000, kMenuRemove = 4000, kMenuMaster = 5000 };
// Both ids lie below the blocks of 1000, so ChooseParameter reaches them after its block tests
// have failed.
constexpr int kMenuAdd = 900;
constexpr int kMenuRemoveAll = 901;

struct TimeSignature {
    int beatsPerBar = 4, stepsPerBeat = 4, timebase = 96;
    bool recording = false;
};

// Missing or non-positive engine values fall back to the defaults, so callers can divide by these
// counts without testing them.
TimeSignature Signature()
{
    TimeSignature s;
    if (CAudio* a = GetAudio()) {
        s.beatsPerBar = a->beatsPerBar > 0 ? a->beatsPerBar : 4;
        s.stepsPerBeat = a->stepsPerBeat > 0 ? a->stepsPerBeat : 4;
        s.timebase = a->timebase > 0 ? a->timebase : 96;
        s.recording = a->recordAutomation != 0.0f;
    }
    return s;
}

float TicksPerStep()
{
    TimeSignature s = Signature();
    // With the default timebase of 96 and 4 steps per beat this is 24 ticks.
    return (float)s.timebase / (float)s.stepsPerBeat;
}

std::vector<CParamEvent*> PluginParams(const CPlugin* plug)
{
    if (!plug)
        return {};
    // The caller gets a copy of the pointer list. The parameters it points to are the plug-in's
    // own, so the copy must be rebuilt after one is added or removed.
    return plug->params.Items();
}

} // namespace

CEventCtrl::CEventCtrl(HWND hostWnd_, void* owner_, HDC backDC_, int x, int y, int width_, int height_)
    : CControl(hostWnd_, owner_, backDC_, x, y, width_, height_, nullptr)
{
    bgColour = kGridBack;
    CreatePictures();
    // The editor passes itself as owner, and the static handlers cast that owner back to reach it.
    // A button with another owner must not be given these handlers.
    paramButton = new CSwitchCtrl(hostWnd_, this, backDC_, 55, 4, 104, 22, nullptr, 395, "", 0xFFFFFF);
    paramButton->onChange = &CEventCtrl::ShowParameterMenu;
    paramButton->offTextColour = 0xFFFFFF;
    paramButton->SetFont(11, 400);
    paramButton->pressLook = 1;
    // The tool and step switches are bound to the editor's float members, so code here reads their
    // state directly from pencilOn, rulerOn and stepOn.
    pencilSwitch = new CSwitchCtrl(hostWnd_, this, backDC_, 180, 4, 52, 22, &pencilOn, 241, "", 0xFFFFFF);
    pencilSwitch->onChange = &CEventCtrl::OnToolSwitch;
    rulerSwitch = new CSwitchCtrl(hostWnd_, this, backDC_, 235, 4, 52, 22, &rulerOn, 242, "", 0xFFFFFF);
    rulerSwitch->onChange = &CEventCtrl::OnToolSwitch;
    stepSwitch = new CSwitchCtrl(hostWnd_, this, backDC_, 290, 4, 52, 22, &stepOn, 396, "", 0xFFFFFF);
    stepSwitch->onChange = &CEventCtrl::OnStepSwitch;
    paramButton->helpId = 135;
    pencilSwitch->helpId = 136;
    rulerSwitch->helpId = 137;
    stepSwitch->helpId = 138;
    AddChild(paramButton);
    AddChild(pencilSwitch);
    AddChild(rulerSwitch);
    AddChild(stepSwitch);
    UpdateResolution();
    UpdateEditMenu();
    AddPatternUser(this);
}

CEventCtrl::~CEventCtrl()
{
    RemovePatternUser(this);
    // If the editor goes while Shift is down no key release reaches it, and the slowed mouse would
    // outlast it.
    RestoreMouseSpeed();
    // The clipboard holds copies made with new in Copy, so the editor has to free them.
    FreePoints(clipboard);
    FreePictures();
}

// ---------------------------------------------------------------- binding

void CEventCtrl::ReleaseGesture()
{
    // Ends the gesture as if the button had come up at the last known mouse position, so a move in
    // progress is committed instead of lost.
    if (GestureActive())
        OnMouseUp(mouseX, mouseY, 0);
}

void CEventCtrl::EndGestureOn(CInstrument* strip)
{
    if (strip && strip == instrument)
        ReleaseGesture();
}

void CEventCtrl::RebindTo(CInstrument* strip)
{
    if (!strip || strip != instrument)
        return;
    // A strip that no longer has a plug-in unbinds the editor. Otherwise the lists are fetched
    // anew, since the old pointers may refer to the former plug-in.
    SetInstrument(strip->plugin ? strip : nullptr);
}

void CEventCtrl::SetInstrument(CInstrument* strip)
{
    // Set before SetTrack, which reads it to choose the lists.
    instrument = strip;
    if (strip) {
        SetTrack(strip->plugin);
        return;
    }
    // Unbound: nothing may point into the strip that goes.
    plugin = nullptr;
    paramList.clear();
    secondList.clear();
    thirdList.clear();
    currentParam = -1;
    events = nullptr;
    undoStack = nullptr;
    redoStack = nullptr;
    learnState = -1;
    markerStep = -1;
    ResetSelection();
}

void CEventCtrl::SetTrack(CPlugin* plug)
{
    plugin = plug;
    // All pointers and lists are dropped first, so a path below that finds no parameter leaves the
    // editor without events, and the handlers that test events do nothing.
    events = nullptr;
    undoStack = nullptr;
    redoStack = nullptr;
    secondList.clear();
    thirdList.clear();
    paramList.clear();
    currentParam = -1;
    CAudio* audio = GetAudio();
    if (masterMode) {
        if (audio) {
            paramList = audio->masterParams;
            currentParam = audio->eventEditorMasterParam;
        }
        if (CInstrument* current = GetCurrentInstrumentOverride())
            instrument = current;
    } else if (instrument) {
        CInstrument* s = instrument;
        std::vector<CParamEvent*> plugParams = PluginParams(plug);
        if (patternMode) {
            // In pattern mode the plug-in's shown parameter wins, then a MIDI control, then a mix
            // parameter. ChooseParameter sets the losing indices to -1 so that its choice comes
            // through here.
            if (plug && plug->shownParam >= 0 && !plugParams.empty()) {
                paramList = plugParams;
                currentParam = plug->shownParam;
                secondList = s->midiParams;
                thirdList = s->mixParams;
            } else if (s->eventEditorMidiParam >= 0) {
                paramList = s->midiParams;
                currentParam = s->eventEditorMidiParam;
                secondList = s->mixParams;
                thirdList = plugParams;
            } else {
                // With nothing chosen yet the first mix parameter becomes the choice and is stored
                // in the strip, so the menu ticks it as well.
                if (s->eventEditorMixParam < 0)
                    s->eventEditorMixParam = 0;
                paramList = s->mixParams;
                currentParam = s->eventEditorMixParam;
                secondList = s->midiParams;
                thirdList = plugParams;
            }
        } else if (s->eventEditorSongMixParam < 0 && !plugParams.empty()) {
            // Song mode keeps its own mix index. A negative one means that the plug-in's
            // parameters are shown, provided there are some.
            paramList = plugParams;
            currentParam = plug ? plug->shownParam : -1;
            secondList = s->mixParams;
        } else {
            paramList = s->mixParams;
            currentParam = s->eventEditorSongMixParam;
            secondList = plugParams;
        }
    }
    if (CParamEvent* p = CurrentParam()) {
        if (patternMode && !masterMode) {
            // The atomic is read once, so the range check and the three array accesses use the
            // same pattern even if another thread changes the selection in between.
            int sp = instrument ? instrument->selectedPattern.load() : -1;
            if (sp >= 0 && sp < kPatternCount) {
                events = &p->patternEvents[sp];
                undoStack = &p->patternUndo[sp];
                redoStack = &p->patternRedo[sp];
            }
        } else {
            events = &p->songEvents;
            undoStack = &p->songUndo;
            redoStack = &p->songRedo;
        }
        if (paramButton) {
            paramButton->SetCaption(p->name);
            paramButton->Redraw(true);
        }
    }
    UpdateEditMenu();
    ResetSelection();
}

void CEventCtrl::RefreshTrack()
{
    // Master mode works without a strip, so a missing instrument alone does not stop the refresh.
    if (instrument || masterMode)
        SetTrack(plugin);
}

void CEventCtrl::UpdateResolution()
{
    // Resolution is the number of positions per step: 1 when the step switch is on, otherwise the
    // ticks in a step, such as 24.
    resolution = stepOn != 0.0f ? 1.0f : TicksPerStep();
}

void CEventCtrl::OnStepSwitch(CControl* sw)
{
    if (sw && sw->owner)
        static_cast<CEventCtrl*>(sw->owner)->UpdateResolution();
}

void CEventCtrl::OnToolSwitch(CControl* sw)
{
    if (!sw || !sw->owner)
        return;
    CEventCtrl* e = static_cast<CEventCtrl*>(sw->owner);
    // Pencil and ruler exclude each other. Both are cleared and the pressed one is set again
    // through its own value pointer, so clicking the active tool leaves it on.
    e->pencilOn = 0.0f;
    e->rulerOn = 0.0f;
    if (sw->value)
        *sw->value = 1.0f;
    e->pencilSwitch->Update(false, true);
    e->rulerSwitch->Update(false, true);
    e->ResetSelection();
}

CParamEvent* CEventCtrl::CurrentParam() const
{
    if (currentParam < 0 || (size_t)currentParam >= paramList.size())
        return nullptr;
    return paramList[(size_t)currentParam];
}

const CSwapList<CEventPoint>* CEventCtrl::ModeList(const CParamEvent* p) const
{
    if (!p)
        return nullptr;
    // The choice between pattern and song list must match the one in SetTrack, or the other curves
    // would come from a different place than the edited one.
    if (patternMode && !masterMode) {
        int sp = instrument ? instrument->selectedPattern.load() : -1;
        return sp >= 0 && sp < kPatternCount ? &p->patternEvents[sp] : nullptr;
    }
    return &p->songEvents;
}

const std::vector<CEventPoint*>* CEventCtrl::RecordingList(const CParamEvent* p) const
{
    if (!p)
        return nullptr;
    if (patternMode && !masterMode) {
        int sp = instrument ? instrument->selectedPattern.load() : -1;
        return sp >= 0 && sp < kPatternCount ? &p->patternRecorded[sp] : nullptr;
    }
    return &p->songRecorded;
}

void CEventCtrl::OnRecordingChanged(CPlugin* plug)
{
    if (!events)
        return;
    // A null plug-in counts as a change that concerns this editor. Master mode takes each report,
    // because its parameters do not belong to the bound plug-in.
    if (plug && plug != plugin && !masterMode)
        return;
    ListsChanged();
}

void CEventCtrl::ListsChanged()
{
    size_t n = events ? events->size() : 0;
    // The selection is a pair of indices, so a list that became shorter can leave either past the
    // end. Both are dropped then, along with a move that depends on them.
    if ((selFirst >= 0 && (size_t)selFirst >= n) || (selLast >= 0 && (size_t)selLast >= n)) {
        selFirst = selLast = -1;
        moving = 0;
    }
    UpdateEditMenu();
    Repaint(true);
}

// ---------------------------------------------------------------- coordinates and readout

float CEventCtrl::StepAt(int x) const
{
    // At zoom 24 with firstStep 16, a point 60 pixels into the grid is step 60 / 24 + 16 = 18.5.
    // Points left of the grid give smaller steps, even negative ones.
    return (float)(x - absX - leftMargin) / (float)Zoom() + (float)firstStep;
}

float CEventCtrl::FractionAt(int y) const
{
    int h = GridHeight();
    if (h <= 0)
        return 0.0f;
    // The top of the grid is 1 and the bottom 0. Points above or below give values outside that
    // range, so a caller that needs the range must clamp.
    return 1.0f - (float)(y - absY - topMargin) / (float)h;
}

float CEventCtrl::Snap(float t) const
{
    float r = resolution > 0.0f ? resolution : 1.0f;
    // Cuts toward zero to a multiple of 1 / resolution. With 24 ticks per step, 2.52 becomes 60 /
    // 24 = 2.5, and in step mode it becomes 2.
    return std::trunc(t * r) / r;
}

int CEventCtrl::EventIndexAt(int x, int) const
{
    if (!events)
        return -1;
    const std::vector<CEventPoint*>& v = events->Items();
    int i = FindIndexByTime(v, Snap(StepAt(x)), false);
    // An index at the end of the list means no event there. The selection code turns the -1 into
    // the last event.
    return i < (int)v.size() ? i : -1;
}

void CEventCtrl::ValueTipLines(int x, int y, std::string& line1, std::string& line2) const
{
    TimeSignature sig = Signature();
    float t = std::max(0.0f, StepAt(x));
    float f = std::clamp(FractionAt(y), 0.0f, 1.0f);
    int s = (int)std::trunc(t);
    int perBar = sig.beatsPerBar * sig.stepsPerBeat;
    // For t = 21.5 in the default signature, s is 21, bar is 1, inBar is 5 and tick is 0.5 * 96 /
    // 4 = 12, shown as 2:06-12.
    int bar = s / sig.beatsPerBar / sig.stepsPerBeat;
    int inBar = s - bar * perBar;
    int tick = (int)std::trunc((t - (float)s) * (float)sig.timebase / (float)sig.stepsPerBeat);
    char text[600];
    std::snprintf(text, sizeof text, "Bar:Step-Tick:  %i:%.2i-%.2i", bar + 1, inBar + 1, tick);
    line1 = text;
    line2.clear();
    const CParamEvent* p = CurrentParam();
    if (!p)
        return;
    float v = (p->maximum - p->minimum) * f + p->minimum;
    // Rounds to one of the parameter's discrete values. With 5 steps, v = 0.5 gives trunc(2.475) /
    // 4 = 0.5. The factor 0.99 keeps v = 1 at trunc(4.95) = 4, so the result stays at 1.
    if (p->steps > 1.0f)
        v = std::trunc(p->steps * v * 0.99f) / (p->steps - 1.0f);
    switch (p->kind) {
    case CParamEvent::kLowFreq:
        // The scale is exponential, so equal distances multiply the frequency equally: v = 0 is 20
        // Hz, 0.5 is 200 Hz and 1 is 2000 Hz.
        std::snprintf(text, sizeof text, "Frequency: %iHz", (int)std::trunc(20.0 * std::pow(100.0, v)));
        break;
    case CParamEvent::kBandFreq:
        std::snprintf(text, sizeof text, "Frequency: %iHz", (int)std::trunc(100.0 * std::pow(100.0, v)));
        break;
    case CParamEvent::kHighFreq:
        std::snprintf(text, sizeof text, "Frequency: %iHz", (int)std::trunc(2000.0 * std::pow(8.0, v)));
        break;
    case CParamEvent::kGain:
        std::snprintf(text, sizeof text, "Gain: %.2fdB", 20.0 * v);
        break;
    case CParamEvent::kQ:
        std::snprintf(text, sizeof text, "Q: %.2f", (double)v);
        break;
    case CParamEvent::kLevel: {
        char gain[64] = {};
        FormatGainDb(v, gain, 0);
        std::snprintf(text, sizeof text, "Level: %s", gain);
        break;
    }
    case CParamEvent::kProgram: {
        // Plug-ins overrun the nominal name length: a zeroed, larger buffer, terminated after.
        char name[256] = {};
        int program = (int)std::trunc(v);
        // Only a program the plug-in has (as SetProgram checks).
        if (plugin && plugin->effect && program >= 0 && program < plugin->effect->numPrograms)
            plugin->Dispatch(effGetProgramNameIndexed, program, 0, name, 0.0f);
        name[sizeof name - 1] = 0;
        std::snprintf(text, sizeof text, "Preset: %i  %s", program, name);
        break;
    }
    default:
        std::snprintf(text, sizeof text, "Value: %.2f", (double)v);
        break;
    }
    line2 = text;
}

void CEventCtrl::ShowValueTip(int x, int y)
{
    if (!onInfo)
        return;
    std::string a, b;
    ValueTipLines(x, y, a, b);
    // The lines point into the local strings, so they are valid only during the callback.
    std::vector<const char*> lines{a.c_str()};
    if (!b.empty())
        lines.push_back(b.c_str());
    onInfo(lines, 160, -1);
}

// ---------------------------------------------------------------- picture

void CEventCtrl::AddCurve(EventPicture& pic, const std::vector<CEventPoint*>& list, const CParamEvent& p, int first,
                          COLORREF colour, int penWidth, bool dotted, bool withName) const
{
    if (list.empty())
        return;
    int L = pic.left, R = pic.right, B = pic.bottom;
    float range = p.maximum - p.minimum;
    // A parameter with equal limits would divide by zero in yOf. With 1 its curve still gets
    // finite rows.
    if (!(range != 0.0f) || !std::isfinite(range))
        range = 1.0f;
    auto yOf = [&](float v) { return B - (int)std::trunc((v - p.minimum) / range * (float)B); };
    auto xOf = [&](float t) {
        // Worked out in double and clamped before the cast, so an event far outside the view
        // cannot overflow the int.
        double x = (double)L + std::trunc(((double)t - first) * (double)Zoom());
        return (int)std::clamp(x, -100000.0, 100000.0);
    };
    int from = std::max(0, FindIndexByTime(list, (float)first, true));
    int to = FindIndexByTime(list, (float)first + (float)(R - L) / (float)Zoom(), false);
    // Keeps at least one event in the range when from is a valid index, because the line's last
    // point is read after the loop.
    to = std::max(to, std::min(from + 1, (int)list.size()));
    EventPolyline line{colour, penWidth, dotted, {}};
    line.points.reserve((size_t)(to - from) * 2 + 1);
    int nameY = -1;
    int lastY = 0;
    for (int i = from; i < to; ++i) {
        int x = xOf(list[(size_t)i]->time);
        int y = yOf(list[(size_t)i]->value);
        // A value holds until the next event, so the curve is a staircase: first across to the new
        // x at the old height, then up or down to the new value.
        if (!line.points.empty())
            line.points.push_back({x, line.points.back().y});
        line.points.push_back({x, y});
        if (nameY < 0 && x >= L)
            nameY = y;
        lastY = y;
    }
    // The last value is held to the right edge. The selection curve takes this point off again in
    // BuildPicture.
    line.points.push_back({R, line.points.back().y});
    pic.curves.push_back(std::move(line));
    if (withName) {
        // No event of the range lies inside the view, so the name goes to the height of the last
        // value, the one that is held across it.
        if (nameY < 0)
            nameY = lastY;
        nameY = std::min(nameY, B - 12);
        pic.names.push_back({L, nameY, colour, p.name});
    }
}

void CEventCtrl::BuildPicture(int first, int last, EventPicture& pic) const
{
    TimeSignature sig = Signature();
    int zoom = Zoom();
    int L = leftMargin;
    int R = L + (last - first) * zoom;
    int B = GridHeight();
    pic = EventPicture();
    pic.left = L;
    pic.right = R;
    pic.bottom = B;
    const CParamEvent* current = CurrentParam();
    // Without a current parameter the picture has its rectangle but no lines. The check on B also
    // protects the divisions by B further down.
    if (!events || !current || B <= 0)
        return;
    float y = (float)B;
    for (int i = 0; i <= 16; ++i, y -= (float)B / 16.0f)
        pic.grid.push_back({L, (int)y, R, (int)y, kValueLine});
    int perBar = sig.beatsPerBar * sig.stepsPerBeat;
    if (zoom > 3) {
        for (int s = first, x = L; s <= last; ++s, x += zoom)
            pic.grid.push_back({x, 0, x, B, s % sig.stepsPerBeat == 0 ? kBeatLine : kValueLine});
    }
    // Bar lines come after the step lines because they share columns with them, and the later line
    // covers the earlier one.
    for (int s = first, x = L; s <= last; ++s, x += zoom)
        if (s % perBar == 0)
            pic.grid.push_back({x, 0, x, B, kBarLine});
    // When zoomed far out, labels stand at every fourth bar so they do not run into each other: 64
    // steps at 3 pixels leave 192 pixels.
    int labelEvery = zoom <= 3 ? perBar * 4 : perBar;
    for (int s = first, x = L; s <= first + width / zoom; ++s, x += zoom) {
        if (s % labelEvery != 0)
            continue;
        char text[32];
        std::snprintf(text, sizeof text, "%i:%.2i", s / perBar + 1, s % perBar + 1);
        pic.barLabels.push_back({x + 2, 0, 0xA0A0A0, text});
    }
    auto drawList = [&](const std::vector<CParamEvent*>& list, int skip, bool dotted) {
        for (size_t i = 0; i < list.size(); ++i) {
            const CParamEvent* p = list[i];
            if ((int)i == skip || !p)
                continue;
            if (const CSwapList<CEventPoint>* l = ModeList(p))
                AddCurve(pic, l->Items(), *p, first, p->colour, 1, dotted, true);
        }
    };
    // The drawing order is the depth order: dotted curves of the other families, other parameters
    // of this family, recorded points, the current curve in white, then the selection.
    drawList(secondList, -1, true);
    if (patternMode)
        drawList(thirdList, -1, true);
    drawList(paramList, currentParam, false);
    if (sig.recording) {
        for (const CParamEvent* p : paramList)
            if (const std::vector<CEventPoint*>* rec = RecordingList(p))
                AddCurve(pic, *rec, *p, first, p->colour, 1, false, true);
    }
    const std::vector<CEventPoint*>& items = events->Items();
    AddCurve(pic, items, *current, first, 0xFFFFFF, 1, false, true);
    int s0 = selFirst, s1 = selLast;
    if (s0 >= 0 && s1 >= 0 && (size_t)s0 < items.size() && (size_t)s1 < items.size()) {
        // A selection made from right to left has its ends reversed. They are swapped in local
        // copies because the drag still needs the original order.
        if (s1 < s0)
            std::swap(s0, s1);
        std::vector<CEventPoint*> sel(items.begin() + s0, items.begin() + s1 + 1);
        std::vector<CEventPoint> shifted;
        if (moving) {
            float dt = (float)(mouseX - moveAnchorX) / (float)zoom;
            float range = current->maximum - current->minimum;
            // Screen rows grow downward, so dv is subtracted from the values. With a grid of 160
            // rows and a range of 1, moving 40 rows down lowers the preview by 0.25.
            float dv = (float)(mouseY - moveAnchorY) / (float)B * range;
            shifted.reserve(sel.size());
            for (CEventPoint* p : sel)
                shifted.emplace_back(p->time + dt, p->value - dv);
            // The pointers are taken after all copies are in place, as a growing vector could move
            // them. The real events stay untouched until CommitMove.
            for (size_t i = 0; i < sel.size(); ++i)
                sel[i] = &shifted[i];
        }
        // The selection ends where its last event is, not at the right edge.
        size_t before = pic.curves.size();
        AddCurve(pic, sel, *current, first, kSelection, 2, false, false);
        if (pic.curves.size() > before && pic.curves.back().points.size() > 1)
            pic.curves.back().points.pop_back();
    }
    if (pasteArmed && !clipboard.empty()) {
        float range = current->maximum - current->minimum;
        if (!(range != 0.0f))
            range = 1.0f;
        const CEventPoint& c0 = *clipboard.front();
        EventPolyline line{kSelection, 2, false, {}};
        for (const CEventPoint* p : clipboard) {
            // The preview hangs from its first event, which sits under the mouse. The others keep
            // their distance to it, as they will in PlacePaste.
            int x = (int)std::trunc((p->time - c0.time) * (float)zoom) + mouseX - absX;
            int yy = mouseY - (int)std::trunc((p->value - c0.value) / range * (float)B) - absY - topMargin;
            if (!line.points.empty())
                line.points.push_back({x, line.points.back().y});
            line.points.push_back({x, yy});
        }
        pic.curves.push_back(std::move(line));
    }
    // The ruler has written nothing yet while its line is shown; the events are made when the
    // button comes up.
    if (editMode == 0 && rulerOn != 0.0f && selFirst < 0) {
        pic.rubberLine = true;
    } else if (editMode == 1 && selFirst >= 0) {
        pic.rubberRect = true;
    }
    pic.rx1 = dragX - absX;
    pic.ry1 = dragY - absY - topMargin;
    pic.rx2 = mouseX - absX;
    pic.ry2 = mouseY - absY - topMargin;
}

// ---------------------------------------------------------------- parameter menu

std::vector<EventMenuEntry> CEventCtrl::ParameterMenu() const
{
    // Ids of zero or less mark separators, headers and the submenu entry, and ChooseParameter
    // ignores them. Ids above zero must match the ranges tested there.
    std::vector<EventMenuEntry> m;
    auto item = [](int id, const std::string& text, bool checked = false, bool greyed = false) {
        EventMenuEntry e;
        e.id = id;
        e.text = text;
        e.checked = checked;
        e.greyed = greyed;
        return e;
    };
    auto header = [&](const char* text, bool breakColumn) {
        EventMenuEntry e = item(-1, text, false, true);
        e.breakColumn = breakColumn;
        return e;
    };
    auto hasSongEvents = [](const CParamEvent* p) { return p && !p->songEvents.empty(); };
    std::vector<CParamEvent*> plugParams = PluginParams(plugin);
    CAudio* audio = GetAudio();
    // In master and song mode a tick marks a parameter that has song events. In pattern mode it
    // marks the one shown in the editor.
    if (masterMode) {
        if (audio)
            for (size_t i = 0; i < audio->masterParams.size(); ++i)
                m.push_back(item(kMenuMaster + (int)i, audio->masterParams[i]->name,
                                 hasSongEvents(audio->masterParams[i])));
        return m;
    }
    if (!instrument)
        return m;
    const CInstrument* s = instrument;
    if (patternMode) {
        m.push_back(header("MIDI Controls", false));
        for (size_t i = 0; i < s->midiParams.size(); ++i)
            m.push_back(item(kMenuMidi + (int)i, s->midiParams[i]->name, (int)i == s->eventEditorMidiParam));
        m.push_back(header("Mix Parameters", true));
        for (size_t i = 0; i < s->mixParams.size() && i < 23; ++i) {
            std::string name = s->mixParams[i]->name;
            bool greyed = false;
            // Entries 13 and 14 belong to the strip's two inserts and later ones to send effects
            // in pairs: 15 and 16 to the first, 21 and 22 to the fourth. An entry whose effect is
            // not loaded is greyed.
            if (i >= 13) {
                const CPlugin* fx = nullptr;
                if (i <= 14)
                    fx = s->inserts[i - 13];
                else if (audio && (i - 15) / 2 < audio->sendEffects.size())
                    fx = audio->sendEffects[(i - 15) / 2];
                if (fx && fx->loaded)
                    name += std::string(" (") + fx->shortName + ")";
                else
                    greyed = true;
            }
            m.push_back(item(kMenuMix + (int)i, name, (int)i == s->eventEditorMixParam, greyed));
        }
        m.push_back(header("Plugin Parameters", true));
        m.push_back(item(kMenuAdd, "Add Plugin Parameter..."));
        EventMenuEntry remove = item(-2, "Remove Plugin Parameter");
        remove.sub.push_back(item(kMenuRemoveAll, "ALL"));
        remove.sub.push_back(item(0, ""));
        for (size_t i = 0; i < plugParams.size(); ++i)
            remove.sub.push_back(item(kMenuRemove + (int)i, plugParams[i]->name));
        m.push_back(remove);
        m.push_back(item(0, ""));
        for (size_t i = 0; i < plugParams.size(); ++i)
            m.push_back(item(kMenuPlugin + (int)i, plugParams[i]->name,
                             plugin && (int)i == plugin->shownParam));
        return m;
    }
    for (size_t i = 0; i < s->mixParams.size(); ++i)
        m.push_back(item(kMenuMix + (int)i, s->mixParams[i]->name, hasSongEvents(s->mixParams[i])));
    m.push_back(item(0, ""));
    for (size_t i = 0; i < plugParams.size(); ++i)
        m.push_back(item(kMenuPlugin + (int)i, plugParams[i]->name, hasSongEvents(plugParams[i])));
    return m;
}

void CEventCtrl::ChooseParameter(int id)
{
    if (id <= 0)
        return;
    CInstrument* s = instrument;
    CAudio* audio = GetAudio();
    // The blocks are tested from the highest down, so each test needs just its lower bound. Id
    // 3005 fails the two above and becomes plug-in parameter 5.
    if (id >= kMenuMaster) {
        if (audio && id - kMenuMaster < (int)audio->masterParams.size())
            audio->eventEditorMasterParam = id - kMenuMaster;
    } else if (!s) {
        return;
    } else if (id >= kMenuRemove) {
        if (plugin) {
            size_t n = (size_t)(id - kMenuRemove);
            if (n < plugin->params.size()) {
                plugin->params.Erase(n);
                // The shown parameter stays the same one, or none when it went.
                if ((int)n == plugin->shownParam)
                    plugin->shownParam = -1;
                else if ((int)n < plugin->shownParam)
                    --plugin->shownParam;
            }
        }
    } else if (id >= kMenuPlugin) {
        if (plugin && id - kMenuPlugin < (int)plugin->params.size()) {
            // The pattern indices are cleared so the plug-in parameter is the one left to show.
            // The song index is cleared in song mode alone, which keeps the song view's choice
            // while patterns are edited.
            s->eventEditorMidiParam = -1;
            s->eventEditorMixParam = -1;
            if (!patternMode)
                s->eventEditorSongMixParam = -1;
            plugin->shownParam = id - kMenuPlugin;
        }
    } else if (id >= kMenuMix) {
        if (id - kMenuMix < (int)s->mixParams.size()) {
            if (patternMode) {
                s->eventEditorMidiParam = -1;
                if (plugin)
                    plugin->shownParam = -1;
                // Set after the MIDI index and the shown plug-in parameter are cleared, since
                // SetTrack prefers either of those to a mix parameter.
                s->eventEditorMixParam = id - kMenuMix;
            } else {
                s->eventEditorSongMixParam = id - kMenuMix;
            }
        }
    } else if (id >= kMenuMidi) {
        if (id - kMenuMidi < (int)s->midiParams.size()) {
            if (plugin)
                plugin->shownParam = -1;
            s->eventEditorMixParam = -1;
            s->eventEditorMidiParam = id - kMenuMidi;
        }
    } else if (id == kMenuRemoveAll) {
        if (plugin) {
            plugin->params.Clear();
            plugin->shownParam = -1;
        }
    } else if (id == kMenuAdd) {
        EventEditorHooks& hooks = GetEventEditorHooks();
        if (hooks.openPluginEditor)
            hooks.openPluginEditor(s);
        // No parameter is added here. The list stays as it is, and learnState records that one has
        // been asked for.
        learnState = 1;
    }
    // Run after each choice, because events and the stacks may still point into a parameter that
    // was just removed.
    SetTrack(plugin);
}

void CEventCtrl::ShowParameterMenu(CControl* button)
{
    if (!button || !button->owner)
        return;
    CEventCtrl* e = static_cast<CEventCtrl*>(button->owner);
    int id = e->TrackParameterMenu(e->ParameterMenu());
    if (id > 0)
        e->ChooseParameter(id);
}

EventEditorHooks& GetEventEditorHooks()
{
    // Constructed on first use and shared by all callers, so hooks set through the reference hold
    // for each editor.
    static EventEditorHooks hooks;
    return hooks;
}

// ---------------------------------------------------------------- mouse and keys

void CEventCtrl::OnMouseDown(int x, int y, std::uint8_t button)
{
    bool right = button != 0;
    if (!events || !CurrentParam() || x < absX + leftMargin || y - absY < topMargin)
        return;
    mouseX = x;
    mouseY = y;
    // The undo depth at the press stays the same for the whole drag and goes with each drawing
    // edit, so the edits of one drag carry a common mark.
    editGroup = (int)undoStack->size();
    // Placing a paste finishes within the press, so it returns before editMode is set or the mouse
    // is captured.
    if (pasteArmed) {
        PlacePaste(x, y);
        return;
    }
    editMode = right ? 1 : 0;
    // The drag ends wherever the button comes up, or when the window loses the mouse.
    ControlSetCapture(hostWnd);
    size_t n = events->size();
    if (selFirst >= 0 && SelectionInside(selFirst, selLast, n) && !right) {
        const std::vector<CEventPoint*>& v = events->Items();
        float ta = v[(size_t)selFirst]->time, tb = v[(size_t)selLast]->time;
        int xa = absX + leftMargin + (int)std::trunc((ta - (float)firstStep) * (float)Zoom());
        int xb = absX + leftMargin + (int)std::trunc((tb - (float)firstStep) * (float)Zoom());
        // The selection may run backwards, so its pixel ends are ordered before the test.
        if (x >= std::min(xa, xb) && x <= std::max(xa, xb)) {
            moveAnchorX = x;
            moveAnchorY = y;
            // editMode is 0 by now, which OnMouseMove needs to get as far as its branch for
            // moving.
            moving = 1;
            SetEditCursor(2);
            return;
        }
        selFirst = selLast = -1;
        moving = 0;
        // A left press beside the selection just drops it. editMode and the capture set above are
        // undone, so the following moves draw nothing and a new press is needed.
        editMode = -1;
        ControlReleaseCapture();
        Repaint(true);
        return;
    }
    selFirst = selLast = -1;
    moving = 0;
    if (right) {
        selFirst = EventIndexAt(x, y);
        // A press after the last event starts the selection at that event. In an empty list this
        // gives -1, so nothing is selected.
        if (selFirst < 0)
            selFirst = (int)n - 1;
    }
    dragX = moveAnchorX = x;
    dragY = moveAnchorY = y;
    // Start and end are the same point, so a click without movement already draws.
    if (!right && pencilOn != 0.0f)
        DrawEvents(x, y, x, y);
}

void CEventCtrl::OnMouseMove(int x, int y)
{
    ShowValueTip(x, y);
    // Stored before any repaint, because BuildPicture takes the moving, paste and rubber shapes
    // from these members.
    mouseX = x;
    mouseY = y;
    SetEditCursor(y < absY + topMargin ? 0 : 1);
    if ((editMode >= 0 || pasteArmed) && onScrollRequest) {
        int before = firstStep;
        if (x < absX + leftMargin)
            onScrollRequest(0);
        else if (x > absX + width - leftMargin)
            onScrollRequest(2);
        // The anchors are pixels while the grid under them has scrolled, so they are shifted to
        // stay on the same step. If firstStep goes from 16 to 18 at zoom 24, they move 48 pixels
        // to the left.
        int shift = (firstStep - before) * Zoom();
        dragX -= shift;
        moveAnchorX -= shift;
    }
    if (pasteArmed) {
        SetEditCursor(1);
        Repaint(true);
        return;
    }
    if (editMode < 0)
        return;
    if (moving) {
        SetEditCursor(2);
        Repaint(true);
        return;
    }
    if (editMode == 0) {
        if (rulerOn != 0.0f) {
            SetEditCursor(1);
            Repaint(true);
        } else if (pencilOn != 0.0f) {
            // Each move draws from the previous point, which then advances, so the segments join
            // into one stroke however far the mouse jumps.
            DrawEvents(dragX, dragY, x, y);
            dragX = x;
            dragY = y;
        }
        return;
    }
    if (!events)
        return;
    selLast = EventIndexAt(x, y);
    // Beyond the last event the selection reaches to that event. An empty list gives -1 here as
    // well.
    if (selLast < 0)
        selLast = (int)events->size() - 1;
    moveAnchorX = x;
    moveAnchorY = y;
    Repaint(true);
}

void CEventCtrl::OnMouseUp(int x, int y, std::uint8_t)
{
    int mode = editMode;
    // Cleared before the edits, so the repaint they cause no longer shows the rubber line.
    editMode = -1;
    if (moving)
        CommitMove(x, y);
    // After a move there is still a selection, so selFirst keeps the ruler from drawing a line
    // over the events just moved.
    if (mode == 0 && selFirst < 0 && rulerOn != 0.0f)
        DrawEvents(dragX, dragY, x, y);
    // Also when the drag was ended before the button came up (the strip changed its lists).
    ControlReleaseCapture();
    UpdateEditMenu();
}

void CEventCtrl::OnKeyDown(int vk)
{
    // 16 is the virtual key code of Shift and 27 that of Escape. Shift slows the mouse for fine
    // work until a key is released.
    if (vk == 16) {
        SetMouseSpeed(1);
        mouseSlowed = 1;
    } else if (vk == 27) {
        ResetSelection();
    }
}

void CEventCtrl::OnKeyUp(int)
{
    RestoreMouseSpeed();
}

void CEventCtrl::RestoreMouseSpeed()
{
    // The flag makes repeated calls harmless: a key release that follows no Shift press leaves the
    // user's mouse speed alone.
    if (!mouseSlowed)
        return;
    mouseSlowed = 0;
    SetMouseSpeed(GetSavedMouseSpeed());
}

void CEventCtrl::OnSize(int cx, int cy)
{
    width = cx;
    height = cy;
    Draw();
}

void CEventCtrl::DrawEvents(int x0, int y0, int x1, int y1)
{
    CParamEvent* p = CurrentParam();
    if (!events || !p)
        return;
    // Times are snapped to the resolution before they are handed over, while the heights go as
    // they are and may lie outside 0 to 1.
    EditDrawEvents(Lists(), EventRange::Of(*p), Snap(StepAt(x0)), FractionAt(y0), Snap(StepAt(x1)), FractionAt(y1),
                   resolution, stepOn != 0.0f, TicksPerStep(), editGroup);
    Repaint(true);
}

void CEventCtrl::PlacePaste(int x, int y)
{
    CParamEvent* p = CurrentParam();
    if (!events || !p || clipboard.empty())
        return;
    float tm = StepAt(x);
    float vm = p->minimum + (p->maximum - p->minimum) * FractionAt(y);
    // The offsets put the first copied event under the mouse. For a first event at step 4 and a
    // press at step 10, each copied event is moved by 6 steps.
    float dt = tm - clipboard.front()->time;
    float dv = vm - clipboard.front()->value;
    int lo = EditPlacePaste(Lists(), EventRange::Of(*p), clipboard, dt, dv, editGroup);
    // The pasted events become the selection, so a following command works on them. A negative
    // index leaves the selection unset.
    if (lo >= 0) {
        selFirst = lo;
        selLast = lo + (int)clipboard.size() - 1;
    }
    moveAnchorX = x;
    moveAnchorY = y;
    moving = 0;
    editMode = -1;
    Repaint(true);
}

void CEventCtrl::CommitMove(int x, int y)
{
    // Cleared ahead of the checks, so an early return does not leave the editor in a move.
    moving = 0;
    CParamEvent* p = CurrentParam();
    if (!events || !p || !SelectionInside(selFirst, selLast, events->size()))
        return;
    if (selLast < selFirst)
        std::swap(selFirst, selLast);
    float dt = (float)(x - moveAnchorX) / (float)Zoom();
    int h = GridHeight();
    // dv is positive for a downward move, the same sign as in the preview in BuildPicture.
    float dv = h > 0 ? (float)(y - moveAnchorY) / (float)h * (p->maximum - p->minimum) : 0.0f;
    // The count is kept because the indices change with the new times. A selection of 7 to 4
    // becomes 4 to 7 with count 4, and a result of 10 selects 10 to 13.
    int count = selLast - selFirst + 1;
    int lo = EditMove(Lists(), EventRange::Of(*p), selFirst, selLast, dt, dv, resolution, clipboard);
    if (lo >= 0) {
        selFirst = lo;
        selLast = lo + count - 1;
    }
    moveAnchorX = x;
    moveAnchorY = y;
    Repaint(true);
}

// ---------------------------------------------------------------- commands

void CEventCtrl::Undo()
{
    if (!EditUndo(Lists()))
        return;
    // The list may now hold other events at the selected indices, so the selection cannot be kept.
    ResetSelection();
}

void CEventCtrl::Redo()
{
    if (!EditRedo(Lists()))
        return;
    ResetSelection();
}

void CEventCtrl::Copy()
{
    if (!events || !SelectionInside(selFirst, selLast, events->size()))
        return;
    if (selLast < selFirst)
        std::swap(selFirst, selLast);
    // Freed after the selection check, so a copy with nothing selected leaves the earlier
    // clipboard in place.
    FreePoints(clipboard);
    const std::vector<CEventPoint*>& v = events->Items();
    // Copies are stored, not pointers, so later edits or a change of parameter do not affect what
    // is pasted.
    for (int i = selFirst; i <= selLast; ++i)
        clipboard.push_back(new CEventPoint(*v[(size_t)i]));
    UpdateEditMenu();
}

void CEventCtrl::Cut()
{
    if (!events || !SelectionInside(selFirst, selLast, events->size()))
        return;
    Copy();
    // Copy has already put selFirst and selLast in ascending order. DeleteSelection and Smooth do
    // not call it, so they order the two themselves.
    EditRemoveSpan(Lists(), selFirst, selLast);
    ResetSelection();
}

void CEventCtrl::DeleteSelection()
{
    if (!events || !SelectionInside(selFirst, selLast, events->size()))
        return;
    EditRemoveSpan(Lists(), std::min(selFirst, selLast), std::max(selFirst, selLast));
    ResetSelection();
}

void CEventCtrl::Smooth()
{
    if (!events || !SelectionInside(selFirst, selLast, events->size()))
        return;
    EditSmooth(Lists(), std::min(selFirst, selLast), std::max(selFirst, selLast), resolution);
    ResetSelection();
}

void CEventCtrl::SelectAll()
{
    if (!events || events->empty())
        return;
    selFirst = 0;
    selLast = (int)events->size() - 1;
    Repaint(true);
    UpdateEditMenu();
}

void CEventCtrl::Paste()
{
    if (clipboard.empty())
        return;
    // This only arms the paste; the next press in the grid places it. PlacePaste leaves the flag
    // set, so further presses paste again until ResetSelection clears it, for example on Escape.
    pasteArmed = 1;
    selFirst = selLast = -1;
    moving = 0;
    SetEditCursor(1);
    UpdateEditMenu();
    Repaint(true);
}

void CEventCtrl::DeleteParameterEvents()
{
    if (!events)
        return;
    EditClearList(Lists());
    ResetSelection();
}

std::vector<EventLists> CEventCtrl::AllParameterLists() const
{
    std::vector<EventLists> out;
    std::vector<CParamEvent*> params;
    CAudio* audio = GetAudio();
    // One family of parameters is collected, chosen by the mode and the strip's indices, and not
    // all the families that are drawn. DeleteAllParameterEvents clears what is returned here, and
    // MenuState enables that command from it.
    if (masterMode) {
        if (audio)
            params = audio->masterParams;
    } else if (plugin && instrument) {
        if (patternMode)
            params = instrument->eventEditorMidiParam >= 0 ? instrument->midiParams : PluginParams(plugin);
        else
            params = instrument->eventEditorSongMixParam < 0 ? PluginParams(plugin) : instrument->mixParams;
    }
    int sp = instrument ? instrument->selectedPattern.load() : -1;
    for (CParamEvent* p : params) {
        if (!p)
            continue;
        if (patternMode && !masterMode) {
            if (sp >= 0 && sp < kPatternCount)
                out.push_back(EventLists{&p->patternEvents[sp], &p->patternUndo[sp], &p->patternRedo[sp]});
        } else {
            // Each entry keeps a list together with its own undo and redo stacks, so an edit made
            // through it is recorded with the right parameter.
            out.push_back(EventLists{&p->songEvents, &p->songUndo, &p->songRedo});
        }
    }
    return out;
}

void CEventCtrl::DeleteAllParameterEvents()
{
    if (!plugin && !masterMode)
        return;
    for (const EventLists& l : AllParameterLists())
        EditClearList(l);
    ResetSelection();
}

bool CEventCtrl::RunCommand(int id)
{
    // True means that the id belongs to this editor, even if the command found nothing to do.
    // False leaves the id to the caller.
    switch (id) {
    case kCmdEventUndo: Undo(); return true;
    case kCmdEventRedo: Redo(); return true;
    case kCmdEventCut: Cut(); return true;
    case kCmdEventCopy: Copy(); return true;
    case kCmdEventPaste: Paste(); return true;
    case kCmdEventDelete: DeleteSelection(); return true;
    case kCmdEventSmooth: Smooth(); return true;
    case kCmdEventSelectAll: SelectAll(); return true;
    case kCmdEventDeleteParam: DeleteParameterEvents(); return true;
    case kCmdEventDeleteAll: DeleteAllParameterEvents(); return true;
    default: return false;
    }
}

EventMenuState CEventCtrl::MenuState()
{
    EventMenuState s;
    // Selection commands need both ends inside the list. The same check stands in each command, so
    // a stale menu entry does no damage.
    bool selected = events && SelectionInside(selFirst, selLast, events->size());
    s.paste = clipboard.empty() ? 0 : 1;
    s.cut = s.copy = s.del = s.smooth = selected ? 1 : 0;
    // Without a stack the entry keeps the state's initial value.
    if (undoStack)
        s.undo = undoStack->empty() ? 0 : 1;
    if (redoStack)
        s.redo = redoStack->empty() ? 0 : 1;
    if (events) {
        s.selectAll = s.deleteParam = events->empty() ? 0 : 1;
        s.deleteAll = 0;
        // One list with events is enough to enable the command, even if the edited parameter
        // itself has none.
        for (const EventLists& l : AllParameterLists())
            if (!l.events->empty())
                s.deleteAll = 1;
    }
    return s;
}

void CEventCtrl::UpdateEditMenu()
{
    ApplyMenuState(MenuState());
}

void CEventCtrl::ResetSelection()
{
    moving = 0;
    pasteArmed = 0;
    // This also abandons a drag in progress: later moves do nothing, and the button release draws
    // no ruler line but still gives the capture back.
    editMode = -1;
    selFirst = selLast = -1;
    UpdateEditMenu();
    Repaint(true);
}
