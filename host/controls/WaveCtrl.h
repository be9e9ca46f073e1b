// A strip's loop view for the loop-player plug-in: the bar and beat grid of the current pattern's
// loop, its region and envelope. It works out the pattern's step count and the strip's current
// step from the plug-in's exported loop data. Left click toggles the plug-in's editor, right click
// plays the selected pattern from the clicked place.
#pragma once

#include "host/controls/ComposedPicture.h"
#include "host/controls/Control.h"

#include <string>
#include <vector>

class CInstrument;

// What the loop data of one pattern gives the view; everything comes from another module and is
// checked before use.
struct WaveView {
    enum State { kNothing, kBackgroundOnly, kLoop } state = kNothing;
    float stepFraction = 1.0f;
    int stepCount = -1;   // -1: leave the pattern's count as it is
    int currentStep = -1; // -1: leave the strip's step as it is
    float begin = 0.0f;   // region, fractions of the sample
    float end = 0.0f;
    struct Line {
        int x;
        bool bar;
        std::string label; // empty: no label
    };
    std::vector<Line> lines;
};

struct WaveData {
    const float* begin = nullptr;    // six arrays of 16: A, B, T, C, F, M
    const void* infos = nullptr;     // {first record, end} pointer pair of 268-byte records
    const double* counter = nullptr; // 16 play positions in frames
    const int* number = nullptr;     // 16 sample indices, negative none
};

struct WaveTiming {
    int sampleRate = 44100;
    int stepsPerBeat = 4;
    int beatsPerBar = 4;
    float tempo = 120.0f;
};

// The view of pattern p over w pixels.
WaveView ComputeWaveView(const WaveData& data, int p, const WaveTiming& timing, int w);

class CWaveCtrl : public CControl {
  public:
    static const int kRecordSize = 268;
    static const int kLengthOffset = 260;
    static const int kMaxSteps = 16384;

    CWaveCtrl(HWND hostWnd, void* owner, HDC backDC, int x, int y, int width, int height, int backgroundId);
    ~CWaveCtrl() override;

    void Draw() override;
    void OnMouseDown(int x, int y, std::uint8_t button) override;
    void OnMouseMove(int x, int y) override;

    // The pattern the view shows: the playing one while the transport plays, else the selected one.
    int ShownPattern() const;
    // Works the view out and writes the step count and current step it gives into the strip.
    WaveView Compute();

    CInstrument* instrument = nullptr;
    ComposedPicture picture;
    float stepFraction = 1.0f;
    std::vector<float> upperEnvelope;
    std::vector<float> lowerEnvelope;

  private:
    void Paint(const WaveView& view);
};
