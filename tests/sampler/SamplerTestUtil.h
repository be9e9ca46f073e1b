// Helpers of the sampler tests: in-memory sample files and a host that serves them.
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "plugins/sampler/SamplerEngine.h"

namespace samplertest {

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

// A mono ramp: sample i = i * step (wrapping to 16 bits).
inline std::vector<int16_t> Ramp(int frames, int step = 1)
{
    std::vector<int16_t> s(frames);
    for (int i = 0; i < frames; ++i)
        s[i] = (int16_t)(i * step);
    return s;
}

inline std::vector<int16_t> Constant(int frames, int16_t v)
{
    return std::vector<int16_t>(frames, v);
}

class FakeHost : public sampler::SamplerHost {
  public:
    std::map<std::string, std::vector<uint8_t>> files;
    std::vector<std::string> reads;
    uint32_t now = 1000;
    int formatErrors = 0;
    int mp3Opens = 0;

    bool ReadWholeFile(const char* path, std::vector<uint8_t>& bytes) override
    {
        reads.push_back(path);
        auto it = files.find(path);
        if (it == files.end())
            return false;
        bytes = it->second;
        return true;
    }
    uint32_t TickCount() override { return now; }
    void ShowFormatError() override { ++formatErrors; }
    void Mp3ProgressOpen(const char*) override { ++mp3Opens; }
};

// Loads a file into a slot through its path and the Wave parameter, with the full range.
inline void LoadInto(sampler::SamplerEngine& e, int slot, const char* path, float root = 36.0f)
{
    e.SetSlotPath(slot, path);
    e.SetParameter(slot * 19 + sampler::kWaveBegin, 0.0f);
    e.SetParameter(slot * 19 + sampler::kWaveEnd, 1.0f);
    e.SetParameter(slot * 19 + sampler::kRootKey, root);
    e.SetParameter(slot * 19 + sampler::kWave, 0.0f);
}

inline void Midi(sampler::SamplerEngine& e, uint8_t status, uint8_t d1, uint8_t d2)
{
    uint8_t m[4] = {status, d1, d2, 0};
    e.ExecuteMidi(m);
}

// Renders frames and returns the left channel (right in *right when given).
inline std::vector<float> Render(sampler::SamplerEngine& e, int frames, std::vector<float>* right = nullptr)
{
    std::vector<float> l(frames), r(frames);
    e.Process(l.data(), r.data(), frames);
    if (right)
        *right = r;
    return l;
}

} // namespace samplertest
