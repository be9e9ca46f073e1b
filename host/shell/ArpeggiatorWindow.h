// The arpeggiator window's rules: the MODE caption and the HOLE control follow the mode; a
// restart lets go of the held keys.
#pragma once

#include <cstdint>
#include <vector>

namespace arpwindow {

// The HOLE control shows in RANDOM mode only.
bool HoleShown(float mode);
const char* ModeCaption(float mode);

struct MidiEvent {
    std::uint8_t status, data1, data2;
    std::int32_t deltaFrames;
};
// One note-off per held key.
std::vector<MidiEvent> NoteOffsFor(const std::int32_t* keys, int count);

} // namespace arpwindow
