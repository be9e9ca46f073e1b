// Shared pieces of the KovaDrums tests: files in memory, the factory resources from the build,
// and a rig that renders blocks.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "plugins/drums/KovaDrums.h"
#include "plugins/framework/KovaPlatform.h"
#include "tests/drums/FileBytes.h"

// A 16-bit PCM WAV of interleaved samples.
std::vector<uint8_t> MakeWav(const std::vector<int16_t>& samples, int channels);

// Sample files in memory; counts every read.
class FakeFiles : public SampleFileSource {
  public:
    std::map<std::string, std::vector<uint8_t>> files;
    std::set<std::string> unreadable;
    std::map<std::string, int> reads;
    std::atomic<int> total{0}; // polled while a loader thread reads
    // Reads made on one chosen thread (the host's audio thread of a test).
    std::atomic<std::thread::id> watched{};
    std::atomic<int> readsOnWatched{0};
    Result ReadWhole(const char* path, std::vector<uint8_t>& bytes) override
    {
        if (std::this_thread::get_id() == watched.load())
            ++readsOnWatched;
        ++total;
        ++reads[path];
        if (unreadable.count(path))
            return kReadFailed;
        auto it = files.find(path);
        if (it == files.end())
            return kOpenFailed;
        bytes = it->second;
        return kOk;
    }
};

// Serves "WAVE" 108..123 and "PRESETS" 105 from the files drumgen made; base folder as set.
void InstallFactoryResources(bool withBank = true);
void SetTestBaseFolder(const char* folder);

// A ramp: sample i is i * 8 (wrapping within 16 bits is avoided by the length).
std::vector<int16_t> Ramp(int frames);

struct Rendered {
    std::vector<float> out[kDrumOutputs];
    float Peak(int o) const;
};

class DrumRig {
  public:
    explicit DrumRig(bool withBank = true, audioMasterCallback host = nullptr);
    FakeFiles files;
    std::unique_ptr<KovaDrums> drums;
    Rendered Render(int frames);
    void Midi(int status, int d1, int d2);
    // Puts the path on the channel as the editor or a chunk would, and loads it.
    void SetWave(int channel, const char* path);
    void Set(int channel, int kind, float value) { drums->setParameter(channel * kDrumKinds + kind, value); }
};
