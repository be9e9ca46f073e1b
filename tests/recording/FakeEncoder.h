// A stand-in for LAME's encoder library in the native tests.
#pragma once

#include <cstring>
#include <vector>

#include "host/engine/Lame.h"

// A stand-in for LAME: chunks of 2304 samples; each encoded chunk comes out as a 4-byte
// sequence number and the chunk's first sample; deinit adds "END!".
struct FakeEncoder {
    static inline int chunks = 0;
    static inline std::vector<uint32_t> sampleCounts;
    static uint32_t KOVA_CDECL Init(void* config, uint32_t* samples, uint32_t* size, void** stream)
    {
        const uint8_t* c = static_cast<const uint8_t*>(config);
        uint32_t rate = (uint32_t)c[4] | ((uint32_t)c[5] << 8) | ((uint32_t)c[6] << 16);
        if (c[0] != 0 || c[8] != 0 || (c[10] | (c[11] << 8)) != 192 || rate != 44100)
            return 2;
        *samples = 2304;
        *size = 64;
        *stream = &chunks;
        chunks = 0;
        sampleCounts.clear();
        return 0;
    }
    static uint32_t KOVA_CDECL Encode(void*, uint32_t n, const int16_t* pcm, uint8_t* out, uint32_t* bytes)
    {
        sampleCounts.push_back(n);
        uint32_t seq = (uint32_t)chunks++;
        std::memcpy(out, &seq, 4);
        std::memcpy(out + 4, pcm, 2);
        *bytes = 6;
        return 0;
    }
    static uint32_t KOVA_CDECL Deinit(void*, uint8_t* out, uint32_t* bytes)
    {
        std::memcpy(out, "END!", 4);
        *bytes = 4;
        return 0;
    }
    static uint32_t KOVA_CDECL CloseStream(void*) { return 0; }
    static void KOVA_CDECL Version(void*) {}
    static uint32_t KOVA_CDECL VbrHeader(const char*) { return 0; }
    static LameEncoderApi Table()
    {
        LameEncoderApi api;
        api.beInitStream = &Init;
        api.beEncodeChunk = &Encode;
        api.beDeinitStream = &Deinit;
        api.beCloseStream = &CloseStream;
        api.beVersion = &Version;
        api.beWriteVBRHeader = &VbrHeader;
        return api;
    }
};

