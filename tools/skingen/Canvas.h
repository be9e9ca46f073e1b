// The skins' drawing surface, on the drawing kit: anti-aliased cairo shapes and pango text.
#pragma once

#include "DrawKit.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

using kit::Hex;
using kit::Lighten;
using kit::Mix;
using kit::Rgba;

// A paint is any colour function of the position; the ones below are drawn as cairo sources.
using Paint = std::function<Rgba(float x, float y)>;
Paint Solid(Rgba c);
// Vertical gradient from c0 at y0 to c1 at y1.
Paint VGradient(Rgba c0, float y0, Rgba c1, float y1);
// Radial gradient from c0 at the centre to c1 at radius r.
Paint RGradient(float cx, float cy, float r, Rgba c0, Rgba c1);

struct SolidPaint {
    Rgba c;
    Rgba operator()(float, float) const { return c; }
};
struct VerticalPaint {
    Rgba c0;
    float y0;
    Rgba c1;
    float y1;
    Rgba operator()(float x, float y) const;
};
struct RadialPaint {
    float cx, cy, r;
    Rgba c0, c1;
    Rgba operator()(float x, float y) const;
};

struct Point {
    float x, y;
};

class Canvas {
  public:
    // supersample is no longer used: cairo covers every edge exactly.
    Canvas(int width, int height, int supersample = 4);

    int Width() const { return picture_.Width(); }
    int Height() const { return picture_.Height(); }
    // The cairo context, for the kit's parts (kit::Key, kit::Led, kit::Knob...).
    cairo_t* Cr() const { return cr_; }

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
    // Fills the current path with the paint (and clears the path).
    void FillPath(const Paint& paint);
    kit::Font FontFor(float size, bool bold);

    kit::Picture picture_;
    cairo_t* cr_;
};

// Pastes frame images side by side (horizontal) or one under the other.
struct Image {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb;
};
bool WriteBmp(const std::string& path, const Image& image);
