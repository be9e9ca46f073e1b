// windowpics SCENE.txt OUTDIR [PICTUREDIR...]: the user guides' pictures of the program's windows,
// drawn from its skins at the places its layout gives them, with numbered marks on the parts the
// guides name. Writes OUTDIR/NAME.bmp for each picture and OUTDIR/pictures.stamp. The scene:
//   "picture NAME W H [COLOUR]"   a new picture, filled with COLOUR (the console's face 0x303030)
//   "origin X Y"                  added to every place that follows, in this picture
//   "fill X Y W H COLOUR", "box X Y W H COLOUR" (its outline), "line X1 Y1 X2 Y2 COLOUR [WIDTH]"
//   "skin X Y NAME [FRAME FRAMES [v]]"  NAME.bmp from the first picture folder that has it, or one
//                                 frame of it (side by side, or stacked with v); pure red left out
//   "stretch X Y W NAME [FRAME FRAMES [v]]"  the same drawn W pixels wide, its four pixels at
//                                 each end kept and the middle stretched, as the program's
//                                 buttons are when wider than their skin
//   "part X Y W H NAME SX SY"     the W x H part of NAME.bmp from SX,SY (a selector's lit band)
//   "text X Y SIZE COLOUR ALIGN WEIGHT TEXT"  baseline at Y; ALIGN l, c or r; WEIGHT n or b
//   "mark N X Y TX TY"            the number N in a disc at X,Y, its leader line to TX,TY
//   "marksize R"                  the discs' radius from here on in this picture (9.5 at first)
//   "view NAME SOURCE X Y W H TOP BOTTOM"  a new picture: the part X,Y,W,H of an earlier picture
//                                 with TOP and BOTTOM pixels of the face above and below it for
//                                 marks; places that follow are the earlier picture's
//   "repeat COUNT DX DY [FIRST]"  the next line COUNT times, moved by DX,DY each time; "#" in its
//                                 text counts FIRST (1 when not given), FIRST + 1, ...
//   ";" a comment
#include "DrawKit.h"

#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Scene {
    std::vector<std::string> dirs;
    std::map<std::string, kit::Bitmap> drawn;
    double markRadius = 9.5;
    std::string outDir;
    std::unique_ptr<kit::Picture> picture;
    std::string name;
    std::uint32_t background = kit::palette::kPanel;
    double ox = 0, oy = 0;
    std::string error;

    bool Finish()
    {
        if (!picture)
            return true;
        kit::Bitmap& d = drawn[name];
        d = {picture->Width(), picture->Height(), picture->Rgb(false, background)};
        bool ok = kit::WriteBmp(outDir + "/" + name + ".bmp", d.width, d.height, d.rgb);
        picture.reset();
        if (!ok)
            error = "cannot write " + outDir + "/" + name + ".bmp";
        return ok;
    }
};

bool Colour(const std::string& word, std::uint32_t& out)
{
    char* end = nullptr;
    unsigned long v = std::strtoul(word.c_str(), &end, 16);
    if (word.empty() || *end || v > 0xFFFFFFul)
        return false;
    out = (std::uint32_t)v;
    return true;
}

bool Skin(Scene& s, double x, double y, double width, std::istringstream& words)
{
    std::string name;
    kit::Bitmap cut;
    if (!kit::ReadSkin(words, s.dirs, name, cut)) {
        s.error = "no skin " + name;
        return false;
    }
    cairo_surface_t* surface = kit::KeyedSurface(cut);
    cairo_t* cr = s.picture->Cr();
    if (width <= 0 || cut.width <= 8) {
        cairo_set_source_surface(cr, surface, x, y);
        cairo_paint(cr);
    } else {
        // Both ends as they are, the middle stretched between them.
        auto part = [&](double dx, double dw, double sx, double sw) {
            cairo_save(cr);
            cairo_rectangle(cr, x + dx, y, dw, cut.height);
            cairo_clip(cr);
            cairo_translate(cr, x + dx, y);
            cairo_scale(cr, dw / sw, 1);
            cairo_set_source_surface(cr, surface, -sx, 0);
            cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
            cairo_paint(cr);
            cairo_restore(cr);
        };
        part(0, 4, 0, 4);
        part(4, width - 8, 4, cut.width - 8);
        part(width - 4, 4, cut.width - 4, 4);
    }
    cairo_surface_destroy(surface);
    return true;
}

void Mark(cairo_t* cr, const std::string& number, double x, double y, double tx, double ty, double r)
{
    const kit::Rgba amber = kit::Hex(kit::palette::kAmber), ink = kit::Hex(0x101010);
    const double k = r / 9.5;
    // The leader: a dark edge under an amber line, ending on a dot on the part.
    for (int pass = 0; pass < 2; ++pass) {
        kit::SetColour(cr, pass == 0 ? ink : amber);
        cairo_set_line_width(cr, (pass == 0 ? 3.5 : 1.6) * k);
        cairo_move_to(cr, x, y);
        cairo_line_to(cr, tx, ty);
        cairo_stroke(cr);
        cairo_new_path(cr);
        kit::CirclePath(cr, tx, ty, (pass == 0 ? 3.6 : 2.6) * k);
        cairo_fill(cr);
    }
    cairo_new_path(cr);
    kit::CirclePath(cr, x, y, r + 1.5 * k);
    kit::SetColour(cr, ink);
    cairo_fill(cr);
    kit::CirclePath(cr, x, y, r);
    kit::SetColour(cr, amber);
    cairo_fill(cr);
    kit::DrawTextCentred(cr, number, x, y, kit::Font{(number.size() > 1 ? 10.0 : 11.5) * k, true}, ink);
}

// One line of the scene at a shift; "#" in its text becomes count.
bool Command(Scene& s, const std::string& line, double dx, double dy, int count)
{
    std::istringstream words(line);
    std::string op;
    words >> op;
    if (op == "view") {
        if (!s.Finish())
            return false;
        std::string source;
        int x = 0, y = 0, w = 0, h = 0, top = 0, bottom = 0;
        words >> s.name >> source >> x >> y >> w >> h >> top >> bottom;
        auto from = s.drawn.find(source);
        kit::Bitmap part;
        if (!words || from == s.drawn.end() || top < 0 || bottom < 0 ||
            !kit::Crop(from->second, x, y, w, h, part)) {
            s.error = "bad view: " + line;
            return false;
        }
        s.picture = std::make_unique<kit::Picture>(w, h + top + bottom);
        cairo_t* cr = s.picture->Cr();
        kit::SetColour(cr, kit::Hex(s.background));
        cairo_paint(cr);
        cairo_surface_t* surface = kit::BitmapSurface(part);
        cairo_set_source_surface(cr, surface, 0, top);
        cairo_paint(cr);
        cairo_surface_destroy(surface);
        s.ox = -x, s.oy = top - y;
        s.markRadius = 9.5;
        return true;
    }
    if (op == "picture") {
        if (!s.Finish())
            return false;
        int w = 0, h = 0;
        std::string colour;
        words >> s.name >> w >> h >> colour;
        s.background = kit::palette::kPanel;
        if (s.name.empty() || w <= 0 || h <= 0 || (!colour.empty() && !Colour(colour, s.background))) {
            s.error = "bad picture line: " + line;
            return false;
        }
        s.picture = std::make_unique<kit::Picture>(w, h);
        cairo_t* cr = s.picture->Cr();
        kit::SetColour(cr, kit::Hex(s.background));
        cairo_paint(cr);
        s.ox = s.oy = 0;
        s.markRadius = 9.5;
        return true;
    }
    if (!s.picture) {
        s.error = "no picture before: " + line;
        return false;
    }
    cairo_t* cr = s.picture->Cr();
    double x = 0, y = 0;
    if (op == "marksize") {
        if (!(words >> s.markRadius) || s.markRadius <= 0)
            return s.error = "bad marksize: " + line, false;
        return true;
    }
    if (op == "origin") {
        if (!(words >> x >> y))
            return s.error = "bad origin: " + line, false;
        s.ox = x, s.oy = y;
        return true;
    }
    if (!(words >> x >> y))
        return s.error = "no place: " + line, false;
    x += s.ox + dx, y += s.oy + dy;
    if (op == "fill" || op == "box") {
        double w = 0, h = 0;
        std::string colour;
        std::uint32_t c = 0;
        if (!(words >> w >> h >> colour) || !Colour(colour, c))
            return s.error = "bad " + op + ": " + line, false;
        kit::SetColour(cr, kit::Hex(c));
        cairo_new_path(cr);
        if (op == "fill") {
            cairo_rectangle(cr, x, y, w, h);
            cairo_fill(cr);
        } else {
            cairo_set_line_width(cr, 1);
            cairo_rectangle(cr, x + 0.5, y + 0.5, w - 1, h - 1);
            cairo_stroke(cr);
        }
        return true;
    }
    if (op == "line") {
        double x2 = 0, y2 = 0, width = 1;
        std::string colour;
        std::uint32_t c = 0;
        if (!(words >> x2 >> y2 >> colour) || !Colour(colour, c))
            return s.error = "bad line: " + line, false;
        words >> width;
        x2 += s.ox + dx, y2 += s.oy + dy;
        kit::SetColour(cr, kit::Hex(c));
        cairo_set_line_width(cr, width > 0 ? width : 1);
        cairo_new_path(cr);
        // Pixel-exact like the program's one-pixel pens: through the pixel centres.
        double half = width > 1 ? 0 : 0.5;
        cairo_move_to(cr, x + half, y + half);
        cairo_line_to(cr, x2 + half, y2 + half);
        cairo_stroke(cr);
        return true;
    }
    if (op == "skin")
        return Skin(s, x, y, 0, words);
    if (op == "part") {
        int w = 0, h = 0, sx = 0, sy = 0;
        std::string name;
        kit::Bitmap whole, cut;
        words >> w >> h >> name >> sx >> sy;
        if (!words || !kit::ReadBmpFrom(s.dirs, name, whole) || !kit::Crop(whole, sx, sy, w, h, cut))
            return s.error = "bad part: " + line, false;
        cairo_surface_t* surface = kit::KeyedSurface(cut);
        cairo_set_source_surface(cr, surface, x, y);
        cairo_paint(cr);
        cairo_surface_destroy(surface);
        return true;
    }
    if (op == "stretch") {
        double w = 0;
        if (!(words >> w) || w <= 8)
            return s.error = "bad stretch: " + line, false;
        return Skin(s, x, y, w, words);
    }
    if (op == "text") {
        double size = 0;
        std::string colour, align, weight, text;
        std::uint32_t c = 0;
        if (!(words >> size >> colour >> align >> weight) || !Colour(colour, c))
            return s.error = "bad text: " + line, false;
        std::getline(words >> std::ws, text);
        for (size_t at; (at = text.find('#')) != std::string::npos;)
            text.replace(at, 1, std::to_string(count));
        kit::Align a = align == "c" ? kit::Align::Centre : align == "r" ? kit::Align::Right : kit::Align::Left;
        kit::DrawText(cr, text, x, y, kit::Font{size, weight == "b"}, kit::Hex(c), a);
        return true;
    }
    if (op == "mark") {
        // "mark N X Y TX TY": the number came first.
        std::istringstream again(line);
        std::string number;
        double tx = 0, ty = 0;
        again >> op >> number >> x >> y >> tx >> ty;
        if (!again)
            return s.error = "bad mark: " + line, false;
        Mark(cr, number, x + s.ox + dx, y + s.oy + dy, tx + s.ox + dx, ty + s.oy + dy, s.markRadius);
        return true;
    }
    s.error = "unknown line: " + line;
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: windowpics SCENE.txt OUTDIR [PICTUREDIR...]\n");
        return 2;
    }
    std::ifstream in(argv[1]);
    if (!in) {
        std::fprintf(stderr, "windowpics: cannot read %s\n", argv[1]);
        return 1;
    }
    Scene s;
    s.outDir = argv[2];
    s.dirs.assign(argv + 3, argv + argc);
    std::string line;
    int repeat = 0, first = 1;
    double rdx = 0, rdy = 0;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line[start] == ';')
            continue;
        line = line.substr(start);
        if (line.rfind("repeat ", 0) == 0) {
            std::istringstream words(line.substr(7));
            first = 1;
            if (!(words >> repeat >> rdx >> rdy) || repeat < 1) {
                std::fprintf(stderr, "windowpics: line %d: bad repeat\n", number);
                return 1;
            }
            words >> first;
            continue;
        }
        int times = repeat > 0 ? repeat : 1;
        for (int i = 0; i < times; ++i)
            if (!Command(s, line, rdx * i, rdy * i, first + i)) {
                std::fprintf(stderr, "windowpics: line %d: %s\n", number, s.error.c_str());
                return 1;
            }
        repeat = 0;
        rdx = rdy = 0;
    }
    if (!s.Finish()) {
        std::fprintf(stderr, "windowpics: %s\n", s.error.c_str());
        return 1;
    }
    std::ofstream stamp(s.outDir + "/pictures.stamp");
    stamp << "drawn from " << argv[1] << "\n";
    return stamp ? 0 : 1;
}
