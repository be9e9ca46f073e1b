// guidegen SOURCE.txt OUT.pdf [PICTUREDIR...]: a user guide as an A4 PDF with a cover, a contents
// page and numbered pages. The source is plain text:
//   "# "   the title (the cover); the paragraphs before the first chapter stand on the cover too
//   "## "  a chapter, "### " a section: both listed in the contents with their page numbers
//   "- "   a list item; "**bold**" inside any text sets a word in bold
//   "@ "   a row of pictures side by side, separated by " | ": each "NAME [FRAME FRAMES [v]]" is
//          NAME.bmp from the first picture folder that has it, or one frame of it (frames side by
//          side, or stacked with v); pure red, the skins' key, shows as the console's face
//   "> "   the caption under the pictures before it
//   ";"    a comment line
// Blank lines separate paragraphs. A heading never stands alone at the foot of a page: it goes to
// the next page with the start of what follows it.
#include "DrawKit.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Block {
    enum Kind { Title, Chapter, Section, Paragraph, Item, Pictures, Caption } kind;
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
        if (!line.empty() && line[0] == ';')
            continue;
        Block::Kind kind = Block::Paragraph;
        size_t skip = 0;
        if (line.empty()) {
            open = false;
            continue;
        } else if (line.rfind("### ", 0) == 0) {
            kind = Block::Section, skip = 4;
        } else if (line.rfind("## ", 0) == 0) {
            kind = Block::Chapter, skip = 3;
        } else if (line.rfind("# ", 0) == 0) {
            kind = Block::Title, skip = 2;
        } else if (line.rfind("@ ", 0) == 0) {
            kind = Block::Pictures, skip = 2;
        } else if (line.rfind("> ", 0) == 0) {
            kind = Block::Caption, skip = 2;
        } else if (line.rfind("- ", 0) == 0) {
            kind = Block::Item, skip = 2;
        } else if (open) {
            blocks.back().text += " " + line;
            continue;
        }
        blocks.push_back({kind, line.substr(skip)});
        open = kind == Block::Paragraph || kind == Block::Item || kind == Block::Caption;
    }
    return blocks;
}

// Pango markup of the text: "**" toggles bold, the rest escaped.
std::string Markup(const std::string& text)
{
    std::string out;
    bool bold = false;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text.compare(i, 2, "**") == 0) {
            out += bold ? "</b>" : "<b>";
            bold = !bold;
            ++i;
            continue;
        }
        char c = text[i];
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else
            out += c;
    }
    if (bold)
        out += "</b>";
    return out;
}

std::string Plain(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text.compare(i, 2, "**") == 0) {
            ++i;
            continue;
        }
        out += text[i];
    }
    return out;
}

// A wrapped paragraph with markup; returns its height. Measures only when cr is null.
double RichParagraph(cairo_t* cr, const std::string& text, double x, double y, double width, double pixels,
                     bool bold, bool italic, kit::Rgba colour, bool centred = false)
{
    static kit::Picture scratch(4, 4);
    cairo_t* target = cr ? cr : scratch.Cr();
    PangoLayout* layout = pango_cairo_create_layout(target);
    PangoFontDescription* d = pango_font_description_new();
    pango_font_description_set_family(d, "DejaVu Sans");
    pango_font_description_set_weight(d, bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_font_description_set_style(d, italic ? PANGO_STYLE_OBLIQUE : PANGO_STYLE_NORMAL);
    pango_font_description_set_absolute_size(d, pixels * PANGO_SCALE);
    pango_layout_set_font_description(layout, d);
    pango_font_description_free(d);
    std::string markup = Markup(text);
    pango_layout_set_markup(layout, markup.c_str(), (int)markup.size());
    pango_layout_set_width(layout, (int)std::lround(width * PANGO_SCALE));
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD);
    pango_layout_set_spacing(layout, (int)std::lround(pixels * 0.22 * PANGO_SCALE));
    if (centred)
        pango_layout_set_alignment(layout, PANGO_ALIGN_CENTER);
    if (cr) {
        cairo_save(cr);
        kit::SetColour(cr, colour);
        cairo_move_to(cr, x, y);
        pango_cairo_show_layout(cr, layout);
        cairo_restore(cr);
    }
    PangoRectangle logical;
    pango_layout_get_extents(layout, nullptr, &logical);
    g_object_unref(layout);
    return logical.height / (double)PANGO_SCALE;
}

// One picture of a row: NAME [FRAME FRAMES [v]].
bool LoadPicture(const std::string& picture, const std::vector<std::string>& dirs, kit::Bitmap& out)
{
    std::istringstream words(picture);
    std::string name;
    if (!kit::ReadSkin(words, dirs, name, out))
        return false;
    // Pure red, the skins' key, shows as the console's face.
    for (size_t i = 0; i + 2 < out.rgb.size(); i += 3)
        if (out.rgb[i] == 255 && out.rgb[i + 1] == 0 && out.rgb[i + 2] == 0)
            out.rgb[i] = out.rgb[i + 1] = out.rgb[i + 2] = 0x30;
    return true;
}

std::vector<std::string> Split(const std::string& text, const std::string& by)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t at = text.find(by, start);
        parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos)
            break;
        start = at + by.size();
    }
    return parts;
}

constexpr double kPageW = 595.0, kPageH = 842.0, kMargin = 56.0, kBandH = 64.0, kFoot = 46.0;
constexpr double kBody = 10.0, kChapter = 17.0, kSection = 12.5, kCaption = 8.5;
constexpr double kTextW = kPageW - 2 * kMargin;
constexpr double kBottom = kPageH - kFoot - 10;
constexpr double kContentsLine = 17.0;

struct Heading {
    int level; // 2 chapter, 3 section
    std::string text;
    int page;
};

class Writer {
  public:
    Writer(const std::string& path, const std::string& title, const std::string& footer,
           const std::string& contentsWord, const std::vector<std::string>& dirs)
        : pdf(path, kPageW, kPageH), title(title), footer(footer), contentsWord(contentsWord), dirs(dirs)
    {
    }
    bool Ok() const { return pdf.Ok(); }
    std::vector<Heading> headings;
    std::string error;

    // The cover: the title over a band of the console's colours and the opening paragraphs.
    void Cover(const std::vector<Block>& intro, const std::vector<Block>& coverPictures)
    {
        cairo_t* cr = pdf.Cr();
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        kit::SetColour(cr, kit::Hex(kit::palette::kPanel));
        cairo_rectangle(cr, 0, 0, kPageW, 300);
        cairo_fill(cr);
        kit::Font big{44, true};
        kit::DrawText(cr, "KOVA", kMargin, 150, big, kit::Hex(kit::palette::kAmber));
        kit::DrawText(cr, "STUDIO", kMargin + kit::TextWidth("KOVA", big) + 4, 150, big,
                      kit::Hex(kit::palette::kInk));
        kit::DrawText(cr, title, kMargin, 200, kit::Font{20, false}, kit::Hex(kit::palette::kInk));
        kit::DrawText(cr, footer, kMargin, 228, kit::Font{11, false}, kit::Hex(kit::palette::kInkDim));
        y = 330;
        for (const Block& b : coverPictures)
            PutPictures(b, false);
        for (const Block& b : intro)
            y += RichParagraph(cr, b.text, kMargin, y, kTextW, 11.5, false, false, kit::Hex(0x202020)) + 10;
        page = 1;
    }

    // The contents: every chapter and section with its page (from the first pass).
    void Contents(const std::vector<Heading>& list, int pages)
    {
        for (int p = 0; p < pages; ++p) {
            NewPage();
            cairo_t* cr = pdf.Cr();
            if (p == 0) {
                RichParagraph(cr, contentsWord, kMargin, y, kTextW, kChapter, true, false, kit::Hex(0x101010));
                y += 40;
            }
            while (next < list.size() && y + kContentsLine <= kBottom) {
                const Heading& h = list[next++];
                double indent = h.level == 3 ? 18 : 0;
                kit::Font f{h.level == 2 ? 10.5 : 9.5, h.level == 2};
                if (h.level == 2 && next > 1)
                    y += 5;
                std::string number = std::to_string(h.page);
                std::string text = Plain(h.text);
                double tw = kit::TextWidth(text, f), nw = kit::TextWidth(number, f);
                kit::Rgba ink = kit::Hex(h.level == 2 ? 0x101010 : 0x303030);
                kit::DrawText(cr, text, kMargin + indent, y + 11, f, ink);
                kit::DrawText(cr, number, kPageW - kMargin, y + 11, f, ink, kit::Align::Right);
                // Dotted leaders between the title and its page.
                kit::SetColour(cr, kit::Hex(0xa0a0a0));
                for (double x = kMargin + indent + tw + 8; x < kPageW - kMargin - nw - 6; x += 4.5) {
                    cairo_new_path(cr);
                    cairo_arc(cr, x, y + 9.5, 0.6, 0, 6.2832);
                    cairo_fill(cr);
                }
                y += kContentsLine;
            }
        }
    }

    void Body(const std::vector<Block>& blocks)
    {
        for (size_t i = 0; i < blocks.size(); ++i) {
            const Block& b = blocks[i];
            if (b.kind == Block::Chapter || b.kind == Block::Section) {
                // A chapter starts a page of its own unless the page before is still mostly empty.
                bool fresh = y <= kBandH + 30;
                double gap = b.kind == Block::Chapter && !fresh ? 22 : Before(b);
                // The heading goes with the start of what follows it, the space above it counted.
                double keep = gap + Height(b) + Start(blocks, i + 1);
                if (b.kind == Block::Chapter)
                    chapter = b.text; // the band of the page it opens names it
                if ((b.kind == Block::Chapter && !fresh && y > kPageH * 0.45) || y + keep > kBottom)
                    NewPage();
                else
                    y += gap;
                headings.push_back({b.kind == Block::Chapter ? 2 : 3, b.text, page});
                Put(b);
            } else if (b.kind == Block::Pictures) {
                // A row of pictures keeps its caption with it.
                double h = PicturesHeight(b) + (i + 1 < blocks.size() && blocks[i + 1].kind == Block::Caption
                                                     ? Height(blocks[i + 1]) + 4
                                                     : 0);
                if (y + h + 8 > kBottom)
                    NewPage();
                PutPictures(b, true);
            } else {
                double h = Height(b);
                if (y + h > kBottom)
                    NewPage();
                Put(b);
            }
            if (!error.empty())
                return;
        }
    }

    bool Finish()
    {
        Footer();
        return pdf.Finish();
    }
    int Pages() const { return page; }

  private:
    void NewPage()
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
        kit::DrawText(cr, "KOVA", kMargin, 41, kit::Font{20, true}, kit::Hex(kit::palette::kAmber));
        kit::DrawText(cr, "STUDIO", kMargin + kit::TextWidth("KOVA", kit::Font{20, true}) + 2, 41,
                      kit::Font{20, true}, kit::Hex(kit::palette::kInk));
        std::string right = chapter.empty() ? title : Plain(chapter);
        kit::DrawText(cr, right, kPageW - kMargin, 39, kit::Font{9.5, false}, kit::Hex(kit::palette::kInkDim),
                      kit::Align::Right);
        y = kBandH + 30;
    }

    static double Before(const Block& b)
    {
        return b.kind == Block::Section ? 12 : b.kind == Block::Paragraph ? 2 : 0;
    }

    double Height(const Block& b) const
    {
        switch (b.kind) {
        case Block::Chapter:
            return RichParagraph(nullptr, b.text, 0, 0, kTextW, kChapter, true, false, {}) + 16;
        case Block::Section:
            return RichParagraph(nullptr, b.text, 0, 0, kTextW, kSection, true, false, {}) + 6;
        case Block::Item:
            return RichParagraph(nullptr, b.text, 0, 0, kTextW - 16, kBody, false, false, {}) + 5;
        case Block::Caption:
            return RichParagraph(nullptr, b.text, 0, 0, kTextW - 40, kCaption, false, true, {}, true) + 10;
        case Block::Pictures:
            return PicturesHeight(b);
        default:
            return RichParagraph(nullptr, b.text, 0, 0, kTextW, kBody, false, false, {}) + 8;
        }
    }

    // What must stand on the page under a heading: the block after it whole (blocks are not
    // split across pages), and after pictures the text that follows them too; a section heading
    // right under it goes along with its own start.
    double Start(const std::vector<Block>& blocks, size_t i) const
    {
        double h = 0;
        if (i < blocks.size() && blocks[i].kind == Block::Section)
            return std::min(Before(blocks[i]) + Height(blocks[i]) + Start(blocks, i + 1), kBottom - (kBandH + 30) - 60);
        for (; i < blocks.size(); ++i) {
            const Block& b = blocks[i];
            if (b.kind == Block::Chapter || b.kind == Block::Section)
                break;
            h += Height(b);
            if (b.kind != Block::Pictures && b.kind != Block::Caption)
                break;
        }
        return std::min(h, kBottom - (kBandH + 30) - 60);
    }

    std::vector<kit::Bitmap> Row(const Block& b) const
    {
        std::vector<kit::Bitmap> row;
        for (const std::string& picture : Split(b.text, " | ")) {
            kit::Bitmap bmp;
            if (LoadPicture(picture, dirs, bmp))
                row.push_back(std::move(bmp));
            else
                const_cast<Writer*>(this)->error = "no picture " + picture;
        }
        return row;
    }

    // The scale of a row: side by side within the text's width, at most 1.6 times the pixels and
    // 260 points high (a picture alone in its row, a window, 360).
    double RowScale(const std::vector<kit::Bitmap>& row) const
    {
        double w = 0, h = 0;
        for (const kit::Bitmap& b : row) {
            w += b.width;
            h = std::max(h, (double)b.height);
        }
        if (row.empty() || w <= 0 || h <= 0)
            return 1;
        double gaps = 10.0 * (double)(row.size() - 1) + 16;
        return std::min({(kTextW - gaps) / w, 1.6, (row.size() == 1 ? 360.0 : 260.0) / h});
    }

    double PicturesHeight(const Block& b) const
    {
        std::vector<kit::Bitmap> row = Row(b);
        double h = 0;
        for (const kit::Bitmap& bmp : row)
            h = std::max(h, (double)bmp.height);
        return h * RowScale(row) + 16 + 12;
    }

    void PutPictures(const Block& b, bool framed)
    {
        std::vector<kit::Bitmap> row = Row(b);
        if (row.empty())
            return;
        double scale = RowScale(row);
        double w = 0, h = 0;
        for (const kit::Bitmap& bmp : row) {
            w += bmp.width * scale;
            h = std::max(h, bmp.height * scale);
        }
        w += 10.0 * (double)(row.size() - 1);
        cairo_t* cr = pdf.Cr();
        y += 4;
        // The pictures stand on a strip of the console's face, as they do in the program.
        double x = kMargin + (kTextW - w) / 2;
        if (framed) {
            kit::SetColour(cr, kit::Hex(kit::palette::kPanel));
            kit::RoundRectPath(cr, x - 8, y, x + w + 8, y + h + 16, 4);
            cairo_fill(cr);
        }
        for (const kit::Bitmap& bmp : row) {
            cairo_surface_t* s = kit::BitmapSurface(bmp);
            double bh = bmp.height * scale;
            cairo_save(cr);
            cairo_translate(cr, x, y + 8 + (h - bh) / 2);
            cairo_scale(cr, scale, scale);
            cairo_set_source_surface(cr, s, 0, 0);
            cairo_pattern_set_filter(cairo_get_source(cr), scale >= 1 ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_GOOD);
            cairo_paint(cr);
            cairo_restore(cr);
            cairo_surface_destroy(s);
            x += bmp.width * scale + 10;
        }
        y += h + 16 + 8;
    }

    void Put(const Block& b)
    {
        cairo_t* cr = pdf.Cr();
        switch (b.kind) {
        case Block::Chapter:
            chapter = b.text;
            y += RichParagraph(cr, b.text, kMargin, y, kTextW, kChapter, true, false, kit::Hex(0x101010));
            kit::SetColour(cr, kit::Hex(kit::palette::kAmber));
            cairo_rectangle(cr, kMargin, y + 4, 48, 2.5);
            cairo_fill(cr);
            y += 16;
            break;
        case Block::Section:
            y += RichParagraph(cr, b.text, kMargin, y, kTextW, kSection, true, false, kit::Hex(0xc4660a)) + 6;
            break;
        case Block::Item:
            kit::SetColour(cr, kit::Hex(kit::palette::kAmber));
            cairo_new_path(cr);
            cairo_arc(cr, kMargin + 5, y + 7, 2.3, 0, 6.2832);
            cairo_fill(cr);
            y += RichParagraph(cr, b.text, kMargin + 16, y, kTextW - 16, kBody, false, false, kit::Hex(0x202020)) + 5;
            break;
        case Block::Caption:
            y -= 4;
            y += RichParagraph(cr, b.text, kMargin + 20, y, kTextW - 40, kCaption, false, true, kit::Hex(0x505050),
                               true) +
                 10;
            break;
        case Block::Title:
        case Block::Pictures:
            break;
        default:
            y += RichParagraph(cr, b.text, kMargin, y, kTextW, kBody, false, false, kit::Hex(0x202020)) + 8;
            break;
        }
    }

    void Footer()
    {
        if (page <= 1)
            return; // the cover has none
        char n[16];
        std::snprintf(n, sizeof(n), "%d", page);
        cairo_t* cr = pdf.Cr();
        kit::SetColour(cr, kit::Hex(0xd0d0d0));
        cairo_rectangle(cr, kMargin, kPageH - kFoot, kTextW, 0.6);
        cairo_fill(cr);
        kit::DrawText(cr, footer, kMargin, kPageH - kFoot + 16, kit::Font{8.5, false}, kit::Hex(0x808080));
        kit::DrawText(cr, n, kPageW - kMargin, kPageH - kFoot + 16, kit::Font{9, true}, kit::Hex(0x404040),
                      kit::Align::Right);
    }

    kit::PdfDocument pdf;
    std::string title, footer, contentsWord;
    std::vector<std::string> dirs;
    std::string chapter;
    int page = 0;
    double y = 0;
    size_t next = 0;
};

// How many contents pages the list needs.
int ContentsPages(const std::vector<Heading>& list)
{
    double first = kBottom - (kBandH + 30) - 40, other = kBottom - (kBandH + 30);
    double need = 0;
    for (const Heading& h : list)
        need += kContentsLine + (h.level == 2 ? 5 : 0);
    int pages = 1;
    for (double room = first; need > room; room += other)
        ++pages;
    return pages;
}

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
    std::vector<Block> intro, coverPictures, body;
    bool inBody = false;
    for (const Block& b : blocks) {
        if (b.kind == Block::Title)
            title = b.text;
        else if (b.kind == Block::Chapter)
            inBody = true;
        if (b.kind == Block::Title)
            continue;
        if (inBody)
            body.push_back(b);
        else if (b.kind == Block::Pictures)
            coverPictures.push_back(b);
        else
            intro.push_back(b);
    }
    // The word for the contents page follows the guide's language: its first chapter tells.
    std::string contentsWord = "Contents";
    for (const Block& b : blocks)
        if (b.kind == Block::Title && b.text.find("Manuel") != std::string::npos)
            contentsWord = "Sommaire";
    std::vector<std::string> dirs(argv + 3, argv + argc);

    // First pass: where each heading falls, behind as many contents pages as the list needs.
    std::vector<Heading> list;
    int contentsPages = 1;
    for (int pass = 0; pass < 3; ++pass) {
        Writer layout("/dev/null", title, "KovaStudio 1.5", contentsWord, dirs);
        layout.Cover(intro, coverPictures);
        layout.Contents(list, contentsPages);
        layout.Body(body);
        if (!layout.error.empty()) {
            std::fprintf(stderr, "guidegen: %s\n", layout.error.c_str());
            return 1;
        }
        bool settled = layout.headings.size() == list.size() && ContentsPages(layout.headings) == contentsPages;
        for (size_t i = 0; settled && i < list.size(); ++i)
            settled = list[i].page == layout.headings[i].page;
        list = layout.headings;
        contentsPages = ContentsPages(list);
        if (settled)
            break;
    }

    Writer w(argv[2], title, "KovaStudio 1.5", contentsWord, dirs);
    if (!w.Ok()) {
        std::fprintf(stderr, "guidegen: cannot write %s\n", argv[2]);
        return 1;
    }
    w.Cover(intro, coverPictures);
    w.Contents(list, contentsPages);
    w.Body(body);
    if (!w.error.empty()) {
        std::fprintf(stderr, "guidegen: %s\n", w.error.c_str());
        return 1;
    }
    for (size_t i = 0; i < list.size(); ++i)
        if (i >= w.headings.size() || w.headings[i].page != list[i].page) {
            std::fprintf(stderr, "guidegen: the contents do not match the pages\n");
            return 1;
        }
    if (!w.Finish()) {
        std::fprintf(stderr, "guidegen: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
