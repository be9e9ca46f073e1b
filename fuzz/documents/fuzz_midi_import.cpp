// The MIDI file import on any bytes: whole files, and the same bytes as one track body. An input
// that begins with "KR" is a recipe for a large file instead, so that an import whose time grows
// faster than its file shows as libFuzzer's timeout: a repeat count (two bytes, times 64), a
// division byte (low seven bits times 4; the top bit set: the piece is repeated as whole chunks
// after the header, clear: as the body of one track), then the piece, repeated into at most 1 MB.
#include "host/engine/ParamEvent.h"
#include "host/model/MidiImport.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

constexpr size_t kLargest = size_t(1) << 20;

void Put32(std::vector<uint8_t>& b, uint32_t v)
{
    for (int s = 24; s >= 0; s -= 8)
        b.push_back(uint8_t(v >> s));
}

std::vector<uint8_t> Expand(const uint8_t* data, size_t size)
{
    const size_t count = (size_t)((data[2] << 8) | data[3]) * 64;
    const uint16_t division = uint16_t((data[4] & 0x7F) * 4);
    const bool chunks = (data[4] & 0x80) != 0;
    const uint8_t* piece = data + 5;
    const size_t pieceSize = size - 5;
    std::vector<uint8_t> file{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 1, uint8_t(division >> 8), uint8_t(division)};
    size_t repeats = pieceSize ? std::min(count, kLargest / pieceSize) : 0;
    if (!chunks) {
        file.insert(file.end(), {'M', 'T', 'r', 'k'});
        Put32(file, (uint32_t)(repeats * pieceSize));
    }
    // The piece once, then the copies made so far copied again.
    const size_t start = file.size(), total = repeats * pieceSize;
    file.resize(start + total);
    if (total) {
        std::memcpy(file.data() + start, piece, pieceSize);
        for (size_t done = pieceSize; done < total;) {
            size_t n = std::min(done, total - done);
            std::memcpy(file.data() + start + done, file.data() + start, n);
            done += n;
        }
    }
    return file;
}

void CheckOrder(const std::vector<MidiNote>& notes)
{
    for (size_t i = 1; i < notes.size(); ++i)
        if (notes[i].start < notes[i - 1].start)
            __builtin_trap();
    const std::vector<CEventPoint*>& map = MidiTempoMap();
    for (size_t i = 1; i < map.size(); ++i)
        if (map[i]->time < map[i - 1]->time)
            __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<MidiNote> notes;
    float maxEnd = 0.0f;
    if (size >= 5 && data[0] == 'K' && data[1] == 'R') {
        std::vector<uint8_t> file = Expand(data, size);
        if (ParseMidiFile(file.data(), file.size(), -1, 120.0f, notes, maxEnd))
            CheckOrder(notes);
        return 0;
    }
    if (ParseMidiFile(data, size, -1, 120.0f, notes, maxEnd))
        CheckOrder(notes);
    notes.clear();
    if (size > 0)
        ReadMidiTrack(notes, data, (int32_t)(size > 0x7FFFFFFF ? 0x7FFFFFFF : size), 1 + data[0] % 200, -1 + data[0] % 17);
    return 0;
}
