// The art of the strip's pattern cells, step LEDs, keyboard sheets, XY balls, the program and
// rate selectors, the preset buttons and the arpeggiator's drop-down box.
#include "Skins.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {

const std::uint32_t kAmber = 0xffa726;
const std::uint32_t kGreen = 0x5bd96a;
const std::uint32_t kBlue = 0x4fb3ff;
const std::uint32_t kViolet = 0xb08cff;
const std::uint32_t kCyan = 0x40d8d0;

// A pad with a dark rim, as the pattern cells and preset buttons are drawn.
void Pad(Canvas& c, Rgba top, Rgba bottom, float radius, bool glow, Rgba accent)
{
    float w = (float)c.Width(), h = (float)c.Height();
    c.Shadow(1, 1.5f, w - 1, h - 0.5f, radius, 1.0f, 0.5f);
    c.RoundRect(0.5f, 0.5f, w - 0.5f, h - 1.0f, radius, Solid(Hex(0x0e0e0e)));
    c.RoundRect(1.5f, 1.5f, w - 1.5f, h - 2.0f, radius - 1, VGradient(top, 1.5f, bottom, h - 2));
    c.RoundFrame(1.5f, 1.5f, w - 1.5f, h - 2.0f, radius - 1, 1.0f,
                 VGradient(Hex(0xffffff, 0.22f), 1.5f, Hex(0xffffff, 0.0f), h * 0.55f));
    if (glow)
        c.RoundFrame(1.5f, 1.5f, w - 1.5f, h - 2.0f, radius - 1, 1.2f, Solid(Hex(0xffffff, 0.0f)));
    (void)accent;
}

// Pattern cells: 0 normal, 1 chain member, 2 selected or playing, 3 copy source, 4 drop target,
// 5 empty (odd strip), 6 empty (even strip). The control writes the number.
void PatternCell(Canvas& c, int frame)
{
    float w = (float)c.Width(), h = (float)c.Height();
    switch (frame) {
    case 0:
        Pad(c, Hex(0x5a5a5a), Hex(0x3a3a3a), 3, false, Hex(0));
        break;
    case 1:
        Pad(c, Mix(Hex(0x4a4a4a), Hex(kBlue), 0.55f), Mix(Hex(0x2a2a2a), Hex(kBlue), 0.35f), 3, false, Hex(kBlue));
        break;
    case 2:
        c.Glow(w / 2, h / 2, std::max(w, h) * 0.6f, Hex(kAmber, 0.35f));
        Pad(c, Lighten(Hex(kAmber), 0.35f), Hex(kAmber), 3, false, Hex(kAmber));
        break;
    case 3:
        Pad(c, Hex(0x5a5a5a), Hex(0x3a3a3a), 3, false, Hex(0));
        c.RoundFrame(1.5f, 1.5f, w - 1.5f, h - 2.0f, 2, 1.6f, Solid(Hex(kGreen)));
        break;
    case 4:
        Pad(c, Mix(Hex(0x4a4a4a), Hex(kGreen), 0.45f), Mix(Hex(0x2a2a2a), Hex(kGreen), 0.3f), 3, false, Hex(kGreen));
        c.RoundFrame(1.5f, 1.5f, w - 1.5f, h - 2.0f, 2, 1.2f, Solid(Lighten(Hex(kGreen), 0.4f)));
        break;
    default: {
        Rgba base = frame == 5 ? Hex(0x3e3e3e) : Hex(0x4a4038);
        Pad(c, Lighten(base, 0.06f), Lighten(base, -0.15f), 3, false, Hex(0));
        break;
    }
    }
}

// Step LEDs: off and lit for odd strips (amber), off and lit for even strips (green).
void StepLed(Canvas& c, int frame)
{
    float w = (float)c.Width(), h = (float)c.Height();
    std::uint32_t accent = frame < 2 ? kAmber : kGreen;
    bool lit = frame & 1;
    c.RoundRect(1, 1, w - 1, h - 1, 2, Solid(Hex(0x0c0c0c)));
    if (lit) {
        c.Glow(w / 2, h / 2, w * 0.55f, Hex(accent, 0.6f));
        c.RoundRect(2, 2, w - 2, h - 2, 1.5f, VGradient(Lighten(Hex(accent), 0.6f), 2, Hex(accent), h - 2));
    } else {
        c.RoundRect(2, 2, w - 2, h - 2, 1.5f, Solid(Mix(Hex(0x242424), Hex(accent), 0.18f)));
    }
}

// Keyboard geometry of the short keys.
const int kWhiteH = 57, kBlackH = 34;

bool Black(int key)
{
    int s = key % 12, k = s > 4 ? s + 1 : s;
    return k & 1;
}

int KeyLeft(int key)
{
    int s = key % 12, k = s > 4 ? s + 1 : s;
    int x = 20 * (7 * (key / 12) + k / 2);
    return Black(key) ? x + 13 : x;
}

void WhiteKey(Canvas& c, float x, bool pressed, bool dim, bool marker)
{
    Rgba top = pressed ? Hex(0xc9d6e0) : Hex(0xf4f4f0), bottom = pressed ? Hex(0xa9b8c4) : Hex(0xdcdcd6);
    if (dim) {
        top = Mix(top, Hex(0x303030), 0.62f);
        bottom = Mix(bottom, Hex(0x303030), 0.62f);
    }
    c.Rect(x, 0, x + 20, kWhiteH, Solid(Hex(0x1a1a1a)));
    c.RoundRect(x + 0.5f, -3, x + 19.5f, kWhiteH - 0.5f, 2.5f, VGradient(top, 0, bottom, kWhiteH));
    if (pressed)
        c.Rect(x + 0.5f, 0, x + 19.5f, 3, Solid(Hex(0x000000, 0.25f)));
    else
        c.Rect(x + 1.5f, kWhiteH - 4, x + 18.5f, kWhiteH - 1.5f, Solid(Hex(0xffffff, dim ? 0.1f : 0.5f)));
    if (marker)
        c.Circle(x + 10, kWhiteH - 9, 2.2f, Solid(Hex(dim ? 0x7a5a2a : kAmber)));
}

void BlackKey(Canvas& c, float x, bool pressed, bool dim)
{
    Rgba top = pressed ? Hex(0x3a4a58) : Hex(0x3c3c3c), bottom = pressed ? Hex(0x1e2830) : Hex(0x101010);
    if (dim) {
        top = Mix(top, Hex(0x303030), 0.5f);
        bottom = Mix(bottom, Hex(0x262626), 0.5f);
    }
    c.Rect(x, 0, x + 15, kBlackH, Solid(Hex(0x050505)));
    c.RoundRect(x + 1, -3, x + 14, kBlackH - (pressed ? 1.5f : 3.0f), 1.5f, VGradient(top, 0, bottom, kBlackH));
    if (!pressed)
        c.Rect(x + 2.5f, kBlackH - 5, x + 12.5f, kBlackH - 3.5f, Solid(Hex(0xffffff, dim ? 0.06f : 0.14f)));
}

// The whole keyboard (normal or dimmed), 1500 pixels: white keys, then black keys over them.
void KeyboardSheet(Canvas& c, bool dim)
{
    c.Fill(Solid(Hex(0x1a1a1a)));
    for (int key = 0; key < 128; ++key)
        if (!Black(key)) {
            WhiteKey(c, (float)KeyLeft(key), false, dim, key == 36);
            if (key % 12 == 0)
                c.Text("C" + std::to_string(key / 12 - 1), (float)KeyLeft(key) + 10, kWhiteH - 16, 4.5f,
                       Hex(dim ? 0x5a5a5a : 0x8a8a8a), false);
        }
    for (int key = 0; key < 128; ++key)
        if (Black(key))
            BlackKey(c, (float)KeyLeft(key), false, dim);
}

// The pressed sprites: x 0 the pressed key 36, x 20 a pressed white key, x 130 an unpressed black
// key, and pressed black keys at 55 (neither neighbour held), 85 (lower held), 115 (upper held),
// 145 (both).
void PressedSheet(Canvas& c, bool dim)
{
    c.Fill(Solid(Hex(0x1a1a1a)));
    WhiteKey(c, 0, true, dim, true);
    WhiteKey(c, 20, true, dim, false);
    BlackKey(c, 130, false, dim);
    const float xs[4] = {55, 85, 115, 145};
    for (int i = 0; i < 4; ++i) {
        BlackKey(c, xs[i], true, dim);
        // A held neighbour leaves no shadow on that side.
        if (!(i & 1))
            c.Rect(xs[i], 0, xs[i] + 1, kBlackH, Solid(Hex(0x000000, 0.5f)));
        if (!(i & 2))
            c.Rect(xs[i] + 14, 0, xs[i] + 15, kBlackH, Solid(Hex(0x000000, 0.5f)));
    }
}

// An XY ball: a glossy sphere with a number.
void Ball(Canvas& c, std::uint32_t colour, int n)
{
    float w = (float)c.Width(), r = w / 2 - 1.5f, cx = w / 2, cy = w / 2;
    c.Circle(cx + 0.8f, cy + 1.2f, r + 0.5f, Solid(Hex(0x000000, 0.5f)));
    c.Circle(cx, cy, r, RGradient(cx - r * 0.35f, cy - r * 0.4f, r * 1.5f, Lighten(Hex(colour), 0.55f),
                                  Lighten(Hex(colour), -0.45f)));
    c.Ring(cx, cy, r - 0.8f, r, Solid(Hex(0x000000, 0.35f)));
    c.Circle(cx - r * 0.35f, cy - r * 0.4f, r * 0.28f, Solid(Hex(0xffffff, 0.55f)));
    c.Text(std::to_string(n), cx, cy + 0.5f, 6.0f, Hex(0x141414));
}

// The program selector: left and right arrow keys (36 pixels) around a read-out window.
// Rows: normal, left pressed, right pressed.
void Selector(Canvas& c, int row)
{
    float w = (float)c.Width(), h = (float)c.Height();
    c.Shadow(1, 1.5f, w - 1, h - 0.5f, 3, 1.2f, 0.5f);
    c.RoundRect(0.5f, 0.5f, w - 0.5f, h - 1, 3.5f, Solid(Hex(0x0e0e0e)));
    c.RoundRect(36, 1.5f, w - 36, h - 2, 1, VGradient(Hex(0x0c100e), 1.5f, Hex(0x18201c), h - 2));
    for (int side = 0; side < 2; ++side) {
        bool down = row == side + 1;
        float x0 = side == 0 ? 1.5f : w - 35.0f, x1 = side == 0 ? 35.0f : w - 1.5f;
        Rgba top = down ? Hex(0x2c2c2c) : Hex(0x4e4e4e), bottom = down ? Hex(0x3a3a3a) : Hex(0x2e2e2e);
        c.RoundRect(x0, 1.5f, x1, h - 2, 2.5f, VGradient(top, 1.5f, bottom, h - 2));
        if (!down)
            c.RoundFrame(x0, 1.5f, x1, h - 2, 2.5f, 1, VGradient(Hex(0xffffff, 0.18f), 1.5f, Hex(0xffffff, 0), h * 0.6f));
        float cx = (x0 + x1) / 2, cy = (h - 1) / 2 + (down ? 0.5f : 0.0f), r = 4;
        float d = side == 0 ? -1.0f : 1.0f;
        c.Polygon({{cx + d * r, cy}, {cx - d * r * 0.7f, cy - r}, {cx - d * r * 0.7f, cy + r}},
                  Solid(Hex(down ? kAmber : 0xc8c8c8)));
    }
}

// A rate cell of the ball window's random row: 0 unused, 1 normal, 2 selected.
void RateCell(Canvas& c, int frame)
{
    if (frame == 2)
        Pad(c, Mix(Hex(0x4a4a4a), Hex(kCyan), 0.5f), Mix(Hex(0x2a2a2a), Hex(kCyan), 0.3f), 3, false, Hex(kCyan));
    else
        Pad(c, Hex(0x4a4a4a), Hex(0x2e2e2e), 3, false, Hex(0));
}

// A preset button: 0 empty slot, 1 preset, 2 selected, 3 selected and held.
void PresetButton(Canvas& c, int frame)
{
    float w = (float)c.Width(), h = (float)c.Height();
    switch (frame) {
    case 0:
        c.RoundRect(1.5f, 1.5f, w - 1.5f, h - 2, 3, Solid(Hex(0x262626)));
        c.RoundFrame(1.5f, 1.5f, w - 1.5f, h - 2, 3, 1, Solid(Hex(0x3c3c3c)));
        break;
    case 1:
        Pad(c, Hex(0x555555), Hex(0x363636), 3.5f, false, Hex(0));
        break;
    case 2:
        Pad(c, Mix(Hex(0x4a4a4a), Hex(kAmber), 0.55f), Mix(Hex(0x2a2a2a), Hex(kAmber), 0.35f), 3.5f, false, Hex(kAmber));
        break;
    default:
        Pad(c, Mix(Hex(0x3a3a3a), Hex(kAmber), 0.7f), Mix(Hex(0x3a3a3a), Hex(kAmber), 0.5f), 3.5f, false, Hex(kAmber));
        c.Rect(2, 2, w - 2, 4, Solid(Hex(0x000000, 0.25f)));
        break;
    }
}

// The drop-down box of a label menu: any left part of the body (from x 0) with the last 8 columns
// as its right end.
void MenuBox(Canvas& c)
{
    float w = (float)c.Width(), h = (float)c.Height();
    c.RoundRect(0.5f, 0.5f, w + 4, h - 0.5f, 3, Solid(Hex(0x0c0c0c)));
    c.RoundRect(1.5f, 1.5f, w + 4, h - 1.5f, 2, VGradient(Hex(0x1c2420), 1.5f, Hex(0x26302a), h));
    // Right end: rounded, with the drop arrow.
    c.Rect(w - 8, 0, w, h, Solid(Hex(0x303030)));
    c.RoundRect(w - 10, 0.5f, w - 0.5f, h - 0.5f, 3, Solid(Hex(0x0c0c0c)));
    c.RoundRect(w - 10, 1.5f, w - 1.5f, h - 1.5f, 2, VGradient(Hex(0x4a4a4a), 1.5f, Hex(0x2c2c2c), h));
    float cx = w - 5, cy = h / 2;
    c.Polygon({{cx - 2.5f, cy - 1.3f}, {cx + 2.5f, cy - 1.3f}, {cx, cy + 1.7f}}, Solid(Hex(0x77f77f)));
}

} // namespace

void AddStripSkins(std::vector<SkinDef>& t)
{
    // Pattern cells: the strip's row (16 × 29 = 464 pixels, left of the XY pad) and the piano
    // roll's (16 × 30, left of its mode switches).
    t.push_back(SkinDef{317, 29, 32, 7, false, true, PatternCell});
    t.push_back(SkinDef{266, 30, 30, 7, false, true, PatternCell});
    t.push_back(SkinDef{283, 12, 9, 4, false, true, StepLed});
    // Keyboards: normal, pressed, dimmed, pressed dimmed; the small set is the same art.
    for (int id : {313, 285})
        t.push_back(SkinDef{id, 1500, kWhiteH, 1, false, false, [](Canvas& c, int) { KeyboardSheet(c, false); }});
    for (int id : {314, 286})
        t.push_back(SkinDef{id, 1500, kWhiteH, 1, false, false, [](Canvas& c, int) { KeyboardSheet(c, true); }});
    for (int id : {315, 284})
        t.push_back(SkinDef{id, 160, kWhiteH, 1, false, false, [](Canvas& c, int) { PressedSheet(c, false); }});
    for (int id : {316, 287})
        t.push_back(SkinDef{id, 160, kWhiteH, 1, false, false, [](Canvas& c, int) { PressedSheet(c, true); }});
    // XY balls.
    const std::uint32_t balls[4] = {kAmber, kGreen, kBlue, kViolet};
    for (int i = 0; i < 4; ++i) {
        std::uint32_t colour = balls[i];
        t.push_back(SkinDef{259 + i, 18, 18, 1, false, true, [colour, i](Canvas& c, int) { Ball(c, colour, i + 1); }});
    }
    t.push_back(SkinDef{275, 160, 22, 3, true, true, Selector});
    t.push_back(SkinDef{308, 24, 24, 3, false, true, RateCell});
    t.push_back(SkinDef{311, 34, 24, 4, false, true, PresetButton});
    t.push_back(SkinDef{384, 200, 15, 1, false, true, [](Canvas& c, int) { MenuBox(c); }});
}
