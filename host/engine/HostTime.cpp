/*
 * Each call loads an atomic function pointer and uses it when set, falling back otherwise to the
 * platform clock or std::rand, so a replaced source takes effect from the next call.
 */
#include "host/engine/HostTime.h"

#include <atomic>
#include <chrono>
#include <cstdlib>

namespace {
std::atomic<uint32_t (*)()> timeSource{nullptr};
std::atomic<int (*)()> randomSource{nullptr};
}

#ifndef _WIN32
uint32_t PlatformTimeMs()
{
    using namespace std::chrono;
    return (uint32_t)duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void PlatformTimerPeriod(bool)
{
}
#endif

uint32_t HostTimeMs()
{
    uint32_t (*source)() = timeSource.load(std::memory_order_relaxed);
    return source ? source() : PlatformTimeMs();
}

int HostRandom()
{
    int (*source)() = randomSource.load(std::memory_order_relaxed);
    // The mask keeps 15 bits whatever the source returns: 32768 becomes 0 and -1 becomes 32767.
    return (source ? source() : std::rand()) & 0x7FFF;
}

void SetHostTimeSource(uint32_t (*source)())
{
    timeSource.store(source);
}

void SetHostRandomSource(int (*source)())
{
    randomSource.store(source);
}
