// MIDI input on the engine's side: what the audio thread hands to the 40 ms timer (program
// changes, recorded notes, the preset mailbox, learn results, the activity indicator) and the
// main window's preset-trigger settings. The audio thread calls no window, drawing or file
// function: it queues the work here, and the timer does it (ServeMidiTimerWork).
#pragma once

#include <cstdint>

#include "host/engine/MidiInput.h"

class CPlugin;
class CInstrument;

// The main window's MIDI preset trigger (GUI thread writes, the audio thread reads).
void SetMidiPresetTrigger(int32_t channel, bool byProgramChange, int32_t baseNote);
// The preset a MIDI message chose since the last call, -1 when none (the timer checks the range).
int32_t TakeMidiPendingPreset();
// The piano roll's MIDI activity indicator: 2 a note, 3 a controller; 0 after the call.
int32_t TakeMidiActivity();
// A key-range learn ended since the last call: the piano roll's MIDI menu is refreshed.
bool TakeMidiMenuRefresh();

struct MidiTimerHooks {
    // After a program change: the editor frame's header shows the new program name.
    void (*programChanged)(CPlugin* plugin) = nullptr;
    // A recorded note for a strip's selected pattern; true when the hook added it (the piano
    // roll adds it with undo when it shows that pattern). Otherwise it is added to the pattern.
    bool (*recordedNote)(CInstrument* strip, float start, float length, int32_t key, int32_t velocity) = nullptr;
};

// The 40 ms timer's share of MIDI input (GUI thread): program changes and recorded notes.
void ServeMidiTimerWork(const MidiTimerHooks& hooks = MidiTimerHooks());

// The router of the engine (its recordingNotes), for tests.
CMidiRouter& EngineMidiRouter();

// The frame header repaint for a program change, in the Windows builds (nothing elsewhere).
void InvalidateProgramHeader(CPlugin* plugin);
