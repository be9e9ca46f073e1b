// The output devices' platform-free side: the block the device threads play, the limits of
// device values, and what a (re)opened device tells every loaded plug-in. The Windows side
// (waveOut worker, ASIO callbacks, device lists) is in win/AudioDeviceWin.h.
#pragma once

#include <cstdint>

class CAudio;

// The block the device threads play: engine->Render(), unless a test put another render here
// (null restores Render). Set while no device runs.
typedef void (*DeviceBlockRender)(CAudio* engine);
void SetDeviceBlockRender(DeviceBlockRender render);
void RenderDeviceBlock(CAudio* engine);
// Returns once no device thread is inside its fill (the waveOut worker) or callback (ASIO): a
// fill that starts later sees what was stored before this call (CAudio::offlineRender).
void WaitForDeviceThreads();

// Block sizes and rates a device may give the engine (a block holds at most 16384 frames).
bool IsValidDeviceBlockSize(long long frames);
bool IsValidDeviceSampleRate(double rate);

// Every loaded plug-in, in every role (strip instruments and inserts, send effects, master
// inserts), is switched off, told the engine's sample rate and block size, and switched on.
void NotifyPluginsOfDevice(CAudio* engine);

// The text of a device error: format ("%s ASIO: %s", "%s: %s" or "%s MIDI: %s") filled with
// the localized "can't open the driver" string and the device name.
void FormatDeviceError(char* out, int outSize, const char* format, const char* localized, const char* name);
// The caption of device errors.
extern const char* const kDeviceErrorCaption;

// Tells, pass by pass, when a device fed from a queue of buffers ran dry: a buffer handed over
// while no other was queued, or a pass that began later than the sound queued at the end of the
// one before could last (the whole process stood still). One dropout per pass at most.
class CDropoutWatch {
public:
    // A device (re)opened: the next pass has nothing to compare with.
    void Reset() { known = false; }
    // A fill pass begins; now in seconds on a steady clock.
    void BeginPass(double now);
    // A buffer is handed to the device; othersQueued: another one is still waiting to play.
    void BeforeWrite(bool othersQueued);
    // The pass ends with this much sound queued (seconds); true when it found the device dry.
    bool EndPass(double now, double queuedSeconds);

private:
    bool known = false;
    bool dry = false;
    double runsOutAt = 0.0;
};
