// The keys held on a strip's on-screen keyboard, in the order they went down (a key may be
// held more than once). The thread that renders owns the list: MIDI input changes it there and
// the arpeggiator reads it there. The GUI (the keyboard's mouse) queues its presses and
// releases, which the next block applies; the GUI draws from the list the last block published.
// Nothing here blocks or allocates.
#pragma once

#include <atomic>
#include <cstdint>

#include "host/engine/SwapList.h"

class CHeldKeys {
public:
    static constexpr int32_t kCapacity = 64;

    // ---- the thread that renders
    // Applies the GUI's queued changes, then publishes the list for drawing.
    void ApplyRequests()
    {
        int32_t r;
        while (requests.Pop(r)) {
            const int32_t key = r & 0xFF;
            switch (r >> 8) {
            case kAdd: Add(key); break;
            case kRemoveFirst: RemoveFirst(key); break;
            case kRemoveAll: RemoveAll(key); break;
            default: count = 0; break;
            }
        }
        Publish();
    }
    // A full list drops the new key; keys outside 0..127 are ignored.
    void Add(int32_t key)
    {
        if (key >= 0 && key <= 127 && count < kCapacity)
            keys[count++] = key;
    }
    void RemoveAll(int32_t key)
    {
        int32_t n = 0;
        for (int32_t i = 0; i < count; ++i)
            if (keys[i] != key)
                keys[n++] = keys[i];
        count = n;
    }
    void RemoveFirst(int32_t key)
    {
        for (int32_t i = 0; i < count; ++i)
            if (keys[i] == key) {
                for (int32_t j = i + 1; j < count; ++j)
                    keys[j - 1] = keys[j];
                --count;
                return;
            }
    }
    void Clear() { count = 0; }
    int32_t Count() const { return count; }
    const int32_t* Keys() const { return keys; }
    void Publish()
    {
        sequence.fetch_add(1); // odd: being written
        for (int32_t i = 0; i < count; ++i)
            shown[i].store(keys[i], std::memory_order_relaxed);
        shownCount.store(count, std::memory_order_relaxed);
        sequence.fetch_add(1);
    }

    // ---- the GUI thread
    bool RequestAdd(int32_t key) { return Request(kAdd, key); }
    bool RequestRemoveFirst(int32_t key) { return Request(kRemoveFirst, key); }
    bool RequestRemoveAll(int32_t key) { return Request(kRemoveAll, key); }
    bool RequestClear() { return Request(kClear, 0); }
    // The list the last block published; returns the number of keys copied into out.
    int32_t Snapshot(int32_t* out, int32_t capacity) const
    {
        for (;;) {
            uint32_t before = sequence.load();
            if (before & 1u)
                continue;
            int32_t n = shownCount.load(std::memory_order_relaxed);
            if (n > capacity)
                n = capacity;
            for (int32_t i = 0; i < n; ++i)
                out[i] = shown[i].load(std::memory_order_relaxed);
            std::atomic_thread_fence(std::memory_order_acquire);
            if (sequence.load() == before)
                return n;
        }
    }

private:
    enum : int32_t { kAdd = 1, kRemoveFirst = 2, kRemoveAll = 3, kClear = 4 };
    bool Request(int32_t op, int32_t key)
    {
        if (key < 0 || key > 127)
            return false;
        return requests.Push(op << 8 | key);
    }

    int32_t keys[kCapacity] = {};
    int32_t count = 0;
    CHandoffQueue<int32_t, 256> requests;
    std::atomic<uint32_t> sequence{0};
    std::atomic<int32_t> shown[kCapacity] = {};
    std::atomic<int32_t> shownCount{0};
};
