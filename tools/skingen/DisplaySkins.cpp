// The display controls' skins: zoom keys, the level meter and the recorder panel.
#include "Skins.h"

#include <cmath>

namespace {

namespace pal = kit::palette;

// One zoom key: a small bevelled key with a minus or plus sign.
void ZoomPiece(Canvas& c, int piece)
{
    float w = (float)c.Width(), h = (float)c.Height();
    bool plus = piece >= 2, hot = piece % 2 == 1;
    kit::KeyLook look;
    look.accent = Hex(pal::kAmber);
    look.hot = hot;
    look.radius = 3;
    kit::Key(c.Cr(), 1, 1, w - 1, h - 1, look);
    Rgba ink = Hex(hot ? pal::kAmber : pal::kInk);
    float cx = w / 2, cy = (h - 1) / 2, s = std::min(w, h) * 0.22f;
    c.Line(cx - s, cy, cx + s, cy, 1.6f, Solid(ink));
    if (plus)
        c.Line(cx, cy - s, cx, cy + s, 1.6f, Solid(ink));
}

// The level meter: a row of LED segments, green to amber to red; lit (frame 0) or dark (frame 1).
void MeterHalf(Canvas& c, int frame)
{
    float w = (float)c.Width(), h = (float)c.Height();
    bool lit = frame == 0;
    c.RoundRect(0, 0, w, h, 2, Solid(Hex(0x0c0c0c)));
    const int segments = 25;
    float pitch = (w - 2) / segments;
    for (int i = 0; i < segments; ++i) {
        float t = (float)i / (segments - 1);
        std::uint32_t colour = t < 0.6f ? pal::kGreen : (t < 0.85f ? pal::kYellow : pal::kRed);
        Rgba on = Hex(colour);
        Rgba off = Mix(Hex(0x1e1e1e), on, 0.18f);
        float x0 = 1 + i * pitch + 0.5f, x1 = 1 + (i + 1) * pitch - 0.5f;
        if (lit)
            c.Rect(x0, 1.5f, x1, h - 1.5f, VGradient(Lighten(on, 0.35f), 1.5f, on, h - 1.5f));
        else
            c.Rect(x0, 1.5f, x1, h - 1.5f, Solid(off));
    }
}

// The recorder panel: a dark plate with a recessed read-out for the file name and the status.
void RecorderPanel(Canvas& c)
{
    float w = (float)c.Width(), h = (float)c.Height();
    c.Fill(Solid(Hex(pal::kPanel)));
    c.RoundRect(0.5f, 0.5f, w - 0.5f, h - 0.5f, 4, VGradient(Hex(0x3a3a3a), 0, Hex(0x2a2a2a), h));
    kit::EngravedFrame(c.Cr(), 0.5, 0.5, w - 0.5, h - 0.5, 4);
    kit::RecessedPanel(c.Cr(), 117, 2, w - 3, h - 3, 3, Hex(0x0d1412));
    // A faint line between the two read-out rows.
    c.Line(122, 16.5f, w - 8, 16.5f, 1, Solid(Hex(0x1c2a26)));
    // The title's recording lamp, left of "RECORDER" (drawn by the control over 0..120 x 0..14).
    kit::Led(c.Cr(), 14, 7, 2.4, Hex(pal::kRed), false);
}

} // namespace

void AddDisplaySkins(std::vector<SkinDef>& t)
{
    t.push_back(SkinDef{206, 20, 18, 4, false, true, [](Canvas& c, int f) { ZoomPiece(c, f); }});
    t.push_back(SkinDef{207, 18, 20, 4, true, true, [](Canvas& c, int f) { ZoomPiece(c, f); }});
    t.push_back(SkinDef{186, 100, 9, 2, false, true, [](Canvas& c, int f) { MeterHalf(c, f); }});
    t.push_back(SkinDef{223, 330, 36, 1, false, false, [](Canvas& c, int) { RecorderPanel(c); }});
}
