// KovaDrums' setChunk and parameters from arbitrary bytes, then a rendered block: every
// chunk and value is bounded before it reaches the engine.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "plugins/drums/KovaDrums.h"

namespace {
// Feeds one drum plug-in either a whole chunk or a run of parameter sets, as the low bit of the
// first byte says, then strikes the channels in use, renders 64 frames and formats the parameter
// texts. The plug-in lives for the whole run, so state carries over between inputs. Its file
// source refuses each read, so no sample comes from disk.
class NoFiles : public SampleFileSource {
  public:
    Result ReadWhole(const char*, std::vector<uint8_t>&) override { return kOpenFailed; }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static NoFiles files;
    static std::unique_ptr<KovaDrums> drums(new KovaDrums(nullptr, &files));
    if (size < 1)
        return 0;
    const uint8_t mode = data[0];
    data++, size--;
    std::vector<uint8_t> chunk;
    if (mode & 1) {
        // Stretch the input to a chunk size the plug-in takes.
        static const int sizes[4] = {kDrumPresetChunkSize, kDrumOldPresetChunkSize, kDrumBankChunkSize,
                                     kDrumOldBankChunkSize};
        // Mode 0x35 has its low bit set, picks size 2 (the bank chunk) and later selects program
        // 3.
        int n = sizes[(mode >> 1) & 3];
        chunk.assign((size_t)n, 0);
        // Short input repeats to fill the chunk; empty input leaves it zero.
        for (size_t i = 0; i < (size_t)n && size; ++i)
            chunk[i] = data[i % size];
        drums->setChunk(chunk.data(), n, n < 3000);
        drums->setProgram(mode >> 4);
    } else {
        for (size_t i = 0; i + 8 <= size; i += 8) {
            int32_t index;
            float value;
            std::memcpy(&index, data + i, 4);
            std::memcpy(&value, data + i + 4, 4);
            // The remainder keeps its sign, so indices run from -199 to 199.
            drums->setParameter(index % 200, value);
        }
    }
    float buf[kDrumOutputs][64];
    float* outs[kDrumOutputs];
    for (int o = 0; o < kDrumOutputs; ++o)
        outs[o] = buf[o];
    for (int c = 0; c < kDrumChannelsInUse; ++c) {
        VstMidiEvent e{};
        e.type = kVstMidiType;
        e.midiData[0] = (char)0x90;
        e.midiData[1] = (char)(36 + c);
        e.midiData[2] = 100;
        VstEventsBlock<1> block{};
        block.numEvents = 1;
        block.events[0] = reinterpret_cast<VstEvent*>(&e);
        drums->processEvents(block.get());
    }
    drums->Render(outs, 64);
    char text[256];
    for (int i = 0; i < kDrumParams; ++i)
        drums->getParameterDisplay(i, text);
    return 0;
}
