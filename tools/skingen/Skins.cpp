// The artwork: a dark studio console. Buttons are bevelled keys with a status LED; on frames are
// lit in the control's accent colour; faders have metal caps with a coloured position mark;
// knobs have a shaded cap on a dark collar with a scale of dots.
#include "Skins.h"

#include <cmath>
#include <string>

namespace {

// Accent colours.
const std::uint32_t kAmber = kit::palette::kAmber;
const std::uint32_t kGreen = kit::palette::kGreen;
const std::uint32_t kBlue = kit::palette::kBlue;
const std::uint32_t kRed = kit::palette::kRed;
const std::uint32_t kYellow = kit::palette::kYellow;
const std::uint32_t kViolet = kit::palette::kViolet;
const std::uint32_t kCyan = kit::palette::kCyan;
const std::uint32_t kWhite = kit::palette::kWhite;

using Icon = std::function<void(Canvas&, float cx, float cy, float size, Rgba colour)>;

struct ButtonStyle {
    std::string label; // drawn into the skin (empty: the control draws its caption)
    std::uint32_t accent = kAmber;
    bool led = true; // status LED at the left
    Icon icon;       // drawn centred (or left of the label)
    float radius = 3.5f;
    float labelSize = 0; // capital height; 0 picks one from the height
};

bool IsOn(int frame)
{
    return frame >= 2;
}

bool IsLit(int frame)
{
    return frame == 1 || frame == 3;
}

// A bevelled key with an LED and a label; frames: 0 off, 1 off highlighted, 2 on, 3 on highlighted.
void Button(Canvas& c, int frame, const ButtonStyle& s)
{
    float w = (float)c.Width(), h = (float)c.Height();
    bool on = IsOn(frame), hot = IsLit(frame);
    kit::KeyLook look;
    look.accent = Hex(s.accent);
    look.on = on;
    look.hot = hot;
    look.radius = s.radius;
    kit::Key(c.Cr(), 0, 0, w, h, look);
    float textLeft = 0;
    if (s.led) {
        kit::Led(c.Cr(), 7.5f, (h - 1) / 2, std::min(2.6f, h / 7), Hex(s.accent), on, hot);
        textLeft = 12;
    }
    Rgba ink = on ? Hex(0xffffff) : Hex(hot ? 0xdedede : 0xa8a8a8);
    float size = s.labelSize > 0 ? s.labelSize : std::min(8.0f, std::round(h * 0.34f));
    float cx = textLeft + (w - textLeft) / 2, cy = (h - 1) / 2;
    if (s.icon && s.label.empty())
        s.icon(c, cx, cy, std::min(w - textLeft, h) * 0.5f, ink);
    if (!s.label.empty()) {
        float room = w - textLeft - (s.icon ? size * 1.3f + 3 : 0) - 8;
        float tw = c.TextWidth(s.label, size);
        while (tw > room && size > 5) {
            size -= 0.5f;
            tw = c.TextWidth(s.label, size);
        }
        if (s.icon) {
            float iconSize = size * 1.3f;
            float total = iconSize + 3 + tw;
            float x = cx - total / 2;
            s.icon(c, x + iconSize / 2, cy, iconSize, ink);
            c.Text(s.label, x + iconSize + 3, cy, size, ink, true, -1);
        } else {
            c.Text(s.label, cx, cy, size, ink);
        }
    }
}

ButtonStyle Style(std::string label, std::uint32_t accent, bool led = true, Icon icon = nullptr,
                  float radius = 3.5f)
{
    ButtonStyle s;
    s.label = std::move(label);
    s.accent = accent;
    s.led = led;
    s.icon = std::move(icon);
    s.radius = radius;
    return s;
}

SkinDef ButtonSkin(int id, int w, int h, ButtonStyle style)
{
    return SkinDef{id, w, h, 4, false, true, [style](Canvas& c, int f) { Button(c, f, style); }};
}

// A recessed read-out window (time code, position): the control writes the text.
SkinDef DisplaySkin(int id, int w, int h, std::uint32_t tint)
{
    return SkinDef{id, w, h, 4, false, true, [tint](Canvas& c, int f) {
                       Rgba glass = Mix(Hex(0x0e1210), Hex(tint), IsOn(f) ? 0.16f : 0.08f);
                       kit::RecessedPanel(c.Cr(), 0.5, 0.5, c.Width() - 0.5, c.Height() - 0.5, 3, glass);
                   }};
}

// Icons.
void PlayIcon(Canvas& c, float cx, float cy, float s, Rgba col)
{
    float r = s * 0.5f;
    c.Polygon({{cx - r * 0.7f, cy - r}, {cx + r, cy}, {cx - r * 0.7f, cy + r}}, Solid(col));
}

void StopIcon(Canvas& c, float cx, float cy, float s, Rgba col)
{
    float r = s * 0.36f;
    c.RoundRect(cx - r, cy - r, cx + r, cy + r, 1, Solid(col));
}

void RecordIcon(Canvas& c, float cx, float cy, float s, Rgba col)
{
    (void)col;
    c.Circle(cx, cy, s * 0.36f, RGradient(cx - 1, cy - 1, s * 0.4f, Hex(0xff8a80), Hex(kRed)));
}

void LoopIcon(Canvas& c, float cx, float cy, float s, Rgba col)
{
    float r = s * 0.42f;
    c.Ring(cx, cy, r - 1.6f, r, Solid(col));
    c.Rect(cx - r - 1, cy - 1.5f, cx - r + 2.5f, cy + 0.5f, Solid(Hex(0, 0))); // nothing: keeps ring whole
    c.Polygon({{cx + r - 3.2f, cy - 1}, {cx + r + 2.4f, cy - 1}, {cx + r - 0.4f, cy + 2.6f}}, Solid(col));
}

void MenuIcon(Canvas& c, float cx, float cy, float s, Rgba col)
{
    float w = s * 0.5f;
    for (int i = -1; i <= 1; ++i)
        c.Line(cx - w, cy + i * 2.8f, cx + w, cy + i * 2.8f, 1.4f, Solid(col));
}

void ArrowDownIcon(Canvas& c, float cx, float cy, float s, Rgba col)
{
    float r = s * 0.45f;
    c.Polygon({{cx - r, cy - r * 0.5f}, {cx + r, cy - r * 0.5f}, {cx, cy + r * 0.6f}}, Solid(col));
}

void PencilIcon(Canvas& c, float cx, float cy, float s, Rgba col)
{
    float r = s * 0.55f;
    c.Line(cx - r * 0.6f, cy + r * 0.6f, cx + r * 0.7f, cy - r * 0.7f, 2.6f, Solid(col));
    c.Polygon(
        {{cx - r * 0.95f, cy + r * 0.95f}, {cx - r * 0.85f, cy + r * 0.3f}, {cx - r * 0.3f, cy + r * 0.85f}},
        Solid(col));
}

void RulerIcon(Canvas& c, float cx, float cy, float s, Rgba col)
{
    float r = s * 0.6f;
    c.Line(cx - r, cy + r * 0.5f, cx + r, cy - r * 0.5f, 1.4f, Solid(col));
    c.Circle(cx - r, cy + r * 0.5f, 1.6f, Solid(col));
    c.Circle(cx + r, cy - r * 0.5f, 1.6f, Solid(col));
}

void KeysIcon(Canvas& c, float cx, float cy, float s, Rgba col)
{
    float w = s * 1.1f, h = s * 0.8f;
    c.Rect(cx - w / 2, cy - h / 2, cx + w / 2, cy + h / 2, Solid(col));
    for (int i = 1; i < 4; ++i)
        c.Rect(cx - w / 2 + w * i / 4 - 0.4f, cy - h / 2, cx - w / 2 + w * i / 4 + 0.4f, cy + h / 2,
               Solid(Hex(0x202020)));
    for (int i : {1, 3})
        c.Rect(cx - w / 2 + w * i / 4 - 1.2f, cy - h / 2, cx - w / 2 + w * i / 4 + 1.2f, cy,
               Solid(Hex(0x202020)));
}

// A horizontal fader cap: metal with a coloured position mark in the middle. The 4-pixel ends
// are the caps that the fader never stretches.
SkinDef FaderThumb(int id, std::uint32_t mark)
{
    return SkinDef{id, 12, 15, 1, false, true, [mark](Canvas& c, int) {
                       kit::FaderCap(c.Cr(), 0, 0, c.Width(), c.Height(), Hex(mark));
                   }};
}

// A knob: dark collar with a scale of dots from the minimum (down-left) to the maximum
// (down-right), and a shaded cap on which the control draws its black indicator line.
SkinDef Knob(int id, std::uint32_t accent)
{
    return SkinDef{id, 40, 54, 1, false, true, [accent](Canvas& c, int) {
                       kit::Knob(c.Cr(), 20, 27, 14.6, Hex(accent), 17.6);
                   }};
}

// An effect slot: a read-out area for the effect's name and amount, and a small on/off key at the
// right (25 pixels). Frames: 0 off, 1 on, 2 empty slot, 3 on (unused).
SkinDef EffectSlot(int id, int w, int h, std::uint32_t accent)
{
    return SkinDef{
        id, w, h, 4, false, true, [accent](Canvas& c, int f) {
            float cw = (float)c.Width(), ch = (float)c.Height();
            bool on = f == 1 || f == 3, empty = f == 2;
            float split = cw - 25;
            c.Shadow(1, 1.5f, cw - 1, ch - 0.5f, 3, 1.2f, 0.5f);
            c.RoundRect(0.5f, 0.5f, cw - 0.5f, ch - 1, 3, Solid(Hex(0x101010)));
            Rgba panel = empty ? Hex(0x202020) : Mix(Hex(0x1c1f22), Hex(accent), on ? 0.10f : 0.0f);
            c.RoundRect(1.5f, 1.5f, split, ch - 2, 2, VGradient(Lighten(panel, -0.25f), 1, panel, ch));
            if (empty) {
                for (float x = 4; x < split - 3; x += 4)
                    c.Rect(x, ch / 2 - 0.5f, x + 2, ch / 2 + 0.5f, Solid(Hex(0x4a4a4a)));
            }
            Rgba top = on ? Mix(Hex(0x4a4a4a), Hex(accent), 0.3f) : Hex(0x484848);
            Rgba bottom = on ? Mix(Hex(0x2a2a2a), Hex(accent), 0.18f) : Hex(0x2c2c2c);
            c.RoundRect(split + 1, 1.5f, cw - 1.5f, ch - 2, 2, VGradient(top, 1, bottom, ch));
            float lx = split + 12.5f, ly = (ch - 1) / 2;
            if (on) {
                c.Glow(lx, ly, 9, Hex(accent, 0.6f));
                c.Circle(lx, ly, 3,
                         RGradient(lx - 0.7f, ly - 0.7f, 3, Lighten(Hex(accent), 0.6f), Hex(accent)));
            } else {
                c.Circle(lx, ly, 3.6f, Solid(Hex(0x151515)));
                c.Circle(lx, ly, 3, Solid(Mix(Hex(0x262626), Hex(accent), empty ? 0.05f : 0.22f)));
            }
        }};
}

// Scroll-bar thumb: a normal and a highlighted look, each a 60-pixel thumb in three tiles of 20
// (start cap in the first 5 pixels, stretchable body, end cap in the last 5). The copies are not
// keyed, so the corners show the track colour.
void ScrollThumb(Canvas& c, int look, bool horizontal)
{
    float w = (float)c.Width(), h = (float)c.Height();
    c.Fill(Solid(Hex(0x202020)));
    bool hot = look == 1;
    Rgba a = hot ? Hex(0x8a8a8a) : Hex(0x6a6a6a), b = hot ? Hex(0x5a5a5a) : Hex(0x464646);
    if (horizontal) {
        c.RoundRect(1, 3, w - 1, h - 3, 4, Solid(Hex(0x0c0c0c)));
        c.RoundRect(2, 4, w - 2, h - 4, 3, VGradient(a, 4, b, h - 4));
        c.Rect(5, 4, w - 5, 5, Solid(Hex(0xffffff, 0.18f)));
    } else {
        c.RoundRect(3, 1, w - 3, h - 1, 4, Solid(Hex(0x0c0c0c)));
        c.RoundRect(4, 2, w - 4, h - 2, 3,
                    [=](float x, float) { return Mix(a, b, std::clamp((x - 4) / (w - 8), 0.0f, 1.0f)); });
        c.Rect(4, 5, 5, h - 5, Solid(Hex(0xffffff, 0.18f)));
    }
}

// Scroll-bar arrows: frames first normal, first highlighted, second normal, second highlighted.
void ScrollArrow(Canvas& c, int frame, bool horizontal)
{
    float w = (float)c.Width(), h = (float)c.Height();
    bool hot = frame == 1 || frame == 3, second = frame >= 2;
    c.Fill(Solid(Hex(0x202020)));
    c.RoundRect(1, 1, w - 1, h - 1, 2.5f,
                VGradient(Hex(hot ? 0x505050 : 0x3c3c3c), 1, Hex(hot ? 0x3a3a3a : 0x2a2a2a), h));
    c.RoundFrame(1, 1, w - 1, h - 1, 2.5f, 1, Solid(Hex(0x101010)));
    Rgba ink = Hex(hot ? 0xffffff : 0xb0b0b0);
    float cx = w / 2, cy = h / 2, r = 3.6f;
    if (horizontal) {
        float d = second ? 1.0f : -1.0f;
        c.Polygon({{cx + d * r, cy}, {cx - d * r * 0.7f, cy - r}, {cx - d * r * 0.7f, cy + r}}, Solid(ink));
    } else {
        float d = second ? 1.0f : -1.0f;
        c.Polygon({{cx, cy + d * r}, {cx - r, cy - d * r * 0.7f}, {cx + r, cy - d * r * 0.7f}}, Solid(ink));
    }
}

// Small flags for the tutorial's language buttons (highlighted frames get a light rim).
void FlagFrame(Canvas& c, int frame, bool french)
{
    float w = (float)c.Width(), h = (float)c.Height();
    c.Rect(0, 0, w, h, Solid(Hex(IsLit(frame) || IsOn(frame) ? 0xf0f0f0 : 0x101010)));
    float x0 = 1, y0 = 1, x1 = w - 1, y1 = h - 1;
    if (french) {
        float t = (x1 - x0) / 3;
        c.Rect(x0, y0, x0 + t, y1, Solid(Hex(0x2b4fb3)));
        c.Rect(x0 + t, y0, x0 + 2 * t, y1, Solid(Hex(0xf4f4f4)));
        c.Rect(x0 + 2 * t, y0, x1, y1, Solid(Hex(0xd8303a)));
    } else {
        c.Rect(x0, y0, x1, y1, Solid(Hex(0x233a8a)));
        c.Line(x0, y0, x1, y1, 2.4f, Solid(Hex(0xf4f4f4)));
        c.Line(x0, y1, x1, y0, 2.4f, Solid(Hex(0xf4f4f4)));
        c.Line(x0, y0, x1, y1, 0.9f, Solid(Hex(0xd8303a)));
        c.Line(x0, y1, x1, y0, 0.9f, Solid(Hex(0xd8303a)));
        float mx = (x0 + x1) / 2, my = (y0 + y1) / 2;
        c.Rect(mx - 2.2f, y0, mx + 2.2f, y1, Solid(Hex(0xf4f4f4)));
        c.Rect(x0, my - 2, x1, my + 2, Solid(Hex(0xf4f4f4)));
        c.Rect(mx - 1.1f, y0, mx + 1.1f, y1, Solid(Hex(0xd8303a)));
        c.Rect(x0, my - 1, x1, my + 1, Solid(Hex(0xd8303a)));
    }
    if (!IsLit(frame) && !IsOn(frame))
        c.Rect(x0, y0, x1, y1, Solid(Hex(0x000000, 0.35f)));
}

// A square mode key with the caption at its right (the pattern selector's LOOP, CHAIN, RAND).
SkinDef ModeKey(int id, std::uint32_t accent)
{
    return SkinDef{
        id, 16, 26, 4, false, true, [accent](Canvas& c, int f) {
            float cy = 13, s = 7;
            bool on = IsOn(f), hot = IsLit(f);
            c.Shadow(8 - s, cy - s + 0.5f, 8 + s, cy + s + 0.5f, 2.5f, 1, 0.5f);
            c.RoundRect(8 - s, cy - s, 8 + s, cy + s, 3, Solid(Hex(0x101010)));
            Rgba top = on ? Mix(Hex(0x505050), Hex(accent), 0.55f) : Hex(hot ? 0x5a5a5a : 0x484848);
            Rgba bottom = on ? Mix(Hex(0x2a2a2a), Hex(accent), 0.35f) : Hex(hot ? 0x3a3a3a : 0x2c2c2c);
            if (on && hot) {
                top = Lighten(top, 0.15f);
                bottom = Lighten(bottom, 0.1f);
            }
            c.RoundRect(9 - s, cy - s + 1, 7 + s, cy + s - 1, 2, VGradient(top, cy - s, bottom, cy + s));
            if (on)
                c.Circle(8, cy, 2.2f, Solid(Lighten(Hex(accent), 0.6f)));
        }};
}

std::vector<SkinDef> BuildTable()
{
    std::vector<SkinDef> t;
    // Fader caps: level and master level, tempo (also the negative range bar), ball window,
    // crossfade.
    t.push_back(FaderThumb(132, kAmber));
    t.push_back(FaderThumb(219, kBlue));
    t.push_back(FaderThumb(276, kViolet));
    t.push_back(FaderThumb(356, kCyan));
    // Knobs: pan, headphones.
    t.push_back(Knob(201, kAmber));
    t.push_back(Knob(354, kGreen));

    // Strip switches.
    t.push_back(ButtonSkin(293, 52, 22, Style("MUTE", kYellow)));
    t.push_back(ButtonSkin(294, 52, 22, Style("SOLO", kGreen)));
    t.push_back(ButtonSkin(305, 52, 22, Style("MENU", kWhite, false, MenuIcon)));
    t.push_back(ButtonSkin(250, 52, 22, Style("EDIT", kBlue)));
    t.push_back(ButtonSkin(249, 52, 22, Style("ROLL", kViolet)));
    t.push_back(ButtonSkin(247, 52, 22, Style("KEYS", kCyan)));
    t.push_back(ButtonSkin(385, 32, 22, Style("ARP", kAmber, false)));
    t.push_back(ButtonSkin(358, 57, 22, Style("LOAD", kWhite, false, ArrowDownIcon)));
    t.push_back(ButtonSkin(318, 151, 22, Style("", kWhite, false)));
    t.push_back(ButtonSkin(357, 25, 22, Style("A", kBlue, false)));
    t.push_back(ButtonSkin(355, 25, 22, Style("B", kAmber, false)));
    t.push_back(ButtonSkin(246, 40, 22, Style("SYNC", kCyan, false)));
    t.push_back(ButtonSkin(353, 64, 22, Style("", kGreen)));

    // Main window.
    t.push_back(ButtonSkin(202, 40, 40, Style("", kGreen, false, PlayIcon, 5)));
    t.push_back(ButtonSkin(203, 40, 22, Style("", kWhite, false, StopIcon)));
    t.push_back(ButtonSkin(348, 40, 22, Style("", kRed, false, RecordIcon)));
    t.push_back(ButtonSkin(245, 40, 22, Style("", kAmber, false, LoopIcon)));
    t.push_back(DisplaySkin(140, 105, 22, 0x40ff80));
    t.push_back(DisplaySkin(312, 80, 22, 0x40c0ff));
    t.push_back(ButtonSkin(228, 80, 22, Style("", kAmber)));
    t.push_back(ButtonSkin(296, 85, 27, Style("INSTRUMENT", kWhite, false)));
    t.push_back(ButtonSkin(386, 85, 27, Style("PROGRAMS", kWhite, false)));

    // Ball window ball keys.
    const std::uint32_t balls[4] = {kAmber, kGreen, kBlue, kViolet};
    for (int i = 0; i < 4; ++i)
        t.push_back(ButtonSkin(298 + i, 52, 25, Style("BALL " + std::to_string(i + 1), balls[i])));
    // Tutorial language buttons.
    t.push_back(SkinDef{345, 20, 14, 4, false, true, [](Canvas& c, int f) { FlagFrame(c, f, true); }});
    t.push_back(SkinDef{346, 20, 14, 4, false, true, [](Canvas& c, int f) { FlagFrame(c, f, false); }});
    // Recorder FILE and START.
    t.push_back(ButtonSkin(302, 52, 22, Style("FILE", kWhite, false)));
    t.push_back(ButtonSkin(303, 52, 22, Style("", kRed)));
    // Pattern selector modes.
    t.push_back(ModeKey(269, kAmber));
    t.push_back(ModeKey(290, kGreen));
    t.push_back(ModeKey(289, kViolet));
    // Parameter-event editor tools.
    t.push_back(ButtonSkin(395, 104, 22, Style("", kWhite, false)));
    t.push_back(ButtonSkin(241, 52, 22, Style("", kAmber, true, PencilIcon)));
    t.push_back(ButtonSkin(242, 52, 22, Style("", kAmber, true, RulerIcon)));
    t.push_back(ButtonSkin(396, 52, 22, Style("STEP", kCyan)));

    // Effect slots: sends and inserts.
    t.push_back(EffectSlot(388, 64, 26, kBlue));
    t.push_back(EffectSlot(389, 64, 22, kGreen));

    // Scroll bars: thumbs and arrows, horizontal and vertical.
    t.push_back(SkinDef{174, 60, 18, 2, false, false, [](Canvas& c, int f) { ScrollThumb(c, f, true); }});
    t.push_back(SkinDef{175, 20, 18, 4, false, false, [](Canvas& c, int f) { ScrollArrow(c, f, true); }});
    t.push_back(SkinDef{176, 18, 60, 2, true, false, [](Canvas& c, int f) { ScrollThumb(c, f, false); }});
    t.push_back(SkinDef{177, 18, 20, 4, true, false, [](Canvas& c, int f) { ScrollArrow(c, f, false); }});
    (void)KeysIcon;
    AddDisplaySkins(t);
    AddStripSkins(t);
    AddMainWindowSkins(t);
    AddIconSkins(t);
    AddPianoRollSkins(t);
    return t;
}

} // namespace

const std::vector<SkinDef>& SkinTable()
{
    static const std::vector<SkinDef> table = BuildTable();
    return table;
}
