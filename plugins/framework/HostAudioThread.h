// The host's audio thread, recognised outside a block as well. A host may apply automation on
// its audio thread before the first block after a switch-on, so the thread that ran the blocks
// is kept over a switch-off, and a host that tells which thread calls names it too. While the
// plug-in is switched on, a thread the host has not called a user or offline thread may be its
// audio thread (a new driver thread before its first block): no file is read there.
#pragma once

#include <atomic>
#include <thread>

#include "sdk/vst/vst2.h"

class HostAudioThread {
public:
    // A block begins on this thread (a host may process without switching the plug-in on).
    void BlockStarts()
    {
        thread_.store(std::this_thread::get_id(), std::memory_order_relaxed);
        on_.store(true, std::memory_order_relaxed);
    }
    // The host's answer to audioMasterGetCurrentProcessLevel on this thread.
    void HostSays(VstInt32 level)
    {
        const std::thread::id self = std::this_thread::get_id();
        if (level == kVstProcessLevelRealtime || level == kVstProcessLevelPrefetch) {
            thread_.store(self, std::memory_order_relaxed);
        } else if (level == kVstProcessLevelUser || level == kVstProcessLevelOffline) {
            userThread_.store(self, std::memory_order_relaxed);
            std::thread::id audio = self;
            thread_.compare_exchange_strong(audio, std::thread::id(), std::memory_order_relaxed);
        }
    }
    void SwitchedOn() { on_.store(true, std::memory_order_relaxed); }
    void SwitchedOff() { on_.store(false, std::memory_order_relaxed); }
    bool IsOn() const { return on_.load(std::memory_order_relaxed); }
    // Switched off, no thread is the audio thread.
    bool IsCurrent() const
    {
        return on_.load(std::memory_order_relaxed) &&
               thread_.load(std::memory_order_relaxed) == std::this_thread::get_id();
    }
    // Files may be read on this thread: nothing renders (switched off), or the host called it a
    // user or offline thread.
    bool MayReadFiles() const
    {
        return !on_.load(std::memory_order_relaxed) ||
               (userThread_.load(std::memory_order_relaxed) == std::this_thread::get_id() && !IsCurrent());
    }

private:
    std::atomic<std::thread::id> thread_{};
    std::atomic<std::thread::id> userThread_{};
    std::atomic<bool> on_{false};
};
