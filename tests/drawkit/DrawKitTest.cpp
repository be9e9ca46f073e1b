// The drawing kit: keyed bitmaps, the BMP file, text placed by its capitals, soft edges and PDF pages.
#include "DrawKit.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

namespace {

// Binary mode keeps the bytes as written, so sizes and offsets can be checked; a file that cannot
// be opened gives an empty string.
std::string ReadFile(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

struct Px {
    int r, g, b;
};

// Rows are top-down, three bytes a pixel, without padding: at width 4, pixel (2, 1) starts at byte
// 18. There is no bounds check, so x and y must lie inside the picture.
Px At(const std::vector<std::uint8_t>& rgb, int width, int x, int y)
{
    const std::uint8_t* p = &rgb[((size_t)y * width + x) * 3];
    return {p[0], p[1], p[2]};
}

TEST(DrawKit, KeyedPixelsAreRedOnlyWhereNothingCovers)
{
    // One pixel for each case: 0 stays untouched, 1 is fully covered in the key's colour, 2 is
    // half covered and 3 is covered by half-transparent black.
    kit::Picture pic(4, 1);
    cairo_t* cr = pic.Cr();
    cairo_rectangle(cr, 1, 0, 1, 1); // art in the key's own colour
    kit::SetColour(cr, kit::Hex(0xff0000));
    cairo_fill(cr);
    cairo_rectangle(cr, 2, 0, 0.5, 1); // half a pixel of white
    kit::SetColour(cr, kit::Hex(0xffffff));
    cairo_fill(cr);
    cairo_rectangle(cr, 3, 0, 1, 1);
    kit::SetColour(cr, kit::Hex(0x000000, 0.5f));
    cairo_fill(cr);

    std::vector<std::uint8_t> keyed = pic.Rgb(true, 0x303030);
    Px key = At(keyed, 4, 0, 0), art = At(keyed, 4, 1, 0), half = At(keyed, 4, 2, 0), dim = At(keyed, 4, 3, 0);
    EXPECT_EQ(key.r, 255);
    EXPECT_EQ(key.g + key.b, 0);
    EXPECT_EQ(art.r, 254) << "art must never take the key colour";
    // Half white over 0x30 (48) comes to about 151 and half black to 24; the tolerance of 2 leaves
    // room for rounding.
    EXPECT_NEAR(half.r, (255 + 0x30) / 2, 2) << "partly covered pixels blend over the background";
    EXPECT_NEAR(dim.g, 0x30 / 2, 2);

    // Without the key, the untouched pixel shows the background and red art keeps its full 255.
    std::vector<std::uint8_t> plain = pic.Rgb(false, 0x303030);
    EXPECT_EQ(At(plain, 4, 0, 0).r, 0x30);
    EXPECT_EQ(At(plain, 4, 1, 0).r, 255);
}

TEST(DrawKit, BmpRowsArePaddedBottomUpBgr)
{
    // 3 pixels wide: 9 bytes of colour padded to 12 per row.
    std::vector<std::uint8_t> rgb = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18};
    const std::string path = "drawkit-test.bmp";
    ASSERT_TRUE(kit::WriteBmp(path, 3, 2, rgb));
    std::string f = ReadFile(path);
    // 14 bytes of file header and 40 of info header, then two rows of 12.
    ASSERT_EQ(f.size(), 54u + 2 * 12);
    EXPECT_EQ(f.substr(0, 2), "BM");
    // Offset 28 is the low byte of the bits per pixel.
    EXPECT_EQ((unsigned char)f[28], 24);
    // The file's first row is the picture's bottom row, blue first.
    EXPECT_EQ((unsigned char)f[54], 12);
    EXPECT_EQ((unsigned char)f[56], 10);
    // The nine colour bytes end here and padding begins; the next row starts at 54 + 12 with the
    // blue of the picture's top left pixel, 3.
    EXPECT_EQ((unsigned char)f[54 + 9], 0);
    EXPECT_EQ((unsigned char)f[54 + 12], 3);
    // 4 by 2 pixels would need 24 bytes and the vector has 18.
    EXPECT_FALSE(kit::WriteBmp(path, 4, 2, rgb)) << "a size that does not match the pixels is refused";
    std::remove(path.c_str());
}

TEST(DrawKit, CapitalsAreCentredAndAsTallAsAsked)
{
    for (double cap : {6.0, 8.0, 12.0}) {
        kit::Picture pic(60, 40);
        kit::Font font{kit::EmForCapHeight(cap, true), true, 0};
        // These letters have flat tops and feet, so the height of the box around their lit pixels
        // is the cap height.
        kit::DrawTextCentred(pic.Cr(), "HEH", 30, 20, font, kit::Hex(0xffffff));
        std::vector<std::uint8_t> rgb = pic.Rgb(false, 0x000000);
        int top = -1, bottom = -1, left = 60, right = -1;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 60; ++x)
                if (At(rgb, 60, x, y).r > 100) {
                    top = top < 0 ? y : top;
                    bottom = y;
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
        ASSERT_GE(top, 0) << "no text drawn at cap height " << cap;
        // The + 1 counts both end rows: rows 16 to 23 are 8 tall, with their centre at (16 + 23 +
        // 1) / 2 = 20.
        EXPECT_NEAR(bottom - top + 1, cap, 1.0) << cap;
        EXPECT_NEAR((top + bottom + 1) / 2.0, 20, 1.0) << cap;
        EXPECT_NEAR((left + right + 1) / 2.0, 30, 1.5) << cap;
    }
}

TEST(DrawKit, TrackingWidensBetweenLettersOnly)
{
    kit::Font plain{11, true, 0}, tracked{11, true, 2};
    // Four letters have three gaps, so a tracking of 2 adds 6; a single letter has no gap and
    // keeps its width.
    EXPECT_NEAR(kit::TextWidth("ABCD", tracked) - kit::TextWidth("ABCD", plain), 3 * 2, 0.01);
    EXPECT_NEAR(kit::TextWidth("A", tracked), kit::TextWidth("A", plain), 0.01);
    EXPECT_GT(kit::TextWidth("ABCD", plain), kit::TextWidth("ABC", plain));
}

TEST(DrawKit, SoftEdgesFadeOverTheirWidth)
{
    // Opacity 0.8 inside, 0.8 * (1 - d / 8)^2 at distance d outside, nothing beyond 8 pixels.
    kit::Picture pic(60, 20);
    kit::SoftRoundRect(pic.Cr(), 20, 0, 40, 20, 0, 8, kit::Hex(0xffffff, 0.8f));
    kit::Picture circle(60, 60);
    kit::SoftCircle(circle.Cr(), 30, 30, 10, 8, kit::Hex(0xffffff, 0.8f));
    std::vector<std::uint8_t> a = pic.Rgb(false, 0), b = circle.Rgb(false, 0);
    // Both shapes end at x = 40, so pixel 40 + d has its centre d + 0.5 outside. For d = 2 that is
    // 204 * (1 - 2.5 / 8)^2, about 96.
    for (int d : {0, 2, 4, 6, 9}) {
        double want = d >= 8 ? 0 : 255 * 0.8 * (1 - (d + 0.5) / 8) * (1 - (d + 0.5) / 8);
        if (d == 0)
            want = 255 * 0.8 * (1 - 0.5 / 8) * (1 - 0.5 / 8);
        EXPECT_NEAR(At(a, 60, 40 + d, 10).r, want, 16) << "rectangle, " << d << " pixels out";
        EXPECT_NEAR(At(b, 60, 40 + d, 30).r, want, 16) << "circle, " << d << " pixels out";
    }
    EXPECT_NEAR(At(a, 60, 30, 10).r, 255 * 0.8, 2);
    EXPECT_NEAR(At(b, 60, 30, 30).r, 255 * 0.8, 2);
}

TEST(DrawKit, PdfDocumentHasEveryPage)
{
    const std::string path = "drawkit-test.pdf";
    {
        // The document lives in its own block so that it is destroyed before the file is read back
        // and removed.
        kit::PdfDocument doc(path, 400, 300);
        ASSERT_TRUE(doc.Ok());
        kit::Font body{14, false, 0};
        double h = kit::DrawParagraph(doc.Cr(), "A first page of words that wrap over more than one line of the page.",
                                      20, 20, 120, body, kit::Hex(0x202020));
        EXPECT_GT(h, 14 * 2) << "the paragraph wraps at the width";
        doc.NextPage();
        kit::Key(doc.Cr(), 20, 20, 120, 50, kit::KeyLook{});
        // Called after the last page as well, yet the count below must stay at 2: the closing call
        // may not add an empty page.
        doc.NextPage();
        EXPECT_TRUE(doc.Finish());
    }
    std::string f = ReadFile(path);
    EXPECT_EQ(f.substr(0, 5), "%PDF-");
    EXPECT_NE(f.find("/Count 2"), std::string::npos);
    std::remove(path.c_str());
}

} // namespace
