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
#include "host/engine/Plugin.h"
#include "host/model/Instrument.h"
#include "host/engine/win/Settings.h"
#include "tests/audio/win/CaptureFile.h"

namespace {

constexpr int kRate = 44100;
constexpr double kPitch = 880.0;    // key 81
constexpr double kBeatMs = 1000.0;  // notes on steps 0 and 8 at 120 bpm, 4 steps a beat

std::string TestSynthPath()
{
    char exe[MAX_PATH] = "";
    GetModuleFileNameA(nullptr, exe, MAX_PATH);
    std::string path = exe;
    return path.substr(0, path.find_last_of("\\/") + 1) + "kt_synth.dll";
}

} // namespace

// The test synth (a sine at the held note) plays a pattern through the block render: notes of
// key 81 on steps 0 and 8 of a 16-step pattern, four steps long, looped.
TEST(WaveOutCapture, Play)
{
    SettingsWriteString("AudioSettings", "OutputDevice", "");
    SettingsWriteString("AudioSettings", "MidiInDevice", "OFF");
    SettingsWriteInt("AudioSettings", "SampleRate", kRate);
    SettingsWriteInt("AudioSettings", "BufferSize", 1024);
    static CAudio audio; // the worker thread lives until the process ends
    SetAudio(&audio);
    audio.AllocateOutputBus();
    audio.CreateMasterParams();
    audio.songMode = 0.0f;
    audio.tempo = 120.0f;

    CInstrument* strip = new CInstrument;
    ASSERT_TRUE(strip->plugin->Load(TestSynthPath().c_str(), kPluginKindInstrument)) << TestSynthPath();
    strip->plugin->SetParameter(1, 0.5f); // the synth's level
    CPattern* pattern = strip->PatternAt(0);
    ASSERT_NE(pattern, nullptr);
    pattern->stepCount = 16;
    pattern->AddNote(0.0f, 4.0f, 81, 100);
    pattern->AddNote(8.0f, 4.0f, 81, 100);
    strip->playingPattern = strip->selectedPattern = 0;
    strip->currentStep = strip->restartStep = 0; // the transport's stop state: start at step 0
    audio.instruments.push_back(strip);
    audio.playing = 1.0f;

    audio.Start();
    ASSERT_NE(audio.waveOut, nullptr);
    EXPECT_EQ(audio.running, 1);
    EXPECT_EQ(audio.blockSize, 1024);
    EXPECT_EQ(audio.sampleRate, kRate);
    // The five buffers first play their 16384 frames of silence each (1.9 s), then the blocks:
    // ten notes, so that a note a busy machine glitched still leaves four in time.
    Sleep(12000);
    EXPECT_GT((int)audio.blockSerial.load(), kRate * 3 / 1024); // blocks rendered
    audio.CloseDevice();
}

TEST(WaveOutCapture, Analyze)
{
    std::vector<int16_t> samples;
    ASSERT_NO_FATAL_FAILURE(capturetest::ReadCapture(samples));
    const size_t frames = samples.size() / 2;
    ASSERT_GT(frames, (size_t)kRate) << "the recording holds less than a second";

    // Envelope of the left channel in 5 ms windows.
    const int window = kRate / 200;
    std::vector<double> rms;
    double leftPeak = 0, rightPeak = 0;
    for (size_t w = 0; (w + 1) * window <= frames; ++w) {
        double sum = 0;
        for (int i = 0; i < window; ++i) {
            double v = samples[2 * (w * window + i)] / 32768.0;
            sum += v * v;
            leftPeak = std::max(leftPeak, std::fabs(v));
            rightPeak = std::max(rightPeak, std::fabs(samples[2 * (w * window + i) + 1] / 32768.0));
        }
        rms.push_back(std::sqrt(sum / window));
    }
    // Onsets where the envelope rises through a quarter of the tone's level.
    ASSERT_GT(leftPeak, 0.02) << "nothing was heard";
    const double level = leftPeak / std::sqrt(2.0);
    std::vector<size_t> onsets;
    for (size_t w = 1; w < rms.size(); ++w)
        if (rms[w] > level / 4 && rms[w - 1] <= level / 4)
            onsets.push_back(w);
    ASSERT_GE(onsets.size(), 3u) << "no beat pattern in the recording";
    EXPECT_NEAR(rightPeak, leftPeak, 0.1 * leftPeak); // a centred strip

    // Timing: a note every second. The synth starts a note at the start of the block its event
    // falls in (a block is 23 ms); the device's start and a machine under load may glitch a
    // note, so a run of four notes must keep time.
    size_t run = 0, bestRun = 0, bestEnd = 0;
    std::string times;
    for (size_t i = 1; i < onsets.size(); ++i) {
        const double ms = (double)(onsets[i] - onsets[i - 1]) * window * 1000.0 / kRate;
        char text[16];
        std::snprintf(text, sizeof text, " %d", (int)ms);
        times += text;
        run = std::fabs(ms - kBeatMs) <= 30.0 ? run + 1 : 0;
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
    EXPECT_GT(peak, 0.5 * leftPeak);
}
