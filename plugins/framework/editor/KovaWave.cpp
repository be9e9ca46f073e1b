/*
 * Draws a sample's outline with its selection, scroll strip and play cursor, and turns mouse
 * gestures into changes of the geometry. The outline is kept in waveBuffer and rebuilt only when
 * renderPending is set or the sample's length has changed; each full draw composes it with the
 * selection and cursor in viewBuffer and copies that to the screen. Sample data is read only
 * between TryBeginDraw and EndDraw, and a refused lock leaves the work for a later draw. Strip
 * gestures rebuild the outline, while marker gestures only mark the view dirty and notify the
 * listener.
 */
#include "plugins/framework/editor/KovaWave.h"

#include <algorithm>

namespace {

const CColor kViewGrey{64, 64, 64, 255};
const CColor kLineGrey{128, 128, 128, 255};
const CColor kSelection{70, 70, 255, 255};
const CColor kStripGrey{72, 72, 72, 255};
const CColor kCursorYellow{255, 255, 0, 255};

constexpr int32_t kAnyButton = kLButton | kMButton | kRButton;

} // namespace

CKovaWave::CKovaWave(const CRect& size, CControlListener* listener, int32_t tag, KovaSampleHandOff* src)
    : CKovaControl(size, listener, tag, nullptr), source(src)
{
    geometry.width = size.width();
    geometry.height = size.height();
    // The two offscreen buffers stay null here, because they are built on parentFrame and are made
    // when first drawn.
    scrollButtons = new CBitmap(kScrollButtonsBitmap);
    thumbBitmap = new CBitmap(kThumbBitmap);
    zoomButtons = new CBitmap(kZoomButtonsBitmap);
}

CKovaWave::~CKovaWave()
{
    delete viewBuffer;
    delete waveBuffer;
    // The bitmaps are reference counted, so they are released with forget, not deleted.
    scrollButtons->forget();
    thumbBitmap->forget();
    zoomButtons->forget();
}

void CKovaWave::SetMarkers(float b, float e)
{
    b = std::clamp(b, 0.0f, 1.0f);
    e = std::clamp(e, 0.0f, 1.0f);
    if (b != geometry.begin || e != geometry.end) {
        geometry.begin = b;
        // Begin wins over an end that lies before it: (0.6, 0.4) gives 0.6 for both, so end is
        // never below begin.
        geometry.end = std::max(b, e);
        setDirty(true);
    }
}

void CKovaWave::SetPlayCursor(int32_t frame)
{
    // exchange returns the previous frame, so a cursor that stands still causes no redraw.
    if (playCursor.exchange(frame, std::memory_order_relaxed) != frame)
        setDirty(true);
}

void CKovaWave::ResetZoom()
{
    geometry.zoom = 1.0f;
    geometry.scroll = 0.0f;
    renderPending = true;
    setDirty(true);
}

void CKovaWave::RenderWaveform()
{
    // Set before the early returns, so that an outline that cannot be made now is made by the next
    // draw that gets the lock.
    renderPending = true;
    if (!source || !parentFrame)
        return;
    if (!source->TryBeginDraw()) {
        setDirty(true);
        return;
    }
    RenderLocked();
    source->EndDraw();
    setDirty(true);
}

// Called with the sample locked.
void CKovaWave::RenderLocked()
{
    renderPending = false;
    const CCoord w = size.width(), h = size.height();
    if (!waveBuffer)
        waveBuffer = new COffscreenContext(parentFrame, w, h, kBlackCColor);
    waveBuffer->setFillColor(kBlackCColor);
    waveBuffer->fillRect(CRect(-2, -2, w + 2, h + 2));
    // Set to zero when there is no sample, which also makes mouse ignore clicks.
    geometry.sampleLength = source->data ? source->length : 0;
    if (geometry.sampleLength <= 0)
        return;
    geometry.Derive();
    const int32_t hh = geometry.WaveHeight();
    const double mid = hh / 2;
    waveBuffer->setFrameColor(kLineGrey);
    waveBuffer->drawLine(CPoint(0, (CCoord)mid), CPoint(w, (CCoord)mid));
    const int16_t* d = source->data;
    // Stereo data is interleaved and only its first channel is outlined; lengths and positions
    // count frames, so each index is multiplied by step.
    const int step = source->stereo ? 2 : 1;
    const int32_t s = geometry.FirstFrame();
    const int32_t n = geometry.FramesShown();
    if (n <= 0 || s >= geometry.sampleLength)
        return;
    auto y = [&](double v) { return (CCoord)(mid + mid * v); };
    waveBuffer->moveTo(CPoint(0, y(d[(size_t)s * step] / 32768.0)));
    double hi = -1.0, lo = 1.0;
    int32_t column = 0;
    for (int32_t i = 0; i < n; ++i) {
        const double v = d[(size_t)(s + i) * step] / 32768.0;
        hi = std::max(hi, v);
        lo = std::min(lo, v);
        // Derive keeps spp at 1 or more, so x grows by at most one per frame and column++ keeps up
        // with it. With spp 4, frame 4 gives x = 1 and closes column 0 with the extremes of frames
        // 0 to 4.
        const int32_t x = (int32_t)(i / geometry.spp);
        if (x != column) {
            waveBuffer->lineTo(CPoint(column, y(hi)));
            waveBuffer->lineTo(CPoint(column, y(lo)));
            column++;
            hi = -1.0;
            lo = 1.0;
        }
    }
}

void CKovaWave::DrawStrip(COffscreenContext* b)
{
    const CCoord w = size.width(), hh = geometry.WaveHeight();
    b->setFillColor(kStripGrey);
    b->fillRect(CRect(0, hh, w, hh + 6));
    const CCoord top = hh + 4, bottom = hh + 22;
    scrollButtons->draw(b, CRect(0, top, 20, bottom), CPoint(0, 0));
    scrollButtons->draw(b, CRect(w - 64, top, w - 44, bottom), CPoint(40, 0));
    zoomButtons->draw(b, CRect(w - 42, top, w - 22, bottom), CPoint(0, 0));
    zoomButtons->draw(b, CRect(w - 20, top, w, bottom), CPoint(40, 0));
    const CCoord t = geometry.ThumbLength(), x0 = geometry.ThumbStart();
    thumbBitmap->draw(b, CRect(x0, top, x0 + 4, bottom), CPoint(60, 0));
    CCoord x = x0 + 4;
    // The thumb is a 4-pixel left cap, a body tiled in pieces of up to 52 pixels, and a 4-pixel
    // right cap. A length of 120 gives 4 + (52 + 52 + 8) + 4.
    const CCoord bodyEnd = x0 + std::max<CCoord>(t - 4, 4);
    while (x < bodyEnd) {
        const CCoord piece = std::min<CCoord>(52, bodyEnd - x);
        thumbBitmap->draw(b, CRect(x, top, x + piece, bottom), CPoint(64, 0));
        x += piece;
    }
    thumbBitmap->draw(b, CRect(bodyEnd, top, bodyEnd + 4, bottom), CPoint(116, 0));
}

void CKovaWave::FollowCursor()
{
    const int32_t cursor = PlayCursor();
    if (!follow || cursor < 0 || geometry.sampleLength <= 0)
        return;
    const int32_t first = geometry.FirstFrame();
    if (cursor >= first && cursor < first + geometry.FramesShown())
        return;
    // Puts the cursor at the left edge; near the end of the sample, Derive pulls the scroll back
    // during the render that follows.
    geometry.scroll = std::clamp((float)cursor / (float)geometry.sampleLength, 0.0f, 1.0f);
    renderPending = true;
}

void CKovaWave::draw(CDrawContext* context)
{
    const CCoord w = size.width(), h = size.height();
    if (!source || !source->TryBeginDraw()) {
        // The sample is being changed: the last image stays; drawn again at the next idle.
        if (viewBuffer)
            viewBuffer->copyFrom(context, size);
        return;
    }
    if (!viewBuffer)
        viewBuffer = new COffscreenContext(parentFrame, w, h, kViewGrey);
    // Must come before the test below, since it may move the scroll and ask for a new outline.
    FollowCursor();
    // RenderLocked is called directly because the lock is already held and is not recursive. Only
    // a change of length is noticed here, so new data of the same length needs a call to
    // RenderWaveform.
    if (renderPending || !waveBuffer || geometry.sampleLength != (source->data ? source->length : 0))
        RenderLocked();
    viewBuffer->setFillColor(kViewGrey);
    viewBuffer->fillRect(CRect(0, 0, w, h));
    if (source->data && source->length > 0) {
        const CCoord hh = geometry.WaveHeight();
        // The markers may lie outside the part shown, so the selection is cut to the view.
        const CCoord xb = std::max<CCoord>(0, geometry.XOf(geometry.begin));
        const CCoord xe = std::min<CCoord>(w, geometry.XOf(geometry.end));
        if (xe > xb) {
            viewBuffer->setFillColor(kSelection);
            viewBuffer->fillRect(CRect(xb, 0, xe, hh));
        }
        // XOR with black changes nothing, so the buffer's background lets grey and selection
        // through, while the line colour flips a bit: 128 over 64 gives 192, and over 70 gives
        // 198.
        viewBuffer->setDrawMode(kXorMode);
        waveBuffer->copyFrom(viewBuffer, CRect(0, 0, w, hh));
        viewBuffer->setDrawMode(kCopyMode);
        DrawStrip(viewBuffer);
        const int32_t cursor = PlayCursor();
        if (cursor >= 0) {
            // The cursor's distance in frames from the left edge, divided by frames per pixel.
            const double p = (cursor - geometry.sampleLength * (double)geometry.scroll) / geometry.spp;
            if (p >= 0 && p < w) {
                viewBuffer->setFrameColor(kCursorYellow);
                viewBuffer->drawLine(CPoint((CCoord)p, 0), CPoint((CCoord)p, hh));
            }
        }
    }
    source->EndDraw();
    viewBuffer->copyFrom(context, size);
    setDirty(false);
}

void CKovaWave::mouse(CDrawContext* context, CPoint& where, int32_t buttons)
{
    if (geometry.sampleLength <= 0 || !(buttons & kAnyButton))
        return;
    const CCoord w = size.width(), hh = geometry.WaveHeight();
    CPoint p(where.x - size.left, where.y - size.top);
    if (p.y > hh) {
        // The tests run from the right edge inwards and each relies on those before it: zoom in,
        // zoom out, step forward, then step back at the far left. What remains is the track.
        if (p.x > w - 42) {
            geometry.Zoom(p.x > w - 20);
        } else if (p.x > w - 62) {
            geometry.Step(true);
        } else if (p.x < 22) {
            geometry.Step(false);
        } else if (buttons & kRButton) {
            geometry.ShowBegin();
        } else if (p.x < geometry.ThumbStart()) {
            geometry.Page(false);
        } else if (p.x > geometry.ThumbStart() + geometry.ThumbLength()) {
            geometry.Page(true);
        } else {
            CPoint last = where;
            // The drag is followed inside this call until the buttons are released; doIdleStuff
            // keeps idle work running meanwhile.
            while (context->getMouseButtons() & kAnyButton) {
                CPoint now;
                context->getMouseLocation(now);
                if (now.x != last.x) {
                    geometry.DragThumb(now.x - last.x);
                    RenderWaveform();
                    setDirty(true);
                }
                last = now;
                doIdleStuff();
            }
        }
        RenderWaveform();
        setDirty(true);
        return;
    }
    if (buttons & kRButton) {
        BeginEditMapped();
        // The right button alone places the end marker; with the left button held too, it places
        // the begin marker.
        if (buttons & kLButton)
            geometry.SetBeginAt(p.x);
        else
            geometry.SetEndAt(p.x);
        setDirty(true);
        notify(context);
        EndEditMapped();
        return;
    }
    if (!(buttons & kLButton))
        return;
    const KovaWaveGeometry::Grab grab = geometry.GrabAt(p.x);
    // Leaves before BeginEditMapped, so that each begun edit reaches its EndEditMapped.
    if (grab == KovaWaveGeometry::Grab::None)
        return;
    setCursor(grab == KovaWaveGeometry::Grab::Whole ? kCursorSizeAll : kCursorHSize);
    BeginEditMapped();
    CPoint last = where;
    while (true) {
        const int32_t now = context->getMouseButtons();
        if (!(now & kAnyButton))
            break;
        CPoint at;
        context->getMouseLocation(at);
        // Pressing the right button during a drag puts the begin marker under the pointer and
        // finishes the gesture; break still leads to EndEditMapped and the default cursor.
        if (now & kRButton) {
            geometry.SetBeginAt(at.x - size.left);
            setDirty(true);
            notify(context);
            break;
        }
        if (at.x != last.x) {
            // Move takes the step since the last poll, not since the click, which is why last is
            // updated on each turn.
            geometry.Move(grab, at.x - last.x);
            setDirty(true);
            notify(context);
        }
        last = at;
        doIdleStuff();
    }
    EndEditMapped();
    setCursor(kCursorDefault);
}
