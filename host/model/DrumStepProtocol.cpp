/*
 * Carries patterns between a strip and its drum plug-in, with an index and a float as the whole
 * message. Outward, SendPatternToDrums sends the full state through SetParameter, and nothing is
 * sent unless DrumPlugin finds a loaded drum machine. Inward, DecodeDrumReport strips the report's
 * marker bit and hands the rest to DecodeCommand or DecodeStep, which change the strip's patterns
 * and modes. Incoming floats are checked for range or finiteness before they become numbers the
 * strip keeps.
 */
#include "host/model/DrumStepProtocol.h"

#include "common/BoundedText.h"
#include "common/DrumProtocol.h"
#include "host/controls/PatternSelCtrl.h"
#include "host/engine/Audio.h"
#include "host/engine/HostShell.h"
#include "host/engine/Plugin.h"
#include "host/model/Instrument.h"
#include "host/model/Records.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace dp = drum_protocol;

namespace {

constexpr size_t kTextField = 256;

// Null stands for every reason not to send, so the senders need a single test.
CPlugin* DrumPlugin(const CInstrument* strip)
{
    return IsDrumStrip(strip) ? strip->plugin : nullptr;
}

void Send(CPlugin* plugin, int32_t index, float value)
{
    plugin->SetParameter(index, value);
}

// The first note of the key that starts exactly at step, and its place in the list.
CNote* FindStepNote(const CPattern* pattern, int32_t key, int32_t step, size_t& at)
{
    const auto& notes = pattern->notes.Items();
    for (size_t i = 0; i < notes.size(); ++i) {
        // The comparison is exact: a note at 4.5 does not belong to step 4. Steps are small whole
        // numbers, which a float holds without rounding. The place is written only on a hit.
        if (notes[i]->key == key && notes[i]->start == (float)step) {
            at = i;
            return notes[i];
        }
    }
    return nullptr;
}

void DecodeCommand(CInstrument* strip, int32_t index, float value)
{
    int32_t v = 0;
    // Must come before the mask test below, which this index also passes: 0x10011F & 15 is 15, so
    // pattern 15 would be cleared instead of the preview.
    if (index == 0x10011F) {
        if (strip->previewPattern)
            strip->previewPattern->ClearNotes();
        return;
    }
    // The low four bits name the pattern: 0x100103 clears pattern 3.
    if ((index & 0x100100) == 0x100100) {
        if (CPattern* p = strip->PatternAt(index & 15))
            p->ClearNotes();
        GetHostShell()->RequestPianoRollRedraw(strip);
        return;
    }
    switch (index) {
    case 0x100002:
        if (dp::ValueToInt(value, 0, kPatternCount - 1, v))
            strip->SelectPattern(v);
        return;
    case 0x100003:
        // The plug-in's grid holds 64 steps.
        if (dp::ValueToInt(value, 1, dp::kStepCount, v)) {
            if (CPattern* p = strip->PatternAt(strip->selectedPattern))
                p->stepCount = v;
            GetHostShell()->RequestPianoRollRedraw(strip);
        }
        return;
    case 0x100005:
        // A NaN would come through the clamp unchanged, so it is turned away first.
        if (std::isfinite(value)) {
            strip->swing = std::clamp(value, 0.0f, 1.0f);
            GetHostShell()->RequestPianoRollRedraw(strip);
        }
        return;
    case 0x100006:
        if (dp::ValueToInt(value, 0, 2, v)) {
            // One of the three switches ends up on: a value of 1 gives loop 0, chain 1, random 0.
            strip->loopMode = v == 0 ? 1.0f : 0.0f;
            strip->chainMode = v == 1 ? 1.0f : 0.0f;
            strip->randomMode = v == 2 ? 1.0f : 0.0f;
            strip->KeepPatternMode(v);
        }
        return;
    case 0x100007:
        if (dp::ValueToInt(value, 0, kPatternCount - 1, v)) {
            // The value names the pattern, not its new state. The report is a toggle, so handling
            // it twice restores the old flag.
            strip->chainFlags[v] = strip->chainFlags[v] ? 0 : 1;
            if (strip->patternSelector)
                strip->patternSelector->Redraw(true);
            CInstrument::OnPatternSelected(strip);
        }
        return;
    default:
        break;
    }
    // The index holds the source and the value the destination: 0x100012 with value 5 copies
    // pattern 2 onto pattern 5.
    if ((index & 0x100010) == 0x100010 && dp::ValueToInt(value, 0, kPatternCount - 1, v))
        strip->CopyPattern(index & 15, v);
}

void DecodeStep(CInstrument* strip, int32_t index, float value)
{
    // Seven bits of step, seven of key, then five of pattern: 0x9205 is step 5, key 36, pattern 2.
    const int32_t step = index & 0x7F, key = (index >> 7) & 0x7F, p = (index >> 14) & 0x1F;
    const bool preview = p == dp::kDrumRandomLayer;
    CPattern* target = preview ? strip->previewPattern : strip->PatternAt(p);
    // Five bits reach 31, but PatternAt knows 0..15 and gives null beyond. Non-finite values stop
    // here because the conversion to an integer below is undefined for them.
    if (!target || !std::isfinite(value))
        return;
    size_t at = 0;
    CNote* found = FindStepNote(target, key, step, at);
    if (index & dp::kDrumVelocityFlag) {
        // A single aligned field: the clock reads the old or the new velocity.
        if (found)
            found->velocity = (int32_t)std::clamp(value, 0.0f, 127.0f);
    } else {
        // The note found goes first whatever the value, so a repeated 1 replaces it instead of
        // adding a second, and a 0 just removes it. A 2 sets a note of velocity 0, in the preview
        // alone.
        if (found)
            target->notes.Erase(at);
        if (value == 1.0f)
            target->AddNote((float)step, 1.0f, key, 127);
        else if (preview && value == 2.0f)
            target->AddNote((float)step, 1.0f, key, 0);
    }
    GetHostShell()->RequestPianoRollRedraw(strip);
}

} // namespace

// The order of the tests matters: each pointer is checked before it is followed.
bool IsDrumStrip(const CInstrument* strip)
{
    return strip && strip->plugin && strip->plugin->loaded.load() && strip->plugin->effect && strip->plugin->isDrums;
}

void SendDrumStepMessages(CPlugin* plugin, const CPattern* pattern)
{
    if (!plugin || !pattern)
        return;
    for (const CNote* n : pattern->notes.Items())
        dp::SendStepMessages(n->start, n->key, n->velocity, [plugin](int32_t i, float v) { Send(plugin, i, v); });
}

void CInstrument::SendPatternToDrums()
{
    CPlugin* plugin = DrumPlugin(this);
    if (!plugin)
        return;
    const CPattern* pattern = PatternAt(selectedPattern);
    Send(plugin, dp::kHostPatternNumber, (float)selectedPattern);
    Send(plugin, dp::kHostPlayingPattern, (float)playingPattern);
    // The note messages cover notes that exist and say nothing of empty steps, so those depend on
    // this clear, which has to go out before the notes.
    Send(plugin, dp::kHostClearSteps, 0.0f);
    SendDrumStepMessages(plugin, pattern);
    Send(plugin, dp::kHostPatternsUsed, (float)dp::PatternsUsedMask(chainFlags));
    Send(plugin, dp::kHostGroup, (float)dp::PatternGroup(loopMode, chainMode, randomMode));
    // PatternAt may give null; the length is then sent as 0, and SendDrumStepMessages has sent
    // nothing.
    Send(plugin, dp::kHostPatternLength, pattern ? dp::LengthValue(pattern->stepCount) : 0.0f);
    Send(plugin, dp::kHostSwing, swing);
    SendDrumSendNames(this);
}

void SendDrumSendNames(CInstrument* strip)
{
    CPlugin* plugin = DrumPlugin(strip);
    if (!plugin)
        return;
    CAudio* audio = GetAudio();
    // The strip has four sends, but the protocol has text lines for the first two.
    for (int32_t line = 0; line < 2; ++line) {
        const CPlugin* send = audio && (size_t)line < audio->sendEffects.size() ? audio->sendEffects[(size_t)line] : nullptr;
        const bool on = strip->sendOn[line] != 0.0f && send;
        // A send that is off or has no effect still gets a message, so that a name sent earlier
        // does not linger.
        Send(plugin, dp::kHostText + line, on ? DrumTextValue(line, send->shortName) : 0.0f);
    }
}

float DrumTextValue(int32_t line, const char* text)
{
    char* memory = DrumTextMemory();
    if (!memory || line < 0 || line > 1)
        return 0.0f;
    char* field = memory + (size_t)line * kTextField;
    // The field is fixed by the line, so a later call for the same line overwrites the text at the
    // same address.
    CopyText(field, kTextField, text ? text : "");
    // A float has 24 significant bits: 0x100100 passes unchanged, while 16777217 would become
    // 16777216 and point at the wrong byte.
    const uintptr_t address = (uintptr_t)field;
    const float value = (float)address;
    // Only an address the float holds exactly reaches the plug-in.
    if ((double)value != (double)address)
        return 0.0f;
    return value;
}

void DecodeDrumReport(CInstrument* strip, int32_t index, float value)
{
    if (!strip)
        return;
    // Keeps the low 21 bits, which drops the report marker 0x200000: 0x300002 becomes command
    // 0x100002.
    index &= 0x1FFFFF;
    if (index & dp::kDrumCommand)
        DecodeCommand(strip, index, value);
    else
        DecodeStep(strip, index, value);
}
