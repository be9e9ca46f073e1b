// slidegen TEXT SKINDIR FIRSTID OUTDIR RCFILE: draws one 620 x 520 bitmap per slide of TEXT into
// OUTDIR/<id>.bmp (ids from FIRSTID up) and lists them in RCFILE.
//
// TEXT: a slide starts with "# Title"; "@ id [frame frames [v]] [at x y]" places a skin picture (frames side by
// side, or stacked with v; the pictures of a slide stand side by side, except that one with "at" is drawn over the
// picture before it at x, y of its pixels, as a control sits on its panel); "> text" is a tip in the accent;
// "@ menu Open/Other/Other | Item | - | *Item" draws a menu of the main window in the console's look (the menu bar's
// names, the first one open, then its items: "-" is a separator, "*" marks the item under the mouse); other lines are paragraphs (a blank line ends
// one). Lines starting with ";" are comments.
#include "../drawkit/DrawKit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 620, kHeight = 520, kSlides = 21;

struct SkinRef {
    std::vector<std::string> menu; // a drawn menu instead of a skin
    int id = 0, frame = 0, frames = 1;
    bool stacked = false;
    bool over = false;
    int x = 0, y = 0;
};
struct Slide {
    std::string title;
    std::vector<std::string> paragraphs;
    std::vector<std::string> tips;
    std::vector<SkinRef> pictures;
};

std::vector<Slide> ReadSlides(const std::string& path)
{
    std::ifstream in(path);
    std::vector<Slide> slides;
    std::string line, paragraph;
    auto flush = [&] {
        if (!paragraph.empty() && !slides.empty())
            slides.back().paragraphs.push_back(paragraph);
        paragraph.clear();
    };
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty() && line[0] == ';')
            continue;
        if (line.rfind("# ", 0) == 0) {
            flush();
            slides.push_back(Slide{line.substr(2), {}, {}, {}});
        } else if (line.rfind("@ ", 0) == 0 && !slides.empty()) {
            flush();
            SkinRef p;
            if (line.rfind("@ menu ", 0) == 0) {
                std::istringstream items(line.substr(7));
                std::string item;
                while (std::getline(items, item, '|')) {
                    size_t a = item.find_first_not_of(' '), b = item.find_last_not_of(' ');
                    p.menu.push_back(a == std::string::npos ? "" : item.substr(a, b - a + 1));
                }
                slides.back().pictures.push_back(p);
                continue;
            }
            std::istringstream s(line.substr(2));
            s >> p.id;
            if (!(s >> p.frame >> p.frames) || p.frames < 1 || p.frame < 0 || p.frame >= p.frames)
                p.frame = 0, p.frames = 1;
            s.clear();
            std::string word;
            while (s >> word) {
                if (word == "v")
                    p.stacked = true;
                else if (word == "at")
                    p.over = (bool)(s >> p.x >> p.y);
            }
            slides.back().pictures.push_back(p);
        } else if (line.rfind("> ", 0) == 0 && !slides.empty()) {
            flush();
            slides.back().tips.push_back(line.substr(2));
        } else if (line.empty()) {
            flush();
        } else {
            paragraph += paragraph.empty() ? line : " " + line;
        }
    }
    flush();
    return slides;
}

// A menu bar with its first entry open: the window's three menus, the open one lit, and its items
// dropped below, the marked one lit in the accent.
cairo_surface_t* MenuSurface(const std::vector<std::string>& menu, int& w, int& h)
{
    using namespace kit;
    std::vector<std::string> bar;
    std::istringstream names(menu.empty() ? std::string("File") : menu[0]);
    for (std::string name; std::getline(names, name, '/');)
        bar.push_back(name);
    Font font{12, false, 0};
    const double rowH = 20, sepH = 9, barH = 22;
    double itemW = 0, itemsH = 0;
    for (size_t i = 1; i < menu.size(); ++i) {
        std::string t = menu[i][0] == '*' ? menu[i].substr(1) : menu[i];
        itemW = std::max(itemW, TextWidth(t, font));
        itemsH += menu[i] == "-" ? sepH : rowH;
    }
    double dropW = std::max(150.0, itemW + 44);
    w = (int)dropW + 110;
    h = (int)(barH + itemsH + 12);
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(s);
    cairo_rectangle(cr, 0, 0, w, barH);
    FillWith(cr, VerticalGradient(0, Hex(0x3a3a3a), barH, Hex(0x2c2c2c)));
    double x = 4;
    for (size_t i = 0; i < bar.size(); ++i) {
        double tw = TextWidth(bar[i], font) + 16;
        if (i == 0) {
            SetColour(cr, Hex(palette::kAmber, 0.9f));
            cairo_rectangle(cr, x, 2, tw, barH - 4);
            cairo_fill(cr);
        }
        DrawTextCentred(cr, bar[i], x + tw / 2, barH / 2, font, i == 0 ? Hex(0x1c1c1c) : Hex(palette::kInk));
        x += tw;
    }
    double top = barH, bottom = barH + itemsH + 8;
    Shadow(cr, 4, top, 4 + dropW, bottom, 3, 4, 0.6);
    cairo_rectangle(cr, 4, top, dropW, bottom - top);
    SetColour(cr, Hex(0x262626));
    cairo_fill_preserve(cr);
    SetColour(cr, Hex(palette::kEdgeLight));
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    double y = top + 4;
    for (size_t i = 1; i < menu.size(); ++i) {
        if (menu[i] == "-") {
            SetColour(cr, Hex(palette::kEdgeLight));
            cairo_rectangle(cr, 12, y + sepH / 2, dropW - 16, 1);
            cairo_fill(cr);
            y += sepH;
            continue;
        }
        bool lit = menu[i][0] == '*';
        if (lit) {
            SetColour(cr, Hex(palette::kAmber, 0.9f));
            cairo_rectangle(cr, 7, y, dropW - 6, rowH);
            cairo_fill(cr);
        }
        DrawTextCentred(cr, lit ? menu[i].substr(1) : menu[i], 26, y + rowH / 2, font,
                        lit ? Hex(0x1c1c1c) : Hex(palette::kInk), Align::Left);
        y += rowH;
    }
    cairo_destroy(cr);
    return s;
}

void DrawSlide(const Slide& slide, int index, const std::string& skinDir, const std::string& path)
{
    using namespace kit;
    kit::Picture canvas(kWidth, kHeight);
    cairo_t* cr = canvas.Cr();
    // The console's face, a title band with the slide's number.
    cairo_rectangle(cr, 0, 0, kWidth, kHeight);
    FillWith(cr, VerticalGradient(0, Hex(0x2a2a2a), kHeight, Hex(0x202020)));
    cairo_rectangle(cr, 0, 0, kWidth, 64);
    FillWith(cr, VerticalGradient(0, Hex(0x363636), 64, Hex(0x262626)));
    SetColour(cr, Hex(palette::kAmber));
    cairo_rectangle(cr, 0, 62, kWidth, 2);
    cairo_fill(cr);
    char number[16];
    std::snprintf(number, sizeof number, "%d / %d", index + 1, kSlides);
    Font small{13, true, 0.5};
    DrawText(cr, number, kWidth - 24, 38, small, Hex(palette::kInkDim), Align::Right);
    Font title{24, true, 0.2};
    DrawText(cr, slide.title, 24, 42, title, Hex(palette::kInk));
    // Progress dots.
    for (int i = 0; i < kSlides; ++i) {
        double cx = kWidth / 2.0 + (i - (kSlides - 1) / 2.0) * 14;
        Led(cr, cx, kHeight - 18, 3.5, Hex(palette::kAmber), i == index);
    }

    double y = 84;
    Font body{15, false, 0};
    for (const std::string& p : slide.paragraphs)
        y += DrawParagraph(cr, p, 28, y, kWidth - 56, body, Hex(0xd8d8d8)) + 12;

    // The pictures side by side in a recessed panel, scaled up to fit.
    std::vector<cairo_surface_t*> surfaces;
    std::vector<int> ws, hs;
    for (const SkinRef& p : slide.pictures) {
        if (!p.menu.empty()) {
            int w, h;
            surfaces.push_back(MenuSurface(p.menu, w, h));
            ws.push_back(w);
            hs.push_back(h);
            continue;
        }
        kit::Bitmap b, frame;
        if (!kit::ReadBmp(skinDir + "/" + std::to_string(p.id) + ".bmp", b) ||
            !kit::CutFrame(b, p.frame, p.frames, p.stacked, frame)) {
            std::fprintf(stderr, "slidegen: no skin %d in %s\n", p.id, skinDir.c_str());
            continue;
        }
        int w = frame.width, h = frame.height;
        cairo_surface_t* surface = kit::KeyedSurface(frame);
        if (p.over && !surfaces.empty()) {
            cairo_t* under = cairo_create(surfaces.back());
            cairo_set_source_surface(under, surface, p.x, p.y);
            cairo_paint(under);
            cairo_destroy(under);
            cairo_surface_destroy(surface);
            continue;
        }
        surfaces.push_back(surface);
        ws.push_back(w);
        hs.push_back(h);
    }
    double tipsHeight = slide.tips.size() * 30.0;
    double top = y + 4, bottom = kHeight - 40 - tipsHeight;
    if (!surfaces.empty() && bottom - top > 40) {
        RecessedPanel(cr, 24, top, kWidth - 24, bottom, 8, Hex(palette::kRecess));
        double gap = 18, totalW = gap * (surfaces.size() - 1), maxH = 0;
        for (size_t i = 0; i < surfaces.size(); ++i)
            totalW += ws[i], maxH = std::max(maxH, (double)hs[i]);
        double scale = std::min({3.0, (kWidth - 80) / totalW, (bottom - top - 32) / maxH});
        scale = scale >= 1 ? std::floor(scale * 2) / 2 : scale;
        double x = kWidth / 2.0 - totalW * scale / 2;
        double cy = (top + bottom) / 2;
        for (size_t i = 0; i < surfaces.size(); ++i) {
            cairo_save(cr);
            cairo_translate(cr, x, cy - hs[i] * scale / 2);
            cairo_scale(cr, scale, scale);
            cairo_set_source_surface(cr, surfaces[i], 0, 0);
            cairo_pattern_set_filter(cairo_get_source(cr), scale >= 1 ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_GOOD);
            cairo_paint(cr);
            cairo_restore(cr);
            x += (ws[i] + gap) * scale;
            cairo_surface_destroy(surfaces[i]);
        }
    }
    double ty = kHeight - 38 - tipsHeight + 4;
    Font tip{14, true, 0};
    for (const std::string& t : slide.tips) {
        SetColour(cr, Hex(palette::kAmber));
        CirclePath(cr, 34, ty + 11, 4);
        cairo_fill(cr);
        DrawParagraph(cr, t, 46, ty, kWidth - 70, tip, Hex(palette::kAmber));
        ty += 30;
    }
    std::vector<std::uint8_t> rgb = canvas.Rgb(false, 0x202020);
    if (!WriteBmp(path, kWidth, kHeight, rgb))
        std::fprintf(stderr, "slidegen: cannot write %s\n", path.c_str());
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 6) {
        std::fprintf(stderr, "usage: slidegen TEXT SKINDIR FIRSTID OUTDIR RCFILE\n");
        return 2;
    }
    std::vector<Slide> slides = ReadSlides(argv[1]);
    if ((int)slides.size() != kSlides) {
        std::fprintf(stderr, "slidegen: %s has %zu slides, not %d\n", argv[1], slides.size(), kSlides);
        return 1;
    }
    int first = std::atoi(argv[3]);
    std::string dir = argv[4], rc = "// Generated by slidegen: the quick-start slides.\n";
    for (int i = 0; i < kSlides; ++i) {
        std::string name = dir + "/" + std::to_string(first + i) + ".bmp";
        DrawSlide(slides[i], i, argv[2], name);
        rc += std::to_string(first + i) + " BITMAP \"" + name + "\"\n";
    }
    FILE* f = std::fopen(argv[5], "wb");
    if (!f || std::fwrite(rc.data(), 1, rc.size(), f) != rc.size() || std::fclose(f) != 0) {
        std::fprintf(stderr, "slidegen: cannot write %s\n", argv[5]);
        return 1;
    }
    return 0;
}
