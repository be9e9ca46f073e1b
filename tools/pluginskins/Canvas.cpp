#include "Canvas.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdio>
#include <cstdlib>

namespace {
uint8_t ToByte(float v)
{
    return (uint8_t)std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f);
}
void Put16(std::vector<uint8_t>& b, uint32_t v)
{
    b.push_back(v & 0xFF);
    b.push_back((v >> 8) & 0xFF);
}
void Put32(std::vector<uint8_t>& b, uint32_t v)
{
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}
} // namespace

bool Image::writeBmp(const std::string& path) const
{
    const uint32_t row = ((uint32_t)w * 3 + 3) & ~3u;
    const uint32_t dataSize = row * (uint32_t)h;
    std::vector<uint8_t> b;
    b.reserve(54 + dataSize);
    b.push_back('B');
    b.push_back('M');
    Put32(b, 54 + dataSize);
    Put32(b, 0);
    Put32(b, 54);
    Put32(b, 40);
    Put32(b, (uint32_t)w);
    Put32(b, (uint32_t)h);
    Put16(b, 1);
    Put16(b, 24);
    Put32(b, 0);
    Put32(b, dataSize);
    Put32(b, 2835);
    Put32(b, 2835);
    Put32(b, 0);
    Put32(b, 0);
    for (int y = h - 1; y >= 0; --y) {
        size_t start = b.size();
        for (int x = 0; x < w; ++x) {
            const Col& c = at(x, y);
            b.push_back(ToByte(c.b));
            b.push_back(ToByte(c.g));
            b.push_back(ToByte(c.r));
        }
        while (b.size() - start < row)
            b.push_back(0);
    }
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    bool ok = std::fwrite(b.data(), 1, b.size(), f) == b.size();
    ok = std::fclose(f) == 0 && ok;
    return ok;
}

namespace {
const char* const kRegularFaces[] = {
    "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf",
    "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
};
const char* const kBoldFaces[] = {
    "/usr/share/fonts/truetype/liberation/LiberationSans-Bold.ttf",
    "/usr/share/fonts/truetype/liberation2/LiberationSans-Bold.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
};

FT_Face OpenFirst(FT_Library lib, const char* const* paths, size_t n)
{
    for (size_t i = 0; i < n; ++i) {
        FT_Face face = nullptr;
        if (FT_New_Face(lib, paths[i], 0, &face) == 0)
            return face;
    }
    return nullptr;
}
} // namespace

Fonts::~Fonts()
{
    if (regular)
        FT_Done_Face(static_cast<FT_Face>(regular));
    if (boldFace)
        FT_Done_Face(static_cast<FT_Face>(boldFace));
    if (library)
        FT_Done_FreeType(static_cast<FT_Library>(library));
}

bool Fonts::load()
{
    FT_Library lib = nullptr;
    if (FT_Init_FreeType(&lib) != 0)
        return false;
    library = lib;
    regular = OpenFirst(lib, kRegularFaces, std::size(kRegularFaces));
    boldFace = OpenFirst(lib, kBoldFaces, std::size(kBoldFaces));
    return regular && boldFace;
}

namespace {
constexpr int kTextScale = 4; // text is drawn at four times the size and filtered down
}

float Fonts::width(const char* text, int pixels, bool bold, float tracking)
{
    FT_Face face = static_cast<FT_Face>(bold ? boldFace : regular);
    FT_Set_Pixel_Sizes(face, 0, (FT_UInt)(pixels * kTextScale));
    float w = 0;
    for (const char* p = text; *p; ++p) {
        if (FT_Load_Char(face, (unsigned char)*p, FT_LOAD_DEFAULT | FT_LOAD_NO_HINTING) != 0)
            continue;
        w += face->glyph->advance.x / 64.0f / kTextScale;
        if (p[1])
            w += tracking;
    }
    return w;
}

void Fonts::draw(Image& img, const char* text, float x, float baseline, int pixels, Col colour, Align align,
                 bool bold, float tracking, float alpha)
{
    FT_Face face = static_cast<FT_Face>(bold ? boldFace : regular);
    const float w = width(text, pixels, bold, tracking);
    const float left = align == Align::Left ? x : align == Align::Centre ? x - w / 2 : x - w;
    FT_Set_Pixel_Sizes(face, 0, (FT_UInt)(pixels * kTextScale));
    // The covered area in output pixels, with a margin for overhangs.
    const int ox = (int)std::floor(left) - 2;
    const int oy = (int)std::floor(baseline) - pixels - 2;
    const int bw = (int)std::ceil(w) + 6, bh = pixels * 2 + 4;
    const int S = kTextScale;
    std::vector<float> cover((size_t)bw * S * bh * S, 0.0f);
    float pen = (left - ox) * S;
    const float base = (baseline - oy) * S;
    for (const char* p = text; *p; ++p) {
        if (FT_Load_Char(face, (unsigned char)*p, FT_LOAD_RENDER | FT_LOAD_NO_HINTING) != 0)
            continue;
        FT_GlyphSlot g = face->glyph;
        const FT_Bitmap& bm = g->bitmap;
        const int gx = (int)std::lround(pen) + g->bitmap_left;
        const int gy = (int)std::lround(base) - g->bitmap_top;
        for (unsigned r = 0; r < bm.rows; ++r)
            for (unsigned c = 0; c < bm.width; ++c) {
                const int X = gx + (int)c, Y = gy + (int)r;
                if (X < 0 || Y < 0 || X >= bw * S || Y >= bh * S)
                    continue;
                float& v = cover[(size_t)Y * bw * S + X];
                v = std::min(1.0f, v + bm.buffer[r * bm.pitch + c] / 255.0f);
            }
        pen += g->advance.x / 64.0f + tracking * S;
    }
    for (int y = 0; y < bh; ++y)
        for (int x = 0; x < bw; ++x) {
            float sum = 0;
            for (int sy = 0; sy < S; ++sy)
                for (int sx = 0; sx < S; ++sx)
                    sum += cover[(size_t)(y * S + sy) * bw * S + (x * S + sx)];
            const float a = sum / (S * S);
            if (a > 0.004f)
                img.blend(ox + x, oy + y, colour, std::min(1.0f, a * 1.15f) * alpha);
        }
}
