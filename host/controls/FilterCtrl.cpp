/*
 * Shows and edits the normalised frequency, Q and gain of three EQ bands, which stay in the
 * instrument and are written there directly. A press picks the nearest band and stores its
 * starting values, moves apply the distance from the press to them, and release sets the drag mode
 * and selected band back to -1. Draw recomputes the curves from the instrument before painting.
 */
#include "host/controls/FilterCtrl.h"

#include "common/BoundedText.h"
#include "host/controls/ControlPlatform.h"
#include "host/model/Instrument.h"

#include <cmath>

CFilterCtrl::CFilterCtrl(HWND hostWnd_, void* owner_, HDC backDC_, int x, int y, int width_, int height_,
                         int backgroundId)
    : CControl(hostWnd_, owner_, backDC_, x, y, width_, height_, nullptr),
      picture(backDC_, width_, height_, backgroundId, 8)
{
    int w = width > 0 ? width : 0;
    response.assign((size_t)w, 0.0);
    for (std::vector<int>& b : bandY)
        b.assign((size_t)w, 0);
}

CFilterCtrl::~CFilterCtrl() = default;

// Geometric in q: the middle band runs from 0.2 to 5, the other two from 0.2 to 1.4.
double CFilterCtrl::QFactor(int band, double q)
{
    return 0.2 * std::pow(band == 1 ? 25.0 : 7.0, q);
}

double CFilterCtrl::Magnitude(int band, double t, double qf)
{
    // At t = 1 the root is 1 / qf, so the middle band gives 1 and the outer ones give qf.
    double d = std::sqrt((1.0 - t * t) * (1.0 - t * t) + (t / qf) * (t / qf));
    if (d <= 0.0)
        return 0.0;
    if (band == 0)
        return 1.0 / d;
    if (band == 1)
        return (t / qf) / d;
    return t * t / d;
}

int CFilterCtrl::MarkerX(int band) const
{
    if (!instrument)
        return 0;
    return (int)(instrument->eqFreq[band] * (float)(width - 1));
}

void CFilterCtrl::ComputeCurves()
{
    if (!instrument)
        return;
    // Keeps the loops inside the buffers, which were sized in the constructor and do not follow a
    // later width.
    int w = (int)response.size();
    if (width < w)
        w = width;
    int half = height / 2;
    double r = std::exp(std::log(800.0) / (double)(width > 0 ? width : 1) * 0.5);
    for (double& v : response)
        v = 0.0;
    for (int b = 0; b < 3; ++b) {
        double xb = (double)instrument->eqFreq[b] * (double)(width - 1);
        double qf = QFactor(b, instrument->eqQ[b]);
        double g = instrument->eqGain[b];
        // The ratio at pixel 0; multiplied by r per pixel, it reaches 1 at xb, the band's own
        // position.
        double t = std::pow(r, -xb);
        for (int i = 0; i < w; ++i, t *= r) {
            // y grows downwards, so the gain is negated: gain 0.5, magnitude 1 and height 100 give
            // -25. bandY adds the centre line, response does not.
            double offset = -g * Magnitude(b, t, qf) * (double)half;
            response[(size_t)i] += offset;
            bandY[b][(size_t)i] = (int)(offset + (double)half);
        }
    }
}

int CFilterCtrl::NearestBand(int p) const
{
    if (!instrument)
        return -1;
    int best = 0;
    double bestD = -1.0;
    for (int b = 0; b < 3; ++b) {
        double d = (double)p - (double)instrument->eqFreq[b] * (double)(width - 1);
        d *= d;
        if (bestD < 0.0 || d < bestD) {
            bestD = d;
            best = b;
        }
    }
    return best;
}

void CFilterCtrl::ReadoutText(char* out, int size) const
{
    if (size <= 0)
        return;
    out[0] = 0;
    int b = selectedBand;
    if (!instrument || b < 0 || b > 2)
        return;
    FormatText(out, (size_t)size, "%iHz    %.2f     %.2fdB", (int)(20.0 * std::pow(800.0, instrument->eqFreq[b])),
               QFactor(b, instrument->eqQ[b]), 20.0 * instrument->eqGain[b]);
}

void CFilterCtrl::Draw()
{
    if (!instrument)
        return;
    ComputeCurves();
    Paint();
}

void CFilterCtrl::SetDraggedBand(int band)
{
    if (instrument)
        instrument->draggedEqBand = band;
}

void CFilterCtrl::OnMouseDown(int x, int y, std::uint8_t button)
{
    if (!instrument)
        return;
    ControlSetCapture(hostWnd);
    int p = x - absX;
    int b = NearestBand(p);
    selectedBand = b;
    if (button == 1) {
        dragMode = 1;
        startValue = instrument->eqQ[b];
        // The side is fixed at the press; from either side, dragging toward the marker raises Q.
        qFromLeft = p < MarkerX(b) ? 1 : 0;
    } else {
        dragMode = 0;
        startValue = instrument->eqFreq[b];
        startGain = instrument->eqGain[b];
    }
    pressX = p;
    pressY = y - absY;
    SetDraggedBand(b);
    Update(true, true);
}

void CFilterCtrl::OnMouseMove(int x, int y)
{
    ControlSetCursor(ControlCursor::Hand);
    int b = selectedBand;
    if (!instrument || dragMode < 0 || b < 0 || b > 2 || width <= 0 || height <= 0)
        return;
    auto clamp = [](float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); };
    float dx = (float)((x - absX) - pressX), dy = (float)((y - absY) - pressY);
    if (dragMode == 0) {
        instrument->eqFreq[b] = clamp(startValue + dx / (float)width, 0.0f, 1.0f);
        // Twice the distance over the height matches the curve's scale, where a gain of 1 spans
        // half the height: 25 up in 100 adds 0.5.
        instrument->eqGain[b] = clamp(startGain - 2.0f * dy / (float)height, -1.0f, 1.0f);
    } else {
        float q = qFromLeft ? startValue + dx / (float)width : startValue - dx / (float)width;
        instrument->eqQ[b] = clamp(q, 0.0f, 1.0f);
    }
    SetDraggedBand(b);
    Update(true, true);
}

void CFilterCtrl::OnMouseUp(int, int, std::uint8_t)
{
    // A mode of -1 makes OnMouseMove return early, so moves after the release change nothing.
    dragMode = -1;
    selectedBand = -1;
    SetDraggedBand(-1);
    ControlReleaseCapture();
    Redraw(true);
}
