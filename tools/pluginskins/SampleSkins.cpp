/*
 * Paints the control bitmaps of two sample editors and passes each one, with its id and name, to
 * the caller's sink. DrumSkins() and SamplerSkins() are the entry points: they store the caller's
 * fonts in g_f, which the lettering helpers read, then call the helpers with sizes, labels and
 * colours and finish with the shared WaveStrip() set. A helper starts from a plain background and
 * paints back to front, so a later shape covers an earlier one. Controls with several states hold
 * them as equal frames in one image, side by side or stacked.
 */
#include "SampleSkins.h"

#include <cmath>
#include <cstdio>

namespace {

// The same grey as the panel of the other editors, so the corners around rounded shapes blend into
// the background.
const Col kPanel = Rgb(48, 48, 48);
const Col kAmber = Rgb(255, 164, 48);
const Col kAmberDark = Rgb(196, 104, 18);
const Col kTextLight = Rgb(222, 222, 222);
const Col kDim = Rgb(150, 150, 150);

// Borrowed from the caller and null until an entry point sets it, so no helper that letters or
// measures text may run before that.
Fonts* g_f = nullptr;

// A knob face of w x h with the face centred at (cx, cy) and radius r.
Image KnobFace(int w, int h, float cx, float cy, float r, Col cap)
{
    Image img(w, h, kPanel);
    for (int i = 0; i <= 10; ++i) {
        // Eleven dots, 27 degrees apart, from -225 to 45 degrees. As y grows downwards, i = 0 is
        // at the lower left, i = 5 (-90 degrees) at the top and i = 10 at the lower right, which
        // leaves the gap at the bottom.
        double u = -1.25 * 3.14159265358979 + i * (1.5 * 3.14159265358979 / 10.0);
        // The dots sit 2.2 pixels outside the rim: a face of radius 12.5 has them at 14.7. The
        // frame must leave room for that.
        float x = cx + (r + 2.2f) * (float)std::cos(u), y = cy + (r + 2.2f) * (float)std::sin(u);
        bool end = i == 0 || i == 10;
        img.fill(Circle(x, y, end ? 0.95f : 0.7f), end ? Rgb(200, 200, 200) : Rgb(110, 110, 110));
    }
    // The shadow goes down before the face, which hides all of it but the rim that sticks out
    // below and to the right.
    img.soft(Circle(cx + 0.4f, cy + 1.0f, r), Rgb(0, 0, 0), 0.55f, 2.0f);
    // A dark disc whose outermost pixel stays visible as a rim, since the next disc is one pixel
    // smaller in radius. The mix runs from 0 at the top edge to 1 at the bottom edge.
    img.fill(Circle(cx, cy, r), [&](float, float y) { return Mix(Rgb(20, 20, 20), Rgb(58, 58, 58), (y - cy + r) / (2 * r)); });
    img.fill(Circle(cx, cy, r - 1.0f), [&](float x, float y) {
        // The gradient is tilted by the -0.35 share of x: t is 0.5 at the centre and falls towards
        // the upper right, which is therefore the lightest part.
        float t = ((x - cx) * -0.35f + (y - cy)) / (2 * r) + 0.5f;
        return Mix(Rgb(236, 236, 236), Rgb(132, 132, 132), std::clamp(t, 0.0f, 1.0f));
    });
    // The inner cap is shaded the other way round, dark above and light below, so it looks sunk
    // into the ring. Mixing at 0.6 leaves 40 percent of the cap colour as a tint.
    img.fill(Circle(cx, cy, r * 0.72f), [&](float x, float y) {
        // The clamp matters here: along the tilt, t reaches about 0.5 + 0.72 * 1.06 / 1.5 = 1.009
        // at the cap's edge.
        float t = ((x - cx) * -0.35f + (y - cy)) / (1.5f * r) + 0.5f;
        return Mix(Mix(cap, Rgb(176, 176, 176), 0.6f), Mix(cap, Rgb(226, 226, 226), 0.6f), std::clamp(t, 0.0f, 1.0f));
    });
    img.fill(Stroke(Circle(cx, cy, r * 0.72f), 0.7f), Rgb(120, 120, 120), 0.6f);
    img.soft(Circle(cx - r * 0.28f, cy - r * 0.35f, 2.0f), Rgb(255, 255, 255), 0.25f, 4.0f);
    return img;
}

// A push button of four frames side by side (off, pressed, on, pressed while on).
Image PushButton(int w, int h, const char* label, bool led = true)
{
    Image img(4 * w, h, kPanel);
    for (int f = 0; f < 4; ++f) {
        const float x0 = (float)(f * w);
        // Bit 1 of the frame number is the on state and bit 0 is the pressed state, so frame 3 is
        // both.
        const bool on = f >= 2, down = f == 1 || f == 3;
        const float dy = down ? 1.0f : 0.0f;
        // A pressed key moves down by dy and casts a fainter shadow. The body's lower edge stays
        // at h - 1, so the key gets one pixel shorter and does not leave its frame.
        img.soft(RoundRect(x0 + 1, 1.6f + dy, x0 + w - 1, h - 0.4f, 3), Rgb(0, 0, 0), down ? 0.3f : 0.5f, 1.5f);
        auto body = RoundRect(x0 + 1, 1 + dy, x0 + w - 1, h - 1, 3);
        // Without a lamp the body itself has to show the on state, so it turns amber; with one it
        // stays grey and the lamp shows it.
        if (on && !led)
            img.fill(body, [&](float, float y) { return Mix(Rgb(255, 178, 70), kAmberDark, y / h); });
        else
            img.fill(body, [&](float, float y) {
                return down ? Mix(Rgb(62, 62, 62), Rgb(50, 50, 50), y / h) : Mix(Rgb(88, 88, 88), Rgb(56, 56, 56), y / h);
            });
        // A faint one-pixel line, set half a pixel further in than the body so that it falls on
        // whole pixels.
        img.fill(Stroke(RoundRect(x0 + 1.5f, 1.5f + dy, x0 + w - 1.5f, h - 1.5f, 2.5f), 1.0f),
                 on && !led ? Rgb(255, 210, 140) : Rgb(108, 108, 108), 0.35f);
        float tx = x0 + w / 2.0f;
        // A null or empty label also leaves out the lamp.
        if (led && label && label[0]) {
            float lx = x0 + 7.5f, ly = h / 2.0f + dy;
            if (on)
                img.soft(Circle(lx, ly, 2.3f), kAmber, 0.6f, 4.0f);
            img.fill(Circle(lx, ly, 2.4f), on ? Rgb(255, 196, 100) : Rgb(34, 28, 22));
            // Centres the caption in the space to the right of the lamp: for w = 52 that is 31.5
            // from the frame's left edge instead of 26.
            tx = x0 + (w + 11) / 2.0f;
        }
        // Dark lettering on the amber body, light lettering on the grey ones.
        Col tc = on && !led ? Rgb(34, 24, 10) : (on ? kTextLight : Rgb(190, 190, 190));
        if (label)
            g_f->drawCentred(img, label, tx, h / 2.0f + dy, h >= 24 ? 9 : 8, tc, Align::Centre, true, 0.4f);
    }
    return img;
}

// An arrow button (four frames), pointing left or right.
Image ArrowButton(int w, int h, bool right)
{
    // A null label gives four blank keys without touching g_f; the arrows are then painted over
    // them.
    Image img = PushButton(w, h, nullptr, false);
    for (int f = 0; f < 4; ++f) {
        // Follows the one-pixel drop of the pressed frames, so the arrow moves with its key.
        float cx = f * w + w / 2.0f, cy = h / 2.0f + ((f == 1 || f == 3) ? 1.0f : 0.0f);
        // Mirrors the triangle about cx: the tip is at cx + 2.5 and the base at cx - 3 for right,
        // cx - 2.5 and cx + 3 for left.
        float s = right ? 1.0f : -1.0f;
        img.fill(PolygonShape{{cx + 2.5f * s, cx - 3 * s, cx - 3 * s}, {cy, cy - 5, cy + 5}}, f >= 2 ? kAmber : Rgb(210, 210, 210));
    }
    return img;
}

// A switch of n frames stacked (value 0, 1, then the pressed looks 2, 3).
Image StackedSwitch(int w, int h, const char* label, int frames, bool slot = false)
{
    Image img(w, frames * h, kPanel);
    for (int f = 0; f < frames; ++f) {
        const float y0 = (float)(f * h);
        // The value is the frame's parity and the pressed look starts at frame 2. With two frames
        // there is no pressed look at all.
        const bool on = (f % 2) == 1, pressed = f >= 2;
        img.soft(RoundRect(1, y0 + 1.6f, w - 1, y0 + h - 0.4f, 3), Rgb(0, 0, 0), 0.5f, 1.5f);
        // Shades get y in image coordinates, so the gradients below subtract y0 to start afresh in
        // each stacked frame.
        auto body = RoundRect(1, y0 + 1, w - 1, y0 + h - 1, 3);
        // Tested before the value, so frames 2 and 3 look alike whichever value they stand for.
        if (pressed)
            img.fill(body, [&](float, float y) { return Mix(Rgb(255, 220, 120), Rgb(230, 150, 40), (y - y0) / h); });
        else if (on)
            img.fill(body, [&](float, float y) { return Mix(Rgb(255, 178, 70), kAmberDark, (y - y0) / h); });
        else
            img.fill(body, [&](float, float y) { return Mix(Rgb(84, 84, 84), Rgb(54, 54, 54), (y - y0) / h); });
        img.fill(Stroke(RoundRect(1.5f, y0 + 1.5f, w - 1.5f, y0 + h - 1.5f, 2.5f), 1.0f),
                 on || pressed ? Rgb(255, 210, 140) : Rgb(104, 104, 104), 0.35f);
        // The lamp is a short bar 6 pixels above the frame's lower edge; it is dark on the amber
        // body and nearly white when pressed.
        if (slot) {
            // A small lamp at the bottom; the number is the switch's caption.
            img.fill(Capsule(w / 2.0f - 5, y0 + h - 6, w / 2.0f + 5, y0 + h - 6, 1.2f),
                     pressed ? Rgb(255, 255, 220) : on ? Rgb(90, 40, 0) : Rgb(30, 30, 30));
        }
        if (label && label[0])
            g_f->drawCentred(img, label, w / 2.0f, y0 + h / 2.0f, 8, on || pressed ? Rgb(34, 24, 10) : Rgb(190, 190, 190),
                             Align::Centre, true, 0.4f);
    }
    return img;
}

// Two stacked frames, grey and then amber, with the text set from the right edge and the globe
// placed to its left.
Image WebSwitch(int w, int h)
{
    Image img(w, 2 * h, kPanel);
    for (int f = 0; f < 2; ++f) {
        float top = (float)(f * h), cy = top + h / 2.0f;
        Col c = f ? kAmber : Rgb(150, 150, 150);
        float right = w - 4.0f;
        // Must use the same size, weight and tracking as the drawing call below, or the globe's
        // distance from the text would be off.
        float tw = g_f->width("kova website", 9, true, 0.8f);
        g_f->drawCentred(img, "kova website", right, cy, 9, c, Align::Right, true, 0.8f);
        // The globe's centre is 10 pixels left of the text; with radius 5 that leaves a gap of
        // about 5.
        float gx = right - tw - 10, r = 5.0f;
        img.fill(Stroke(Circle(gx, cy, r), 1.1f), c);
        // The narrow ellipse inside the circle and the bar across it are the globe's meridian and
        // equator.
        img.fill(Stroke(Ellipse(gx, cy, r / 2.2f, r), 1.0f), c);
        img.fill(Capsule(gx - r, cy, gx + r, cy, 0.5f), c);
    }
    return img;
}

// A recessed text field of w x h (one frame, or two stacked with the second highlighted).
Image Field(int w, int h, int frames)
{
    Image img(w, frames * h, kPanel);
    for (int f = 0; f < frames; ++f) {
        float y0 = (float)(f * h);
        // With a single frame this is never true, so such a field has just the dark look.
        bool hi = f == 1;
        img.fill(RoundRect(0.5f, y0 + 0.5f, w - 0.5f, y0 + h - 0.5f, 3), [&](float, float y) {
            return hi ? Mix(Rgb(70, 56, 36), Rgb(52, 42, 28), (y - y0) / h) : Mix(Rgb(22, 22, 22), Rgb(32, 32, 32), (y - y0) / h);
        });
        img.fill(Stroke(RoundRect(0.5f, y0 + 0.5f, w - 0.5f, y0 + h - 0.5f, 3), 1.0f), hi ? Rgb(255, 164, 48) : Rgb(18, 18, 18),
                 hi ? 0.8f : 0.9f);
        // A thin light line along the lower edge, painted over the outline, which makes the field
        // look set into the panel.
        img.fill(Capsule(3, y0 + h - 1.0f, w - 3, y0 + h - 1.0f, 0.4f), Rgb(80, 80, 80), 0.6f);
    }
    return img;
}

// The step grid: seven 24 x 32 columns: 0 step, 1 gate bar, 2 bar at the play position,
// 3 preview bar, 4 preview bar at the play position, 5 unused, 6 first step of a beat.
Image StepGrid()
{
    const int w = 24, h = 32;
    Image img(7 * w, h, kPanel);
    // Paints the empty step in column k: a one-pixel margin keeps neighbouring steps apart, and
    // the dark outline lies inside it.
    auto cell = [&](int k, Col top, Col bottom) {
        float x0 = (float)(k * w);
        img.fill(RoundRect(x0 + 1, 1, x0 + w - 1, h - 1, 2), [&](float, float y) { return Mix(top, bottom, y / h); });
        img.fill(Stroke(RoundRect(x0 + 1.5f, 1.5f, x0 + w - 1.5f, h - 1.5f, 2), 1.0f), Rgb(14, 14, 14), 0.7f);
    };
    cell(0, Rgb(34, 34, 34), Rgb(28, 28, 28));
    cell(6, Rgb(62, 62, 62), Rgb(50, 50, 50));
    // Column 5 is still filled, with the same colours as column 0, so it shows a plain step and
    // not bare panel.
    cell(5, Rgb(34, 34, 34), Rgb(28, 28, 28));
    auto bar = [&](int k, Col body, Col cap) {
        float x0 = (float)(k * w);
        // The bar runs 4 pixels past the image's lower edge, so its bottom corners are cut off and
        // it ends square. The part outside is clipped before shading, so y / h stays below 1.
        img.fill(RoundRect(x0 + 2, 0, x0 + w - 2, h + 4, 1.5f), [&](float, float y) { return Mix(body, Scale(body, 0.7f), y / h); });
        // The bright top of the bar goes on after the body, or the body would cover it.
        img.fill(RoundRect(x0 + 2, 0, x0 + w - 2, 4, 1.5f), cap);
    };
    bar(1, Rgb(232, 142, 36), Rgb(255, 214, 150));
    bar(2, Rgb(255, 236, 170), Rgb(255, 255, 235));
    bar(3, Rgb(60, 120, 170), Rgb(130, 190, 240));
    bar(4, Rgb(150, 210, 255), Rgb(230, 245, 255));
    return img;
}

// The density selector: three rows of 7 x 24 x 24 cells (normal, stored, pressed).
Image DensityCells()
{
    const int w = 24, h = 24;
    Image img(7 * w, 3 * h, kPanel);
    for (int row = 0; row < 3; ++row)
        for (int e = 0; e < 7; ++e) {
            float x0 = (float)(e * w), y0 = (float)(row * h);
            // One gradient per row, a at the top and b at the bottom: grey for normal, blue for
            // stored and light blue for pressed.
            Col a = row == 0 ? Rgb(36, 36, 36) : row == 1 ? Rgb(70, 100, 140) : Rgb(150, 200, 250);
            Col b = row == 0 ? Rgb(28, 28, 28) : row == 1 ? Rgb(48, 72, 104) : Rgb(110, 160, 220);
            // Margins of 1 pixel at the sides and 2 above and below, all inside the cell, so a 24
            // x 24 cut-out never shows part of its neighbour.
            img.fill(RoundRect(x0 + 1, y0 + 2, x0 + w - 1, y0 + h - 2, 3), [&](float, float y) { return Mix(a, b, (y - y0) / h); });
            img.fill(Stroke(RoundRect(x0 + 1.5f, y0 + 2.5f, x0 + w - 1.5f, y0 + h - 2.5f, 3), 1.0f), Rgb(14, 14, 14), 0.6f);
            if (e == 0) // the "no fill" entry: a small dash
                img.fill(Capsule(x0 + 9, y0 + h / 2.0f, x0 + 15, y0 + h / 2.0f, 0.8f), row == 2 ? Rgb(20, 20, 20) : kDim);
        }
    return img;
}

// Frames side by side of w x h: each a rounded cell in its colours.
Image Cells(int w, int h, std::initializer_list<std::pair<Col, Col>> colours)
{
    // The list's length sets the width: five colour pairs at w = 29 make an image 145 pixels wide.
    Image img((int)colours.size() * w, h, kPanel);
    int k = 0;
    for (const auto& pair : colours) {
        const Col a = pair.first, b = pair.second;
        // Uses k before raising it, so the first pair lands at x = 0.
        float x0 = (float)(k++ * w);
        img.fill(RoundRect(x0 + 1, 1, x0 + w - 1, h - 1, 2.5f), [&](float, float y) { return Mix(a, b, y / h); });
        img.fill(Stroke(RoundRect(x0 + 1.5f, 1.5f, x0 + w - 1.5f, h - 1.5f, 2.5f), 1.0f), Rgb(14, 14, 14), 0.6f);
    }
    return img;
}

// The handle fills rows 3 to 20 of a 31-row image; the amber mark at 11.5 is the middle of that
// span.
Image FaderHandle()
{
    Image img(12, 31, kPanel);
    img.soft(RoundRect(1.5f, 3.5f, 11.5f, 20.5f, 2.5f), Rgb(0, 0, 0), 0.5f, 2.0f);
    // The gradient spans the handle's own 17 rows and not the whole image, so it starts at 3.
    img.fill(RoundRect(1, 3, 11, 20, 2.5f), [](float, float y) { return Mix(Rgb(230, 230, 230), Rgb(120, 120, 120), (y - 3) / 17); });
    img.fill(Capsule(2.5f, 11.5f, 9.5f, 11.5f, 0.6f), kAmber);
    // The panel of the fader shows through outside the handle: keep it the frame's colour.
    return img;
}

// The waveform view's strip: the scroll thumb (caps at 60 and 116, body from 64) and the
// scroll and zoom buttons (four 20 x 18 frames; 0 and 2 used).
Image Thumb()
{
    // The background is lighter than kPanel; StripButtons() uses the same grey, so the thumb and
    // the buttons match.
    Image img(120, 18, Rgb(72, 72, 72));
    // The first 60 columns stay plain. The thumb begins half a pixel inside column 60, and its
    // corners of radius 4 end near column 64, where the even body begins.
    img.fill(RoundRect(60.5f, 3, 119.5f, 15, 4), [](float, float y) { return Mix(Rgb(160, 160, 160), Rgb(100, 100, 100), (y - 3) / 12); });
    img.fill(Capsule(64, 4.2f, 116, 4.2f, 0.5f), Rgb(200, 200, 200), 0.5f);
    return img;
}

Image StripButtons(bool zoom)
{
    Image img(80, 18, Rgb(72, 72, 72));
    // Steps over frames 1 and 3, which keep the plain strip colour, so the drawn buttons start at
    // x = 0 and x = 40.
    for (int f = 0; f < 4; f += 2) {
        float x0 = f * 20.0f;
        img.fill(RoundRect(x0 + 1, 2, x0 + 19, 16, 3), [](float, float y) { return Mix(Rgb(96, 96, 96), Rgb(62, 62, 62), (y - 2) / 14); });
        float cx = x0 + 10, cy = 9;
        Col c = Rgb(225, 225, 225);
        if (zoom) {
            img.fill(Capsule(cx - 4, cy, cx + 4, cy, 0.9f), c);
            // Both frames get the horizontal bar; the vertical one turns frame 2 into a plus and
            // leaves frame 0 a minus.
            if (f == 2)
                img.fill(Capsule(cx, cy - 4, cx, cy + 4, 0.9f), c);
        } else {
            // Frame 0 points left and frame 2 right, with the same triangle as in ArrowButton().
            float s = f == 2 ? 1.0f : -1.0f;
            img.fill(PolygonShape{{cx + 2.5f * s, cx - 3 * s, cx - 3 * s}, {cy, cy - 5, cy + 5}}, c);
        }
    }
    return img;
}

// The plug-in's name as the other editors show it: "KOVA" in amber, the name beside it, and a
// line of small capitals.
Image Logo(int w, int h, const char* name, const char* line)
{
    Image img(w, h, kPanel);
    // Measured with the settings used to draw "KOVA", since the name starts 6 pixels after this
    // width.
    const float kw = g_f->width("KOVA", 17, true, 0.6f);
    g_f->draw(img, "KOVA", 0, 18, 17, kAmber, Align::Left, true, 0.6f);
    g_f->draw(img, name, kw + 6, 18, 17, kTextLight, Align::Left, false, 0.4f);
    const float nw = g_f->width(name, 17, false, 0.4f);
    // An empty line leaves out the small capitals. The pointer is read without a check, so pass ""
    // and not null.
    if (line[0])
        g_f->drawCentred(img, line, kw + nw + 18, 12, 8, Rgb(140, 140, 140), Align::Left, true, 1.4f);
    return img;
}

// Shared by both editors. Its ids, 20100 to 20104, must stay clear of the ones the two callers
// hand out themselves.
void WaveStrip(const SkinSink& add)
{
    add(20100, "wavethumb", Thumb());
    add(20101, "wavescroll", StripButtons(false));
    add(20102, "wavezoom", StripButtons(true));
    add(20103, "next", ArrowButton(26, 22, true));
    add(20104, "previous", ArrowButton(26, 22, false));
}

} // namespace

// Ids and names must be unique within one set: main() keeps one path per id and makes the file
// name from the name.
void DrumSkins(Fonts& fonts, const SkinSink& add)
{
    // Has to come before the first add(), because the arguments already draw text.
    g_f = &fonts;
    add(20005, "web", WebSwitch(193, 20));
    add(20006, "reverse", PushButton(52, 22, "REV"));
    add(20007, "loop", PushButton(52, 22, "LOOP"));
    add(20008, "decay", PushButton(52, 22, "DECAY"));
    add(20009, "steps", StepGrid());
    // The three knobs share size and centre and differ only in the tint of the cap.
    add(20010, "knoblevel", KnobFace(35, 39, 17.5f, 16.5f, 12.5f, Rgb(240, 190, 120)));
    add(20011, "density", DensityCells());
    add(20012, "knobtune", KnobFace(35, 39, 17.5f, 16.5f, 12.5f, Rgb(140, 190, 240)));
    add(20013, "knobsend", KnobFace(35, 39, 17.5f, 16.5f, 12.5f, Rgb(160, 220, 160)));
    add(20014, "solo", PushButton(52, 22, "SOLO"));
    add(20015, "select", PushButton(52, 22, "PLAY"));
    // Two frames of 21 rows, so the bitmap is 42 high; the second is the highlighted look.
    add(20016, "label", Field(100, 21, 2));
    add(20017, "noteedit", Field(100, 17, 1));
    add(20018, "clearrandom", PushButton(62, 24, "CLEAR", false));
    add(20019, "randomall", PushButton(62, 24, "RANDOM", false));
    // Each inner pair is one frame's top and bottom colour, in frame order.
    add(20020, "patterns", Cells(29, 30, {{Rgb(40, 40, 40), Rgb(30, 30, 30)}, {Rgb(84, 66, 40), Rgb(64, 50, 30)},
                                          {Rgb(255, 180, 72), Rgb(214, 128, 30)}, {Rgb(70, 90, 120), Rgb(50, 66, 90)},
                                          {Rgb(150, 200, 250), Rgb(110, 160, 220)}}));
    add(20021, "length", Cells(24, 15, {{Rgb(34, 34, 34), Rgb(28, 28, 28)}, {Rgb(190, 150, 90), Rgb(150, 110, 60)},
                                        {Rgb(255, 236, 170), Rgb(240, 200, 110)}}));
    add(20022, "modeloop", PushButton(70, 26, "LOOP"));
    add(20023, "modechain", PushButton(70, 26, "CHAIN"));
    add(20024, "moderandom", PushButton(70, 26, "RANDOM"));
    add(20025, "page1", PushButton(52, 22, "1-16"));
    add(20026, "page2", PushButton(52, 22, "17-32"));
    add(20027, "page3", PushButton(52, 22, "33-48"));
    add(20028, "page4", PushButton(52, 22, "49-64"));
    add(20029, "swinghandle", FaderHandle());
    add(20030, "commit", PushButton(34, 24, "OK", false));
    add(20105, "mute", PushButton(52, 22, "MUTE"));
    add(20200, "logo", Logo(200, 24, "drums", "STEP DRUMS"));
    WaveStrip(add);
}

// Several ids mean something else here than in DrumSkins(): 20005 is "web" there and "reverse"
// here. The two sets therefore cannot share one resource script.
void SamplerSkins(Fonts& fonts, const SkinSink& add)
{
    g_f = &fonts;
    add(20000, "knob", KnobFace(41, 57, 20.5f, 17.5f, 14.4f, Rgb(200, 200, 200)));
    add(20001, "solo", StackedSwitch(52, 22, "SOLO", 2));
    // The one switch with pressed looks: four frames of 30 rows, 120 in all, with a lamp and no
    // lettering.
    add(20002, "slot", StackedSwitch(29, 30, nullptr, 4, true));
    add(20003, "menu", PushButton(48, 22, "FILE", false));
    add(20004, "web", WebSwitch(193, 20));
    add(20005, "reverse", PushButton(52, 22, "REV"));
    add(20006, "loop", PushButton(52, 22, "LOOP"));
    add(20007, "hold", PushButton(52, 22, "HOLD"));
    add(20008, "follow", StackedSwitch(64, 20, "FOLLOW", 2));
    add(20009, "envlevel", StackedSwitch(38, 20, "ENV", 2));
    add(20023, "rootedit", Field(100, 17, 1));
    add(20024, "addslot", PushButton(62, 24, "ADD", false));
    add(20025, "removeslot", PushButton(62, 24, "REMOVE", false));
    // The empty last argument gives a logo without the small capitals, in a narrower image.
    add(20200, "logo", Logo(130, 24, "sampler", ""));
    WaveStrip(add);
}
