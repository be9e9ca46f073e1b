// A small supersampling rasteriser for the plug-in skins: shapes given as signed distance
// functions (negative inside), filled with 4x4 samples per pixel, and text through FreeType.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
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

class Image {
public:
    Image() = default;
    Image(int w, int h, Col c) : w(w), h(h), px((size_t)w * h, c) {}

    int width() const { return w; }
    int height() const { return h; }
    Col& at(int x, int y) { return px[(size_t)y * w + x]; }
    const Col& at(int x, int y) const { return px[(size_t)y * w + x]; }

    void blend(int x, int y, Col c, float a)
    {
        if (x < 0 || y < 0 || x >= w || y >= h || a <= 0)
            return;
        a = std::min(a, 1.0f);
        Col& p = at(x, y);
        p = Mix(p, c, a);
    }

    // Fills the shape sdf(x, y) < 0 with shade(x, y), alpha times its 4x4 coverage.
    template <class Sdf, class Shade>
    void fill(Sdf sdf, Shade shade, float alpha = 1.0f)
    {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // Quick reject: far outside (the distance is in pixels).
                if (sdf(x + 0.5f, y + 0.5f) > 1.5f)
                    continue;
                int n = 0;
                for (int sy = 0; sy < 4; ++sy)
                    for (int sx = 0; sx < 4; ++sx)
                        if (sdf(x + (sx + 0.5f) / 4.0f, y + (sy + 0.5f) / 4.0f) < 0)
                            n++;
                if (n)
                    blend(x, y, shade(x + 0.5f, y + 0.5f), alpha * n / 16.0f);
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
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                float d = sdf(x + 0.5f, y + 0.5f);
                if (d >= width)
                    continue;
                float t = d <= 0 ? 1.0f : 1.0f - d / width;
                blend(x, y, c, alpha * t * t);
            }
    }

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

    bool writeBmp(const std::string& path) const;

private:
    int w = 0, h = 0;
    std::vector<Col> px;
};

// ---- shapes
inline auto Circle(float cx, float cy, float r)
{
    return [=](float x, float y) { return std::hypot(x - cx, y - cy) - r; };
}
inline auto RoundRect(float x0, float y0, float x1, float y1, float rad)
{
    return [=](float x, float y) {
        float cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
        float hx = (x1 - x0) / 2 - rad, hy = (y1 - y0) / 2 - rad;
        float qx = std::fabs(x - cx) - hx, qy = std::fabs(y - cy) - hy;
        float ox = std::max(qx, 0.0f), oy = std::max(qy, 0.0f);
        return std::hypot(ox, oy) + std::min(std::max(qx, qy), 0.0f) - rad;
    };
}
inline float SegmentDistance(float x, float y, float ax, float ay, float bx, float by)
{
    float px = x - ax, py = y - ay, vx = bx - ax, vy = by - ay;
    float len2 = vx * vx + vy * vy;
    float t = len2 > 0 ? std::clamp((px * vx + py * vy) / len2, 0.0f, 1.0f) : 0.0f;
    return std::hypot(px - vx * t, py - vy * t);
}
inline auto Capsule(float ax, float ay, float bx, float by, float r)
{
    return [=](float x, float y) { return SegmentDistance(x, y, ax, ay, bx, by) - r; };
}
// A polyline of the given half width.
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
};
// The outline of a shape: |d| within half a width.
template <class Sdf>
auto Stroke(Sdf sdf, float width)
{
    return [=](float x, float y) { return std::fabs(sdf(x, y)) - width / 2; };
}

// ---- text
enum class Align { Left, Centre, Right };

class Fonts {
public:
    ~Fonts();
    bool load(); // regular and bold sans faces of the build machine
    // Draws text with its baseline at y; x is the left edge, centre or right edge.
    void draw(Image& img, const char* text, float x, float baseline, int pixels, Col colour, Align align,
              bool bold = false, float tracking = 0, float alpha = 1.0f);
    float width(const char* text, int pixels, bool bold = false, float tracking = 0);
    // Draws text centred vertically on cy (cap height).
    void drawCentred(Image& img, const char* text, float x, float cy, int pixels, Col colour, Align align,
                     bool bold = false, float tracking = 0, float alpha = 1.0f)
    {
        draw(img, text, x, std::round(cy + pixels * 0.36f), pixels, colour, align, bold, tracking, alpha);
    }

private:
    void* library = nullptr;
    void* regular = nullptr;
    void* boldFace = nullptr;
};
