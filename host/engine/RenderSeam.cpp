// Until the block render is built, a block is the MIDI input of the block, the clock and
// silence. The block render replaces this file with CAudio::Render.
#include <cstring>

#include "host/engine/Audio.h"

void CAudio::Render()
{
    if (!BeginRenderBlock()) {
        if (outputBus && blockSize > 0 && blockSize <= kMaxBlockFrames) {
            std::memset(outputBus[0], 0, (size_t)blockSize * sizeof(float));
            std::memset(outputBus[1], 0, (size_t)blockSize * sizeof(float));
        }
        return;
    }
    if (blockSize > 0 && blockSize <= kMaxBlockFrames) {
        ProcessMidiInput();
        Tick(blockSize);
        if (outputBus) {
            std::memset(outputBus[0], 0, (size_t)blockSize * sizeof(float));
            std::memset(outputBus[1], 0, (size_t)blockSize * sizeof(float));
        }
    }
    EndRenderBlock();
}
