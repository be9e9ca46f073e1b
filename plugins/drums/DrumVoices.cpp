// The drum engine: voices, gains and the render loop.
#include <cmath>

#include "plugins/drums/KovaDrums.h"

// A repeated rate returns at once, because a new one sends every channel in use through
// UpdateChannel, LoadSample included.
void KovaDrums::setSampleRate(float rate)
{
    if (rate == sampleRate)
        return;
    AudioEffectX::setSampleRate(rate);
    for (int c = 0; c < channelsInUse; ++c)
        UpdateChannel(c);
}

void KovaDrums::setBlockSize(VstInt32 size)
{
    AudioEffectX::setBlockSize(size);
}

void KovaDrums::processReplacing(float**, float** outputs, VstInt32 sampleFrames)
{
    audioThread.BlockStarts();
    Render(outputs, sampleFrames);
}

void KovaDrums::Render(float** outputs, int frames)
{
    // The transport flag is stored before the early return, so it stays current even for a block
    // with no outputs or frames. No time info counts as stopped.
    VstTimeInfo* info = getTimeInfo(0);
    transportPlaying.store(info && (info->flags & kVstTransportPlaying), std::memory_order_relaxed);
    if (!outputs || frames <= 0)
        return;
    float* out[kDrumOutputs];
    for (int o = 0; o < kDrumOutputs; ++o)
        out[o] = outputs[o];
    const bool solo = soloOn.load(std::memory_order_relaxed);
    // The exchange takes a waiting audition exactly once; one posted while this block renders
    // waits for the next block.
    const int audition = pendingAudition.exchange(-1, std::memory_order_acq_rel);
    if (audition >= 0)
        StartVoice(audition, 127);
    for (int f = 0; f < frames; ++f) {
        // The counter is kept between calls, so gains glide every 16 frames whatever the block
        // size.
        if (++controlCounter >= 16) {
            controlCounter = 0;
            for (DrumVoice& v : voices)
                if (v.active)
                    UpdateVoiceGains(v, true);
        }
        DrainMidiFrame();
        float sum[kDrumOutputs] = {};
        const int soloCh = soloChannel.load(std::memory_order_relaxed);
        // Only the channels in use have notes, so only their voices can sound.
        for (int vi = 0; vi < channelsInUse; ++vi) {
            DrumVoice& v = voices[vi];
            const int c = v.channel;
            // A forward loop also sounds at its window end, where its next step wraps it round.
            const bool forwardLoop = live[kDrumLoop - 1][c] != 0.0f && live[kDrumReverse - 1][c] == 0.0f;
            // After release a voice plays on only if Decay is non-zero and its position is still
            // inside the window. A held gate keeps it active even when RenderVoice returns
            // silence.
            bool sounds = v.gate != 0 || (live[kDrumDecay - 1][c] != 0.0f && v.windowBegin <= v.position &&
                                          (v.position < v.windowEnd || forwardLoop));
            if (!sounds) {
                v.active = false;
                continue;
            }
            // On the first frame after silence the gains jump to their targets instead of gliding
            // from old ones, and the window is taken from the current sample: length 1000 with
            // WaveBegin 0.25 starts it at 250.
            if (!v.active) {
                v.active = true;
                UpdateVoiceGains(v, false);
                const CSample* s = pool.Get(v.sampleIndex.load(std::memory_order_acquire));
                float len = s ? (float)s->length : 0.0f;
                v.windowBegin = len * live[kDrumWaveBegin - 1][c];
                v.windowEnd = len * live[kDrumWaveEnd - 1][c];
            }
            // Rendering comes before the solo and mute test, so a silenced voice keeps moving and
            // comes back in time.
            float s = RenderVoice(v);
            if ((!solo || c == soloCh) && live[kDrumMute - 1][c] == 0.0f) {
                sum[0] += s * v.mainLeft;
                sum[1] += s * v.mainRight;
                sum[2] += s * v.send1Left;
                sum[3] += s * v.send1Right;
                sum[4] += s * v.send2Left;
                sum[5] += s * v.send2Right;
            }
        }
        for (int o = 0; o < kDrumOutputs; ++o)
            if (out[o])
                out[o][f] = sum[o];
    }
}

// Steps the position first, then interpolates between the two neighbouring samples and scales to
// about -1..1. At position 10.25 between 100 and 200 the result is 125 / 32768. A negative
// position means there is nothing to play.
float KovaDrums::RenderVoice(DrumVoice& v)
{
    if (v.suspended.load(std::memory_order_acquire))
        return 0.0f;
    const CSample* s = pool.Get(v.sampleIndex.load(std::memory_order_acquire));
    if (!s || s->length <= 0 || s->data.empty() || v.position < 0.0f)
        return 0.0f;
    const int c = v.channel;
    const float b = v.windowBegin, e = v.windowEnd, d = v.step;
    float p = v.position;
    if (live[kDrumReverse - 1][c] == 0.0f) {
        if (p < e)
            p += d;
        else if (live[kDrumLoop - 1][c] != 0.0f)
            p = b;
    } else {
        if (p > b) {
            // A reverse loop wraps only while the gate is held; after release it runs out at the
            // window begin.
            p -= d;
        } else if (live[kDrumLoop - 1][c] != 0.0f && v.gate != 0) {
            p = e - 1.0f;
        } else {
            v.position = -1.0f; // ran out at the window begin: no value is held there
            return 0.0f;
        }
    }
    v.position = p;
    // Interpolation needs the next sample too, hence e - 1. The negated form also turns a NaN
    // position or bound into silence before the cast below.
    if (!(b <= p && p < e - 1.0f) || p < 0.0f)
        return 0.0f;
    // The window may be stale against the sample: every read stays inside the data.
    const int64_t i = (int64_t)p;
    const int64_t length = (int64_t)s->data.size() < s->length ? (int64_t)s->data.size() : s->length;
    if (i + 1 >= length)
        return 0.0f;
    const float s0 = s->data[(size_t)i], s1 = s->data[(size_t)i + 1];
    return (s0 + (s1 - s0) * (p - (float)i)) * (1.0f / 32768.0f);
}

// Sets position, velocity and gate only; gains and step follow in UpdateVoiceGains. Reverse starts
// at the window end less one, which the range test in RenderVoice excludes, but the position is
// stepped before it is read: from 999 the first read is at 998 with step 1.
void KovaDrums::StartVoice(int channel, int velocity)
{
    if (channel < 0 || channel >= channelsInUse)
        return;
    DrumVoice& v = voices[channel];
    v.velocity = velocity;
    const CSample* s = pool.Get(v.sampleIndex.load(std::memory_order_acquire));
    float len = s ? (float)s->length : 0.0f;
    if (live[kDrumReverse - 1][channel] == 0.0f)
        v.position = len * live[kDrumWaveBegin - 1][channel];
    else
        v.position = len * live[kDrumWaveEnd - 1][channel] - 1.0f;
    v.gate = 1;
}

void KovaDrums::UpdateVoiceGains(DrumVoice& v, bool smoothed)
{
    const int c = v.channel;
    const float k = smoothed ? 0.01f : 1.0f;
    float pan = live[kDrumPan - 1][c];
    // The negated test also catches NaN and makes it 0; the corrected pan is written back to the
    // live value.
    if (!(pan >= 0.0f))
        pan = 0.0f;
    if (pan > 1.0f)
        pan = 1.0f;
    live[kDrumPan - 1][c] = pan;
    const float lv = live[kDrumLevelVelocity - 1][c];
    // LevelVelocity blends between full level and velocity scaling: velocity 64 with 0.5 gives
    // 0.25 + 0.5 = 0.75.
    const float f = v.velocity * lv / 128.0f + (1.0f - lv);
    const float a = v.levelGain * f, g1 = v.send1Gain * f, g2 = v.send2Gain * f;
    auto move = [k](kova::SharedFloat& gain, float target) { gain = gain + k * (target - gain); };
    // The far side follows the pan law, the near side stays whole (x * 1 is x exactly).
    float left = 1.0f, right = 1.0f;
    // The two slopes meet at 0.25: for pan 0.6 left is 0.7, for 0.75 it is 0.25, for 1 it is 0. At
    // 0.5 both sides are 1.
    if (pan > 0.5f)
        left = pan < 0.75f ? 2.5f - 3.0f * pan : 1.0f - pan;
    else
        right = pan > 0.25f ? 3.0f * pan - 0.5f : pan;
    move(v.mainLeft, a * left);
    move(v.send1Left, g1 * left);
    move(v.send2Left, g2 * left);
    move(v.mainRight, a * right);
    move(v.send1Right, g1 * right);
    move(v.send2Right, g2 * right);
    // The step is set at once, never smoothed. Velocity 64 with TuneVelocity 1 plays 1.5 times as
    // fast.
    v.step = (1.0f + v.velocity * live[kDrumTuneVelocity - 1][c] / 128.0f) * tuneRatio[c];
}

// The gain is 200^level / 100, so 1 gives 2 and the default 0.869176 gives about 1. Mute or a
// level up to 0.01 gives the tiny floor instead.
void KovaDrums::UpdateLevel(int channel)
{
    const float level = live[kDrumLevel - 1][channel];
    float gain = 1e-6f;
    if (level > 0.01f && live[kDrumMute - 1][channel] == 0.0f)
        gain = (float)(std::pow(200.0, (double)level) / 100.0);
    voices[channel].levelGain = gain;
}

// Dividing by 200 makes a full send exactly 1; 0.5 gives about 0.07.
void KovaDrums::UpdateSend1(int channel)
{
    const float x = live[kDrumEffect1 - 1][channel];
    voices[channel].send1Gain = x > 0.01f ? (float)(std::pow(200.0, (double)x) / 200.0) : 1e-6f;
}

void KovaDrums::UpdateSend2(int channel)
{
    const float x = live[kDrumEffect2 - 1][channel];
    voices[channel].send2Gain = x > 0.01f ? (float)(std::pow(200.0, (double)x) / 200.0) : 1e-6f;
}

// The range is one and a half octaves each way: 0.5 gives ratio 1, 1 gives about 2.83 and 0 about
// 0.35.
void KovaDrums::UpdateTune(int channel)
{
    tuneRatio[channel] = (float)std::pow(8.0, (double)live[kDrumTune - 1][channel] - 0.5);
}

void KovaDrums::UpdateVoiceWindow(int channel)
{
    const float begin = live[kDrumWaveBegin - 1][channel];
    float end = live[kDrumWaveEnd - 1][channel];
    // An end before the begin is raised to it, leaving an empty window, and the live WaveEnd then
    // shows the raised value.
    if (begin > end) {
        end = begin;
        live[kDrumWaveEnd - 1][channel] = end;
    }
    DrumVoice& v = voices[channel];
    const CSample* s = pool.Get(v.sampleIndex.load(std::memory_order_acquire));
    const float len = s ? (float)s->length : 0.0f;
    const float windowBegin = len * begin, windowEnd = len * end, position = v.position;
    v.windowBegin = windowBegin;
    v.windowEnd = windowEnd;
    // A position outside the new window is marked as run out, so the voice does not play on from
    // there.
    if (!(windowBegin <= position && position < windowEnd))
        v.position = -1.0f;
}

// Order matters: the gains at the end read the level, send and tune results computed first, and
// the window uses the length of the sample the voice holds after LoadSample.
void KovaDrums::UpdateChannel(int channel)
{
    UpdateTune(channel);
    UpdateLevel(channel);
    UpdateSend1(channel);
    UpdateSend2(channel);
    LoadSample(channel);
    UpdateVoiceWindow(channel);
    for (DrumVoice& v : voices)
        UpdateVoiceGains(v, false);
}

void KovaDrums::ExecuteMidiEvent(const unsigned char midiData[4])
{
    const int status = midiData[0] & 0xF0;
    const int d1 = midiData[1], d2 = midiData[2];
    switch (status) {
    case 0xC0:
        setProgram(d1);
        break;
    case 0xB0:
        if (d1 == 123)
            for (DrumVoice& v : voices)
                v.gate = 0;
        break;
    case 0x80:
    case 0x90: {
        if (d1 > 127 || d2 > 127)
            return;
        int target = -1;
        for (int c = 0; c < channelsInUse; ++c) {
            // The first channel with the note takes the event, so a later channel set to the same
            // note is not reached.
            if (notes[c] == (float)d1) {
                target = c;
                break;
            }
        }
        if (target < 0)
            return;
        // A note-on with velocity 0 is a note-off, as MIDI defines it.
        if (status == 0x80 || d2 == 0)
            voices[target].gate = 0;
        else
            StartVoice(target, d2);
        break;
    }
    default:
        break;
    }
}
