// Sample files built byte by byte for the reader, drum and sampler tests.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

namespace wavbytes {

inline void Put16(std::vector<uint8_t>& b, uint32_t v)
{
    b.push_back((uint8_t)v);
    b.push_back((uint8_t)(v >> 8));
}
inline void Put32(std::vector<uint8_t>& b, uint32_t v)
{
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}
inline void PutTag(std::vector<uint8_t>& b, const char* t)
{
    for (int i = 0; i < 4; ++i)
        b.push_back((uint8_t)t[i]);
}

// A WAV file: "fmt " first (16 bytes), then "data" with the given payload.
inline std::vector<uint8_t> MakeWav(uint16_t tag, uint16_t channels, uint16_t bits,
                                    const std::vector<uint8_t>& payload, uint32_t rate = 44100)
{
    std::vector<uint8_t> b;
    PutTag(b, "RIFF");
    Put32(b, (uint32_t)(36 + payload.size()));
    PutTag(b, "WAVE");
    PutTag(b, "fmt ");
    Put32(b, 16);
    Put16(b, tag);
    Put16(b, channels);
    Put32(b, rate);
    Put32(b, rate * channels * bits / 8);
    Put16(b, channels * bits / 8);
    Put16(b, bits);
    PutTag(b, "data");
    Put32(b, (uint32_t)payload.size());
    for (uint8_t v : payload)
        b.push_back(v);
    return b;
}

inline std::vector<uint8_t> Pcm16Bytes(const std::vector<int16_t>& s)
{
    std::vector<uint8_t> b;
    for (int16_t v : s)
        Put16(b, (uint16_t)v);
    return b;
}

inline std::vector<uint8_t> Float32Bytes(const std::vector<float>& s)
{
    std::vector<uint8_t> b;
    for (float f : s) {
        uint32_t u;
        std::memcpy(&u, &f, 4);
        Put32(b, u);
    }
    return b;
}

inline std::vector<uint8_t> MakeWav16(const std::vector<int16_t>& samples, uint16_t channels)
{
    return MakeWav(1, channels, 16, Pcm16Bytes(samples));
}

} // namespace wavbytes
