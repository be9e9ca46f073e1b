// KovaDrums' sample pool: every sample read once, shared by the channels that name it, one
// entry per name. A file read again (the editor saved over it) replaces its entry's sample at
// the same index, so every channel that plays it follows. No sample is freed before the pool:
// the audio thread, the loaders and the waveform view may read any sample they found without a
// lock.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

struct CSample {
    char name[256] = {};       // factory name or resolved full path
    std::vector<int16_t> data; // mono; never changed once in the pool
    int32_t length = 0;        // frames in data
};

class SamplePool {
  public:
    static constexpr int kSegmentSize = 256;
    static constexpr int kSegments = 256;
    static constexpr int kCapacity = kSegmentSize * kSegments;

    SamplePool() = default;
    ~SamplePool();
    SamplePool(const SamplePool&) = delete;
    SamplePool& operator=(const SamplePool&) = delete;

    // Any thread. Null outside the published entries.
    const CSample* Get(int index) const
    {
        if (index < 0 || index >= count.load(std::memory_order_acquire))
            return nullptr;
        const Entry* seg = segments[index / kSegmentSize].load(std::memory_order_acquire);
        return seg ? seg[index % kSegmentSize].load(std::memory_order_acquire) : nullptr;
    }
    int Count() const { return count.load(std::memory_order_acquire); }

    // Any thread, no lock: the index of the entry named exactly name, or -1.
    int Find(const char* name) const;

    // Loaders only: publishes the sample and returns its index (-1 when the pool is full; the
    // sample is then dropped).
    int Append(std::unique_ptr<CSample> sample);

    // Loaders only: the published entry at index takes the sample (false, and the sample is
    // dropped, when there is no such entry). The sample it held is kept until the pool goes.
    bool Replace(int index, std::unique_ptr<CSample> sample);

    // Serialises the loaders' look-up, read and append.
    std::mutex& LoaderLock() { return loaderLock; }

  private:
    using Entry = std::atomic<CSample*>;
    std::atomic<Entry*> segments[kSegments] = {};
    std::atomic<int> count{0};
    std::vector<std::unique_ptr<CSample>> replaced; // under appendLock
    std::mutex appendLock;
    std::mutex loaderLock;
};

// Reads sample files; tests count and fake the accesses.
class SampleFileSource {
  public:
    enum Result { kOk, kOpenFailed, kReadFailed };
    virtual ~SampleFileSource() = default;
    virtual Result ReadWhole(const char* path, std::vector<uint8_t>& bytes) = 0;
};

// Files through the C library, read whole (at most kMaxFileBytes).
class StdSampleFileSource : public SampleFileSource {
  public:
    static constexpr uint64_t kMaxFileBytes = uint64_t(1) << 30;
    Result ReadWhole(const char* path, std::vector<uint8_t>& bytes) override;
};
