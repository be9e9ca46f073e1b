// The loop data a loop-player plug-in exports, as the strip's loop view reads it: whatever the
// arrays, sample records and play positions hold, the view reads only inside them, gives a step
// count in 1..16384 or none, and draws a bounded number of lines inside the view.
#include "host/controls/WaveCtrl.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    const size_t head = 96 * sizeof(float) + 16 * sizeof(double) + 16 * sizeof(int) + 8;
    if (size < head)
        return 0;
    float arrays[96];
    double counter[16];
    int number[16];
    std::memcpy(arrays, data, sizeof(arrays));
    std::memcpy(counter, data + sizeof(arrays), sizeof(counter));
    std::memcpy(number, data + sizeof(arrays) + sizeof(counter), sizeof(number));
    const std::uint8_t* rest = data + sizeof(arrays) + sizeof(counter) + sizeof(number);
    int pattern = rest[0] % 18 - 1;
    WaveTiming timing;
    timing.stepsPerBeat = rest[1] % 9;
    timing.beatsPerBar = rest[2] % 9;
    timing.tempo = (float)rest[3] * 2.0f;
    int width = rest[4] * 4;
    // The sample records: what follows, cut to whole records (a copy, so that reads past it show).
    std::vector<std::uint8_t> records(data + head, data + size);
    records.resize(records.size() / CWaveCtrl::kRecordSize * CWaveCtrl::kRecordSize);
    const std::uint8_t* range[2] = {records.data(), records.data() + records.size()};
    WaveData wave{arrays, range, counter, number};
    WaveView v = ComputeWaveView(wave, pattern, timing, width);
    if (v.stepCount != -1 && (v.stepCount < 1 || v.stepCount > CWaveCtrl::kMaxSteps))
        std::abort();
    if (v.lines.size() > (size_t)width + 1)
        std::abort();
    for (const WaveView::Line& line : v.lines)
        if (line.x < 0 || line.x >= width)
            std::abort();
    if (v.state == WaveView::kLoop && !(v.stepFraction > 0.0f))
        std::abort();
    return 0;
}
