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
// Eight lanes: only inside functions built for AVX.
typedef float WideLanes __attribute__((vector_size(32)));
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
            // As a live program change: only a program the plug-in has.
            if (P->effect && b < P->effect->numPrograms)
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

// A strip between its sound and its filter and mix: whether its three EQ bands run fused, or
// which ones run alone; its targets as they stood right after its sound.
struct StripStage {
    CInstrument* strip;
    bool three;
    bool active[3];
    StripTargets targets;
};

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

// A strip in a group mix: its two channels (filtered, not yet gained) and its glides, in closed
// form (no chain from frame to frame).
struct StripMix {
    const float* outL;
    const float* outR;
    float tl, tr, dL, dR; // gain of frame i: t + d × StripGlidePowers()[i + 1]
    float st[4], sd[4];   // the usable sends' glides, likewise
    bool glide;           // false: d is zero, so the gain is t + d whatever the (positive) power
    bool sendGlide;
    Lanes peak; // meter: lane j takes the frames j mod 4
    // The values above spread over eight lanes, and the settled gains t + d.
    enum { kTl, kTr, kDl, kDr, kKl, kKr, kSt, kSd = kSt + 4, kSk = kSd + 4, kValues = kSk + 4 };
    float lanes[kValues][8];
};

// What a group mixes into: the bus and the inputs of the usable send effects.
struct MixBuses {
    float* busL;
    float* busR;
    int sends;
    int slot[4]; // the send effect of each
    float* inL[4];
    float* inR[4];
};

MixBuses SendBuses(CAudio& audio, float** bus)
{
    MixBuses b;
    b.busL = bus[0];
    b.busR = bus[1];
    b.sends = 0;
    for (int k = 0; k < 4 && (size_t)k < audio.sendEffects.size(); ++k) {
        CPlugin* fx = audio.sendEffects[(size_t)k];
        if (!Usable(fx))
            continue;
        b.slot[b.sends] = k;
        b.inL[b.sends] = fx->inputs[0];
        b.inR[b.sends] = fx->inputs[1];
        ++b.sends;
    }
    return b;
}

#define KOVA_INLINE inline __attribute__((always_inline))

// Vectors never pass by value here: the eight-lane forms live only inlined into AVX functions.
template <typename V>
KOVA_INLINE void LoadLanes(V& v, const float* p)
{
    std::memcpy(&v, p, sizeof v);
}
template <typename V>
KOVA_INLINE void StoreLanes(float* p, const V& v)
{
    std::memcpy(p, &v, sizeof v);
}
// The meter's four lanes take w's frames in their order.
KOVA_INLINE void Fold(Lanes& peak, const Lanes& w)
{
    peak = peak > w ? peak : w;
}
KOVA_INLINE void Fold(Lanes& peak, const WideLanes& w)
{
    Lanes low, high;
    std::memcpy(&low, &w, sizeof low);
    std::memcpy(&high, reinterpret_cast<const char*>(&w) + sizeof low, sizeof high);
    peak = peak > low ? peak : low;
    peak = peak > high ? peak : high;
}

// Frames from i on, as many as whole vectors take, of every strip of the group in their order:
// each strip's gained channels go into the bus and the sends, and its meter takes them. The bus
// and the send inputs are loaded and stored once for the whole group. Returns the next frame.
template <typename V, int Sends>
KOVA_INLINE int32_t MixFrames(StripMix* strips, int count, const MixBuses& b, int32_t i, int32_t frames)
{
    constexpr int kLanes = sizeof(V) / sizeof(float);
    typedef decltype(V{} == V{}) Bits;
    const float* glide = StripGlidePowers();
    const float* sendGlide = SendGlidePowers();
    const float* rise = MeterRisePowers();
    Bits absMask;
    for (int l = 0; l < kLanes; ++l)
        absMask[l] = 0x7fffffff;
    for (; i + kLanes <= frames; i += kLanes) {
        V busL, busR, r, inL[Sends + 1], inR[Sends + 1];
        LoadLanes(busL, b.busL + i);
        LoadLanes(busR, b.busR + i);
        for (int k = 0; k < Sends; ++k) {
            LoadLanes(inL[k], b.inL[k] + i);
            LoadLanes(inR[k], b.inR[k] + i);
        }
        LoadLanes(r, rise + i);
        for (int j = 0; j < count; ++j) {
            StripMix& m = strips[j];
            V L, R, gL, gR;
            LoadLanes(L, m.outL + i);
            LoadLanes(R, m.outR + i);
            if (m.glide) {
                V g, tl, tr, dL, dR;
                LoadLanes(g, glide + i + 1);
                LoadLanes(tl, m.lanes[StripMix::kTl]);
                LoadLanes(tr, m.lanes[StripMix::kTr]);
                LoadLanes(dL, m.lanes[StripMix::kDl]);
                LoadLanes(dR, m.lanes[StripMix::kDr]);
                gL = tl + dL * g;
                gR = tr + dR * g;
            } else {
                LoadLanes(gL, m.lanes[StripMix::kKl]);
                LoadLanes(gR, m.lanes[StripMix::kKr]);
            }
            L = L * gL;
            R = R * gR;
            busL = busL + L;
            busR = busR + R;
            V aL = (V)((Bits)L & absMask), aR = (V)((Bits)R & absMask);
            V w = (aL > aR ? aL : aR) * r;
            Fold(m.peak, w);
            V g;
            if (m.sendGlide)
                LoadLanes(g, sendGlide + i + 1);
            for (int k = 0; k < Sends; ++k) {
                V gk;
                if (m.sendGlide) {
                    V st, sd;
                    LoadLanes(st, m.lanes[StripMix::kSt + k]);
                    LoadLanes(sd, m.lanes[StripMix::kSd + k]);
                    gk = st + sd * g;
                } else {
                    LoadLanes(gk, m.lanes[StripMix::kSk + k]);
                }
                inL[k] = inL[k] + L * gk;
                inR[k] = inR[k] + R * gk;
            }
        }
        StoreLanes(b.busL + i, busL);
        StoreLanes(b.busR + i, busR);
        for (int k = 0; k < Sends; ++k) {
            StoreLanes(b.inL[k] + i, inL[k]);
            StoreLanes(b.inR[k] + i, inR[k]);
        }
    }
    return i;
}

template <int Sends>
__attribute__((target("avx"))) int32_t MixFramesWide(StripMix* strips, int count, const MixBuses& b, int32_t frames)
{
    int32_t i = MixFrames<WideLanes, Sends>(strips, count, b, 0, frames);
    return MixFrames<Lanes, Sends>(strips, count, b, i, frames);
}
template <int Sends>
int32_t MixFramesNarrow(StripMix* strips, int count, const MixBuses& b, int32_t frames)
{
    return MixFrames<Lanes, Sends>(strips, count, b, 0, frames);
}

// Up to four strips in their order, none of them the drum machine: whole vectors of frames in
// one pass, the last few frame by frame, then the meters and the glides' ends.
void MixGroup(const StripStage* stages, int count, const MixBuses& b, int32_t frames)
{
    const float* glide = StripGlidePowers();
    const float* sendGlide = SendGlidePowers();
    StripMix strips[4];
    for (int j = 0; j < count; ++j) {
        CInstrument* strip = stages[j].strip;
        const StripTargets& t = stages[j].targets;
        StripMix& m = strips[j];
        m.outL = strip->plugin->outputs[0];
        m.outR = strip->plugin->outputs[1];
        m.tl = t.left;
        m.tr = t.right;
        m.dL = strip->gainSmooth[0] - t.left;
        m.dR = strip->gainSmooth[1] - t.right;
        m.glide = !(m.dL == 0.0f && m.dR == 0.0f);
        m.sendGlide = false;
        float values[StripMix::kValues] = {m.tl, m.tr, m.dL, m.dR, m.tl + m.dL, m.tr + m.dR};
        for (int k = 0; k < b.sends; ++k) {
            m.st[k] = t.send[b.slot[k]];
            m.sd[k] = strip->sendGainSmooth[b.slot[k]] - m.st[k];
            m.sendGlide = m.sendGlide || m.sd[k] != 0.0f;
            values[StripMix::kSt + k] = m.st[k];
            values[StripMix::kSd + k] = m.sd[k];
            values[StripMix::kSk + k] = m.st[k] + m.sd[k];
        }
        for (int n = 0; n < StripMix::kValues; ++n)
            for (float& lane : m.lanes[n])
                lane = values[n];
        m.peak = Splat(0.0f);
    }
    typedef int32_t (*Kernel)(StripMix*, int, const MixBuses&, int32_t);
    static const Kernel wide[5] = {MixFramesWide<0>, MixFramesWide<1>, MixFramesWide<2>, MixFramesWide<3>,
                                   MixFramesWide<4>};
    static const Kernel narrow[5] = {MixFramesNarrow<0>, MixFramesNarrow<1>, MixFramesNarrow<2>,
                                     MixFramesNarrow<3>, MixFramesNarrow<4>};
    const int32_t done = (WideMixKernels() ? wide : narrow)[b.sends](strips, count, b, frames);

    const float* rise = MeterRisePowers();
    const float* decay = MeterDecayPowers();
    for (int j = 0; j < count; ++j) {
        CInstrument* strip = stages[j].strip;
        const StripMix& m = strips[j];
        // Meter: max(v, |sample|) × 0.9999 each frame, as c^N × max(v0, |sample i| × c^-i).
        float vu = strip->vu;
        for (int k = 0; k < 4; ++k)
            vu = vu > m.peak[k] ? vu : m.peak[k];
        for (int32_t i = done; i < frames; ++i) {
            float L = m.outL[i] * (m.tl + m.dL * glide[i + 1]);
            float R = m.outR[i] * (m.tr + m.dR * glide[i + 1]);
            b.busL[i] += L;
            b.busR[i] += R;
            float aL = std::fabs(L), aR = std::fabs(R);
            float w = (aL > aR ? aL : aR) * rise[i];
            vu = vu > w ? vu : w;
            for (int k = 0; k < b.sends; ++k) {
                float g = m.st[k] + m.sd[k] * sendGlide[i + 1];
                b.inL[k][i] += L * g;
                b.inR[k][i] += R * g;
            }
        }
        strip->vu = vu * decay[frames];
        strip->gainSmooth[0] = GlideEnd(m.tl, strip->gainSmooth[0], glide, frames);
        strip->gainSmooth[1] = GlideEnd(m.tr, strip->gainSmooth[1], glide, frames);
        for (int k = 0; k < b.sends; ++k) {
            float& g = strip->sendGainSmooth[b.slot[k]];
            g = GlideEnd(m.st[k], g, sendGlide, frames);
        }
    }
}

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
    stage.targets = Targets(audio, strip);
    return true;
}

bool DrumRouting(const CPlugin* P)
{
    const AEffect* e = P->effect;
    return e->uniqueID == kDrumMachineId && e->numOutputs >= 6 && P->outputCount >= 6;
}

// Up to four strips after their sound, in their order: their filters (the three-band ones of a
// run together), then their mix into the bus and the sends.
void FinishStrips(CAudio& audio, const StripStage* stages, int count, int32_t frames, float** bus,
                  const MixBuses& buses)
{
    for (int j = 0; j < count;) {
        CInstrument* strip = stages[j].strip;
        CPlugin* P = strip->plugin;
        if (!stages[j].three) {
            for (int b = 0; b < 3; ++b)
                if (stages[j].active[b])
                    ProcessEqBand(&strip->eqBands[b], P->outputs, P->outputs, frames);
            ++j;
            continue;
        }
        CEqBand* bands[4];
        float** io[4];
        int n = 0;
        for (; j < count && stages[j].three; ++j, ++n) {
            bands[n] = stages[j].strip->eqBands;
            io[n] = stages[j].strip->plugin->outputs;
        }
        ProcessEqBands3Group(bands, io, n, frames);
    }
    // Strips that give nothing to the bus drop out; the drum machine mixes frame by frame between
    // the groups of the others, so that every bus sample still sums the strips in their order.
    for (int j = 0; j < count;) {
        CPlugin* P = stages[j].strip->plugin;
        if (P->effect->numOutputs < 1) {
            ++j;
            continue;
        }
        if (DrumRouting(P)) {
            MixStripFrames(audio, stages[j].strip, P, frames, bus, stages[j].targets);
            ++j;
            continue;
        }
        StripStage group[4];
        int n = 0;
        for (; j < count; ++j) {
            const CPlugin* Q = stages[j].strip->plugin;
            if (Q->effect->numOutputs < 1)
                continue;
            if (DrumRouting(Q))
                break;
            group[n++] = stages[j];
        }
        MixGroup(group, n, buses, frames);
    }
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

    // Strips mix in their order, four at a time: the first waits for the fourth's sound.
    const MixBuses buses = SendBuses(*this, bus);
    StripStage pending[4];
    int count = 0;
    for (CInstrument* strip : instruments) {
        if (!strip || !strip->plugin || !Usable(strip->plugin) ||
            !RenderStripSound(*this, strip, frames, phase, songPos, pending[count]))
            continue;
        if (++count == 4) {
            FinishStrips(*this, pending, count, frames, bus, buses);
            count = 0;
        }
    }
    FinishStrips(*this, pending, count, frames, bus, buses);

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
    CLame* rec = recorder.load(std::memory_order_acquire);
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
