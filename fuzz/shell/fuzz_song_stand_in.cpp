// ReadSongStandIn on any bytes: tempo and time signature stay within what the engine divides by.
#include "host/engine/Audio.h"
#include "host/shell/ProjectFiles.h"

#include <cmath>
#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static CAudio* audio = new CAudio;
    // The audio object lives across runs, so these fields are reset each time; otherwise a result
    // could depend on the previous input.
    audio->tempo = 120.0f;
    audio->beatsPerBar = audio->stepsPerBeat = 4;
    static const uint8_t empty = 0;
    // An empty input becomes a one-byte stream holding zero, since fmemopen may refuse a length of
    // 0.
    FILE* f = fmemopen(const_cast<uint8_t*>(size ? data : &empty), size ? size : 1, "rb");
    if (!f)
        return 0;
    ReadSongStandIn(f, *audio);
    std::fclose(f);
    // NaN compares false against both limits, so only isfinite catches it.
    if (!std::isfinite(audio->tempo) || audio->tempo < kMinTempo || audio->tempo > kMaxTempo)
        __builtin_trap();
    if (audio->beatsPerBar < 1 || audio->beatsPerBar > 64 || audio->stepsPerBeat < 1 || audio->stepsPerBeat > 64)
        __builtin_trap();
    return 0;
}
