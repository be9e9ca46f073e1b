// The MIDI-in driver callback (winmm, function callback).
#pragma once

#include <windows.h>
#include <mmsystem.h>

void CALLBACK MidiInCallback(HMIDIIN device, UINT message, DWORD_PTR instance, DWORD_PTR param1, DWORD_PTR param2);
// Whether the callback queues messages (an engine opened its input); tests turn it on.
void EnableMidiInQueue(bool enable);
