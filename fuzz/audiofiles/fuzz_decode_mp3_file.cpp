// The host's MP3 reader (libmad and the frame decoder) on arbitrary bytes.
#include <cstddef>
#include <cstdint>

#include "host/engine/AudioFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    AudioFileData out;
    if (DecodeMp3File(data, size, out) != 1 || !out.stereo)
        __builtin_trap();
    if (out.samples.size() != (size_t)out.frames * 2)
        __builtin_trap();
    return 0;
}
