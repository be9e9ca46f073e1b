// The millisecond clock and the pseudo-random generator the engine uses, replaceable by tests.
#pragma once

#include <cstdint>

// Milliseconds as timeGetTime gives them (wraps at 2^32).
uint32_t HostTimeMs();
// Results 0..32767, as rand() gives them.
int HostRandom();

// Replace the sources (null restores the defaults). Set before the audio thread runs.
void SetHostTimeSource(uint32_t (*source)());
void SetHostRandomSource(int (*source)());

// The platform's own millisecond clock (timeGetTime on Windows).
uint32_t PlatformTimeMs();
// The 1 ms multimedia timer period (Windows; nothing elsewhere).
void PlatformTimerPeriod(bool begin);
