// The WAV reader, mono (drums) and interleaved (any depth), on arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "plugins/readers/SampleReaders.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<int16_t> out;
    ReadWavMono(data, size, out);
    PcmLayout layout;
    if (ParseWavLayout(data, size, layout)) {
        if (layout.dataOffset > size || layout.dataBytes > size - layout.dataOffset)
            __builtin_trap();
        DecodePcm16(data, layout, out);
    }
    return 0;
}
