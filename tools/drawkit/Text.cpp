// Text through pango: one family, hinted to the pixel grid on bitmaps so small captions stay sharp.
#include "DrawKit.h"

#include <pango/pangocairo.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace kit {

namespace {

// Lays out text with one shared pango context and paints it on cairo, as single lines or wrapped
// paragraphs. Layout() builds each short-lived layout; its caller reads the extents in pango
// units, divides by PANGO_SCALE to get pixels and unrefs it. The drawing functions first match the
// layout to the target cairo context, while the measuring ones use the shared context alone.
// Vertical centring rests on the capital height that EmForCapHeight measures once per weight.
const char* const kFamily = "DejaVu Sans";

PangoContext* Context()
{
    // Built on the first call and kept for the life of the process, so callers must not unref it.
    static PangoContext* context = [] {
        PangoFontMap* map = pango_cairo_font_map_new();
        PangoContext* c = pango_font_map_create_context(map);
        g_object_unref(map); // the context keeps it
        cairo_font_options_t* o = cairo_font_options_create();
        cairo_font_options_set_antialias(o, CAIRO_ANTIALIAS_GRAY);
        cairo_font_options_set_hint_style(o, CAIRO_HINT_STYLE_SLIGHT);
        cairo_font_options_set_hint_metrics(o, CAIRO_HINT_METRICS_ON);
        pango_cairo_context_set_font_options(c, o);
        cairo_font_options_destroy(o);
        return c;
    }();
    return context;
}

// A layout of text in the font; released by the caller.
PangoLayout* Layout(const std::string& text, const Font& font)
{
    PangoLayout* layout = pango_layout_new(Context());
    PangoFontDescription* d = pango_font_description_new();
    pango_font_description_set_family(d, kFamily);
    pango_font_description_set_weight(d, font.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    // An absolute size is in device units, not points, so no screen resolution scales it: 10
    // pixels are passed as 10240.
    pango_font_description_set_absolute_size(d, font.pixels * PANGO_SCALE);
    pango_layout_set_font_description(layout, d);
    pango_font_description_free(d);
    // Whole pixels between letters: with hinted metrics a fraction would space them unevenly.
    long tracking = std::lround(font.tracking);
    // A tracking of 0.4 rounds to 0 and adds no attribute, 0.5 rounds to 1. The layout takes its
    // own reference to the list, hence the unref here.
    if (tracking != 0) {
        PangoAttrList* attrs = pango_attr_list_new();
        pango_attr_list_insert(attrs, pango_attr_letter_spacing_new((int)tracking * PANGO_SCALE));
        pango_layout_set_attributes(layout, attrs);
        pango_attr_list_unref(attrs);
    }
    pango_layout_set_text(layout, text.c_str(), (int)text.size());
    return layout;
}

bool OnBitmap(cairo_t* cr)
{
    return cairo_surface_get_type(cairo_get_target(cr)) == CAIRO_SURFACE_TYPE_IMAGE;
}

} // namespace

double EmForCapHeight(double capHeight, bool bold)
{
    static double ratio[2] = {0, 0};
    double& r = ratio[bold ? 1 : 0];
    // Zero marks a weight not measured yet. The ink height of an H at 200 pixels gives the ratio:
    // 146 pixels would make it 0.73, so capitals of 7.3 need an em of 10.
    if (r == 0) {
        PangoLayout* layout = Layout("H", Font{200, bold, 0});
        PangoRectangle ink;
        pango_layout_get_extents(layout, &ink, nullptr);
        g_object_unref(layout);
        r = ink.height / (double)PANGO_SCALE / 200.0;
        // An H without ink would give 0 and make the division below infinite, so an implausible
        // ratio ends the tool.
        if (r <= 0.3 || r >= 1.0) {
            std::fprintf(stderr, "drawkit: the font %s is missing (install fonts-dejavu-core)\n", kFamily);
            std::exit(1);
        }
    }
    return capHeight / r;
}

double TextWidth(const std::string& text, const Font& font)
{
    PangoLayout* layout = Layout(text, font);
    PangoRectangle logical;
    pango_layout_get_extents(layout, nullptr, &logical);
    g_object_unref(layout);
    return logical.width / (double)PANGO_SCALE;
}

void DrawText(cairo_t* cr, const std::string& text, double x, double baseline, const Font& font, Rgba colour,
              Align align)
{
    if (text.empty())
        return;
    PangoLayout* layout = Layout(text, font);
    pango_cairo_update_layout(cr, layout);
    PangoRectangle logical;
    pango_layout_get_extents(layout, nullptr, &logical);
    double w = logical.width / (double)PANGO_SCALE;
    // For text 40 wide at x = 100 the left edge is 100, 80 or 60.
    double left = align == Align::Left ? x : align == Align::Centre ? x - w / 2 : x - w;
    // Cairo places a layout by its top left corner, so the distance from top to baseline comes
    // off.
    double top = baseline - pango_layout_get_baseline(layout) / (double)PANGO_SCALE;
    if (OnBitmap(cr)) {
        // Whole pixels: the hinted outlines then sit on the grid as the font designed them.
        left = std::round(left);
        top = std::round(top);
    }
    cairo_save(cr);
    SetColour(cr, colour);
    cairo_move_to(cr, left, top);
    pango_cairo_show_layout(cr, layout);
    cairo_restore(cr);
    g_object_unref(layout);
}

void DrawTextCentred(cairo_t* cr, const std::string& text, double x, double cy, const Font& font, Rgba colour,
                     Align align)
{
    // EmForCapHeight(1.0) is one over the ratio, so this is pixels times ratio. At a ratio of
    // 0.73, a 10 pixel font has capitals of 7.3 and its baseline 3.65 below cy.
    double cap = font.pixels / EmForCapHeight(1.0, font.bold);
    DrawText(cr, text, x, cy + cap / 2, font, colour, align);
}

double DrawParagraph(cairo_t* cr, const std::string& text, double x, double y, double width, const Font& font,
                     Rgba colour)
{
    PangoLayout* layout = Layout(text, font);
    pango_cairo_update_layout(cr, layout);
    // The width is in pango units too. Lines break only between words, so a word longer than width
    // sticks out. Here y is the top of the first line, not its baseline.
    pango_layout_set_width(layout, (int)std::lround(width * PANGO_SCALE));
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD);
    cairo_save(cr);
    SetColour(cr, colour);
    cairo_move_to(cr, x, y);
    pango_cairo_show_layout(cr, layout);
    cairo_restore(cr);
    PangoRectangle logical;
    pango_layout_get_extents(layout, nullptr, &logical);
    g_object_unref(layout);
    return logical.height / (double)PANGO_SCALE;
}

} // namespace kit
