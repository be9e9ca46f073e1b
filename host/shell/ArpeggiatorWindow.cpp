#include "host/shell/ArpeggiatorWindow.h"

#include "host/engine/Arpeggiator.h"

namespace arpwindow {

bool HoleShown(float mode) { return ArpSetting(mode, kArpRandom) == kArpRandom; }

const char* ModeCaption(float mode) { return HoleShown(mode) ? "MODE / HOLE" : "MODE"; }

std::vector<MidiEvent> NoteOffsFor(const std::int32_t* keys, int count)
{
    std::vector<MidiEvent> out;
    for (int i = 0; i < count; ++i)
        if (keys[i] >= 0 && keys[i] <= 127)
            out.push_back(MidiEvent{0x80, (std::uint8_t)keys[i], 0, 0});
    return out;
}

} // namespace arpwindow
