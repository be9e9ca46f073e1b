// The pattern detector's view: the detector sound's waveform under a step grid with the second
// curve and the threshold, the pitch of the step under the mouse as a readout, a left click that
// adds that pitch as a note, and right-button drags that slide the sound against the grid or
// change the tempo. The picture is worked out here as lines and points; win/ draws them.
#pragma once

#include "host/controls/Control.h"

#include <cstdint>
#include <vector>

class CInstrument;

// What the view draws, in picture coordinates (row 0 is the view's row topMargin).
struct DetectorPoint {
    int x;
    int y;
};
struct DetectorLine {
    int x1, y1, x2, y2;
    COLORREF colour;
};
struct DetectorLabel {
    int x;
    char text[16];
};
struct DetectorPicture {
    int left = 0, right = 0, bottom = 0; // the grid rectangle (top 0)
    std::vector<DetectorLine> grid;      // value, step, beat and bar lines, in drawing order
    std::vector<DetectorLabel> labels;   // bar labels, text box (x + 2, 0)-(x + 42, 10)
    std::vector<DetectorPoint> wave;     // waveform polyline (pen 0xFF8080); empty without sound
    std::vector<DetectorPoint> curve;    // curve polyline (white); empty without sound
    std::vector<DetectorLine> marks;     // centre and threshold lines, drawn last
};

// The sound and the song values the view reads (from the engine, or given by a test).
struct DetectorSound {
    const float* wave = nullptr;
    const float* curve = nullptr;
    int32_t length = 0;
    int32_t offset = 0;
    float threshold = 0.0f;
    float sampleRate = 44100.0f;
    float tempo = 120.0f;
    int32_t stepsPerBeat = 4;
    int32_t beatsPerBar = 4;
    // Samples per step: trunc(rate * 60 / steps per beat / tempo); 0 when the values give none.
    int32_t SamplesPerStep() const;
};
// The engine's detector sound and song values (an empty sound when there is no engine).
DetectorSound EngineDetectorSound();

// The grid, labels, waveform, curve and marks of the view for the first step shown.
void BuildDetectorPicture(const DetectorSound& sound, int first, int width, int height, int leftMargin,
                          int topMargin, int bottomMargin, int pixelsPerStep, DetectorPicture& out);

// Semitones above C1 of the step's tone: rises over the step's samples (above 0.01 after being
// below 0.005) give two per period. Negative when the step lies outside the sound or holds fewer
// than two rises.
int DetectorPitch(const DetectorSound& sound, int step);

class CDetectorCtrl : public CControl {
  public:
    CDetectorCtrl(HWND hostWnd, void* owner, HDC backDC, int x, int y, int width, int height);
    ~CDetectorCtrl() override;

    void Draw() override;
    void OnMouseMove(int x, int y) override;
    void OnMouseDown(int x, int y, std::uint8_t button) override;
    void OnMouseUp(int x, int y, std::uint8_t button) override;
    void OnSize(int cx, int cy) override;

    void Paint(bool blit);
    void DrawGrid(int first);
    // The pitch under a point (semitones above C1), negative when none; the outs may be null.
    int HitTest(int x, int y, int* step, int* velocity = nullptr, int* length = nullptr);
    void ShowReadout(int x, int y);

    SkinImage grid; // the picture, as large as the screen
    HFONT labelFont = nullptr;
    InfoCallback onReadout = nullptr;
    CInstrument* instrument = nullptr;
    int dragMode = -1; // -1 idle, 0 slide the sound, 1 tempo
    int lastX = 0;
    int leftMargin = 0;
    int topMargin = 10;
    int bottomMargin = 2;
    int rightMargin = 10;
    int firstStep = 0;
    int pixelsPerStep = 24;

  private:
    // The picture and the font (win/), and their release.
    void CreatePicture();
    void FreePicture();
    int Zoom() const { return pixelsPerStep > 0 ? pixelsPerStep : 1; }
};
