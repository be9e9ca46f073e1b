#include "Canvas.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

Rgba Hex(std::uint32_t rgb, float alpha)
{
    return {((rgb >> 16) & 0xFF) / 255.0f, ((rgb >> 8) & 0xFF) / 255.0f, (rgb & 0xFF) / 255.0f, alpha};
}

Rgba Mix(Rgba a, Rgba b, float t)
{
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

Rgba Lighten(Rgba c, float amount)
{
    Rgba target = amount > 0 ? Rgba{1, 1, 1, c.a} : Rgba{0, 0, 0, c.a};
    return Mix(c, target, std::fabs(amount));
}

Paint Solid(Rgba c)
{
    return [c](float, float) { return c; };
}

Paint VGradient(Rgba c0, float y0, Rgba c1, float y1)
{
    return [=](float, float y) {
        float t = y1 == y0 ? 0.0f : std::clamp((y - y0) / (y1 - y0), 0.0f, 1.0f);
        return Mix(c0, c1, t);
    };
}

Paint RGradient(float cx, float cy, float r, Rgba c0, Rgba c1)
{
    return [=](float x, float y) {
        float d = std::sqrt((x - cx) * (x - cx) + (y - cy) * (y - cy));
        return Mix(c0, c1, std::clamp(d / r, 0.0f, 1.0f));
    };
}

Canvas::Canvas(int width, int height, int supersample)
    : width_(width), height_(height), ss_(supersample),
      px_((size_t)width * height * supersample * supersample)
{
}

void Canvas::Blend(int sx, int sy, Rgba c)
{
    Rgba& d = px_[(size_t)sy * width_ * ss_ + sx];
    float a = std::clamp(c.a, 0.0f, 1.0f);
    d.r = c.r * a + d.r * (1 - a);
    d.g = c.g * a + d.g * (1 - a);
    d.b = c.b * a + d.b * (1 - a);
    d.a = a + d.a * (1 - a);
}

template <class Inside>
void Canvas::Shape(float x0, float y0, float x1, float y1, Inside inside, const Paint& paint)
{
    int sx0 = std::max(0, (int)std::floor(x0 * ss_));
    int sy0 = std::max(0, (int)std::floor(y0 * ss_));
    int sx1 = std::min(width_ * ss_, (int)std::ceil(x1 * ss_));
    int sy1 = std::min(height_ * ss_, (int)std::ceil(y1 * ss_));
    for (int sy = sy0; sy < sy1; ++sy)
        for (int sx = sx0; sx < sx1; ++sx) {
            float x = (sx + 0.5f) / ss_, y = (sy + 0.5f) / ss_;
            if (inside(x, y))
                Blend(sx, sy, paint(x, y));
        }
}

void Canvas::Fill(const Paint& paint)
{
    Rect(0, 0, (float)width_, (float)height_, paint);
}

void Canvas::Rect(float x0, float y0, float x1, float y1, const Paint& paint)
{
    Shape(
        x0, y0, x1, y1, [&](float x, float y) { return x >= x0 && x < x1 && y >= y0 && y < y1; }, paint);
}

static float RoundRectDistance(float x, float y, float x0, float y0, float x1, float y1, float r)
{
    // Signed distance to a rounded rectangle (negative inside).
    float cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
    float hx = (x1 - x0) / 2 - r, hy = (y1 - y0) / 2 - r;
    float qx = std::fabs(x - cx) - hx, qy = std::fabs(y - cy) - hy;
    float ox = std::max(qx, 0.0f), oy = std::max(qy, 0.0f);
    return std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.0f) - r;
}

void Canvas::RoundRect(float x0, float y0, float x1, float y1, float radius, const Paint& paint)
{
    radius = std::min(radius, std::min(x1 - x0, y1 - y0) / 2);
    Shape(
        x0, y0, x1, y1,
        [&](float x, float y) { return RoundRectDistance(x, y, x0, y0, x1, y1, radius) <= 0; }, paint);
}

void Canvas::RoundFrame(float x0, float y0, float x1, float y1, float radius, float thickness,
                        const Paint& paint)
{
    radius = std::min(radius, std::min(x1 - x0, y1 - y0) / 2);
    Shape(
        x0, y0, x1, y1,
        [&](float x, float y) {
            float d = RoundRectDistance(x, y, x0, y0, x1, y1, radius);
            return d <= 0 && d > -thickness;
        },
        paint);
}

void Canvas::Circle(float cx, float cy, float r, const Paint& paint)
{
    Shape(
        cx - r, cy - r, cx + r, cy + r,
        [&](float x, float y) { return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r; }, paint);
}

void Canvas::Ring(float cx, float cy, float r0, float r1, const Paint& paint)
{
    Shape(
        cx - r1, cy - r1, cx + r1, cy + r1,
        [&](float x, float y) {
            float d = (x - cx) * (x - cx) + (y - cy) * (y - cy);
            return d <= r1 * r1 && d >= r0 * r0;
        },
        paint);
}

void Canvas::Line(float x0, float y0, float x1, float y1, float thickness, const Paint& paint)
{
    float h = thickness / 2;
    float dx = x1 - x0, dy = y1 - y0;
    float len2 = dx * dx + dy * dy;
    Shape(
        std::min(x0, x1) - h, std::min(y0, y1) - h, std::max(x0, x1) + h, std::max(y0, y1) + h,
        [&](float x, float y) {
            float t = len2 > 0 ? std::clamp(((x - x0) * dx + (y - y0) * dy) / len2, 0.0f, 1.0f) : 0.0f;
            float px = x0 + t * dx - x, py = y0 + t * dy - y;
            return px * px + py * py <= h * h;
        },
        paint);
}

void Canvas::Polygon(const std::vector<Point>& pts, const Paint& paint)
{
    if (pts.size() < 3)
        return;
    float x0 = pts[0].x, x1 = x0, y0 = pts[0].y, y1 = y0;
    for (const Point& p : pts) {
        x0 = std::min(x0, p.x);
        x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y);
        y1 = std::max(y1, p.y);
    }
    Shape(
        x0, y0, x1, y1,
        [&](float x, float y) {
            bool in = false;
            for (size_t i = 0, j = pts.size() - 1; i < pts.size(); j = i++) {
                const Point& a = pts[i];
                const Point& b = pts[j];
                if ((a.y > y) != (b.y > y) && x < (b.x - a.x) * (y - a.y) / (b.y - a.y) + a.x)
                    in = !in;
            }
            return in;
        },
        paint);
}

void Canvas::Shadow(float x0, float y0, float x1, float y1, float radius, float spread, float opacity)
{
    const int steps = 6;
    for (int i = steps; i >= 1; --i) {
        float g = spread * i / steps;
        RoundRect(x0 - g, y0 - g, x1 + g, y1 + g, radius + g, Solid(Rgba{0, 0, 0, opacity / steps}));
    }
}

void Canvas::Glow(float cx, float cy, float r, Rgba colour)
{
    Shape(
        cx - r, cy - r, cx + r, cy + r,
        [&](float x, float y) { return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r; },
        [&](float x, float y) {
            float d = std::sqrt((x - cx) * (x - cx) + (y - cy) * (y - cy)) / r;
            Rgba c = colour;
            c.a = colour.a * (1 - d) * (1 - d);
            return c;
        });
}

namespace {

FT_Library g_ft = nullptr;
FT_Face g_faces[2] = {nullptr, nullptr};

FT_Face Face(bool bold)
{
    if (!g_ft && FT_Init_FreeType(&g_ft)) {
        std::fprintf(stderr, "skingen: FreeType does not start\n");
        std::exit(1);
    }
    FT_Face& face = g_faces[bold ? 1 : 0];
    if (face)
        return face;
    const char* regular[] = {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                             "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf"};
    const char* heavy[] = {"/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
                           "/usr/share/fonts/truetype/liberation/LiberationSans-Bold.ttf"};
    for (const char* path : bold ? heavy : regular)
        if (FT_New_Face(g_ft, path, 0, &face) == 0)
            return face;
    std::fprintf(stderr, "skingen: no font found (install fonts-dejavu-core)\n");
    std::exit(1);
}

} // namespace

float Canvas::TextWidth(const std::string& text, float size, bool bold)
{
    FT_Face face = Face(bold);
    // size is the capital height; DejaVu's capitals are 0.73 em.
    FT_Set_Pixel_Sizes(face, 0, (FT_UInt)std::lround(size / 0.73f * ss_));
    float w = 0;
    for (unsigned char ch : text) {
        if (FT_Load_Char(face, ch, FT_LOAD_DEFAULT))
            continue;
        w += face->glyph->advance.x / 64.0f;
    }
    return w / ss_;
}

void Canvas::Text(const std::string& text, float cx, float cy, float size, Rgba colour, bool bold, int align)
{
    float w = TextWidth(text, size, bold);
    FT_Face face = Face(bold);
    float x = align == 0 ? cx - w / 2 : (align < 0 ? cx : cx - w);
    float baseline = cy + size / 2;
    float penX = x * ss_;
    float penY = baseline * ss_;
    for (unsigned char ch : text) {
        if (FT_Load_Char(face, ch, FT_LOAD_RENDER))
            continue;
        FT_GlyphSlot g = face->glyph;
        const FT_Bitmap& bm = g->bitmap;
        int left = (int)std::lround(penX) + g->bitmap_left;
        int top = (int)std::lround(penY) - g->bitmap_top;
        for (unsigned row = 0; row < bm.rows; ++row)
            for (unsigned col = 0; col < bm.width; ++col) {
                int sx = left + (int)col, sy = top + (int)row;
                if (sx < 0 || sy < 0 || sx >= width_ * ss_ || sy >= height_ * ss_)
                    continue;
                float cover = bm.buffer[row * bm.pitch + col] / 255.0f;
                if (cover <= 0)
                    continue;
                Rgba c = colour;
                c.a *= cover;
                Blend(sx, sy, c);
            }
        penX += g->advance.x / 64.0f;
    }
}

std::vector<std::uint8_t> Canvas::Resolve(bool key, std::uint32_t keyBackground) const
{
    Rgba bg = Hex(keyBackground);
    std::vector<std::uint8_t> out((size_t)width_ * height_ * 3);
    for (int y = 0; y < height_; ++y)
        for (int x = 0; x < width_; ++x) {
            Rgba sum;
            for (int j = 0; j < ss_; ++j)
                for (int i = 0; i < ss_; ++i) {
                    const Rgba& p = px_[(size_t)(y * ss_ + j) * width_ * ss_ + x * ss_ + i];
                    sum.r += p.r;
                    sum.g += p.g;
                    sum.b += p.b;
                    sum.a += p.a;
                }
            float n = (float)(ss_ * ss_);
            sum.r /= n;
            sum.g /= n;
            sum.b /= n;
            sum.a /= n;
            std::uint8_t* o = &out[((size_t)y * width_ + x) * 3];
            if (key && sum.a < 0.02f) {
                o[0] = 255;
                o[1] = 0;
                o[2] = 0;
                continue;
            }
            // Premultiplied colour over the background.
            float r = sum.r + bg.r * (1 - sum.a), g = sum.g + bg.g * (1 - sum.a),
                  b = sum.b + bg.b * (1 - sum.a);
            o[0] = (std::uint8_t)std::lround(std::clamp(r, 0.0f, 1.0f) * 255);
            o[1] = (std::uint8_t)std::lround(std::clamp(g, 0.0f, 1.0f) * 255);
            o[2] = (std::uint8_t)std::lround(std::clamp(b, 0.0f, 1.0f) * 255);
            if (key && o[0] == 255 && o[1] == 0 && o[2] == 0)
                o[0] = 254; // art never takes the key colour by accident
        }
    return out;
}

bool WriteBmp(const std::string& path, const Image& image)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    int stride = (image.width * 3 + 3) & ~3;
    std::uint32_t dataSize = (std::uint32_t)stride * image.height;
    std::uint8_t header[54] = {'B', 'M'};
    auto put32 = [&](int at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            header[at + i] = (std::uint8_t)(v >> (8 * i));
    };
    put32(2, 54 + dataSize);
    put32(10, 54);
    put32(14, 40);
    put32(18, (std::uint32_t)image.width);
    put32(22, (std::uint32_t)image.height);
    header[26] = 1;
    header[28] = 24;
    put32(34, dataSize);
    put32(38, 2835);
    put32(42, 2835);
    bool ok = std::fwrite(header, 1, 54, f) == 54;
    std::vector<std::uint8_t> row((size_t)stride, 0);
    for (int y = image.height - 1; y >= 0 && ok; --y) {
        for (int x = 0; x < image.width; ++x) {
            const std::uint8_t* p = &image.rgb[((size_t)y * image.width + x) * 3];
            row[(size_t)x * 3 + 0] = p[2];
            row[(size_t)x * 3 + 1] = p[1];
            row[(size_t)x * 3 + 2] = p[0];
        }
        ok = std::fwrite(row.data(), 1, row.size(), f) == row.size();
    }
    return std::fclose(f) == 0 && ok;
}
