// The oscilloscope's capture, written by the render's scope tap on the audio thread and read by
// the 40 ms timer: two sample buffers, the write position and the trigger. The position and the
// arming flags are shared between the threads; the samples themselves may tear harmlessly.
#pragma once

#include <atomic>
#include <cstdint>

constexpr int32_t kScopeCapacity = 32768;

struct CScopeTap {
    float sampleCount = 1389.0f;
    float buffers[2][kScopeCapacity] = {};
    float lastSample = 0.0f;
    std::atomic<uint8_t> armed{0};
    std::atomic<int32_t> writePos{0};
    std::atomic<int32_t> sinceArmed{0};

    // Audio thread: one block of the finished bus.
    void Feed(const float* left, const float* right, int32_t frames)
    {
        int32_t pos = writePos.load(std::memory_order_relaxed);
        bool arm = armed.load(std::memory_order_acquire) != 0;
        int32_t since = sinceArmed.load(std::memory_order_relaxed);
        float last = lastSample;
        for (int32_t i = 0; i < frames; ++i) {
            float v = left[i] + right[i];
            if (pos < kScopeCapacity) {
                buffers[0][pos] = left[i];
                buffers[1][pos] = right[i];
                ++pos;
            }
            if (arm) {
                if ((v >= 0.0f && last <= 0.0f) || since > 1000) {
                    pos = 0;
                    since = 0;
                    arm = false;
                    armed.store(0, std::memory_order_relaxed);
                }
                since += 1;
                last = v;
            }
        }
        lastSample = last;
        sinceArmed.store(since, std::memory_order_relaxed);
        writePos.store(pos, std::memory_order_release);
    }

    // Timer: true once the capture holds sampleCount samples (then the scope is redrawn and
    // Arm called).
    bool Full() const { return writePos.load(std::memory_order_acquire) >= (int32_t)sampleCount; }
    void Arm() { armed.store(1, std::memory_order_release); }
};
