// The detector view without a window system: the picture is still worked out (and so checked
// by the sanitizers), nothing is drawn.
#include "host/controls/DetectorCtrl.h"

#include "host/controls/ControlPlatform.h"

void CDetectorCtrl::CreatePicture()
{
    SkinCreate(grid, backDC, 1024, 768);
    labelFont = ControlCreateFont("", 10, 400);
}

void CDetectorCtrl::FreePicture()
{
    SkinFree(grid);
    ControlDeleteFont(labelFont);
    labelFont = nullptr;
}

void CDetectorCtrl::Draw()
{
    Paint(false);
}

void CDetectorCtrl::Paint(bool blit)
{
    DrawGrid(firstStep);
    if (blit)
        BlitRect(absX, absY + topMargin, absX + width, absY + height);
}

void CDetectorCtrl::DrawGrid(int first)
{
    DetectorPicture picture;
    BuildDetectorPicture(EngineDetectorSound(), first, width, height, leftMargin, topMargin, bottomMargin,
                         pixelsPerStep, picture);
}
