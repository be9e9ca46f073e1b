// The host's WAV reader on arbitrary bytes: it reads inside the image and what it returns agrees.
#include <cstddef>
#include <cstdint>

#include "host/engine/AudioFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    AudioFileData out;
    int r = ParseWaveFile(data, size, out);
    if (r == 0 && !out.samples.empty())
        __builtin_trap();
    if (out.samples.size() != (size_t)out.frames * (out.stereo ? 2 : 1))
        __builtin_trap();
    if (out.samples.size() * 2 > size)
        __builtin_trap();
    return 0;
}
