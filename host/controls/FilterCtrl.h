// The strip's three-band EQ curve: a marker and a response curve per band (LP, BP, HP) and their
// sum. A left drag moves a band's frequency and gain, a right drag its Q.
#pragma once

#include "host/controls/ComposedPicture.h"
#include "host/controls/Control.h"

#include <vector>

class CInstrument;

class CFilterCtrl : public CControl {
  public:
    CFilterCtrl(HWND hostWnd, void* owner, HDC backDC, int x, int y, int width, int height, int backgroundId);
    ~CFilterCtrl() override;

    void Draw() override;
    void OnMouseDown(int x, int y, std::uint8_t button) override;
    void OnMouseMove(int x, int y) override;
    void OnMouseUp(int x, int y, std::uint8_t button) override;

    // Q factor shown and used for band b at normalised q.
    static double QFactor(int band, double q);
    // Magnitude of band b at the ratio t of frequency to the band's frequency.
    static double Magnitude(int band, double t, double qFactor);
    // Fills bandY (the y of each band's curve per pixel) and response (the summed offsets) for the
    // strip's bands, over the width given at construction.
    void ComputeCurves();
    // The band whose marker is nearest to the point p pixels from the left (the lower on a tie).
    int NearestBand(int p) const;
    // The readout line of the selected band; empty when none.
    void ReadoutText(char* out, int size) const;
    int MarkerX(int band) const;

    CInstrument* instrument = nullptr;
    ComposedPicture picture;
    int pressX = 0;
    int pressY = 0;
    int dragMode = -1;
    int qFromLeft = 0;
    float startValue = 0.0f;
    float startGain = 0.0f;
    std::vector<double> response;
    std::vector<int> bandY[3];
    int selectedBand = -1;

  private:
    void Paint();
    void SetDraggedBand(int band);
};
