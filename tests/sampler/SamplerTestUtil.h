// Helpers of the sampler tests: in-memory sample files and a host that serves them.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "plugins/sampler/SamplerEngine.h"
#include "tests/drums/WavBytes.h"

namespace samplertest {

using namespace wavbytes;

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
    // Reads made on one chosen thread (the host's audio thread of a test).
    std::atomic<std::thread::id> watched{};
    std::atomic<int> readsOnWatched{0};

    bool ReadWholeFile(const char* path, std::vector<uint8_t>& bytes) override
    {
        if (std::this_thread::get_id() == watched.load())
            ++readsOnWatched;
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
