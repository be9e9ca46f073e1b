// The host callback every plug-in receives, and the hand-offs it uses to keep window and list
// work on the GUI thread.
#pragma once

#include "sdk/vst/vst2.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

class CPlugin;
class CInstrument;

VstIntPtr VSTCALLBACK AudioMasterCallback(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value,
                                          void* ptr, float opt);

// The wrapper whose AEffect is effect (strips in console order: instrument, insert 1, insert 2;
// then send effects, then master inserts), and its strip when it is a strip's.
CPlugin* FindCallingPlugin(AEffect* effect, CInstrument** strip);

// The AEffects of loaded plug-ins (Load registers, Unload removes); a thread of a plug-in's own
// gets its time information by this check, without walking the strip list.
void RegisterLiveEffect(AEffect* effect);
void UnregisterLiveEffect(AEffect* effect);
bool IsLiveEffect(AEffect* effect);

// GUI thread: the reports that arrived on other threads (the 40 ms timer calls it; so does
// an idle request made on the GUI thread).
void ServeHostCallbackQueue();

// A bounded queue that any number of threads may fill and one thread empties; a new entry is
// dropped when it is full. Takes no lock.
template <typename T, size_t N>
class CMultiProducerQueue {
public:
    CMultiProducerQueue()
    {
        for (size_t i = 0; i < N; ++i)
            slots[i].seq.store(i, std::memory_order_relaxed);
    }
    bool Push(const T& v)
    {
        size_t pos = head.load(std::memory_order_relaxed);
        for (;;) {
            Slot& s = slots[pos % N];
            size_t seq = s.seq.load(std::memory_order_acquire);
            intptr_t dif = (intptr_t)seq - (intptr_t)pos;
            if (dif == 0) {
                if (head.compare_exchange_weak(pos, pos + 1, std::memory_order_relaxed)) {
                    s.value = v;
                    s.seq.store(pos + 1, std::memory_order_release);
                    return true;
                }
            } else if (dif < 0) {
                return false;
            } else {
                pos = head.load(std::memory_order_relaxed);
            }
        }
    }
    bool Pop(T& v)
    {
        size_t pos = tail.load(std::memory_order_relaxed);
        Slot& s = slots[pos % N];
        size_t seq = s.seq.load(std::memory_order_acquire);
        if ((intptr_t)seq - (intptr_t)(pos + 1) < 0)
            return false;
        v = s.value;
        s.seq.store(pos + N, std::memory_order_release);
        tail.store(pos + 1, std::memory_order_relaxed);
        return true;
    }

private:
    struct Slot {
        std::atomic<size_t> seq;
        T value;
    };
    Slot slots[N];
    std::atomic<size_t> head{0};
    std::atomic<size_t> tail{0};
};

