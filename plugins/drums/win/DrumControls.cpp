/*
 * Draws the step editor's controls and turns mouse clicks into changes of their public fields.
 * Drawing picks frames out of the background bitmap, one cell wide each, according to those
 * fields. A mouse handler computes the cell from the x position, opens an edit with
 * BeginEditMapped, changes the fields, calls notify while they still describe the gesture, and
 * closes with EndEditMapped. Drags and held buttons are followed in a loop inside the handler,
 * which calls doIdleStuff until the release. The channel strip at the end builds a grid and its
 * other controls at fixed offsets and gives them tags counted from its own.
 */
#include "plugins/drums/win/DrumControls.h"

#include "plugins/drums/DrumEditorTags.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr int32_t kAnyButton = kLButton | kMButton | kRButton;

void Number(CDrawContext* context, int32_t n, const CRect& rect, const CColor& colour)
{
    // Room for the longest 32-bit number: eleven characters and the terminator.
    char text[16];
    std::snprintf(text, sizeof text, "%i", (int)n);
    context->setFont("Arial", 9);
    context->setFontColor(colour);
    context->drawString(text, rect, false, kCenterText);
}

// Returns once all three buttons are up; doIdleStuff runs meanwhile, so the editor gets time
// although the mouse handler has not returned.
void WaitForRelease(CView* view, CDrawContext* context)
{
    while (context->getMouseButtons() & kAnyButton)
        view->doIdleStuff();
}

} // namespace

// ================================================================= CKovaPattern
CKovaPattern::CKovaPattern(const CRect& size, CControlListener* listener, int32_t tag, CBitmap* background)
    : CKovaControl(size, listener, tag, background)
{
    // The gates start at zero in the class, but the two velocity arrays have no initial value
    // there and must be filled here.
    std::fill(std::begin(velocity), std::end(velocity), 127.0f);
    std::fill(std::begin(randomVelocity), std::end(randomVelocity), 127.0f);
}

void CKovaPattern::ResetSteps()
{
    std::fill(std::begin(gate), std::end(gate), 0.0f);
    std::fill(std::begin(velocity), std::end(velocity), 127.0f);
    setDirty(true);
}

void CKovaPattern::draw(CDrawContext* context)
{
    setDirty(false);
    if (!background || visibleSteps <= 0)
        return;
    const CCoord w = size.width() / visibleSteps, h = size.height();
    for (int32_t k = 0; k < 16 && k < visibleSteps; ++k) {
        const int32_t i = firstStep + k;
        const CCoord x = size.left + k * w;
        // The empty cell comes first, with frame 6 on every fourth cell to mark the beats. The
        // count starts at the first visible cell, not at step 0.
        background->draw(context, CRect(x, size.top, x + w, size.bottom), CPoint((k % 4 == 0 ? 6 : 0) * w, 0));
        if (i < 0 || i >= kSteps)
            continue;
        // Frames 1 and 2 show a set step, 3 and 4 a random one, the second of each pair at the
        // play position. A set gate hides the random layer; -1 leaves the cell empty.
        int32_t frame = -1;
        float v = 0.0f;
        if (gate[i] != 0.0f) {
            frame = i == playStep ? 2 : 1;
            v = velocity[i];
        } else if (randomGate[i] != 0.0f) {
            frame = i == playStep ? 4 : 3;
            v = randomVelocity[i];
        }
        if (frame >= 0) {
            v = std::clamp(v, 0.0f, 127.0f);
            // In a cell 32 high, velocity 64 gives a bar of 24 * 64 / 128 + 4 = 16. Velocity 0
            // still gives 4, so a set step stays visible.
            const CCoord bar = (CCoord)((h - 8) * v / 128.0f) + 4;
            background->draw(context, CRect(x, size.bottom - bar, x + w, size.bottom), CPoint(frame * w, h - bar));
            // The cap is the frame's top four rows, placed on the bar, so the upper edge looks the
            // same at any height. The 8 taken off above leaves room for it.
            background->draw(context, CRect(x, size.bottom - bar - 4, x + w, size.bottom - bar), CPoint(frame * w, 0));
        }
        const bool dark = frame >= 0 && i == playStep;
        Number(context, i + 1, CRect(x + 2, size.top + 2, x + w, size.bottom), dark ? kBlackCColor : kWhiteCColor);
    }
}

void CKovaPattern::mouse(CDrawContext* context, CPoint& where, int32_t buttons)
{
    if (visibleSteps <= 0 || !(buttons & kAnyButton))
        return;
    const CCoord w = size.width() / visibleSteps;
    if (w <= 0)
        return;
    const int32_t i = (where.x - size.left) / w + firstStep;
    // Recorded before the range check, so after a click beyond the grid it holds that outside
    // index, and no edit or notification follows.
    clickedStep = i;
    if (i < 0 || i >= kSteps)
        return;
    // From here on the method must run through to EndEditMapped, so an early return would leave
    // the edit open.
    BeginEditMapped();
    if (buttons & kRButton) {
        setCursor(kCursorHand);
        CPoint last = where;
        while (context->getMouseButtons() & kRButton) {
            CPoint now;
            context->getMouseLocation(now);
            if (now.y != last.y) {
                // y grows downwards, so moving up by 10 adds 10. Clamping at each move means an
                // overshoot is not remembered: from 120, up 10 gives 127, and then down 5 gives
                // 122. The gate is not touched.
                velocity[i] = std::clamp(velocity[i] - (float)(now.y - last.y), 0.0f, 127.0f);
                setDirty(true);
                notify(context);
            }
            last = now;
            doIdleStuff();
        }
        setCursor(kCursorDefault);
    } else {
        // A click on a step with a random mark only removes the mark; the gate is toggled by a
        // click on a step without one.
        if (randomGate[i] != 0.0f) {
            randomGate[i] = 0.0f;
        } else {
            gate[i] = gate[i] == 0.0f ? 1.0f : 0.0f;
            // Both setting and clearing a step put its velocity back to full, so a dragged value
            // does not survive a toggle.
            velocity[i] = 127.0f;
        }
        notify(context);
    }
    EndEditMapped();
    setDirty(true);
}

// ================================================================= CKovaPatternRandom
CKovaPatternRandom::CKovaPatternRandom(const CRect& size, CControlListener* listener, int32_t tag, CBitmap* background)
    : CKovaControl(size, listener, tag, background)
{
}

int32_t CKovaPatternRandom::StoredEntry() const
{
    const float v = getValue();
    // Written as a negation so that a NaN also gives entry 0.
    if (!(v > 0.0f))
        return 0;
    // The mouse handler stores entry e as e / 6. Times 7 that is e + e / 6, which truncates back
    // to e: entry 5 gives 5.83 and so 5. Entry 6 gives 7, hence the cap.
    return std::min((int32_t)(v * 7.0f), 6);
}

void CKovaPatternRandom::draw(CDrawContext* context)
{
    setDirty(false);
    if (!background)
        return;
    const CCoord w = size.width() / 7, h = size.height();
    // The bitmap has three rows of seven cells: normal, stored and pressed. The normal row is
    // drawn whole and single cells are then replaced.
    background->draw(context, size, CPoint(0, 0));
    const int32_t stored = StoredEntry();
    for (int32_t e = 0; e < 7; ++e) {
        const CRect cell(size.left + e * w, size.top, size.left + (e + 1) * w, size.bottom);
        CColor colour{150, 150, 150, 255};
        if (e == pressedEntry) {
            background->draw(context, cell, CPoint(e * w, 2 * h));
            // Pressed wins over stored. Entry 0 is not marked as stored, since it stands for no
            // density.
            colour = kBlackCColor;
        } else if (e == stored && stored >= 1) {
            background->draw(context, cell, CPoint(e * w, h));
            colour = kWhiteCColor;
        }
        if (densities[e] != 0) {
            char text[8];
            std::snprintf(text, sizeof text, "+%i", (int)densities[e]);
            context->setFont("Arial", 9);
            context->setFontColor(colour);
            context->drawString(text, cell, false, kCenterText);
        }
    }
}

void CKovaPatternRandom::mouse(CDrawContext* context, CPoint& where, int32_t buttons)
{
    const CCoord w = size.width() / 7;
    if (w <= 0 || !(buttons & kAnyButton))
        return;
    const int32_t e = (where.x - size.left) / w;
    if (e < 0 || e > 6)
        return;
    BeginEditMapped();
    if (buttons & kRButton) {
        const float v = (float)e / 6.0f;
        // The right button sets the stored density, and a second click on the same entry clears
        // it: entry 3 gives 0.5, then 0.
        setValue(getValue() == v ? 0.0f : v);
        if (isDirty())
            notify(context);
    } else {
        // The other buttons leave the stored value alone. pressedEntry lights the cell only while
        // the button is held; lastEntry keeps the choice after the release.
        pressedEntry = lastEntry = e;
        setDirty(true);
        notify(context);
        // The notification has already gone out at the press; this wait only keeps the cell lit
        // until the release.
        WaitForRelease(this, context);
        pressedEntry = -1;
        setDirty(true);
    }
    EndEditMapped();
    setDirty(true);
}

// ================================================================= CKovaPatternSelect
CKovaPatternSelect::CKovaPatternSelect(const CRect& size, CControlListener* listener, int32_t tag, CBitmap* background)
    : CKovaControl(size, listener, tag, background)
{
}

void CKovaPatternSelect::draw(CDrawContext* context)
{
    setDirty(false);
    if (!background)
        return;
    const CCoord w = size.width() / 16;
    for (int32_t a = 0; a < 16; ++a) {
        int32_t frame = 0;
        CColor text = kWhiteCColor;
        // The playing pattern blinks between frame 2 and its used or unused look. The selected
        // pattern is lit steadily, unless it is also the playing one, which then blinks.
        if ((a == playingPattern && blinkOn) || (a == selectedPattern && a != playingPattern)) {
            frame = 2;
            text = kBlackCColor;
        } else if (used[a] != 0.0f) {
            frame = 1;
        }
        // Drag marks come last and override the states above: 4 for the target, 3 for the source.
        if (a == dragTarget && a != dragSource) {
            frame = 4;
            text = kBlackCColor;
        } else if (a == dragSource) {
            frame = 3;
        }
        const CRect cell(size.left + a * w, size.top, size.left + (a + 1) * w, size.bottom);
        background->draw(context, cell, CPoint(frame * w, 0));
        Number(context, a + 1, cell, text);
    }
}

void CKovaPatternSelect::mouse(CDrawContext* context, CPoint& where, int32_t buttons)
{
    const CCoord w = size.width() / 16;
    if (w <= 0 || !(buttons & kAnyButton))
        return;
    const int32_t e = (where.x - size.left) / w;
    if (e < 0 || e > 15)
        return;
    lastGesture = -1;
    BeginEditMapped();
    if (buttons & kRButton) {
        dragSource = e;
        setDirty(true);
        while (context->getMouseButtons() & kAnyButton) {
            CPoint now;
            context->getMouseLocation(now);
            const int32_t under = (now.x - size.left) / w;
            // The left edge is tested separately because the division truncates towards zero, so a
            // point just outside would count as cell 0. The target remains the last other cell
            // reached, even if the pointer returns to the source or leaves the row.
            if (now.x >= size.left && under >= 0 && under <= 15 && under != e && under != dragTarget) {
                dragTarget = under;
                setDirty(true);
            }
            doIdleStuff();
        }
        // A right drag that reached another cell is a copy; a right click that stayed on its own
        // cell toggles the used mark.
        if (dragTarget >= 0) {
            lastGesture = 1;
        } else {
            used[e] = used[e] != 0.0f ? 0.0f : 1.0f;
            lastGesture = 0;
        }
    } else {
        // Only the playing pattern changes here; selectedPattern is left as it is.
        playingPattern = e;
        lastGesture = 2;
    }
    if (lastGesture != -1)
        notify(context);
    // Cleared only after notify, so that the listener can still read which pattern was dragged
    // onto which.
    dragSource = dragTarget = -1;
    EndEditMapped();
    setDirty(true);
}

// ================================================================= CKovaLoopSelect
CKovaLoopSelect::CKovaLoopSelect(const CRect& size, CControlListener* listener, int32_t tag, CBitmap* background)
    : CKovaControl(size, listener, tag, background)
{
}

void CKovaLoopSelect::draw(CDrawContext* context)
{
    setDirty(false);
    if (!background || visibleEntries <= 0)
        return;
    const CCoord w = size.width() / visibleEntries;
    for (int32_t k = 0; k < visibleEntries; ++k) {
        const int32_t a = firstEntry + k;
        const CCoord x = size.left + k * w;
        int32_t frame = 1;
        CColor text = kBlackCColor;
        // The play position wins over the length. Cells up to and including selectedEntry get
        // frame 1, so entry 8 marks the cells numbered 1 to 9.
        if (a == playStep) {
            frame = 2;
        } else if (a > selectedEntry) {
            frame = 0;
            text = kWhiteCColor;
        }
        background->draw(context, CRect(x, size.top, x + w, size.bottom), CPoint(frame * w, 0));
        Number(context, a + 1, CRect(x + 2, size.top + 2, x + w, size.bottom), text);
    }
}

void CKovaLoopSelect::mouse(CDrawContext* context, CPoint& where, int32_t buttons)
{
    // The right button does nothing here.
    if (visibleEntries <= 0 || !(buttons & (kLButton | kMButton)))
        return;
    const CCoord w = size.width() / visibleEntries;
    if (w <= 0)
        return;
    // With cells 24 wide and firstEntry 16, a click 50 from the left gives 2 + 16 = 18, the cell
    // numbered 19.
    const int32_t a = (where.x - size.left) / w + firstEntry;
    if (a < 0 || a > 63)
        return;
    BeginEditMapped();
    selectedEntry = a;
    setDirty(true);
    notify(context);
    EndEditMapped();
}

// ================================================================= CKovaDrum
namespace {

CKovaKnob* StripKnob(CFrame* frame, const CRect& r, CControlListener* listener, int32_t tag, int32_t bitmap,
                     const char* caption)
{
    CBitmap* bm = new CBitmap(bitmap);
    auto* k = new CKovaKnob(r, listener, tag, bm, caption, MakeCColor(48, 48, 48));
    // Gives up the reference that new created; the bitmap lives on through the one the control
    // took. The frame owns the control after addView, so the returned pointer must not be deleted.
    bm->forget();
    k->valueTextColour = MakeCColor(128, 128, 128);
    frame->addView(k);
    return k;
}

CKovaPushButton* StripButton(CFrame* frame, const CRect& r, CControlListener* listener, int32_t tag, int32_t bitmap,
                             bool trigger)
{
    CBitmap* bm = new CBitmap(bitmap);
    auto* b = new CKovaPushButton(r, listener, tag, bm);
    bm->forget();
    b->trigger = trigger;
    b->disabledColour = MakeCColor(48, 48, 48);
    frame->addView(b);
    return b;
}

// For control classes whose constructor takes just these four arguments and that need no further
// settings here.
template <class T>
T* StripControl(CFrame* frame, const CRect& r, CControlListener* listener, int32_t tag, int32_t bitmap)
{
    CBitmap* bm = new CBitmap(bitmap);
    auto* c = new T(r, listener, tag, bm);
    bm->forget();
    frame->addView(c);
    return c;
}

} // namespace

CKovaDrum::CKovaDrum(CFrame* frame, const CRect& r, CControlListener* listener, int32_t tag)
    : CKovaControl(r, listener, tag, nullptr)
{
    using namespace drumtags;
    // The strip covers the same area as its controls, so it must not take the mouse from them.
    setMouseEnabled(false);
    frame->addView(this);
    const CCoord L = r.left, T = r.top;
    // Tags are the strip's own tag plus a fixed offset, so the strips' base tags must lie far
    // enough apart. kSteps below is such an offset from drumtags, not the grid's 64.
    auto t = [tag](int32_t s) { return tag + s; };
    // The grid is 384 wide, which gives 24 for each of 16 visible steps.
    pattern = StripControl<CKovaPattern>(frame, CRect(L, T + 14, L + 384, T + 46), listener, t(kSteps), 20009);
    random = StripControl<CKovaPatternRandom>(frame, CRect(L + 400, T + 20, L + 568, T + 44), listener, t(kRandom),
                                              20011);
    vTune = StripKnob(frame, CRect(L + 586, T + 4, L + 621, T + 50), listener, t(kVTune), 20012, "V-Tune");
    tune = StripKnob(frame, CRect(L + 621, T + 4, L + 656, T + 50), listener, t(kTune), 20012, "Tune");
    tune->bipolar = true;
    tune->centre = 0.5f;
    tune->formatter = FormatBipolar;
    vLevel = StripKnob(frame, CRect(L + 656, T + 4, L + 691, T + 50), listener, t(kVLevel), 20010, "V-Level");
    level = StripKnob(frame, CRect(L + 691, T + 4, L + 726, T + 50), listener, t(kLevel), 20010, "Level");
    level->bipolar = true;
    level->centre = 0.869176f;
    level->formatter = FormatDecibel;
    pan = StripKnob(frame, CRect(L + 726, T + 4, L + 761, T + 50), listener, t(kPan), 20010, "Pan");
    pan->bipolar = true;
    pan->centre = 0.5f;
    pan->formatter = FormatBipolar;
    send1 = StripKnob(frame, CRect(L + 761, T + 4, L + 796, T + 50), listener, t(kSend1), 20013, nullptr);
    send2 = StripKnob(frame, CRect(L + 796, T + 4, L + 831, T + 50), listener, t(kSend2), 20013, nullptr);
    previous = StripButton(frame, CRect(L + 841, T + 4, L + 867, T + 26), listener, t(kPrevious), 20104, true);
    select = StripButton(frame, CRect(L + 841, T + 29, L + 893, T + 51), listener, t(kSelect), 20015, false);
    next = StripButton(frame, CRect(L + 969, T + 4, L + 995, T + 26), listener, t(kNext), 20103, true);
    solo = StripButton(frame, CRect(L + 945, T + 29, L + 997, T + 51), listener, t(kSolo), 20014, false);
    label = StripControl<CKovaLabel>(frame, CRect(L + 868, T + 4, L + 968, T + 25), listener, t(kLabel), 20016);
    // Each component falls between 128 and 255, so the random label colour is always a light one.
    label->textColour = MakeCColor((unsigned char)(128 + std::rand() % 128), (unsigned char)(128 + std::rand() % 128),
                                   (unsigned char)(128 + std::rand() % 128));
    mute = StripButton(frame, CRect(L + 893, T + 29, L + 945, T + 51), listener, t(kMute), 20105, false);
}

void CKovaDrum::SetTagMapper(const KovaTagMapper* mapper)
{
    tagMapper = mapper;
    // A control added to the strip must be listed here too, or it keeps its previous mapper.
    CKovaControl* all[] = {pattern, random, vTune, tune, vLevel, level, pan, send1,
                           send2,   previous, select, next, solo, label, mute};
    for (CKovaControl* c : all)
        c->tagMapper = mapper;
}

void CKovaDrum::draw(CDrawContext* context)
{
    // A grey line on top and a black one at the bottom set neighbouring strips apart. The bottom
    // edge lies just outside the strip, hence the - 1.
    context->setFrameColor(MakeCColor(80, 80, 80));
    context->drawLine(CPoint(size.left, size.top), CPoint(size.right, size.top));
    context->setFrameColor(kBlackCColor);
    context->drawLine(CPoint(size.left, size.bottom - 1), CPoint(size.right, size.bottom - 1));
    setDirty(false);
}
