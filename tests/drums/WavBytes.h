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

inline void PutBe16(std::vector<uint8_t>& b, uint32_t v)
{
    b.push_back((uint8_t)(v >> 8));
    b.push_back((uint8_t)v);
}
inline void PutBe32(std::vector<uint8_t>& b, uint32_t v)
{
    PutBe16(b, v >> 16);
    PutBe16(b, v & 0xFFFF);
}

inline std::vector<uint8_t> Text(const char* s)
{
    return std::vector<uint8_t>(s, s + std::strlen(s));
}

// One chunk of a RIFF (little-endian size) or IFF (big-endian size) file: tag, size, body, and a
// pad byte after an odd body unless pad is false.
inline std::vector<uint8_t> Chunk(const char* tag, const std::vector<uint8_t>& body, bool bigEndian = false,
                                  bool pad = true)
{
    std::vector<uint8_t> b;
    PutTag(b, tag);
    if (bigEndian)
        PutBe32(b, (uint32_t)body.size());
    else
        Put32(b, (uint32_t)body.size());
    b.insert(b.end(), body.begin(), body.end());
    if (pad && body.size() % 2)
        b.push_back(0);
    return b;
}

// A file of the form (form "WAVE" in "RIFF", "AIFF" in "FORM") around chunks laid end to end.
inline std::vector<uint8_t> Form(const char* form, const std::vector<std::vector<uint8_t>>& chunks)
{
    const bool iff = std::memcmp(form, "AIFF", 4) == 0;
    std::vector<uint8_t> body;
    PutTag(body, form);
    for (const std::vector<uint8_t>& c : chunks)
        body.insert(body.end(), c.begin(), c.end());
    std::vector<uint8_t> b = Chunk(iff ? "FORM" : "RIFF", body, iff, false);
    return b;
}

// The body of a WAV format chunk of 16 bytes.
inline std::vector<uint8_t> FmtBody(uint16_t tag, uint16_t channels, uint16_t bits, uint32_t rate = 44100)
{
    std::vector<uint8_t> b;
    Put16(b, tag);
    Put16(b, channels);
    Put32(b, rate);
    Put32(b, rate * channels * bits / 8);
    Put16(b, channels * bits / 8);
    Put16(b, bits);
    return b;
}

// A WAV file: "fmt " first (16 bytes), then "data" with the given payload.
inline std::vector<uint8_t> MakeWav(uint16_t tag, uint16_t channels, uint16_t bits,
                                    const std::vector<uint8_t>& payload, uint32_t rate = 44100)
{
    return Form("WAVE", {Chunk("fmt ", FmtBody(tag, channels, bits, rate)), Chunk("data", payload, false, false)});
}

// The body of an AIFF COMM chunk (16-bit samples at 44100 Hz).
inline std::vector<uint8_t> CommBody(uint16_t channels, uint32_t frames)
{
    std::vector<uint8_t> b;
    PutBe16(b, channels);
    PutBe32(b, frames);
    PutBe16(b, 16);
    b.insert(b.end(), {0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0});
    return b;
}

// The body of an AIFF SSND chunk: offset and block size 0, then big-endian 16-bit samples.
inline std::vector<uint8_t> SsndBody(const std::vector<int16_t>& samples)
{
    std::vector<uint8_t> b(8, 0);
    for (int16_t s : samples)
        PutBe16(b, (uint16_t)s);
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

// A float field of a plug-in chunk (little-endian machines only run these tests).
inline float FloatAt(const uint8_t* p)
{
    float f;
    std::memcpy(&f, p, 4);
    return f;
}
inline void SetFloatAt(uint8_t* p, float f)
{
    std::memcpy(p, &f, 4);
}

} // namespace wavbytes
