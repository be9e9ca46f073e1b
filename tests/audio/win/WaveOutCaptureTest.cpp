// waveOut under wine into the PulseAudio null sink. Run by waveout-capture.sh: Play runs while
// the script records the sink's monitor, Analyze then measures the recording.
#include <windows.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/engine/Audio.h"
#include "host/engine/AudioDevice.h"
#include "host/engine/win/Settings.h"

namespace {

constexpr int kRate = 44100;
constexpr double kPitch = 880.0;
constexpr int kPeriod = kRate / 2; // a beat every 500 ms
constexpr int kToneFrames = kRate / 4;

int64_t frameCounter = 0;

// A beat pattern on the left channel: 250 ms of 880 Hz at half scale, then 250 ms of silence.
// The right channel stays silent.
void BeatRender(CAudio* a)
{
    for (int f = 0; f < a->blockSize; ++f, ++frameCounter) {
        const int64_t t = frameCounter % kPeriod;
        a->outputBus[0][f] = t < kToneFrames ? (float)(0.5 * std::sin(6.283185307179586 * kPitch * (double)frameCounter / kRate)) : 0.0f;
        a->outputBus[1][f] = 0.0f;
    }
}

} // namespace

TEST(WaveOutCapture, Play)
{
    static std::vector<float> left(kMaxBlockFrames), right(kMaxBlockFrames);
    static float* bus[2] = {left.data(), right.data()};
    SettingsWriteString("AudioSettings", "OutputDevice", "");
    SettingsWriteString("AudioSettings", "MidiInDevice", "OFF");
    SettingsWriteInt("AudioSettings", "SampleRate", kRate);
    SettingsWriteInt("AudioSettings", "BufferSize", 2048);
    static CAudio audio; // the worker thread lives until the process ends
    audio.outputBus = bus;
    SetDeviceBlockRender(BeatRender);
    audio.Start();
    ASSERT_NE(audio.waveOut, nullptr);
    EXPECT_EQ(audio.running, 1);
    EXPECT_EQ(audio.blockSize, 2048);
    EXPECT_EQ(audio.sampleRate, kRate);
    // The five buffers first play their 16384 frames of silence each (1.9 s), then the blocks.
    Sleep(6000);
    EXPECT_GT(frameCounter, kRate * 2);
    audio.CloseDevice();
}

TEST(WaveOutCapture, Analyze)
{
    const char* path = std::getenv("KOVA_WAVEOUT_CAPTURE");
    ASSERT_NE(path, nullptr);
    FILE* f = std::fopen(path, "rb");
    ASSERT_NE(f, nullptr) << path;
    std::vector<int16_t> samples;
    int16_t buf[4096];
    size_t n;
    while ((n = std::fread(buf, 2, 4096, f)) > 0)
        samples.insert(samples.end(), buf, buf + n);
    std::fclose(f);
    const size_t frames = samples.size() / 2;
    ASSERT_GT(frames, (size_t)kRate) << "the recording holds less than a second";

    // Envelope of the left channel in 5 ms windows; onsets where it rises through a quarter of
    // the tone's level.
    const int window = kRate / 200;
    std::vector<double> rms;
    double rightPeak = 0;
    for (size_t w = 0; (w + 1) * window <= frames; ++w) {
        double sum = 0;
        for (int i = 0; i < window; ++i) {
            double v = samples[2 * (w * window + i)] / 32768.0;
            sum += v * v;
            rightPeak = std::max(rightPeak, std::fabs(samples[2 * (w * window + i) + 1] / 32768.0));
        }
        rms.push_back(std::sqrt(sum / window));
    }
    const double level = 0.5 / std::sqrt(2.0);
    std::vector<size_t> onsets;
    for (size_t w = 1; w < rms.size(); ++w)
        if (rms[w] > level / 4 && rms[w - 1] <= level / 4)
            onsets.push_back(w);
    ASSERT_GE(onsets.size(), 3u) << "no beat pattern in the recording";
    EXPECT_LT(rightPeak, 0.01); // the tone is on the left channel only

    // Timing: a beat every 500 ms (within two windows). The device's start and a machine under
    // load may glitch a beat; a run of four beats must keep time.
    size_t run = 0, bestRun = 0, bestEnd = 0;
    std::string times;
    for (size_t i = 1; i < onsets.size(); ++i) {
        const double ms = (double)(onsets[i] - onsets[i - 1]) * window * 1000.0 / kRate;
        char text[16];
        std::snprintf(text, sizeof text, " %d", (int)ms);
        times += text;
        run = std::fabs(ms - 500.0) <= 10.0 ? run + 1 : 0;
        if (run > bestRun) {
            bestRun = run;
            bestEnd = i;
        }
    }
    ASSERT_GE(bestRun, 3u) << "intervals (ms):" << times;
    // Level and pitch inside a beat of that run: upward zero crossings over 200 ms.
    const size_t start = (onsets[bestEnd - 1] + 4) * window;
    const size_t length = kRate / 5;
    ASSERT_LT(start + length, frames);
    int crossings = 0;
    double peak = 0;
    for (size_t i = start + 1; i < start + length; ++i) {
        if (samples[2 * (i - 1)] < 0 && samples[2 * i] >= 0)
            ++crossings;
        peak = std::max(peak, std::fabs(samples[2 * i] / 32768.0));
    }
    EXPECT_NEAR(crossings * 5.0, kPitch, 10.0);
    EXPECT_NEAR(peak, 0.5, 0.05);
}
