// The AIFF reader on arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "plugins/readers/SampleReaders.h"

// Decodes the input to mono, then traps when an accepted layout leaves the input; testing the
// offset first keeps the subtraction from wrapping.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<int16_t> out;
    ReadAiffMono(data, size, out);
    PcmLayout layout;
    if (ParseAiffLayout(data, size, layout) &&
        (layout.dataOffset > size || layout.dataBytes > size - layout.dataOffset))
        __builtin_trap();
    return 0;
}
