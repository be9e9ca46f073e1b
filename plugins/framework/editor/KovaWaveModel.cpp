/*
 * Converts between pixels, sample fractions and frames for the waveform view, and guards the
 * sample while it is drawn or replaced. Gestures on the strip change zoom or scroll and then call
 * Derive, which brings both back into range and recomputes spp. Marker gestures keep 0 <= begin <=
 * end <= 1 by clamping each marker against the other. In the hand-off, a loader brackets its
 * change with BeginChange and EndChange, and drawing gives up at once while that lasts.
 */
#include "plugins/framework/editor/KovaWaveModel.h"

#include <algorithm>
#include <cmath>

namespace {

float Clamp01(float v)
{
    return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
}

} // namespace

void KovaWaveGeometry::Derive()
{
    if (width <= 0 || sampleLength <= 0) {
        spp = 1.0;
        return;
    }
    // Written as a negation so that NaN is caught along with zero and negative values.
    if (!(zoom > 0.0f) || !std::isfinite(zoom))
        zoom = 1.0f;
    const double L = sampleLength, w = width;
    spp = L / w / zoom;
    // A pixel never covers less than one frame. A sample of 100 frames in 400 pixels gets spp 1
    // and zoom 0.25, and fills only the first 100 pixels.
    if (spp < 1.0) {
        spp = 1.0;
        zoom = (float)(L / w);
    } else if (w * spp > L) {
        spp = L / w;
        zoom = 1.0f;
    }
    if (!std::isfinite(scroll))
        scroll = 0.0f;
    // Uses the corrected spp, so it must come after the zoom limits. With 48000 frames, 480 pixels
    // and zoom 4, spp is 25 and 12000 frames are visible, so scroll stops at 0.75.
    if (scroll * L + w * spp > L)
        scroll = (float)(1.0 - w * spp / L);
    scroll = Clamp01(scroll);
}

int32_t KovaWaveGeometry::XOf(float fraction) const
{
    double x = ((double)fraction - scroll) * PixelsPerSample();
    // Keeps the conversion to int32_t in range when a marker is far outside a strongly zoomed
    // view.
    x = std::clamp(x, -1.0e6, 1.0e6);
    return (int32_t)x;
}

float KovaWaveGeometry::FractionAt(int32_t x) const
{
    const double g = PixelsPerSample();
    // The inverse of XOf, not limited to 0..1; the marker setters clamp the result.
    return g > 0.0 ? (float)(x / g + scroll) : scroll;
}

int32_t KovaWaveGeometry::FirstFrame() const
{
    int32_t s = (int32_t)((double)sampleLength * scroll);
    return std::clamp(s, 0, std::max(sampleLength, 0));
}

int32_t KovaWaveGeometry::FramesShown() const
{
    int64_t n = (int64_t)(width * spp);
    return (int32_t)std::clamp<int64_t>(n, 0, sampleLength - FirstFrame());
}

int32_t KovaWaveGeometry::ThumbLength() const
{
    if (sampleLength <= 0)
        return 8;
    // This is the track divided by zoom: a 400-pixel track at zoom 4 gives 100. The minimum of 8
    // leaves room for both end caps.
    int32_t t = (int32_t)(spp * TrackLength() * width / sampleLength);
    return std::max(t, 8);
}

int32_t KovaWaveGeometry::ThumbStart() const
{
    return (int32_t)(TrackLength() * scroll + 22);
}

void KovaWaveGeometry::Zoom(bool in)
{
    // Keeps the middle of the view in place: from zoom 1 and scroll 0 the centre is 0.5, and
    // zooming in gives scroll 0.25.
    const float centre = scroll + 0.5f / zoom;
    zoom *= in ? 2.0f : 0.5f;
    scroll = Clamp01(centre - 0.5f / zoom);
    Derive();
}

void KovaWaveGeometry::Step(bool forward)
{
    scroll += (forward ? 1.0f : -1.0f) / (48.0f * zoom);
    scroll = std::max(scroll, 0.0f);
    Derive();
}

void KovaWaveGeometry::Page(bool forward)
{
    scroll += (forward ? 0.125f : -0.125f) / zoom;
    scroll = std::max(scroll, 0.0f);
    Derive();
}

void KovaWaveGeometry::ShowBegin()
{
    scroll = std::max(begin - 0.125f / zoom, 0.0f);
    Derive();
}

void KovaWaveGeometry::DragThumb(int32_t dx)
{
    if (TrackLength() > 0)
        scroll = Clamp01(scroll + (float)dx / (float)TrackLength());
    Derive();
}

KovaWaveGeometry::Grab KovaWaveGeometry::GrabAt(int32_t x) const
{
    const int32_t xb = XOf(begin), xe = XOf(end);
    if (x < xb - 10 || x > xe + 10)
        return Grab::None;
    // Begin is tested first, so it wins where the 10-pixel zones overlap: with markers at 100 and
    // 110, x = 105 grabs begin and x = 112 grabs end.
    if (x < xb + 10)
        return Grab::Begin;
    if (x > xe - 10)
        return Grab::End;
    return Grab::Whole;
}

void KovaWaveGeometry::SetBeginAt(int32_t x)
{
    begin = std::clamp(FractionAt(x), 0.0f, end);
}

void KovaWaveGeometry::SetEndAt(int32_t x)
{
    end = std::clamp(FractionAt(x), begin, 1.0f);
}

void KovaWaveGeometry::Move(Grab grab, int32_t dx)
{
    const double g = PixelsPerSample();
    if (g <= 0.0)
        return;
    const float df = (float)(dx / g);
    switch (grab) {
    case Grab::Begin:
        begin = std::clamp(begin + df, 0.0f, end);
        break;
    case Grab::End:
        end = std::clamp(end + df, begin, 1.0f);
        break;
    case Grab::Whole:
        // A step that would push either marker out is dropped whole, which keeps the selection's
        // length.
        if (begin + df >= 0.0f && end + df <= 1.0f) {
            begin += df;
            end += df;
        }
        break;
    case Grab::None:
        break;
    }
}

// ---------------------------------------------------------------- hand-off
bool KovaSampleHandOff::TryBeginDraw()
{
    if (loading.load(std::memory_order_acquire))
        return false;
    // Never waits. After true the caller must call EndDraw on the same thread, as the mutex
    // belongs to it.
    if (!lock.try_lock())
        return false;
    drawing.store(true, std::memory_order_release);
    return true;
}

void KovaSampleHandOff::EndDraw()
{
    drawing.store(false, std::memory_order_release);
    lock.unlock();
}

void KovaSampleHandOff::BeginChange()
{
    // Raised before waiting for the lock, so new drawings are refused while a running one
    // finishes. Once lock returns, no drawing is reading the old sample.
    loading.store(true, std::memory_order_release);
    lock.lock();
}

void KovaSampleHandOff::EndChange(const int16_t* d, int32_t n, bool s)
{
    data = d;
    length = d ? n : 0;
    stereo = s;
    // A drawing that sees the flag cleared before the unlock still fails at try_lock and has to
    // retry.
    loading.store(false, std::memory_order_release);
    lock.unlock();
}
