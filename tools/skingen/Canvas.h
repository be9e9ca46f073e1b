// A supersampled drawing surface for the skins: shapes are tested at several points per pixel
// and averaged, so every edge comes out anti-aliased.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct Rgba {
    float r = 0, g = 0, b = 0, a = 0; // straight (not premultiplied), 0..1
};

// 0xRRGGBB with an opacity.
Rgba Hex(std::uint32_t rgb, float alpha = 1.0f);
Rgba Mix(Rgba a, Rgba b, float t);
Rgba Lighten(Rgba c, float amount); // toward white (amount > 0) or black (< 0)

using Paint = std::function<Rgba(float x, float y)>;
Paint Solid(Rgba c);
// Vertical gradient from c0 at y0 to c1 at y1.
Paint VGradient(Rgba c0, float y0, Rgba c1, float y1);
// Radial gradient from c0 at the centre to c1 at radius r.
Paint RGradient(float cx, float cy, float r, Rgba c0, Rgba c1);

struct Point {
    float x, y;
};

class Canvas {
  public:
    Canvas(int width, int height, int supersample = 4);

    int Width() const { return width_; }
    int Height() const { return height_; }

    void Fill(const Paint& paint);
    void Rect(float x0, float y0, float x1, float y1, const Paint& paint);
    void RoundRect(float x0, float y0, float x1, float y1, float radius, const Paint& paint);
    // A rounded-rectangle outline of the given thickness inside the rectangle.
    void RoundFrame(float x0, float y0, float x1, float y1, float radius, float thickness,
                    const Paint& paint);
    void Circle(float cx, float cy, float r, const Paint& paint);
    void Ring(float cx, float cy, float r0, float r1, const Paint& paint);
    void Line(float x0, float y0, float x1, float y1, float thickness, const Paint& paint);
    void Polygon(const std::vector<Point>& points, const Paint& paint);
    // A soft shadow of a rounded rectangle.
    void Shadow(float x0, float y0, float x1, float y1, float radius, float spread, float opacity);
    // A soft glow around a point.
    void Glow(float cx, float cy, float r, Rgba colour);
    // Text centred on (cx, cy) (align 0), or left-aligned from x = cx (align -1), or right-aligned
    // to x = cx (align 1). size is the pixel height of capitals.
    void Text(const std::string& text, float cx, float cy, float size, Rgba colour, bool bold = true,
              int align = 0);
    float TextWidth(const std::string& text, float size, bool bold = true);

    // The final pixels, 8-bit RGB rows top to bottom. With key, pixels that are fully transparent
    // become pure red and partly covered ones are blended over keyBackground; without key
    // everything is blended over keyBackground.
    std::vector<std::uint8_t> Resolve(bool key, std::uint32_t keyBackground) const;

  private:
    template <class Inside>
    void Shape(float x0, float y0, float x1, float y1, Inside inside, const Paint& paint);
    void Blend(int sx, int sy, Rgba c);

    int width_, height_, ss_;
    std::vector<Rgba> px_; // premultiplied, ss_ × ss_ per pixel
};

// Pastes frame images side by side (horizontal) or one under the other.
struct Image {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb;
};
bool WriteBmp(const std::string& path, const Image& image);
