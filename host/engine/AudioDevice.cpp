/*
 * Passes device blocks to the engine's render or its replacement, checks device values, tells
 * plug-ins about a new rate and block size, and detects when the output queue ran dry. The dropout
 * watch works in passes: BeginPass, BeforeWrite for each buffer, then EndPass, whose estimate of
 * when the sound runs out is tested by the next BeginPass.
 */
#include "host/engine/AudioDevice.h"

#include <cmath>

#include "common/BoundedText.h"
#include "host/engine/Audio.h"
#include "host/engine/Plugin.h"
#include "host/model/Instrument.h"

const char* const kDeviceErrorCaption = "KOVABOX";

namespace {
std::atomic<DeviceBlockRender> blockRender{nullptr};

void Notify(CPlugin* p, float rate, int32_t block)
{
    // An empty slot or a plug-in that is not loaded is skipped.
    if (!p || !p->loaded.load() || !p->effect)
        return;
    // VST 2 plug-ins expect a new rate and block size while switched off, so these calls stay
    // between the two effMainsChanged.
    p->Dispatch(effMainsChanged, 0, 0, nullptr, 0.0f);
    p->Dispatch(effSetSampleRate, 0, 0, nullptr, rate);
    p->Dispatch(effSetBlockSize, 0, block, nullptr, 0.0f);
    p->Dispatch(effMainsChanged, 0, 1, nullptr, 0.0f);
}
} // namespace

void SetDeviceBlockRender(DeviceBlockRender render) { blockRender.store(render); }

void RenderDeviceBlock(CAudio* engine)
{
    if (!engine)
        return;
    // Loaded once, so the pointer tested is the one called even if it is replaced meanwhile.
    if (DeviceBlockRender r = blockRender.load())
        r(engine);
    else
        engine->Render();
}

bool IsValidDeviceBlockSize(long long frames) { return frames >= 1 && frames <= kMaxBlockFrames; }

bool IsValidDeviceSampleRate(double rate) { return std::isfinite(rate) && rate >= 1000.0 && rate <= 768000.0; }

void NotifyPluginsOfDevice(CAudio* engine)
{
    if (!engine)
        return;
    const float rate = (float)engine->sampleRate;
    const int32_t block = engine->blockSize;
    for (CInstrument* strip : engine->instruments) {
        Notify(strip->plugin, rate, block);
        Notify(strip->inserts[0], rate, block);
        Notify(strip->inserts[1], rate, block);
    }
    for (CPlugin* p : engine->sendEffects)
        Notify(p, rate, block);
    for (CPlugin* p : engine->masterInserts)
        Notify(p, rate, block);
}

void FormatDeviceError(char* out, int outSize, const char* format, const char* localized, const char* name)
{
    if (!out || outSize < 1)
        return;
    // A missing or empty translation falls back to this text. The format must take two strings,
    // the message before the device name.
    const char* text = localized && localized[0] ? localized : "Impossible d'ouvrir le driver";
    FormatText(out, (size_t)outSize, format, text, name ? name : "");
}

void CDropoutWatch::BeginPass(double now)
{
    // After a pass that ended at 10.00 s with 0.14 s queued, one beginning at 10.20 s is dry.
    dry = known && now > runsOutAt;
}

void CDropoutWatch::BeforeWrite(bool othersQueued)
{
    // Only ever sets the flag, so a later write with buffers queued does not hide an earlier gap.
    if (!othersQueued)
        dry = true;
}

bool CDropoutWatch::EndPass(double now, double queuedSeconds)
{
    known = true;
    runsOutAt = now + queuedSeconds;
    const bool found = dry;
    dry = false;
    return found;
}

#if !defined(_WIN32)
// No device threads without Windows.
void WaitForDeviceThreads() {}
#endif
