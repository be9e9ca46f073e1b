// The block render: MIDI to the plug-ins, the clock, the strips with their inserts, EQ, gains and
// sends, the send effects, the master inserts, the master level, clipping, meters and CPU load.
// Runs on the audio thread (or on the GUI thread for an offline render): it takes no lock,
// allocates nothing and calls no window, drawing or file function.
#include <chrono>
#include <cmath>
#include <cstring>

#include "host/engine/Audio.h"
#include "host/engine/HostTime.h"
#include "host/engine/Lame.h"
#include "host/engine/ScopeTap.h"
#include "host/engine/MidiInput.h"
#include "host/engine/ParamEvent.h"
#include "host/engine/Plugin.h"
#include "host/model/Instrument.h"

namespace {

// Four frames at a time; the same operations per frame as the one-frame form.
typedef float Lanes __attribute__((vector_size(16)));
typedef int32_t LaneBits __attribute__((vector_size(16)));
inline Lanes Load(const float* p)
{
    Lanes v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
inline void Store(float* p, Lanes v)
{
    std::memcpy(p, &v, sizeof v);
}
inline Lanes Splat(float x)
{
    return Lanes{x, x, x, x};
}

// Index into a 128-entry gain table for a level 0..127 (values from outside are clamped).
inline int TableIndex(float v)
{
    if (!(v > 0.0f))
        return 0;
    if (v >= 127.0f)
        return 127;
    return (int)v;
}

inline bool On(float v)
{
    return v != 0.0f;
}

bool Usable(const CPlugin* p)
{
    return p && p->loaded.load() && p->effect && p->inputs && p->outputs;
}

bool CanReplace(const CPlugin* p)
{
    return Usable(p) && (p->effect->flags & effFlagsCanReplacing);
}

void Zero(float* buffer, int32_t frames)
{
    std::memset(buffer, 0, sizeof(float) * (size_t)frames);
}

// Runs an effect on two channels through its own buffers: src is copied into its inputs, so
// that an effect with more channels than the caller's buffers never reaches past them.
float** ProcessEffect(CPlugin* fx, float** src, int32_t frames)
{
    if (src != fx->inputs) {
        std::memcpy(fx->inputs[0], src[0], sizeof(float) * (size_t)frames);
        std::memcpy(fx->inputs[1], src[1], sizeof(float) * (size_t)frames);
    }
    fx->Process(fx->inputs, fx->outputs, frames);
    if (fx->effect->numOutputs == 1) // one output: it feeds both channels
        std::memcpy(fx->outputs[1], fx->outputs[0], sizeof(float) * (size_t)frames);
    return fx->outputs;
}

// The plug-in's two MIDI lists as one VstEvents block, then effProcessEvents.
void SendMidi(CAudio& audio, CPlugin* P, int32_t frames)
{
    if (P->midiEvents.empty() && P->liveEvents.empty())
        return;
    CVstEventBlock& block = *audio.eventBlock;
    int n = 0;
    auto put = [&](const VstMidiEvent& source, int32_t delta) {
        if (n >= CVstEventBlock::kCapacity)
            return;
        VstMidiEvent& e = block.events[n];
        e = VstMidiEvent{};
        e.type = kVstMidiType;
        e.byteSize = (VstInt32)sizeof(VstMidiEvent);
        e.deltaFrames = delta < 0 ? 0 : (delta > frames - 1 ? frames - 1 : delta);
        e.flags = kVstMidiEventIsRealtime;
        std::memcpy(e.midiData, source.midiData, 4);
        block.header.events[n] = reinterpret_cast<VstEvent*>(&e);
        ++n;
    };
    for (const VstMidiEvent& e : P->midiEvents)
        put(e, e.deltaFrames);
    // Live events carry their receive time (milliseconds) where the delta goes.
    uint32_t now = HostTimeMs();
    for (const VstMidiEvent& e : P->liveEvents)
        put(e, LiveEventOffset(now, (uint32_t)e.deltaFrames, frames, audio.sampleRate));
    P->midiEvents.clear();
    P->liveEvents.clear();
    block.header.numEvents = n;
    block.header.reserved = 0;
    P->Dispatch(effProcessEvents, 0, 0, block.header.get(), 0.0f);
}

// Pattern automation of one list: due points of pattern p up to position.
template <typename Apply>
void PlayPatternList(const std::vector<CParamEvent*>& list, int32_t p, float position, Apply apply)
{
    for (size_t n = 0; n < list.size(); ++n) {
        CParamEvent* r = list[n];
        if (!r)
            continue;
        // Most parameters have no points: that is checked first, on the fewest cache lines.
        const std::vector<CEventPoint*>& events = r->patternEvents[p].Items();
        int32_t count = (int32_t)events.size();
        if (count == 0)
            continue;
        int32_t cursor = r->patternCursor;
        if (r->SongRecordingPending() || r->touched || cursor < 0 || cursor >= count)
            continue;
        while (cursor < count) {
            const CEventPoint* e = events[(size_t)cursor];
            if (e->time > position && cursor != 0)
                break;
            apply(r, (int32_t)n, e->value);
            ++cursor;
        }
        r->patternCursor = cursor;
    }
}

void PlayPatternAutomation(CInstrument* strip, CPlugin* P, float position)
{
    int32_t p = strip->playingPattern;
    if (!IsPatternIndex(p))
        return;
    AEffect* e = P->effect;
    PlayPatternList(P->params.Items(), p, position, [e](CParamEvent* r, int32_t, float v) {
        if (PluginParameterAccepted(e, r->index, v))
            e->setParameter(e, r->index, v);
    });
    PlayPatternList(strip->mixParams, p, position,
                    [strip](CParamEvent*, int32_t n, float v) { strip->SetMixParam(n, v); });
    PlayPatternList(strip->midiParams, p, position, [P](CParamEvent*, int32_t n, float v) {
        int32_t x = std::isfinite(v) ? (int32_t)v : 0;
        uint8_t b = (uint8_t)(x < 0 ? 0 : (x > 127 ? 127 : x));
        switch (n) {
        case 0:
            QueueMidiEvent(P, 0xE0, 0, b, 0, false);
            break;
        case 1:
            QueueMidiEvent(P, 0xB0, 1, b, 0, false);
            break;
        case 2:
            QueueMidiEvent(P, 0xD0, b, 0, 0, false);
            break;
        case 3:
            QueueMidiEvent(P, 0xC0, b, 0, 0, false);
            break;
        default:
            break;
        }
    });
}

// The strip's targets: left and right gains and the four send gains.
struct StripTargets {
    float left, right;
    float send[4];
};

StripTargets Targets(const CAudio& audio, const CInstrument* strip)
{
    StripTargets t;
    float target = audio.stripGainTable[TableIndex(strip->level)];
    if (On(strip->crossfadeA))
        target *= audio.crossfadeGainA;
    else if (On(strip->crossfadeB))
        target *= audio.crossfadeGainB;
    float pan = strip->pan;
    pan = pan > 1.0f ? 1.0f : (pan < -1.0f ? -1.0f : (pan == pan ? pan : 0.0f));
    PanGains(target, pan, t.left, t.right);
    if (On(strip->mute) || On(strip->mutedBySolo))
        t.left = t.right = kSilentGain;
    for (int k = 0; k < 4; ++k)
        t.send[k] = On(strip->sendOn[k]) ? audio.sendGainTable[TableIndex(strip->sendLevel[k])] : kSilentGain;
    return t;
}

// A glide's value after `frames` frames, settled onto the target once it is closer than any
// difference that could be heard (so that it never sinks into denormal steps).
float GlideEnd(float target, float start, const float* powers, int32_t frames)
{
    float g = target + (start - target) * powers[frames];
    return std::fabs(g - target) < 1e-9f ? target : g;
}

// The drum machine's strip, frame by frame: its outputs 3/4 and 5/6 join sends 1 and 2, and its
// send gains keep a floor while those sends are on.
void MixStripFrames(CAudio& audio, CInstrument* strip, CPlugin* P, int32_t frames, float** bus,
                    const StripTargets& t)
{
    const float* outL = P->outputs[0];
    const float* outR = P->outputs[1];
    float gL = strip->gainSmooth[0], gR = strip->gainSmooth[1];
    float vu = strip->vu;
    for (int32_t i = 0; i < frames; ++i) {
        gL += (t.left - gL) * kStripSmooth;
        gR += (t.right - gR) * kStripSmooth;
        float L = outL[i] * gL;
        float R = outR[i] * gR;
        float aL = std::fabs(L), aR = std::fabs(R);
        vu = vu > aL ? vu : aL;
        vu = vu > aR ? vu : aR;
        vu *= kMeterDecay;
        bus[0][i] += L;
        bus[1][i] += R;
        for (int k = 0; k < 4 && (size_t)k < audio.sendEffects.size(); ++k) {
            CPlugin* fx = audio.sendEffects[(size_t)k];
            if (!Usable(fx))
                continue;
            float& g = strip->sendGainSmooth[k];
            g += (t.send[k] - g) * kSendSmooth;
            fx->inputs[0][i] += L * g;
            fx->inputs[1][i] += R * g;
            if (On(strip->sendOn[k])) {
                if (g < kDrumSendFloor)
                    g = kDrumSendFloor;
                if (k < 2) {
                    fx->inputs[0][i] += P->outputs[2 + 2 * k][i] * gL;
                    fx->inputs[1][i] += P->outputs[3 + 2 * k][i] * gR;
                }
            }
        }
    }
    strip->gainSmooth[0] = gL;
    strip->gainSmooth[1] = gR;
    strip->vu = vu;
}

void MixStrip(CAudio& audio, CInstrument* strip, CPlugin* P, int32_t frames, float** bus)
{
    const AEffect* e = P->effect;
    if (e->numOutputs < 1)
        return;
    StripTargets t = Targets(audio, strip);
    if (e->uniqueID == kDrumMachineId && e->numOutputs >= 6 && P->outputCount >= 6) {
        MixStripFrames(audio, strip, P, frames, bus, t);
        return;
    }

    // The glides in closed form (no chain from frame to frame): the gained signal replaces the
    // plug-in's first two outputs, the send feeds read it from there.
    const float* glide = StripGlidePowers();
    const float* decay = MeterDecayPowers();
    float* __restrict outL = P->outputs[0];
    float* __restrict outR = P->outputs[1];
    float* __restrict busL = bus[0];
    float* __restrict busR = bus[1];
    const float tl = t.left, tr = t.right;
    const float dL = strip->gainSmooth[0] - tl, dR = strip->gainSmooth[1] - tr;
    {
        const Lanes vtl = Splat(tl), vtr = Splat(tr), vdL = Splat(dL), vdR = Splat(dR);
        int32_t i = 0;
        for (; i + 4 <= frames; i += 4) {
            Lanes g = Load(glide + i + 1);
            Lanes L = Load(outL + i) * (vtl + vdL * g);
            Lanes R = Load(outR + i) * (vtr + vdR * g);
            Store(outL + i, L);
            Store(outR + i, R);
            Store(busL + i, Load(busL + i) + L);
            Store(busR + i, Load(busR + i) + R);
        }
        for (; i < frames; ++i) {
            float L = outL[i] * (tl + dL * glide[i + 1]);
            float R = outR[i] * (tr + dR * glide[i + 1]);
            outL[i] = L;
            outR[i] = R;
            busL[i] += L;
            busR[i] += R;
        }
    }
    // Meter: max(v, |sample|) × 0.9999 each frame, as c^N × max(v0, |sample i| × c^-i).
    float vu;
    {
        const float* rise = MeterRisePowers();
        const LaneBits absMask = {0x7fffffff, 0x7fffffff, 0x7fffffff, 0x7fffffff};
        Lanes peak = Splat(0.0f);
        int32_t i = 0;
        for (; i + 4 <= frames; i += 4) {
            Lanes a = (Lanes)((LaneBits)Load(outL + i) & absMask);
            Lanes b = (Lanes)((LaneBits)Load(outR + i) & absMask);
            Lanes w = (a > b ? a : b) * Load(rise + i);
            peak = peak > w ? peak : w;
        }
        float m = strip->vu;
        for (int k = 0; k < 4; ++k)
            m = m > peak[k] ? m : peak[k];
        for (; i < frames; ++i) {
            float a = std::fabs(outL[i]), b = std::fabs(outR[i]);
            float w = (a > b ? a : b) * rise[i];
            m = m > w ? m : w;
        }
        vu = m * decay[frames];
    }
    strip->vu = vu;
    strip->gainSmooth[0] = GlideEnd(tl, strip->gainSmooth[0], glide, frames);
    strip->gainSmooth[1] = GlideEnd(tr, strip->gainSmooth[1], glide, frames);

    const float* sendGlide = SendGlidePowers();
    for (int k = 0; k < 4 && (size_t)k < audio.sendEffects.size(); ++k) {
        CPlugin* fx = audio.sendEffects[(size_t)k];
        if (!Usable(fx))
            continue;
        float target = t.send[k];
        float start = strip->sendGainSmooth[k];
        float d = start - target;
        float* __restrict inL = fx->inputs[0];
        float* __restrict inR = fx->inputs[1];
        const Lanes vt = Splat(target), vd = Splat(d);
        int32_t j = 0;
        for (; j + 4 <= frames; j += 4) {
            Lanes g = vt + vd * Load(sendGlide + j + 1);
            Store(inL + j, Load(inL + j) + Load(outL + j) * g);
            Store(inR + j, Load(inR + j) + Load(outR + j) * g);
        }
        for (; j < frames; ++j) {
            float g = target + d * sendGlide[j + 1];
            inL[j] += outL[j] * g;
            inR[j] += outR[j] * g;
        }
        strip->sendGainSmooth[k] = GlideEnd(target, start, sendGlide, frames);
    }
}

// A strip between its sound and its filter and mix: whether its three EQ bands run fused, or
// which ones run alone.
struct StripStage {
    CInstrument* strip;
    bool three;
    bool active[3];
};

// The strip's plug-in, automation and inserts; false when it gives no sound to mix.
bool RenderStripSound(CAudio& audio, CInstrument* strip, int32_t frames, float phase, float songPos, StripStage& stage)
{
    CPlugin* P = strip->plugin;
    SendMidi(audio, P, frames);
    if (!CanReplace(P))
        return false;
    float stripPos = (float)strip->currentStep + phase;

    if (On(audio.playing)) {
        if (On(audio.songMode)) {
            audio.PlayMasterEvents(songPos);
            strip->PlayEvents(songPos);
            P->PlayEvents(songPos);
            for (int k = 0; k < 2; ++k) {
                if (CanReplace(strip->inserts[k]))
                    strip->inserts[k]->PlayEvents(songPos);
                if (CanReplace(audio.masterInserts[k]))
                    audio.masterInserts[k]->PlayEvents(songPos);
            }
        }
        PlayPatternAutomation(strip, P, stripPos);
    }

    P->Process(P->inputs, P->outputs, frames);
    // A one-output instrument: its signal is both channels from here on (inserts read the right
    // one too), never what an earlier block left in the second buffer.
    if (P->effect->numOutputs == 1)
        std::memcpy(P->outputs[1], P->outputs[0], sizeof(float) * (size_t)frames);

    for (int k = 0; k < 2; ++k) {
        CPlugin* insert = strip->inserts[k];
        if (On(strip->insertOn[k]) && Usable(insert)) {
            float** out = ProcessEffect(insert, P->outputs, frames);
            std::memcpy(P->outputs[0], out[0], sizeof(float) * (size_t)frames);
            std::memcpy(P->outputs[1], out[1], sizeof(float) * (size_t)frames);
        }
    }

    strip->TakeEqChanges();
    // The fades move toward the EQ ON value itself (automation may give values between 0 and 1).
    float eqOn = strip->eqOn;
    float fadeTarget = eqOn > 1.0f ? 1.0f : (eqOn > 0.0f ? eqOn : 0.0f);
    stage.strip = strip;
    for (int b = 0; b < 3; ++b) {
        CEqBand& band = strip->eqBands[b];
        band.fadeTarget = fadeTarget;
        stage.active[b] = On(strip->eqOn) || band.fade[0] > kEqFadeFloor;
    }
    stage.three = stage.active[0] && stage.active[1] && stage.active[2];
    return true;
}

// The strip's filter (unless it ran already) and its mix.
void FinishStrip(CAudio& audio, const StripStage& stage, bool filtered, int32_t frames, float** bus)
{
    CInstrument* strip = stage.strip;
    CPlugin* P = strip->plugin;
    if (!filtered) {
        if (stage.three) {
            ProcessEqBands3(strip->eqBands, P->outputs, frames);
        } else {
            for (int b = 0; b < 3; ++b)
                if (stage.active[b])
                    ProcessEqBand(&strip->eqBands[b], P->outputs, P->outputs, frames);
        }
    }
    MixStrip(audio, strip, P, frames, bus);
}

} // namespace

void CAudio::Render()
{
    int32_t frames = blockSize;
    bool ready = frames > 0 && frames <= kMaxBlockFrames && outputBus && outputBus[0] && outputBus[1];
    if (!BeginRenderBlock()) {
        if (ready) {
            Zero(outputBus[0], frames);
            Zero(outputBus[1], frames);
        }
        return;
    }
    if (!ready) {
        EndRenderBlock();
        return;
    }
    auto start = std::chrono::steady_clock::now();

    ProcessMidiInput();
    Tick(frames);

    float** bus = outputBus;
    Zero(bus[0], frames);
    Zero(bus[1], frames);
    for (CPlugin* fx : sendEffects) {
        if (Usable(fx)) {
            Zero(fx->inputs[0], frames);
            Zero(fx->inputs[1], frames);
        }
    }

    int32_t spb = stepsPerBeat < 1 ? 1 : stepsPerBeat;
    float spsF = (float)sampleRate * 60.0f / (float)spb / ClampTempo(tempo);
    float phase = spsF > 0.0f ? 1.0f - (float)samplesToNextStep / spsF : 0.0f;
    float songPos = (float)songStep + phase;

    // Strips mix in their order. Two in a row whose three EQ bands run fused filter together:
    // the first waits for the second's sound.
    StripStage held {};
    bool holding = false;
    for (CInstrument* strip : instruments) {
        StripStage stage;
        if (!strip || !strip->plugin || !Usable(strip->plugin) ||
            !RenderStripSound(*this, strip, frames, phase, songPos, stage))
            continue;
        if (holding && stage.three) {
            ProcessEqBands3Pair(held.strip->eqBands, held.strip->plugin->outputs, strip->eqBands,
                                strip->plugin->outputs, frames);
            FinishStrip(*this, held, true, frames, bus);
            FinishStrip(*this, stage, true, frames, bus);
            holding = false;
            continue;
        }
        if (holding) {
            FinishStrip(*this, held, false, frames, bus);
            holding = false;
        }
        if (stage.three) {
            held = stage;
            holding = true;
        } else {
            FinishStrip(*this, stage, false, frames, bus);
        }
    }
    if (holding)
        FinishStrip(*this, held, false, frames, bus);

    // Send effects: each runs while a strip feeds it and 100 blocks after.
    bool songPlaying = On(playing) && On(songMode);
    for (size_t k = 0; k < sendEffects.size() && k < 4; ++k) {
        CPlugin* fx = sendEffects[k];
        if (!Usable(fx))
            continue;
        if (songPlaying)
            fx->PlayEvents(songPos);
        for (CInstrument* strip : instruments) {
            if (strip && strip->sendGainSmooth[k] > kSendActivity) {
                sendCountdown[k] = kSendTailBlocks;
                break;
            }
        }
        if (sendCountdown[k] > 0) {
            sendCountdown[k] -= 1;
            fx->Process(fx->inputs, fx->outputs, frames);
            int outs = fx->effect->numOutputs;
            if (outs >= 1) {
                const float* L = fx->outputs[0];
                const float* R = outs == 1 ? fx->outputs[0] : fx->outputs[1];
                for (int32_t i = 0; i < frames; ++i) {
                    bus[0][i] += L[i];
                    bus[1][i] += R[i];
                }
            }
        }
    }

    // Master inserts in series.
    float** src = bus;
    for (int k = 0; k < 2; ++k)
        if (On(masterInsertOn[k]) && Usable(masterInserts[k]))
            src = ProcessEffect(masterInserts[k], src, frames);

    // The pattern detector's wave plays along.
    if (detectorWave && On(playing) && detectorBusy == 0 && detectorWaveLength > 0) {
        double offset = (double)detectorOffset.load(std::memory_order_relaxed);
        double start = std::trunc((double)songPos * (double)spsF) + offset;
        if (std::isfinite(start) && start < (double)detectorWaveLength) {
            int64_t j = (int64_t)start;
            float level = detectorLevel;
            for (int32_t i = 0; i < frames; ++i) {
                if (j >= 0 && j < detectorWaveLength) {
                    src[0][i] += detectorWave[j] * level;
                    src[1][i] += detectorWave[j] * level;
                    ++j;
                }
            }
        }
    }

    // Crossfade and master gains, clip and meters.
    int c = TableIndex(crossfade);
    float xaTarget = crossfadeTable[127 - c], xbTarget = crossfadeTable[c];
    float masterTarget = sendGainTable[TableIndex(masterLevel)];
    float xa = crossfadeGainA, xb = crossfadeGainB, g = masterGain;
    float vl = vuLeft, vr = vuRight;
    for (int32_t i = 0; i < frames; ++i) {
        xa += (xaTarget - xa) * kStripSmooth;
        xb += (xbTarget - xb) * kStripSmooth;
        g += (masterTarget - g) * kStripSmooth;
        float l = src[0][i] * g;
        float r = src[1][i] * g;
        l = l > kBusClip ? kBusClip : (l < -kBusClip ? -kBusClip : l);
        r = r > kBusClip ? kBusClip : (r < -kBusClip ? -kBusClip : r);
        if (l != l)
            l = 0.0f;
        if (r != r)
            r = 0.0f;
        bus[0][i] = l;
        bus[1][i] = r;
        float al = std::fabs(l), ar = std::fabs(r);
        vl = (vl > al ? vl : al) * kMeterDecay;
        vr = (vr > ar ? vr : ar) * kMeterDecay;
    }
    crossfadeGainA = xa;
    crossfadeGainB = xb;
    masterGain = g;
    vuLeft = vl;
    vuRight = vr;

    // Taps: the scope's capture and the recorder's ring take the finished bus.
    if (scope && On(scopeOn))
        scope->Feed(bus[0], bus[1], frames);
    CLame* rec = recorder;
    if (rec && rec->recording.load(std::memory_order_acquire))
        rec->PushBlock(bus[0], bus[1], frames);

    // CPU load in percent of the block's real time, averaged over 20 blocks.
    double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (sampleRate > 0) {
        cpuLoadSum += (float)(elapsed / frames * sampleRate * 100.0);
        cpuLoadBlocks += 1.0f;
        if (cpuLoadBlocks >= (float)kCpuLoadBlocks) {
            cpuLoad = cpuLoadSum / cpuLoadBlocks;
            cpuLoadSum = 0.0f;
            cpuLoadBlocks = 0.0f;
        }
    }
    EndRenderBlock();
}
