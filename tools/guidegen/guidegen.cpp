// guidegen SOURCE.txt OUT.pdf [PICTUREDIR...]: a user guide as an A4 PDF. The source is plain
// text: "# " starts the title, "## " a section, "- " a list item, "@ NAME" a picture (NAME.bmp from
// the first picture folder that has it); blank lines separate paragraphs.
#include "DrawKit.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

struct Block {
    enum Kind { Title, Section, Paragraph, Item, Picture } kind;
    std::string text;
};

std::vector<Block> Parse(std::istream& in)
{
    std::vector<Block> blocks;
    std::string line;
    bool open = false; // a paragraph or item that continues on the next line
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty()) {
            open = false;
        } else if (line.rfind("## ", 0) == 0) {
            blocks.push_back({Block::Section, line.substr(3)});
            open = false;
        } else if (line.rfind("# ", 0) == 0) {
            blocks.push_back({Block::Title, line.substr(2)});
            open = false;
        } else if (line.rfind("@ ", 0) == 0) {
            blocks.push_back({Block::Picture, line.substr(2)});
            open = false;
        } else if (line.rfind("- ", 0) == 0) {
            blocks.push_back({Block::Item, line.substr(2)});
            open = true;
        } else if (open) {
            blocks.back().text += " " + line;
        } else {
            blocks.push_back({Block::Paragraph, line});
            open = true;
        }
    }
    return blocks;
}

constexpr double kPageW = 595.0, kPageH = 842.0, kMargin = 56.0, kBandH = 70.0;
const kit::Font kTitle{24, true};
const kit::Font kSection{14, true};
const kit::Font kBody{10.5, false};
const kit::Font kSmall{8.5, false};

double Measure(const std::string& text, double width, const kit::Font& font)
{
    static kit::Picture scratch(4, 4);
    return kit::DrawParagraph(scratch.Cr(), text, 0, 0, width, font, kit::Hex(0));
}

class Writer {
  public:
    Writer(const std::string& path, const std::string& footer) : pdf(path, kPageW, kPageH), footer(footer) {}
    bool Ok() const { return pdf.Ok(); }

    void Page(const std::string& title)
    {
        if (page > 0) {
            Footer();
            pdf.NextPage();
        }
        ++page;
        cairo_t* cr = pdf.Cr();
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        kit::SetColour(cr, kit::Hex(kit::palette::kPanel));
        cairo_rectangle(cr, 0, 0, kPageW, kBandH);
        cairo_fill(cr);
        kit::DrawText(cr, "KOVA", kMargin, 45, kit::Font{22, true}, kit::Hex(kit::palette::kAmber));
        kit::DrawText(cr, "STUDIO", kMargin + kit::TextWidth("KOVA", kit::Font{22, true}) + 2, 45,
                      kit::Font{22, true}, kit::Hex(kit::palette::kInk));
        kit::DrawText(cr, title, kPageW - kMargin, 43, kit::Font{10, false}, kit::Hex(kit::palette::kInkDim),
                      kit::Align::Right);
        y = kBandH + 36;
    }

    // A picture at most the text's width (and 2x its size), centred, with a thin frame.
    void PutPicture(const kit::Bitmap& bmp, const std::string& title)
    {
        double width = kPageW - 2 * kMargin;
        double scale = std::min({width / bmp.width, 2.0, 300.0 / bmp.height});
        double w = bmp.width * scale, h = bmp.height * scale;
        if (page == 0 || y + h + 16 > kPageH - kMargin)
            Page(title);
        y += 6;
        cairo_t* cr = pdf.Cr();
        double x = kMargin + (width - w) / 2;
        cairo_surface_t* s = kit::BitmapSurface(bmp);
        cairo_save(cr);
        cairo_translate(cr, x, y);
        cairo_scale(cr, scale, scale);
        cairo_set_source_surface(cr, s, 0, 0);
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
        cairo_paint(cr);
        cairo_restore(cr);
        cairo_surface_destroy(s);
        kit::SetColour(cr, kit::Hex(0x808080));
        cairo_set_line_width(cr, 0.5);
        cairo_rectangle(cr, x, y, w, h);
        cairo_stroke(cr);
        y += h + 10;
    }

    void Put(const Block& b, const std::string& title)
    {
        double width = kPageW - 2 * kMargin;
        const kit::Font& font = b.kind == Block::Title ? kTitle : b.kind == Block::Section ? kSection : kBody;
        double indent = b.kind == Block::Item ? 16 : 0;
        double before = b.kind == Block::Section ? 14 : b.kind == Block::Title ? 0 : 4;
        double h = Measure(b.text, width - indent, font);
        // A section keeps at least a few lines of its text with it.
        double keep = b.kind == Block::Section ? 60 : 0;
        if (page == 0 || y + before + h + keep > kPageH - kMargin)
            Page(title);
        else
            y += before;
        cairo_t* cr = pdf.Cr();
        kit::Rgba ink = kit::Hex(0x202020);
        if (b.kind == Block::Title)
            ink = kit::Hex(0x101010);
        if (b.kind == Block::Section)
            ink = kit::Hex(0xc4660a);
        if (b.kind == Block::Item) {
            kit::SetColour(cr, kit::Hex(kit::palette::kAmber));
            cairo_new_path(cr);
            cairo_arc(cr, kMargin + 5, y + 7.5, 2.4, 0, 6.2832);
            cairo_fill(cr);
        }
        y += kit::DrawParagraph(cr, b.text, kMargin + indent, y, width - indent, font, ink);
        y += b.kind == Block::Title ? 14 : 6;
    }

    bool Finish()
    {
        Footer();
        return pdf.Finish();
    }

  private:
    void Footer()
    {
        char n[16];
        std::snprintf(n, sizeof(n), "%d", page);
        cairo_t* cr = pdf.Cr();
        kit::DrawText(cr, footer, kMargin, kPageH - 28, kSmall, kit::Hex(0x808080));
        kit::DrawText(cr, n, kPageW - kMargin, kPageH - 28, kSmall, kit::Hex(0x808080), kit::Align::Right);
    }

    kit::PdfDocument pdf;
    std::string footer;
    int page = 0;
    double y = 0;
};

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: guidegen SOURCE.txt OUT.pdf [PICTUREDIR...]\n");
        return 2;
    }
    std::ifstream in(argv[1]);
    if (!in) {
        std::fprintf(stderr, "guidegen: cannot read %s\n", argv[1]);
        return 1;
    }
    std::vector<Block> blocks = Parse(in);
    std::string title = "KovaStudio";
    for (const Block& b : blocks)
        if (b.kind == Block::Title) {
            title = b.text;
            break;
        }
    Writer w(argv[2], "KovaStudio 1.5");
    if (!w.Ok()) {
        std::fprintf(stderr, "guidegen: cannot write %s\n", argv[2]);
        return 1;
    }
    for (const Block& b : blocks) {
        if (b.kind != Block::Picture) {
            w.Put(b, title);
            continue;
        }
        kit::Bitmap bmp;
        bool found = false;
        for (int i = 3; i < argc && !found; ++i)
            found = kit::ReadBmp(std::string(argv[i]) + "/" + b.text + ".bmp", bmp);
        if (!found) {
            std::fprintf(stderr, "guidegen: no picture %s\n", b.text.c_str());
            return 1;
        }
        w.PutPicture(bmp, title);
    }
    if (!w.Finish()) {
        std::fprintf(stderr, "guidegen: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
