// The strips' icons 230 + n: a 16x16 picture at (12, 3) of a 28x19 bitmap (the strip copies that
// square into its window icons). 230 is the plain one; 231.. name kinds of instruments.
#include "Skins.h"

#include <cmath>

namespace {

constexpr float kX = 12, kY = 3; // the square the strip takes

void Tile(Canvas& c, std::uint32_t colour)
{
    // The half-pixel inset makes the tile 15 pixels wide and high, centred in the 16-pixel square,
    // while the gradient runs over the square's full height.
    c.RoundRect(kX + 0.5f, kY + 0.5f, kX + 15.5f, kY + 15.5f, 3, VGradient(Lighten(Hex(colour), 0.25f), kY, Hex(colour), kY + 16));
}

void Icon(Canvas& c, int n)
{
    // Covers the whole bitmap first, as the tile leaves the left columns and its own corners bare.
    c.Fill(Solid(Hex(0x303030)));
    const std::uint32_t colours[] = {0x606060, 0xffa726, 0x5bd96a, 0x4fb3ff, 0xb08cff,
                                     0x40d8d0, 0xef5350, 0xffd54f, 0x8d6e63, 0xec407a};
    // Each n from 0 to 9 has its own colour; the remainder keeps a larger n inside the table.
    Tile(c, colours[n % 10]);
    Rgba ink = Hex(0x141414);
    float cx = kX + 8, cy = kY + 8;
    switch (n) {
    case 1: // keys
        for (int i = 0; i < 4; ++i)
            c.Rect(kX + 2.5f + 3 * i, kY + 3, kX + 4.5f + 3 * i, kY + 13, Solid(Hex(0xf0f0f0)));
        // Drawn after the white bars, since each dark one straddles a gap: the first spans 4.2 to
        // 5.8 over the gap from 4.5 to 5.5. They end 4 pixels higher, so the white shows below.
        for (int i = 0; i < 3; ++i)
            c.Rect(kX + 4.2f + 3 * i, kY + 3, kX + 5.8f + 3 * i, kY + 9, Solid(ink));
        break;
    case 2: // drum
        c.Circle(cx, cy, 5.5f, Solid(ink));
        c.Circle(cx, cy, 3.5f, Solid(Hex(0xe0e0e0)));
        break;
    case 3: { // wave
        // Each piece starts where the last ended, so the round caps hide the joints. Twelve steps
        // of 0.52 make 6.24, about one full turn, and the thirteenth runs slightly past it. The
        // sine is subtracted because y grows downwards: at i = 3 the curve peaks 4 pixels above
        // the centre.
        for (int i = 0; i <= 12; ++i)
            c.Line(kX + 2 + i, cy - 4 * std::sin(i * 0.52f), kX + 3 + i, cy - 4 * std::sin((i + 1) * 0.52f), 1.6f, Solid(ink));
        break;
    }
    case 4: // saw
        // Each tooth climbs over 6 pixels and drops straight down, ending where the next one
        // starts.
        for (int i = 0; i < 2; ++i) {
            c.Line(kX + 2 + 6 * i, cy + 4, kX + 8 + 6 * i, cy - 4, 1.6f, Solid(ink));
            c.Line(kX + 8 + 6 * i, cy - 4, kX + 8 + 6 * i, cy + 4, 1.6f, Solid(ink));
        }
        break;
    case 5: // sample bars
        for (int i = 0; i < 5; ++i) {
            // The remainder gives uneven but fixed heights: 2, 7, 5, 3 and 8 for i = 0 to 4, each
            // centred on cy.
            float h = 2.0f + (float)((i * 5) % 7);
            c.Rect(kX + 2.5f + 2.4f * i, cy - h / 2, kX + 4.0f + 2.4f * i, cy + h / 2, Solid(ink));
        }
        break;
    case 6: // string
        c.Line(kX + 3, kY + 13, kX + 13, kY + 3, 1.4f, Solid(ink));
        c.Circle(kX + 5, kY + 11, 2.5f, Solid(ink));
        break;
    case 7: // loop
        c.Ring(cx, cy, 3.2f, 5.0f, Solid(ink));
        // The arrowhead overlaps the ring's upper right and points right, so the ring reads as
        // turning.
        c.Polygon({{cx + 2, kY + 2}, {cx + 6, kY + 4}, {cx + 2, kY + 6}}, Solid(ink));
        break;
    case 8: // voice
        c.RoundRect(cx - 2.5f, kY + 2, cx + 2.5f, kY + 10, 2.5f, Solid(ink));
        c.Line(cx, kY + 10, cx, kY + 14, 1.4f, Solid(ink));
        break;
    case 9: // note
        c.Circle(cx - 2, kY + 12, 2.5f, Solid(ink));
        c.Line(cx + 0.3f, kY + 12, cx + 0.3f, kY + 3, 1.4f, Solid(ink));
        c.Line(cx + 0.3f, kY + 3, cx + 4, kY + 5, 1.4f, Solid(ink));
        break;
    default: // plain
        c.Text("K", cx, cy, 9, Hex(0xf0f0f0));
        break;
    }
}

} // namespace

void AddIconSkins(std::vector<SkinDef>& t)
{
    // The lambda copies n, because it is called after this loop has ended; a reference would
    // dangle.
    for (int n = 0; n < 10; ++n)
        t.push_back(SkinDef{230 + n, 28, 19, 1, false, false, [n](Canvas& c, int) { Icon(c, n); }});
}
