/*
 * Paints the strip's background into the back buffer, edged by a grey top row and a black bottom
 * row, skipped without a buffer or area.
 */
#include "host/controls/win/Gdi.h"
#include "host/model/Instrument.h"

void CInstrument::PaintStrip()
{
    if (!backDC || width <= 0 || height <= 0)
        return;
    gdi::FillSolid(backDC, absX, absY, absX + width, absY + height, backgroundColour);
    gdi::Line(backDC, absX, absY, absX + width, absY, 0x505050);
    gdi::Line(backDC, absX, absY + height - 1, absX + width, absY + height - 1, 0x000000);
}
