// MIDI input: the received-message record, the queue from the driver's callback to the audio
// thread, and the routing of one message to the strips (platform-free; the engine supplies a view
// of its strips and carries out what the router decides through IMidiRouteSink).
#pragma once

#include <cstdint>
#include <vector>

#include "host/engine/SwapList.h"

struct MidiInMessage {
    uint32_t param1 = 0; // packed short message: status, data1 << 8, data2 << 16
    uint32_t param2 = 0; // the driver's time stamp
    uint32_t status = 0;
    uint32_t data1 = 0;
    uint32_t data2 = 0;
    uint32_t time = 0; // milliseconds when the callback ran
};
static_assert(sizeof(MidiInMessage) == 24);

// A note-on waiting for its note-off while recording.
struct CRecordingNote {
    float start = 0.0f; // steps from step 0 of the playing pattern
    float time = 0.0f;  // receive time, milliseconds
    int32_t key = 0;
    int32_t velocity = 0;
    uint32_t receiveTime = 0; // the exact receive time (the float loses precision past 2^24 ms)
};

constexpr int kMidiInQueueSize = 1000;

MidiInMessage MakeMidiInMessage(uint32_t param1, uint32_t param2, uint32_t now);

// The process's MIDI-in queue: one producer (the driver's callback), one consumer (the thread
// that renders). A message is dropped when 1000 are waiting.
bool PushMidiInMessage(const MidiInMessage& m);
bool PopMidiInMessage(MidiInMessage& m);
size_t MidiInQueueCount();

// Steps elapsed from `from` to `to` (milliseconds on the wrapping 32-bit clock); an arrival
// before `from` counts as 0.
float MillisecondsToSteps(uint32_t from, uint32_t to, float tempo, int32_t stepsPerBeat);
// The frame of a block at which a live event received at receiveTime plays when the block is
// built at now: blockSize - elapsed × sampleRate / 1000, within 0..blockSize - 1. Correct across
// the wrap of the millisecond clock.
int32_t LiveEventOffset(uint32_t now, uint32_t receiveTime, int32_t blockSize, int32_t sampleRate);

// One strip as the router sees it.
struct MidiRouteStrip {
    bool loaded = false;       // has a loaded plug-in
    int32_t channel = 0;       // 0 off, 1 OMNI, 2..17 MIDI channels 1..16
    bool keyboardOn = false;   // shows its on-screen keyboard
    bool arpOn = false;
    int32_t keyFrom = 0;       // keys keyFrom <= key < keyTo pass
    int32_t keyTo = 127;
    int32_t transpose = 0;
    bool pitchBend = true, modWheel = true, afterTouch = true, programChange = true;
    int32_t keyRangeLearn = -1; // 0 learns the lower key, 1 (or more) the upper one
    bool pianoRoll = false;     // the piano roll shows this strip
};

struct MidiPresetTrigger {
    int32_t channel = 0;        // 0 off, 1 OMNI, 2..17
    bool byProgramChange = false;
    int32_t baseNote = 36;
};

struct MidiRouteClock {
    uint32_t patternStartTime = 0;
    float tempo = 120.0f;
    int32_t stepsPerBeat = 4;
    bool recordAutomation = false;
    bool playing = false;
};

// What routing does, strip by index into the strips given to Route.
class IMidiRouteSink {
public:
    virtual ~IMidiRouteSink() = default;
    // A live event for the strip's plug-in, stamped with its receive time.
    virtual void QueueLive(int strip, uint8_t status, uint8_t data1, uint8_t data2, uint32_t time) = 0;
    // The strip's on-screen keyboard: a key goes down (appended) or up (every entry removed).
    virtual void KeyboardKey(int strip, int32_t key, bool down) = 0;
    // Key-range learn: state 0 sets the lower key, otherwise the upper one; learn ends.
    virtual void LearnKey(int strip, int32_t state, int32_t key) = 0;
    // A controller for the strip's balls (every loaded strip, whatever its own channel).
    virtual void BallController(int strip, int32_t channel, int32_t controller, int32_t value) = 0;
    // A program change for the strip's plug-in.
    virtual void ProgramChange(int strip, int32_t program) = 0;
    // MIDI parameter 0 pitch bend, 1 modulation wheel, 2 aftertouch, 3 program change.
    virtual void RecordParam(int strip, int32_t index, float time, float value) = 0;
    // A recorded note for the strip (key after transpose).
    virtual void RecordNote(int strip, float start, float length, int32_t key, int32_t velocity) = 0;
    virtual void PresetTrigger(int32_t preset) = 0;
    // The piano roll's MIDI activity indicator.
    virtual void Activity(int32_t value) = 0;
};

class CMidiRouter {
public:
    // Note-ons whose note-off never comes stay; beyond this many a new one is not recorded.
    static constexpr size_t kMaxRecordingNotes = 256;

    CMidiRouter()
    {
        recordingNotes.reserve(kMaxRecordingNotes);
        targets.reserve(128);
    }

    void Route(const MidiInMessage& m, const std::vector<MidiRouteStrip>& strips, const MidiPresetTrigger& preset,
               const MidiRouteClock& clock, IMidiRouteSink& sink);

    // Note-ons being recorded (the engine's recordingNotes).
    std::vector<CRecordingNote> recordingNotes;
    // The targets of the last message (the engine's midiTargets, as strip indices).
    std::vector<int> targets;
};
