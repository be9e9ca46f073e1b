// The drawing kit of the build-time tools: cairo for shapes, pango for text. Every picture the
// build makes (skins, slides, guides) is drawn with it, in one look: the dark studio console.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

namespace kit {

// ---------------------------------------------------------------- colours
struct Rgba {
    float r = 0, g = 0, b = 0, a = 0; // straight (not premultiplied), 0..1
};

// 0xRRGGBB with an opacity.
Rgba Hex(std::uint32_t rgb, float alpha = 1.0f);
Rgba Mix(Rgba a, Rgba b, float t);
Rgba Lighten(Rgba c, float amount); // toward white (amount > 0) or black (< 0)

// The console look.
namespace palette {
constexpr std::uint32_t kPanel = 0x303030;      // the console's face
constexpr std::uint32_t kRecess = 0x1c1c1c;     // read-outs, tracks, slots
constexpr std::uint32_t kRim = 0x121212;        // the dark rim around keys and caps
constexpr std::uint32_t kEdgeLight = 0x464646;  // engraved edges: the lit side
constexpr std::uint32_t kEdgeDark = 0x1a1a1a;   // engraved edges: the shadow side
constexpr std::uint32_t kKeyTop = 0x4c4c4c;     // an unlit key's face, top and bottom
constexpr std::uint32_t kKeyBottom = 0x2e2e2e;
constexpr std::uint32_t kInk = 0xe6e6e6;        // captions
constexpr std::uint32_t kInkDim = 0x9a9a9a;     // secondary captions, unlit labels
constexpr std::uint32_t kAmber = 0xffa726;      // accents
constexpr std::uint32_t kGreen = 0x5bd96a;
constexpr std::uint32_t kBlue = 0x4fb3ff;
constexpr std::uint32_t kRed = 0xf04438; // never pure red: that is the key
constexpr std::uint32_t kYellow = 0xf2d64b;
constexpr std::uint32_t kViolet = 0xb08cff;
constexpr std::uint32_t kCyan = 0x40d8d0;
constexpr std::uint32_t kWhite = 0xe8e8e8;
constexpr std::uint32_t kKey = 0xff0000; // what a masking control leaves out
} // namespace palette

void SetColour(cairo_t* cr, Rgba c);

// ---------------------------------------------------------------- paths (added to the current path)
void RoundRectPath(cairo_t* cr, double x0, double y0, double x1, double y1, double radius);
void CirclePath(cairo_t* cr, double cx, double cy, double r);
void EllipsePath(cairo_t* cr, double cx, double cy, double rx, double ry);

// Gradients: vertical from c0 at y0 to c1 at y1, radial from c0 at the centre to c1 at r.
cairo_pattern_t* VerticalGradient(double y0, Rgba c0, double y1, Rgba c1);
cairo_pattern_t* RadialGradient(double cx, double cy, double r, Rgba c0, Rgba c1);
// Fills the current path with the pattern and releases it.
void FillWith(cairo_t* cr, cairo_pattern_t* pattern);
// The colours of a function at the pixel centres of {x0, y0, x1, y1}: a surface to use as a
// source at (x0, y0), released by the caller.
cairo_surface_t* ColourField(int x0, int y0, int x1, int y1, const std::function<Rgba(float x, float y)>& colour);

// ---------------------------------------------------------------- the console's parts
// A soft shadow under a rounded rectangle, spread pixels wide.
void Shadow(cairo_t* cr, double x0, double y0, double x1, double y1, double radius, double spread,
            double opacity);
// A soft light around a point, fading to nothing at r.
void Glow(cairo_t* cr, double cx, double cy, double r, Rgba colour);
// A shape in colour.a inside, fading as (1 - d / width)^2 over width pixels outside its edge.
void SoftCircle(cairo_t* cr, double cx, double cy, double r, double width, Rgba colour);
void SoftRoundRect(cairo_t* cr, double x0, double y0, double x1, double y1, double radius, double width,
                   Rgba colour);
// A rounded panel sunk into the face: dark rim, inner gradient, a lit lower edge.
void RecessedPanel(cairo_t* cr, double x0, double y0, double x1, double y1, double radius, Rgba fill);
// An engraved outline: a dark line with a lit line one pixel below and right.
void EngravedFrame(cairo_t* cr, double x0, double y0, double x1, double y1, double radius);
// An LED: lit (glowing in its colour) or dark (a dim lens on a black socket).
void Led(cairo_t* cr, double cx, double cy, double r, Rgba colour, bool lit, bool hot = false);
// A bevelled key: rim, face (lit in the accent when on), a catch-light on the upper edge.
struct KeyLook {
    Rgba accent = Hex(palette::kAmber);
    bool on = false;
    bool hot = false;       // under the mouse
    bool solidOn = false;   // when on, the whole face is the accent (else tinted)
    double radius = 3.5;
};
void Key(cairo_t* cr, double x0, double y0, double x1, double y1, const KeyLook& look);
// A knob: a scale of dots over 270 degrees (ends in the accent), a dark collar and a shaded
// metal cap of radius r.
void Knob(cairo_t* cr, double cx, double cy, double r, Rgba accent, double scaleRadius);
// A fader cap: brushed metal, a groove across and a coloured position mark along the middle.
void FaderCap(cairo_t* cr, double x0, double y0, double x1, double y1, Rgba mark);
// A panel screw.
void Screw(cairo_t* cr, double cx, double cy, double r = 3.6);

// ---------------------------------------------------------------- text (one family, laid out by pango)
enum class Align { Left, Centre, Right };
struct Font {
    double pixels = 10;   // em size
    bool bold = true;
    double tracking = 0;  // extra pixels between letters
};
// The em size whose capitals are capHeight pixels tall.
double EmForCapHeight(double capHeight, bool bold);
double TextWidth(const std::string& text, const Font& font);
// Draws text with its baseline at y; x is the left edge, centre or right edge.
void DrawText(cairo_t* cr, const std::string& text, double x, double baseline, const Font& font, Rgba colour,
              Align align = Align::Left);
// Draws text with its capitals centred on cy.
void DrawTextCentred(cairo_t* cr, const std::string& text, double x, double cy, const Font& font, Rgba colour,
                     Align align = Align::Centre);
// Draws a paragraph wrapped to width (slides, guides); returns its height.
double DrawParagraph(cairo_t* cr, const std::string& text, double x, double y, double width, const Font& font,
                     Rgba colour);

// ---------------------------------------------------------------- surfaces and files
// A transparent ARGB picture with its cairo context.
class Picture {
  public:
    Picture(int width, int height);
    ~Picture();
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;

    int Width() const { return width_; }
    int Height() const { return height_; }
    cairo_t* Cr() const { return cr_; }
    cairo_surface_t* Surface() const { return surface_; }

    // 8-bit RGB rows top to bottom, blended over background. With key, pixels (almost) nothing
    // covers become pure red, and art that would come out pure red is nudged off it.
    std::vector<std::uint8_t> Rgb(bool key, std::uint32_t background) const;
    bool WritePng(const std::string& path) const;

  private:
    int width_, height_;
    cairo_surface_t* surface_;
    cairo_t* cr_;
};

// A 24-bit BMP read back: RGB rows top to bottom.
struct Bitmap {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb;
};
bool ReadBmp(const std::string& path, Bitmap& out);
// An opaque cairo image of a bitmap (released by the caller).
cairo_surface_t* BitmapSurface(const Bitmap& b);
// The same with the key colour (pure red) left transparent, as a masking control draws it.
cairo_surface_t* KeyedSurface(const Bitmap& b);
// The w x h part of a bitmap from x0, y0; false when it does not lie inside.
bool Crop(const Bitmap& whole, int x0, int y0, int w, int h, Bitmap& out);
// One frame of a skin whose frames lie side by side, or one under the other when stacked; false
// when the frame is not there.
bool CutFrame(const Bitmap& whole, int frame, int frames, bool stacked, Bitmap& out);
// NAME.bmp from the first of the folders that has it.
bool ReadBmpFrom(const std::vector<std::string>& dirs, const std::string& name, Bitmap& out);
// A skin named by the words "NAME [FRAME FRAMES [v]]": NAME.bmp from the first folder that has it,
// or that one frame of it (stacked with v); name is the name read.
bool ReadSkin(std::istream& words, const std::vector<std::string>& dirs, std::string& name, Bitmap& out);

// A 24-bit bottom-up BMP of RGB rows top to bottom.
bool WriteBmp(const std::string& path, int width, int height, const std::vector<std::uint8_t>& rgb);
bool WritePng(const std::string& path, int width, int height, const std::vector<std::uint8_t>& rgb);

// A PDF document of pages in points (slides, user guides): draw on Cr(), then NextPage().
class PdfDocument {
  public:
    PdfDocument(const std::string& path, double widthPt, double heightPt);
    ~PdfDocument();
    PdfDocument(const PdfDocument&) = delete;
    PdfDocument& operator=(const PdfDocument&) = delete;

    bool Ok() const;
    cairo_t* Cr() const { return cr_; }
    void NextPage();
    bool Finish(); // writes the file

  private:
    cairo_surface_t* surface_;
    cairo_t* cr_;
    bool finished_ = false;
};

} // namespace kit
