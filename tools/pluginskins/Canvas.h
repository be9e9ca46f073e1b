// The plug-in skins' drawing surface, on the drawing kit. Shapes are cairo paths that also answer
// their signed distance (negative inside); text is laid out by pango.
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

    // Fills the shape sdf(x, y) < 0 with shade(x, y) at alpha.
    template <class Sdf, class Shade>
    void fill(Sdf sdf, Shade shade, float alpha = 1.0f)
    {
        if constexpr (KitShape<Sdf>) {
            cairo_t* cr = draw();
            sdf.Path(cr);
            coverPath(sdf.StrokeWidth(), ShadeFn(shade), alpha);
        } else {
            coverByDistance(sdf, ShadeFn(shade), alpha, 0);
        }
    }
    template <class Sdf>
    void fill(Sdf sdf, Col c, float alpha = 1.0f)
    {
        fill(sdf, [c](float, float) { return c; }, alpha);
    }
    // A soft edge of the given width (shadows and glows).
    template <class Sdf>
    void soft(Sdf sdf, Col c, float alpha, float width)
    {
        coverByDistance(sdf, [c](float, float) { return c; }, alpha, width);
    }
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
    // Covers the pixels by their centre's distance: fully inside, anti-aliased over the edge's
    // pixel, or fading out over soft pixels beyond it.
    void coverByDistance(const std::function<float(float, float)>& sdf, const Shade& shade, float alpha,
                         float soft);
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
    float operator()(float x, float y) const { return std::hypot(x - cx, y - cy) - r; }
    void Path(cairo_t* cr) const { kit::CirclePath(cr, cx, cy, r); }
    float StrokeWidth() const { return 0; }
};
inline CircleShape Circle(float cx, float cy, float r)
{
    return {cx, cy, r};
}
struct RoundRectShape {
    float x0, y0, x1, y1, rad;
    float operator()(float x, float y) const
    {
        float cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
        float hx = (x1 - x0) / 2 - rad, hy = (y1 - y0) / 2 - rad;
        float qx = std::fabs(x - cx) - hx, qy = std::fabs(y - cy) - hy;
        float ox = std::max(qx, 0.0f), oy = std::max(qy, 0.0f);
        return std::hypot(ox, oy) + std::min(std::max(qx, qy), 0.0f) - rad;
    }
    void Path(cairo_t* cr) const { kit::RoundRectPath(cr, x0, y0, x1, y1, rad); }
    float StrokeWidth() const { return 0; }
};
inline RoundRectShape RoundRect(float x0, float y0, float x1, float y1, float rad)
{
    return {x0, y0, x1, y1, rad};
}
inline float SegmentDistance(float x, float y, float ax, float ay, float bx, float by)
{
    float px = x - ax, py = y - ay, vx = bx - ax, vy = by - ay;
    float len2 = vx * vx + vy * vy;
    float t = len2 > 0 ? std::clamp((px * vx + py * vy) / len2, 0.0f, 1.0f) : 0.0f;
    return std::hypot(px - vx * t, py - vy * t);
}
// A polyline of the given half width (r), drawn with round joins and ends.
struct Polyline {
    std::vector<float> xs, ys;
    float r;
    float operator()(float x, float y) const
    {
        float d = 1e9f;
        for (size_t i = 0; i + 1 < xs.size(); ++i)
            d = std::min(d, SegmentDistance(x, y, xs[i], ys[i], xs[i + 1], ys[i + 1]));
        return d - r;
    }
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
// The outline of a shape: |d| within half a width.
template <class Sdf>
struct StrokeShape {
    Sdf sdf;
    float width;
    float operator()(float x, float y) const { return std::fabs(sdf(x, y)) - width / 2; }
    void Path(cairo_t* cr) const
        requires KitShape<Sdf>
    {
        sdf.Path(cr);
    }
    float StrokeWidth() const
        requires KitShape<Sdf>
    {
        return width;
    }
};
template <class Sdf>
StrokeShape<Sdf> Stroke(Sdf sdf, float width)
{
    return {sdf, width};
}
// An ellipse and a closed polygon.
struct EllipseShape {
    float cx, cy, rx, ry;
    float operator()(float x, float y) const
    {
        float k = std::min(rx, ry);
        return (std::hypot((x - cx) / rx, (y - cy) / ry) - 1) * k;
    }
    void Path(cairo_t* cr) const { kit::EllipsePath(cr, cx, cy, rx, ry); }
    float StrokeWidth() const { return 0; }
};
inline EllipseShape Ellipse(float cx, float cy, float rx, float ry)
{
    return {cx, cy, rx, ry};
}
struct PolygonShape {
    std::vector<float> xs, ys;
    float operator()(float x, float y) const
    {
        float d = 1e9f;
        bool in = false;
        for (size_t i = 0, j = xs.size() - 1; i < xs.size(); j = i++) {
            d = std::min(d, SegmentDistance(x, y, xs[i], ys[i], xs[j], ys[j]));
            if ((ys[i] > y) != (ys[j] > y) && x < (xs[j] - xs[i]) * (y - ys[i]) / (ys[j] - ys[i]) + xs[i])
                in = !in;
        }
        return in ? -d : d;
    }
    void Path(cairo_t* cr) const
    {
        for (size_t i = 0; i < xs.size() && i < ys.size(); ++i)
            i == 0 ? cairo_move_to(cr, xs[i], ys[i]) : cairo_line_to(cr, xs[i], ys[i]);
        cairo_close_path(cr);
    }
    float StrokeWidth() const { return 0; }
};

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
