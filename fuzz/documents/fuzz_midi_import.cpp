// The MIDI file import on any bytes: whole files, and the same bytes as one track body.
#include "host/engine/ParamEvent.h"
#include "host/model/MidiImport.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<MidiNote> notes;
    float maxEnd = 0.0f;
    if (ParseMidiFile(data, size, -1, 120.0f, notes, maxEnd)) {
        for (size_t i = 1; i < notes.size(); ++i)
            if (notes[i].start < notes[i - 1].start)
                __builtin_trap();
    }
    notes.clear();
    if (size > 0)
        ReadMidiTrack(notes, data, (int32_t)(size > 0x7FFFFFFF ? 0x7FFFFFFF : size), 1 + data[0] % 200, -1 + data[0] % 17);
    return 0;
}
