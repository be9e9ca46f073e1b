// Standard MIDI File import into a strip's selected pattern: every track's notes, ticks turned
// into steps (four to a quarter note) and warped where the file changes tempo.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct CEventPoint;
class CInstrument;
class CPattern;

// Largest file the import reads.
constexpr size_t kMidiFileCap = size_t(64) << 20;

// The import's tempo map: points in steps with tempos in BPM, emptied by each import; after
// ParseMidiFile ordered by time, the point read later first among equal times.
std::vector<CEventPoint*>& MidiTempoMap();

// One note as a track gives it, before the tempo warp.
struct MidiNote {
    float start;
    float length;
    int32_t key;
    int32_t velocity;
};

// Adds the notes of one track body (the bytes behind "MTrk" and its length) to notes, in the
// order they end, and appends its tempo events to MidiTempoMap in the order read (ParseMidiFile
// orders the map). A note-off ends the oldest note-on of the same key and channel. Times are
// counted in ticks and turned into steps once per kept time. True when the data ended between
// events; false when the track was cut inside an event or malformed (its completed notes stay).
bool ReadMidiTrack(std::vector<MidiNote>& notes, const uint8_t* data, int32_t length, int32_t ticksPerStep,
                   int32_t channelFilter);

// The notes of a whole file, ordered by start (the later read first among equal starts) and
// warped by the tempo map against the engine tempo; maxEnd the largest note end. False (nothing
// given) for a file the import refuses: a division below 4 or in time code, a track before any
// header, a file above the cap.
bool ParseMidiFile(const uint8_t* data, size_t size, int32_t channelFilter, float engineTempo,
                   std::vector<MidiNote>& notes, float& maxEnd);

// Replaces the strip's selected pattern with the file's notes under the render hold-off. False,
// the pattern unchanged, when the file cannot be read or is refused.
bool ImportMidiFile(CInstrument* strip, const char* path);
// The same for the piano roll's strip (the window is laid out again afterwards).
bool ImportMidiFile(const char* path);
// The piano roll's "Import MIDI File ..." command: the open dialog, then the import.
void OpenMidiFileDialog();
