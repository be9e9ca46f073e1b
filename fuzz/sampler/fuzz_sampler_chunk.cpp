// KovaSampler's setChunk from arbitrary bytes, with every named sample file read as a part of
// the same input, then notes rendered: chunk values, paths, file sizes and play ranges are
// all bounded before the engine reads sample data.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "plugins/sampler/SamplerEngine.h"

namespace {

class InputFiles : public sampler::SamplerHost {
  public:
    std::vector<uint8_t> file;
    uint32_t now = 1000;
    bool ReadWholeFile(const char*, std::vector<uint8_t>& bytes) override
    {
        bytes = file;
        return !file.empty();
    }
    uint32_t TickCount() override { return ++now; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static InputFiles host;
    static std::unique_ptr<sampler::SamplerEngine> engine(new sampler::SamplerEngine("C:\\Base", &host));
    if (size < 3)
        return 0;
    const uint8_t mode = data[0];
    // The first part (length from byte 1) is the sample file, the rest the chunk.
    size_t fileSize = (size_t)data[1] * 16;
    data += 2, size -= 2;
    if (fileSize > size)
        fileSize = size;
    // A small WAV header in front makes most inputs reach the sample decoders.
    host.file.clear();
    if (mode & 0x40) {
        static const uint8_t header[36] = {'R',  'I',  'F', 'F', 0,  0, 0, 0, 'W', 'A', 'V', 'E',
                                           'f',  'm',  't', ' ', 16, 0, 0, 0, 3,   0,   2,   0,
                                           0x44, 0xAC, 0,   0,   0,  0, 0, 0, 8,   0,   32,  0};
        host.file.assign(header, header + 36);
    }
    host.file.insert(host.file.end(), data, data + fileSize);
    data += fileSize, size -= fileSize;

    static const int32_t sizes[4] = {sampler::kPresetChunkSize, sampler::kOldPresetChunkSize,
                                     sampler::kBankChunkSize, sampler::kOldBankChunkSize};
    int32_t n = (mode & 1) ? sizes[(mode >> 1) & 3] : (int32_t)size;
    std::vector<uint8_t> chunk((size_t)n, 0);
    for (size_t i = 0; i < (size_t)n && size; ++i)
        chunk[i] = data[i % size];
    engine->SetChunk(chunk.data(), n, n < 6000);
    engine->SetProgram((mode >> 3) & 7);

    float left[256], right[256];
    for (int note = 0; note < 128; note += 9) {
        uint8_t on[4] = {0x90, (uint8_t)note, 100, 0};
        engine->ExecuteMidi(on);
    }
    engine->Process(left, right, 256);
    engine->RenderSlotWavImage(mode & 15, host.file);
    return 0;
}
