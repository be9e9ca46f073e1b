/*
 * Draws shaded console controls (keys, knobs, fader caps, lamps, screws) with cairo, and converts
 * pictures between cairo surfaces, packed RGB arrays and BMP, PNG or PDF files. The controls are
 * stacks of simple shapes: a path helper adds an outline to the caller's context, then a fill or
 * stroke paints and clears it, so the order of calls is the order of layers. Packed arrays hold
 * three bytes per pixel, top row first, without padding, while cairo pixels are 32-bit words in
 * rows of the surface's own stride. Pure red stands for transparency in keyed pictures. Functions
 * that return a surface or pattern leave the caller to release it.
 */
#include "DrawKit.h"

#include <cairo-pdf.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <istream>

namespace kit {

namespace {
const double kPi = 3.14159265358979;
}

// Takes 0xRRGGBB and scales each byte to 0..1, so 0x0a0a0a gives 10 / 255, about 0.039, per
// channel.
Rgba Hex(std::uint32_t rgb, float alpha)
{
    return {((rgb >> 16) & 0xFF) / 255.0f, ((rgb >> 8) & 0xFF) / 255.0f, (rgb & 0xFF) / 255.0f, alpha};
}

// Blends all four channels linearly, alpha included. t is not clamped, so values outside 0..1 run
// past the end colours.
Rgba Mix(Rgba a, Rgba b, float t)
{
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

// The sign of amount picks white or black as the target and its size says how far to go: a channel
// of 0.5 with -0.3 becomes 0.35. The target carries the colour's own alpha, so opacity does not
// change.
Rgba Lighten(Rgba c, float amount)
{
    Rgba target = amount > 0 ? Rgba{1, 1, 1, c.a} : Rgba{0, 0, 0, c.a};
    return Mix(c, target, std::fabs(amount));
}

void SetColour(cairo_t* cr, Rgba c)
{
    cairo_set_source_rgba(cr, c.r, c.g, c.b, std::clamp(c.a, 0.0f, 1.0f));
}

// ---------------------------------------------------------------- paths
void RoundRectPath(cairo_t* cr, double x0, double y0, double x1, double y1, double radius)
{
    // An empty or inverted rectangle adds nothing to the path. Insets of very small shapes end
    // here, and the fill that follows has no outline to paint.
    if (x1 <= x0 || y1 <= y0)
        return;
    // The radius is held to half the shorter side so that opposite arcs cannot overlap: a 20 by 8
    // box asked for 10 gets 4. Negative radii, which callers get by subtracting an inset, become
    // square corners.
    double r = std::clamp(radius, 0.0, std::min(x1 - x0, y1 - y0) / 2);
    if (r <= 0) {
        cairo_rectangle(cr, x0, y0, x1 - x0, y1 - y0);
        return;
    }
    // Without a new sub-path, cairo_arc would draw a line from the current point to the arc's
    // start. That would spoil the callers that put two outlines into one path.
    cairo_new_sub_path(cr);
    // Angles grow clockwise because y points down. The arcs run from the top right corner round to
    // the top left, and cairo_arc adds the straight sides between them.
    cairo_arc(cr, x1 - r, y0 + r, r, -kPi / 2, 0);
    cairo_arc(cr, x1 - r, y1 - r, r, 0, kPi / 2);
    cairo_arc(cr, x0 + r, y1 - r, r, kPi / 2, kPi);
    cairo_arc(cr, x0 + r, y0 + r, r, kPi, 3 * kPi / 2);
    cairo_close_path(cr);
}

void CirclePath(cairo_t* cr, double cx, double cy, double r)
{
    if (r <= 0)
        return;
    cairo_new_sub_path(cr);
    cairo_arc(cr, cx, cy, r, 0, 2 * kPi);
    cairo_close_path(cr);
}

void EllipsePath(cairo_t* cr, double cx, double cy, double rx, double ry)
{
    // A zero scale factor would make the matrix singular and leave the context in an error state.
    if (rx <= 0 || ry <= 0)
        return;
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_scale(cr, rx, ry);
    CirclePath(cr, 0, 0, 1);
    // The path keeps its shape after the restore, and a later stroke gets a line width that the
    // ellipse's scale has not distorted.
    cairo_restore(cr);
}

static void AddStop(cairo_pattern_t* p, double at, Rgba c)
{
    cairo_pattern_add_color_stop_rgba(p, at, c.r, c.g, c.b, std::clamp(c.a, 0.0f, 1.0f));
}

// Colours run from c0 at y0 to c1 at y1, and padding continues the end colours beyond. The caller
// owns the pattern; passing it to FillWith releases it.
cairo_pattern_t* VerticalGradient(double y0, Rgba c0, double y1, Rgba c1)
{
    // Equal ends are moved apart by a thousandth so that the gradient line keeps a direction; the
    // result is practically a hard step.
    cairo_pattern_t* p = cairo_pattern_create_linear(0, y0, 0, y1 == y0 ? y0 + 1e-3 : y1);
    AddStop(p, 0, c0);
    AddStop(p, 1, c1);
    cairo_pattern_set_extend(p, CAIRO_EXTEND_PAD);
    return p;
}

cairo_pattern_t* RadialGradient(double cx, double cy, double r, Rgba c0, Rgba c1)
{
    cairo_pattern_t* p = cairo_pattern_create_radial(cx, cy, 0, cx, cy, std::max(r, 1e-3));
    AddStop(p, 0, c0);
    AddStop(p, 1, c1);
    cairo_pattern_set_extend(p, CAIRO_EXTEND_PAD);
    return p;
}

// Takes over the caller's reference to the pattern, which must not be used afterwards. The context
// holds its own reference while the pattern is its source.
void FillWith(cairo_t* cr, cairo_pattern_t* pattern)
{
    cairo_set_source(cr, pattern);
    cairo_fill(cr);
    cairo_pattern_destroy(pattern);
}

// Calls colour once per pixel, at the pixel's centre in the caller's coordinates: with x0 = 10 the
// first column is asked for at 10.5. The surface is at least 1 by 1, and an empty range leaves it
// transparent.
cairo_surface_t* ColourField(int x0, int y0, int x1, int y1, const std::function<Rgba(float x, float y)>& colour)
{
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, std::max(x1 - x0, 1), std::max(y1 - y0, 1));
    // Cairo requires a flush before its pixels are touched directly and a mark_dirty afterwards,
    // or it may go on using stale content.
    cairo_surface_flush(s);
    unsigned char* data = cairo_image_surface_get_data(s);
    int stride = cairo_image_surface_get_stride(s);
    auto byte = [](float v) { return (std::uint32_t)std::lround(std::clamp(v, 0.0f, 1.0f) * 255); };
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            Rgba c = colour(x + 0.5f, y + 0.5f);
            // ARGB32 stores premultiplied colour, so the channels are multiplied by this alpha
            // before rounding. White at alpha 0.5 is stored as 128 in all four bytes.
            float a = std::clamp(c.a, 0.0f, 1.0f);
            *reinterpret_cast<std::uint32_t*>(data + (size_t)(y - y0) * stride + (x - x0) * 4) =
                byte(a) << 24 | byte(c.r * a) << 16 | byte(c.g * a) << 8 | byte(c.b * a);
        }
    cairo_surface_mark_dirty(s);
    return s;
}

static void FillColour(cairo_t* cr, Rgba c)
{
    SetColour(cr, c);
    cairo_fill(cr);
}

// ---------------------------------------------------------------- the console's parts
void Shadow(cairo_t* cr, double x0, double y0, double x1, double y1, double radius, double spread,
            double opacity)
{
    // Six outlines shrink towards the shape, each with a sixth of the opacity, and darkness builds
    // up where they overlap. Overlaid layers do not simply add: for opacity 0.6 the middle reaches
    // 1 - 0.9^6, about 0.47.
    const int steps = 6;
    for (int i = steps; i >= 1; --i) {
        double g = spread * i / steps;
        RoundRectPath(cr, x0 - g, y0 - g, x1 + g, y1 + g, radius + g);
        FillColour(cr, Rgba{0, 0, 0, (float)(opacity / steps)});
    }
}

// Opacity falls with the square of the distance left to the rim, so halfway out a quarter of it
// remains. It reaches zero at r, which hides the circle's edge.
void Glow(cairo_t* cr, double cx, double cy, double r, Rgba colour)
{
    cairo_pattern_t* p = cairo_pattern_create_radial(cx, cy, 0, cx, cy, std::max(r, 1e-3));
    for (int i = 0; i <= 6; ++i) {
        float t = i / 6.0f;
        Rgba c = colour;
        c.a = colour.a * (1 - t) * (1 - t);
        AddStop(p, t, c);
    }
    CirclePath(cr, cx, cy, r);
    // Needed even when r <= 0 and no circle was added, since this call also frees the pattern.
    FillWith(cr, p);
}

void SoftCircle(cairo_t* cr, double cx, double cy, double r, double width, Rgba colour)
{
    if (width <= 0) {
        CirclePath(cr, cx, cy, r);
        FillColour(cr, colour);
        return;
    }
    // The gradient begins at r, not at the centre. Cairo pads gradients by default, so everything
    // inside r takes the first stop, the full colour, and the fade occupies only the band of the
    // given width.
    cairo_pattern_t* p = cairo_pattern_create_radial(cx, cy, std::max(r, 0.0), cx, cy, std::max(r, 0.0) + width);
    for (int i = 0; i <= 8; ++i) {
        float t = i / 8.0f;
        Rgba c = colour;
        c.a = colour.a * (1 - t) * (1 - t);
        AddStop(p, t, c);
    }
    CirclePath(cr, cx, cy, std::max(r, 0.0) + width);
    FillWith(cr, p);
}

void SoftRoundRect(cairo_t* cr, double x0, double y0, double x1, double y1, double radius, double width,
                   Rgba colour)
{
    // Rings from the outside in, each over the ones outside it; ring i's opacity makes the
    // total at its middle the fall-off's value there.
    const int steps = 8;
    auto total = [&](int i) { // the wanted opacity between ring i - 1 and ring i (0: inside)
        if (i == 0)
            return (double)colour.a;
        if (i > steps)
            return 0.0;
        // Samples the fall-off at the ring's middle: for ring 1 of 8, d is 0.0625 and the total is
        // 0.879 of the colour's alpha.
        double d = (i - 0.5) / steps;
        return colour.a * (1 - d) * (1 - d);
    };
    for (int i = width > 0 ? steps : 0; i >= 0; --i) {
        double g = width * i / steps;
        // Painting opacity a over a total T gives 1 - (1 - a)(1 - T); this is that formula solved
        // for a. With alpha 0.5 the ring outside already totals 0.439, so the inner shape adds
        // only 1 - 0.5 / 0.561, about 0.11.
        double a = 1 - (1 - total(i)) / (1 - total(i + 1));
        RoundRectPath(cr, x0 - g, y0 - g, x1 + g, y1 + g, radius + g);
        Rgba c = colour;
        c.a = (float)std::clamp(a, 0.0, 1.0);
        FillColour(cr, c);
    }
}

void RecessedPanel(cairo_t* cr, double x0, double y0, double x1, double y1, double radius, Rgba fill)
{
    // The dark shape stays visible as a one-unit border round the inset fill. That fill is darkest
    // at the top and reaches its plain colour at half height, where padding carries it down to the
    // bottom.
    RoundRectPath(cr, x0, y0, x1, y1, radius);
    FillColour(cr, Hex(0x0a0a0a));
    RoundRectPath(cr, x0 + 1, y0 + 1, x1 - 1, y1 - 1, radius - 0.5);
    FillWith(cr, VerticalGradient(y0 + 1, Lighten(fill, -0.3f), (y0 + y1) / 2, fill));
    // The lit lower lip.
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    // Two nested outlines under the even-odd rule paint only the band between them. The gradient
    // is transparent at the top, so the light shows towards the lower edge.
    RoundRectPath(cr, x0, y0, x1, y1, radius);
    RoundRectPath(cr, x0 + 1, y0 + 1, x1 - 1, y1 - 1, radius - 1);
    FillWith(cr, VerticalGradient(y0, Hex(0, 0), y1, Hex(0x6a6a6a, 0.8f)));
    // The fill rule is context state and the other shapes count on the winding rule, so it has to
    // be put back.
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
}

void EngravedFrame(cairo_t* cr, double x0, double y0, double x1, double y1, double radius)
{
    // The half offsets centre a one-unit line on whole pixels when the coordinates are integers,
    // which keeps it sharp. The light line goes first, one unit down and right, so the dark one
    // covers it where they cross. It reaches to x1 + 2 and y1 + 2, outside the given box.
    cairo_set_line_width(cr, 1);
    RoundRectPath(cr, x0 + 1.5, y0 + 1.5, x1 + 1.5, y1 + 1.5, radius);
    SetColour(cr, Hex(palette::kEdgeLight, 0.9f));
    cairo_stroke(cr);
    RoundRectPath(cr, x0 + 0.5, y0 + 0.5, x1 + 0.5, y1 + 0.5, radius);
    SetColour(cr, Hex(palette::kEdgeDark, 0.95f));
    cairo_stroke(cr);
}

// A lit lamp's halo spreads to 3.2 times r, so it needs that much room around it. hot strengthens
// the halo alone and has no effect on an unlit lamp.
void Led(cairo_t* cr, double cx, double cy, double r, Rgba colour, bool lit, bool hot)
{
    if (lit) {
        Rgba halo = colour;
        halo.a = hot ? 0.75f : 0.55f;
        Glow(cr, cx, cy, r * 3.2, halo);
        CirclePath(cr, cx, cy, r + 0.5);
        FillColour(cr, Hex(0x000000, 0.35f));
        CirclePath(cr, cx, cy, r);
        // The gradient's centre sits up and to the left of the lamp's, which gives a highlight as
        // if lit from that side.
        FillWith(cr, RadialGradient(cx - r * 0.3, cy - r * 0.3, r * 1.1, Lighten(colour, 0.6f), colour));
    } else {
        CirclePath(cr, cx, cy, r + 0.7);
        FillColour(cr, Hex(0x0c0c0c));
        CirclePath(cr, cx, cy, r);
        FillWith(cr, RadialGradient(cx - r * 0.3, cy - r * 0.3, r * 1.2, Mix(Hex(0x3a3a3a), colour, 0.25f),
                                    Mix(Hex(0x1e1e1e), colour, 0.12f)));
    }
}

void Key(cairo_t* cr, double x0, double y0, double x1, double y1, const KeyLook& look)
{
    Shadow(cr, x0 + 1, y0 + 1.5, x1 - 1, y1 - 0.5, look.radius, 1.2, 0.55);
    RoundRectPath(cr, x0 + 0.5, y0 + 0.5, x1 - 0.5, y1 - 1, look.radius);
    FillColour(cr, Hex(palette::kRim));
    Rgba top = Hex(palette::kKeyTop), bottom = Hex(palette::kKeyBottom);
    // solidOn matters only together with on: it colours the whole key with the accent, while on
    // alone mixes a little accent into dark grey.
    if (look.on && look.solidOn) {
        top = Lighten(look.accent, 0.25f);
        bottom = Lighten(look.accent, -0.28f);
    } else if (look.on) {
        top = Mix(Hex(0x4a4a4a), look.accent, 0.30f);
        bottom = Mix(Hex(0x2a2a2a), look.accent, 0.18f);
    }
    // Applied after the on and off colours are chosen, so hovering brightens whichever of them is
    // in use.
    if (look.hot) {
        top = Lighten(top, 0.12f);
        bottom = Lighten(bottom, 0.08f);
    }
    // The face lies one unit inside the rim on all four sides. The bottom inset is larger because
    // the rim itself already stops at y1 - 1 to leave room for the shadow.
    double fx0 = x0 + 1.5, fy0 = y0 + 1.5, fx1 = x1 - 1.5, fy1 = y1 - 2;
    RoundRectPath(cr, fx0, fy0, fx1, fy1, look.radius - 1);
    FillWith(cr, VerticalGradient(fy0, top, fy1, bottom));
    // Light catching the upper edge.
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    RoundRectPath(cr, fx0, fy0, fx1, fy1, look.radius - 1);
    RoundRectPath(cr, fx0 + 1, fy0 + 1, fx1 - 1, fy1 - 1, look.radius - 2);
    FillWith(cr, VerticalGradient(fy0, Hex(0xffffff, look.on ? 0.28f : 0.16f), (y0 + y1) * 0.6,
                                  Hex(0xffffff, 0.0f)));
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
}

void Knob(cairo_t* cr, double cx, double cy, double r, Rgba accent, double scaleRadius)
{
    // The offsets and sizes of the knob body are given for a radius of 14.6 and scaled by k. The
    // dots of the scale are not: their size is fixed and scaleRadius is used as passed.
    double k = r / 14.6;
    for (int i = 0; i <= 10; ++i) {
        // Eleven dots cover 270 degrees in steps of 27. With y pointing down, -225 is the lower
        // left, i = 5 gives -90, straight up, and i = 10 gives 45, the lower right.
        double a = (-225.0 + 27.0 * i) * kPi / 180.0;
        bool major = i == 0 || i == 5 || i == 10;
        CirclePath(cr, cx + scaleRadius * std::cos(a), cy + scaleRadius * std::sin(a), major ? 1.2 : 0.8);
        FillColour(cr, major ? accent : Hex(0x8a8a8a));
    }
    CirclePath(cr, cx + 0.6 * k, cy + 1.4 * k, r + 1.6 * k);
    FillColour(cr, Hex(0x000000, 0.45f));
    CirclePath(cr, cx, cy, r + 1.0 * k);
    FillWith(cr, RadialGradient(cx, cy - 6 * k, 18 * k, Hex(0x3a3a3a), Hex(0x141414)));
    CirclePath(cr, cx, cy, r);
    FillWith(cr, RadialGradient(cx - 4 * k, cy - 5 * k, 17 * k, Hex(0xe6e6e6), Hex(0x7a7a7a)));
    // Paints a faint light ring, one scaled unit wide, just inside the rim; even-odd leaves the
    // body within it untouched.
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    CirclePath(cr, cx, cy, r);
    CirclePath(cr, cx, cy, r - 1 * k);
    FillColour(cr, Hex(0xffffff, 0.18f));
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    CirclePath(cr, cx, cy, 6.5 * k);
    FillWith(cr, RadialGradient(cx - 2 * k, cy - 2 * k, 8 * k, Hex(0xd2d2d2), Hex(0xa8a8a8)));
}

void FaderCap(cairo_t* cr, double x0, double y0, double x1, double y1, Rgba mark)
{
    double w = x1 - x0, h = y1 - y0, mx = (x0 + x1) / 2;
    Shadow(cr, x0 + 1.5, y0 + 3, x1 - 1.5, y1 - 0.2, 2, 0.8, 0.6);
    RoundRectPath(cr, x0, y0, x1, y1 - 1, 2.5);
    FillColour(cr, Hex(0x101010));
    RoundRectPath(cr, x0 + 1, y0 + 1, x1 - 1, y1 - 2, 1.8);
    FillWith(cr, VerticalGradient(y0 + 1, Hex(0xf0f0f0), y1 - 2, Hex(0x8c8c8c)));
    // A faint line across the cap, from 48 to 52 percent of its height.
    cairo_rectangle(cr, x0 + 1, y0 + h * 0.48, w - 2, h * 0.04);
    FillColour(cr, Hex(0x000000, 0.18f));
    // The mark ends at y1 - 3, one unit short of the bright face's lower edge, so it does not run
    // into the dark border.
    cairo_rectangle(cr, mx - 1, y0 + 2, 2, h - 5);
    FillColour(cr, mark);
    cairo_rectangle(cr, mx - 1, y0 + 2, 2, 1);
    FillColour(cr, Lighten(mark, 0.5f));
}

void Screw(cairo_t* cr, double cx, double cy, double r)
{
    CirclePath(cr, cx + 0.5, cy + 0.8, r + 0.8);
    FillWith(cr, RadialGradient(cx + 0.5, cy + 0.8, r + 0.8, Hex(0, 0.5f), Hex(0, 0)));
    CirclePath(cr, cx, cy, r);
    FillWith(cr, VerticalGradient(cy - r, Hex(0x969696), cy + r, Hex(0x464646)));
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_width(cr, r * 0.3);
    // The slot's ends lie about 0.69 r from the centre, and the round cap adds 0.15 r, so the slot
    // stays inside the head.
    cairo_move_to(cr, cx - r * 0.61, cy + r * 0.33);
    cairo_line_to(cr, cx + r * 0.61, cy - r * 0.33);
    SetColour(cr, Hex(0x282828));
    cairo_stroke(cr);
    // Butt is cairo's default cap; putting it back keeps later strokes from getting round ends.
    // The line width is left changed.
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
}

// ---------------------------------------------------------------- surfaces and files
Picture::Picture(int width, int height)
    : width_(std::max(width, 1)), height_(std::max(height, 1)),
      surface_(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width_, height_)), cr_(cairo_create(surface_))
{
}

Picture::~Picture()
{
    cairo_destroy(cr_);
    cairo_surface_destroy(surface_);
}

// Flattens the picture onto the background as packed RGB. With key set, empty pixels come out pure
// red, the value KeyedSurface turns back into transparency.
std::vector<std::uint8_t> Picture::Rgb(bool key, std::uint32_t background) const
{
    cairo_surface_flush(surface_);
    const unsigned char* data = cairo_image_surface_get_data(surface_);
    int stride = cairo_image_surface_get_stride(surface_);
    Rgba bg = Hex(background);
    std::vector<std::uint8_t> out((size_t)width_ * height_ * 3);
    for (int y = 0; y < height_; ++y)
        for (int x = 0; x < width_; ++x) {
            // The pixel is one native 32-bit word with alpha in the top byte, so shifts read it
            // correctly whatever the byte order.
            std::uint32_t p = *reinterpret_cast<const std::uint32_t*>(data + (size_t)y * stride + x * 4);
            float a = (p >> 24) / 255.0f;
            std::uint8_t* o = &out[((size_t)y * width_ + x) * 3];
            // Alpha up to 5 / 255 counts as empty. A keyed picture has no partial transparency, so
            // anything from 6 / 255 up is blended with the background instead.
            if (key && a < 0.02f) {
                o[0] = 255, o[1] = 0, o[2] = 0;
                continue;
            }
            // Premultiplied colour over the background.
            float c[3] = {((p >> 16) & 0xFF) / 255.0f + bg.r * (1 - a), ((p >> 8) & 0xFF) / 255.0f + bg.g * (1 - a),
                          (p & 0xFF) / 255.0f + bg.b * (1 - a)};
            for (int i = 0; i < 3; ++i)
                o[i] = (std::uint8_t)std::lround(std::clamp(c[i], 0.0f, 1.0f) * 255);
            if (key && o[0] == 255 && o[1] == 0 && o[2] == 0)
                o[0] = 254; // art never takes the key colour by accident
        }
    return out;
}

// Unlike Rgb, this keeps the alpha channel.
bool Picture::WritePng(const std::string& path) const
{
    cairo_surface_flush(surface_);
    return cairo_surface_write_to_png(surface_, path.c_str()) == CAIRO_STATUS_SUCCESS;
}

// Reads uncompressed-style 24 or 32 bit rows into top-down RGB. The whole file is loaded first, so
// every later check can compare against its real length.
bool ReadBmp(const std::string& path, Bitmap& out)
{
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    std::vector<std::uint8_t> data;
    std::uint8_t buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        data.insert(data.end(), buffer, buffer + n);
    std::fclose(f);
    // Builds the number byte by byte, since BMP fields are little-endian and not aligned. It does
    // no bounds check itself and is used only after the 54 header bytes are known to be there.
    auto u32 = [&](size_t at) {
        return (std::uint32_t)data[at] | (std::uint32_t)data[at + 1] << 8 | (std::uint32_t)data[at + 2] << 16 |
               (std::uint32_t)data[at + 3] << 24;
    };
    if (data.size() < 54 || data[0] != 'B' || data[1] != 'M' || (data[28] != 24 && data[28] != 32))
        return false;
    int bytes = data[28] / 8;
    std::uint32_t offset = u32(10);
    int w = (int)u32(18), h = (int)u32(22);
    // A positive height means the bottom row is stored first, a negative one the top row.
    bool bottomUp = h > 0;
    h = h < 0 ? -h : h;
    // Stored rows are padded to a multiple of four bytes: five pixels of 24 bits take 15 bytes and
    // occupy 16.
    size_t stride = ((size_t)w * bytes + 3) & ~(size_t)3;
    if (w <= 0 || h <= 0 || w > 8192 || h > 8192 || offset + stride * h > data.size())
        return false;
    // out is written only from here on, so a failed read leaves it as it was.
    out.width = w;
    out.height = h;
    out.rgb.resize((size_t)w * h * 3);
    for (int y = 0; y < h; ++y) {
        // For a bottom-up file, output row 0 comes from stored row h - 1. Pixels are stored blue
        // first, hence the 2 - c below, and the fourth byte of 32-bit pixels is ignored.
        const std::uint8_t* row = &data[offset + stride * (bottomUp ? h - 1 - y : y)];
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c)
                out.rgb[((size_t)y * w + x) * 3 + c] = row[x * bytes + 2 - c];
    }
    return true;
}

namespace {
// The bitmap as a cairo image; with keyed, its pure red pixels left transparent.
cairo_surface_t* Surface(const Bitmap& b, bool keyed)
{
    cairo_surface_t* s = cairo_image_surface_create(keyed ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24, b.width, b.height);
    cairo_surface_flush(s);
    unsigned char* px = cairo_image_surface_get_data(s);
    int stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < b.height; ++y)
        for (int x = 0; x < b.width; ++x) {
            const std::uint8_t* c = &b.rgb[((size_t)y * b.width + x) * 3];
            // Only exact 255, 0, 0 is the key. The 254 that Rgb writes for red art therefore stays
            // opaque. Since alpha is either 0 or full, no premultiplication is needed.
            bool key = keyed && c[0] == 255 && c[1] == 0 && c[2] == 0;
            *(std::uint32_t*)(px + (size_t)y * stride + x * 4) =
                key ? 0u : 0xff000000u | (std::uint32_t)c[0] << 16 | (std::uint32_t)c[1] << 8 | c[2];
        }
    cairo_surface_mark_dirty(s);
    return s;
}
} // namespace

cairo_surface_t* BitmapSurface(const Bitmap& b)
{
    return Surface(b, false);
}

cairo_surface_t* KeyedSurface(const Bitmap& b)
{
    return Surface(b, true);
}

bool Crop(const Bitmap& whole, int x0, int y0, int w, int h, Bitmap& out)
{
    // The rectangle must lie wholly inside the picture; it is refused, not clipped.
    if (x0 < 0 || y0 < 0 || w <= 0 || h <= 0 || x0 + w > whole.width || y0 + h > whole.height)
        return false;
    // out is resized before the rows are copied, so it must not be the same object as whole.
    out.width = w;
    out.height = h;
    out.rgb.resize((size_t)w * h * 3);
    for (int y = 0; y < h; ++y)
        std::copy_n(&whole.rgb[((size_t)(y + y0) * whole.width + x0) * 3], (size_t)w * 3, &out.rgb[(size_t)y * w * 3]);
    return true;
}

bool CutFrame(const Bitmap& whole, int frame, int frames, bool stacked, Bitmap& out)
{
    if (frames < 1 || frame < 0 || frame >= frames)
        return false;
    // Division rounds down: 100 pixels in 3 frames give 33 each, and the last column is never
    // used. More frames than pixels give a size of 0, which Crop refuses.
    int w = stacked ? whole.width : whole.width / frames;
    int h = stacked ? whole.height / frames : whole.height;
    return Crop(whole, stacked ? 0 : w * frame, stacked ? h * frame : 0, w, h, out);
}

bool ReadBmpFrom(const std::vector<std::string>& dirs, const std::string& name, Bitmap& out)
{
    // Earlier directories win. A file that exists but cannot be read as a BMP does not end the
    // search.
    for (const std::string& dir : dirs)
        if (ReadBmp(dir + "/" + name + ".bmp", out))
            return true;
    return false;
}

// Parses a name, then optionally a frame index, a frame count and "v" for stacked frames: "strip 2
// 8 v" is the third of eight from the top.
bool ReadSkin(std::istream& words, const std::vector<std::string>& dirs, std::string& name, Bitmap& out)
{
    std::string v;
    int frame = 0, frames = 1;
    words >> name;
    // Both numbers must be present, otherwise the whole picture is used. They are reset because a
    // failed extraction may already have changed them. The stream then stays in its failed state,
    // so v remains empty and the caller can read no more from it without clearing it.
    if (!(words >> frame >> frames))
        frame = 0, frames = 1;
    words >> v;
    Bitmap whole;
    return ReadBmpFrom(dirs, name, whole) && CutFrame(whole, frame, frames, v == "v", out);
}

bool WriteBmp(const std::string& path, int width, int height, const std::vector<std::uint8_t>& rgb)
{
    if (width <= 0 || height <= 0 || rgb.size() != (size_t)width * height * 3)
        return false;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    // Rounds each row up to four bytes, as the format demands: 3 pixels take 9 bytes and are
    // written as 12.
    std::uint32_t stride = ((std::uint32_t)width * 3 + 3) & ~3u;
    std::uint32_t dataSize = stride * (std::uint32_t)height;
    // The remaining bytes start as zero, which already says "no compression" and fills the unused
    // fields.
    std::uint8_t header[54] = {'B', 'M'};
    auto put32 = [&](int at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            header[at + i] = (std::uint8_t)(v >> (8 * i));
    };
    put32(2, 54 + dataSize);
    // Pixel data starts right after the 14-byte file header and the 40-byte info header.
    put32(10, 54);
    put32(14, 40);
    put32(18, (std::uint32_t)width);
    // The height is positive, which declares bottom-up rows, so the loop below has to write the
    // last row first.
    put32(22, (std::uint32_t)height);
    header[26] = 1;
    header[28] = 24;
    put32(34, dataSize);
    // 2835 pixels per metre is 72 dpi.
    put32(38, 2835);
    put32(42, 2835);
    bool ok = std::fwrite(header, 1, 54, f) == 54;
    // The padding bytes at the end stay zero, because the loop overwrites only the first width *
    // 3.
    std::vector<std::uint8_t> row(stride, 0);
    for (int y = height - 1; y >= 0 && ok; --y) {
        for (int x = 0; x < width; ++x) {
            const std::uint8_t* p = &rgb[((size_t)y * width + x) * 3];
            row[(size_t)x * 3 + 0] = p[2];
            row[(size_t)x * 3 + 1] = p[1];
            row[(size_t)x * 3 + 2] = p[0];
        }
        ok = std::fwrite(row.data(), 1, row.size(), f) == row.size();
    }
    // fclose comes first so that the file is closed even after a failed write. Its result counts
    // too, as buffered data may fail only when flushed. A failed call can leave a partial file
    // behind.
    return std::fclose(f) == 0 && ok;
}

bool WritePng(const std::string& path, int width, int height, const std::vector<std::uint8_t>& rgb)
{
    if (width <= 0 || height <= 0 || rgb.size() != (size_t)width * height * 3)
        return false;
    // RGB24 ignores the top byte of each word, so the PNG is written without transparency.
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_surface_flush(s);
    unsigned char* data = cairo_image_surface_get_data(s);
    int stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const std::uint8_t* p = &rgb[((size_t)y * width + x) * 3];
            *reinterpret_cast<std::uint32_t*>(data + (size_t)y * stride + x * 4) =
                0xFF000000u | (std::uint32_t)p[0] << 16 | (std::uint32_t)p[1] << 8 | p[2];
        }
    cairo_surface_mark_dirty(s);
    bool ok = cairo_surface_write_to_png(s, path.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(s);
    return ok;
}

// The size is in points, 1/72 inch. Cairo reports a path it cannot write through its status and
// not by a null pointer, so callers learn of it from Ok.
PdfDocument::PdfDocument(const std::string& path, double widthPt, double heightPt)
    : surface_(cairo_pdf_surface_create(path.c_str(), widthPt, heightPt)), cr_(cairo_create(surface_))
{
}

PdfDocument::~PdfDocument()
{
    Finish();
    cairo_destroy(cr_);
    cairo_surface_destroy(surface_);
}

bool PdfDocument::Ok() const
{
    // Cairo errors stay with the object they occurred in, so both the surface and the context are
    // asked.
    return cairo_surface_status(surface_) == CAIRO_STATUS_SUCCESS && cairo_status(cr_) == CAIRO_STATUS_SUCCESS;
}

void PdfDocument::NextPage()
{
    cairo_show_page(cr_);
}

// Completes the file; nothing may be drawn afterwards. Repeated calls only return the status
// again, which lets the destructor call it as well. The destructor drops the result, so a caller
// who needs to know of write errors must call this first.
bool PdfDocument::Finish()
{
    if (!finished_) {
        finished_ = true;
        cairo_surface_finish(surface_);
    }
    return cairo_surface_status(surface_) == CAIRO_STATUS_SUCCESS;
}

} // namespace kit
