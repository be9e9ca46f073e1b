/*
 * Draws the editor's controls and turns mouse gestures on them into parameter edits. A mouse
 * handler opens an edit, sets the value, notifies the listener and closes the edit; those that
 * follow a drag or wait for a release poll the buttons in a loop of their own and call doIdleStuff
 * on each pass. BeginEditMapped and EndEditMapped translate the control's tag to a parameter index
 * and must come in pairs. Most state, such as pressed, held or dragStage, is set before notify so
 * that the listener can read it during the call.
 */
#include "plugins/framework/editor/KovaControls.h"

#include "common/BoundedText.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace {

constexpr int32_t kAnyButton = kLButton | kMButton | kRButton;

const CColor kCaptionGrey{160, 160, 160, 255};

// Blocks until every button in mask is up. The idle call in the loop lets the editor go on working
// meanwhile.
void WaitForRelease(CView* view, CDrawContext* context, int32_t mask)
{
    while (context->getMouseButtons() & mask)
        view->doIdleStuff();
}

void DrawBitmap(CView* view, CBitmap* bitmap, CDrawContext* context, const CRect& rect, const CPoint& offset)
{
    if (!bitmap)
        return;
    if (view->getTransparency())
        bitmap->drawTransparent(context, rect, offset);
    else
        bitmap->draw(context, rect, offset);
}

// The text is emptied first, so a formatter that writes nothing leaves an empty string and not
// stack contents.
void ValueText(char* text, KovaFormatter formatter, float value)
{
    text[0] = 0;
    if (formatter)
        formatter(text, value);
    else
        FormatValue(text, value);
}

} // namespace

// ================================================================= CKovaControl
CKovaControl::CKovaControl(const CRect& size, CControlListener* listener, int32_t tag, CBitmap* background)
    : CControl(size, listener, tag, background), tagMap(&TagToParameter)
{
    setWantsFocus(true);
}

// An installed tagMapper takes precedence over the tagMap function. With neither, the result is
// -1, which means no parameter.
int32_t CKovaControl::MappedTag() const
{
    if (tagMapper)
        return tagMapper->MapTag(getTag());
    return tagMap ? tagMap(getTag()) : -1;
}

void CKovaControl::BeginEditMapped()
{
    int32_t t = getTag();
    int32_t p = MappedTag();
    if (p < 0)
        return;
    // beginEdit reports the control's current tag, so the parameter index stands in for it during
    // the call. The old tag must come back at once, because notify runs with the control's own
    // tag.
    setTag(p);
    beginEdit();
    setTag(t);
}

void CKovaControl::EndEditMapped()
{
    int32_t t = getTag();
    int32_t p = MappedTag();
    if (p < 0)
        return;
    setTag(p);
    endEdit();
    setTag(t);
}

// ================================================================= CKovaKnob
CKovaKnob::CKovaKnob(const CRect& size, CControlListener* listener, int32_t tag, CBitmap* background,
                     const char* text, const CColor& pointer)
    : CKovaControl(size, listener, tag, background), pointerColour(pointer)
{
    // A given caption is borrowed: it must outlive the knob and, being cast from const, must not
    // be written through. Without one the knob owns a zeroed buffer of 512 chars, and ownsCaption
    // tells the destructor to free it.
    if (text) {
        caption = const_cast<char*>(text);
    } else {
        caption = new char[512]();
        ownsCaption = true;
    }
}

CKovaKnob::~CKovaKnob()
{
    if (ownsCaption)
        delete[] caption;
}

void CKovaKnob::draw(CDrawContext* context)
{
    if (!vectorDrawn) {
        context->setFillColor(pointerColour);
        context->fillRect(size);
        setDirty(false);
        return;
    }
    const float value = getValue();
    // Height of the caption strip: a knob 57 high gives 57 / 3 - 8 = 11. The bitmap starts below
    // that strip, and the value text takes the bottom a + 1 rows.
    const CCoord a = size.height() / 3 - 8;
    DrawBitmap(this, background, context, CRect(size.left, size.top + a, size.right, size.bottom), CPoint(0, 0));

    dragAngle = (float)KnobDragAngle(value, minimum, maximum, bipolar, centre);
    // The pointer has its own angle, which leaves out the dead zone, whereas the drag angle spans
    // 0 to 2 pi. Since y grows downwards, a growing angle turns clockwise. The line runs from
    // radius 8 to radius 14 about the centre.
    double u = KnobPointerAngle(value, minimum, maximum, deadAngle);
    double cx = size.left + size.width() / 2;
    double cy = size.top + size.height() / 2;
    double cu = std::cos(u), su = std::sin(u);
    context->setFrameColor(pointerColour);
    context->setLineWidth(2);
    context->setAntialias(true);
    context->drawLine(CPoint((CCoord)std::lround(cx + 8.0 * cu), (CCoord)std::lround(cy + 8.0 * su)),
                      CPoint((CCoord)std::lround(cx + 14.0 * cu), (CCoord)std::lround(cy + 14.0 * su)));
    context->setAntialias(false);
    context->setLineWidth(1);

    context->setFont("Arial", 9);
    if (caption && caption[0]) {
        context->setFontColor(kCaptionGrey);
        context->drawString(caption, CRect(size.left, size.top, size.right, size.top + a), false, kCenterText);
    }
    char text[kKovaValueTextSize];
    ValueText(text, formatter, value);
    context->setFontColor(valueTextColour);
    context->drawString(text, CRect(size.left, size.bottom - a - 1, size.right, size.bottom), false, kCenterText);
    setDirty(false);
}

void CKovaKnob::mouse(CDrawContext* context, CPoint& where, int32_t buttons)
{
    if (!(buttons & kLButton))
        return;
    const CPoint c(size.left + size.width() / 2, size.top + size.height() / 2);
    CPoint q(where.x - c.x, where.y - c.y);
    setCursor(kCursorHand);
    // The press position picks the mode for the whole drag: closer than 8 pixels to the centre (8
    // * 8 = 64) moves vertically, farther out turns the knob.
    const bool verticalMode = q.x * q.x + q.y * q.y < 64;
    if (verticalMode)
        setCursor(kCursorVSize);
    BeginEditMapped();
    // The drag accumulates in this local angle and the value is derived from it, so rounding in
    // the value doesn't feed back into the movement.
    double angle = KnobDragAngle(getValue(), minimum, maximum, bipolar, centre);
    while (context->getMouseButtons() & kLButton) {
        CPoint m;
        context->getMouseLocation(m);
        CPoint p(m.x - c.x, m.y - c.y);
        if (p != q) {
            // Moving up raises the value by 0.05 radians a pixel, so the full range of 2 pi takes
            // about 126 pixels.
            double d = (q.y - p.y) * 0.05;
            if (!verticalMode) {
                // Cross product over dot product is the tangent of the turn from q to p, positive
                // when clockwise. The factor pi / (pi - deadAngle) lets a turn of 2 pi less twice
                // the dead angle cover the full drag range. A zero dot product would divide by
                // zero, so the vertical step stays in use then.
                double dot = (double)p.x * q.x + (double)p.y * q.y;
                if (dot != 0.0)
                    d = std::atan(((double)p.y * q.x - (double)p.x * q.y) / dot) * kKovaPi / (kKovaPi - deadAngle);
            }
            // Movement past an end is discarded, so turning back takes effect at once.
            angle = std::clamp(angle + d, 0.0, 2.0 * kKovaPi);
            setValue(KnobValueFromAngle(angle, minimum, maximum, bipolar, centre));
            q = p;
            if (isDirty())
                notify(context);
        }
        doIdleStuff();
    }
    EndEditMapped();
    setCursor(kCursorDefault);
}

// ================================================================= CKovaFader
CKovaFader::CKovaFader(const CRect& size, CControlListener* listener, int32_t tag, CBitmap* handle,
                       const CColor& frame)
    : CKovaControl(size, listener, tag, handle), frameColour(frame)
{
}

void CKovaFader::draw(CDrawContext* context)
{
    // The background bitmap is the handle. Without it the fader draws nothing and mouse ignores
    // the press.
    if (!background) {
        setDirty(false);
        return;
    }
    context->setFrameColor(frameColour);
    context->drawRect(size);
    context->setFrameColor(lineColour);
    context->drawLine(CPoint(size.left, size.top + 11), CPoint(size.right - 1, size.top + 11));

    const CCoord hw = background->getWidth();
    const float range = maximum - minimum;
    // An empty range would divide by zero, so the handle then rests at the left. Otherwise its
    // left edge covers the width less the handle: in a fader 100 wide with a handle of 20, the
    // middle value puts it 40 from the left.
    const float frac = range != 0.0f ? (getValue() - minimum) / range : 0.0f;
    CCoord x = size.left + (CCoord)(frac * (float)(size.width() - hw));
    DrawBitmap(this, background, context, CRect(x, size.top, x + hw, size.bottom), CPoint(0, 0));

    context->setFont("Arial", 9);
    context->setFontColor(captionColour);
    context->drawString(caption ? caption : "", CRect(size.left + 1, size.top, size.right, size.top + 10), false,
                        kLeftText);
    char text[kKovaValueTextSize];
    ValueText(text, formatter, getValue());
    context->setFontColor(MakeCColor(192, 192, 192));
    context->drawString(text, CRect(size.left, size.top + 12, size.right, size.bottom), false, kRightText);
    setDirty(false);
}

void CKovaFader::mouse(CDrawContext* context, CPoint& where, int32_t buttons)
{
    if (!(buttons & kLButton) || !background)
        return;
    const CCoord xs = where.x;
    const float vs = getValue();
    // At least 1, because the drag divides by it and the handle may be as wide as the fader.
    const CCoord travel = std::max<CCoord>(size.width() - background->getWidth(), 1);
    setCursor(kCursorHand);
    BeginEditMapped();
    while (context->getMouseButtons() & kLButton) {
        CPoint m;
        context->getMouseLocation(m);
        if (m.x != xs) {
            // Computed from the press position and the value at that moment, so clamping and the
            // notch don't add up over the drag.
            float v = vs + (float)(m.x - xs) / (float)travel * (maximum - minimum);
            // The notch holds the handle for a short way, then catches up towards the maximum.
            // With a maximum of 1 and a notch at 0.8, 0.81 becomes 0.795 and is held at 0.8, 0.9
            // becomes 0.892, and 1 stays 1. The hold ends at about 0.815.
            if (notch && v > notchValue) {
                v = v * 1.08f - maximum * 0.08f;
                if (v < notchValue)
                    v = notchValue;
            }
            setValue(std::clamp(v, minimum, maximum));
            if (isDirty())
                notify(context);
            setDirty(true);
        }
        doIdleStuff();
    }
    EndEditMapped();
    setCursor(kCursorDefault);
}

// ================================================================= CKovaSwitch
CKovaSwitch::CKovaSwitch(const CRect& size, CControlListener* listener, int32_t tag, CBitmap* background)
    : CKovaControl(size, listener, tag, background)
{
}

void CKovaSwitch::draw(CDrawContext* context)
{
    if (!enabled) {
        context->setFillColor(disabledColour);
        context->fillRect(size);
        setDirty(false);
        return;
    }
    if (!background) {
        setDirty(false);
        return;
    }
    // Picks a frame from a vertical stack. Normally 0 and 1 are off and on, and the pressed look
    // adds 2. In four-frame mode 2 is pressed for either value and 3 is off while unlit; pressed
    // is tested last and so wins.
    int k = std::clamp((int)getValue(), 0, 1);
    if (fourFrameMode) {
        if (!lit && k == 0)
            k = 3;
        if (pressedLook)
            k = 2;
    } else if (pressedLook) {
        k += 2;
    }
    DrawBitmap(this, background, context, size, CPoint(0, k * size.height()));
    if (caption[0]) {
        context->setFont("Arial", fontSize);
        context->setFontColor(lit ? captionColour : MakeCColor(16, 16, 16));
        context->drawString(caption, CRect(size.left - 2, size.top + 11 - fontSize, size.right, size.bottom), false,
                            kCenterText);
    }
    setDirty(false);
}

void CKovaSwitch::mouse(CDrawContext* context, CPoint&, int32_t buttons)
{
    if (!enabled)
        return;
    const float before = getValue();
    if (buttons & kLButton) {
        BeginEditMapped();
        rightClicked = false;
        setValue(before == 0.0f ? 1.0f : 0.0f);
    } else if (acceptsRightClick && (buttons & (kRButton | kMButton))) {
        // A right or middle click leaves the value alone; the listener tells it from a toggle by
        // rightClicked.
        BeginEditMapped();
        rightClicked = true;
    } else {
        return;
    }
    held = true;
    notify(context);
    // A momentary switch that stood at 1 before the press notifies a second time on release, now
    // with held false. It waits for any button, since a right or middle one may have started the
    // gesture.
    if (momentary && before == 1.0f) {
        WaitForRelease(this, context, kAnyButton);
        held = false;
        notify(context);
    }
    held = false;
    EndEditMapped();
}

// ================================================================= CKovaPushButton
CKovaPushButton::CKovaPushButton(const CRect& size, CControlListener* listener, int32_t tag, CBitmap* background)
    : CKovaControl(size, listener, tag, background)
{
}

void CKovaPushButton::draw(CDrawContext* context)
{
    if (!enabled) {
        context->setFillColor(disabledColour);
        context->fillRect(size);
    } else if (background) {
        // The frames lie side by side: idle, pressed, on, on and pressed. A button 30 wide that is
        // on and pressed reads from x = 90.
        CCoord x = (pressed ? size.width() : 0) + (getValue() == 1.0f ? 2 * size.width() : 0);
        DrawBitmap(this, background, context, size, CPoint(x, 0));
    }
    setDirty(false);
}

void CKovaPushButton::mouse(CDrawContext* context, CPoint&, int32_t buttons)
{
    if (!enabled || !(buttons & kLButton))
        return;
    pressed = true;
    setDirty(true);
    // A delayed press counts only if the left button is still down after 200 ms. The test comes
    // before BeginEditMapped, so a short click returns without an open edit.
    if (delayedPress) {
        auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
        while (std::chrono::steady_clock::now() < until)
            doIdleStuff();
        if (!(context->getMouseButtons() & kLButton)) {
            pressed = false;
            setDirty(true);
            return;
        }
    }
    BeginEditMapped();
    setValue(getValue() == 0.0f ? 1.0f : 0.0f);
    // A trigger is back at 0 before notify, so the listener sees the call itself as the event and
    // not a value of 1.
    if (trigger)
        setValue(0.0f);
    setDirty(true);
    notify(context);
    // The return to 0, here or after the release, isn't notified. With neither flag set the button
    // keeps its toggled value.
    if (releaseAtOnce) {
        setValue(0.0f);
    } else {
        WaitForRelease(this, context, kLButton);
        if (resetOnRelease)
            setValue(0.0f);
    }
    pressed = false;
    EndEditMapped();
    setDirty(true);
}

// ================================================================= CKovaLabel
CKovaLabel::CKovaLabel(const CRect& size, CControlListener* listener, int32_t tag, CBitmap* background)
    : CKovaControl(size, listener, tag, background)
{
}

void CKovaLabel::draw(CDrawContext* context)
{
    // The highlighted image lies directly below the plain one in the bitmap.
    DrawBitmap(this, background, context, size, CPoint(0, highlighted ? size.height() : 0));
    context->setFont("Arial", 10);
    context->setFontColor(textColour);
    context->drawString(text, size, false, kCenterText);
    setDirty(false);
}

void CKovaLabel::mouse(CDrawContext* context, CPoint&, int32_t buttons)
{
    if (!(buttons & kLButton))
        return;
    pressed = true;
    BeginEditMapped();
    setValue(getValue() == 0.0f ? 1.0f : 0.0f);
    setDirty(true);
    notify(context);
    // The listener is called twice: with pressed true after the toggle, and after the release with
    // pressed false and the value 0. Starting from 0, a press therefore reports 1 and then 0.
    WaitForRelease(this, context, kLButton);
    setValue(0.0f);
    pressed = false;
    notify(context);
    EndEditMapped();
    setDirty(true);
}

// ================================================================= CKovaVu
CKovaVu::CKovaVu(const CRect& size, CControlListener* listener, int32_t tag, CBitmap* background)
    : CKovaControl(size, listener, tag, background)
{
    setMouseEnabled(false);
}

void CKovaVu::setLevel(float value)
{
    // Written as a negated comparison so that NaN also becomes 0.
    if (!(value >= 0.0f))
        value = 0.0f;
    level.store(value, std::memory_order_relaxed);
    // Asks for a repaint only when the level reaches another pixel row than the one drawn. At
    // height 60, positions 0.50 and 0.51 both give row 30. A negative drawnLevel always asks for
    // one.
    CCoord row = (CCoord)(VuPosition(value) * (float)size.height());
    if (drawnLevel < 0.0f || row != (CCoord)(VuPosition(drawnLevel) * (float)size.height()))
        setDirty(true);
}

void CKovaVu::draw(CDrawContext* context)
{
    const float l = getLevel();
    drawnLevel = l;
    if (background) {
        const CCoord h = size.height();
        // The bitmap holds the unlit scale above the lit one. Above yLit the unlit part is drawn,
        // below it the lit part from the same height in its image: at height 60 and position 0.5
        // the lit part starts 30 rows down, at offset 60 + 30 = 90. The last draw lays the top 4
        // rows of the lit image over the edge as a cap.
        const CCoord yLit = size.bottom - (CCoord)(VuPosition(l) * (float)h);
        background->draw(context, CRect(size.left, size.top, size.right, yLit), CPoint(0, 0));
        background->draw(context, CRect(size.left, yLit, size.right, size.bottom), CPoint(0, h + (yLit - size.top)));
        background->draw(context, CRect(size.left, yLit, size.right, std::min(yLit + 4, size.bottom - 1)),
                         CPoint(0, h));
    }
    setDirty(false);
}

// ================================================================= CKovaSelector
CKovaSelector::CKovaSelector(const CRect& size, CControlListener* listener, int32_t tag, CBitmap* background,
                             int32_t n)
    : CKovaControl(size, listener, tag, background), positions(n)
{
}

void CKovaSelector::draw(CDrawContext* context)
{
    // The test on positions guards the division below. The left half of the bitmap is the whole
    // selector unselected, the right half selected, and one band of the latter is drawn over the
    // former. At height 60 with 3 positions, band 1 covers rows 20 to 40.
    if (background && positions > 0) {
        const int k = SelectorBandFromValue(getValue(), positions);
        const CCoord b = size.height() / positions;
        DrawBitmap(this, background, context, size, CPoint(0, 0));
        DrawBitmap(this, background, context, CRect(size.left, size.top + k * b, size.right, size.top + k * b + b),
                   CPoint(size.width(), k * b));
    }
    setDirty(false);
}

void CKovaSelector::mouse(CDrawContext* context, CPoint& where, int32_t buttons)
{
    if (!(buttons & kLButton))
        return;
    BeginEditMapped();
    // The press alone decides the band; there is no drag loop.
    int k = SelectorBandFromY(where.y - size.top, size.height(), positions);
    setValue(SelectorValueFromBand(k, positions));
    if (isDirty())
        notify(context);
    EndEditMapped();
}

// ================================================================= CKovaSwitchMenu
CKovaSwitchMenu::CKovaSwitchMenu(const CRect& size, CControlListener* listener, int32_t tag, CBitmap* background)
    : COptionMenu(size, listener, tag, background)
{
}

void CKovaSwitchMenu::draw(CDrawContext* context)
{
    if (background) {
        float v = getValue();
        // The value serves as a frame number: 2 at height 20 reads from row 40. Zero, negative
        // values, NaN and anything from 1000 up show the first frame, which also bounds the cast.
        CCoord y = (v > 0.0f && v < 1000.0f) ? (CCoord)((float)size.height() * v) : 0;
        DrawBitmap(this, background, context, size, CPoint(0, y));
    }
    setDirty(false);
}

// ================================================================= CKovaEnvelop
void FormatEnvelopeStage(char* text, float value, CKovaEnvelop* graph)
{
    if (!graph)
        return;
    // Times grow exponentially over 0 to 1, by a factor of 1000. Attack runs from 2 to 2000 ms,
    // with 63 ms at 0.5; decay and release run from 10 to 10000 ms. The clamp keeps the conversion
    // to int in range.
    auto ms = [](double base, float v) {
        double t = base * std::pow(1000.0, (double)v);
        return (int)std::clamp(t, 0.0, 1.0e9);
    };
    switch (graph->dragStage) {
    case 0:
        FormatText(text, kKovaValueTextSize, "%s: %ims", "Attack", ms(2.0, value));
        break;
    case 1:
        FormatText(text, kKovaValueTextSize, "%s: %ims", "Decay", ms(10.0, value));
        break;
    case 2:
        // A sustain is a level, not a time: no unit.
        FormatText(text, kKovaValueTextSize, "%s: %.2f", "Sustain", (double)value);
        break;
    case 3:
        FormatText(text, kKovaValueTextSize, "%s: %ims", "Release", ms(10.0, value));
        break;
    default:
        FormatText(text, kKovaValueTextSize, "%s", "");
        break;
    }
}

CKovaEnvelop::CKovaEnvelop(const CRect& size, CControlListener* listener, int32_t tag, const CColor& back)
    : CKovaControl(size, listener, tag, nullptr),
      backColour(back),
      widthUnit(EnvelopeWidthUnit(size.width())),
      heightUnit(EnvelopeHeightUnit(size.height()))
{
}

void CKovaEnvelop::setStages(float a, float d, float s, float r)
{
    // NaN fails the comparison and becomes 0, as negative input does; 1.5 becomes 1.
    auto unit = [](float v) { return (v >= 0.0f) ? std::min(v, 1.0f) : 0.0f; };
    attack = unit(a);
    decay = unit(d);
    sustain = unit(s);
    release = unit(r);
    setDirty(true);
}

void CKovaEnvelop::draw(CDrawContext* context)
{
    context->setFillColor(backColour);
    context->fillRect(size);
    const EnvelopeGeometry g = ComputeEnvelope(size.width(), size.height(), attack, decay, sustain, release);
    const CCoord y0 = size.bottom - bottomMargin;
    const CCoord y1 = y0 + (CCoord)heightUnit;
    context->setFrameColor(MakeCColor(128, 128, 128));
    context->drawLine(CPoint(size.left, y1), CPoint(size.right - 1, y1));
    context->drawLine(CPoint(size.left, y0), CPoint(size.right - 1, y0));

    // The geometry is relative to the view, so its points are moved by the view's corner before
    // drawing.
    auto pt = [&](int i) { return CPoint(size.left + g.x[i], size.top + g.y[i]); };
    context->setAntialias(true);
    context->setFrameColor(kBlackCColor);
    context->drawLine(pt(0), pt(1));
    context->drawLine(pt(3), pt(4));
    context->drawLine(pt(5), pt(6));
    context->setFrameColor(kWhiteCColor);
    context->drawLine(pt(1), pt(2));
    context->drawLine(pt(2), pt(3));
    context->drawLine(pt(4), pt(5));
    context->setAntialias(false);
    // Point 1 is grey because it can't be dragged: mouse tests points 2 to 5 only.
    for (int i = 1; i <= 5; ++i) {
        CPoint p = pt(i);
        context->setFillColor(i == 1 ? MakeCColor(128, 128, 128) : kWhiteCColor);
        context->fillRect(CRect(p.x - 4, p.y - 4, p.x + 4, p.y + 4));
    }
    if (formatter) {
        char text[kKovaValueTextSize] = {};
        // The graph passes itself because the value alone doesn't tell its stage; the formatter
        // reads dragStage. That index stays set after the release, so the text of the last dragged
        // stage remains.
        formatter(text, getValue(), this);
        context->setFont("Arial", 9);
        context->setFontColor(kCaptionGrey);
        context->drawString(text, CRect(size.left + size.width() / 2, size.top + 20, size.right, size.top + 32), false,
                            kCenterText);
    }
    setDirty(false);
}

void CKovaEnvelop::mouse(CDrawContext* context, CPoint& where, int32_t buttons)
{
    if (!(buttons & kLButton))
        return;
    setCursor(kCursorHand);
    const EnvelopeGeometry g = ComputeEnvelope(size.width(), size.height(), attack, decay, sustain, release);
    const CCoord cx = where.x - size.left;
    const CCoord cy = where.y - size.top;
    auto hit = [&](int i) {
        return std::abs(cx - g.x[i]) <= handleRadius && std::abs(cy - g.y[i]) <= handleRadius;
    };
    float* stage[4] = {&attack, &decay, &sustain, &release};
    dragStage = -1;
    // Points 2 to 5 belong to attack, decay, sustain and release. Where handles overlap the
    // earlier stage wins. The control's value takes over the stage that was hit, so notify reports
    // that one.
    for (int s = 0; s < 4; ++s) {
        if (hit(s + 2)) {
            dragStage = s;
            setValue(*stage[s]);
            break;
        }
    }
    BeginEditMapped();
    CPoint last = where;
    while (context->getMouseButtons() & kLButton) {
        CPoint m;
        context->getMouseLocation(m);
        if (m != last && dragStage >= 0) {
            const float dx = (float)(m.x - last.x);
            const float dy = (float)(m.y - last.y);
            float& v = *stage[dragStage];
            // Sustain follows vertical movement, the three times horizontal. heightUnit is also
            // the distance from the base line to the second guide line in draw, so dragging that
            // far changes sustain by 1. A zero unit leaves the stage unchanged.
            if (dragStage == 2)
                v += heightUnit != 0.0f ? dy / heightUnit : 0.0f;
            else
                v += widthUnit != 0.0f ? dx / widthUnit : 0.0f;
            v = std::clamp(v, 0.0f, 1.0f);
            setValue(v);
            if (isDirty()) {
                setDirty(true);
                notify(context);
            }
        }
        // Each step is measured from the previous position, so movement beyond a limit isn't
        // stored up.
        last = m;
        doIdleStuff();
    }
    EndEditMapped();
    setCursor(kCursorDefault);
}
