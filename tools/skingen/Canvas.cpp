/*
 * Turns simple shape, text and shadow calls into cairo drawing on one picture, then reads the
 * pixels back. Shape methods lay a path on the shared context and hand it to FillPath, which picks
 * a cairo source for the paint and leaves the path empty for the next shape. Text, shadows and
 * glows go to the kit with that same context. Later calls paint over earlier ones, so callers draw
 * from back to front and call Resolve last.
 */
#include "Canvas.h"

#include <algorithm>
#include <cmath>

Paint Solid(Rgba c)
{
    return SolidPaint{c};
}

Paint VGradient(Rgba c0, float y0, Rgba c1, float y1)
{
    return VerticalPaint{c0, y0, c1, y1};
}

Paint RGradient(float cx, float cy, float r, Rgba c0, Rgba c1)
{
    return RadialPaint{cx, cy, r, c0, c1};
}

Rgba VerticalPaint::operator()(float, float y) const
{
    // Equal ends would divide by zero, so they give c0 throughout. Otherwise t is the clamped
    // share of the way: y0 = 10, y1 = 20, y = 15 gives 0.5, and rows beyond either end keep that
    // end's colour.
    float t = y1 == y0 ? 0.0f : std::clamp((y - y0) / (y1 - y0), 0.0f, 1.0f);
    return Mix(c0, c1, t);
}

Rgba RadialPaint::operator()(float x, float y) const
{
    float d = std::sqrt((x - cx) * (x - cx) + (y - cy) * (y - cy));
    return Mix(c0, c1, std::clamp(d / r, 0.0f, 1.0f));
}

// cr_ is taken from picture_, so picture_ must stay declared before it in the class.
Canvas::Canvas(int width, int height, int) : picture_(width, height), cr_(picture_.Cr()) {}

void Canvas::FillPath(const Paint& paint)
{
    // An empty std::function would throw when called. The path is still dropped, or it would join
    // the next shape.
    if (!paint) {
        cairo_new_path(cr_);
        return;
    }
    // target() matches the exact stored type, so a lambda that returns one constant colour still
    // takes the last branch.
    if (const auto* s = paint.target<SolidPaint>()) {
        kit::SetColour(cr_, s->c);
        cairo_fill(cr_);
    } else if (const auto* v = paint.target<VerticalPaint>()) {
        kit::FillWith(cr_, kit::VerticalGradient(v->y0, v->c0, v->y1, v->c1));
    } else if (const auto* r = paint.target<RadialPaint>()) {
        kit::FillWith(cr_, kit::RadialGradient(r->cx, r->cy, r->r, r->c0, r->c1));
    } else {
        // Any other colour function: its colours at the pixel centres under the path become the source.
        double ex0, ey0, ex1, ey1;
        cairo_fill_extents(cr_, &ex0, &ey0, &ex1, &ey1);
        // Rounding outwards keeps partly covered edge pixels: extents 2.3 to 7.6 become columns 2
        // to 8, end excluded. Clamping to the canvas avoids computing colours that can't be seen.
        int x0 = std::max(0, (int)std::floor(ex0)), y0 = std::max(0, (int)std::floor(ey0));
        int x1 = std::min(Width(), (int)std::ceil(ex1)), y1 = std::min(Height(), (int)std::ceil(ey1));
        if (x1 <= x0 || y1 <= y0) {
            cairo_new_path(cr_);
            return;
        }
        cairo_surface_t* s = kit::ColourField(x0, y0, x1, y1, paint);
        // The offset puts the field's first pixel at (x0, y0), matching the positions it was
        // computed for.
        cairo_set_source_surface(cr_, s, x0, y0);
        cairo_fill(cr_);
        // The context's source holds its own reference, so this releases only ours.
        cairo_surface_destroy(s);
    }
}

void Canvas::Fill(const Paint& paint)
{
    Rect(0, 0, (float)Width(), (float)Height(), paint);
}

void Canvas::Rect(float x0, float y0, float x1, float y1, const Paint& paint)
{
    if (x1 <= x0 || y1 <= y0)
        return;
    cairo_rectangle(cr_, x0, y0, x1 - x0, y1 - y0);
    FillPath(paint);
}

void Canvas::RoundRect(float x0, float y0, float x1, float y1, float radius, const Paint& paint)
{
    kit::RoundRectPath(cr_, x0, y0, x1, y1, radius);
    FillPath(paint);
}

void Canvas::RoundFrame(float x0, float y0, float x1, float y1, float radius, float thickness,
                        const Paint& paint)
{
    // Limited before the inner radius is derived, so both outlines keep concentric corners: a 20 x
    // 10 frame asked for radius 8 gets 5, and with thickness 1 the inner one gets 4.
    radius = std::min(radius, std::min(x1 - x0, y1 - y0) / 2);
    // Under even-odd the inner outline cuts a hole. The rule is context state, so it goes back to
    // winding afterwards for the other shapes.
    cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_EVEN_ODD);
    kit::RoundRectPath(cr_, x0, y0, x1, y1, radius);
    kit::RoundRectPath(cr_, x0 + thickness, y0 + thickness, x1 - thickness, y1 - thickness, radius - thickness);
    FillPath(paint);
    cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_WINDING);
}

void Canvas::Circle(float cx, float cy, float r, const Paint& paint)
{
    kit::CirclePath(cr_, cx, cy, r);
    FillPath(paint);
}

void Canvas::Ring(float cx, float cy, float r0, float r1, const Paint& paint)
{
    cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_EVEN_ODD);
    kit::CirclePath(cr_, cx, cy, r1);
    kit::CirclePath(cr_, cx, cy, r0);
    FillPath(paint);
    cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_WINDING);
}

void Canvas::Line(float x0, float y0, float x1, float y1, float thickness, const Paint& paint)
{
    // A round-capped segment is a capsule.
    float dx = x1 - x0, dy = y1 - y0;
    // A zero-length line gets angle 0 and comes out as a dot of the line's thickness.
    float a = dx != 0 || dy != 0 ? std::atan2(dy, dx) : 0.0f, h = thickness / 2;
    const float pi = 3.14159265f;
    cairo_new_sub_path(cr_);
    // Cairo joins the two half circles with a straight side, and closing the path adds the other.
    // For a level line to the right, a is 0: this arc bulges right around the end, the next bulges
    // left around the start.
    cairo_arc(cr_, x1, y1, h, a - pi / 2, a + pi / 2);
    cairo_arc(cr_, x0, y0, h, a + pi / 2, a + 3 * pi / 2);
    cairo_close_path(cr_);
    FillPath(paint);
}

void Canvas::Polygon(const std::vector<Point>& pts, const Paint& paint)
{
    if (pts.size() < 3)
        return;
    cairo_move_to(cr_, pts[0].x, pts[0].y);
    for (size_t i = 1; i < pts.size(); ++i)
        cairo_line_to(cr_, pts[i].x, pts[i].y);
    cairo_close_path(cr_);
    // Where an outline crosses itself, areas enclosed twice stay unpainted.
    cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_EVEN_ODD);
    FillPath(paint);
    cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_WINDING);
}

void Canvas::Shadow(float x0, float y0, float x1, float y1, float radius, float spread, float opacity)
{
    kit::Shadow(cr_, x0, y0, x1, y1, radius, spread, opacity);
}

void Canvas::Glow(float cx, float cy, float r, Rgba colour)
{
    kit::Glow(cr_, cx, cy, r, colour);
}

kit::Font Canvas::FontFor(float size, bool bold)
{
    // Measuring and drawing both get their font here, so a TextWidth result fits Text only with
    // the same size and bold flag.
    return kit::Font{kit::EmForCapHeight(size, bold), bold, 0};
}

float Canvas::TextWidth(const std::string& text, float size, bool bold)
{
    return (float)kit::TextWidth(text, FontFor(size, bold));
}

void Canvas::Text(const std::string& text, float cx, float cy, float size, Rgba colour, bool bold, int align)
{
    kit::DrawTextCentred(cr_, text, cx, cy, FontFor(size, bold), colour,
                         align == 0 ? kit::Align::Centre : align < 0 ? kit::Align::Left : kit::Align::Right);
}

std::vector<std::uint8_t> Canvas::Resolve(bool key, std::uint32_t keyBackground) const
{
    return picture_.Rgb(key, keyBackground);
}

bool WriteBmp(const std::string& path, const Image& image)
{
    return kit::WriteBmp(path, image.width, image.height, image.rgb);
}
