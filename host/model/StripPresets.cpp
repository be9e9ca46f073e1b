// Presets of the strips (store, recall, the main window's selection and menu), the ball mapping
// and the texts of the balls' insert assignments.
#include <cctype>
#include <cstring>

#include "common/BoundedText.h"
#include "host/controls/CreatorCtrl.h"
#include "host/controls/FaderCtrl.h"
#include "host/controls/KeyboardExCtrl.h"
#include "host/controls/KnobCtrl.h"
#include "host/controls/PatternSelCtrl.h"
#include "host/controls/PatternUsers.h"
#include "host/controls/ScrollbarCtrl.h"
#include "host/controls/SwitchCtrl.h"
#include "host/engine/Audio.h"
#include "host/engine/HostShell.h"
#include "host/engine/HostTime.h"
#include "host/engine/MidiEngine.h"
#include "host/engine/Plugin.h"
#include "host/engine/TextUtil.h"
#include "host/model/Instrument.h"
#include "host/model/Presets.h"

namespace {

// A null plug-in counts as not loaded, so insert slots can be passed without a check.
bool Loaded(const CPlugin* p) { return p && p->loaded.load() && p->effect; }

// Pointer and size are reset together, so a later test of the pointer alone tells whether there is
// an image.
void DropImage(uint8_t*& image, int32_t& size)
{
    delete[] image;
    image = nullptr;
    size = 0;
}

// The plug-in's program image (header and data in one buffer); false when it gave none.
bool TakeImage(CPlugin* plugin, uint8_t*& image, int32_t& size)
{
    std::vector<uint8_t> header, data;
    if (!plugin->BuildFxp(header, data))
        return false;
    size_t total = header.size() + data.size();
    // The size is kept in 32 signed bits, so a larger total is refused rather than stored as a
    // negative number. On either failure the outputs are left as they were; StorePreset drops the
    // old image first, so they are then null and 0.
    if (total == 0 || total > 0x7fffffff)
        return false;
    image = new uint8_t[total];
    std::memcpy(image, header.data(), header.size());
    if (!data.empty())
        std::memcpy(image + header.size(), data.data(), data.size());
    size = (int32_t)total;
    return true;
}

// Frees the items and leaves the list empty, so no dangling pointer remains before new copies are
// put in.
template <typename T>
void DeleteAll(std::vector<T*>& list)
{
    for (T* item : list)
        delete item;
    list.clear();
}

// The result holds new objects that belong to the caller. Store and recall both copy this way, so
// strip and preset do not share a parameter that one of them later deletes.
std::vector<CParamEvent*> CopyParams(const std::vector<CParamEvent*>& from)
{
    std::vector<CParamEvent*> out;
    out.reserve(from.size());
    for (const CParamEvent* p : from)
        out.push_back(CParamEvent::CopyFrom(*p));
    return out;
}

// Balls are cloned for the same reason: after a recall they can be moved without altering the
// preset until it is stored again.
std::vector<CBall*> CopyBalls(const std::vector<CBall*>& from)
{
    std::vector<CBall*> out;
    out.reserve(from.size());
    for (const CBall* b : from)
        out.push_back(CBall::CopyFrom(*b));
    return out;
}

// The strip's arpeggiator values, in the preset's order.
float* ArpField(CInstrument& s, int i)
{
    // i must be 0 to 8, as nothing checks it. A field added here must go at the same place in the
    // preset's table below, and the loops to 9 in StorePreset and RecallPreset must grow with it.
    float* fields[] = {&s.arpOn, &s.arpMode, &s.arpHole, &s.arpExt, &s.arpExtMode,
                       &s.arpVelocity, &s.arpInterval, &s.arpGateTime, &s.arpTempo};
    return fields[i];
}
float* ArpField(CPreset& p, int i)
{
    float* fields[] = {&p.arpOn, &p.arpMode, &p.arpHole, &p.arpExt, &p.arpExtMode,
                       &p.arpVelocity, &p.arpInterval, &p.arpGateTime, &p.arpTempo};
    return fields[i];
}

// The plain values a preset holds of its strip; store copies one way, recall the other.
template <typename A, typename B>
void CopyValues(A& to, const B& from)
{
    // Both directions run through this one list, so a value added here is stored and recalled
    // alike. The EQ values are only copied; RecallPreset follows with UpdateEqBand for the three
    // bands.
    to.level = from.level;
    to.pan = from.pan;
    to.mute = from.mute;
    to.crossfadeA = from.crossfadeA;
    to.crossfadeB = from.crossfadeB;
    to.synchro = from.synchro;
    for (int i = 0; i < 2; ++i)
        to.insertOn[i] = from.insertOn[i];
    for (int i = 0; i < 4; ++i) {
        to.sendOn[i] = from.sendOn[i];
        to.sendLevel[i] = from.sendLevel[i];
    }
    to.eqOn = from.eqOn;
    for (int i = 0; i < 3; ++i) {
        to.eqFreq[i] = from.eqFreq[i];
        to.eqQ[i] = from.eqQ[i];
        to.eqGain[i] = from.eqGain[i];
    }
    to.loopMode = from.loopMode;
    to.chainMode = from.chainMode;
    to.randomMode = from.randomMode;
    to.swing = from.swing;
}

} // namespace

// Replaces the preset's contents by clones of the strip's live state. A strip with a plug-in that
// is not loaded loses the old images and stops there; RecallPreset later skips such a preset, as
// it has no plug-in image.
void CInstrument::StorePreset(CPreset* p)
{
    // A strip whose plug-in is missing keeps the images its presets hold for it.
    if (!p || !plugin || PluginMissing())
        return;
    // The images go before new ones are taken: TakeImage overwrites the pointer without freeing
    // it, and an insert that is now empty must not keep the image of an earlier one.
    DropImage(p->pluginImage, p->pluginImageSize);
    for (int i = 0; i < 2; ++i)
        DropImage(p->insertImages[i], p->insertImageSizes[i]);
    if (!Loaded(plugin))
        return;
    // Notes lifted by a drag are stored where they are dropped.
    EndPatternGestures(this);
    TakeImage(plugin, p->pluginImage, p->pluginImageSize);
    for (int i = 0; i < 2; ++i)
        if (Loaded(inserts[i]))
            TakeImage(inserts[i], p->insertImages[i], p->insertImageSizes[i]);
    for (int i = 0; i < kPatternCount; ++i) {
        delete p->patterns[i];
        // An absent pattern is stored as an empty one, so the preset has an object in every slot.
        p->patterns[i] = patterns[i] ? new CPattern(*patterns[i]) : new CPattern;
        p->chainFlags[i] = chainFlags[i];
    }
    p->selectedPattern = selectedPattern;
    CopyValues(*p, *this);
    for (int i = 0; i < 9; ++i)
        *ArpField(*p, i) = *ArpField(*this, i);
    // Marks the arpeggiator values as present. Recalling a preset without the mark leaves the
    // strip's own arpeggiator settings alone.
    p->arpStored = 1;
    DeleteAll(p->balls);
    p->balls = CopyBalls(balls.Items());
    DeleteAll(p->midiParams);
    p->midiParams = CopyParams(midiParams);
    DeleteAll(p->pluginParams);
    p->pluginParams = CopyParams(plugin->params.Items());
    DeleteAll(p->mixParams);
    p->mixParams = CopyParams(mixParams);
    p->keyboardOn = keyboardOn != 0.0f ? 1 : 0;
    // The keyboard control has the current scroll position; without one the strip's last known
    // position is stored.
    p->keyboardPosition = keyboard ? keyboard->scrollX : keyboardPosition;
    p->keyboardKeys.assign(heldKeys.Keys(), heldKeys.Keys() + heldKeys.Count());
}

// Puts the preset's state into the strip without redrawing; RefreshAfterRecall does that
// afterwards. Without a loaded plug-in or a stored plug-in image nothing changes. The strip gets
// clones, so playing and editing do not touch the preset.
void CInstrument::RecallPreset(CPreset* p)
{
    if (!p || !Loaded(plugin) || !p->pluginImage)
        return;
    // Patterns, balls and parameter lists change under the audio thread's feet otherwise.
    CRenderHoldOff hold(GetAudio());
    CPatternChange change(this);
    plugin->ReadFxp(p->pluginImage, (size_t)p->pluginImageSize);
    // An insert's image is applied only where the slot has a loaded insert; otherwise that slot
    // stays as it is.
    for (int i = 0; i < 2; ++i)
        if (p->insertImages[i] && Loaded(inserts[i]))
            inserts[i]->ReadFxp(p->insertImages[i], (size_t)p->insertImageSizes[i]);
    for (int i = 0; i < kPatternCount; ++i) {
        RetireObject(patterns[i]);
        patterns[i] = p->patterns[i] ? new CPattern(*p->patterns[i]) : new CPattern;
        chainFlags[i] = p->chainFlags[i];
    }
    // A stored pattern number outside 0..15 (the reader refuses them) leaves the strip's own.
    if (p->selectedPattern >= 0 && p->selectedPattern < kPatternCount) {
        selectedPattern = p->selectedPattern;
        queuedPattern = p->selectedPattern;
    }
    CopyValues(*this, *p);
    // This has to come before the held keys below, which use the recalled arpOn to decide whether
    // they sound directly.
    if (p->arpStored)
        for (int i = 0; i < 9; ++i)
            *ArpField(*this, i) = *ArpField(*p, i);
    for (int b = 0; b < 3; ++b)
        UpdateEqBand(b);
    balls.Assign(CopyBalls(p->balls));
    DeleteAll(midiParams);
    midiParams = CopyParams(p->midiParams);
    plugin->params.Assign(CopyParams(p->pluginParams));
    DeleteAll(mixParams);
    mixParams = CopyParams(p->mixParams);
    // A preset in which either list is empty would leave the strip without those parameters, so
    // CreateMixParams is called on both.
    if (mixParams.empty() || midiParams.empty())
        CreateMixParams(mixParams, midiParams);
    // What the balls drive sounds where the recalled balls sit.
    for (size_t b = 0; b < balls.size(); ++b)
        ApplyBall((int32_t)b);
    keyboardOn = p->keyboardOn != 0 ? 1.0f : 0.0f;
    keyboardPosition = p->keyboardPosition;
    if (keyboard)
        keyboard->scrollX = p->keyboardPosition;
    uint32_t now = HostTimeMs();
    // The keys held before the recall are released while they are still listed; after the Clear
    // nothing would know which notes to end.
    for (int32_t i = 0; i < heldKeys.Count(); ++i)
        QueueMidiEvent(plugin, 0x80, (uint8_t)heldKeys.Keys()[i], 0, (int32_t)now, true);
    heldKeys.Clear();
    for (int32_t key : p->keyboardKeys) {
        // A stored key outside the MIDI range would be cut to a byte and sound as another note:
        // 300 would become 44.
        if (key < 0 || key > 127)
            continue;
        heldKeys.Add(key);
        // With the arpeggiator on, the keys are only held and it plays them; with it off, each one
        // needs its own note-on here.
        if (arpOn == 0.0f)
            QueueMidiEvent(plugin, 0x90, (uint8_t)key, 127, (int32_t)now, true);
    }
    heldKeys.Publish();
}

// Brings the controls in line with the strip after RecallPreset, once the render is no longer held
// off. It also runs when that call returned early, so it relies on the strip's present state
// alone. Controls that do not exist are skipped.
void CInstrument::RefreshAfterRecall()
{
    restartPending = 1;
    if (patternSelector)
        patternSelector->Attach(this, patternSelector->visible != 0);
    for (CSwitchCtrl* s : {muteSwitch, crossfadeASwitch, crossfadeBSwitch, synchroSwitch})
        if (s)
            s->Redraw(true);
    Select();
    SendPatternToDrums();
    if (arpeggiatorSwitch)
        arpeggiatorSwitch->Update(false, true);
    if (keyboardSwitch)
        keyboardSwitch->Update(false, true);
    SyncArpKeyboardSwitches();
    ShowMixReadouts();
    if (ballPad) {
        ballPad->balls = &balls;
        ballPad->Update(false, true);
    }
    GetHostShell()->PresetRecalled(this);
    if (keyboard) {
        keyboard->Redraw(true);
        if (keyboardScroll)
            keyboardScroll->SetPos(keyboard->scrollX);
    }
}

// An index that matches no ball, such as a negative one, is ignored, so OnBallMove can pass on the
// grabbed ball unchecked.
void CInstrument::ApplyBall(int32_t ball)
{
    const auto& list = balls.Items();
    if (!plugin || ball < 0 || (size_t)ball >= list.size())
        return;
    ApplyBall(*list[(size_t)ball]);
}

// Moves whatever parameters are assigned to the ball: x drives the horizontal list and y the
// vertical one. It runs for the dragged ball and, in a recall, for all of them.
void CInstrument::ApplyBall(const CBall& ball)
{
    if (!plugin)
        return;
    auto apply = [&](const CSwapList<CParamEvent>::Vector& list, float position) {
        for (const CParamEvent* a : list) {
            // Equal ends leave no range to move in, so the parameter keeps its own value rather
            // than being pinned to that point.
            if (a->minimum == a->maximum)
                continue;
            // 0.0078125 is 1/128: position and limits are on a 0..128 scale and the result on
            // 0..1. With minimum 32, maximum 96 and position 64, 64 * 64 / 128 + 32 = 64, and 64 /
            // 128 = 0.5. A minimum above the maximum reverses the direction.
            float v = ((a->maximum - a->minimum) * position * 0.0078125f + a->minimum) * 0.0078125f;
            // A parameter index the plug-in does not have is never sent (SetParameterChecked).
            switch (a->target) {
            case CParamEvent::kTargetPlugin: plugin->SetParameterChecked(a->index, v); break;
            case CParamEvent::kTargetMix: SetMixParamNormalized(a->index, v); break;
            case CParamEvent::kTargetInsert1:
            case CParamEvent::kTargetInsert2: {
                // The two insert targets are consecutive, so the difference is the slot, 0 or 1.
                CPlugin* insert = inserts[a->target - CParamEvent::kTargetInsert1];
                if (insert)
                    insert->SetParameterChecked(a->index, v);
                break;
            }
            default: break;
            }
        }
    };
    apply(ball.horizontalParams.Items(), ball.x);
    // y is turned round: 127 gives position 0 and 0 gives 127, so a smaller y means a larger share
    // of the range.
    apply(ball.verticalParams.Items(), 127.0f - ball.y);
}

void CInstrument::OnBallMove(CControl* pad)
{
    if (!pad || !pad->owner)
        return;
    auto* creator = static_cast<CCreatorCtrl*>(pad);
    static_cast<CInstrument*>(pad->owner)->ApplyBall(creator->grabbed);
}

// Writes the texts into the balls' own assignments. The list is a copy, but its pointers lead to
// the same balls. Assignments to other targets than the inserts keep their texts.
void CInstrument::BuildParamNames(std::vector<CBall*> list)
{
    for (CBall* b : list) {
        for (const CSwapList<CParamEvent>* params : {&b->horizontalParams, &b->verticalParams}) {
            for (CParamEvent* e : params->Items()) {
                if (e->target != CParamEvent::kTargetInsert1 && e->target != CParamEvent::kTargetInsert2)
                    continue;
                int k = e->target - CParamEvent::kTargetInsert1;
                CPlugin* insert = inserts[k];
                // Only indices the insert has are asked, into zeroed buffers.
                if (!insert || !insert->effect || e->index < 0 || e->index >= insert->effect->numParams)
                    continue;
                struct {
                    VstInt32 opcode;
                    char* out;
                } texts[] = {{effGetParamName, e->name}, {effGetParamLabel, e->label}, {effGetParamDisplay, e->display}};
                for (auto& t : texts) {
                    char buf[256] = {};
                    insert->Dispatch(t.opcode, e->index, 0, buf, 0.0f);
                    buf[sizeof buf - 1] = 0;
                    CopyText(t.out, sizeof e->name, buf);
                }
                // The loop has just rewritten the name, so a repeated call does not append the
                // suffix twice.
                AppendText(e->name, k == 0 ? " (INSERT 1)" : " (INSERT 2)");
            }
        }
    }
}

// ---- the main window's presets

namespace {

// The selection is kept as a float; a negative one means no preset and becomes -1, others lose
// their fraction.
int32_t PresetIndex(float v) { return v >= 0.0f ? (int32_t)v : -1; }

// Strips may have different numbers of presets, so a number valid for one can give null for
// another, and callers skip that strip.
CPreset* PresetOf(CInstrument* s, int32_t n)
{
    return n >= 0 && (size_t)n < s->presets.size() ? s->presets[(size_t)n] : nullptr;
}

// Numbers count from 0, so the selection must stay below the count: with 3 presets a selection of
// 3 becomes 2, and with none it becomes -1. Without a selector nothing is adjusted.
void SetSelectorMaximum(CPresetState& state)
{
    if (!state.selector)
        return;
    state.selector->maxValue = (float)state.count;
    if (state.selected >= (float)state.count)
        state.selected = (float)state.count - 1.0f;
}

} // namespace

// Switches the strips from the previous preset to the selected one. state.previous is the preset
// whose edits are still live in the strips; setting it to -1 beforehand makes this a plain recall
// that stores nothing.
void OnPresetSelect(CPresetState& state, const std::vector<CInstrument*>& strips)
{
    if (strips.empty() || !GetAudio())
        return;
    int32_t selected = PresetIndex(state.selected);
    if (selected < 0)
        return;
    // Choosing the current preset again does not recall it, so edits since then survive. It only
    // selects each strip's pattern anew and refreshes the pattern selector.
    if (state.selected == state.previous) {
        for (CInstrument* s : strips) {
            if (!PresetOf(s, selected))
                continue;
            s->SelectPattern(s->selectedPattern);
            if (s->patternSelector)
                s->patternSelector->Attach(s, s->patternSelector->visible != 0);
        }
        return;
    }
    // The first strip decides how many presets there are; a selection at or past that count
    // returns before anything is stored or recalled.
    state.count = (int32_t)strips.front()->presets.size();
    if (state.selector)
        state.selector->maxValue = (float)state.count;
    if (selected >= state.count)
        return;
    int32_t previous = PresetIndex(state.previous);
    for (CInstrument* s : strips) {
        // The store must come first: the recall overwrites the live state, and the edits made
        // under the previous preset would be lost.
        if (CPreset* p = PresetOf(s, previous))
            s->StorePreset(p);
        if (CPreset* p = PresetOf(s, selected)) {
            s->RecallPreset(p);
            s->RefreshAfterRecall();
        }
    }
    GetHostShell()->PresetSelectionDone();
    state.previous = state.selected;
    if (state.selector)
        state.selector->Redraw(true);
}

// Commands 1 to 3 add, delete and store presets; 4 to 6 set up the MIDI trigger. Command 3 stores
// into the given preset without changing the selection, and an unknown command does nothing.
void OnPresetMenu(CPresetState& state, const std::vector<CInstrument*>& strips, int32_t command,
                  int32_t preset, int32_t channelChoice, const char* noteText)
{
    switch (command) {
    case 1: {
        int32_t previous = PresetIndex(state.previous);
        state.count += 1;
        for (CInstrument* s : strips) {
            // The edits go to the preset they belong to before the new one is made from the same
            // live state, so both hold the current sound.
            if (CPreset* p = PresetOf(s, previous))
                s->StorePreset(p);
            s->presets.push_back(new CPreset);
            s->StorePreset(s->presets.back());
        }
        state.selected = (float)(state.count - 1);
        SetSelectorMaximum(state);
        // The previous preset has been stored already. With -1 the selection differs from it, so
        // OnPresetSelect recalls the new preset instead of taking it for a repeated choice.
        state.previous = -1.0f;
        OnPresetSelect(state, strips);
        break;
    }
    case 2:
        if (preset < 0 || preset >= state.count)
            return;
        for (CInstrument* s : strips) {
            if (!PresetOf(s, preset))
                continue;
            delete s->presets[(size_t)preset];
            s->presets.erase(s->presets.begin() + preset);
        }
        state.count -= 1;
        // Deleting from 3 presets with number 2 selected leaves a count of 2 and moves the
        // selection to 1. After the last preset is gone it is -1, and OnPresetSelect returns at
        // once.
        if (state.selected >= (float)state.count)
            state.selected = (float)state.count - 1.0f;
        SetSelectorMaximum(state);
        // The numbers behind the deleted preset have moved down by one, so storing under the old
        // number could overwrite a neighbour.
        state.previous = -1.0f;
        OnPresetSelect(state, strips);
        break;
    case 3:
        if (preset < 0)
            return;
        for (CInstrument* s : strips)
            if (CPreset* p = PresetOf(s, preset))
                s->StorePreset(p);
        break;
    case 4:
        // The choice counts from 1 and the channel from 0, giving 0 to 17; other choices keep the
        // channel.
        if (channelChoice >= 1 && channelChoice <= 18)
            state.midiChannel = channelChoice - 1;
        break;
    case 5: state.byProgramChange = 1; break;
    case 6:
        state.byProgramChange = 0;
        // Text that cannot be read keeps the earlier trigger note, as the parser writes only on
        // success.
        if (noteText)
            ParseTriggerNote(noteText, state.triggerNote);
        break;
    default: return;
    }
    // The trigger commands pass on the complete setting, even when just one part of it has
    // changed.
    if (command >= 4)
        SetMidiPresetTrigger(state.midiChannel, state.byProgramChange != 0, state.triggerNote);
}

// Reads a letter A to G in either case, an optional # and an octave; anything after that is
// ignored. note is written only when the result is true.
bool ParseTriggerNote(const char* text, int32_t& note)
{
    if (!text)
        return false;
    // The semitones count from C, so A and B, first in the table, have the highest values, 9 and
    // 11.
    static const int kSemitones[7] = {9, 11, 0, 2, 4, 5, 7}; // A..G
    int letter = std::toupper((unsigned char)text[0]);
    if (letter < 'A' || letter > 'G')
        return false;
    int key = kSemitones[letter - 'A'];
    const char* p = text + 1;
    if (*p == '#') {
        ++key;
        ++p;
    }
    // The octave: "-" for -1 (adds nothing), else one digit.
    if (*p >= '0' && *p <= '9')
        key += (*p - '/') * 12;
    else if (*p != '-')
        return false;
    // The top octave is cut short by this: G9 is 7 + 120 = 127 and passes, G#9 would be 128 and is
    // refused.
    if (key < 0 || key > 127)
        return false;
    note = key;
    return true;
}
