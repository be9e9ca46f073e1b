// The piano roll's skins: the keyboard column at 6 and 12 pixels per key, the ruler cells, and
// the header strip of a plug-in editor's frame.
#include "Skins.h"

#include <string>

namespace {

namespace pal = kit::palette;

bool IsBlack(int key)
{
    int k = key % 12;
    return k == 1 || k == 3 || k == 6 || k == 8 || k == 10;
}

// Key 127 at the top; each row ppk pixels high, starting 2 pixels down.
void Keyboard(Canvas& c, int ppk)
{
    float w = (float)c.Width(), h = (float)c.Height();
    c.Fill(Solid(Hex(0x1a1a1a)));
    const float blackWidth = 30.0f;
    for (int key = 127; key >= 0; --key) {
        float top = 2.0f + (float)(127 - key) * (float)ppk, bottom = top + (float)ppk;
        // White keys run the full width; a black key's row is white right of the black key.
        c.Rect(0, top, w - 1, bottom, Solid(Hex(0xd6d6d6)));
        if (IsBlack(key)) {
            c.Rect(0, top + 0.5f, blackWidth, bottom - 0.5f,
                   VGradient(Hex(0x2a2a2a), top, Hex(0x0e0e0e), bottom));
            c.Line(blackWidth - 0.5f, top + 1.0f, blackWidth - 0.5f, bottom - 1.0f, 1, Solid(Hex(0x4a4a4a)));
        }
        int k = key % 12;
        // The border between white keys: under B (to C) and under F (to E), and through the middle of a black key.
        if (k == 0 || k == 5)
            c.Line(0, bottom - 0.5f, w - 1, bottom - 0.5f, 1, Solid(Hex(0x7a7a7a)));
        else if (IsBlack(key))
            c.Line(blackWidth, (top + bottom) / 2, w - 1, (top + bottom) / 2, 1, Solid(Hex(0x9a9a9a)));
        if (k == 0 && ppk >= 12)
            c.Text("C" + std::to_string(key / 12 - 1), w - 4, (top + bottom) / 2, 6.5f, Hex(0x505050), true, 1);
    }
    // The column's right edge against the grid.
    c.Line(w - 0.5f, 0, w - 0.5f, h, 1, Solid(Hex(0x101010)));
}

// The three ruler cells: outside the played range, inside it, the play step.
void RulerCell(Canvas& c, int frame)
{
    float w = (float)c.Width(), h = (float)c.Height();
    c.Fill(Solid(Hex(pal::kPanel)));
    Rgba top = Hex(0x2a2a2a), bottom = Hex(0x1c1c1c);
    if (frame == 1) {
        top = Hex(0xbdbdbd);
        bottom = Hex(0x9a9a9a);
    } else if (frame == 2) {
        top = Lighten(Hex(pal::kAmber), 0.2f);
        bottom = Hex(pal::kAmber);
    }
    c.RoundRect(1, 1, w - 1, h - 1, 2.5f, VGradient(top, 1, bottom, h - 1));
    c.RoundFrame(0.5f, 0.5f, w - 0.5f, h - 0.5f, 3, 1, Solid(Hex(0x141414)));
}

// The frame header: menu, previous, program name, next; one row per pressed zone (none, menu,
// name, previous, next).
void FrameHeader(Canvas& c, int pressed)
{
    float h = (float)c.Height();
    c.Fill(VGradient(Hex(0x3a3a3a), 0, Hex(0x262626), h));
    c.Line(0, h - 0.5f, (float)c.Width(), h - 0.5f, 1, Solid(Hex(0x121212)));
    auto key = [&](float x0, float x1, bool down) {
        kit::KeyLook look;
        look.on = down;
        look.radius = 3;
        kit::Key(c.Cr(), x0 + 1, 2, x1 - 1, h - 2, look);
    };
    Rgba ink = Hex(pal::kInk), accent = Hex(pal::kAmber);
    // Menu 0..62: three bars.
    key(0, 63, pressed == 1);
    for (int i = 0; i < 3; ++i)
        c.Line(22, 7.5f + 4 * i, 41, 7.5f + 4 * i, 1.6f, Solid(pressed == 1 ? Hex(0x1a1a1a) : ink));
    // Previous 63..95.
    key(63, 96, pressed == 3);
    c.Polygon({{84, 6}, {84, 17}, {74, 11.5f}}, Solid(pressed == 3 ? Hex(0x1a1a1a) : accent));
    // The program name's read-out 96..265 (the frame writes the name over it).
    kit::RecessedPanel(c.Cr(), 97, 2, 265, h - 2, 3, Hex(pressed == 2 ? 0x2e2414 : 0x141414));
    // Next 266..301.
    key(266, 302, pressed == 4);
    c.Polygon({{279, 6}, {279, 17}, {289, 11.5f}}, Solid(pressed == 4 ? Hex(0x1a1a1a) : accent));
}

} // namespace

void AddPianoRollSkins(std::vector<SkinDef>& t)
{
    t.push_back(SkinDef{244, 49, 771, 1, false, false, [](Canvas& c, int) { Keyboard(c, 6); }});
    t.push_back(SkinDef{288, 49, 1542, 1, false, false, [](Canvas& c, int) { Keyboard(c, 12); }});
    t.push_back(SkinDef{179, 24, 15, 3, false, false, RulerCell});
    t.push_back(SkinDef{307, 302, 23, 5, true, false, FrameHeader});
}
