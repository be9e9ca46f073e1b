// The main window's logo: the wordmark shown in the middle of an empty console.
#include "Skins.h"

namespace {

namespace pal = kit::palette;

void Logo(Canvas& c)
{
    float w = (float)c.Width(), h = (float)c.Height();
    c.Fill(Solid(Hex(pal::kPanel)));
    // A row of step keys under the wordmark, one lit in four as the sequencer counts.
    const int steps = 16;
    float pitch = (w - 40) / steps;
    for (int i = 0; i < steps; ++i) {
        float x0 = 20 + i * pitch + 2, x1 = 20 + (i + 1) * pitch - 2;
        bool lit = i % 4 == 0;
        Rgba face = lit ? Mix(Hex(0x3a3a3a), Hex(pal::kAmber), 0.75f) : Hex(0x3a3a3a);
        c.RoundRect(x0, h - 26, x1, h - 14, 2.5f, Solid(Hex(pal::kRim)));
        c.RoundRect(x0 + 1, h - 25, x1 - 1, h - 15, 2, Solid(face));
        if (lit)
            c.Glow((x0 + x1) / 2, h - 20, 9, Mix(Hex(pal::kPanel), Hex(pal::kAmber), 0.35f));
    }
    float kovaWidth = c.TextWidth("KOVA", 34);
    float studioWidth = c.TextWidth("STUDIO", 34, false);
    float x = (w - kovaWidth - 12 - studioWidth) / 2;
    c.Text("KOVA", x, 34, 34, Hex(pal::kAmber), true, -1);
    c.Text("STUDIO", x + kovaWidth + 12, 34, 34, Hex(0xd8d8d8), false, -1);
    c.Text("GROOVEBOX  \xc2\xb7  VST INSTRUMENT HOST", w / 2, 66, 9, Hex(pal::kInkDim), true, 0);
}

} // namespace

void AddMainWindowSkins(std::vector<SkinDef>& t)
{
    t.push_back(SkinDef{256, 360, 110, 1, false, false, [](Canvas& c, int) { Logo(c); }});
}
