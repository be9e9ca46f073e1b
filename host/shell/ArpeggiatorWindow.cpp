/*
 * Points the arpeggiator window's controls straight at the fields of one strip, and at nothing
 * once that strip goes. The binding registers itself as a pattern user for its whole life;
 * RebindTo then ignores other strips and ends in Rebound, where the window refreshes.
 */
#include "host/shell/ArpeggiatorWindow.h"

#include "host/controls/ArpeggiatorCtrl.h"
#include "host/controls/SwitchCtrl.h"
#include "host/engine/Arpeggiator.h"
#include "host/model/Instrument.h"

namespace arpwindow {

bool HoleShown(float mode) { return ArpSetting(mode, kArpRandom) == kArpRandom; }

const char* ModeCaption(float mode) { return HoleShown(mode) ? "MODE / HOLE" : "MODE"; }

std::vector<MidiEvent> NoteOffsFor(const std::int32_t* keys, int count)
{
    std::vector<MidiEvent> out;
    // Keys outside 0..127 are skipped, so a slot holding -1 yields no event.
    for (int i = 0; i < count; ++i)
        if (keys[i] >= 0 && keys[i] <= 127)
            out.push_back(MidiEvent{0x80, (std::uint8_t)keys[i], 0, 0});
    return out;
}

} // namespace arpwindow

CArpeggiatorBinding::CArpeggiatorBinding()
{
    AddPatternUser(this);
}

CArpeggiatorBinding::~CArpeggiatorBinding()
{
    RemovePatternUser(this);
}

void CArpeggiatorBinding::BindStrip(CInstrument* s)
{
    strip = s;
    // Either control may be missing; the strip is remembered all the same.
    if (onSwitch)
        onSwitch->value = s ? &s->arpOn : nullptr;
    if (!arpPanel)
        return;
    if (s)
        arpPanel->Bind(&s->arpMode, &s->arpHole, &s->arpExt, &s->arpExtMode, &s->arpVelocity, &s->arpInterval,
                       &s->arpGateTime, &s->arpTempo);
    else
        arpPanel->Bind(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
}

void CArpeggiatorBinding::RebindTo(CInstrument* s)
{
    if (!s || s != strip)
        return;
    // A strip that freed its patterns is going.
    if (!s->PatternAt(0))
        LetGo();
    // Runs after LetGo too, so the window may find strip null here. BindStrip alone does not call
    // it.
    Rebound();
}
