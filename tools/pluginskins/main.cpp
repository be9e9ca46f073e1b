// Draws the editor skins of the plug-ins and writes them as Windows bitmaps with a resource
// script that names them by id.
//   pluginskins reverb|flanger|synth|drums|sampler OUTDIR
#include "Canvas.h"
#include "SampleSkins.h"

#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>

namespace {

// ---------------------------------------------------------------- the look
const Col kPanel = Rgb(48, 48, 48); // 0x303030
// The two ends of the header gradient, from the top row to the bottom row.
const Col kHeaderTop = Rgb(38, 38, 38);
const Col kHeaderBottom = Rgb(24, 24, 24);
const Col kAmber = Rgb(255, 164, 48);
const Col kTextLight = Rgb(222, 222, 222);
const Col kTextDim = Rgb(140, 140, 140);
// Drawn side by side with kEdgeDark, this makes a line look like a groove cut into the panel.
const Col kEdgeLight = Rgb(70, 70, 70);
const Col kEdgeDark = Rgb(28, 28, 28);

// Shared by the drawing functions below and handed to the sample editors; main() checks load()
// before anything is drawn.
Fonts g_fonts;

// Writes each picture at once and remembers its path under its id. The map keeps the ids sorted,
// so the resource script comes out in id order whatever the order of the add() calls. One failed
// write turns ok to false for the rest of the run.
struct Output {
    std::string dir;
    std::map<int, std::string> files;
    bool ok = true;
    void add(int id, const std::string& name, const Image& img)
    {
        // The name alone decides the file, so two pictures with one name would overwrite each
        // other even under different ids.
        std::string path = dir + "/" + name + ".bmp";
        if (!img.writeBmp(path)) {
            std::fprintf(stderr, "pluginskins: cannot write %s\n", path.c_str());
            ok = false;
        }
        // Recorded even after a failed write: the script still lists the file, and the failure
        // reaches the exit code through ok.
        files[id] = path;
    }
};

// The header strip of every editor: a dark gradient with an engraved lower edge.
void DrawHeader(Image& img, int height)
{
    // Dividing by height - 1 makes the last row reach kHeaderBottom exactly: for height 28, row 0
    // gives 0 and row 27 gives 1. The max() avoids a division by zero when height is 1.
    for (int y = 0; y < height && y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            img.at(x, y) = Mix(kHeaderTop, kHeaderBottom, (float)y / (float)std::max(height - 1, 1));
    // Overwrites the gradient's last row with a dark line and puts a light one under it. at() does
    // not check its arguments, so height must lie between 1 and the image's height.
    for (int x = 0; x < img.width(); ++x) {
        img.at(x, height - 1) = Rgb(14, 14, 14);
        if (height < img.height())
            img.at(x, height) = Rgb(66, 66, 66);
    }
}

// Takes the context anew through draw(), which uploads the pixels that DrawHeader() wrote with
// at(). A context kept from before those writes would paint on an outdated surface.
void DrawScrew(Image& img, float cx, float cy)
{
    kit::Screw(img.draw(), cx, cy);
}

// A module panel: an engraved outline with a rounded corner, the inside left as it is.
void DrawModule(Image& img, float x0, float y0, float x1, float y1)
{
    kit::EngravedFrame(img.draw(), x0, y0, x1, y1, 4);
}

// Holds the lettering common to the module titles, so a change here restyles them together; x is
// the left edge and cy the middle of the capitals.
void ModuleTitle(Image& img, const char* text, float x, float cy)
{
    g_fonts.drawCentred(img, text, x, cy, 9, kAmber, Align::Left, true, 1.2f);
}

// ---------------------------------------------------------------- controls
// The knob face: 41 x 57, the face centred at (20.5, 17.5), the lower rows unused.
Image Knob()
{
    Image img(41, 57, kPanel);
    kit::Knob(img.draw(), 20.5, 17.5, 14.4, kit::Hex(kit::palette::kAmber), 16.7);
    return img;
}

// A two-frame switch (off above, on below) of w x h per frame, with a label, on panel colour
// or on the background image behind it.
Image LedButton(int w, int h, const char* label, const Image* behind = nullptr, int bx = 0, int by = 0, bool led = false)
{
    Image img(w, 2 * h, kPanel);
    for (int f = 0; f < 2; ++f) {
        // Copies the background under the button into both frames before the key is drawn, so its
        // rounded corners show the background and not panel grey. The background must be finished
        // by then.
        if (behind)
            img.paste(*behind, bx, by, w, h, 0, f * h);
        const float top = (float)(f * h);
        const bool on = f == 1;
        kit::KeyLook look;
        look.accent = ToRgba(kAmber);
        look.on = on;
        // With a lamp the key keeps its normal body and the lamp shows the state; without one the
        // whole key lights up.
        look.solidOn = !led;
        look.radius = 3;
        kit::Key(img.draw(), 0, top, w, top + h, look);
        float tx = w / 2.0f;
        if (led) {
            kit::Led(img.draw(), 8.0, top + (h - 1) / 2.0, 2.5, ToRgba(kAmber), on);
            // Moves the caption to the middle of the space beside the lamp: 40.5 instead of 33.5
            // for w = 67.
            tx = (w + 14) / 2.0f;
        }
        // Dark text is needed only on the fully lit key; with a lamp the on state just brightens
        // the lettering.
        Col tc = on && !led ? Rgb(34, 24, 10) : (on ? kTextLight : Rgb(186, 186, 186));
        // The larger lettering needs 18 rows: the 67 x 18 button gets size 10, the 32 x 16 ones
        // size 8.
        g_fonts.drawCentred(img, label, tx, top + h / 2.0f, h >= 18 ? 10 : 8, tc, Align::Centre, true, 0.3f);
    }
    return img;
}

// The meter: 10 x 120, the unlit bar above, the lit bar below, 20 segments each.
Image Vu()
{
    Image img(10, 120, Rgb(16, 16, 16));
    for (int f = 0; f < 2; ++f)
        for (int i = 0; i < 20; ++i) {
            // Segments count from the top: three red, four yellow, thirteen green.
            Col c = i < 3 ? Rgb(255, 56, 40) : i < 7 ? Rgb(255, 190, 40) : Rgb(70, 230, 90);
            // Unlit segments keep 18 percent of their colour, so the scale can be read without a
            // signal.
            if (f == 0)
                c = Mix(Rgb(22, 22, 22), c, 0.18f);
            // Two rows per segment and one dark row between, in halves of 60 rows. The last lit
            // segment starts at 60 + 1 + 57 = 118 and ends on row 119, the image's last.
            int y = f * 60 + 1 + i * 3;
            for (int yy = y; yy < y + 2; ++yy)
                for (int x = 1; x < 9; ++x) {
                    // Brightens the top row of a lit segment by 12 percent. This can pass 1.0, as
                    // with the full red, and is clamped when the pixel is converted to bytes.
                    float k = (f == 1 && yy == y) ? 1.12f : 1.0f;
                    img.at(x, yy) = Scale(c, k);
                }
        }
    return img;
}

// A web link (two frames of w x h) on the header.
Image WebLink(int w, int h, const Image& behind, int bx, int by)
{
    // The link has no body of its own, so both frames start from the piece of header it will lie
    // on; otherwise a flat box would show against the gradient.
    Image img(w, 2 * h, kPanel);
    for (int f = 0; f < 2; ++f) {
        img.paste(behind, bx, by, w, h, 0, f * h);
        float top = (float)(f * h), cy = top + h / 2.0f;
        Col c = f ? kAmber : Rgb(150, 150, 150);
        float right = w - 4.0f;
        // Same text settings as the drawing call, because the globe's place is worked out from
        // this width.
        float tw = g_fonts.width("kova website", 9, true, 0.8f);
        g_fonts.drawCentred(img, "kova website", right, cy, 9, c, Align::Right, true, 0.8f);
        // A small globe before the text.
        float gx = right - tw - 10, r = 5.0f;
        img.fill(Stroke(Circle(gx, cy, r), 1.1f), c);
        img.fill(Stroke(Ellipse(gx, cy, r / 2.2f, r), 1.0f), c);
        img.fill(Capsule(gx - r, cy, gx + r, cy, 0.5f), c);
    }
    return img;
}

// The effect title: "KOVA" and the effect's name, two identical frames of w x 24.
Image Title(int w, const char* name, const Image& behind, int bx, int by)
{
    Image img(w, 48, kPanel);
    for (int f = 0; f < 2; ++f) {
        img.paste(behind, bx, by, w, 24, 0, f * 24);
        // Baselines at 18 and 42, that is 18 rows into each 24-row frame.
        float base = f * 24 + 18.0f;
        // The effect's name starts 5 pixels after "KOVA", so this must be measured with the
        // settings it is drawn with.
        float kw = g_fonts.width("KOVA", 15, true, 0.5f);
        g_fonts.draw(img, "KOVA", 0, base, 15, kAmber, Align::Left, true, 0.5f);
        g_fonts.draw(img, name, kw + 5, base, 15, kTextLight, Align::Left, false, 0.3f);
    }
    return img;
}

// ---- synthesizer selectors: a column of N cells (24 x 16 each), unselected left, selected right.
using IconFn = std::function<void(Image&, float x0, float y0, float x1, float y1, Col)>;

// The height follows from the number of icons: five make an image of 48 x 80, two one of 48 x 32.
// Each icon is drawn twice, grey in the left column and amber in the right.
Image Selector(const std::vector<IconFn>& icons)
{
    const int n = (int)icons.size();
    Image img(48, 16 * n, kPanel);
    for (int col = 0; col < 2; ++col)
        for (int i = 0; i < n; ++i) {
            float x = col * 24.0f, y = i * 16.0f;
            bool sel = col == 1;
            auto body = RoundRect(x + 1, y + 1, x + 23, y + 15, 2.5f);
            // The parameter is called yy because y is the cell's top; the difference restarts the
            // gradient in each cell.
            img.fill(body, [&](float, float yy) {
                return sel ? Mix(Rgb(78, 70, 58), Rgb(58, 52, 44), (yy - y) / 16)
                           : Mix(Rgb(40, 40, 40), Rgb(32, 32, 32), (yy - y) / 16);
            });
            img.fill(Stroke(RoundRect(x + 1.5f, y + 1.5f, x + 22.5f, y + 14.5f, 2), 1.0f),
                     sel ? Rgb(255, 170, 60) : Rgb(64, 64, 64), sel ? 0.55f : 0.8f);
            // Hands the icon a box of 14 x 7 pixels in the middle of the cell. Nothing clips the
            // drawing to it, so the icon itself must stay inside.
            icons[i](img, x + 5, y + 4.5f, x + 19, y + 11.5f, sel ? kAmber : Rgb(150, 150, 150));
        }
    return img;
}

IconFn Wave(std::function<float(float)> f, bool steps = false)
{
    return [f, steps](Image& img, float x0, float y0, float x1, float y1, Col c) {
        Polyline pl;
        pl.r = 0.6f;
        const int n = steps ? 0 : 40;
        if (steps) {
            // Five fixed levels, each giving two points at one height; the line from one level's
            // end to the next one's start makes the vertical edge. In a box from 4.5 to 11.5, the
            // level 0.3 lies at 8 - 0.3 * 3.5 = 6.95.
            const float v[5] = {0.3f, -0.7f, 0.8f, -0.1f, 0.5f};
            for (int i = 0; i < 5; ++i) {
                float xa = x0 + (x1 - x0) * i / 5.0f, xb = x0 + (x1 - x0) * (i + 1) / 5.0f;
                float y = (y0 + y1) / 2 - v[i] * (y1 - y0) / 2;
                pl.xs.push_back(xa);
                pl.ys.push_back(y);
                pl.xs.push_back(xb);
                pl.ys.push_back(y);
            }
        }
        // Takes 41 samples, both ends included. Testing steps in the condition skips the loop, and
        // with it the division by n = 0.
        for (int i = 0; !steps && i <= n; ++i) {
            float t = (float)i / n;
            pl.xs.push_back(x0 + (x1 - x0) * t);
            pl.ys.push_back((y0 + y1) / 2 - f(t) * (y1 - y0) / 2);
        }
        img.fill(pl, c);
    };
}
IconFn Label(const char* text)
{
    // Keeps its own copy of the text, so the drawer does not depend on how long the caller's
    // string lives.
    std::string s = text;
    return [s](Image& img, float x0, float y0, float x1, float y1, Col c) {
        g_fonts.drawCentred(img, s.c_str(), (x0 + x1) / 2, (y0 + y1) / 2, 8, c, Align::Centre, true, 0.3f);
    };
}

float Sine(float t)
{
    return (float)std::sin(t * 2 * 3.14159265358979);
}
// Starts at 0, climbs to 1 at the middle, drops to -1 and climbs back to 0, so it begins and ends
// on the centre line like the sine.
float SawUp(float t)
{
    return t < 0.5f ? t * 2 : t * 2 - 2;
}
// The pieces meet at 1 for t = 0.25 and at -1 for t = 0.75, so the line has no jump.
float Triangle(float t)
{
    return t < 0.25f ? t * 4 : t < 0.75f ? 2 - t * 4 : t * 4 - 4;
}
// The edges are short ramps, 2 percent of the period wide: at t = 0.51 the value is 0.9 - 0.01 *
// 90 = 0. Both ends return to the centre line, and the level 0.9 stays a little short of the box.
float Pulse(float t)
{
    return t < 0.02f ? t * 50 * 0.9f : t < 0.5f ? 0.9f : t < 0.52f ? 0.9f - (t - 0.5f) * 90 : t < 0.98f ? -0.9f : -0.9f + (t - 0.98f) * 45;
}
// Joins fixed pseudo-random points by straight lines, so the icon is the same in every run. The
// multiplication is unsigned and wraps, and the points range from -1 to 0.99. At t = 0.5, x is
// 6.5, halfway between points 6 and 7.
float Noise(float t)
{
    auto at = [](int i) {
        unsigned h = (unsigned)(i + 1) * 2654435761u;
        return ((h >> 16) % 200) / 100.0f - 1.0f;
    };
    float x = t * 13;
    int i = (int)x;
    return at(i) + (at(i + 1) - at(i)) * (x - i);
}

// The routing menu: one 32 x 16 slice per entry ("off", "LFO 1", "LFO 2", and "LFO 2" for the
// stored routing 3, which reads as LFO 2).
Image RoutingMenu()
{
    const char* names[4] = {"off", "LFO1", "LFO2", "LFO2"};
    Image img(32, 64, kPanel);
    for (int i = 0; i < 4; ++i) {
        float y = i * 16.0f;
        img.fill(RoundRect(1, y + 2, 31, y + 14, 2.5f), [&](float, float yy) {
            return Mix(Rgb(30, 30, 30), Rgb(40, 40, 40), (yy - y) / 16);
        });
        img.fill(Stroke(RoundRect(1.5f, y + 2.5f, 30.5f, y + 13.5f, 2), 1.0f), Rgb(72, 72, 72), 0.9f);
        // Grey marks the entry without a routing; the others are amber.
        Col c = i == 0 ? Rgb(130, 130, 130) : kAmber;
        // Centred on 13 and not on 16, to leave the right side free for the arrow.
        g_fonts.drawCentred(img, names[i], 13, y + 8, 8, c, Align::Centre, true, 0.0f);
        // A small arrow: the entry opens a list.
        img.fill(PolygonShape{{25.9f, 29.7f, 27.8f}, {y + 6.5f, y + 6.5f, y + 9.5f}}, Rgb(150, 150, 150));
    }
    return img;
}

// ---------------------------------------------------------------- the editors
bool Effect(Output& out, bool reverb)
{
    // Both effects share height and header; the reverb is wider to hold its third module. The
    // background has to be complete before the title and the web link are made, as both copy
    // pieces of it.
    const int w = reverb ? 446 : 354, h = 114, header = 28;
    Image bg(w, h, kPanel);
    DrawHeader(bg, header);
    DrawScrew(bg, 9, 14);
    DrawScrew(bg, (float)w - 6, 14);
    DrawModule(bg, 5, 31, (float)w - 6, 112);
    if (reverb) {
        ModuleTitle(bg, "ROOM", 15, 38);
        ModuleTitle(bg, "BLEND", 225, 38);
        ModuleTitle(bg, "OUTPUT", 325, 38);
        // Each divider is a dark line with a light one a pixel to its right, the same groove the
        // flanger branch draws once.
        for (float x : {213.5f, 318.5f})
            bg.fill(Capsule(x, 40, x, 104, 0.5f), kEdgeDark), bg.fill(Capsule(x + 1, 40, x + 1, 104, 0.5f), kEdgeLight);
        g_fonts.drawCentred(bg, "L", 418, 109, 7, kTextDim, Align::Centre, true);
        g_fonts.drawCentred(bg, "R", 430, 109, 7, kTextDim, Align::Centre, true);
    } else {
        ModuleTitle(bg, "MODULATION", 15, 38);
        ModuleTitle(bg, "OUTPUT", 225, 38);
        bg.fill(Capsule(213.5f, 40, 213.5f, 104, 0.5f), kEdgeDark);
        bg.fill(Capsule(214.5f, 40, 214.5f, 104, 0.5f), kEdgeLight);
        g_fonts.drawCentred(bg, "L", 328, 106, 7, kTextDim, Align::Centre, true);
        g_fonts.drawCentred(bg, "R", 340, 106, 7, kTextDim, Align::Centre, true);
    }
    out.add(20000, "knob", Knob());
    out.add(20030, "vu", Vu());
    if (reverb)
        out.add(20001, "mono", LedButton(32, 16, "MONO"));
    const int titleW = reverb ? 121 : 122;
    // The piece of background is taken at (20, 0), so the title blends in only when it is placed
    // at that point.
    out.add(20102, "title", Title(titleW, reverb ? "reverb" : "flanger", bg, 20, 0));
    // Leaves 10 pixels to the right of the link: x is 270 for the reverb and 178 for the flanger,
    // clear of the title, which ends at 141 or 142.
    const int webX = w - 10 - 166;
    out.add(20101, "web", WebLink(166, 20, bg, webX, 4));
    out.add(20100, "background", bg);
    // Write errors are not reported here; they are kept in out.ok.
    return true;
}

bool Synth(Output& out)
{
    // Two rows of modules share this background, the upper from 30 to 121 and the lower from 125
    // to 216, below a header of 28 rows.
    const int w = 973, h = 220, header = 28;
    Image bg(w, h, kPanel);
    DrawHeader(bg, header);
    DrawScrew(bg, 8, 14);
    DrawScrew(bg, w - 9, 14);
    // Logo.
    float kw = g_fonts.width("KOVA", 17, true, 0.6f);
    // Left edge of the logo; the name and the line after it are placed from measured widths, so
    // they move along with it.
    float lx = 330;
    g_fonts.draw(bg, "KOVA", lx, 20, 17, kAmber, Align::Left, true, 0.6f);
    g_fonts.draw(bg, "synth I", lx + kw + 6, 20, 17, kTextLight, Align::Left, false, 0.4f);
    float sw = g_fonts.width("synth I", 17, false, 0.4f);
    // Begins 14 pixels after the name, since the name itself starts 6 pixels after "KOVA".
    g_fonts.drawCentred(bg, "TWO-OSCILLATOR SYNTHESIZER", lx + kw + sw + 20, 14, 8, kTextDim, Align::Left, true, 1.4f);

    // Modules.
    DrawModule(bg, 3, 30, 320, 121);
    DrawModule(bg, 323, 30, 566, 121);
    DrawModule(bg, 569, 30, 969, 121);
    DrawModule(bg, 3, 125, 320, 216);
    DrawModule(bg, 323, 125, 479, 216);
    DrawModule(bg, 482, 125, 639, 216);
    DrawModule(bg, 642, 125, 969, 216);
    ModuleTitle(bg, "DCO 1", 40, 37);
    ModuleTitle(bg, "DCO ENVELOPE", 329, 37);
    ModuleTitle(bg, "MIX", 526, 37);
    ModuleTitle(bg, "FILTER", 646, 37);
    ModuleTitle(bg, "FILTER ENVELOPE", 767, 37);
    ModuleTitle(bg, "DCO 2", 40, 132);
    ModuleTitle(bg, "LFO 1", 358, 132);
    ModuleTitle(bg, "LFO 2", 517, 132);
    ModuleTitle(bg, "OUTPUT ENVELOPE", 648, 132);
    ModuleTitle(bg, "OUTPUT", 850, 132);
    // Small captions of the routing menus and the filter's source switches.
    auto tiny = [&](const char* t, float x, float cy) { g_fonts.drawCentred(bg, t, x, cy, 7, kTextDim, Align::Centre, true, 0.6f); };
    // These captions sit just above the modules' lower edges, at 121 in the upper row and 216 in
    // the lower.
    tiny("LFO", 58, 119.5f), tiny("LFO", 98, 119.5f);
    tiny("LFO", 58, 214.5f), tiny("LFO", 98, 214.5f);
    tiny("LFO", 663, 119.5f), tiny("LFO", 703, 119.5f);
    tiny("LFO", 908, 214.5f), tiny("LFO", 948, 214.5f);
    tiny("SOURCE", 589, 74);

    // The picture is written here but still used below, where the MONO button and the web link
    // copy from it.
    out.add(20004, "background", bg);
    out.add(20000, "knob", Knob());
    const std::vector<IconFn> dco1 = {Wave(Sine), Wave(SawUp), Wave(Pulse), Wave(Triangle), Wave(Noise)};
    const std::vector<IconFn> dco2 = {Wave(Sine), Wave(SawUp), Wave(Pulse), Label("RM"), Label("FM")};
    // The two lambdas are a falling and a rising ramp across the whole box. The last icon is the
    // stepped one, which needs no function.
    const std::vector<IconFn> lfo1 = {Wave(Sine), Wave(Triangle), Wave([](float t) { return 1 - 2 * t; }),
                                      Wave([](float t) { return 2 * t - 1; }), Wave(nullptr, true)};
    const std::vector<IconFn> lfo2 = {Wave(Sine), Wave(Triangle), Wave([](float t) { return 1 - 2 * t; }), Wave(Pulse),
                                      Wave(nullptr, true)};
    out.add(20001, "dco1wave", Selector(dco1));
    out.add(20002, "dco2wave", Selector(dco2));
    out.add(20009, "lfo1wave", Selector(lfo1));
    out.add(20010, "lfo2wave", Selector(lfo2));
    out.add(20011, "filtertype", Selector({Label("LP"), Label("BP"), Label("HP")}));
    out.add(20012, "filterslope", Selector({Label("24dB"), Label("48dB")}));
    out.add(20003, "routing", RoutingMenu());
    out.add(20005, "dco1", LedButton(32, 16, "DCO1"));
    out.add(20006, "dco2", LedButton(32, 16, "DCO2"));
    out.add(20007, "keyboard", LedButton(32, 16, "KBD"));
    out.add(20008, "sync", LedButton(32, 16, "SYNC"));
    out.add(20017, "modwheel", LedButton(32, 16, "WHL"));
    out.add(20019, "outenv", LedButton(32, 16, "ENV"));
    // The one button here that lies on the header: it copies the gradient from (20, 5) and shows
    // its state with a lamp.
    out.add(20013, "mono", LedButton(67, 18, "MONO", &bg, 20, 5, true));
    out.add(20018, "web", WebLink(193, 20, bg, 750, 4));
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    // Exit code 2 means a wrong call, 1 a failure while loading fonts or writing files.
    if (argc != 3) {
        std::fprintf(stderr, "usage: pluginskins reverb|flanger|synth|drums|sampler OUTDIR\n");
        return 2;
    }
    // Checked before any drawing, because each editor's pictures contain lettering.
    if (!g_fonts.load()) {
        std::fprintf(stderr, "pluginskins: no sans font found (install fonts-liberation)\n");
        return 1;
    }
    Output out;
    out.dir = argv[2];
    const std::string which = argv[1];
    if (which == "reverb" || which == "flanger")
        Effect(out, which == "reverb");
    else if (which == "synth")
        Synth(out);
    else if (which == "drums" || which == "sampler")
        (which == "drums" ? DrumSkins : SamplerSkins)(g_fonts, [&](int id, const std::string& name, const Image& img) {
            // Sends the sample editors' pictures through the same Output, so their files and
            // errors are handled like the others.
            out.add(id, name, img);
        });
    else {
        std::fprintf(stderr, "pluginskins: unknown plug-in %s\n", which.c_str());
        return 2;
    }
    std::string rc = out.dir + "/skins.rc";
    // fopen does not create directories, so OUTDIR has to exist. An earlier script of that name is
    // replaced.
    FILE* f = std::fopen(rc.c_str(), "w");
    if (!f)
        return 1;
    // Each path begins with OUTDIR as it was typed, so a relative one stays relative in the
    // script.
    for (const auto& [id, path] : out.files)
        std::fprintf(f, "%d BITMAP \"%s\"\n", id, path.c_str());
    // Buffered text may reach the disk only at fclose, so its result counts too. It stands first
    // in the condition so that the file is closed even when a bitmap has failed.
    bool ok = std::fclose(f) == 0 && out.ok;
    return ok ? 0 : 1;
}
