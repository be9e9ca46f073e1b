// The plug-in skins' drawing surface, on the drawing kit: shapes are cairo paths, text is laid out
// by pango.
#pragma once

#include "DrawKit.h"

#include <algorithm>
#include <cmath>
#include <concepts>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct Col {
    float r = 0, g = 0, b = 0;
};

inline Col Rgb(int r, int g, int b)
{
    return Col{r / 255.0f, g / 255.0f, b / 255.0f};
}
inline Col Mix(Col a, Col b, float t)
{
    return Col{a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}
inline Col Scale(Col a, float k)
{
    return Col{a.r * k, a.g * k, a.b * k};
}
inline kit::Rgba ToRgba(Col c, float alpha = 1.0f)
{
    return kit::Rgba{c.r, c.g, c.b, alpha};
}

// A shape the kit draws as a cairo path: filled, or stroked at StrokeWidth() when that is above 0.
template <class S>
concept KitShape = requires(const S& s, cairo_t* cr) {
    s.Path(cr);
    { s.StrokeWidth() } -> std::convertible_to<float>;
};

struct CircleShape;
struct RoundRectShape;

class Image {
public:
    Image() = default;
    Image(int w, int h, Col c) : w(w), h(h), px((size_t)w * h, c) {}
    Image(const Image& o);
    Image& operator=(const Image& o);
    ~Image();

    int width() const { return w; }
    int height() const { return h; }
    Col& at(int x, int y)
    {
        toPixels();
        surfaceStale = true;
        return px[(size_t)y * w + x];
    }
    const Col& at(int x, int y) const
    {
        toPixels();
        return px[(size_t)y * w + x];
    }

    void blend(int x, int y, Col c, float a)
    {
        if (x < 0 || y < 0 || x >= w || y >= h || a <= 0)
            return;
        a = std::min(a, 1.0f);
        Col& p = at(x, y);
        p = Mix(p, c, a);
    }

    // Fills the shape with shade(x, y) (or a colour) at alpha.
    template <class Shape, class Shade>
    void fill(const Shape& shape, Shade shade, float alpha = 1.0f)
    {
        static_assert(KitShape<Shape>, "fill() takes a shape: Circle, RoundRect, Ellipse, PolygonShape, "
                                       "Capsule, Polyline or Stroke(shape, width)");
        shape.Path(draw());
        coverPath(shape.StrokeWidth(), ShadeFn(shade), alpha);
    }
    // A soft edge of the given width (shadows and glows): the shape at alpha, fading out over width.
    void soft(const CircleShape& s, Col c, float alpha, float width);
    void soft(const RoundRectShape& s, Col c, float alpha, float width);

    // Copies src's region {sx, sy, w, h} to (dx, dy).
    void paste(const Image& src, int sx, int sy, int sw, int sh, int dx, int dy)
    {
        for (int y = 0; y < sh; ++y)
            for (int x = 0; x < sw; ++x) {
                int X = sx + x, Y = sy + y;
                if (X < 0 || Y < 0 || X >= src.w || Y >= src.h)
                    continue;
                int tx = dx + x, ty = dy + y;
                if (tx < 0 || ty < 0 || tx >= w || ty >= h)
                    continue;
                at(tx, ty) = src.at(X, Y);
            }
    }

    // The cairo context over the pixels, for the kit's parts; valid until the next at().
    cairo_t* draw();

    bool writeBmp(const std::string& path) const;

private:
    using Shade = std::function<Col(float, float)>;
    template <class S>
    static Shade ShadeFn(S s)
    {
        return Shade(std::move(s));
    }
    static Shade ShadeFn(Col c)
    {
        return [c](float, float) { return c; };
    }
    // Paints the current path (filled, or stroked that wide) with the shade at alpha.
    void coverPath(float strokeWidth, const Shade& shade, float alpha);
    void toPixels() const;
    void release();

    int w = 0, h = 0;
    mutable std::vector<Col> px;
    mutable cairo_surface_t* surface = nullptr;
    cairo_t* cr = nullptr;
    mutable bool pixelsStale = false;
    bool surfaceStale = true;
};

// ---- shapes
struct CircleShape {
    float cx, cy, r;
    void Path(cairo_t* cr) const { kit::CirclePath(cr, cx, cy, r); }
    float StrokeWidth() const { return 0; }
};
inline CircleShape Circle(float cx, float cy, float r)
{
    return {cx, cy, r};
}
struct RoundRectShape {
    float x0, y0, x1, y1, rad;
    void Path(cairo_t* cr) const { kit::RoundRectPath(cr, x0, y0, x1, y1, rad); }
    float StrokeWidth() const { return 0; }
};
inline RoundRectShape RoundRect(float x0, float y0, float x1, float y1, float rad)
{
    return {x0, y0, x1, y1, rad};
}
struct EllipseShape {
    float cx, cy, rx, ry;
    void Path(cairo_t* cr) const { kit::EllipsePath(cr, cx, cy, rx, ry); }
    float StrokeWidth() const { return 0; }
};
inline EllipseShape Ellipse(float cx, float cy, float rx, float ry)
{
    return {cx, cy, rx, ry};
}
// A closed polygon: PolygonShape{{x0, x1, x2}, {y0, y1, y2}}.
struct PolygonShape {
    std::vector<float> xs, ys;
    void Path(cairo_t* cr) const
    {
        for (size_t i = 0; i < xs.size() && i < ys.size(); ++i)
            i == 0 ? cairo_move_to(cr, xs[i], ys[i]) : cairo_line_to(cr, xs[i], ys[i]);
        cairo_close_path(cr);
    }
    float StrokeWidth() const { return 0; }
};
// A polyline of the given half width (r), drawn with round joins and ends.
struct Polyline {
    std::vector<float> xs, ys;
    float r;
    void Path(cairo_t* cr) const
    {
        for (size_t i = 0; i < xs.size() && i < ys.size(); ++i)
            i == 0 ? cairo_move_to(cr, xs[i], ys[i]) : cairo_line_to(cr, xs[i], ys[i]);
        if (xs.size() == 1)
            cairo_line_to(cr, xs[0], ys[0]);
    }
    float StrokeWidth() const { return 2 * r; }
};
inline Polyline Capsule(float ax, float ay, float bx, float by, float r)
{
    return Polyline{{ax, bx}, {ay, by}, r};
}
// The outline of a shape, width wide, centred on its edge.
template <KitShape S>
struct StrokeShape {
    S shape;
    float width;
    void Path(cairo_t* cr) const { shape.Path(cr); }
    float StrokeWidth() const { return width; }
};
template <KitShape S>
StrokeShape<S> Stroke(S shape, float width)
{
    return {shape, width};
}

// ---- text
using Align = kit::Align;

class Fonts {
public:
    bool load(); // the kit's sans family
    // Draws text with its baseline at y; x is the left edge, centre or right edge.
    void draw(Image& img, const char* text, float x, float baseline, int pixels, Col colour, Align align,
              bool bold = false, float tracking = 0, float alpha = 1.0f);
    float width(const char* text, int pixels, bool bold = false, float tracking = 0);
    // Draws text centred vertically on cy (cap height).
    void drawCentred(Image& img, const char* text, float x, float cy, int pixels, Col colour, Align align,
                     bool bold = false, float tracking = 0, float alpha = 1.0f);
};
