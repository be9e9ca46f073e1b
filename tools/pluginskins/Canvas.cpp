/*
 * Keeps one picture in two forms, float colours in px and a cairo RGB24 surface, and converts
 * between them when one side is out of date. draw() uploads px if surfaceStale is set and hands
 * out the context, while toPixels() reads the surface back if pixelsStale is set, so at() and
 * cairo drawing can be mixed. coverPath() paints the path that fill() has just put on the context,
 * so it relies on draw() having run first. Text measuring, text drawing and soft edges go to the
 * kit, with colours converted by ToRgba().
 */
#include "Canvas.h"

#include <cstring>

namespace {
// Clamping comes first because Scale() can push a channel above 1, and a value over 255 would
// spill into the neighbouring channel when draw() packs the pixel. For example 0.5 gives 127.5,
// which rounds to 128.
std::uint32_t Byte(float v)
{
    return (std::uint32_t)std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f);
}

// The shade's colours at the pixel centres of {x0, y0, x1, y1}, at alpha, as a cairo source.
cairo_surface_t* ShadeSurface(const std::function<Col(float, float)>& shade, float alpha, int x0, int y0, int x1,
                              int y1)
{
    return kit::ColourField(x0, y0, x1, y1, [&](float x, float y) { return ToRgba(shade(x, y), alpha); });
}
} // namespace

Image::Image(const Image& o) : w(o.w), h(o.h)
{
    // Brings drawing still held in o's surface into o.px before the copy. The new image has no
    // surface of its own yet, so its first draw() creates one and uploads px.
    o.toPixels();
    px = o.px;
}

Image& Image::operator=(const Image& o)
{
    if (this != &o) {
        o.toPixels();
        // The old surface has the old size, and draw() creates one only when surface is null, so
        // it must go before w and h change.
        release();
        w = o.w;
        h = o.h;
        px = o.px;
        pixelsStale = false;
        surfaceStale = true;
    }
    return *this;
}

Image::~Image()
{
    release();
}

void Image::release()
{
    if (cr)
        cairo_destroy(cr);
    if (surface)
        cairo_surface_destroy(surface);
    cr = nullptr;
    surface = nullptr;
}

cairo_t* Image::draw()
{
    if (!surface) {
        // An empty image still gets a 1 x 1 surface, so there is a context to return; the copy
        // loops then move nothing.
        surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, std::max(w, 1), std::max(h, 1));
        cr = cairo_create(surface);
        surfaceStale = true;
    }
    if (surfaceStale) {
        // cairo wants a flush before its memory is touched directly and mark_dirty after it has
        // been written.
        cairo_surface_flush(surface);
        unsigned char* data = cairo_image_surface_get_data(surface);
        int stride = cairo_image_surface_get_stride(surface);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // px rows are packed at w entries, while surface rows lie stride bytes apart and
                // may be padded.
                const Col& c = px[(size_t)y * w + x];
                *reinterpret_cast<std::uint32_t*>(data + (size_t)y * stride + x * 4) =
                    0xFF000000u | Byte(c.r) << 16 | Byte(c.g) << 8 | Byte(c.b);
            }
        cairo_surface_mark_dirty(surface);
        surfaceStale = false;
    }
    // Set on each call, because the caller may draw through the context at any time after this
    // returns. Colours read back afterwards are rounded to 8 bits: 0.5 comes back as 128/255.
    pixelsStale = true;
    return cr;
}

void Image::toPixels() const
{
    if (!pixelsStale || !surface)
        return;
    cairo_surface_flush(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint32_t p = *reinterpret_cast<const std::uint32_t*>(data + (size_t)y * stride + x * 4);
            px[(size_t)y * w + x] =
                Col{((p >> 16) & 0xFF) / 255.0f, ((p >> 8) & 0xFF) / 255.0f, (p & 0xFF) / 255.0f};
        }
    pixelsStale = false;
}

void Image::coverPath(float strokeWidth, const Shade& shade, float alpha)
{
    double ex0, ey0, ex1, ey1;
    // A stroke's extents include the pen width, so the shaded area covers the whole line and not
    // just its centre.
    if (strokeWidth > 0) {
        cairo_set_line_width(cr, strokeWidth);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        cairo_stroke_extents(cr, &ex0, &ey0, &ex1, &ey1);
    } else {
        cairo_fill_extents(cr, &ex0, &ey0, &ex1, &ey1);
    }
    // Rounds outwards to whole pixels and clips to the image, so the shade is worked out only
    // where it can show. Extents 3.2 to 7.6 give columns 3 to 7.
    int x0 = std::max(0, (int)std::floor(ex0)), y0 = std::max(0, (int)std::floor(ey0));
    int x1 = std::min(w, (int)std::ceil(ex1)), y1 = std::min(h, (int)std::ceil(ey1));
    if (x1 <= x0 || y1 <= y0 || alpha <= 0) {
        // The path stays on the context until something clears it; left there, it would join the
        // next shape.
        cairo_new_path(cr);
        return;
    }
    cairo_surface_t* source = ShadeSurface(shade, alpha, x0, y0, x1, y1);
    cairo_set_source_surface(cr, source, x0, y0);
    if (strokeWidth > 0)
        cairo_stroke(cr);
    else
        cairo_fill(cr);
    // The context keeps its own reference to the source, so this gives up only the local one.
    cairo_surface_destroy(source);
}

void Image::soft(const CircleShape& s, Col c, float alpha, float width)
{
    kit::SoftCircle(draw(), s.cx, s.cy, s.r, width, ToRgba(c, alpha));
}

void Image::soft(const RoundRectShape& s, Col c, float alpha, float width)
{
    kit::SoftRoundRect(draw(), s.x0, s.y0, s.x1, s.y1, s.rad, width, ToRgba(c, alpha));
}

bool Image::writeBmp(const std::string& path) const
{
    toPixels();
    std::vector<std::uint8_t> rgb((size_t)w * h * 3);
    for (size_t i = 0; i < px.size(); ++i) {
        rgb[i * 3 + 0] = (std::uint8_t)Byte(px[i].r);
        rgb[i * 3 + 1] = (std::uint8_t)Byte(px[i].g);
        rgb[i * 3 + 2] = (std::uint8_t)Byte(px[i].b);
    }
    return kit::WriteBmp(path, w, h, rgb);
}

bool Fonts::load()
{
    // Succeeds when a cap height of 1 gives a positive size for both values of the flag.
    return kit::EmForCapHeight(1.0, false) > 0 && kit::EmForCapHeight(1.0, true) > 0;
}

float Fonts::width(const char* text, int pixels, bool bold, float tracking)
{
    return (float)kit::TextWidth(text, kit::Font{(double)pixels, bold, tracking});
}

void Fonts::draw(Image& img, const char* text, float x, float baseline, int pixels, Col colour, Align align,
                 bool bold, float tracking, float alpha)
{
    kit::DrawText(img.draw(), text, x, baseline, kit::Font{(double)pixels, bold, tracking}, ToRgba(colour, alpha),
                  align);
}

void Fonts::drawCentred(Image& img, const char* text, float x, float cy, int pixels, Col colour, Align align,
                        bool bold, float tracking, float alpha)
{
    kit::DrawTextCentred(img.draw(), text, x, cy, kit::Font{(double)pixels, bold, tracking}, ToRgba(colour, alpha),
                         align);
}
