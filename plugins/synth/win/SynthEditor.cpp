/*
 * Builds the synth's window from one table and keeps its controls and the effect's parameters in
 * step. A user's move reaches valueChanged, which turns the control value into a host value and
 * sends it to the effect as automation. In the other direction a change in the effect only sets a
 * bit in pending, and idle later turns the set bits into control updates on the GUI thread. Both
 * directions rely on control tags: 0 to 67 are parameter numbers, while the graphs and the web
 * link use higher ones. The controls array, indexed by tag, is filled by open and emptied by
 * close.
 */
#include "plugins/synth/win/SynthEditor.h"

#include <cmath>

namespace {

// Selects the class that open creates for a row, and with it which of the row's later columns are
// read.
enum Kind { Knob, Selector, Menu, Switch, Graph };

// One row of the window. Caption, formatter, bipolar and centre are read for knobs only and
// positions for selectors only, so other rows hold neutral fillers there.
struct SynthControl {
    Kind kind;
    // A parameter number, or one of KovaEditor's kTag values; also the control's index in the
    // controls array, so no two rows may share it.
    int32_t tag;
    CRect rect;
    int32_t bitmap;       // 0: none
    const char* caption;  // knobs
    KovaFormatter formatter;
    bool bipolar;
    float centre;
    int32_t positions;    // selectors
};

// Gives the knob rows a function with the two arguments their formatter column takes, for values
// shown without a unit.
void Plain(char* t, float v)
{
    FormatValue(t, v);
}

// In the order the editor creates them.
const SynthControl kControls[] = {
    {Selector, 0, CRect(7, 36, 31, 116), 20001, nullptr, nullptr, false, 0, 5},
    {Knob, 1, CRect(37, 42, 78, 99), 20000, "Pulse", FormatPulseWidth, false, 0, 0},
    {Knob, 3, CRect(77, 42, 118, 99), 20000, "Coarse", FormatCoarseTune, true, 0.5f, 0},
    {Knob, 5, CRect(117, 42, 158, 99), 20000, "Fine", FormatFineTune, true, 0.5f, 0},
    {Knob, 12, CRect(157, 42, 198, 99), 20000, "Envelop", FormatBipolar, true, 0.5f, 0},
    {Knob, 6, CRect(197, 42, 238, 99), 20000, "P.Bend", FormatBendRange, true, 0.5f, 0},
    {Knob, 8, CRect(237, 42, 278, 99), 20000, "Gliss", Plain, false, 0, 0},
    {Knob, 10, CRect(277, 42, 318, 99), 20000, "OverDr", Plain, false, 0, 0},
    {Menu, 2, CRect(42, 100, 74, 116), 20003, nullptr, nullptr, false, 0, 0},
    {Menu, 4, CRect(82, 100, 114, 116), 20003, nullptr, nullptr, false, 0, 0},
    {Switch, 11, CRect(282, 100, 314, 116), 20019, nullptr, nullptr, false, 0, 0},
    {Switch, 7, CRect(122, 100, 154, 116), 20008, nullptr, nullptr, false, 0, 0},
    {Switch, 9, CRect(242, 100, 274, 116), 20007, nullptr, nullptr, false, 0, 0},
    {Graph, KovaEditor::kTagDcoEnvelope, CRect(327, 44, 516, 117), 0, nullptr, nullptr, false, 0, 0},
    {Knob, 27, CRect(522, 42, 563, 99), 20000, "MIX 1-2", FormatDcoMix, true, 0.5f, 0},
    {Switch, 26, CRect(527, 100, 559, 116), 20008, nullptr, nullptr, false, 0, 0},
    {Selector, 13, CRect(7, 131, 31, 211), 20002, nullptr, nullptr, false, 0, 5},
    {Knob, 14, CRect(37, 137, 78, 194), 20000, "Pulse/FM", FormatPulseWidth, false, 0, 0},
    {Knob, 16, CRect(77, 137, 118, 194), 20000, "Coarse", FormatCoarseTune, true, 0.5f, 0},
    {Knob, 18, CRect(117, 137, 158, 194), 20000, "Fine", FormatFineTune, true, 0.5f, 0},
    {Knob, 25, CRect(157, 137, 198, 194), 20000, "Envelop", FormatBipolar, true, 0.5f, 0},
    {Knob, 19, CRect(197, 137, 238, 194), 20000, "P.Bend", FormatBendRange, true, 0.5f, 0},
    {Knob, 21, CRect(237, 137, 278, 194), 20000, "Gliss", Plain, false, 0, 0},
    {Knob, 23, CRect(277, 137, 318, 194), 20000, "OverDr", Plain, false, 0, 0},
    {Menu, 15, CRect(42, 195, 74, 211), 20003, nullptr, nullptr, false, 0, 0},
    {Menu, 17, CRect(82, 195, 114, 211), 20003, nullptr, nullptr, false, 0, 0},
    {Switch, 24, CRect(282, 195, 314, 211), 20019, nullptr, nullptr, false, 0, 0},
    {Switch, 20, CRect(122, 195, 154, 211), 20008, nullptr, nullptr, false, 0, 0},
    {Switch, 22, CRect(242, 195, 274, 211), 20007, nullptr, nullptr, false, 0, 0},
    {Switch, 32, CRect(573, 33, 605, 49), 20005, nullptr, nullptr, false, 0, 0},
    {Switch, 33, CRect(573, 51, 605, 67), 20006, nullptr, nullptr, false, 0, 0},
    {Switch, 34, CRect(573, 100, 605, 116), 20007, nullptr, nullptr, false, 0, 0},
    {Selector, 35, CRect(611, 33, 635, 81), 20011, nullptr, nullptr, false, 0, 3},
    {Selector, 36, CRect(611, 84, 635, 116), 20012, nullptr, nullptr, false, 0, 2},
    {Menu, 40, CRect(647, 100, 679, 116), 20003, nullptr, nullptr, false, 0, 0},
    {Menu, 41, CRect(687, 100, 719, 116), 20003, nullptr, nullptr, false, 0, 0},
    {Knob, 37, CRect(642, 42, 683, 99), 20000, "Freq", FormatFilterHz, false, 0, 0},
    {Knob, 38, CRect(682, 42, 723, 99), 20000, "Q", Plain, true, 0.0f, 0},
    {Knob, 39, CRect(722, 42, 763, 99), 20000, "Envelop", FormatBipolar, true, 0.5f, 0},
    {Graph, KovaEditor::kTagFilterEnvelope, CRect(764, 44, 963, 117), 0, nullptr, nullptr, false, 0, 0},
    {Selector, 46, CRect(326, 131, 350, 211), 20009, nullptr, nullptr, false, 0, 5},
    {Knob, 47, CRect(356, 137, 397, 194), 20000, "Delay", FormatDelayMs, false, 0, 0},
    {Knob, 48, CRect(396, 137, 437, 194), 20000, "Rate", FormatSeconds, false, 0, 0},
    {Knob, 49, CRect(436, 137, 477, 194), 20000, "Depth", Plain, true, 0.0f, 0},
    {Switch, 50, CRect(361, 195, 393, 211), 20008, nullptr, nullptr, false, 0, 0},
    {Switch, 51, CRect(441, 195, 473, 211), 20017, nullptr, nullptr, false, 0, 0},
    {Selector, 52, CRect(485, 131, 509, 211), 20010, nullptr, nullptr, false, 0, 5},
    {Knob, 53, CRect(515, 137, 556, 194), 20000, "Delay", FormatDelayMs, false, 0, 0},
    {Knob, 54, CRect(555, 137, 596, 194), 20000, "Rate", FormatSeconds, false, 0, 0},
    {Knob, 55, CRect(594, 137, 635, 194), 20000, "Depth", Plain, true, 0.0f, 0},
    {Switch, 56, CRect(520, 195, 552, 211), 20008, nullptr, nullptr, false, 0, 0},
    {Switch, 57, CRect(600, 195, 632, 211), 20017, nullptr, nullptr, false, 0, 0},
    {Graph, KovaEditor::kTagOutputEnvelope, CRect(645, 137, 844, 210), 0, nullptr, nullptr, false, 0, 0},
    {Knob, 62, CRect(847, 137, 888, 194), 20000, "Velocity", Plain, false, 0, 0},
    {Knob, 63, CRect(887, 137, 928, 194), 20000, "Level", FormatOutputDb, true, 0.8228162f, 0},
    {Knob, 64, CRect(927, 137, 968, 194), 20000, "Balance", FormatBipolar, true, 0.5f, 0},
    {Menu, 65, CRect(892, 195, 924, 211), 20003, nullptr, nullptr, false, 0, 0},
    {Menu, 66, CRect(932, 195, 964, 211), 20003, nullptr, nullptr, false, 0, 0},
    {Switch, 67, CRect(20, 5, 87, 23), 20013, nullptr, nullptr, false, 0, 0},
    {Switch, KovaEditor::kTagWeb, CRect(750, 4, 943, 24), 20018, nullptr, nullptr, false, 0, 0},
};

const CColor kFrameworkGrey{69, 69, 69, 255};

// These are the tags of the table's Menu rows. Their controls hold an entry number while the host
// value is a fraction, so ShowParameter and valueChanged scale them by 3; a new Menu row needs its
// tag here too.
bool IsRoutingKind(int32_t kind)
{
    switch (kind) {
    case 2: case 4: case 15: case 17: case 40: case 41: case 65: case 66:
        return true;
    default:
        return false;
    }
}

// The first of the four kinds (attack, decay, sustain, release) a graph shows.
int32_t GraphFirstKind(int32_t tag)
{
    // Any tag that is not the DCO or filter graph falls through to 58, so callers must pass a
    // graph tag.
    return tag == KovaEditor::kTagDcoEnvelope ? 28 : tag == KovaEditor::kTagFilterEnvelope ? 42 : 58;
}

// The inverse of GraphFirstKind: kind 43 gives the filter graph, whose first kind is 42. The
// result -1 means the kind has a control of its own.
int32_t GraphOfKind(int32_t kind)
{
    if (kind >= 28 && kind <= 31)
        return KovaEditor::kTagDcoEnvelope;
    if (kind >= 42 && kind <= 45)
        return KovaEditor::kTagFilterEnvelope;
    if (kind >= 58 && kind <= 61)
        return KovaEditor::kTagOutputEnvelope;
    return -1;
}

} // namespace

// Graph and web tags lie above the parameter range and give -1: tag 67 returns 67, tag 69 returns
// -1.
int32_t TagToParameter(int32_t tag)
{
    return tag >= 0 && tag < synth::kNumKinds ? tag : -1;
}

// ================================================================= KovaEditor
KovaEditor::KovaEditor(KovaSynth* effect) : KovaEditorBase(effect, kBackgroundBitmap), synthEffect(effect) {}

KovaEditor::~KovaEditor()
{
    if (frame)
        close();
}

bool KovaEditor::open(void* parentWindow)
{
    // Opening again first tears down the old window, so controls never mixes pointers from two
    // frames.
    if (frame)
        close();
    OpenFrame(parentWindow);
    for (const SynthControl& c : kControls) {
        CBitmap* bm = c.bitmap ? new CBitmap(c.bitmap) : nullptr;
        CControl* control = nullptr;
        switch (c.kind) {
        case Knob: {
            auto* k = new CKovaKnob(c.rect, this, c.tag, bm, c.caption, kFrameworkGrey);
            k->formatter = c.formatter;
            k->bipolar = c.bipolar;
            k->centre = c.centre;
            control = k;
            break;
        }
        case Selector:
            control = new CKovaSelector(c.rect, this, c.tag, bm, c.positions);
            break;
        case Menu: {
            auto* m = new CKovaSwitchMenu(c.rect, this, c.tag, bm);
            m->addEntry("off");
            m->addEntry("LFO 1");
            m->addEntry("LFO 2");
            control = m;
            break;
        }
        case Switch:
            control = new CKovaSwitch(c.rect, this, c.tag, bm);
            break;
        case Graph: {
            auto* g = new CKovaEnvelop(c.rect, this, c.tag, kFrameworkGrey);
            g->formatter = FormatEnvelopeStage;
            control = g;
            break;
        }
        }
        // Drops the reference held since new, leaving the bitmap to whoever took a reference of
        // their own. Graph rows have no bitmap, hence the test.
        if (bm)
            bm->forget();
        if (c.tag >= 0 && c.tag < kMaxTags)
            controls[c.tag] = control;
        frame->addView(control);
    }
    // Older notes are dropped because RefreshControls reads every parameter anyway. Clearing has
    // to come first: a change that arrives during the refresh then keeps its bit and is shown at
    // the next idle, whereas clearing afterwards could lose it.
    for (auto& word : pending)
        word.store(0);
    RefreshControls();
    isOpen = true;
    return true;
}

void KovaEditor::close()
{
    isOpen = false;
    // The array only borrows the controls, so its pointers are cleared before the frame goes;
    // Control then returns null instead of a stale pointer.
    for (auto& c : controls)
        c = nullptr;
    CloseFrame();
    AEffGUIEditor::close();
}

// Takes the value from the effect at the time of the call, not from the change that was noted, so
// several changes between two idles end in one update with the latest value.
void KovaEditor::ShowParameter(int32_t kind)
{
    const float v = synthEffect->getParameter(kind);
    const int32_t graph = GraphOfKind(kind);
    // A graph needs all four stages at once, so a change to one rereads the whole group: kind 44
    // makes the filter graph load kinds 42 to 45.
    if (graph >= 0) {
        if (auto* g = static_cast<CKovaEnvelop*>(controls[graph])) {
            const int32_t first = GraphFirstKind(graph);
            g->setStages(synthEffect->getParameter(first), synthEffect->getParameter(first + 1),
                         synthEffect->getParameter(first + 2), synthEffect->getParameter(first + 3));
        }
        return;
    }
    CControl* c = Control(kind);
    if (!c)
        return;
    // Rounding absorbs the float error of the division by 3 in valueChanged: 0.6667 times 3 is
    // about 2.0001 and selects entry 2, "LFO 2".
    if (IsRoutingKind(kind))
        c->setValue((float)std::lround(v * 3.0f)); // the menu shows the routing number
    else
        c->setValue(v);
}

void KovaEditor::RefreshControls()
{
    for (int32_t k = 0; k < kNumKinds; ++k)
        ShowParameter(k);
    // Marks each control for redrawing whether or not its value differs from before.
    for (CControl* c : controls)
        if (c)
            c->setDirty(true);
}

// The value argument is ignored, since ShowParameter reads the effect later. Index 37 sets bit 5
// of word 1; the range test also keeps a negative index away from the division and the shift.
void KovaEditor::setParameter(VstInt32 index, float)
{
    if (index >= 0 && index < kNumKinds)
        pending[index / 32].fetch_or(1u << (index % 32), std::memory_order_release);
}

// Sets all 96 bits although there are 68 kinds; ApplyPending skips the surplus. A plain store is
// enough, because it can't clear a bit that another thread has just set.
void KovaEditor::ParametersChanged()
{
    for (auto& word : pending)
        word.store(0xFFFFFFFFu, std::memory_order_release);
}

void KovaEditor::ApplyPending()
{
    for (int w = 0; w < 3; ++w) {
        // Taking and clearing the word is one atomic step, so a bit set afterwards waits for the
        // next idle instead of being lost. Acquire pairs with the release in setParameter and
        // ParametersChanged, making what the effect wrote before the bit visible to ShowParameter.
        uint32_t bits = pending[w].exchange(0, std::memory_order_acquire);
        for (int b = 0; bits && b < 32; ++b)
            if (bits & (1u << b) && w * 32 + b < kNumKinds)
                ShowParameter(w * 32 + b);
    }
}

void KovaEditor::idle()
{
    // Controls may be touched only with a frame and on the GUI thread. Returning early loses
    // nothing, as the bits stay set.
    if (!frame || !frame->onGuiThread())
        return;
    // Goes before FrameIdle so that controls changed here can be redrawn in the same pass.
    ApplyPending();
    FrameIdle();
}

void KovaEditor::valueChanged(CDrawContext*, CControl* control)
{
    const int32_t t = control->getTag();
    // The twelve envelope kinds are left out because no control carries their numbers as a tag;
    // they arrive through the three graph tags below.
    if (t >= 0 && t < kNumKinds && !(t >= 28 && t <= 31) && !(t >= 42 && t <= 45) && !(t >= 58 && t <= 61)) {
        float v = control->getValue();
        // Undoes the scaling of ShowParameter: entry 2 becomes 0.6667, and the stored form
        // trunc(3.2 v) turns 2.13 back into 2.
        if (IsRoutingKind(t))
            v = v / 3.0f;
        // Stores the value; the audio thread brings the voices up to it at its next block.
        synthEffect->setParameterAutomated(t, v);
    } else if (t == kTagDcoEnvelope || t == kTagFilterEnvelope || t == kTagOutputEnvelope) {
        // The cast holds because open creates a CKovaEnvelop for each of these three tags.
        auto* g = static_cast<CKovaEnvelop*>(control);
        const int32_t first = GraphFirstKind(t);
        const float stage[4] = {g->attack, g->decay, g->sustain, g->release};
        // The graph does not say which stage moved, so all four are sent; the filter graph
        // automates kinds 42 to 45 on every change.
        for (int i = 0; i < 4; ++i)
            synthEffect->setParameterAutomated(first + i, stage[i]);
    } else if (t == kTagWeb) {
        char web[260];
        KovaOpenWebPage(KovaWebAddress(web, sizeof web));
        // Puts the switch back to off, so it acts as a push button and keeps no state.
        control->setValue(0.0f);
    }
    control->setDirty(true);
}

// ================================================================= the effect with its editor
KovaSynthWithEditor::KovaSynthWithEditor(audioMasterCallback host) : KovaSynth(host)
{
    new KovaEditor(this); // registers itself; the effect deletes it
}

void KovaSynthWithEditor::setParameter(VstInt32 index, float value)
{
    // The base class stores the value before the bit is set. In the other order idle could take
    // the bit, read the old value and leave the control out of date.
    KovaSynth::setParameter(index, value);
    if (KovaEditor* e = Editor())
        e->setParameter(index, value);
}

VstInt32 KovaSynthWithEditor::setChunk(void* data, VstInt32 byteSize, bool isPreset)
{
    // A chunk can replace many values at once, so every kind is marked once the base class has
    // finished. The marking does not depend on the result: if nothing changed, idle merely shows
    // the same values again.
    VstInt32 r = KovaSynth::setChunk(data, byteSize, isPreset);
    if (KovaEditor* e = Editor())
        e->ParametersChanged();
    return r;
}

void KovaSynthWithEditor::ApplyProgram(VstInt32 index)
{
    // As with a chunk, the program's values must be in place before the editor is told to reread
    // them all.
    KovaSynth::ApplyProgram(index);
    if (KovaEditor* e = Editor())
        e->ParametersChanged();
}
