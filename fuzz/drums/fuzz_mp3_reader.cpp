// The MP3 loader (libmad and the decode step) on arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "plugins/readers/SampleReaders.h"

namespace {
class Dots : public Mp3Progress {
  public:
    int last = -1;
    void Show(int dots) override
    {
        if (dots > 49 || dots <= last)
            __builtin_trap();
        last = dots;
    }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<int16_t> out;
    Dots dots;
    LoadMp3Mono(data, size, out, &dots);
    return 0;
}
